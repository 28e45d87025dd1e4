// A title's detail, its statement and its settlements, as the customer's title tabs open
// them. The titles are the customer history's (pessoas_titulos); what only the detail
// shows (chart of accounts, origin, boleto, attachments) and the settlements with their
// movements and payment forms live in the tables below, seeded once beside the history.
import { ErroHttp } from "../autenticacao.ts";
import type { Banco } from "../banco.ts";
import type { Erp } from "../erp.ts";
import type { Pedido } from "../http.ts";
import { gravarArquivo } from "../rotas-negocio.ts";
import { centavos, pdfDeTexto, reais } from "./caixa.ts";
import { documentos, MODELO_ORCAMENTO } from "./historico.ts";
import { garantirHistorico } from "./pessoas.ts";

type Obj = Record<string, any>;

const TABELAS = `
CREATE TABLE IF NOT EXISTS titulos_detalhe (
  titulo_id INTEGER PRIMARY KEY, tipo_conta TEXT NOT NULL, plano_contas TEXT, origem TEXT, origem_id INTEGER,
  obs TEXT, boleto TEXT, anexos TEXT, correcao_aplica INTEGER NOT NULL DEFAULT 0, n_unidade TEXT);
CREATE TABLE IF NOT EXISTS titulos_baixas (
  id INTEGER PRIMARY KEY, tipo_registro TEXT NOT NULL, pessoa_id INTEGER NOT NULL, data_quitacao TEXT, data_compensacao TEXT,
  n_conta_corrente TEXT, caixa_id INTEGER, n_usuario TEXT, n_unidade TEXT, ativa INTEGER NOT NULL, anexos TEXT);
CREATE TABLE IF NOT EXISTS titulos_movimentos (
  id INTEGER PRIMARY KEY, titulo_id INTEGER NOT NULL, baixa_id INTEGER NOT NULL, valor_pagar TEXT, valor_correcao TEXT,
  valor_multa TEXT, valor_juros TEXT, valor_desconto TEXT, valor_pago TEXT, valor_pendente TEXT, obs TEXT, detalhes TEXT);
CREATE TABLE IF NOT EXISTS titulos_baixa_formas (
  id INTEGER PRIMARY KEY, baixa_id INTEGER NOT NULL, tipo_liquidacao TEXT NOT NULL, valor TEXT NOT NULL, complemento TEXT);
`;

const UNIDADE = "LOJA CENTRO";

function idValido(v: unknown): number {
  const n = Number(v);
  if (!Number.isInteger(n) || n <= 0) throw new ErroHttp(400, "Identificador inválido.");
  return n;
}

const dia = (d: number) => new Date(Date.now() + d * 86_400_000).toISOString().slice(0, 10);

/**
 * Per customer: the first instalment paid (for every other customer after a settlement
 * that was reversed), the second partly paid on some customers, the third open; one
 * customer's second instalment is overdue with monetary correction.
 */
function semearDetalhes(erp: Erp): void {
  const db = erp.db;
  garantirHistorico(db);
  if ((db.prepare("SELECT count(*) FROM titulos_detalhe").pluck().get() as number) > 0) return;
  const titulos = db.prepare("SELECT * FROM pessoas_titulos ORDER BY pessoa_id, parcela, id").all() as Obj[];
  const clientes = [...new Set(titulos.map((t) => t.pessoa_id as number))];
  const contrato = gravarArquivo(erp, "contrato-crediario.pdf", "application/pdf", pdfDeTexto(["CONTRATO DE CREDIARIO", "Documento de demonstracao."], 595), null);
  const comprovante = gravarArquivo(erp, "comprovante-pix.pdf", "application/pdf", pdfDeTexto(["COMPROVANTE PIX", "Documento de demonstracao."], 226), null);
  // A registered boleto for the last instalment, with its printable PDF in the file store.
  const boleto = (id: number, valor: number, registrado: boolean) => {
    const nosso = `2400${String(id).padStart(6, "0")}`;
    const linha = `23790.12345 60000.${String(id).padStart(6, "0")} 00000.000000 1 ${9000 + id}0000${String(valor).padStart(6, "0")}`;
    const arquivo = gravarArquivo(erp, `boleto-${id}.pdf`, "application/pdf", pdfDeTexto(["BOLETO DE DEMONSTRACAO", `Nosso numero ${nosso}`, linha, `Valor ${reais(valor)}`], 595), null);
    return { registrado, nosso_numero: nosso, linha_digitavel: linha, url: `/arquivos/${arquivo}` };
  };
  const inserirBaixa = db.prepare(
    `INSERT INTO titulos_baixas (tipo_registro, pessoa_id, data_quitacao, data_compensacao, n_conta_corrente, caixa_id, n_usuario, n_unidade, ativa, anexos)
     VALUES ('recebimento', ?, ?, ?, 'CAIXA LOJA CENTRO', ?, 'JULIANA', ?, ?, ?)`,
  );
  const inserirMov = db.prepare(
    `INSERT INTO titulos_movimentos (titulo_id, baixa_id, valor_pagar, valor_correcao, valor_multa, valor_juros, valor_desconto, valor_pago, valor_pendente, obs, detalhes)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  const inserirForma = db.prepare("INSERT INTO titulos_baixa_formas (baixa_id, tipo_liquidacao, valor, complemento) VALUES (?, ?, ?, ?)");
  const baixa = (pessoa: number, data: string, ativa: boolean, formas: Array<[string, number, string]>, anexos: Obj[] = []) => {
    const id = Number(inserirBaixa.run(pessoa, data, data, 40 + (pessoa % 5), UNIDADE, ativa ? 1 : 0, JSON.stringify(anexos)).lastInsertRowid);
    for (const [tipo, c, comp] of formas) inserirForma.run(id, tipo, reais(c), comp);
    return id;
  };
  const vendas = new Map(clientes.map((c) => [c, documentos(db, c).find((d) => d.modelo_documento_id !== MODELO_ORCAMENTO && d.status !== "inutilizada")]));
  db.transaction(() => {
    clientes.forEach((pessoa, k) => {
      const venda = vendas.get(pessoa);
      for (const t of titulos.filter((x) => x.pessoa_id === pessoa)) {
        const valor = centavos(t.valor);
        const n = Number(t.parcela);
        const vencido = k === 1 && n === 2;
        if (vencido) db.prepare("UPDATE pessoas_titulos SET vencimento = ? WHERE id = ?").run(dia(-12), t.id);
        db.prepare(
          `INSERT INTO titulos_detalhe (titulo_id, tipo_conta, plano_contas, origem, origem_id, obs, boleto, anexos, correcao_aplica, n_unidade)
           VALUES (?, 'C', ?, ?, ?, ?, ?, ?, ?, ?)`,
        ).run(
          t.id,
          k % 3 === 2 ? null : "1.1.02 VENDAS A PRAZO",
          venda ? "venda" : null,
          venda?.id ?? null,
          n === 1 ? "Parcela combinada no balcão." : null,
          n === 3 ? JSON.stringify(boleto(t.id, valor, k % 2 === 0)) : null,
          JSON.stringify(n === 1 ? [{ id: contrato, nome: "contrato-crediario.pdf", url: `/arquivos/${contrato}` }] : []),
          vencido ? 1 : 0,
          UNIDADE,
        );
        if (n === 1) {
          if (k % 2 === 0) {
            const estornada = baixa(pessoa, dia(-24), false, [["efetivo", valor, "Efetivo"]]);
            inserirMov.run(t.id, estornada, reais(valor), "0.00", "0.00", "0.00", "0.00", reais(valor), "0.00", "Lançada em duplicidade", null);
          }
          const b = baixa(pessoa, dia(-21), true, [["pix", valor, "PIX BANCO DO BRASIL"]], [{ id: comprovante, nome: "comprovante-pix.pdf", url: `/arquivos/${comprovante}` }]);
          inserirMov.run(t.id, b, reais(valor), "0.00", "0.00", "0.00", "0.00", reais(valor), "0.00", null, "Pago antes do vencimento");
        } else if (n === 2 && (k % 2 === 0 || vencido)) {
          const pago = 2000;
          const juros = vencido ? 110 : 0;
          const multa = vencido ? 130 : 0;
          const correcao = vencido ? 45 : 0;
          const devido = valor + juros + multa + correcao;
          const b = baixa(pessoa, dia(-2), true, [
            ["efetivo", pago + 1000, "Efetivo"],
            ["troco", -1000, "Troco"],
          ]);
          inserirMov.run(t.id, b, reais(devido), reais(correcao), reais(multa), reais(juros), "0.00", reais(pago), reais(devido - pago), null, null);
        }
      }
    });
  })();
}

/** The title with what the detail shows; 404 when unknown. */
function lerTitulo(erp: Erp, id: number): Obj {
  const db = erp.db;
  semearDetalhes(erp);
  const t = db
    .prepare(
      `SELECT t.*, d.tipo_conta, d.plano_contas, d.origem, d.origem_id, d.obs, d.boleto, d.anexos, d.correcao_aplica, d.n_unidade,
              p.nome AS n_pessoa, p.cpf_cnpj
         FROM pessoas_titulos t LEFT JOIN titulos_detalhe d ON d.titulo_id = t.id LEFT JOIN pessoas p ON p.id = t.pessoa_id
        WHERE t.id = ?`,
    )
    .get(id) as Obj | undefined;
  if (!t) throw new ErroHttp(404, "Título não encontrado.");
  const link = (a: Obj) => ({ ...a, url: a.url?.startsWith("/") ? `${erp.baseUrl}${a.url}` : a.url });
  const boleto = t.boleto ? JSON.parse(t.boleto) : null;
  return {
    id: t.id,
    tipo_conta: t.tipo_conta ?? "C",
    pessoa_id: t.pessoa_id,
    n_pessoa: t.n_pessoa,
    cpf_cnpj: t.cpf_cnpj,
    documento: t.documento,
    parcela: t.parcela,
    parcela_de: t.parcela_de,
    valor: t.valor,
    valor_original: t.valor,
    vencimento: t.vencimento,
    status: t.status,
    plano_contas: t.plano_contas,
    origem: t.origem,
    origem_id: t.origem_id,
    obs: t.obs,
    n_unidade: t.n_unidade,
    boleto: boleto ? link(boleto) : null,
    anexos: (JSON.parse(t.anexos ?? "[]") as Obj[]).map(link),
    correcao: { aplica: t.correcao_aplica === 1 },
  };
}

function movimentos(db: Banco, tituloId: number): Obj[] {
  return (
    db
      .prepare(
        `SELECT m.*, b.ativa, b.data_quitacao, b.n_conta_corrente
           FROM titulos_movimentos m JOIN titulos_baixas b ON b.id = m.baixa_id
          WHERE m.titulo_id = ? ORDER BY b.data_quitacao, m.id`,
      )
      .all(tituloId) as Obj[]
  ).map((m) => ({
    id: m.id,
    baixa_id: m.baixa_id,
    baixa_ativa: m.ativa === 1,
    data_quitacao: m.data_quitacao,
    valor_pagar: m.valor_pagar,
    valor_correcao: m.valor_correcao,
    valor_multa: m.valor_multa,
    valor_juros: m.valor_juros,
    valor_desconto: m.valor_desconto,
    valor_pago: m.valor_pago,
    valor_pendente: m.valor_pendente,
    n_conta: m.n_conta_corrente,
    obs: m.obs,
    detalhes: m.detalhes,
  }));
}

/** A settlement with its titles and payment forms; `tipo` "recebimento" or "pagamento". */
function lerBaixa(erp: Erp, id: number, tipo: string): Obj {
  const db = erp.db;
  semearDetalhes(erp);
  const b = db
    .prepare("SELECT b.*, p.nome AS n_pessoa, p.cpf_cnpj FROM titulos_baixas b LEFT JOIN pessoas p ON p.id = b.pessoa_id WHERE b.id = ? AND b.tipo_registro = ?")
    .get(id, tipo) as Obj | undefined;
  if (!b) throw new ErroHttp(404, "Baixa não encontrada.");
  const titulos = (
    db
      .prepare(
        `SELECT m.*, t.documento, t.parcela, t.parcela_de, t.vencimento, t.valor AS valor_original
           FROM titulos_movimentos m JOIN pessoas_titulos t ON t.id = m.titulo_id WHERE m.baixa_id = ? ORDER BY m.id`,
      )
      .all(id) as Obj[]
  ).map((m) => ({
    id: m.titulo_id,
    documento: m.documento,
    parcela: m.parcela,
    parcela_de: m.parcela_de,
    vencimento: m.vencimento,
    valor: m.valor_original,
    valor_original: m.valor_original,
    valor_correcao: m.valor_correcao,
    valor_multa: m.valor_multa,
    valor_juros: m.valor_juros,
    valor_desconto: m.valor_desconto,
    valor_pagar: m.valor_pagar,
    valor_pago: m.valor_pago,
    valor_pendente: m.valor_pendente,
  }));
  const formas = db.prepare("SELECT tipo_liquidacao, valor, complemento FROM titulos_baixa_formas WHERE baixa_id = ? ORDER BY id").all(id) as Obj[];
  return {
    id: b.id,
    tipo_registro: b.tipo_registro,
    ativa: b.ativa === 1,
    data_quitacao: b.data_quitacao,
    data_compensacao: b.data_compensacao,
    n_conta_corrente: b.n_conta_corrente,
    caixa_id: b.caixa_id,
    n_usuario: b.n_usuario,
    n_unidade: b.n_unidade,
    pessoa_id: b.pessoa_id,
    n_pessoa: b.n_pessoa,
    cpf_cnpj: b.cpf_cnpj,
    titulos,
    liquidacoes: formas,
    anexos: (JSON.parse(b.anexos ?? "[]") as Obj[]).map((a) => ({ ...a, url: a.url?.startsWith("/") ? `${erp.baseUrl}${a.url}` : a.url })),
  };
}

const tipoDoRelatorio = (p: Pedido) => (p.cabecalho("kind-report") ?? "").trim().toLowerCase();
const dataBr = (v: unknown) => String(v ?? "").replace(/^(\d{4})-(\d{2})-(\d{2}).*$/, "$3/$2/$1");

function pdfDoExtrato(t: Obj, movs: Obj[]): Buffer {
  const linhas = [`EXTRATO DO TITULO #${t.id}`, `${t.n_pessoa ?? ""}`, `Documento ${t.documento ?? ""} ${t.parcela}/${t.parcela_de}`, `Valor ${t.valor}  Vencimento ${dataBr(t.vencimento)}`, ""];
  for (const m of movs) linhas.push(`${dataBr(m.data_quitacao)} baixa #${m.baixa_id}${m.baixa_ativa ? "" : " ESTORNADA"}  pago ${m.valor_pago}  pendente ${m.valor_pendente}`);
  return pdfDeTexto(linhas, 595);
}

function pdfDaBaixa(b: Obj, cupom: boolean): Buffer {
  const linhas = ["COMPROVANTE DE PAGAMENTO", `Protocolo # ${b.id}`, `Data ${dataBr(b.data_quitacao)}`, `${b.n_pessoa ?? ""}`, ""];
  for (const t of b.titulos) linhas.push(`${t.documento ?? "-"} ${t.parcela}/${t.parcela_de}  pago ${t.valor_pago}`);
  linhas.push("");
  for (const l of b.liquidacoes) linhas.push(`${l.complemento ?? l.tipo_liquidacao}  ${l.valor}`);
  return pdfDeTexto(linhas, cupom ? 226 : 595);
}

export function registrarRotasTitulos(erp: Erp): void {
  const r = erp.rotas;
  erp.db.exec(TABELAS);

  r.get("/finance/bill/:id/details", (p) => {
    erp.exigirUsuario(p);
    const t = lerTitulo(erp, idValido(p.params.id));
    const baixas = movimentos(erp.db, t.id).map((m) => ({ id: m.baixa_id, data_quitacao: m.data_quitacao, valor_pago: m.valor_pago, ativa: m.baixa_ativa, n_conta: m.n_conta }));
    return { json: { ...t, baixas } };
  });

  // "kind-report" "pdf" gives the statement as a document.
  r.get("/finance/bill/:id/statement", (p) => {
    erp.exigirUsuario(p);
    const t = lerTitulo(erp, idValido(p.params.id));
    const movs = movimentos(erp.db, t.id);
    if (tipoDoRelatorio(p) === "pdf") return { corpo: pdfDoExtrato(t, movs), tipo: "application/pdf" };
    // The title's value here is what is still owed after the active settlements.
    const resta = movs
      .filter((m) => m.baixa_ativa)
      .reduce((c, m) => c + centavos(m.valor_juros) + centavos(m.valor_multa) + centavos(m.valor_correcao) - centavos(m.valor_desconto) - centavos(m.valor_pago), centavos(t.valor));
    return { json: { titulo: { id: t.id, tipo_conta: t.tipo_conta, valor: reais(Math.max(0, resta)), vencimento: t.vencimento, status: t.status, correcao: t.correcao }, movimentos: movs } };
  });

  // The settlement record; with "kind-report" "pdf" its receipt in "modelo-impressao" (a4 or cupom).
  for (const [conta, tipo] of [
    ["credit", "recebimento"],
    ["debit", "pagamento"],
  ] as const)
    r.get(`/finance/bill/${conta}/:id/paid`, (p) => {
      erp.exigirUsuario(p);
      const b = lerBaixa(erp, idValido(p.params.id), tipo);
      if (tipoDoRelatorio(p) === "pdf") return { corpo: pdfDaBaixa(b, (p.cabecalho("modelo-impressao") ?? "").trim().toLowerCase() === "cupom"), tipo: "application/pdf" };
      return { json: b };
    });
}
