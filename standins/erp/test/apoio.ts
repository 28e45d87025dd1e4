// Test support: a stand-in started in-process on a free port, request signing
// written independently from the server code (straight from the terminal's
// rules), and a local SQLite schema built from full-ddl the way the terminal
// builds it.
import { createHash, createHmac, randomUUID } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import Database from "better-sqlite3";
import { iniciarErp, type OpcoesApp } from "../src/app.ts";
import type { Erp } from "../src/erp.ts";
import { TOKEN_PDV_DEMO } from "../src/demo.ts";

export const CHAVE = "5b0c1a7e-93d2-4f6a-8e11-c0ffee123456";
export const CANAL = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
export const TOKEN_PDV = TOKEN_PDV_DEMO;

export interface Ambiente {
  erp: Erp;
  base: string;
  pasta: string;
  fechar(): Promise<void>;
}

export async function subirErp(extra: Partial<OpcoesApp> = {}): Promise<Ambiente> {
  const pasta = mkdtempSync(join(tmpdir(), "erp-teste-"));
  const erp = await iniciarErp({
    porta: 0,
    dados: join(pasta, "dados"),
    implantacao: { chave_assinatura: CHAVE, token_canal: CANAL },
    demo: { produtos: 120, clientes: 30 },
    silencioso: true,
    ...extra,
  });
  return {
    erp,
    base: erp.baseUrl,
    pasta,
    async fechar() {
      await erp.parar();
      rmSync(pasta, { recursive: true, force: true });
    },
  };
}

/** The "HMAC key_id=pdv" header, computed the way the host does it. */
export function passaporte(
  metodo: string,
  caminho: string,
  corpo: string | null = null,
  ts = Math.floor(Date.now() / 1000),
  nonce: string = randomUUID(),
  chave = CHAVE,
): string {
  const hashCorpo = createHash("sha256").update(corpo ?? "", "utf8").digest("hex");
  const canonico = ["pdv", metodo.toUpperCase(), caminho, String(ts), nonce, hashCorpo].join("\n");
  const sig = createHmac("sha256", Buffer.from(chave, "ascii")).update(canonico, "utf8").digest("hex");
  return `HMAC key_id=pdv, ts=${ts}, nonce=${nonce}, sig=${sig}`;
}

export function wbSignature(dataAuth: string, chave = CHAVE): string {
  return createHmac("sha256", Buffer.from(chave, "ascii")).update(dataAuth, "utf8").digest("base64");
}

/** A signed terminal request (JSON body or none), as the web UI sends it. */
export async function assinado(base: string, metodo: string, caminho: string, corpo?: unknown): Promise<Response> {
  const texto = corpo === undefined ? "" : JSON.stringify(corpo);
  return fetch(base + caminho, {
    method: metodo,
    headers: {
      Authorization: passaporte(metodo, caminho, texto),
      "Content-Type": "application/json",
    },
    body: corpo === undefined ? undefined : texto,
  });
}

export async function tokenDe(base: string, user: string, senha: string, pdvToken: string | null = TOKEN_PDV): Promise<string> {
  const h: Record<string, string> = {
    Authorization: `Basic ${Buffer.from(`${user}:${senha}`).toString("base64")}`,
    "canal-token": CANAL,
  };
  if (pdvToken) h["pdv-token"] = pdvToken;
  const r = await fetch(`${base}/auth/token`, { headers: h });
  if (r.status !== 200) throw new Error(`token: HTTP ${r.status} ${await r.text()}`);
  return ((await r.json()) as { jwt_token: string }).jwt_token;
}

export async function api(base: string, token: string, metodo: string, caminho: string, corpo?: unknown, headers: Record<string, string> = {}) {
  const r = await fetch(base + caminho, {
    method: metodo,
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json", ...headers },
    body: corpo === undefined ? undefined : JSON.stringify(corpo),
  });
  const texto = await r.text();
  let json: any = null;
  try {
    json = texto ? JSON.parse(texto) : null;
  } catch {
    json = texto;
  }
  return { status: r.status, json };
}

// --- the terminal's local schema -------------------------------------------------

interface DescTabela {
  item: string;
  ddl: Array<{ column_name: string; data_type: string }>;
  chaves?: {
    pk?: { colunas: string[] };
    unique?: Array<{ nome: string; colunas: string[]; definicao: string }>;
    indices?: Array<{ nome: string; colunas: string[]; definicao: string }>;
  };
}

const qi = (s: string) => `"${s.replace(/"/g, '""')}"`;

function tipoLocal(t: string): string {
  const b = t.toLowerCase();
  if (["integer", "bigint", "smallint", "boolean"].includes(b)) return "INTEGER";
  if (b === "bytea") return "BLOB";
  return "TEXT";
}

const PALAVRAS = new Set(["is", "not", "null", "and", "or"]);

/** Translates a server index the way the terminal does; null when it would be skipped. */
export function traduzirIndice(
  definicao: string,
  colunas: string[],
  colunasTabela: string[],
): { unico: boolean; onde: string | null } | null {
  const texto = definicao.replace(/\s+/g, " ").trim();
  const m = /^CREATE (UNIQUE )?INDEX (\S+) ON (\S+) USING btree \((.*?)\)(?: WHERE (.*))?$/i.exec(texto);
  if (!m) return null;
  const cols = m[4].split(",").map((c) => c.trim().replace(/"/g, "").toLowerCase());
  if (cols.length !== colunas.length || cols.some((c, i) => c !== colunas[i].toLowerCase())) return null;
  if (!colunas.every((c) => colunasTabela.includes(c))) return null;
  let onde: string | null = null;
  if (m[5]) {
    onde = m[5]
      .replace(/::(character varying|double precision|timestamp with time zone|timestamp without time zone|[a-z_]+)(\(\d+(,\d+)?\))?(\[\])?/gi, "")
      .replace(/\btrue\b/gi, "1")
      .replace(/\bfalse\b/gi, "0");
    const tokens = onde.match(/'[^']*'|\d+(\.\d+)?|<>|!=|<=|>=|=|<|>|\(|\)|"[^"]+"|[A-Za-z_][A-Za-z0-9_]*|\S/g) ?? [];
    for (const t of tokens) {
      if (/^'|^\d|^(<>|!=|<=|>=|=|<|>|\(|\))$/.test(t)) continue;
      if (PALAVRAS.has(t.toLowerCase())) continue;
      if (colunasTabela.includes(t.replace(/"/g, ""))) continue;
      return null;
    }
  }
  return { unico: !!m[1], onde };
}

export function criarBancoLocal(desc: DescTabela[]): Database.Database {
  const db = new Database(":memory:");
  for (const t of desc) {
    const cols = t.ddl.map((c) => c.column_name);
    const hibrida = cols.includes("hibrido_id");
    const chave = hibrida ? ["hibrido_id"] : t.chaves?.pk?.colunas?.length ? t.chaves.pk.colunas : cols.includes("id") ? ["id"] : [];
    const linhas: string[] = [];
    for (const c of t.ddl) {
      const tipo = tipoLocal(c.data_type);
      if (chave.length === 1 && chave[0] === c.column_name) {
        linhas.push(hibrida ? `${qi(c.column_name)} INTEGER PRIMARY KEY AUTOINCREMENT` : `${qi(c.column_name)} ${tipo} PRIMARY KEY${tipo === "INTEGER" ? "" : " NOT NULL"}`);
      } else linhas.push(`${qi(c.column_name)} ${tipo}`);
    }
    if (chave.length > 1) linhas.push(`PRIMARY KEY (${chave.map(qi).join(", ")})`);
    db.exec(`CREATE TABLE IF NOT EXISTS ${qi(t.item)} (\n  ${linhas.join(",\n  ")}\n)`);
    if (cols.includes("id") && !(chave.length === 1 && chave[0] === "id"))
      db.exec(`CREATE UNIQUE INDEX IF NOT EXISTS ${qi(`idx_local_${t.item}_id`)} ON ${qi(t.item)} ("id")`);
    if (!hibrida) {
      for (const [lista, unico] of [[t.chaves?.unique ?? [], true], [t.chaves?.indices ?? [], false]] as const)
        for (const i of lista) {
          const tr = traduzirIndice(i.definicao, i.colunas, cols);
          if (!tr || i.colunas.length === 0) continue;
          db.exec(
            `CREATE ${unico ? "UNIQUE " : ""}INDEX IF NOT EXISTS ${qi(i.nome)} ON ${qi(t.item)} (${i.colunas.map(qi).join(", ")})${tr.onde ? ` WHERE ${tr.onde}` : ""}`,
          );
        }
    }
  }
  // The register protections the terminal installs.
  db.exec(`
    CREATE TRIGGER financeiro_caixa_protege_fechado BEFORE UPDATE ON financeiro_caixa
    WHEN trim(OLD.status) = 'F' AND (coalesce(trim(NEW.status), '') <> 'F' OR (OLD.saldo_fechamento IS NOT NULL AND NEW.saldo_fechamento IS NULL))
    BEGIN SELECT RAISE(IGNORE); END;
    CREATE TRIGGER financeiro_caixa_casa_hibrido BEFORE INSERT ON financeiro_caixa
    WHEN trim(NEW.status) = 'F' OR EXISTS (SELECT 1 FROM financeiro_caixa WHERE pdv_id = NEW.pdv_id AND hibrido_id = NEW.hibrido_id)
    BEGIN
      UPDATE vendas SET caixa_id = NULL WHERE trim(NEW.status) = 'F' AND pdv_id = NEW.pdv_id AND caixa_id = NEW.hibrido_id;
      DELETE FROM financeiro_caixa WHERE trim(NEW.status) = 'F' AND pdv_id = NEW.pdv_id AND hibrido_id = NEW.hibrido_id;
      UPDATE financeiro_caixa SET id = NEW.id, status = NEW.status, saldo_abertura = NEW.saldo_abertura, operador_id = NEW.operador_id
       WHERE coalesce(trim(NEW.status), '') <> 'F' AND pdv_id = NEW.pdv_id AND hibrido_id = NEW.hibrido_id;
      SELECT RAISE(IGNORE);
    END;
  `);
  return db;
}

export async function baixarEAplicar(base: string, db: Database.Database, acao = "download") {
  const r = await assinado(base, "GET", `/general/pdv/${TOKEN_PDV}/${acao}`);
  if (r.status === 204) return { status: 204, registros: 0, protocolo: null as string | null, sql: "" };
  if (r.status !== 200) throw new Error(`${acao}: HTTP ${r.status} ${await r.text()}`);
  const sql = gunzipSync(Buffer.from(await r.arrayBuffer())).toString("utf8");
  db.exec(sql);
  return {
    status: 200,
    registros: Number(r.headers.get("x-pdv-registros")),
    protocolo: r.headers.get("x-pdv-protocolo"),
    sql,
  };
}
