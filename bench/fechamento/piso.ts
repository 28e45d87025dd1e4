// The floor of the finish in the page: the statements of the atomic group the page sent
// (its transaction-session calls, as they crossed the WebSocket channel) run again by
// SQLite alone, in process, in one transaction, on a copy of the terminal's database
// taken just before the click. Read-backs inside the group run too (they are part of it).
import { Database } from '../produtos/gerador';
import { traduzirParametros } from '../../webui/src/data/teste/motorSqlite';

type Instrucao = { sql: string; params?: unknown[] | null; linhas?: boolean };

/** The session's statements in order, BEGIN and COMMIT included, from the page's bridge messages. */
export function instrucoesDoGrupo(chamadas: string[]): Instrucao[] {
  const saida: Instrucao[] = [];
  for (const texto of chamadas) {
    let m: { comando?: string; argumentos?: Record<string, any> };
    try {
      m = JSON.parse(texto);
    } catch {
      continue;
    }
    const a = m.argumentos ?? {};
    switch (m.comando) {
      case 'transacao_iniciar':
        saida.push({ sql: 'BEGIN IMMEDIATE' });
        break;
      case 'transacao_executar':
        saida.push({ sql: a.sql, params: a.params });
        break;
      case 'transacao_consultar':
        saida.push({ sql: a.sql, params: a.params, linhas: true });
        break;
      case 'transacao_lote':
        if (a.iniciar) saida.push({ sql: 'BEGIN IMMEDIATE' });
        saida.push(...(a.instrucoes as Instrucao[]));
        if (a.confirmar) saida.push({ sql: 'COMMIT' });
        break;
      case 'transacao_confirmar':
        saida.push({ sql: 'COMMIT' });
        break;
      case 'transacao_desfazer':
        saida.push({ sql: 'ROLLBACK' });
        break;
    }
  }
  return saida;
}

function vincular(v: unknown): unknown {
  if (v === null || v === undefined) return null;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'number') return Number.isSafeInteger(v) ? BigInt(v) : v;
  if (typeof v === 'string') return v;
  return JSON.stringify(v);
}

function rodar(db: import('better-sqlite3').Database, x: Instrucao): void {
  const t = traduzirParametros(x.sql, x.params ?? []);
  let st: import('better-sqlite3').Statement;
  try {
    st = db.prepare(t.sql);
  } catch (e) {
    if (t.valores.length === 0 && /more than one statement/i.test(String((e as Error).message))) return void db.exec(t.sql);
    throw e;
  }
  const valores = t.valores.map(vincular);
  if (st.reader) st.all(...valores);
  else st.run(...valores);
}

/**
 * Runs the group on the copy (journal mode and sync level as the terminal's) and answers
 * the milliseconds from BEGIN to COMMIT. The group first runs once and is rolled back, so
 * that the file's pages are as warm as the terminal's; the timed run compiles its
 * statements again, as the terminal's first finish of a sale would.
 */
export function medirPiso(copia: string, grupo: Instrucao[], diario: string, sincronia: number): number {
  const db = new Database(copia);
  try {
    db.pragma(`journal_mode = ${diario}`);
    db.pragma(`synchronous = ${sincronia}`);
    const semFim = grupo.filter((x) => !/^\s*(BEGIN|COMMIT|ROLLBACK)\b/i.test(x.sql));
    db.exec('BEGIN IMMEDIATE');
    for (const x of semFim) rodar(db, x);
    db.exec('ROLLBACK');
    const t = performance.now();
    db.exec('BEGIN IMMEDIATE');
    for (const x of semFim) rodar(db, x);
    db.exec('COMMIT');
    return performance.now() - t;
  } finally {
    db.close();
  }
}
