// The local database: the shared handle (SQL plugin, one statement per call, each
// committing on its own) and atomic groups over the host's single transaction session.
import { ambiente, textoDoErro, type InstrucaoDoLote, type Linha, type MotorSql, type RespostaDoLote, type ResultadoExecucao } from './ambiente';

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
    orfa();
    await motor.transacaoDesfazer().catch(() => undefined);
    await motor.transacaoIniciar();
  }
}

function orfa() {
  ambiente().log.general('emTransacao', 'sessão de transação órfã encontrada — desfeita');
}

interface Pendente {
  instrucao: InstrucaoDoLote;
  ok(v: unknown): void;
  falha(e: unknown): void;
}

/**
 * An atomic group over the host's batch command: the statements issued together (in the
 * same turn of the event loop, e.g. under one `Promise.all`) go to the host in one call;
 * the start rides with the first call and the commit with the last.
 */
function grupoEmLotes(motor: Required<Pick<MotorSql, 'transacaoLote'>> & MotorSql) {
  let iniciado = false;
  let fila: Pendente[] = [];
  let agendado = false;
  let envios: Promise<unknown> = Promise.resolve();

  const chamar = async (instrucoes: InstrucaoDoLote[], confirmar: boolean): Promise<RespostaDoLote[]> => {
    const iniciar = !iniciado;
    iniciado = true;
    try {
      return await motor.transacaoLote(instrucoes, iniciar, confirmar);
    } catch (e) {
      if (!iniciar || !JA_ABERTA.test(textoDoErro(e))) throw e;
      // left by an earlier page (a reload in the middle of a group): ended, ours started
      orfa();
      await motor.transacaoDesfazer().catch(() => undefined);
      return motor.transacaoLote(instrucoes, true, confirmar);
    }
  };

  const enviar = (confirmar: boolean): Promise<void> => {
    const lote = fila;
    fila = [];
    agendado = false;
    const feito = envios.then(async () => {
      if (lote.length === 0 && !confirmar) return;
      let respostas: RespostaDoLote[];
      try {
        respostas = await chamar(
          lote.map((p) => p.instrucao),
          confirmar,
        );
      } catch (e) {
        for (const p of lote) p.falha(e);
        throw e;
      }
      lote.forEach((p, i) => {
        const r = respostas[i];
        if (r && 'ok' in r) p.ok(r.ok);
        else p.falha(new Error(r && 'erro' in r ? r.erro : 'resposta do lote incompleta'));
      });
    });
    envios = feito.catch(() => undefined);
    return feito;
  };

  const pedir = <R>(instrucao: InstrucaoDoLote): Promise<R> => {
    const r = new Promise<R>((ok, falha) => fila.push({ instrucao, ok: ok as (v: unknown) => void, falha }));
    // A statement nobody waited for fails the commit instead of the page.
    r.catch(() => undefined);
    if (!agendado) {
      agendado = true;
      queueMicrotask(() => {
        if (agendado) void enviar(false).catch(() => undefined);
      });
    }
    return r;
  };

  const t: Transacao = {
    select: <R = Linha>(sql: string, params?: unknown[]) => pedir<R[]>({ sql, params: paraPonte(params), linhas: true }),
    execute: (sql, params) => pedir<ResultadoExecucao>({ sql, params: paraPonte(params) }),
  };
  return {
    t,
    /** Commits, with whatever is still queued. */
    confirmar: async () => {
      if (!iniciado && fila.length === 0) return;
      await enviar(true);
    },
    desfazer: async () => {
      fila = [];
      agendado = false;
      await envios;
      if (iniciado) await motor.transacaoDesfazer().catch(() => undefined);
    },
  };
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
    if (motor.transacaoLote) {
      const g = grupoEmLotes(motor as Required<Pick<MotorSql, 'transacaoLote'>> & MotorSql);
      let resultado: T;
      try {
        resultado = await f(g.t);
      } catch (e) {
        await g.desfazer();
        throw e;
      }
      await g.confirmar();
      return resultado;
    }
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
