import Database from "better-sqlite3";
import { TABELAS, tipoSqlite, type TabelaDef } from "./schema.ts";

export type Banco = Database.Database;

const q = (nome: string) => `"${nome.replace(/"/g, '""')}"`;

/** Server-only tables (never described to the terminals). */
const PROPRIAS = `
CREATE TABLE IF NOT EXISTS config (chave TEXT PRIMARY KEY, valor TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS alteracoes (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  tabela TEXT NOT NULL,
  registro_id INTEGER NOT NULL,
  op TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS alteracoes_tabela ON alteracoes (tabela, seq);
CREATE TABLE IF NOT EXISTS cursores (
  pdv_id INTEGER NOT NULL,
  fluxo TEXT NOT NULL,
  confirmado INTEGER NOT NULL DEFAULT 0,
  pendente INTEGER,
  protocolo TEXT,
  PRIMARY KEY (pdv_id, fluxo)
);
CREATE TABLE IF NOT EXISTS documentos_recebidos (
  pdv_uuid TEXT PRIMARY KEY,
  tipo TEXT NOT NULL,
  pdv_id INTEGER NOT NULL,
  usuario_id INTEGER,
  hash TEXT NOT NULL,
  json TEXT NOT NULL,
  registro_id INTEGER,
  versoes INTEGER NOT NULL DEFAULT 1,
  recebido_em TEXT NOT NULL,
  atualizado_em TEXT
);
CREATE TABLE IF NOT EXISTS notificacoes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  usuario_id INTEGER NOT NULL,
  empresa_id INTEGER,
  schema_info_id INTEGER,
  tipo TEXT,
  grupo TEXT,
  n_grupo TEXT,
  assunto TEXT,
  mensagem TEXT,
  dados TEXT,
  lida INTEGER NOT NULL DEFAULT 0,
  datacriacao TEXT NOT NULL,
  data_leitura TEXT
);
CREATE INDEX IF NOT EXISTS notificacoes_usuario ON notificacoes (usuario_id, datacriacao);
CREATE TABLE IF NOT EXISTS preferencias (
  usuario_id INTEGER NOT NULL,
  grid TEXT NOT NULL,
  config TEXT NOT NULL,
  PRIMARY KEY (usuario_id, grid)
);
CREATE TABLE IF NOT EXISTS auditoria (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tabela TEXT NOT NULL,
  registro_id INTEGER NOT NULL,
  acao TEXT NOT NULL,
  usuario_id INTEGER,
  n_usuario TEXT,
  motivo TEXT,
  data_request TEXT NOT NULL,
  itens TEXT,
  obs TEXT
);
CREATE TABLE IF NOT EXISTS logs_recebidos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pdv_id INTEGER NOT NULL,
  arquivo TEXT NOT NULL,
  md5 TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  data_log TEXT,
  versao_pdv TEXT,
  usuario_id INTEGER,
  dados TEXT,
  recebido_em TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS arquivos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  nome TEXT NOT NULL,
  tipo TEXT NOT NULL,
  bucket TEXT,
  caminho TEXT NOT NULL,
  datacriacao TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS contas_corrente (
  id INTEGER PRIMARY KEY,
  empresa_id INTEGER NOT NULL,
  descricao TEXT NOT NULL,
  ativo INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS tefs (
  id INTEGER PRIMARY KEY,
  empresa_id INTEGER NOT NULL,
  descricao TEXT NOT NULL,
  codigo_pdv TEXT,
  status TEXT NOT NULL,
  pdv_id INTEGER
);
CREATE TABLE IF NOT EXISTS whatsapp (
  usuario_id INTEGER PRIMARY KEY,
  codigo_pais TEXT,
  numero TEXT,
  codigo TEXT,
  verificado INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS liberacoes_pedidas (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pdv_uuid TEXT UNIQUE,
  usuario_id INTEGER NOT NULL,
  empresa_id INTEGER NOT NULL,
  tipo_liberacao TEXT,
  texto TEXT,
  alvo TEXT,
  status TEXT NOT NULL,
  autorizador_id INTEGER,
  n_autorizador TEXT,
  protocolo TEXT,
  datacriacao TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS ead_progresso (
  usuario_id INTEGER NOT NULL,
  codigo TEXT NOT NULL,
  tempo_atual INTEGER NOT NULL DEFAULT 0,
  status_conclusao TEXT NOT NULL DEFAULT 'nao_concluido',
  PRIMARY KEY (usuario_id, codigo)
);
`;

function criarTabela(db: Banco, t: TabelaDef): void {
  const cols = t.colunas.map(([c, tipo]) =>
    c === "id" ? `${q(c)} INTEGER PRIMARY KEY` : `${q(c)} ${tipoSqlite(tipo)}`,
  );
  db.exec(`CREATE TABLE IF NOT EXISTS ${q(t.nome)} (\n  ${cols.join(",\n  ")}\n)`);
  for (const i of t.indices) {
    if (i.expressao || i.colunas.length === 0) continue;
    db.exec(
      `CREATE ${i.unico ? "UNIQUE " : ""}INDEX IF NOT EXISTS ${q(i.nome)} ON ${q(t.nome)} (${i.colunas.map(q).join(", ")})`,
    );
  }
  if (t.escopo === "nunca") return;
  // Every change lands in the change log the download streams read.
  const log = (op: string, ref: string) =>
    `INSERT INTO alteracoes (tabela, registro_id, op) VALUES ('${t.nome}', ${ref}.id, '${op}');`;
  db.exec(`
    CREATE TRIGGER IF NOT EXISTS ${q(`alt_${t.nome}_i`)} AFTER INSERT ON ${q(t.nome)} BEGIN ${log("U", "NEW")} END;
    CREATE TRIGGER IF NOT EXISTS ${q(`alt_${t.nome}_u`)} AFTER UPDATE ON ${q(t.nome)} BEGIN
      ${log("U", "NEW")}
      INSERT INTO alteracoes (tabela, registro_id, op) SELECT '${t.nome}', OLD.id, 'D' WHERE OLD.id <> NEW.id;
    END;
    CREATE TRIGGER IF NOT EXISTS ${q(`alt_${t.nome}_d`)} AFTER DELETE ON ${q(t.nome)} BEGIN ${log("D", "OLD")} END;
  `);
}

export function abrirBanco(arquivo: string): Banco {
  const db = new Database(arquivo);
  db.pragma("journal_mode = WAL");
  db.pragma("synchronous = NORMAL");
  db.pragma("busy_timeout = 10000");
  db.exec(PROPRIAS);
  db.transaction(() => {
    for (const t of TABELAS) criarTabela(db, t);
  })();
  return db;
}

export function lerConfig(db: Banco, chave: string): string | undefined {
  const r = db.prepare("SELECT valor FROM config WHERE chave = ?").get(chave) as { valor: string } | undefined;
  return r?.valor;
}

export function gravarConfig(db: Banco, chave: string, valor: string): void {
  db.prepare("INSERT INTO config (chave, valor) VALUES (?, ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor").run(
    chave,
    valor,
  );
}

export function agoraIso(): string {
  return new Date().toISOString();
}

/** Local date-time text as the ERP stores it (no zone). */
export function agoraLocal(): string {
  return new Date().toISOString().replace("T", " ").slice(0, 19);
}

/**
 * Inserts (or replaces) a row in a catalogue table, converting booleans and
 * objects the way the server stores them.
 */
export function gravar(db: Banco, tabela: string, linha: Record<string, unknown>): number {
  const nomes = Object.keys(linha);
  const valores = nomes.map((n) => valorSql(linha[n]));
  const sql = `INSERT INTO ${q(tabela)} (${nomes.map(q).join(", ")}) VALUES (${nomes.map(() => "?").join(", ")})
    ON CONFLICT(id) DO UPDATE SET ${nomes.filter((n) => n !== "id").map((n) => `${q(n)} = excluded.${q(n)}`).join(", ") || "id = id"}`;
  const r = db.prepare(sql).run(...valores);
  return Number(linha.id ?? r.lastInsertRowid);
}

export function valorSql(v: unknown): unknown {
  if (v === undefined || v === null) return null;
  if (typeof v === "boolean") return v ? 1 : 0;
  if (typeof v === "object" && !(v instanceof Buffer)) return JSON.stringify(v);
  return v;
}

export { q as aspas };
export { Database };
