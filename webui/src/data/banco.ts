// The local database: the shared handle (SQL plugin, one statement per call, each
// committing on its own) and atomic groups over the host's single transaction session.
import { ambiente, textoDoErro, type Linha, type ResultadoExecucao } from './ambiente';

export const FORA_DO_HOST = 'O banco SQLite só está disponível dentro do aplicativo, não no navegador.';

export interface Executor {
  select<T = Linha>(sql: string, valores?: unknown[]): Promise<T[]>;
  execute(sql: string, valores?: unknown[]): Promise<ResultadoExecucao>;
}

/** An open atomic group: statements run inside the host's transaction session. */
export type Transacao = Executor;

// Bytes cannot cross the bridge as such; everything else is already JSON.
function paraPonte(valores: unknown[] | undefined): unknown[] {
  if (!valores) return [];
  return valores.map((v) => (v instanceof Uint8Array ? Array.from(v) : typeof v === 'bigint' ? Number(v) : v));
}

let carga: Promise<string> | undefined;

function enderecoCarregado(): Promise<string> {
  const motor = ambiente().motor;
  if (!motor.dentroDoHost) return Promise.reject(new Error(FORA_DO_HOST));
  if (!carga) {
    const esta = (async () => {
      const url = await motor.databaseUrl();
      await motor.carregar(url);
      return url;
    })();
    carga = esta;
    // A failed load is forgotten so that the next use tries again.
    esta.catch(() => {
      if (carga === esta) carga = undefined;
    });
  }
  return carga;
}

// Statements through the shared handle run one at a time, in the order issued.
let filaDoHandle: Promise<unknown> = Promise.resolve();

function naFila<T>(f: () => Promise<T>): Promise<T> {
  const r = filaDoHandle.then(f, f);
  filaDoHandle = r.catch(() => undefined);
  return r;
}

export const bancoLocal: Executor & { abrir(): Promise<void>; esquecer(): void } = {
  async abrir() {
    await enderecoCarregado();
  },
  select<T = Linha>(sql: string, valores?: unknown[]) {
    return naFila(async () => {
      const url = await enderecoCarregado();
      return (await ambiente().motor.select(url, sql, paraPonte(valores))) as T[];
    });
  },
  execute(sql: string, valores?: unknown[]) {
    return naFila(async () => {
      const url = await enderecoCarregado();
      return ambiente().motor.execute(url, sql, paraPonte(valores));
    });
  },
  /** Drops the loaded handle (tests, or after the wiring changed). */
  esquecer() {
    carga = undefined;
  },
};

const JA_ABERTA = /já há uma transação aberta/i;
let filaDeGrupos: Promise<unknown> = Promise.resolve();

async function iniciarSessao(): Promise<void> {
  const motor = ambiente().motor;
  try {
    await motor.transacaoIniciar();
  } catch (e) {
    // Groups are serialised here, so an open session at this point was left by an
    // earlier page (a reload in the middle of a group): end it and start ours.
    if (!JA_ABERTA.test(textoDoErro(e))) throw e;
    ambiente().log.general('emTransacao', 'sessão de transação órfã encontrada — desfeita');
    await motor.transacaoDesfazer().catch(() => undefined);
    await motor.transacaoIniciar();
  }
}

/**
 * Runs `f` inside one atomic group: committed when it resolves, rolled back (and
 * the error re-thrown) when it throws. Groups run one at a time; never call
 * emTransacao from inside `f` (pass the transaction along instead).
 */
export function emTransacao<T>(f: (t: Transacao) => Promise<T>): Promise<T> {
  const executar = async (): Promise<T> => {
    const motor = ambiente().motor;
    if (!motor.dentroDoHost) throw new Error(FORA_DO_HOST);
    await iniciarSessao();
    const t: Transacao = {
      select: async <R = Linha>(sql: string, params?: unknown[]) =>
        (await motor.transacaoConsultar(sql, paraPonte(params))) as R[],
      execute: (sql, params) => motor.transacaoExecutar(sql, paraPonte(params)),
    };
    let resultado: T;
    try {
      resultado = await f(t);
    } catch (e) {
      await motor.transacaoDesfazer().catch(() => undefined);
      throw e;
    }
    await motor.transacaoConfirmar();
    return resultado;
  };
  const r = filaDeGrupos.then(executar, executar);
  filaDeGrupos = r.catch(() => undefined);
  return r;
}

export type AvisoBanco = 'browser' | 'connecting' | 'ready';

/** Opens the database for the start-up run, reporting its steps. */
export async function prepararBanco(aviso: (a: AvisoBanco) => void): Promise<void> {
  if (!ambiente().motor.dentroDoHost) {
    aviso('browser');
    return;
  }
  aviso('connecting');
  await bancoLocal.abrir();
  aviso('ready');
}

export const ehSemTabela = (e: unknown) => /no such table/i.test(textoDoErro(e));
export const ehSemColuna = (e: unknown) => /no such column/i.test(textoDoErro(e));
/** Missing table or column: the data is simply not synchronised yet. */
export const ehNaoSincronizado = (e: unknown) => ehSemTabela(e) || ehSemColuna(e);

/** Runs a reader, answering `vazio` when the data is not synchronised yet. */
export async function lerOuVazio<T>(f: () => Promise<T>, vazio: T): Promise<T> {
  try {
    return await f();
  } catch (e) {
    if (ehNaoSincronizado(e)) return vazio;
    throw e;
  }
}

export async function tabelaExiste(nome: string, ex: Executor = bancoLocal): Promise<boolean> {
  const r = await ex.select("SELECT 1 AS existe FROM sqlite_master WHERE type = 'table' AND name = $1", [nome]);
  return r.length > 0;
}

export async function colunasDe(nome: string, ex: Executor = bancoLocal): Promise<string[]> {
  const r = await ex.select<{ name: string }>(`PRAGMA table_info(${aspas(nome)})`);
  return r.map((c) => String(c.name));
}

export function aspas(identificador: string): string {
  return `"${identificador.replace(/"/g, '""')}"`;
}
