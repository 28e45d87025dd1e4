// Demo store: one company (plus a branch), its terminal, users at several
// levels, a product catalogue with groups, brands, units, grids, scale
// products, kits, price tables, campaigns and stock, and customers.
// Everything comes from a fixed seed, so two runs give the same data.
import { createHash } from "node:crypto";
import { aspas as q, type Banco } from "./banco.ts";
import { Aleatorio, cnpjComRaiz, cpfValido, ean13, pngSimples } from "./gerador.ts";

export interface OpcoesDemo {
  produtos?: number;
  clientes?: number;
  semente?: number;
  /** Called with files the demo creates (pictures, logo); answers the file id. */
  gravarArquivo?: (nome: string, tipo: string, dados: Buffer) => number;
  progresso?: (texto: string) => void;
}

export const EMPRESA_ID = 1;
export const FILIAL_ID = 2;
export const SCHEMA_ID = 1001;
export const PAIS_BRASIL = 1058;
export const PAIS_PARAGUAI = 5860;
export const TOKEN_PDV_DEMO = createHash("sha256").update("zelvio-demo-pdv-1").digest("hex").slice(0, 32);
export const TOKEN_PDV_PENDENTE = createHash("sha256").update("zelvio-demo-pdv-2").digest("hex").slice(0, 32);

export const USUARIOS_DEMO = [
  { id: 1, usuario: "admin@zelvio.demo", senha: "admin123", nome: "ADRIANA MORAES", apelido: "ADRIANA", nivel: 1, cartao: "ADM-0001" },
  { id: 2, usuario: "supervisor@zelvio.demo", senha: "super123", nome: "RICARDO ALVES PEREIRA", apelido: "RICARDO", nivel: 2, cartao: "SUP-0001" },
  { id: 3, usuario: "operador@zelvio.demo", senha: "caixa123", nome: "JULIANA COSTA SANTOS", apelido: "JULIANA", nivel: 3, cartao: "OPR-0001" },
  { id: 4, usuario: "vendedor@zelvio.demo", senha: "venda123", nome: "MARCOS VINICIUS LIMA", apelido: "MARCOS", nivel: 4, cartao: null },
  { id: 5, usuario: `vendas@${SCHEMA_ID}`, senha: "vendas123", nome: "TERMINAL", apelido: "TERMINAL", nivel: 3, cartao: null },
  { id: 6, usuario: "inativo@zelvio.demo", senha: "inativo123", nome: "CARLOS INATIVO", apelido: "CARLOS", nivel: 4, cartao: null },
] as const;

const md5 = (t: string) => createHash("md5").update(t, "utf8").digest("hex");
const AGORA = "2026-01-05 08:00:00";

const NOMES = ["ANA", "MARIA", "JOSE", "JOAO", "FRANCISCA", "ANTONIO", "CARLOS", "PAULO", "PEDRO", "LUCAS", "LUIZ", "MARCOS", "LUIS", "GABRIEL", "RAFAEL", "DANIEL", "MARCELO", "BRUNO", "EDUARDO", "FELIPE", "ADRIANA", "JULIANA", "MARCIA", "FERNANDA", "PATRICIA", "ALINE", "CAMILA", "AMANDA", "BRUNA", "LETICIA", "BEATRIZ", "LARISSA", "VITORIA", "MATEUS", "GUSTAVO", "THIAGO", "RODRIGO", "HELENA", "ALICE", "LAURA"];
const SOBRENOMES = ["SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES", "PEREIRA", "LIMA", "GOMES", "COSTA", "RIBEIRO", "MARTINS", "CARVALHO", "ALMEIDA", "LOPES", "SOARES", "FERNANDES", "VIEIRA", "BARBOSA", "ROCHA", "DIAS", "NASCIMENTO", "ANDRADE", "MOREIRA", "NUNES", "MARQUES", "MACHADO", "MENDES", "FREITAS"];
const RUAS = ["RUA XV DE NOVEMBRO", "AV. SETE DE SETEMBRO", "RUA MARECHAL DEODORO", "RUA DAS FLORES", "AV. BRASIL", "RUA SAO JOSE", "RUA TIRADENTES", "AV. GETULIO VARGAS", "RUA DOM PEDRO II", "RUA SANTOS DUMONT", "RUA BARAO DO RIO BRANCO", "AV. PARANA", "RUA DAS PALMEIRAS", "RUA JOAO NEGRAO"];
const CIDADES: Array<[string, string, string, string, string[]]> = [
  ["CURITIBA", "PR", "4106902", "41", ["CENTRO", "BATEL", "AGUA VERDE", "PORTAO", "BOQUEIRAO", "CAJURU"]],
  ["SAO JOSE DOS PINHAIS", "PR", "4125506", "41", ["CENTRO", "AFONSO PENA", "BOM JESUS"]],
  ["PONTA GROSSA", "PR", "4119905", "42", ["CENTRO", "UVARANAS", "OFICINAS"]],
  ["JOINVILLE", "SC", "4209102", "47", ["CENTRO", "AMERICA", "BOA VISTA"]],
  ["SAO PAULO", "SP", "3550308", "11", ["SE", "MOOCA", "PINHEIROS", "TATUAPE"]],
];

interface Grupo {
  id: number;
  descricao: string;
  sub: string[];
  unidade: number;
  itens: string[];
  variacoes?: "roupa" | "calcado";
  balanca?: boolean;
  preco: [number, number];
}
const GRUPOS: Grupo[] = [
  { id: 1, descricao: "MERCEARIA", sub: ["GRAOS", "MASSAS", "ENLATADOS", "MATINAIS"], unidade: 1, preco: [2, 35], itens: ["ARROZ TIPO 1 5KG", "FEIJAO CARIOCA 1KG", "MACARRAO ESPAGUETE 500G", "OLEO DE SOJA 900ML", "ACUCAR REFINADO 1KG", "CAFE TORRADO 500G", "FARINHA DE TRIGO 1KG", "MOLHO DE TOMATE 340G", "SARDINHA EM OLEO 125G", "ACHOCOLATADO 400G", "BISCOITO RECHEADO 130G", "LEITE CONDENSADO 395G"] },
  { id: 2, descricao: "BEBIDAS", sub: ["REFRIGERANTES", "SUCOS", "AGUAS", "CERVEJAS"], unidade: 1, preco: [2, 25], itens: ["REFRIGERANTE COLA 2L", "SUCO DE UVA INTEGRAL 1L", "AGUA MINERAL 500ML", "CERVEJA PILSEN LATA 350ML", "ENERGETICO 250ML", "CHA GELADO LIMAO 1,5L", "AGUA COM GAS 1,5L"] },
  { id: 3, descricao: "HORTIFRUTI", sub: ["FRUTAS", "LEGUMES", "VERDURAS"], unidade: 2, balanca: true, preco: [3, 18], itens: ["BANANA CATURRA KG", "TOMATE ITALIANO KG", "BATATA INGLESA KG", "CEBOLA KG", "MACA FUJI KG", "LARANJA PERA KG", "MAMAO FORMOSA KG", "CENOURA KG"] },
  { id: 4, descricao: "ACOUGUE", sub: ["BOVINOS", "SUINOS", "AVES"], unidade: 2, balanca: true, preco: [15, 75], itens: ["ALCATRA KG", "PATINHO MOIDO KG", "COSTELA SUINA KG", "PEITO DE FRANGO KG", "LINGUICA TOSCANA KG", "CONTRA FILE KG"] },
  { id: 5, descricao: "PADARIA", sub: ["PAES", "BOLOS", "SALGADOS"], unidade: 2, balanca: true, preco: [6, 45], itens: ["PAO FRANCES KG", "PAO DE QUEIJO KG", "BOLO DE CENOURA KG", "SONHO KG", "CUCA DE UVA KG"] },
  { id: 6, descricao: "LIMPEZA", sub: ["ROUPAS", "COZINHA", "CASA"], unidade: 1, preco: [2, 30], itens: ["DETERGENTE NEUTRO 500ML", "SABAO EM PO 1,6KG", "AMACIANTE 2L", "AGUA SANITARIA 2L", "DESINFETANTE LAVANDA 2L", "ESPONJA DUPLA FACE C/3"] },
  { id: 7, descricao: "HIGIENE", sub: ["CABELOS", "CORPO", "BUCAL"], unidade: 1, preco: [3, 40], itens: ["SHAMPOO 350ML", "CONDICIONADOR 350ML", "SABONETE 85G", "CREME DENTAL 90G", "DESODORANTE AEROSOL 150ML", "PAPEL HIGIENICO C/12"] },
  { id: 8, descricao: "VESTUARIO", sub: ["CAMISETAS", "CALCAS", "BLUSAS"], unidade: 3, variacoes: "roupa", preco: [39, 199], itens: ["CAMISETA BASICA ALGODAO", "CAMISA POLO PIQUET", "CALCA JEANS SLIM", "BLUSA MOLETOM CAPUZ", "BERMUDA SARJA", "VESTIDO MIDI ESTAMPADO"] },
  { id: 9, descricao: "CALCADOS", sub: ["TENIS", "SANDALIAS", "BOTAS"], unidade: 4, variacoes: "calcado", preco: [59, 349], itens: ["TENIS CASUAL COURO", "TENIS CORRIDA", "SANDALIA RASTEIRA", "BOTA CANO CURTO", "CHINELO DEDO"] },
  { id: 10, descricao: "ACESSORIOS", sub: ["BOLSAS", "CINTOS", "BONES"], unidade: 3, preco: [19, 159], itens: ["BOLSA TIRACOLO", "CINTO COURO", "BONE ABA CURVA", "CARTEIRA MASCULINA", "OCULOS DE SOL"] },
];
const MARCAS = ["NATIVA", "BOM DIA", "SUL FRESCO", "CAMPO VERDE", "PRIMAVERA", "URBAN STYLE", "PASSO FIRME", "CASA LIMPA", "VIDA PURA", "SABOR DO SUL", "ESTRELA", "TROPICAL"];
const ROUPA = ["PP", "P", "M", "G", "GG", "XG"];
const CALCADO = ["34", "35", "36", "37", "38", "39", "40", "41", "42", "43", "44"];
const CORES = ["PRETO", "BRANCO", "AZUL", "VERMELHO", "CINZA", "VERDE"];

/** Small repeatable picture for product id n. */
export function imagemDeProduto(n: number): Buffer {
  return pngSimples(n);
}

class Inseridor {
  private cache = new Map<string, import("better-sqlite3").Statement>();
  constructor(private db: Banco) {}
  ins(tabela: string, linha: Record<string, unknown>): number {
    const nomes = Object.keys(linha);
    const chave = `${tabela}|${nomes.join(",")}`;
    let st = this.cache.get(chave);
    if (!st) {
      st = this.db.prepare(`INSERT INTO ${q(tabela)} (${nomes.map(q).join(", ")}) VALUES (${nomes.map(() => "?").join(", ")})`);
      this.cache.set(chave, st);
    }
    const vals = nomes.map((n) => {
      const v = linha[n];
      if (typeof v === "boolean") return v ? 1 : 0;
      if (v !== null && typeof v === "object") return JSON.stringify(v);
      return v ?? null;
    });
    return Number(st.run(...vals).lastInsertRowid);
  }
}

const dinheiro = (v: number) => (Math.round(v * 100) / 100).toFixed(2);

export function jaTemDados(db: Banco): boolean {
  return (db.prepare("SELECT count(*) FROM empresa").pluck().get() as number) > 0;
}

export function gerarDemo(db: Banco, op: OpcoesDemo = {}): void {
  const nProdutos = op.produtos ?? 2000;
  const nClientes = op.clientes ?? 500;
  const a = new Aleatorio(op.semente ?? 20260105);
  const I = new Inseridor(db);
  const avisar = op.progresso ?? (() => {});
  const base = { datacriacao: AGORA, dataatualizacao: AGORA };
  // Generated data can be made again from the seed: no need to sync every page while writing it.
  const sincrono = db.pragma("synchronous", { simple: true });
  db.pragma("synchronous = OFF");
  db.pragma("cache_size = -200000");
  try {
    gerarTudo(db, I, a, nProdutos, nClientes, op, avisar, base);
  } finally {
    db.pragma(`synchronous = ${Number(sincrono)}`);
    db.pragma("wal_checkpoint(TRUNCATE)");
  }
}

function gerarTudo(
  db: Banco,
  I: Inseridor,
  a: Aleatorio,
  nProdutos: number,
  nClientes: number,
  op: OpcoesDemo,
  avisar: (t: string) => void,
  base: { datacriacao: string; dataatualizacao: string },
): void {
  db.transaction(() => {
    // --- company, fiscal setting, catalogues -------------------------------------------------
    for (const [id, d, utc] of [[1, "AMERICA/SAO_PAULO (BRASILIA)", "-03:00"], [2, "AMERICA/MANAUS", "-04:00"], [3, "AMERICA/CUIABA", "-04:00"], [4, "AMERICA/RIO_BRANCO", "-05:00"], [5, "AMERICA/ASUNCION", "-03:00"], [6, "AMERICA/NORONHA", "-02:00"]] as const)
      I.ins("time_zone", { id, descricao: d, utc, ativo: true, ...base });
    I.ins("moeda", { id: 1, descricao: "REAL", simbolo: "R$", codigo_iso: "BRL", casas_decimais: 2, ativo: true, transacoes: [{ moeda_id: 2, operacao: "*", cambio: "5.4200" }, { moeda_id: 3, operacao: "/", cambio: "1380.00" }], ...base });
    I.ins("moeda", { id: 2, descricao: "DOLAR AMERICANO", simbolo: "US$", codigo_iso: "USD", casas_decimais: 2, ativo: true, transacoes: [], ...base });
    I.ins("moeda", { id: 3, descricao: "GUARANI", simbolo: "₲", codigo_iso: "PYG", casas_decimais: 0, ativo: true, transacoes: [], ...base });
    const logoId = op.gravarArquivo?.("logo-centro.png", "image/png", pngSimples(1, 128)) ?? null;
    const empresas: Array<[number, string, string, string, string]> = [
      [EMPRESA_ID, "ZELVIO COMERCIO DE MODAS E UTILIDADES LTDA", "LOJA CENTRO", "CENTRO", "0001"],
      [FILIAL_ID, "ZELVIO COMERCIO DE MODAS E UTILIDADES LTDA", "LOJA SHOPPING", "SHOPPING", "0002"],
    ];
    for (const [id, razao, fantasia, resumo, filial] of empresas) {
      I.ins("parametros_fiscal", { id, empresa_id: id, regime_id: 1, csosn: "102", cst_pis: "49", cst_cofins: "49", cst_icms: "00", cst_ipi: "53", aliq_pis: "0.00", aliq_cofins: "0.00", aliq_ipi: "0.00", aliq_icms: "19.50", cfop_estadual: "5102", cfop_interestadual: "6102", ambiente: 2, csc_id: "000001", dados: {}, ...base });
      I.ins("parametros_financeiro", { id, empresa_id: id, mora_multa: "2.00", mora_mes: "1.00", mora_diaria: "0.00", dados: {}, ...base });
      I.ins("parametros_devolucao", { id, empresa_id: id, dias_maximodevolucao: 30, dados: {}, ...base });
      I.ins("parametros_venda", { id, empresa_id: id, casadecimal_totalizador: 2, casadecimal_unitario: 2, casadecimal_quantidade: 3, codigo_balanca: "2CCCCCPPPPPPD", venda_sem_estoque: true, exigir_liberacao_senha: id === FILIAL_ID, prazo_validade_orcamento: 7, cashback_ativo: true, cashback_aliquota: "2.00", clube_ativo: true, bloquear_vencidos_apos: 5, dados: {}, ...base });
      I.ins("empresa", {
        id, empresa: razao, fantasia, nomeresumido: resumo, cnpj: cnpjComRaiz("45997418", filial), inscricao_estadual: id === 1 ? "9087654321" : "9087654348",
        endereco: id === 1 ? "RUA XV DE NOVEMBRO" : "AV. CANDIDO DE ABREU", numero: id === 1 ? "1250" : "127", complemento: id === 1 ? "LOJA 2" : "PISO L2 LOJA 214",
        bairro: "CENTRO", cidade: "CURITIBA", uf: "PR", cep: id === 1 ? "80020310" : "80530000", codigo_municipio: "4106902", telefone: id === 1 ? "4132245500" : "4133521180",
        email: `${resumo.toLowerCase()}@zelvio.demo`, grupo: "GRP2", schema_info_id: SCHEMA_ID, pais: PAIS_BRASIL, time_zone_id: 1, moeda_padrao_id: 1,
        parametros_fiscal_id: id, parametros_devolucao_id: id, parametros_financeiro_id: id, regime_id: 1, logo_arquivo_id: id === 1 ? logoId : null, ativo: true, ...base,
      });
    }
    for (const [id, cod, d] of [[1, "001", "BANCO DO BRASIL S.A."], [2, "237", "BANCO BRADESCO S.A."], [3, "341", "ITAU UNIBANCO S.A."], [4, "104", "CAIXA ECONOMICA FEDERAL"], [5, "260", "NU PAGAMENTOS S.A."], [6, "756", "BANCO COOPERATIVO SICOOB"]] as const)
      I.ins("banco", { id, codigo: cod, descricao: d, ativo: true, ...base });
    for (const [id, d, t, c] of [[1, "VISA", "ambos", "01"], [2, "MASTERCARD", "ambos", "02"], [3, "ELO", "ambos", "06"], [4, "HIPERCARD", "credito", "07"], [5, "AMERICAN EXPRESS", "credito", "03"], [6, "CABAL", "ambos", "09"]] as const)
      I.ins("bandeira_cartao", { id, descricao: d, tipo: t, codigo_sefaz: c, ativo: true, ...base });
    I.ins("pix", { id: 1, empresa_id: EMPRESA_ID, descricao: "PIX ITAU CENTRO", chave: cnpjComRaiz("45997418"), tipo_chave: "cnpj", banco_id: 3, conta_corrente_id: 2, ativo: true, ...base });
    I.ins("pix", { id: 2, empresa_id: EMPRESA_ID, descricao: "PIX SICOOB", chave: "financeiro@zelvio.demo", tipo_chave: "email", banco_id: 6, conta_corrente_id: 2, ativo: true, ...base });
    I.ins("pix", { id: 3, empresa_id: FILIAL_ID, descricao: "PIX ITAU SHOPPING", chave: cnpjComRaiz("45997418", "0002"), tipo_chave: "cnpj", banco_id: 3, conta_corrente_id: 4, ativo: true, ...base });
    const opcoesCartao = [1, 2, 3, 4, 5, 6, 10].map((n) => ({ parcela: n, valor_minimo: n === 1 ? 0 : n * 30, teto_desconto: n === 1 ? 10 : n <= 3 ? 5 : 0, acrescimo: 0, entrada_minima: 0, parcela_minima: 30 }));
    I.ins("prazo_pagamento", { id: 1, descricao: "A VISTA", tipo_forma: "avista", showvendas: true, prioridade: 10, suspenso: false, tipo_vencimento: "intervalos", intervalos: [0], meio_pagamentos: [19, 9, 4, 5, 3], desdobramento: opcoesCartao, dados: { versao: 2, tipo_forma: "avista" }, ativo: true, ...base });
    const crediario = { versao: 2, tipo_forma: "crediario", suspenso: false, tipo_vencimento: "intervalos", intervalos: [30, 60, 90], meio_pagamentos: [{ id: 1, ativo: true }, { id: 51, ativo: true }], desdobramento: [1, 2, 3].map((n) => ({ parcela: n, entrada_minima: 0, parcela_minima: 20, acrescimo: 0, teto_desconto: 0 })) };
    I.ins("prazo_pagamento", { id: 2, descricao: "CREDIARIO 30/60/90", tipo_forma: "crediario", showvendas: true, prioridade: 5, suspenso: false, tipo_vencimento: "intervalos", intervalos: [30, 60, 90], meio_pagamentos: [1, 51], desdobramento: crediario.desdobramento, dados: crediario, ativo: true, ...base });
    const carne = { ...crediario, tipo_vencimento: "dias", dias_vencimento: [10, 20], prazo_minimo_dias: 15, intervalos: [], desdobramento: [1, 2, 3, 4, 5, 6].map((n) => ({ parcela: n, entrada_minima: n > 3 ? 20 : 0, parcela_minima: 25, acrescimo: n > 3 ? 2.5 : 0, teto_desconto: 0 })) };
    I.ins("prazo_pagamento", { id: 3, descricao: "CARNE ATE 6X", tipo_forma: "crediario", showvendas: true, prioridade: 4, suspenso: false, tipo_vencimento: "dias", dias_vencimento: [10, 20], prazo_minimo_dias: 15, meio_pagamentos: [51], desdobramento: carne.desdobramento, dados: carne, ativo: true, ...base });
    I.ins("prazo_pagamento_tabelas", { id: 1, prazo_pagamento_id: 3, tabela_id: 2, permitir: false, ...base });
    I.ins("boletos_configuracao", { id: 1, empresa_id: EMPRESA_ID, descricao: "BOLETO ITAU", banco_id: 3, carteira: "109", dados: {}, ativo: true, ...base });
    for (const [id, d, ab, fiscal, pdvUso] of [[2, "NOTA FISCAL DE CONSUMIDOR ELETRONICA", "NFC-e", true, true], [3, "DOCUMENTO AUXILIAR DE VENDA", "DAV", false, true], [4, "ORCAMENTO", "ORC", false, true], [5, "PRE-VENDA", "PV", false, true], [7, "CONDICIONAL", "COND", false, false], [55, "NOTA FISCAL ELETRONICA", "NF-e", true, false]] as const)
      I.ins("modelo_documento", { id, descricao: d, abreviacao: ab, op_fiscal: fiscal, uso_pdv: pdvUso, pais_id: id === 2 || id === 55 ? PAIS_BRASIL : null, ativo: true, ...base });
    I.ins("coi", { id: 1, descricao: "VENDA DE MERCADORIA", operacao: "venda", destino_operacao: "interna", aplicar_coi: false, cfop: "5102", csosn: "102", cst_icms: "00", cst_pis: "49", cst_cofins: "49", cst_ipi: "53", aliq_icms: "19.50", aliq_pis: "0.00", aliq_cofins: "0.00", aliq_ipi: "0.00", dados: { SN: { csosn: "102" }, RN: { cst_icms: "00" } }, ativo: true, ...base });
    I.ins("coi", { id: 2, descricao: "DEVOLUCAO DE VENDA", operacao: "devolucao", destino_operacao: "interna", aplicar_coi: true, cfop: "1202", csosn: "900", cst_icms: "90", cst_pis: "98", cst_cofins: "98", cst_ipi: "49", aliq_icms: "0.00", aliq_pis: "0.00", aliq_cofins: "0.00", aliq_ipi: "0.00", dados: {}, ativo: true, ...base });
    I.ins("regra_ncm", { id: 1, ncm: "22030000", regra: { icms_cst: "60", csosn: "500", icms_aliq: "0", cfop_interno: "5405", cfop_externo: "6404", icms_st_mva: "70.00", icms_st_icms_reducao: "0", icms_st_icms_uf_destino: "25.00" }, unica: true, ativo: true, ...base });
    I.ins("regra_ncm", { id: 2, ncm: "22021000", regra: { icms_cst: "60", csosn: "500", icms_aliq: "0", cfop_interno: "5405", cfop_externo: "6404", icms_st_mva: "40.00" }, unica: true, ativo: true, ...base });
    I.ins("excecao_imposto_federal", { id: 1, ncm: "10063021", classificacao: { pis: { cst: "06", aliquota: "0" }, cofins: { cst: "06", aliquota: "0" } }, ativo: true, ...base });
    for (const [id, emp, d, pr, at] of [[1, EMPRESA_ID, "VAREJO", 1, false], [2, EMPRESA_ID, "ATACADO", 2, true], [3, EMPRESA_ID, "FUNCIONARIOS", 3, false], [4, FILIAL_ID, "VAREJO SHOPPING", 1, false]] as const)
      I.ins("tabela_preco", { id, empresa_id: emp, descricao: d, prioridade: pr, atacado: at, ativo: true, ...base });
    for (const [id, d, at] of [[1, "LOJA FISICA", true], [2, "WHATSAPP", true], [3, "E-COMMERCE", true], [4, "TELEVENDAS", false]] as const)
      I.ins("canais_vendas", { id, descricao: d, ativo: at, ...base });
    for (const [id, emp, d, loja] of [[1, EMPRESA_ID, "LOJA CENTRO", "CENTRO"], [2, EMPRESA_ID, "DEPOSITO CENTRAL", "DEPOSITO"], [3, FILIAL_ID, "LOJA SHOPPING", "SHOPPING"]] as const)
      I.ins("produtos_armazenamento", { id, empresa_id: emp, descricao: d, loja, ativo: true, ...base });
    for (const [id, emp, d] of [[1, EMPRESA_ID, "CAIXA (CENTRO)"], [2, EMPRESA_ID, "BANCO ITAU (CENTRO)"], [3, FILIAL_ID, "CAIXA (SHOPPING)"], [4, FILIAL_ID, "BANCO ITAU (SHOPPING)"]] as const)
      db.prepare("INSERT INTO contas_corrente (id, empresa_id, descricao, ativo) VALUES (?, ?, ?, 1)").run(id, emp, d);
    for (const [id, pais, cod, sigla] of [[1, "BRASIL", "55", "BR"], [2, "PARAGUAI", "595", "PY"], [3, "ARGENTINA", "54", "AR"], [4, "ESTADOS UNIDOS", "1", "US"]] as const)
      I.ins("codigo_fone_pais", { id, pais, codigo: cod, sigla, ...base });
    for (const [id, d] of [[1, "VAREJO"], [2, "ATACADO"], [3, "FUNCIONARIO"], [4, "VIP"], [5, "INFLUENCIADOR"]] as const)
      I.ins("pessoas_segmentos", { id, descricao: d, ativo: true, ...base });
    I.ins("sorteio", { id: 1, empresa_id: EMPRESA_ID, descricao: "SORTEIO DE VERAO", status: "vigente", datainicio: "2026-01-01", datasorteio: "2026-03-31", compra_minima: "100.00", canais: [1], dados: {}, ...base });

    // --- levels, users, access ---------------------------------------------------------------
    const acoes = [
      [1, "post", "/finance/cashier/checkout/{p}/sangria", "Sangria"],
      [2, "post", "/finance/cashier/checkout/{p}/supply", "Suprimento"],
      [3, "post", "/finance/cashier/liquidate-sales", "Baixar pendentes"],
    ] as const;
    for (const [id, m, url, d] of acoes) I.ins("recurso_acao", { id, cluster_recurso_acao_id: 100 + id, metodo: m, url, descricao: d, ativo: true, ...base });
    const niveis = [
      [1, "ADMINISTRADOR", true, { limiteDesconto: [{ tabela_id: 1, autonomia: 100 }, { tabela_id: 2, autonomia: 100 }] }],
      [2, "SUPERVISOR DE LOJA", true, { limiteDesconto: [{ tabela_id: 1, autonomia: 20 }, { tabela_id: 2, autonomia: 10 }, { tabela_id: 3, autonomia: 30 }], pdvCaixa: { abrirCaixa: true, fecharCaixa: true, abrirGaveta: true }, pdvItem: { aplicarDesconto: true, removerItem: true }, pdvVenda: { inutilizarVenda: true, importarCondicionalReserva: true }, pdvCrediarioCliente: { receberCrediario: true, imprimirPendencia: true, descontoRecebimento: true }, pdvReserva: { reservar: true }, pdvLiberacao: { liberar: true } }],
      [3, "OPERADOR DE CAIXA", false, { limiteDesconto: [{ tabela_id: 1, autonomia: 5 }], pdvCaixa: { abrirCaixa: true, fecharCaixa: true, abrirGaveta: false } }],
      [4, "VENDEDOR", false, { limiteDesconto: [{ tabela_id: 1, autonomia: 3 }], pdvCaixa: { abrirCaixa: false, fecharCaixa: false, abrirGaveta: false }, pdvReserva: { reservar: true } }],
    ] as const;
    for (const [id, d, tudo, dados] of niveis)
      I.ins("nivel", { id, descricao: d, permitir_venda_sem_saldo: tudo, permitir_limite_excedido: tudo, permitir_venda_inadimplente: id === 1, dispensar_juros: tudo, permitir_visualizar_lucro: tudo, dados, ativo: true, ...base });
    let ni = 1;
    for (const nivel of [1, 2]) for (const [id] of acoes) I.ins("nivel_itens", { id: ni++, nivel_id: nivel, cluster_recurso_acao_id: 100 + id, permissao: true, ...base });
    I.ins("nivel_itens", { id: ni++, nivel_id: 3, cluster_recurso_acao_id: 102, permissao: true, ...base });

    let pessoaId = 1;
    I.ins("pessoas", { id: pessoaId++, nome: "CONSUMIDOR FINAL", fantasia: "CONSUMIDOR", cpf_cnpj: null, tipo_pessoa: "F", cliente: true, fornecedor: false, colaborador: false, segmentos: [], classificacoes: [], clube_ativacao: false, programa_cashback: false, saldo_cashback: "0.00", ativo: true, ...base });
    let us = 1;
    let acesso = 1;
    for (const u of USUARIOS_DEMO) {
      const terminal = u.usuario.startsWith("vendas@");
      I.ins("usuarios", { id: u.id, usuario: u.usuario, nome_completo: u.nome, apelido: u.apelido, senha: md5(u.senha), chavecartao: u.cartao ? Buffer.from(u.cartao, "utf8").toString("base64") : null, idioma: "pt_BR", avatar: null, email: terminal ? null : u.usuario, nivel_id: u.nivel, utc_id: 1, ativo: u.id !== 6, ...base });
      const schemaId = us++;
      I.ins("usuario_schema", { id: schemaId, usuario_id: u.id, schema_info_id: SCHEMA_ID, nivel_id: u.nivel, terminal, ativo: u.id !== 6, ...base });
      I.ins("usuarios_empresas_acesso", { id: acesso++, usuario_schema_id: schemaId, empresa_id: EMPRESA_ID, acesso: true, ...base });
      // The administrator and the supervisor also work at the branch (they get the company choice).
      if (u.id === 1 || u.id === 2) I.ins("usuarios_empresas_acesso", { id: acesso++, usuario_schema_id: schemaId, empresa_id: FILIAL_ID, acesso: true, ...base });
      if (!terminal) {
        const pid = pessoaId++;
        I.ins("pessoas", { id: pid, nome: u.nome, fantasia: u.apelido, cpf_cnpj: cpfValido(a), tipo_pessoa: "F", sexo: "N", cliente: false, fornecedor: false, colaborador: true, segmentos: [3], classificacoes: [], clube_ativacao: false, programa_cashback: false, saldo_cashback: "0.00", ativo: u.id !== 6, ...base });
        I.ins("pessoas_rh", { id: pid, pessoa_id: pid, usuario_id: u.id, cargo: u.nivel === 4 ? "VENDEDOR" : u.nivel === 3 ? "OPERADOR DE CAIXA" : "GERENTE", comissao: u.nivel === 4 ? "2.50" : "0.00", vendedor: u.nivel >= 2, ativo: u.id !== 6, ...base });
      }
    }

    // --- terminals ------------------------------------------------------------------------------
    const flags = { permitir_busca_produtos: true, exibir_saldo: true, requisitar_vendedor: false, requisitar_cpf_nota: true, update_table_sell: true, active_checkout: true, gaveta_automatica: true, solicitar_cadastro: false, print_promissoria: true, confissao_divida_venda: true, confissao_divida_promissoria: true, gerar_controle_entrega: false, conferencia_pre_venda: false, requisitar_tipo_entrega: false, venda_somente_atraves_de_pre_venda: false, enviar_separacao: false, participa_sorteio: true, bloquear_historico_empresa_consolidada: false, perguntar_presente: true, fecha_facil: true, permitir_vendas: true, operar_caixa: true, atacado: true, permitir_entrada: false, nfc_cartao: false, print_carne: true, show_all_stock: false };
    I.ins("pdv", { id: 1, empresa_id: EMPRESA_ID, schema_info_id: SCHEMA_ID, schema_name: "zelvio_demo", apelido: "CAIXA 01", token: TOKEN_PDV_DEMO, status: "A", origem: "D", n_unidade: "CENTRO", layout: "pdv", modelo_pre_venda: "nenhum", prevenda_commanda: false, canal_venda_id: 1, conta_corrente_id: 1, produtos_armazenamento_id: 1, tabela_preco_id: 1, tipo_acima_de: "Q", acima_de: "10", tabela_acima_de: 2, ...flags, coid_saida_id: 1, coid_entrada_id: 2, sorteio_id: 1, conta_digital_id: null, armazenamento_fiscal_id: 1, modelo_default: 3, modelo_documento_default: 3, documentos: [{ modelo_documento_id: 3, ativo: true }, { modelo_documento_id: 2, ativo: true }, { modelo_documento_id: 4, ativo: true }], tef_id: 1, tef: { id: 1, status: "ativo", codigoPDV: "001", codigoAssinaturaTerminal: "T0010001", contaPix: [1, 2] }, versao: null, ...base });
    I.ins("pdv", { id: 2, empresa_id: EMPRESA_ID, schema_info_id: SCHEMA_ID, schema_name: "zelvio_demo", apelido: "BALCAO 01", token: TOKEN_PDV_PENDENTE, status: "P", origem: "D", n_unidade: "CENTRO", layout: "balcao", modelo_pre_venda: null, canal_venda_id: 1, conta_corrente_id: 1, produtos_armazenamento_id: 1, tabela_preco_id: 1, ...flags, active_checkout: false, gaveta_automatica: false, requisitar_cpf_nota: false, coid_saida_id: 1, modelo_documento_default: 3, documentos: [{ modelo_documento_id: 3, ativo: true }, { modelo_documento_id: 4, ativo: true }], ...base });
    let serie = 1;
    for (const [pdv, modelos] of [[1, [3, 2, 4]], [2, [3, 4]]] as const)
      for (const m of modelos) I.ins("serie_fiscal", { id: serie++, empresa_id: EMPRESA_ID, pdv_id: pdv, modelo_documento_id: m, serie: m === 2 ? String(pdv) : String(pdv).padStart(3, "0"), ultimo_documento: m === 2 ? 1520 : 0, ativo: true, ...base });
    // The company's conversion series (no terminal): documents the server issues from conditionals.
    I.ins("serie_fiscal", { id: serie++, empresa_id: EMPRESA_ID, pdv_id: null, modelo_documento_id: 55, serie: "1", ultimo_documento: 3410, ativo: true, ...base });
    I.ins("pdv_tabelas_preco", { id: 1, pdv_id: 1, tabela_id: 1, permissao: true, ...base });
    I.ins("pdv_tabelas_preco", { id: 2, pdv_id: 1, tabela_id: 2, permissao: true, ...base });
    I.ins("pdv_tabelas_preco", { id: 3, pdv_id: 2, tabela_id: 1, permissao: true, ...base });
    db.prepare("INSERT INTO tefs (id, empresa_id, descricao, codigo_pdv, status, pdv_id) VALUES (1, 1, 'TEF DESTAXA CENTRO', '001', 'ativo', 1), (2, 1, 'TEF DESTAXA BALCAO', '002', 'pendente', NULL), (3, 1, 'TEF DESTAXA CAIXA RAPIDO', '003', 'ativo', NULL)").run();
  })();
  avisar("empresa, usuários e terminais");

  gerarProdutos(db, I, a, nProdutos, op, avisar);
  gerarClientes(db, I, a, nClientes, avisar);

  db.transaction(() => {
    const agora = new Date();
    const notas = [
      [3, "aviso", "Bem-vinda ao Zelvio GO", "Seu terminal está pronto. Qualquer dúvida, fale com o supervisor.", null],
      [3, "limite_alterado", null, "O limite de crédito de um cliente foi alterado.", { limiteAnterior: "R$ 500,00", limiteNovo: "R$ 800,00", limiteAnteriorNumero: 500, limiteNovoNumero: 800, pessoa: "MARIA SILVA", pessoaId: 10, usuario_alteracao_nome: "RICARDO" }],
      [2, "venda_cancelada", "Venda cancelada no ERP", "A venda #1520 foi cancelada.", { valor: "R$ 129,90", numero: 1520, motivo: "CLIENTE DESISTIU", usuario_cancelamento_nome: "ADRIANA" }],
      [2, "termo_de_uso", "Novo termo de uso", "Leia e aceite o novo termo de uso.", { prazoAceite: "2026-02-28", empresas: ["CENTRO", "SHOPPING"] }],
    ] as const;
    notas.forEach(([u, tipo, assunto, msg, dados], i) => {
      const quando = new Date(agora.getTime() - (i + 1) * 86400_000).toISOString();
      db.prepare(
        `INSERT INTO notificacoes (usuario_id, empresa_id, schema_info_id, tipo, grupo, n_grupo, assunto, mensagem, dados, datacriacao)
         VALUES (?, 1, ?, ?, 'GRP2', 'Zelvio GO', ?, ?, ?, ?)`,
      ).run(u, SCHEMA_ID, tipo, assunto, msg, dados ? JSON.stringify(dados) : null, quando);
    });
    db.prepare(
      `INSERT INTO auditoria (tabela, registro_id, acao, usuario_id, n_usuario, motivo, data_request, itens, obs) VALUES
       ('pessoas', 10, 'inseriu cliente', 2, 'RICARDO', NULL, '2025-11-03T14:10:00Z', NULL, NULL),
       ('pessoas', 10, 'editou cliente', 3, 'JULIANA', NULL, '2025-12-12T10:42:00Z', '[{"campo":"telefone","de":"41999990000","para":"41988887777"}]', 'cliente pediu a troca'),
       ('pessoas', 10, 'inativou cliente', 2, 'RICARDO', 'cadastro duplicado', '2025-12-20T09:00:00Z', NULL, NULL)`,
    ).run();
  })();
}

function gerarProdutos(db: Banco, I: Inseridor, a: Aleatorio, n: number, op: OpcoesDemo, avisar: (t: string) => void) {
  const base = { datacriacao: AGORA, dataatualizacao: AGORA };
  db.transaction(() => {
    for (const g of GRUPOS) {
      I.ins("produtos_grupos", { id: g.id, descricao: g.descricao, ativo: true, ...base });
      g.sub.forEach((s, i) => I.ins("produtos_subgrupos", { id: g.id * 10 + i, grupo_id: g.id, descricao: s, ativo: true, ...base }));
    }
    MARCAS.forEach((m, i) => I.ins("produtos_marcas", { id: i + 1, descricao: m, ativo: true, ...base }));
    for (const [id, s, d, t] of [[1, "UN", "UNIDADE", "I"], [2, "KG", "QUILOGRAMA", "F"], [3, "PC", "PECA", "I"], [4, "PR", "PAR", "I"], [5, "CX", "CAIXA", "I"], [6, "LT", "LITRO", "F"], [7, "MT", "METRO", "F"]] as const)
      I.ins("produtos_unidades", { id, sigla: s, descricao: d, tipovalor: t, ativo: true, ...base });
    ["VERAO 2026", "INVERNO 2025", "BASICOS"].forEach((c, i) => I.ins("produtos_colecoes", { id: i + 1, descricao: c, ativo: true, ...base }));
    let gi = 1;
    for (const t of ROUPA) I.ins("produtos_grades_itens", { id: gi++, grade: "TAM", descricao: t, ordem: gi, ativo: true, ...base });
    for (const t of CALCADO) I.ins("produtos_grades_itens", { id: gi++, grade: "NUM", descricao: t, ordem: gi, ativo: true, ...base });
    for (const c of CORES) I.ins("produtos_grades_itens", { id: gi++, grade: "COR", descricao: c, ordem: gi, ativo: true, ...base });
  })();
  const idGrade = (t: string) => {
    const r = ROUPA.indexOf(t);
    if (r >= 0) return r + 1;
    const c = CALCADO.indexOf(t);
    if (c >= 0) return ROUPA.length + c + 1;
    return ROUPA.length + CALCADO.length + CORES.indexOf(t) + 1;
  };

  let pe = 1;
  let preco = 1;
  let est = 1;
  let grd = 1;
  let estg = 1;
  const lote = 20_000;
  for (let inicio = 1; inicio <= n; inicio += lote) {
    db.transaction(() => {
      for (let id = inicio; id < Math.min(inicio + lote, n + 1); id++) {
        const g = GRUPOS[(id - 1) % GRUPOS.length];
        const nomeBase = g.itens[Math.floor((id - 1) / GRUPOS.length) % g.itens.length];
        const marca = a.inteiro(1, MARCAS.length);
        const numero = Math.floor((id - 1) / (GRUPOS.length * g.itens.length));
        const descricao = numero === 0 ? `${nomeBase} ${MARCAS[marca - 1]}` : `${nomeBase} ${MARCAS[marca - 1]} ${numero + 1}`;
        const balanca = !!g.balanca && id <= 99999;
        const kit = id % 400 === 0 && !g.variacoes && !balanca;
        const valor = a.inteiro(g.preco[0] * 100, g.preco[1] * 100) / 100 - 0.1;
        const ncm = g.id === 2 && nomeBase.includes("CERVEJA") ? "22030000" : g.id === 2 ? "22021000" : g.id === 1 ? "10063021" : g.variacoes === "roupa" ? "61091000" : g.variacoes === "calcado" ? "64039900" : "21069090";
        I.ins("produtos", {
          id, descricao, descricao_reduzida: descricao.slice(0, 30), referencia: g.variacoes ? `REF-${String(id).padStart(6, "0")}` : null,
          gtin: balanca || g.variacoes ? null : ean13(id), codigo_anterior: id % 7 === 0 ? `A${id}` : null, codigo_fabricante: `F${(id * 37) % 100000}`,
          tipo_produto: kit ? "K" : "P", grupo_id: g.id, subgrupo_id: g.id * 10 + (id % g.sub.length), colecao_id: g.variacoes ? (id % 3) + 1 : null, marca_id: marca, unidade_id: g.unidade,
          ncm_id: ncm, cest: g.id === 2 ? "0300700" : null, origemmercadoria: 0, peso_liquido: "0.500", peso_bruto: "0.550", observacao: id % 50 === 0 ? "<p>Produto <b>destaque</b> da semana.</p>" : null,
          clube_desconto: id % 9 === 0, cashback: id % 11 === 0 ? "5.00" : "0.00", cashback_permitido: id % 13 !== 0, ignorar_campanhas: id % 97 === 0, requisitar_referencia: id % 250 === 0,
          permitido_venda: id % 501 !== 0, vida_util: g.id === 5, balanca, ativo: id % 333 !== 0, ...base,
        });
        for (const [emp, tabelas, armaz] of [[EMPRESA_ID, [1, 2, 3], 1], [FILIAL_ID, [4], 3]] as const) {
          const peId = pe++;
          I.ins("produtos_empresa", { id: peId, produto_id: id, empresa_id: emp, preco_custo_id: id * 10 + emp, estoque_minimo: "2", ativo: true, ...base });
          for (const tab of tabelas) {
            const fator = tab === 2 ? 0.9 : tab === 3 ? 0.85 : 1;
            const v = valor * fator;
            I.ins("produtos_preco_venda", {
              id: preco++, produtos_empresa_id: peId, produto_id: id, tabela_id: tab, valor: v.toFixed(7),
              valor_promocional: id % 17 === 0 && tab === 1 ? (v * 0.85).toFixed(7) : null, permitir_desconto: !(id % 17 === 0 && tab === 1),
              acima_de: id % 23 === 0 ? "6" : null, valor_acima: id % 23 === 0 ? (v * 0.92).toFixed(7) : null, clube: id % 9 === 0 ? (v * 0.9).toFixed(7) : null,
              cashback: id % 11 === 0 ? "5.00" : null, ativo: true, ...base,
            });
          }
          if (emp === EMPRESA_ID || id % 2 === 0)
            I.ins("produtos_estoque", { id: est++, produto_id: id, armazenamento_id: armaz, saldo_gerencial: balanca ? (a.inteiro(0, 50000) / 1000).toFixed(3) : String(a.inteiro(-2, 120)), saldo_contabil: String(a.inteiro(0, 120)), ...base });
        }
        I.ins("produtos_preco_custo", { id: id * 10 + EMPRESA_ID, produto_id: id, empresa_id: EMPRESA_ID, custo: (valor * 0.55).toFixed(7), custo_medio: (valor * 0.56).toFixed(7), custo_markup: (valor * 0.6).toFixed(7), ...base });
        I.ins("produtos_preco_custo", { id: id * 10 + FILIAL_ID, produto_id: id, empresa_id: FILIAL_ID, custo: (valor * 0.55).toFixed(7), custo_medio: (valor * 0.56).toFixed(7), custo_markup: (valor * 0.6).toFixed(7), ...base });
        if (g.variacoes) {
          const tamanhos = g.variacoes === "roupa" ? ROUPA.slice(1, 5) : CALCADO.slice(3, 9);
          const cores = [CORES[id % CORES.length], CORES[(id + 2) % CORES.length]];
          let k = 0;
          for (const cor of cores)
            for (const t of tamanhos) {
              const gid = grd++;
              const gtin = ean13(500_000_000 + gid);
              I.ins("produtos_gradeamento", { id: gid, produto_id: id, grade_item1_id: idGrade(t), grade_item2_id: idGrade(cor), gtin, gtin_grade: gtin, codigo_grade: `${id}-${k++}`, referencia: `REF-${String(id).padStart(6, "0")}`, ativo: true, ...base });
              I.ins("produtos_estoque_grade", { id: estg++, produto_id: id, grade_id: gid, armazenamento_id: 1, saldo_gerencial: String(a.inteiro(0, 15)), saldo_contabil: String(a.inteiro(0, 15)), ...base });
            }
        }
        if (kit) {
          // A kit made of the two products before it.
          for (const [k, comp] of [[1, id - 1], [2, id - 2]] as const) {
            I.ins("produtos_kits", { id: id * 10 + k, kit_id: id, produto_id: comp, grade_id: null, quantidade: String(k), ativo: true, ...base });
            I.ins("produtos_kits_tabela", { id: id * 10 + k, kit_id: id, produtos_kits_id: id * 10 + k, tabela_id: 1, empresa_id: EMPRESA_ID, valor: (valor / 3).toFixed(7), ativo: true, ...base });
          }
        }
        if (g.id === 5) I.ins("produtos_vida_util", { id, produto_id: id, dias: 2, inativar_sem_estoque: true, ativo: true, ...base });
        if (id <= 40 && op.gravarArquivo) {
          const nome = `produto-${id}-1.png`;
          const arq = op.gravarArquivo(nome, "image/png", imagemDeProduto(id));
          I.ins("produtos_imagem", { id, produto_id: id, arquivo_id: arq, filename: nome, sequencia: 1, url: `/arquivos/${arq}`, grade_item_id: null, ativo: true, ...base });
        }
      }
    })();
    avisar(`produtos: ${Math.min(inicio + lote - 1, n)} de ${n}`);
  }

  db.transaction(() => {
    // Campaigns: a v1 percentage on the bakery, a v2 "leve 3 pague 2" on drinks, a v2 progressive
    // discount on clothing and a v2 cashback on hygiene.
    const hoje = new Date().toISOString().slice(0, 10);
    const fim = new Date(Date.now() + 90 * 86400_000).toISOString().slice(0, 10);
    I.ins("promocao", { id: 1, descricao: "PADARIA 10% OFF", versao: 1, valor: "0", aliquota: "10.00", datainicio: `${hoje} 00:00:00`, datafim: `${fim} 23:59:59`, fimindeterminado: false, cash_back: false, cash_back_aliquota: null, dados: null, ativo: true, ...base });
    I.ins("promocao", { id: 2, descricao: "LEVE 3 PAGUE 2 BEBIDAS", versao: 2, dados: { versao: 2, regra: { tipo: "leve_pague", pares: [{ leve: 3, pague: 2 }], cobra: "maior_valor" }, beneficio: "preco", valido_em: ["loja"], abrangencia: { tipo: "itens" }, vigencia: { tipo: "periodo", inicio: hoje, fim } }, ativo: true, ...base });
    I.ins("promocao", { id: 3, descricao: "MODA PROGRESSIVA", versao: 2, dados: { versao: 2, regra: { tipo: "progressivo", faixas: [{ quantidade: 2, percentual: 5 }, { quantidade: 3, percentual: 10 }, { quantidade: 5, percentual: 15 }], aplica_em: "todas" }, beneficio: "preco", valido_em: ["loja", "ecommerce"], abrangencia: { tipo: "itens" }, vigencia: { tipo: "sem_fim", inicio: hoje } }, ativo: true, ...base });
    I.ins("promocao", { id: 4, descricao: "CASHBACK HIGIENE 3%", versao: 2, dados: { versao: 2, regra: { tipo: "percentual", percentual: 3 }, beneficio: "cashback", valido_em: ["loja"], abrangencia: { tipo: "itens" }, vigencia: { tipo: "periodo", inicio: hoje, fim, horario: { de: "08:00", ate: "22:00" } } }, ativo: true, ...base });
    let pi = 1;
    for (let p = 1; p <= 4; p++) {
      I.ins("promocao_empresas", { id: p, promocao_id: p, empresa_id: EMPRESA_ID, ativo: true, ...base });
      I.ins("promocao_tabelas", { id: p, promocao_id: p, tabela_id: 1, ativo: true, ...base });
    }
    const grupoPromo: Record<number, number> = { 5: 1, 2: 2, 8: 3, 7: 4 };
    const ids = db.prepare("SELECT id, grupo_id FROM produtos WHERE grupo_id IN (5, 2, 8, 7) AND id <= 2000").all() as Array<{ id: number; grupo_id: number }>;
    for (const p of ids) I.ins("promocao_itens", { id: pi++, promocao_id: grupoPromo[p.grupo_id], produto_id: p.id, grade_id: null, ativo: true, ...base });
    I.ins("pedido_compra", { id: 1, empresa_id: EMPRESA_ID, fornecedor_id: null, status: "aprovado", data_emissao: AGORA, data_previsao: "2026-02-10", ...base });
    for (let k = 1; k <= 5; k++) I.ins("pedido_compra_itens", { id: k, pedido_compra_id: 1, produto_id: 70 + k * 10, grade_id: null, quantidade: "24", status: "aprovado", ...base });
  })();
  avisar("campanhas");
}

function gerarClientes(db: Banco, I: Inseridor, a: Aleatorio, n: number, avisar: (t: string) => void) {
  const base = { datacriacao: AGORA, dataatualizacao: AGORA };
  const primeiro = (db.prepare("SELECT max(id) FROM pessoas").pluck().get() as number) + 1;
  let end = 1;
  let fone = 1;
  let email = 1;
  let cred = 1;
  const lote = 50_000;
  for (let inicio = 0; inicio < n; inicio += lote) {
    db.transaction(() => {
      for (let k = inicio; k < Math.min(inicio + lote, n); k++) {
        const id = primeiro + k;
        const juridica = k % 25 === 24;
        const nome = juridica
          ? `${a.escolher(SOBRENOMES)} & ${a.escolher(SOBRENOMES)} COMERCIO LTDA`
          : `${a.escolher(NOMES)} ${a.escolher(SOBRENOMES)} ${a.escolher(SOBRENOMES)}`;
        const doc = juridica ? cnpjComRaiz(a.digitos(8)) : k % 10 === 9 ? null : cpfValido(a);
        const [cidade, uf, ibge, ddd, bairros] = a.escolher(CIDADES);
        const nasc = juridica ? null : `${a.inteiro(1950, 2006)}-${String(a.inteiro(1, 12)).padStart(2, "0")}-${String(a.inteiro(1, 28)).padStart(2, "0")}`;
        I.ins("pessoas", { id, nome, fantasia: juridica ? nome.split(" ")[0] + " MODAS" : null, cpf_cnpj: doc, rg_ie: null, tipo_pessoa: juridica ? "J" : "F", sexo: juridica ? null : a.escolher(["M", "F", "N"]), nascimento_fundacao: nasc, email: null, cliente: true, fornecedor: juridica && k % 50 === 49, colaborador: false, segmentos: [juridica ? 2 : 1, ...(k % 30 === 0 ? [4] : [])], classificacoes: k % 7 === 0 ? ["bom_pagador"] : [], clube_ativacao: k % 4 === 0, programa_cashback: k % 3 === 0, saldo_cashback: k % 3 === 0 ? (a.inteiro(0, 5000) / 100).toFixed(2) : "0.00", observacao: null, ativo: k % 40 !== 39, ...base });
        I.ins("pessoas_endereco", { id: end++, pessoa_id: id, principal: true, cep: `${a.inteiro(80000, 89999)}${a.digitos(3)}`, endereco: a.escolher(RUAS), numero: String(a.inteiro(1, 3999)), complemento: k % 5 === 0 ? `AP ${a.inteiro(11, 1204)}` : null, bairro: a.escolher(bairros), cidade, uf, codigo_municipio: ibge, ativo: true, ...base });
        if (k % 6 === 0) I.ins("pessoas_endereco", { id: end++, pessoa_id: id, principal: false, cep: `${a.inteiro(80000, 89999)}${a.digitos(3)}`, endereco: a.escolher(RUAS), numero: String(a.inteiro(1, 3999)), complemento: null, bairro: a.escolher(bairros), cidade, uf, codigo_municipio: ibge, ativo: true, ...base });
        I.ins("pessoas_fone", { id: fone++, pessoa_id: id, codigo_pais: "55", numero: `${ddd}9${a.inteiro(8, 9)}${a.digitos(7)}`, whatsapp: true, principal: true, ativo: true, ...base });
        if (k % 3 === 0) I.ins("pessoas_email", { id: email++, pessoa_id: id, email: `cliente${id}@exemplo.com.br`, principal: true, ativo: true, ...base });
        if (k % 8 === 0) {
          const status = a.escolher(["liberado", "liberado", "atencao", "bloqueado", "em_analise"]);
          const limite = a.inteiro(3, 30) * 100;
          I.ins("crediario_cliente", { id: cred++, pessoa_id: id, status, limite: dinheiro(limite), limite_disponivel: dinheiro(limite * a.proximo()), dia_vencimento: a.escolher([5, 10, 15, 20]), valor_vencido: status === "bloqueado" ? dinheiro(a.inteiro(50, 400)) : "0.00", dias_vencido: status === "bloqueado" ? a.inteiro(6, 60) : 0, motivo_bloqueio: status === "bloqueado" ? "titulo_vencido" : null, dados: {}, ativo: true, ...base });
        }
      }
    })();
    avisar(`clientes: ${Math.min(inicio + lote, n)} de ${n}`);
  }
}
