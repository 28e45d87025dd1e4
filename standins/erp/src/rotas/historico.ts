// Purchase history routes: who bought a product, a customer's documents, one
// document in full and its printable data (JSON, or a small PDF). The documents
// are the sales the terminals uploaded plus a few demo documents (sales and quotes
// of the first customers, seeded on first use once the demo store exists).
import { ErroHttp } from "../autenticacao.ts";
import type { Banco } from "../banco.ts";
import type { Erp } from "../erp.ts";
import type { Pedido } from "../http.ts";
import { centavos, pdfDeTexto, reais } from "./caixa.ts";
import { brl, cabecalhoDaLoja, centro, dataBr, par, quebrar, separador } from "./cupom-texto.ts";

export const MODELO_NFCE = 2;
export const MODELO_DAV = 3;
export const MODELO_ORCAMENTO = 4;
/** Demo documents live above this id so they never meet an uploaded sale's id. */
export const PRIMEIRO_ID_DEMO = 900001;

const TABELAS = `
CREATE TABLE IF NOT EXISTS historico_demo (
  id INTEGER PRIMARY KEY,
  pessoa_id INTEGER NOT NULL,
  json TEXT NOT NULL
);
`;

type Obj = Record<string, any>;

export interface ItemDoDocumento {
  id: number;
  sequencia: number;
  produto_id: number;
  grade_id: number | null;
  descricao: string;
  referencia: string | null;
  marca: string | null;
  unidade: string | null;
  quantidade: string;
  valor_unitario: string;
  valor_final: string;
  sub_desconto: string;
  vl_produtos: string;
  status: string;
  hash_kit: string | null;
  quantidade_vendida?: string;
  dados: Obj;
}

export interface Documento {
  id: number;
  documento: number;
  serie: string;
  modelo_documento_id: number;
  modelo: string;
  status: string;
  /** Quotes: "aberto", "ganho" (converted on the server) or "cancelado". */
  status_orcamento: string | null;
  empresa_id: number;
  n_loja: string;
  cliente_id: number;
  n_cliente: string;
  cpf_cnpj: string | null;
  vendedor_id: number | null;
  n_vendedor: string;
  data_emissao: string;
  orcamento_validade: string | null;
  orcamento_id: number | null;
  pagamento: Obj | null;
  total_desconto: string;
  total_frete: string;
  total_outras_despesas: string;
  dados_adicionais: string | null;
  itens: ItemDoDocumento[];
  /** The payment rows the terminal uploaded with the sale (none for demo documents). */
  pagamentos_enviados?: PagamentoImpresso[];
}

export interface PagamentoImpresso {
  tipo: string;
  forma: string;
  complemento: string | null;
  valor: string;
}

const ROTULO_DA_LIQUIDACAO: Record<string, string> = {
  efetivo: "Dinheiro",
  troco: "Troco",
  pix: "PIX",
  credito: "Cartão Crédito",
  debito: "Cartão Débito",
  cheque: "Cheque",
  vale: "Vale-crédito",
  vale_presente: "Vale-presente",
  cashback: "Cashback",
  crediario: "Crediário",
};

/** Each payment row of an uploaded sale, labelled; the change shown as a positive amount. */
export function pagamentosDoDocumento(doc: unknown): PagamentoImpresso[] {
  const lista = doc && typeof doc === "object" && Array.isArray((doc as Obj).pagamento) ? ((doc as Obj).pagamento as unknown[]) : [];
  const saida: PagamentoImpresso[] = [];
  for (const p of lista) {
    if (!p || typeof p !== "object") continue;
    const tipo = texto((p as Obj).tipo_liquidacao).toLowerCase();
    const c = centavos((p as Obj).valor);
    if (!tipo || !Number.isFinite(c)) continue;
    saida.push({
      tipo,
      forma: ROTULO_DA_LIQUIDACAO[tipo] ?? tipo.toUpperCase(),
      complemento: texto((p as Obj).complemento) || null,
      valor: reais(tipo === "troco" ? Math.abs(c) : c),
    });
  }
  return saida;
}

const ABREVIACAO: Record<number, string> = { [MODELO_NFCE]: "NFC-e", [MODELO_DAV]: "DAV", [MODELO_ORCAMENTO]: "ORC" };
const texto = (v: unknown) => (v === null || v === undefined ? "" : String(v).trim());
const num = (v: unknown): number | null => (v === null || v === undefined || v === "" || !Number.isFinite(Number(v)) ? null : Number(v));

const objeto = (v: unknown): Obj => {
  if (v && typeof v === "object" && !Array.isArray(v)) return v as Obj;
  try {
    const o = JSON.parse(String(v ?? ""));
    return o && typeof o === "object" && !Array.isArray(o) ? o : {};
  } catch {
    return {};
  }
};
const itemAtivo = (i: ItemDoDocumento) => !i.status.toLowerCase().startsWith("cancel");
export const totalDoDocumento = (d: Documento) =>
  reais(d.itens.filter(itemAtivo).reduce((s, i) => s + centavos(i.vl_produtos), 0) + centavos(d.total_frete) + centavos(d.total_outras_despesas));

function nomeDe(db: Banco, id: number | null): string {
  if (id === null) return "";
  const r = db.prepare("SELECT nome, fantasia FROM pessoas WHERE id = ?").get(id) as Obj | undefined;
  return texto(r?.fantasia) || texto(r?.nome);
}
function loja(db: Banco, id: number): string {
  const r = db.prepare("SELECT fantasia, nomeresumido FROM empresa WHERE id = ?").get(id) as Obj | undefined;
  return texto(r?.nomeresumido) || texto(r?.fantasia) || `#${id}`;
}

// --- demo documents ------------------------------------------------------------------

const DIA = 86400_000;
const dataDe = (diasAtras: number) => new Date(Date.now() - diasAtras * DIA).toISOString().slice(0, 19).replace("T", " ");

/** Seeds the demo documents once, when the demo store has customers and products. */
export function semearHistorico(db: Banco): void {
  const ja = db.prepare("SELECT count(*) FROM historico_demo").pluck().get() as number;
  if (ja > 0) return;
  const clientes = db
    .prepare("SELECT id, nome, cpf_cnpj FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 3")
    .all() as Obj[];
  // The same products a scan finds first: sellable, with a code and a price, no grid.
  const produtos = db
    .prepare(
      `SELECT p.id, p.descricao, p.referencia, m.descricao AS marca, u.sigla AS unidade, pv.valor FROM produtos p
       JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       LEFT JOIN produtos_marcas m ON m.id = p.marca_id
       LEFT JOIN produtos_unidades u ON u.id = p.unidade_id
       WHERE p.ativo = 1 AND p.permitido_venda = 1 AND p.tipo_produto = 'P' AND coalesce(p.requisitar_referencia, 0) = 0
         AND p.balanca = 0 AND p.gtin IS NOT NULL
         AND NOT EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id AND g.ativo = 1)
       ORDER BY p.id LIMIT 4`,
    )
    .all() as Obj[];
  if (clientes.length === 0 || produtos.length < 3) return;
  const vendedor = db.prepare("SELECT p.id FROM pessoas_rh r JOIN pessoas p ON p.id = r.pessoa_id WHERE r.vendedor = 1 ORDER BY r.id LIMIT 1").pluck().get() as number | undefined;
  let id = PRIMEIRO_ID_DEMO;
  let itemId = PRIMEIRO_ID_DEMO * 10;
  let documento = 7001;
  const item = (p: Obj, q: string, o: { final?: string; manual?: string; status?: string; promocao?: Obj } = {}): ItemDoDocumento => {
    const unit = Number(p.valor).toFixed(7);
    const final = o.manual ?? o.final ?? unit;
    const desconto = Math.max(0, centavos(Number(unit) * Number(q)) - centavos(Number(final) * Number(q)));
    const dados: Obj = {};
    if (o.manual) dados.descontoAplicado = { origem: "ctrl+a", tipo: "desconto", valorOriginal: unit, novoValor: o.manual, quantidade: q };
    if (o.promocao) dados.promocao = o.promocao;
    return {
      id: itemId++,
      sequencia: 0,
      produto_id: Number(p.id),
      grade_id: null,
      descricao: texto(p.descricao),
      referencia: texto(p.referencia) || null,
      marca: texto(p.marca) || null,
      unidade: texto(p.unidade) || "UN",
      quantidade: q,
      valor_unitario: unit,
      valor_final: Number(final).toFixed(7),
      sub_desconto: reais(desconto),
      vl_produtos: reais(centavos(Number(unit) * Number(q)) - desconto),
      status: o.status ?? "salva",
      hash_kit: null,
      dados,
    };
  };
  const inserir = db.prepare("INSERT INTO historico_demo (id, pessoa_id, json) VALUES (?, ?, ?)");
  const [a, b, c, d] = produtos;
  for (const [k, cli] of clientes.entries()) {
    const base = (modelo: number, diasAtras: number, itens: ItemDoDocumento[], extra: Partial<Documento> = {}): Documento => ({
      id: id++,
      documento: documento++,
      serie: modelo === MODELO_NFCE ? "1" : "001",
      modelo_documento_id: modelo,
      modelo: ABREVIACAO[modelo],
      status: "salva",
      status_orcamento: modelo === MODELO_ORCAMENTO ? "aberto" : null,
      empresa_id: 1,
      n_loja: loja(db, 1),
      cliente_id: Number(cli.id),
      n_cliente: texto(cli.nome),
      cpf_cnpj: texto(cli.cpf_cnpj) || null,
      vendedor_id: vendedor ?? null,
      n_vendedor: nomeDe(db, vendedor ?? null),
      data_emissao: dataDe(diasAtras),
      orcamento_validade: modelo === MODELO_ORCAMENTO ? new Date(Date.now() + (30 - diasAtras) * DIA).toISOString().slice(0, 10) : null,
      orcamento_id: null,
      pagamento: modelo === MODELO_ORCAMENTO ? { descricao: "30/60 dias no boleto", prazo_id: 2, parcelas: 2 } : { descricao: "À vista", prazo_id: 1, parcelas: 1 },
      total_desconto: "0.00",
      total_frete: "0.00",
      total_outras_despesas: "0.00",
      dados_adicionais: null,
      itens: itens.map((i, n) => ({ ...i, sequencia: n + 1 })),
      ...extra,
    });
    const docs: Documento[] = [
      // a DAV sold two weeks ago
      base(MODELO_DAV, 14 + k, [item(a, "2"), item(b, "1")]),
      // an open quote: a manual price, a line quoted at an older (lower) price, a cancelled line
      base(MODELO_ORCAMENTO, 5, [
        item(a, "3", { manual: (Number(a.valor) * 0.95).toFixed(2) }),
        item(b, "1", { final: (Number(b.valor) - 1).toFixed(7) }),
        item(c, "1", { status: "cancelado" }),
        item(d ?? c, "2"),
      ]),
      // a quote cancelled on the server: it is not converted, but its items can be copied
      base(MODELO_ORCAMENTO, 40, [item(c, "1")], { status: "inutilizada", status_orcamento: "cancelado" }),
    ];
    // a quote already won (converted on the server into the DAV above)
    docs.push(base(MODELO_ORCAMENTO, 60, [item(a, "2"), item(b, "1"), item(c, "1")], { status_orcamento: "ganho", orcamento_validade: dataDe(53).slice(0, 10) }));
    docs[0].orcamento_id = docs[3].id;
    for (const doc of docs) inserir.run(doc.id, doc.cliente_id, JSON.stringify(doc));
  }
}

// --- uploaded sales as documents -------------------------------------------------------

function documentoEnviado(db: Banco, v: Obj): Documento {
  const sf = db.prepare("SELECT modelo_documento_id, serie FROM serie_fiscal WHERE id = ?").get(v.serie_id) as Obj | undefined;
  const modelo = num(sf?.modelo_documento_id) ?? MODELO_DAV;
  const serie = texto(sf?.serie);
  const linhas = db.prepare("SELECT * FROM venda_itens WHERE venda_id = ? ORDER BY sequencia, id").all(v.id) as Obj[];
  const dados = objeto(v.dados);
  const itens = linhas.map((l): ItemDoDocumento => {
    const p = db
      .prepare("SELECT m.descricao AS marca FROM produtos p LEFT JOIN produtos_marcas m ON m.id = p.marca_id WHERE p.id = ?")
      .get(l.produto_id) as Obj | undefined;
    return {
      id: Number(l.id),
      sequencia: Number(l.sequencia),
      produto_id: Number(l.produto_id),
      grade_id: num(l.grade_id),
      descricao: texto(l.descricao),
      referencia: texto(l.referencia) || null,
      marca: texto(p?.marca) || null,
      unidade: texto(l.medida_descricao) || "UN",
      quantidade: texto(l.quantidade) || "1",
      valor_unitario: texto(l.valor_unitario) || "0",
      valor_final: texto(l.valor_final) || "0",
      sub_desconto: texto(l.sub_desconto) || "0",
      vl_produtos: texto(l.vl_produtos) || "0",
      status: texto(l.status) || "salva",
      hash_kit: texto(l.hash_kit) || null,
      dados: objeto(l.dados),
    };
  });
  const status = texto(v.status) || "salva";
  const recebido = texto(v.pdv_uuid)
    ? (db.prepare("SELECT json FROM documentos_recebidos WHERE pdv_uuid = ? AND tipo = 'venda'").pluck().get(texto(v.pdv_uuid)) as string | undefined)
    : undefined;
  let enviado: unknown = null;
  try {
    enviado = recebido ? JSON.parse(recebido) : null;
  } catch {
    enviado = null;
  }
  return {
    id: Number(v.id),
    documento: Number(v.documento ?? 0),
    serie,
    modelo_documento_id: modelo,
    modelo: ABREVIACAO[modelo] ?? String(modelo),
    status,
    status_orcamento: modelo === MODELO_ORCAMENTO ? (status === "inutilizada" ? "cancelado" : "aberto") : null,
    empresa_id: Number(v.empresa_id),
    n_loja: loja(db, Number(v.empresa_id)),
    cliente_id: Number(v.cliente_id ?? 1),
    n_cliente: nomeDe(db, num(v.cliente_id)),
    cpf_cnpj: texto(v.cpf) || null,
    vendedor_id: num(v.vendedor_id),
    n_vendedor: nomeDe(db, num(v.vendedor_id)),
    data_emissao: texto(v.data_emissao).replace("T", " ").slice(0, 19),
    orcamento_validade: texto(v.orcamento_validade) || null,
    orcamento_id: num(v.orcamento_id),
    pagamento: dados.pagamento ?? null,
    total_desconto: texto(v.total_desconto) || "0.00",
    total_frete: texto(v.total_frete) || "0.00",
    total_outras_despesas: texto(v.total_outras_despesas) || "0.00",
    dados_adicionais: texto(v.dados_adicionais ?? v.observacao) || null,
    itens,
    pagamentos_enviados: pagamentosDoDocumento(enviado),
  };
}

/** Every document (uploaded first, then the demo ones), optionally of one customer. */
export function documentos(db: Banco, clienteId?: number): Documento[] {
  semearHistorico(db);
  const enviados = (
    clienteId === undefined
      ? db.prepare("SELECT * FROM vendas ORDER BY id").all()
      : db.prepare("SELECT * FROM vendas WHERE cliente_id = ? ORDER BY id").all(clienteId)
  ) as Obj[];
  const demo = (
    clienteId === undefined
      ? db.prepare("SELECT json FROM historico_demo ORDER BY id").all()
      : db.prepare("SELECT json FROM historico_demo WHERE pessoa_id = ? ORDER BY id").all(clienteId)
  ) as Obj[];
  const lista = [...enviados.map((v) => documentoEnviado(db, v)), ...demo.map((r) => JSON.parse(String(r.json)) as Documento)];
  // A quote that some sale came from counts as won.
  const ganhos = new Set(lista.filter((d) => d.orcamento_id !== null && d.status !== "inutilizada").map((d) => d.orcamento_id));
  for (const d of lista) if (d.modelo_documento_id === MODELO_ORCAMENTO && d.status_orcamento === "aberto" && ganhos.has(d.id)) d.status_orcamento = "ganho";
  return lista;
}

function documentoPorId(lista: Documento[], id: number): Documento {
  const d = lista.find((x) => x.id === id);
  if (!d) throw new ErroHttp(404, "Venda não encontrada.");
  return d;
}

/** Quantity of each quote line sold by the sales made from it (by `origem_item_id`, else by product). */
function vendidoPorItem(lista: Documento[], orc: Documento): Map<number, number> {
  const saida = new Map<number, number>();
  const vendas = lista.filter((d) => d.orcamento_id === orc.id && d.status !== "inutilizada");
  for (const v of vendas)
    for (const i of v.itens.filter(itemAtivo)) {
      const origem = num(i.dados.origem_item_id) ?? orc.itens.find((o) => o.produto_id === i.produto_id)?.id ?? null;
      if (origem !== null) saida.set(origem, (saida.get(origem) ?? 0) + Number(i.quantidade));
    }
  return saida;
}

// --- printable data ------------------------------------------------------------------

/** The sale's own payment rows; a document without them shows its condition for the whole total. */
function pagamentosImpressos(d: Documento, total: string): Array<Omit<PagamentoImpresso, "tipo"> & { tipo?: string }> {
  const enviados = d.pagamentos_enviados ?? [];
  if (enviados.length > 0) return enviados;
  return [{ forma: d.pagamento?.descricao ?? "Dinheiro", complemento: null, valor: total }];
}

export function dadosImpressos(db: Banco, d: Documento, lista: Documento[] = documentos(db)): Obj {
  const orcamento = d.modelo_documento_id === MODELO_ORCAMENTO;
  const vendido = orcamento ? vendidoPorItem(lista, d) : new Map<number, number>();
  const ativos = d.itens.filter(itemAtivo);
  const produtos = ativos.reduce((s, i) => s + centavos(Number(i.valor_unitario) * Number(i.quantidade)), 0);
  const desconto = ativos.reduce((s, i) => s + centavos(i.sub_desconto), 0);
  const total = totalDoDocumento(d);
  const moeda = objeto(db.prepare("SELECT dados FROM vendas WHERE id = ?").pluck().get(d.id)).moeda ?? null;
  return {
    id: d.id,
    documento: d.documento,
    serie: d.serie,
    modelo: d.modelo,
    modelo_documento_id: d.modelo_documento_id,
    orcamento,
    entrada_saida: "S",
    status: d.status,
    data_emissao: d.data_emissao,
    cliente: { id: d.cliente_id, nome: d.n_cliente, cpf_cnpj: d.cpf_cnpj },
    natureza_operacao: "VENDA DE MERCADORIA",
    vendedor: d.n_vendedor,
    condicao_pagamento: d.pagamento?.descricao ?? "À vista",
    orcamento_validade: d.orcamento_validade,
    modalidade: "Normal",
    canal: "LOJA FÍSICA",
    tipo: d.modelo,
    loja: d.n_loja,
    moeda,
    itens: ativos.map((i) => ({
      id: i.id,
      codigo: String(i.produto_id),
      descricao: i.descricao,
      marca: i.marca,
      unidade: i.unidade,
      quantidade: i.quantidade,
      valor_unitario: i.valor_unitario,
      desconto: i.sub_desconto,
      subtotal: i.vl_produtos,
      ...(orcamento ? { quantidade_vendida: String(vendido.get(i.id) ?? 0) } : {}),
    })),
    vendas_geradas: orcamento
      ? lista
          .filter((v) => v.orcamento_id === d.id)
          .map((v) => ({ id: v.id, documento: v.documento, modelo: v.modelo, data_emissao: v.data_emissao, total: totalDoDocumento(v) }))
      : [],
    pagamentos: orcamento ? [] : pagamentosImpressos(d, total),
    troco: reais((d.pagamentos_enviados ?? []).filter((p) => p.tipo === "troco").reduce((s, p) => s + centavos(p.valor), 0)),
    parcelas: [],
    entrega: { transportador: null, frete_por_conta: "Sem frete", peso_liquido: null, peso_bruto: null, especie: null, volume: null },
    totais: {
      base_icms: "0.00",
      total_icms: "0.00",
      base_icms_st: "0.00",
      total_icms_st: "0.00",
      total_ipi: "0.00",
      total_pis: "0.00",
      total_cofins: "0.00",
      imposto_aproximado: reais(Math.round(centavos(total) * 0.18)),
      frete: d.total_frete,
      outras_despesas: d.total_outras_despesas,
      total_produtos: reais(produtos),
      desconto: reais(desconto),
      total_nota: total,
    },
    dados_adicionais: d.dados_adicionais,
  };
}

/** The sale as a receipt: store header, document, items, totals, payments and change. */
export function linhasDoCupom(d: Obj, empresa: Parameters<typeof cabecalhoDaLoja>[0]): string[] {
  const linhas = [
    ...cabecalhoDaLoja(empresa),
    separador("="),
    ...centro(d.orcamento ? "ORÇAMENTO" : "DOCUMENTO AUXILIAR DE VENDA"),
    ...centro("DOCUMENTO SEM VALOR FISCAL"),
    separador("="),
    par("DOCUMENTO", `${d.modelo} Nº ${d.documento}${d.serie ? ` - Série ${d.serie}` : ""}`),
    par("EMISSÃO", dataBr(d.data_emissao)),
    ...(d.vendedor ? [par("VENDEDOR", String(d.vendedor))] : []),
    separador("-"),
    ...quebrar(`CLIENTE: ${d.cliente?.nome ?? ""}`),
    ...(d.cliente?.cpf_cnpj ? [par("CPF/CNPJ", String(d.cliente.cpf_cnpj))] : []),
    separador("-"),
  ];
  for (const i of d.itens as Obj[]) {
    linhas.push(...quebrar(`${i.codigo} - ${i.descricao}`));
    const desconto = centavos(i.desconto) > 0 ? `  Desc: ${brl(i.desconto)}` : "";
    linhas.push(par(`  ${brl(i.quantidade).replace(/,00$/, "")} x ${brl(i.valor_unitario)}${desconto}`, brl(i.subtotal)));
  }
  const tot = d.totais as Obj;
  linhas.push(separador("-"), par(`Nº Itens: ${d.itens.length}`, ""));
  if (centavos(tot.desconto) > 0) linhas.push(par("Total Desconto", brl(tot.desconto)));
  linhas.push(par(d.orcamento ? "Total do Orçamento" : "Total da Venda", `R$ ${brl(tot.total_nota)}`));
  const pagamentos = (d.pagamentos as Obj[]).filter((p) => p.tipo !== "troco");
  if (pagamentos.length > 0) {
    linhas.push(separador("-"), ...centro("FORMA DE PAGAMENTO"));
    for (const p of pagamentos) {
      linhas.push(par(String(p.forma), brl(p.valor)));
      if (p.complemento) linhas.push(...quebrar(String(p.complemento), 40).map((l) => `  ${l}`));
    }
    if (centavos(d.troco) > 0) linhas.push(par("Troco", brl(d.troco)));
  }
  if (d.dados_adicionais) linhas.push(separador("-"), ...centro("OBSERVAÇÃO"), ...quebrar(String(d.dados_adicionais)));
  linhas.push(separador("-"), ...centro("ZELVIO SISTEMAS"));
  return linhas;
}

function linhasA4(d: Obj, modelo: string): string[] {
  return [
    `${modelo.toUpperCase()} ${d.modelo} ${d.documento}/${d.serie}`,
    `EMISSÃO: ${dataBr(d.data_emissao)}`,
    `CLIENTE: ${d.cliente.nome}`,
    `VENDEDOR: ${d.vendedor}`,
    "-".repeat(60),
    ...d.itens.map((i: Obj) => `${i.codigo} ${i.descricao} ${brl(i.quantidade)} x ${brl(i.valor_unitario)} = ${brl(i.subtotal)}`),
    "-".repeat(60),
    ...(d.pagamentos as Obj[]).map((p) => `${p.forma}${p.complemento ? ` (${p.complemento})` : ""}: ${brl(p.valor)}`),
    `TOTAL: R$ ${brl(d.totais.total_nota)}`,
  ];
}

function empresaDoCupom(db: Banco, id: number) {
  const e = db.prepare("SELECT empresa, fantasia, nomeresumido, cnpj, endereco, numero, cidade, uf, telefone FROM empresa WHERE id = ?").get(id) as Obj | undefined;
  const rua = [texto(e?.endereco), texto(e?.numero)].filter(Boolean).join(", ");
  const cidade = [texto(e?.cidade), texto(e?.uf)].filter(Boolean).join("/");
  return {
    nome: texto(e?.fantasia) || texto(e?.empresa) || texto(e?.nomeresumido) || `Loja #${id}`,
    cnpj: texto(e?.cnpj) || null,
    endereco: [rua, cidade].filter(Boolean).join(" - ") || null,
    telefone: texto(e?.telefone) || null,
  };
}

export function registrarRotasHistorico(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);

  // Who bought a product: body {produtoID, dataEmissao, dataEmissaoFinal?, clienteID?}.
  r.post("/sales/order/item/historic", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Obj>() ?? {};
    const produto = num(b.produtoID);
    if (produto === null) throw new ErroHttp(400, "Informe o produto.");
    const inicio = texto(b.dataEmissao).slice(0, 10);
    const fim = texto(b.dataEmissaoFinal).slice(0, 10);
    const cliente = num(b.clienteID);
    const linhas: Obj[] = [];
    for (const d of documentos(db, cliente ?? undefined)) {
      if (d.modelo_documento_id === MODELO_ORCAMENTO || d.status === "inutilizada" || d.empresa_id !== u.empresa_id) continue;
      const dia = d.data_emissao.slice(0, 10);
      if ((inicio && dia < inicio) || (fim && dia > fim)) continue;
      for (const i of d.itens)
        if (i.produto_id === produto && itemAtivo(i))
          linhas.push({
            venda_id: d.id,
            item_id: i.id,
            data_emissao: d.data_emissao,
            documento: d.documento,
            modelo: d.modelo,
            cliente_id: d.cliente_id,
            n_cliente: d.n_cliente,
            quantidade: i.quantidade,
            valor_unitario: i.valor_final,
            total: i.vl_produtos,
            n_loja: d.n_loja,
            n_vendedor: d.n_vendedor,
          });
    }
    linhas.sort((x, y) => String(y.data_emissao).localeCompare(String(x.data_emissao)));
    return { json: linhas };
  });

  // A customer's documents, newest first.
  r.get("/relationship/person/:id/sales", (p) => {
    erp.exigirUsuario(p);
    const id = num(p.params.id);
    if (id === null) throw new ErroHttp(400, "Cliente inválido.");
    const lista = documentos(db, id)
      .sort((a, b) => b.data_emissao.localeCompare(a.data_emissao) || b.id - a.id)
      .map((d) => ({
        id: d.id,
        documento: d.documento,
        serie: d.serie,
        modelo: d.modelo,
        modelo_documento_id: d.modelo_documento_id,
        status: d.status,
        status_orcamento: d.status_orcamento,
        data_emissao: d.data_emissao,
        orcamento_validade: d.orcamento_validade,
        total: totalDoDocumento(d),
        itens: d.itens.filter(itemAtivo).length,
        n_vendedor: d.n_vendedor,
        n_loja: d.n_loja,
      }));
    return { json: lista };
  });

  // One document with its lines (what a conversion or a copy reads).
  r.get("/sales/order/:id", (p) => {
    erp.exigirUsuario(p);
    const d = documentoPorId(documentos(db), Number(p.params.id));
    return { json: { ...d, total: totalDoDocumento(d) } };
  });

  // Printable data: "kind-report" json (default), pdf or cupom; "modelo" padrao, dav or danfe.
  r.get("/sales/order/:id/pdf", (p: Pedido) => {
    erp.exigirUsuario(p);
    const lista = documentos(db);
    const d = dadosImpressos(db, documentoPorId(lista, Number(p.params.id)), lista);
    const tipo = texto(p.cabecalho("kind-report")).toLowerCase() || "json";
    const modelo = texto(p.cabecalho("modelo")).toLowerCase() || "padrao";
    if (tipo === "json") return { json: d };
    if (tipo !== "pdf" && tipo !== "cupom" && tipo !== "a4") throw new ErroHttp(400, `kind-report desconhecido: ${tipo}`);
    const doc = documentoPorId(lista, Number(p.params.id));
    const corpo = tipo === "cupom" ? pdfDeTexto(linhasDoCupom(d, empresaDoCupom(db, doc.empresa_id)), 226) : pdfDeTexto(linhasA4(d, modelo), 595);
    return { corpo, tipo: "application/pdf" };
  });
}
