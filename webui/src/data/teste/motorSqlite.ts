// The host's database primitives, played by better-sqlite3 for tests: a plugin
// connection that commits each statement, a separate session connection under
// BEGIN IMMEDIATE, and gzip scripts on a connection of their own — the same
// split, texts and conversions the host uses.
import Database from 'better-sqlite3';
import { gunzipSync } from 'node:zlib';
import type { Linha, MotorSql, ResultadoExecucao } from '../ambiente';

/** "$N" parameters become "?" in order of appearance, outside quotes and comments. */
export function traduzirParametros(sql: string, valores: unknown[]): { sql: string; valores: unknown[] } {
  let saida = '';
  const ordem: unknown[] = [];
  let i = 0;
  while (i < sql.length) {
    const c = sql[i];
    if (c === "'" || c === '"' || c === '`') {
      const fim = sql.indexOf(c, i + 1);
      const ate = fim < 0 ? sql.length : fim + 1;
      saida += sql.slice(i, ate);
      i = ate;
    } else if (c === '-' && sql[i + 1] === '-') {
      const fim = sql.indexOf('\n', i);
      const ate = fim < 0 ? sql.length : fim;
      saida += sql.slice(i, ate);
      i = ate;
    } else if (c === '/' && sql[i + 1] === '*') {
      const fim = sql.indexOf('*/', i + 2);
      const ate = fim < 0 ? sql.length : fim + 2;
      saida += sql.slice(i, ate);
      i = ate;
    } else if (c === '$' && /\d/.test(sql[i + 1] ?? '')) {
      let j = i + 1;
      while (/\d/.test(sql[j] ?? '')) j++;
      const n = Number(sql.slice(i + 1, j));
      if (n === 0) throw new Error(`parâmetro SQL não suportado: ${sql.slice(i, j)} (use $1, $2, …)`);
      // Parameters beyond the values given stay NULL, as in the host.
      ordem.push(n <= valores.length ? valores[n - 1] : null);
      saida += '?';
      i = j;
    } else {
      saida += c;
      i++;
    }
  }
  return { sql: saida, valores: ordem };
}

/** JSON value → bound value, as the host binds it. */
function vincular(v: unknown): unknown {
  if (v === null || v === undefined) return null;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'number') return Number.isInteger(v) && Number.isSafeInteger(v) ? BigInt(v) : v;
  if (typeof v === 'string' || typeof v === 'bigint') return v;
  return JSON.stringify(v);
}

function celula(v: unknown): unknown {
  if (Buffer.isBuffer(v)) return Array.from(v);
  if (typeof v === 'number' && !Number.isFinite(v)) return null;
  if (typeof v === 'bigint') return Number(v);
  return v;
}

function rodar(db: Database.Database, sql: string, valores: unknown[]): { linhas: Linha[]; r: ResultadoExecucao } {
  // Round-trip through JSON as the bridge does.
  const json = JSON.parse(JSON.stringify(valores ?? [])) as unknown[];
  const t = traduzirParametros(sql, json);
  let st: Database.Statement;
  try {
    st = db.prepare(t.sql);
  } catch (e) {
    if (t.valores.length === 0 && /more than one statement/i.test(String((e as Error).message))) {
      const antes = db.prepare('SELECT total_changes() AS n').get() as { n: number };
      db.exec(t.sql);
      const depois = db.prepare('SELECT total_changes() AS n, last_insert_rowid() AS id').get() as { n: number; id: number };
      return { linhas: [], r: { rowsAffected: depois.n - antes.n, lastInsertId: Number(depois.id) } };
    }
    throw e;
  }
  const params = t.valores.map(vincular);
  if (st.reader) {
    const linhas = (st.all(...params) as Linha[]).map((l) => {
      const o: Linha = {};
      for (const k of Object.keys(l).sort()) o[k] = celula(l[k]);
      return o;
    });
    return { linhas, r: { rowsAffected: 0, lastInsertId: 0 } };
  }
  const info = st.run(...params);
  return { linhas: [], r: { rowsAffected: info.changes, lastInsertId: Number(info.lastInsertRowid) } };
}

export interface MotorDeTeste extends MotorSql {
  arquivo: string;
  /** Statements seen by the plugin connection and the session, for assertions. */
  fechar(): void;
  sessaoAberta(): boolean;
}

export function motorSqlite(arquivo: string): MotorDeTeste {
  let plugin: Database.Database | undefined;
  let sessao: Database.Database | undefined;
  const exigirPlugin = (db: string) => {
    if (!plugin || db !== `sqlite:${arquivo}`) throw new Error(`banco de dados não carregado: ${db}`);
    return plugin;
  };
  const exigirSessao = () => {
    if (!sessao) throw new Error('não há transação aberta');
    return sessao;
  };
  const encerrar = (sql: string) => {
    const s = exigirSessao();
    sessao = undefined;
    try {
      s.exec(sql);
    } finally {
      s.close();
    }
  };
  return {
    arquivo,
    dentroDoHost: true,
    databaseUrl: async () => `sqlite:${arquivo}`,
    carregar: async (db) => {
      if (!db.startsWith('sqlite:')) throw new Error(`URL de banco de dados inválida: ${db}`);
      plugin ??= new Database(db.slice(7), { timeout: 10_000 });
      return db;
    },
    select: async (db, sql, valores) => rodar(exigirPlugin(db), sql, valores).linhas,
    execute: async (db, sql, valores) => rodar(exigirPlugin(db), sql, valores).r,
    transacaoIniciar: async () => {
      if (sessao) throw new Error('já há uma transação aberta');
      const s = new Database(arquivo, { fileMustExist: true, timeout: 10_000 });
      try {
        s.exec('BEGIN IMMEDIATE');
      } catch (e) {
        s.close();
        throw e;
      }
      sessao = s;
      return null;
    },
    transacaoExecutar: async (sql, params) => rodar(exigirSessao(), sql, params).r,
    transacaoConsultar: async (sql, params) => rodar(exigirSessao(), sql, params).linhas,
    transacaoConfirmar: async () => encerrar('COMMIT'),
    transacaoDesfazer: async () => encerrar('ROLLBACK'),
    executeSqlGz: async (gz) => {
      let texto: string;
      try {
        texto = new TextDecoder('utf-8', { fatal: true }).decode(gunzipSync(Buffer.from(gz)));
      } catch (e) {
        throw new Error(`gunzip: ${(e as Error).message}`);
      }
      const c = new Database(arquivo, { fileMustExist: true, timeout: 10_000 });
      try {
        c.exec(texto);
      } finally {
        c.close();
      }
      return null;
    },
    fechar() {
      sessao?.close();
      sessao = undefined;
      plugin?.close();
      plugin = undefined;
    },
    sessaoAberta: () => sessao !== undefined,
  };
}
