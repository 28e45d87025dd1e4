// Returns of goods against the sales the server knows (the ones the terminals
// uploaded and the demo ones): the items of a sale with what can still be returned,
// the search for a sale, the return itself (which computes the credit and issues the
// store-credit voucher), its detail, list, audit log and printable forms. Also the
// voucher detail and PDF and the cashback balance and statement of a customer, and
// the bookkeeping of vouchers an uploaded sale spent or issued as change.
import { ErroHttp } from "../autenticacao.ts";
import { agoraLocal, type Banco } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";
import type { Pedido } from "../http.ts";
import { centavos, pdfDeTexto, reais } from "./caixa.ts";

const TABELAS = `
CREATE TABLE IF NOT EXISTS devolucao (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  venda_id INTEGER NOT NULL,
  empresa_id INTEGER NOT NULL,
  usuario_id INTEGER,
  data_emissao TEXT NOT NULL,
  obs TEXT,
  total TEXT NOT NULL,
  vale_id INTEGER
);
CREATE TABLE IF NOT EXISTS devolucao_itens (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  devolucao_id INTEGER NOT NULL,
  venda_item_id INTEGER NOT NULL,
  quantidade TEXT NOT NULL,
  valor_unitario TEXT NOT NULL,
  sub_total TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS devolucao_itens_item ON devolucao_itens (venda_item_id);
CREATE TABLE IF NOT EXISTS cashback_movimento (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pessoa_id INTEGER NOT NULL,
  datacriacao TEXT NOT NULL,
  operacao TEXT NOT NULL,
  documento TEXT,
  valor TEXT NOT NULL,
  liberacao TEXT
);
`;

// Columns the voucher table gained with returns and voucher spending.
const COLUNAS_VALE = ["devolucao_id INTEGER", "destino TEXT", "destino_id INTEGER", "datacriacao TEXT", "dataatualizacao TEXT", "message TEXT"];

type Obj = Record<string, any>;
const texto = (v: unknown) => (v === null || v === undefined ? "" : String(v).trim());
const num = (v: unknown): number | null => {
  const n = Number(v);
  return v === null || v === undefined || v === "" || !Number.isFinite(n) ? null : n;
};

/** Quantities in thousandths, so 0.5 + 0.25 adds up exactly. */
const milesimos = (v: unknown) => Math.round(Number(texto(v) || "0") * 1000);
const quantidadeTexto = (m: number) => String(m / 1000);

const SEM_RETORNO = new Set(["orcamento", "cancelada", "cancelado", "inutilizada", "andamento"]);
const DIA = 86400_000;
const dataDe = (diasAtras: number) => new Date(Date.now() - diasAtras * DIA).toISOString().slice(0, 19).replace("T", " ");

function nomeDe(db: Banco, id: number | null): string {
  if (id === null) return "";
  const r = db.prepare("SELECT nome FROM pessoas WHERE id = ?").get(id) as Obj | undefined;
  return texto(r?.nome);
}
function lojaDe(db: Banco, id: number | null): string {
  if (id === null) return "";
  const r = db.prepare("SELECT fantasia, nomeresumido FROM empresa WHERE id = ?").get(id) as Obj | undefined;
  return texto(r?.nomeresumido) || texto(r?.fantasia) || `#${id}`;
}
function serieDe(db: Banco, serieId: number | null): { serie: string; modelo: number | null } {
  if (serieId === null) return { serie: "", modelo: null };
  const r = db.prepare("SELECT serie, modelo_documento_id FROM serie_fiscal WHERE id = ?").get(serieId) as Obj | undefined;
  return { serie: texto(r?.serie), modelo: num(r?.modelo_documento_id) };
}

/** The sale's barcode: series id padded to 3 and document padded to 5. */
export const codigoDaVenda = (serieId: unknown, documento: unknown) =>
  `${String(num(serieId) ?? 0).padStart(3, "0")}${String(num(documento) ?? 0).padStart(5, "0")}`;

/** Units of an item already returned. */
function devolvido(db: Banco, vendaItemId: number): number {
  const linhas = db.prepare("SELECT quantidade FROM devolucao_itens WHERE venda_item_id = ?").pluck().all(vendaItemId) as string[];
  return linhas.reduce((s, q) => s + milesimos(q), 0);
}

/** The unit value the customer paid: the line total over the quantity (discounts included). */
function valorVendido(i: Obj): string {
  const q = milesimos(i.quantidade);
  const total = centavos(texto(i.vl_produtos));
  if (q > 0 && Number.isFinite(total) && total > 0) return reais(Math.round((total * 1000) / q));
  return reais(centavos(Number(texto(i.valor_final) || texto(i.valor_unitario) || "0").toFixed(2)));
}

function itensDisponiveis(db: Banco, vendaId: number): Obj[] {
  const linhas = db
    .prepare(
      `SELECT i.*, g.gtin AS g_gtin, g.gtin_grade, g.codigo_grade, t1.descricao AS tam, t2.descricao AS cor
       FROM venda_itens i
       LEFT JOIN produtos_gradeamento g ON g.id = i.grade_id
       LEFT JOIN produtos_grades_itens t1 ON t1.id = g.grade_item1_id
       LEFT JOIN produtos_grades_itens t2 ON t2.id = g.grade_item2_id
       WHERE i.venda_id = ? AND coalesce(i.status, '') NOT IN ('cancelado', 'cancelada') ORDER BY i.sequencia, i.id`,
    )
    .all(vendaId) as Obj[];
  return linhas.map((i) => {
    const prod = db.prepare("SELECT gtin FROM produtos WHERE id = ?").get(i.produto_id) as Obj | undefined;
    const disp = Math.max(0, milesimos(i.quantidade) - devolvido(db, Number(i.id)));
    return {
      venda_item_id: Number(i.id),
      produto_id: Number(i.produto_id),
      grade_id: num(i.grade_id),
      gtin: texto(i.gtin) || texto(prod?.gtin) || null,
      gtin_grade: texto(i.gtin_grade) || texto(i.g_gtin) || null,
      codigo_grade: texto(i.codigo_grade) || null,
      descricao: texto(i.descricao),
      grade_tam: texto(i.tam) || null,
      grade_cor: texto(i.cor) || null,
      unidade: texto(i.medida_descricao) || "UN",
      quantidade: texto(i.quantidade),
      valor_vendido: valorVendido(i),
      disponivel: quantidadeTexto(disp),
    };
  });
}

function resumoDaVenda(db: Banco, v: Obj): Obj {
  return {
    venda_id: Number(v.id),
    codigo: codigoDaVenda(v.serie_id, v.documento),
    data_emissao: texto(v.data_emissao).replace("T", " ").slice(0, 19),
    documento: num(v.documento),
    total_nota: texto(v.total_nota) || "0.00",
    cliente_id: num(v.cliente_id),
    cli_nome: nomeDe(db, num(v.cliente_id)) || texto(objeto(v.dados).nome_cliente) || null,
    n_empresa_venda: lojaDe(db, num(v.empresa_id)),
  };
}

function objeto(v: unknown): Obj {
  if (v && typeof v === "object") return v as Obj;
  try {
    const o = JSON.parse(String(v ?? ""));
    return o && typeof o === "object" ? o : {};
  } catch {
    return {};
  }
}

function vendaParaDevolver(db: Banco, v: Obj): Obj {
  return {
    ...resumoDaVenda(db, v),
    vend_nome: nomeDe(db, num(v.vendedor_id)) || null,
    empresa_venda_id: Number(v.empresa_id),
    itens: itensDisponiveis(db, Number(v.id)),
  };
}

/** Sales a code names: by id, by the fiscal note number, or by document number / barcode. */
function vendasDoCodigo(db: Banco, codigo: string, tipoCodigo: string, fiscal: boolean): Obj[] {
  const todas = (db.prepare("SELECT * FROM vendas ORDER BY id").all() as Obj[]).filter((v) => !SEM_RETORNO.has(texto(v.status)));
  if (!/^\d+$/.test(codigo)) return [];
  const n = Number(codigo);
  if (tipoCodigo === "venda_id") return todas.filter((v) => Number(v.id) === n);
  const fiscalDe = (v: Obj) => {
    const m = serieDe(db, num(v.serie_id)).modelo;
    return m === 1 || m === 2;
  };
  if (fiscal) {
    return todas.filter((v) => {
      const sefaz = objeto(objeto(v.dados).sefaz);
      return (fiscalDe(v) && Number(v.documento) === n) || Number(sefaz.numero ?? NaN) === n;
    });
  }
  // Without the switch a number is the sale's document (whatever its model) or its barcode.
  return todas.filter((v) => Number(v.documento) === n || (codigo.length === 8 && codigoDaVenda(v.serie_id, v.documento) === codigo));
}

function detalhe(db: Banco, id: number): Obj {
  const d = db.prepare("SELECT * FROM devolucao WHERE id = ?").get(id) as Obj | undefined;
  if (!d) throw new ErroHttp(404, "Devolução não encontrada.");
  const v = (db.prepare("SELECT * FROM vendas WHERE id = ?").get(d.venda_id) as Obj | undefined) ?? {};
  const pessoa = num(v.cliente_id);
  const cpf = pessoa !== null ? texto((db.prepare("SELECT cpf_cnpj FROM pessoas WHERE id = ?").get(pessoa) as Obj | undefined)?.cpf_cnpj) : "";
  const itens = db
    .prepare(
      `SELECT di.*, vi.produto_id, vi.descricao, vi.medida_descricao, vi.valor_unitario AS unit_venda, vi.grade_id,
         t1.descricao AS tam, t2.descricao AS cor
       FROM devolucao_itens di JOIN venda_itens vi ON vi.id = di.venda_item_id
       LEFT JOIN produtos_gradeamento g ON g.id = vi.grade_id
       LEFT JOIN produtos_grades_itens t1 ON t1.id = g.grade_item1_id
       LEFT JOIN produtos_grades_itens t2 ON t2.id = g.grade_item2_id
       WHERE di.devolucao_id = ? ORDER BY di.id`,
    )
    .all(id) as Obj[];
  const vale = d.vale_id ? (db.prepare("SELECT id, codigooff, valor, status FROM vale_credito WHERE id = ?").get(d.vale_id) as Obj | undefined) : undefined;
  return {
    id: Number(d.id),
    data_emissao: texto(d.data_emissao),
    venda_id: Number(d.venda_id),
    data_venda: texto(v.data_emissao).replace("T", " ").slice(0, 19) || null,
    serie_venda: num(v.serie_id),
    n_documento_venda: num(v.documento),
    empresa_venda_id: num(v.empresa_id),
    empresa_devolucao_id: Number(d.empresa_id),
    n_unidade_venda: lojaDe(db, num(v.empresa_id)),
    n_unidade_devolucao: lojaDe(db, Number(d.empresa_id)),
    vendedor_id: num(v.vendedor_id),
    n_vendedor: nomeDe(db, num(v.vendedor_id)) || null,
    usuario_id: num(d.usuario_id),
    n_usuario: d.usuario_id ? texto((db.prepare("SELECT coalesce(apelido, nome_completo) AS nome FROM usuarios WHERE id = ?").get(d.usuario_id) as Obj | undefined)?.nome) || null : null,
    cliente_id: pessoa,
    n_cliente: nomeDe(db, pessoa) || null,
    cpf_cnpj: cpf || texto(v.cpf) || null,
    obs: d.obs ?? null,
    meio_pagamento: vale ? "Vale-crédito" : null,
    total: texto(d.total),
    desconto: "0.00",
    itens: itens.map((i) => ({
      produto_id: Number(i.produto_id),
      descricao: texto(i.descricao),
      grade_tam: texto(i.tam) || null,
      grade_cor: texto(i.cor) || null,
      quantidade: texto(i.quantidade),
      n_unidade: texto(i.medida_descricao) || "UN",
      valor_unitario: texto(i.unit_venda) || texto(i.valor_unitario),
      valor_final: texto(i.valor_unitario),
      sub_total: texto(i.sub_total),
    })),
    vale: vale ? { id: Number(vale.id), codigooff: vale.codigooff ?? null, valor: texto(vale.valor), status: texto(vale.status) } : null,
  };
}

function linhaDaLista(db: Banco, d: Obj): Obj {
  const det = detalhe(db, Number(d.id));
  const unidades = det.itens.reduce((s: number, i: Obj) => s + milesimos(i.quantidade), 0);
  return {
    id: det.id,
    data_emissao: det.data_emissao,
    venda_id: det.venda_id,
    n_documento_venda: det.n_documento_venda,
    cliente_id: det.cliente_id,
    n_cliente: det.n_cliente,
    vendedor_id: det.vendedor_id,
    n_vendedor: det.n_vendedor,
    usuario_id: det.usuario_id,
    n_usuario: det.n_usuario,
    empresa_id: det.empresa_devolucao_id,
    n_unidade: det.n_unidade_devolucao,
    unidades: quantidadeTexto(unidades),
    total: det.total,
    vale_id: det.vale?.id ?? null,
    status_vale: det.vale?.status ?? null,
  };
}

/** The list of returns with the list screen's filters (period, customer, seller, operator, brand, store). */
function listar(db: Banco, u: Usuario, b: Obj, clienteId: number | null = null): Obj[] {
  const inicio = texto(b.data_inicial ?? b.datacriacao_inicio ?? b.data_emissao_inicial).slice(0, 10);
  const fim = texto(b.data_final ?? b.datacriacao_fim ?? b.data_emissao_final).slice(0, 10);
  const vendedor = num(b.vendedor_id);
  const operador = num(b.usuario_id ?? b.operador_id);
  const marca = num(b.marca_id);
  const cliente = clienteId ?? num(b.cliente_id);
  const busca = texto(b.busca ?? b.search).toUpperCase();
  const todas = db.prepare("SELECT * FROM devolucao ORDER BY id DESC").all() as Obj[];
  const linhas: Obj[] = [];
  for (const d of todas) {
    if (clienteId === null && Number(d.empresa_id) !== u.empresa_id && !Array.isArray(b.empresas)) continue;
    if (Array.isArray(b.empresas) && b.empresas.length > 0 && !b.empresas.map(Number).includes(Number(d.empresa_id))) continue;
    const l = linhaDaLista(db, d);
    const dia = texto(l.data_emissao).slice(0, 10);
    if ((inicio && dia < inicio) || (fim && dia > fim)) continue;
    if (vendedor !== null && l.vendedor_id !== vendedor) continue;
    if (operador !== null && l.usuario_id !== operador) continue;
    if (cliente !== null && l.cliente_id !== cliente) continue;
    if (busca && !`${l.id} ${l.n_cliente ?? ""} ${l.n_documento_venda ?? ""}`.toUpperCase().includes(busca)) continue;
    if (marca !== null) {
      const tem = db
        .prepare("SELECT 1 FROM devolucao_itens di JOIN venda_itens vi ON vi.id = di.venda_item_id JOIN produtos p ON p.id = vi.produto_id WHERE di.devolucao_id = ? AND p.marca_id = ?")
        .get(d.id, marca);
      if (!tem) continue;
    }
    linhas.push(l);
  }
  return linhas;
}

const querPdf = (p: Pedido) => ["pdf", "a4", "cupom"].includes((p.cabecalho("kind-report") ?? "").trim().toLowerCase());

function pdfDaDevolucao(d: Obj, cupom: boolean): Buffer {
  const linhas = [
    "COMPROVANTE DE DEVOLUCAO",
    `DOCUMENTO: No ${d.id}`,
    `EMISSAO: ${d.data_emissao}`,
    `VENDA ORIGEM: ${d.n_documento_venda ?? d.venda_id}`,
    `CLIENTE: ${d.cliente_id ?? ""} - ${d.n_cliente ?? "CONSUMIDOR"}`,
    "",
    "ITENS DEVOLVIDOS",
    ...d.itens.map((i: Obj) => `${i.produto_id} ${i.descricao} ${i.quantidade} ${i.n_unidade} x ${i.valor_final} = ${i.sub_total}`),
    "",
    `TOTAL DEVOLVIDO: ${d.total}`,
  ];
  if (d.vale) linhas.push(`VALE-CREDITO No ${d.vale.codigooff ?? String(d.vale.id).padStart(6, "0")}: ${d.vale.valor}`);
  return pdfDeTexto(linhas, cupom ? 226 : 595);
}

// --- vouchers -----------------------------------------------------------------------

/** The voucher as the terminal reads it, with its origin and destination. */
export function valeCompleto(db: Banco, v: Obj): Obj {
  const pessoa = num(v.pessoa_id);
  return {
    id: Number(v.id),
    codigooff: v.codigooff ?? null,
    valor: texto(v.valor),
    status: texto(v.status),
    pessoa_id: pessoa,
    n_pessoa: nomeDe(db, pessoa) || null,
    empresa_id: num(v.empresa_id),
    n_unidade: lojaDe(db, num(v.empresa_id)) || null,
    dataemissao: v.dataemissao ?? null,
    datacriacao: v.datacriacao ?? v.dataemissao ?? null,
    dataatualizacao: v.dataatualizacao ?? null,
    data_uso: v.data_uso ?? null,
    referente: v.referente ?? null,
    origem: v.origem ?? null,
    origem_id: num(v.origem_id),
    devolucao_id: num(v.devolucao_id),
    destino: v.destino ?? null,
    destino_id: num(v.destino_id),
    message: v.message ?? null,
  };
}

/** A voucher by its offline code, else by its id (digits, leading zeros allowed). */
export function acharVale(db: Banco, codigo: string): Obj | undefined {
  const porCodigo = db.prepare("SELECT * FROM vale_credito WHERE codigooff = ?").get(codigo) as Obj | undefined;
  if (porCodigo) return porCodigo;
  if (!/^\d{1,12}$/.test(codigo)) return undefined;
  return db.prepare("SELECT * FROM vale_credito WHERE id = ?").get(Number(codigo)) as Obj | undefined;
}

/**
 * Bookkeeping of an uploaded sale: the vouchers it spent become used with the sale as
 * their destination, and its change voucher (if any) is issued once.
 */
export function aplicarValesDaVenda(db: Banco, vendaId: number, doc: Obj): void {
  const status = texto(doc.status);
  if (SEM_RETORNO.has(status) && status !== "cancelada" && status !== "cancelado") return;
  const agora = agoraLocal();
  if (status === "cancelada" || status === "cancelado") {
    // A voided sale gives its vouchers back.
    db.prepare("UPDATE vale_credito SET status = 'P', destino = NULL, destino_id = NULL, data_uso = NULL, dataatualizacao = ? WHERE destino = 'NF' AND destino_id = ?").run(agora, vendaId);
    db.prepare("UPDATE vale_credito SET status = 'C', dataatualizacao = ? WHERE origem = 'venda' AND origem_id = ? AND status = 'P'").run(agora, vendaId);
    return;
  }
  const pagos = new Set<number>();
  for (const lista of [doc.pagamento, doc.financeiroLiquidacao]) {
    if (!Array.isArray(lista)) continue;
    for (const p of lista) {
      const id = num(p?.vale_credito_id) ?? (texto(p?.tipo_liquidacao) === "vale" ? num(p?.vale_id) : null);
      if (id !== null && id > 0) pagos.add(id);
    }
  }
  for (const id of pagos)
    db.prepare("UPDATE vale_credito SET status = 'U', destino = 'NF', destino_id = ?, data_uso = ?, dataatualizacao = ? WHERE id = ? AND substr(upper(status), 1, 1) = 'P'").run(vendaId, agora, agora, id);
  const vc = doc.valeCredito;
  if (vc && typeof vc === "object" && texto(vc.pdv_uuid)) {
    db.prepare(
      `INSERT INTO vale_credito (codigooff, empresa_id, pessoa_id, valor, status, referente, origem, origem_id, pdv_uuid, dataemissao, datacriacao)
       VALUES (?, ?, ?, ?, 'P', ?, 'venda', ?, ?, ?, ?) ON CONFLICT(pdv_uuid) DO NOTHING`,
    ).run(texto(vc.codigooff) || null, num(vc.empresa_id ?? doc.empresa_id), num(vc.pessoa_id ?? doc.cliente_id), reais(centavos(texto(vc.valor))), texto(vc.referente) || null, vendaId, texto(vc.pdv_uuid), texto(vc.dataemissao) || agora, agora);
  }
}

// --- demo -----------------------------------------------------------------------------

/** Two demo sales of a customer (one inside the return period, one past it) and a return of the first. */
export function semearDevolucoes(db: Banco): void {
  db.exec(TABELAS);
  garantirColunasVale(db);
  const ja = db.prepare("SELECT count(*) FROM vendas WHERE id IN (800001, 800002)").pluck().get() as number;
  if (ja > 0) return;
  const cliente = db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 1 OFFSET 3").pluck().get() as number | undefined;
  const produtos = db
    .prepare(
      `SELECT p.id, p.descricao, p.gtin, pv.valor FROM produtos p
       JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       WHERE p.ativo = 1 AND p.tipo_produto = 'P' AND p.balanca = 0 AND p.gtin IS NOT NULL
         AND NOT EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id AND g.ativo = 1)
       ORDER BY p.id LIMIT 3`,
    )
    .all() as Obj[];
  const serie = db.prepare("SELECT id FROM serie_fiscal WHERE empresa_id = 1 AND modelo_documento_id = 3 ORDER BY id LIMIT 1").pluck().get() as number | undefined;
  if (!cliente || produtos.length < 2) return;
  const vendedor = db.prepare("SELECT p.id FROM pessoas_rh r JOIN pessoas p ON p.id = r.pessoa_id WHERE r.vendedor = 1 ORDER BY r.id LIMIT 1").pluck().get() as number | undefined;
  const venda = db.prepare(
    `INSERT INTO vendas (id, empresa_id, pdv_id, vendedor_id, cliente_id, serie_id, documento, data_emissao, status, total_nota, total_produtos, datacriacao)
     VALUES (?, 1, NULL, ?, ?, ?, ?, ?, 'salva', ?, ?, ?)`,
  );
  const item = db.prepare(
    `INSERT INTO venda_itens (id, venda_id, empresa_id, sequencia, produto_id, descricao, gtin, medida_descricao, quantidade, valor_unitario, valor_final, vl_produtos, status, datacriacao)
     VALUES (?, ?, 1, ?, ?, ?, ?, 'UN', ?, ?, ?, ?, 'salva', ?)`,
  );
  const criar = (id: number, documento: number, dias: number, linhas: Array<[Obj, number]>) => {
    const data = dataDe(dias);
    const total = linhas.reduce((s, [p, q]) => s + centavos(Number(p.valor).toFixed(2)) * q, 0);
    venda.run(id, vendedor ?? null, cliente, serie ?? null, documento, data, reais(total), reais(total), data);
    linhas.forEach(([p, q], k) => {
      const unit = Number(p.valor).toFixed(2);
      item.run(id * 10 + k, id, k + 1, p.id, p.descricao, p.gtin, String(q), unit, unit, reais(centavos(unit) * q), data);
    });
  };
  db.transaction(() => {
    criar(800001, 9001, 3, [[produtos[0], 2], [produtos[1], 1]]);
    criar(800002, 9002, 45, [[produtos[1], 3], [produtos[2] ?? produtos[0], 1]]);
    // a return of one piece of the recent sale, with its voucher
    const unit = Number(produtos[0].valor).toFixed(2);
    const data = dataDe(1);
    const dev = Number(db.prepare("INSERT INTO devolucao (venda_id, empresa_id, usuario_id, data_emissao, obs, total) VALUES (800001, 1, 1, ?, 'Tamanho errado', ?)").run(data, unit).lastInsertRowid);
    db.prepare("INSERT INTO devolucao_itens (devolucao_id, venda_item_id, quantidade, valor_unitario, sub_total) VALUES (?, 8000010, '1', ?, ?)").run(dev, unit, unit);
    const vale = Number(
      db.prepare("INSERT INTO vale_credito (empresa_id, pessoa_id, valor, status, referente, origem, origem_id, devolucao_id, dataemissao, datacriacao) VALUES (1, ?, ?, 'P', ?, 'devolucao', ?, ?, ?, ?)")
        .run(cliente, unit, `Devolução N. ${dev}`, dev, dev, data, data).lastInsertRowid,
    );
    db.prepare("UPDATE devolucao SET vale_id = ? WHERE id = ?").run(vale, dev);
    db.prepare("INSERT INTO auditoria (tabela, registro_id, acao, usuario_id, n_usuario, data_request, itens, obs) VALUES ('devolucao', ?, 'Inseriu', 1, 'ADMIN', ?, '[]', 'Devolução criada no terminal')").run(dev, data);
    // cashback history of the customers in the programme
    const participantes = db.prepare("SELECT id, saldo_cashback FROM pessoas WHERE programa_cashback = 1 AND CAST(saldo_cashback AS REAL) > 0 ORDER BY id LIMIT 40").all() as Obj[];
    const mov = db.prepare("INSERT INTO cashback_movimento (pessoa_id, datacriacao, operacao, documento, valor, liberacao) VALUES (?, ?, ?, ?, ?, ?)");
    for (const pp of participantes) {
      const saldo = centavos(texto(pp.saldo_cashback));
      mov.run(pp.id, dataDe(40), "credito", "8801", reais(saldo + 500), dataDe(10));
      mov.run(pp.id, dataDe(8), "uso", "8840", reais(-500), null);
      mov.run(pp.id, dataDe(2), "credito", "8902", "3.50", new Date(Date.now() + 28 * DIA).toISOString().slice(0, 19).replace("T", " "));
    }
  })();
}

function garantirColunasVale(db: Banco): void {
  const tem = new Set((db.prepare("PRAGMA table_info(vale_credito)").all() as Obj[]).map((c) => String(c.name)));
  for (const c of COLUNAS_VALE) if (!tem.has(c.split(" ")[0])) db.exec(`ALTER TABLE vale_credito ADD COLUMN ${c}`);
}

// --- cashback -------------------------------------------------------------------------

function cashbackDe(db: Banco, u: Usuario, pessoaId: number): Obj {
  const ativo = db.prepare("SELECT cashback_ativo FROM parametros_venda WHERE empresa_id = ? ORDER BY id LIMIT 1").pluck().get(u.empresa_id) as number | undefined;
  const p = db.prepare("SELECT programa_cashback, saldo_cashback FROM pessoas WHERE id = ?").get(pessoaId) as Obj | undefined;
  if (!p) throw new ErroHttp(404, "Pessoa não encontrada.");
  const participante = ativo === 1 && Number(p.programa_cashback) === 1;
  if (!participante) return { participante: false, disponivel: "0.00", futuro: "0.00" };
  const agora = agoraLocal();
  const futuroMov = (db.prepare("SELECT valor FROM cashback_movimento WHERE pessoa_id = ? AND liberacao > ?").pluck().all(pessoaId, agora) as string[]).reduce((s, v) => s + centavos(v), 0);
  // The cashback of uploaded sales of the last 30 days is still waiting for release.
  const desde = dataDe(30);
  const futuroVendas = (db
    .prepare("SELECT i.vl_cashback FROM venda_itens i JOIN vendas v ON v.id = i.venda_id WHERE v.cliente_id = ? AND v.data_emissao >= ? AND v.status = 'salva'")
    .pluck()
    .all(pessoaId, desde) as string[]).reduce((s, v) => s + (centavos(texto(v)) || 0), 0);
  return { participante: true, disponivel: reais(centavos(texto(p.saldo_cashback)) || 0), futuro: reais(futuroMov + futuroVendas) };
}

// --- routes ---------------------------------------------------------------------------

export function registrarRotasDevolucao(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);
  garantirColunasVale(db);

  r.get("/sales/devolution/:codigo/itens", (p) => {
    erp.exigirUsuario(p);
    const codigo = p.params.codigo.trim();
    if (!codigo) throw new ErroHttp(400, "Informe o número da venda.");
    const tipo = (p.cabecalho("tipo-codigo") ?? "documento").trim().toLowerCase();
    const fiscal = (p.cabecalho("tipo-fiscal") ?? "").trim().toLowerCase() === "fiscal";
    const vendas = vendasDoCodigo(db, codigo, tipo, fiscal);
    if (vendas.length === 0) throw new ErroHttp(404, "Venda não encontrada.");
    if (vendas.length > 1) return { json: { multiplas: true, vendas: vendas.map((v) => resumoDaVenda(db, v)) } };
    return { json: vendaParaDevolver(db, vendas[0]) };
  });

  r.post("/sales/devolution/discover-sale", (p) => {
    erp.exigirUsuario(p);
    const b = p.json<Obj>() ?? {};
    const inicio = texto(b.data_emissao_inicial).slice(0, 10);
    if (!inicio) throw new ErroHttp(400, "Informe ao menos a data de emissão inicial");
    const fim = texto(b.data_emissao_final).slice(0, 10);
    const cliente = num(b.cliente_id);
    const nome = texto(b.nome_cliente).toUpperCase();
    const vendedor = num(b.vendedor_id);
    const produto = num(b.produto_id);
    const descricao = texto(b.produto_descricao).toUpperCase();
    const empresas = Array.isArray(b.empresas) ? b.empresas.map(Number) : [];
    const vendas = (db.prepare("SELECT * FROM vendas ORDER BY data_emissao DESC, id DESC").all() as Obj[]).filter((v) => {
      if (SEM_RETORNO.has(texto(v.status))) return false;
      const dia = texto(v.data_emissao).slice(0, 10);
      if (dia < inicio || (fim && dia > fim)) return false;
      if (cliente !== null && num(v.cliente_id) !== cliente) return false;
      if (nome && !(nomeDe(db, num(v.cliente_id)) + " " + texto(objeto(v.dados).nome_cliente)).toUpperCase().includes(nome)) return false;
      if (vendedor !== null && num(v.vendedor_id) !== vendedor) return false;
      if (empresas.length > 0 && !empresas.includes(Number(v.empresa_id))) return false;
      if (produto !== null || descricao) {
        const itens = db.prepare("SELECT produto_id, descricao FROM venda_itens WHERE venda_id = ?").all(v.id) as Obj[];
        if (!itens.some((i) => (produto === null || Number(i.produto_id) === produto) && (!descricao || texto(i.descricao).toUpperCase().includes(descricao)))) return false;
      }
      return true;
    });
    return { json: vendas.slice(0, 200).map((v) => resumoDaVenda(db, v)) };
  });

  r.post("/sales/devolution", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Obj>() ?? {};
    const vendaId = num(b.venda_id);
    const v = vendaId === null ? undefined : (db.prepare("SELECT * FROM vendas WHERE id = ?").get(vendaId) as Obj | undefined);
    if (!v || SEM_RETORNO.has(texto(v.status))) throw new ErroHttp(404, "Venda não encontrada.");
    const empresaId = num(b.empresa_id) ?? u.empresa_id;
    const pedidos = Array.isArray(b.itens) ? b.itens : [];
    const disponiveis = new Map(itensDisponiveis(db, vendaId!).map((i) => [i.venda_item_id, i]));
    const linhas: Array<{ item: Obj; q: number }> = [];
    for (const it of pedidos) {
      const item = disponiveis.get(Number(it?.venda_item_id));
      if (!item) throw new ErroHttp(422, `Item ${texto(it?.venda_item_id)} não pertence a esta venda.`);
      const q = milesimos(it.quantidade);
      if (!(q > 0)) throw new ErroHttp(422, "Quantidade inválida.");
      const ja = linhas.filter((l) => l.item === item).reduce((s, l) => s + l.q, 0);
      if (ja + q > milesimos(item.disponivel))
        throw new ErroHttp(422, `Quantidade maior que a disponível para devolução (${item.descricao}: ${item.disponivel}).`);
      linhas.push({ item, q });
    }
    if (linhas.length === 0) throw new ErroHttp(422, "Informe ao menos um item a devolver.");
    const agora = agoraLocal();
    const id = db.transaction(() => {
      let total = 0;
      const subtotais = linhas.map((l) => {
        const s = Math.round((centavos(l.item.valor_vendido) * l.q) / 1000);
        total += s;
        return s;
      });
      const obs = texto(b.obs) || null;
      const dev = Number(db.prepare("INSERT INTO devolucao (venda_id, empresa_id, usuario_id, data_emissao, obs, total) VALUES (?, ?, ?, ?, ?, ?)").run(vendaId, empresaId, u.usuario_id, agora, obs, reais(total)).lastInsertRowid);
      linhas.forEach((l, k) =>
        db.prepare("INSERT INTO devolucao_itens (devolucao_id, venda_item_id, quantidade, valor_unitario, sub_total) VALUES (?, ?, ?, ?, ?)").run(dev, l.item.venda_item_id, quantidadeTexto(l.q), l.item.valor_vendido, reais(subtotais[k])),
      );
      if (total > 0) {
        const pessoa = num(v.cliente_id);
        const vale = Number(
          db.prepare("INSERT INTO vale_credito (empresa_id, pessoa_id, valor, status, referente, origem, origem_id, devolucao_id, dataemissao, datacriacao) VALUES (?, ?, ?, 'P', ?, 'devolucao', ?, ?, ?, ?)")
            .run(empresaId, pessoa !== null && pessoa > 1 ? pessoa : null, reais(total), `Devolução N. ${dev}`, dev, dev, agora, agora).lastInsertRowid,
        );
        db.prepare("UPDATE devolucao SET vale_id = ? WHERE id = ?").run(vale, dev);
      }
      const nome = texto((db.prepare("SELECT coalesce(apelido, nome_completo) AS nome FROM usuarios WHERE id = ?").get(u.usuario_id) as Obj | undefined)?.nome) || null;
      db.prepare("INSERT INTO auditoria (tabela, registro_id, acao, usuario_id, n_usuario, data_request, itens, obs) VALUES ('devolucao', ?, 'Inseriu', ?, ?, ?, ?, ?)").run(
        dev,
        u.usuario_id,
        nome,
        agora,
        JSON.stringify(linhas.map((l) => ({ campo: `item ${l.item.produto_id}`, de: null, para: quantidadeTexto(l.q) }))),
        obs,
      );
      return dev;
    })();
    return { status: 201, json: { id } };
  });

  r.post("/sales/devolution/list", (p) => {
    const u = erp.exigirUsuario(p);
    const linhas = listar(db, u, p.json<Obj>() ?? {});
    if (querPdf(p)) {
      const texto = ["DEVOLUCOES", "", ...linhas.map((l) => `${String(l.id).padStart(6)} ${String(l.data_emissao).slice(0, 16)} ${String(l.n_cliente ?? "").slice(0, 28).padEnd(28)} ${String(l.total).padStart(10)}`)];
      texto.push("", `TOTAL: ${reais(linhas.reduce((s, l) => s + centavos(l.total), 0))}`);
      return { corpo: pdfDeTexto(texto, 595), tipo: "application/pdf" };
    }
    return { json: linhas };
  });

  r.post("/relationship/person/:id/devolution", (p) => {
    const u = erp.exigirUsuario(p);
    return { json: listar(db, u, p.json<Obj>() ?? {}, Number(p.params.id)) };
  });

  r.get("/sales/devolution/:id", (p) => {
    erp.exigirUsuario(p);
    return { json: detalhe(db, Number(p.params.id)) };
  });

  r.get("/sales/devolution/:id/pdf", (p) => {
    erp.exigirUsuario(p);
    const d = detalhe(db, Number(p.params.id));
    return { corpo: pdfDaDevolucao(d, (p.cabecalho("kind-report") ?? "").trim().toLowerCase() === "cupom"), tipo: "application/pdf" };
  });

  // --- voucher detail and PDF ---
  r.get("/finance/voucher-credit/:codigo/pdf", (p) => {
    erp.exigirUsuario(p);
    const v = acharVale(db, p.params.codigo.trim());
    if (!v) throw new ErroHttp(404, "Vale não encontrado.");
    const c = valeCompleto(db, v);
    const codigo = c.codigooff ?? String(c.id).padStart(6, "0");
    const linhas = [`VALE-CREDITO No ${codigo}`, `VALOR: ${c.valor}`, `SITUACAO: ${c.status}`, `CLIENTE: ${c.pessoa_id ?? ""} ${c.n_pessoa ?? ""}`, `EMISSAO: ${c.dataemissao ?? ""}`, `REFERENTE: ${c.referente ?? ""}`];
    if (c.destino_id) linhas.push(`UTILIZADO EM: ${c.destino} #${c.destino_id}`, `DATA DE USO: ${c.data_uso ?? ""}`);
    return { corpo: pdfDeTexto(linhas, (p.cabecalho("kind-report") ?? "").trim().toLowerCase() === "cupom" ? 226 : 595), tipo: "application/pdf" };
  });

  // Test and demo support: every voucher as the terminal reads it, and the returns.
  r.get("/admin/vales-credito", () => ({ json: (db.prepare("SELECT * FROM vale_credito ORDER BY id").all() as Obj[]).map((v) => valeCompleto(db, v)) }));
  r.get("/admin/devolucoes", () => ({ json: (db.prepare("SELECT id FROM devolucao ORDER BY id").pluck().all() as number[]).map((id) => detalhe(db, id)) }));

  // --- cashback ---
  r.get("/relationship/person/:id/cashback", (p) => {
    const u = erp.exigirUsuario(p);
    return { json: cashbackDe(db, u, Number(p.params.id)) };
  });

  r.get("/relationship/person/:id/extrato-cashback", (p) => {
    const u = erp.exigirUsuario(p);
    const id = Number(p.params.id);
    const saldo = cashbackDe(db, u, id);
    const movimentos = (db.prepare("SELECT datacriacao, operacao, documento, valor, liberacao FROM cashback_movimento WHERE pessoa_id = ? ORDER BY datacriacao DESC, id DESC").all(id) as Obj[]).map((m): Obj => ({
      ...m,
      liberado: !m.liberacao || m.liberacao <= agoraLocal(),
    }));
    if (querPdf(p)) {
      const linhas = ["EXTRATO DE CASHBACK", `CLIENTE: ${id} ${nomeDe(db, id)}`, "", ...movimentos.map((m) => `${String(m.datacriacao).slice(0, 16)} ${String(m.operacao).toUpperCase().padEnd(10)} ${String(m.documento ?? "").padStart(8)} ${String(m.valor).padStart(10)}`)];
      linhas.push("", `DISPONIVEL: ${saldo.disponivel}`, `A LIBERAR: ${saldo.futuro}`);
      return { corpo: pdfDeTexto(linhas, 595), tipo: "application/pdf" };
    }
    return { json: { ...saldo, movimentos } };
  });
}
