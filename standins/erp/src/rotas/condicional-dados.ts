// Conditionals and reservations kept by the ERP: the tables, the detail the terminal
// reads, the customer rules judged at creation and per piece, the invoicing of pieces
// carried by an uploaded sale, and the demo records.
//
// Quantities are kept per item in three columns — pending (`quantidade`), returned and
// invoiced — and every movement moves units from pending to one of the others, so their
// sum is what was sent to the customer.
import { ErroHttp } from "../autenticacao.ts";
import { agoraLocal, type Banco } from "../banco.ts";
import type { Usuario } from "../erp.ts";
import { centavos, reais } from "./caixa.ts";

export const TABELAS_CONDICIONAL = `
CREATE TABLE IF NOT EXISTS condicional (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tipo_operacao INTEGER NOT NULL,
  empresa_id INTEGER NOT NULL,
  estoque_id INTEGER,
  cliente_id INTEGER NOT NULL,
  vendedor_id INTEGER,
  usuario_id INTEGER,
  tabela_preco_id INTEGER,
  canal_venda_id INTEGER,
  data_emissao TEXT NOT NULL,
  data_limite_conclusao TEXT,
  data_conclusao TEXT,
  status TEXT NOT NULL DEFAULT 'pendente',
  venda_id INTEGER
);
CREATE TABLE IF NOT EXISTS condicional_itens (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  condicional_id INTEGER NOT NULL,
  produto_id INTEGER NOT NULL,
  grade_id INTEGER,
  descricao TEXT NOT NULL,
  gtin TEXT,
  referencia TEXT,
  unidade_medida TEXT,
  quantidade TEXT NOT NULL,
  devolvido TEXT NOT NULL DEFAULT '0',
  faturado TEXT NOT NULL DEFAULT '0',
  valor_unitario TEXT NOT NULL,
  valor_final TEXT NOT NULL,
  desconto_unitario TEXT NOT NULL DEFAULT '0.00',
  datacriacao TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS condicional_itens_cond ON condicional_itens (condicional_id);
CREATE TABLE IF NOT EXISTS condicional_interacao (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  condicional_id INTEGER NOT NULL,
  mensagem TEXT NOT NULL,
  usuario_id INTEGER,
  n_usuario TEXT,
  datacriacao TEXT NOT NULL,
  dataatualizacao TEXT
);
CREATE TABLE IF NOT EXISTS condicional_faturamento (
  venda_id INTEGER NOT NULL,
  condicional_item_id INTEGER NOT NULL,
  quantidade TEXT NOT NULL,
  dataatualizacao TEXT NOT NULL,
  PRIMARY KEY (venda_id, condicional_item_id)
);
CREATE TABLE IF NOT EXISTS condicional_cliente (
  pessoa_id INTEGER PRIMARY KEY,
  permite_condicional INTEGER NOT NULL DEFAULT 1,
  permite_reserva INTEGER NOT NULL DEFAULT 1,
  prazo_condicional_dias INTEGER,
  prazo_reserva_dias INTEGER,
  limite_condicional_valor TEXT,
  limite_reserva_valor TEXT,
  score INTEGER,
  motivo TEXT,
  datacriacao TEXT NOT NULL,
  dataatualizacao TEXT NOT NULL
);
`;

/** Rules the ERP may ask a release for, with their texts. */
export const REGRAS = {
  semEstoque: { codigo: "condicional_reserva_sem_estoque", descricao: "Condicional/Reserva: item sem estoque" },
  limite: { codigo: "condicional_reserva_excedeu_limite", descricao: "Condicional/Reserva: limite do cliente excedido" },
  prazo: { codigo: "condicional_reserva_excedeu_prazo", descricao: "Condicional/Reserva: remessa com prazo vencido" },
  inadimplente: { codigo: "condicional_reserva_inadimplente", descricao: "Condicional/Reserva: cliente inadimplente" },
} as const;
export type Regra = { codigo: string; descricao: string };

/** The store's return deadlines when the customer's file does not set one. */
export const PRAZO_PADRAO = { 1: 7, 2: 30 } as Record<number, number>;

export type Obj = Record<string, any>;
export const texto = (v: unknown) => (v === null || v === undefined ? "" : String(v).trim());
export const num = (v: unknown): number | null => {
  const n = Number(v);
  return v === null || v === undefined || v === "" || !Number.isFinite(n) ? null : n;
};
/** Quantities in thousandths, so 0.5 + 0.25 adds up exactly. */
export const milesimos = (v: unknown) => Math.round(Number(texto(v) || "0") * 1000);
export const qtdTexto = (m: number) => String(m / 1000);
const DIA = 86400_000;
export const hoje = () => agoraLocal().slice(0, 10);
export const diaMais = (dia: string, dias: number) => new Date(Date.parse(`${dia}T12:00:00Z`) + dias * DIA).toISOString().slice(0, 10);
/** Whole days from `de` to `ate` (dates as YYYY-MM-DD). */
export const diasEntre = (de: string, ate: string) => Math.round((Date.parse(`${ate.slice(0, 10)}T12:00:00Z`) - Date.parse(`${de.slice(0, 10)}T12:00:00Z`)) / DIA);

export function prepararTabelasCondicional(db: Banco): void {
  db.exec(TABELAS_CONDICIONAL);
  const regra = db.prepare("INSERT OR IGNORE INTO regras_liberacao (codigo, descricao) VALUES (?, ?)");
  for (const r of Object.values(REGRAS)) regra.run(r.codigo, r.descricao);
}

export function nomePessoa(db: Banco, id: number | null): string {
  if (id === null) return "";
  return texto((db.prepare("SELECT nome FROM pessoas WHERE id = ?").get(id) as Obj | undefined)?.nome);
}
export function nomeUsuario(db: Banco, id: number | null): string {
  if (id === null) return "";
  return texto((db.prepare("SELECT coalesce(apelido, nome_completo, usuario) AS n FROM usuarios WHERE id = ?").get(id) as Obj | undefined)?.n);
}

/** Price of a product on a table of a company (the first table when that one has none). */
export function precoDeTabela(db: Banco, produtoId: number, empresaId: number, tabelaId: number | null): string | null {
  const sql = `SELECT pv.valor FROM produtos_empresa pe JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id
               WHERE pe.produto_id = ? AND pe.empresa_id = ? AND pv.tabela_id = ?`;
  const v = (db.prepare(sql).pluck().get(produtoId, empresaId, tabelaId ?? 1) ?? db.prepare(sql).pluck().get(produtoId, empresaId, 1)) as string | undefined;
  return v === undefined || v === null ? null : reais(centavos(Number(v).toFixed(2)));
}

export function variacoes(db: Banco, produtoId: number, gradeId: number | null = null): Obj[] {
  return db
    .prepare(
      `SELECT g.id AS grade_id, g.gtin, g.gtin_grade, g.codigo_grade, g.referencia, t1.descricao AS grade_1, t2.descricao AS grade_2
       FROM produtos_gradeamento g
       LEFT JOIN produtos_grades_itens t1 ON t1.id = g.grade_item1_id
       LEFT JOIN produtos_grades_itens t2 ON t2.id = g.grade_item2_id
       WHERE g.produto_id = ? AND coalesce(g.ativo, 1) = 1 ${gradeId === null ? "" : "AND g.id = ?"} ORDER BY g.id`,
    )
    .all(...(gradeId === null ? [produtoId] : [produtoId, gradeId])) as Obj[];
}

export function saldoDe(db: Banco, produtoId: number, gradeId: number | null, estoqueId: number | null): number {
  const s =
    gradeId !== null
      ? db.prepare("SELECT saldo_gerencial FROM produtos_estoque_grade WHERE grade_id = ? AND armazenamento_id = ?").pluck().get(gradeId, estoqueId ?? 1)
      : db.prepare("SELECT saldo_gerencial FROM produtos_estoque WHERE produto_id = ? AND armazenamento_id = ?").pluck().get(produtoId, estoqueId ?? 1);
  return milesimos(s ?? 0);
}

// --- detail ---------------------------------------------------------------------------

export function itemJson(db: Banco, i: Obj, tipo: number): Obj {
  const g = i.grade_id !== null && i.grade_id !== undefined ? variacoes(db, Number(i.produto_id), Number(i.grade_id))[0] : undefined;
  return {
    id: Number(i.id),
    condicional_id: Number(i.condicional_id),
    produto_id: Number(i.produto_id),
    grade_id: num(i.grade_id),
    grade_1: g?.grade_1 ?? null,
    grade_2: g?.grade_2 ?? null,
    descricao: texto(i.descricao),
    gtin: texto(g?.gtin_grade) || texto(g?.gtin) || texto(i.gtin) || null,
    referencia: texto(i.referencia) || null,
    quantidade: qtdTexto(milesimos(i.quantidade)),
    devolvido: qtdTexto(milesimos(i.devolvido)),
    faturado: qtdTexto(milesimos(i.faturado)),
    valor_unitario: texto(i.valor_unitario),
    valor_final: texto(i.valor_final),
    desconto_unitario: texto(i.desconto_unitario) || "0.00",
    unidade_medida: texto(i.unidade_medida) || "UN",
    tipo_operacao: tipo,
  };
}

/** Sum of quantity × final price of some items (quantity read from one column). */
export function valorDe(itens: Obj[], campo: "quantidade" | "devolvido" | "faturado" | "todos"): number {
  return itens.reduce((s, i) => {
    const q = campo === "todos" ? milesimos(i.quantidade) + milesimos(i.devolvido) + milesimos(i.faturado) : milesimos(i[campo]);
    return s + Math.round((centavos(texto(i.valor_final)) * q) / 1000);
  }, 0);
}

export function lerCondicional(db: Banco, id: number): Obj {
  const c = db.prepare("SELECT * FROM condicional WHERE id = ?").get(id) as Obj | undefined;
  if (!c) throw new ErroHttp(404, "Condicional não encontrada.");
  return c;
}

export function detalheCondicional(db: Banco, id: number): Obj {
  const c = lerCondicional(db, id);
  const tipo = Number(c.tipo_operacao);
  const itens = (db.prepare("SELECT * FROM condicional_itens WHERE condicional_id = ? ORDER BY id").all(id) as Obj[]).map((i) => itemJson(db, i, tipo));
  const vendedor = num(c.vendedor_id);
  const cliente = Number(c.cliente_id);
  const pessoa = db.prepare("SELECT cpf_cnpj FROM pessoas WHERE id = ?").get(cliente) as Obj | undefined;
  const hojeTxt = hoje();
  const limite = texto(c.data_limite_conclusao).slice(0, 10);
  const pecas = itens.reduce((s, i) => s + milesimos(i.quantidade), 0);
  return {
    id: Number(c.id),
    tipo_operacao: tipo,
    empresa_id: Number(c.empresa_id),
    n_unidade: texto((db.prepare("SELECT coalesce(nomeresumido, fantasia) FROM empresa WHERE id = ?").pluck().get(c.empresa_id) as string | undefined) ?? ""),
    estoque_id: num(c.estoque_id),
    cliente_id: cliente,
    n_cliente: nomePessoa(db, cliente),
    cpf_cnpj: texto(pessoa?.cpf_cnpj) || null,
    vendedor_id: vendedor,
    n_vendedor: nomePessoa(db, vendedor) || null,
    usuario_id: num(c.usuario_id),
    n_usuario: nomeUsuario(db, num(c.usuario_id)) || null,
    tabela_preco_id: num(c.tabela_preco_id),
    n_tabela: texto(db.prepare("SELECT descricao FROM tabela_preco WHERE id = ?").pluck().get(c.tabela_preco_id) ?? "") || null,
    canal_venda_id: num(c.canal_venda_id),
    n_canal: texto(db.prepare("SELECT descricao FROM canais_vendas WHERE id = ?").pluck().get(c.canal_venda_id) ?? "") || null,
    data_emissao: texto(c.data_emissao),
    data_limite_conclusao: limite || null,
    data_conclusao: texto(c.data_conclusao) || null,
    status: texto(c.status),
    venda_id: num(c.venda_id),
    dias_atraso: limite && c.status === "pendente" && pecas > 0 && limite < hojeTxt ? diasEntre(limite, hojeTxt) : 0,
    valor_total: reais(valorDe(itens, "todos")),
    valor_pendente: reais(valorDe(itens, "quantidade")),
    valor_devolvido: reais(valorDe(itens, "devolvido")),
    valor_faturado: reais(valorDe(itens, "faturado")),
    pecas: qtdTexto(itens.reduce((s, i) => s + milesimos(i.quantidade) + milesimos(i.devolvido) + milesimos(i.faturado), 0)),
    pecas_pendentes: qtdTexto(pecas),
    itens,
  };
}

/** A conditional with no pending piece left is closed: invoiced when any piece was, else returned. */
export function atualizarSituacao(db: Banco, id: number): void {
  const c = lerCondicional(db, id);
  if (c.status !== "pendente") return;
  const itens = db.prepare("SELECT quantidade, faturado FROM condicional_itens WHERE condicional_id = ?").all(id) as Obj[];
  if (itens.length === 0 || itens.some((i) => milesimos(i.quantidade) > 0)) return;
  const status = itens.some((i) => milesimos(i.faturado) > 0) ? "faturado" : "devolvido";
  db.prepare("UPDATE condicional SET status = ?, data_conclusao = ? WHERE id = ?").run(status, agoraLocal(), id);
}

export function auditar(db: Banco, u: Usuario | null, id: number, acao: string, itens: Obj[] | null = null, obs: string | null = null): void {
  db.prepare("INSERT INTO auditoria (tabela, registro_id, acao, usuario_id, n_usuario, data_request, itens, obs) VALUES ('condicional', ?, ?, ?, ?, ?, ?, ?)").run(
    id,
    acao,
    u?.usuario_id ?? null,
    u ? nomeUsuario(db, u.usuario_id) || null : "ERP",
    new Date().toISOString(),
    itens ? JSON.stringify(itens) : null,
    obs,
  );
}

// --- customer rules -------------------------------------------------------------------

export function fichaDe(db: Banco, pessoaId: number): Obj | undefined {
  return db.prepare("SELECT * FROM condicional_cliente WHERE pessoa_id = ?").get(pessoaId) as Obj | undefined;
}

/** The ERP's consignment score of a customer (0 to 1000). */
export function scoreDe(db: Banco, pessoaId: number): number {
  const f = fichaDe(db, pessoaId);
  return f?.score !== null && f?.score !== undefined ? Number(f.score) : 300 + ((pessoaId * 137) % 650);
}

/** Value still out with the customer on pending conditionals of one type (cents). */
export function emAberto(db: Banco, pessoaId: number, tipo: number): number {
  const itens = db
    .prepare("SELECT i.quantidade, i.valor_final FROM condicional_itens i JOIN condicional c ON c.id = i.condicional_id WHERE c.cliente_id = ? AND c.tipo_operacao = ? AND c.status = 'pendente'")
    .all(pessoaId, tipo) as Obj[];
  return valorDe(itens, "quantidade");
}

export function limiteDoCliente(db: Banco, pessoaId: number, tipo: number): number | null {
  const f = fichaDe(db, pessoaId);
  const v = tipo === 2 ? f?.limite_reserva_valor : f?.limite_condicional_valor;
  return v === null || v === undefined || texto(v) === "" ? null : centavos(texto(v));
}

export interface Avaliacao {
  recusa: { motivo: string; key: string } | null;
  necessarias: Regra[];
  limite: { limite: string; uso: string } | null;
}

/** What the ERP says about opening a conditional (or reservation) for a customer. */
export function avaliarCliente(db: Banco, pessoaId: number | null, tipo: number): Avaliacao {
  const recusa = (motivo: string, key: string): Avaliacao => ({ recusa: { motivo, key }, necessarias: [], limite: null });
  if (pessoaId === null || pessoaId <= 1) return recusa("Condicional exige um cliente identificado.", "cliente_nao_identificado");
  const p = db.prepare("SELECT ativo, cliente FROM pessoas WHERE id = ?").get(pessoaId) as Obj | undefined;
  if (!p) return recusa("Cliente não encontrado.", "cliente_nao_encontrado");
  if (Number(p.ativo) !== 1) return recusa("Cliente inativo.", "cliente_inativo");
  const f = fichaDe(db, pessoaId);
  if (f && tipo === 1 && Number(f.permite_condicional) === 0)
    return recusa(`Cliente sem permissão para condicional${f.motivo ? ` (${texto(f.motivo)})` : ""}.`, "condicional_bloqueada");
  if (f && tipo === 2 && Number(f.permite_reserva) === 0) return recusa(`Cliente sem permissão para reserva${f.motivo ? ` (${texto(f.motivo)})` : ""}.`, "reserva_bloqueada");
  const necessarias: Regra[] = [];
  const atrasada = db
    .prepare(
      `SELECT 1 FROM condicional c WHERE c.cliente_id = ? AND c.status = 'pendente' AND c.data_limite_conclusao IS NOT NULL AND c.data_limite_conclusao < ?
         AND EXISTS (SELECT 1 FROM condicional_itens i WHERE i.condicional_id = c.id AND CAST(i.quantidade AS REAL) > 0)`,
    )
    .get(pessoaId, hoje());
  if (atrasada) necessarias.push(REGRAS.prazo);
  const teto = limiteDoCliente(db, pessoaId, tipo);
  const uso = emAberto(db, pessoaId, tipo);
  if (teto !== null && uso >= teto) necessarias.push(REGRAS.limite);
  const vencido = db.prepare("SELECT 1 FROM crediario_cliente WHERE pessoa_id = ? AND coalesce(ativo, 1) = 1 AND CAST(coalesce(valor_vencido, '0') AS REAL) > 0").get(pessoaId);
  if (vencido) necessarias.push(REGRAS.inadimplente);
  return { recusa: null, necessarias, limite: teto === null ? null : { limite: reais(teto), uso: reais(uso) } };
}

/**
 * The rules the release protocols of a request cover for this customer: protocols given
 * by the ERP on the spot, or network requests a manager authorised.
 */
export function regrasLiberadas(db: Banco, u: Usuario, cabecalho: string | undefined, pessoaId: number): Set<string> {
  const feitas = new Set<string>();
  const agora = new Date().toISOString();
  for (const c of (cabecalho ?? "").split(",").map((x) => x.trim()).filter(Boolean)) {
    const prot = db.prepare("SELECT alvo, empresa_id, expira_em FROM protocolos_liberacao WHERE protocolo = ?").get(c) as Obj | undefined;
    if (prot && prot.empresa_id === u.empresa_id && prot.expira_em > agora) {
      const alvo = JSON.parse(prot.alvo);
      if (alvo.regra && (alvo.cliente_id === null || Number(alvo.cliente_id) === pessoaId)) feitas.add(String(alvo.regra));
    }
    if (/^\d+$/.test(c)) {
      const l = db.prepare("SELECT * FROM liberacoes_pedidas WHERE id = ?").get(Number(c)) as Obj | undefined;
      const alvo = l ? JSON.parse(l.alvo ?? "{}") : {};
      if (l && l.status === "autorizado" && l.empresa_id === u.empresa_id && alvo.tipo === "regra" && (alvo.cliente_id == null || Number(alvo.cliente_id) === pessoaId))
        feitas.add(String(alvo.regra));
    }
  }
  return feitas;
}

/** The root level is never asked for the ERP's releases. */
export const dispensaLiberacao = (u: Usuario) => u.nivel_id === 1;

// --- invoicing through uploaded sales ----------------------------------------------------

const SEM_FATURAR = new Set(["orcamento", "cancelada", "cancelado", "inutilizada", "andamento"]);
// A line of a saved sale keeps the status it had while the sale was open ("andamento"):
// only a removed line stays out.
const LINHA_FORA = new Set(["cancelada", "cancelado", "inutilizada"]);

/**
 * Pieces an uploaded sale carries leave the pending quantity of their conditional item
 * and become invoiced there. What a sale invoiced is kept per item, so a sale sent
 * again moves only the difference, and a voided one gives its pieces back to pending.
 * Never more than is pending is invoiced.
 */
export function faturarPecasDaVenda(db: Banco, vendaId: number): void {
  db.exec(TABELAS_CONDICIONAL);
  const v = db.prepare("SELECT status FROM vendas WHERE id = ?").get(vendaId) as Obj | undefined;
  if (!v) return;
  const valida = !SEM_FATURAR.has(texto(v.status));
  const querido = new Map<number, number>();
  if (valida)
    for (const l of db
      .prepare("SELECT condicional_item_id, quantidade, status FROM venda_itens WHERE venda_id = ? AND condicional_item_id IS NOT NULL AND condicional_item_id > 0")
      .all(vendaId) as Obj[]) {
      if (LINHA_FORA.has(texto(l.status))) continue;
      querido.set(Number(l.condicional_item_id), (querido.get(Number(l.condicional_item_id)) ?? 0) + milesimos(l.quantidade));
    }
  const feito = new Map(
    (db.prepare("SELECT condicional_item_id, quantidade FROM condicional_faturamento WHERE venda_id = ?").all(vendaId) as Obj[]).map((f) => [Number(f.condicional_item_id), milesimos(f.quantidade)]),
  );
  const agora = agoraLocal();
  const tocadas = new Set<number>();
  db.transaction(() => {
    for (const itemId of new Set([...querido.keys(), ...feito.keys()])) {
      const item = db.prepare("SELECT * FROM condicional_itens WHERE id = ?").get(itemId) as Obj | undefined;
      if (!item) continue;
      const antes = feito.get(itemId) ?? 0;
      // A raise is capped by what is still pending; a cut gives back at most what this sale invoiced.
      const delta = Math.max(Math.min((querido.get(itemId) ?? 0) - antes, milesimos(item.quantidade)), -antes);
      if (delta === 0) continue;
      db.prepare("UPDATE condicional_itens SET quantidade = ?, faturado = ? WHERE id = ?").run(
        qtdTexto(milesimos(item.quantidade) - delta),
        qtdTexto(milesimos(item.faturado) + delta),
        itemId,
      );
      db.prepare(
        `INSERT INTO condicional_faturamento (venda_id, condicional_item_id, quantidade, dataatualizacao) VALUES (?, ?, ?, ?)
         ON CONFLICT(venda_id, condicional_item_id) DO UPDATE SET quantidade = excluded.quantidade, dataatualizacao = excluded.dataatualizacao`,
      ).run(vendaId, itemId, qtdTexto(antes + delta), agora);
      const condId = Number(item.condicional_id);
      tocadas.add(condId);
      auditar(db, null, condId, delta > 0 ? "faturou itens na venda" : "estornou itens da venda", [{ campo: `item ${itemId}`, de: qtdTexto(antes), para: qtdTexto(antes + delta) }], `Venda #${vendaId}`);
      // A voided sale reopens a conditional it had closed.
      if (delta < 0) db.prepare("UPDATE condicional SET status = 'pendente', data_conclusao = NULL WHERE id = ? AND status = 'faturado'").run(condId);
    }
    for (const id of tocadas) atualizarSituacao(db, id);
  })();
}

// --- demo -----------------------------------------------------------------------------

/** The demo customers by role, for the demo screens and the tests. */
export function clientesDemo(db: Banco): Obj {
  const linha = db.prepare("SELECT valor FROM config WHERE chave = 'condicional_demo'").pluck().get() as string | undefined;
  return linha ? JSON.parse(linha) : {};
}

/**
 * Customers with open conditionals and reservations of two sellers (one late), a
 * customer the ERP refuses, one that needs a release, and some closed records.
 */
export function semearCondicionais(db: Banco): void {
  prepararTabelasCondicional(db);
  if ((db.prepare("SELECT count(*) FROM condicional").pluck().get() as number) > 0) return;
  const vendedores = db
    .prepare("SELECT p.id FROM pessoas_rh r JOIN pessoas p ON p.id = r.pessoa_id WHERE r.vendedor = 1 AND r.ativo = 1 ORDER BY r.usuario_id DESC")
    .pluck()
    .all() as number[];
  const candidatos = db
    .prepare(
      `SELECT p.id FROM pessoas p WHERE p.cliente = 1 AND p.colaborador = 0 AND p.ativo = 1 AND p.id > 1 AND p.tipo_pessoa = 'F'
         AND NOT EXISTS (SELECT 1 FROM crediario_cliente c WHERE c.pessoa_id = p.id AND CAST(coalesce(c.valor_vencido, '0') AS REAL) > 0)
       ORDER BY p.id LIMIT 12 OFFSET 8`,
    )
    .pluck()
    .all() as number[];
  const inadimplente = db
    .prepare(
      `SELECT p.id FROM pessoas p JOIN crediario_cliente c ON c.pessoa_id = p.id
       WHERE p.cliente = 1 AND p.colaborador = 0 AND p.ativo = 1 AND p.id > 1 AND CAST(coalesce(c.valor_vencido, '0') AS REAL) > 0 ORDER BY p.id LIMIT 1`,
    )
    .pluck()
    .get() as number | undefined;
  const produtos = db
    .prepare(
      `SELECT p.id, p.descricao, p.gtin, p.referencia, pv.valor FROM produtos p
       JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       WHERE p.ativo = 1 AND p.tipo_produto = 'P' AND p.balanca = 0 AND p.gtin IS NOT NULL
         AND NOT EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id AND g.ativo = 1)
       ORDER BY p.id LIMIT 8 OFFSET 10`,
    )
    .all() as Obj[];
  if (vendedores.length < 2 || candidatos.length < 6 || produtos.length < 6) return;
  const [marcos, outro] = vendedores;
  const [aberto, atrasado, parcial, recusado, limitado, fechado] = candidatos;
  const dia = (d: number) => diaMais(hoje(), d);
  const cond = db.prepare(
    `INSERT INTO condicional (tipo_operacao, empresa_id, estoque_id, cliente_id, vendedor_id, usuario_id, tabela_preco_id, canal_venda_id, data_emissao, data_limite_conclusao, data_conclusao, status)
     VALUES (?, 1, 1, ?, ?, 4, 1, 1, ?, ?, ?, ?)`,
  );
  const item = db.prepare(
    `INSERT INTO condicional_itens (condicional_id, produto_id, descricao, gtin, referencia, unidade_medida, quantidade, devolvido, faturado, valor_unitario, valor_final, desconto_unitario, datacriacao)
     VALUES (?, ?, ?, ?, ?, 'UN', ?, ?, ?, ?, ?, '0.00', ?)`,
  );
  const criar = (tipo: number, cliente: number, vendedor: number, emitida: number, prazo: number, status: string, pecas: Array<[number, number, number, number]>) => {
    const emissao = `${dia(emitida)} 10:30:00`;
    const id = Number(cond.run(tipo, cliente, vendedor, emissao, dia(emitida + prazo), status === "pendente" ? null : `${dia(emitida + 2)} 16:00:00`, status).lastInsertRowid);
    for (const [k, pend, dev, fat] of pecas) {
      const p = produtos[k];
      const v = reais(centavos(Number(p.valor).toFixed(2)));
      item.run(id, p.id, p.descricao, p.gtin, p.referencia ?? null, String(pend), String(dev), String(fat), v, v, emissao);
    }
    auditar(db, null, id, tipo === 2 ? "criou reserva" : "criou condicional", null, "Registro de demonstração");
    return id;
  };
  const agora = agoraLocal();
  db.transaction(() => {
    criar(1, aberto, marcos, -2, 7, "pendente", [[0, 1, 0, 0], [1, 2, 0, 0], [2, 1, 0, 0]]);
    criar(2, aberto, outro, -1, 30, "pendente", [[3, 1, 0, 0], [4, 1, 0, 0]]);
    criar(1, atrasado, marcos, -12, 7, "pendente", [[1, 1, 1, 0], [5, 2, 0, 0]]);
    criar(1, parcial, outro, -4, 7, "pendente", [[0, 1, 1, 1], [2, 0, 1, 0], [4, 1, 0, 0]]);
    criar(1, limitado, marcos, -3, 10, "pendente", [[5, 1, 0, 0]]);
    criar(1, fechado, marcos, -40, 7, "devolvido", [[1, 0, 2, 0]]);
    criar(2, fechado, outro, -30, 30, "faturado", [[3, 0, 0, 1]]);
    const ficha = db.prepare(
      `INSERT INTO condicional_cliente (pessoa_id, permite_condicional, permite_reserva, prazo_condicional_dias, prazo_reserva_dias, limite_condicional_valor, limite_reserva_valor, score, motivo, datacriacao, dataatualizacao)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    ficha.run(recusado, 0, 0, null, null, null, null, 80, "Devolveu peças danificadas duas vezes seguidas", agora, agora);
    // Whatever is already out with this customer reaches the limit of the file.
    const limite = centavos(Number(produtos[5].valor).toFixed(2));
    ficha.run(limitado, 1, 0, 10, null, reais(limite), null, 450, "Cliente nova na loja, limite combinado com a gerência", agora, agora);
    ficha.run(aberto, 1, 1, 7, 45, "2000.00", "1500.00", 820, "Cliente antiga com bom histórico de devoluções", agora, agora);
  })();
  const papeis = { aberto, atrasado, parcial, recusado, limitado, fechado, inadimplente: inadimplente ?? null, vendedores: [marcos, outro] };
  db.prepare("INSERT INTO config (chave, valor) VALUES ('condicional_demo', ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor").run(JSON.stringify(papeis));
}
