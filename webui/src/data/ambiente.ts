// What the data layer needs from the outside world, gathered in one replaceable
// object: the page wires it to the host and the API client, tests wire it to a
// real SQLite file and loopback servers.
import { dentroDoHost, invocar, invocarPlugin } from '../shell/host';
import { host } from '../shell/comandosHost';

export type Linha = Record<string, unknown>;
export type ValorSql = null | number | string | number[] | Uint8Array | bigint;
export interface ResultadoExecucao {
  rowsAffected: number;
  lastInsertId: number;
}

/** The database primitives, one per host command or SQL plugin command. */
export interface MotorSql {
  readonly dentroDoHost: boolean;
  databaseUrl(): Promise<string>;
  carregar(db: string): Promise<unknown>;
  select(db: string, sql: string, valores: unknown[]): Promise<Linha[]>;
  execute(db: string, sql: string, valores: unknown[]): Promise<ResultadoExecucao>;
  transacaoIniciar(): Promise<unknown>;
  transacaoExecutar(sql: string, params: unknown[]): Promise<ResultadoExecucao>;
  transacaoConsultar(sql: string, params: unknown[]): Promise<Linha[]>;
  transacaoConfirmar(): Promise<unknown>;
  transacaoDesfazer(): Promise<unknown>;
  /**
   * Several session commands in one call (start, statements, commit); one answer per
   * statement. Optional: without it an atomic group makes one call per statement.
   */
  transacaoLote?(instrucoes: InstrucaoDoLote[], iniciar: boolean, confirmar: boolean): Promise<RespostaDoLote[]>;
  executeSqlGz(gz: Uint8Array): Promise<unknown>;
}

export interface InstrucaoDoLote {
  sql: string;
  params: unknown[];
  /** A query: the answer is its rows. */
  linhas?: boolean;
}
export type RespostaDoLote = { ok: unknown } | { erro: string };

/** Host commands of the picture and logo store. */
export interface ArquivosHost {
  imgListar(produtoId: number): Promise<string[]>;
  imgLer(produtoId: number, arquivo: string): Promise<string>;
  imgBaixar(produtoId: number, arquivo: string, url: string): Promise<unknown>;
  imgRenomear(produtoId: number, de: string, para: string): Promise<unknown>;
  imgRemover(produtoId: number, arquivo: string): Promise<unknown>;
  imgRemoverProduto(produtoId: number): Promise<unknown>;
  imgProdutosComPasta(): Promise<number[]>;
  logoBaixar(url: string): Promise<unknown>;
  logoLer(): Promise<string>;
}

export type Autorizacao =
  | { tipo: 'nenhum' }
  | { tipo: 'bearer'; token: string }
  | { tipo: 'basic'; user: string; senha: string }
  | { tipo: 'sha256'; dataAuth?: string };

export interface OpcoesPedido {
  method?: string;
  body?: unknown;
  auth: Autorizacao;
  headers?: Record<string, string>;
  params?: Record<string, string | number>;
  baseUrl?: string;
  timeoutMs?: number;
}

export interface ResultadoApi<T = unknown> {
  error: boolean;
  msg: string;
  statusCode: number;
  data: T;
  typeData: 'array' | 'object';
  corpo?: Record<string, unknown>;
  duplicada?: boolean;
}

/** The request builder of the ERP API (terminal-signed routes). */
export interface ClienteHttp {
  fetchRaw(caminho: string, opcoes: OpcoesPedido): Promise<Response>;
  fetch<T = unknown>(caminho: string, opcoes: OpcoesPedido): Promise<ResultadoApi<T>>;
  /** Signs ahead, in one call, requests about to be sent (optional: a client may sign each). */
  anteciparAssinaturas?(pedidos: Array<{ caminho: string; opcoes: OpcoesPedido }>): Promise<void>;
}

export interface RegistroLog {
  boot(contexto: string, mensagem: unknown): void;
  general(contexto: string, mensagem: unknown): void;
  request(contexto: string, mensagem: unknown): void;
  evento(contexto: string, mensagem: unknown): void;
}

/** One entry of the start-up event list shown on the login screen. */
export interface EventoInicializacao {
  chave: string;
  tipo: 'passo' | 'ok' | 'erro';
  detalhe?: string;
  registros?: number;
  progresso?: { baixado: number; total?: number };
}

export interface Ambiente {
  motor: MotorSql;
  arquivos: ArquivosHost;
  http: ClienteHttp;
  log: RegistroLog;
  /** Start-up event list (login screen). */
  evento(e: EventoInicializacao): void;
  /** Id of the operator logged in, when there is one. */
  usuarioLogado(): number | undefined;
  armazenamento: { getItem(k: string): string | null; setItem(k: string, v: string): void };
}

function mensagem(m: unknown): string {
  if (m instanceof Error) return m.message;
  if (typeof m === 'string') return m;
  try {
    return JSON.stringify(m);
  } catch {
    return String(m);
  }
}

const motorDoHost: MotorSql = {
  dentroDoHost,
  databaseUrl: () => host.databaseUrl(),
  carregar: (db) => invocarPlugin('sql', 'load', { db }),
  select: (db, query, values) => invocarPlugin<Linha[]>('sql', 'select', { db, query, values }),
  execute: (db, query, values) => invocarPlugin<ResultadoExecucao>('sql', 'execute', { db, query, values }),
  transacaoIniciar: () => invocar('transacao_iniciar'),
  transacaoExecutar: (sql, params) => invocar<ResultadoExecucao>('transacao_executar', { sql, params }),
  transacaoConsultar: (sql, params) => invocar<Linha[]>('transacao_consultar', { sql, params }),
  transacaoConfirmar: () => invocar('transacao_confirmar'),
  transacaoDesfazer: () => invocar('transacao_desfazer'),
  transacaoLote: (instrucoes, iniciar, confirmar) => invocar<RespostaDoLote[]>('transacao_lote', { instrucoes, iniciar, confirmar }),
  executeSqlGz: (gz) => host.executeSqlGz(gz),
};

const semCliente: ClienteHttp = {
  fetchRaw: () => Promise.reject(new Error('cliente da API não configurado')),
  fetch: () => Promise.reject(new Error('cliente da API não configurado')),
};

const memoria = new Map<string, string>();

function armazenamentoPadrao(): Ambiente['armazenamento'] {
  if (typeof localStorage !== 'undefined') return localStorage;
  return { getItem: (k) => memoria.get(k) ?? null, setItem: (k, v) => void memoria.set(k, v) };
}

const logConsole: RegistroLog = {
  boot: (c, m) => console.info(`[inicializacao] ${c} | ${mensagem(m)}`),
  general: (c, m) => console.info(`[geral] ${c} | ${mensagem(m)}`),
  request: (c, m) => console.info(`[requisicao] ${c} | ${mensagem(m)}`),
  evento: (c, m) => console.info(`[eventos] ${c} | ${mensagem(m)}`),
};

let atual: Ambiente = {
  motor: motorDoHost,
  arquivos: host,
  http: semCliente,
  log: logConsole,
  evento: () => {},
  usuarioLogado: () => undefined,
  armazenamento: armazenamentoPadrao(),
};

/** The wiring in force. */
export function ambiente(): Ambiente {
  return atual;
}

/** Replaces parts of the wiring (the page at start-up, tests per case). */
export function configurarDados(parcial: Partial<Ambiente>): void {
  atual = { ...atual, ...parcial };
}

export { mensagem as textoDoErro };
