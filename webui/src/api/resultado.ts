// The result record every API call answers (never an exception), and its unwrapping.

export type ResultadoApi<T = unknown> = {
  error: boolean;
  msg: string;
  /** HTTP status; 0 when no response arrived. */
  statusCode: number;
  data: T;
  typeData: 'array' | 'object';
  /** On an HTTP error, the decoded JSON body when it is an object. */
  corpo?: Record<string, unknown>;
  /** erpApi only: the server says this request was already registered. */
  duplicada?: boolean;
};

export function sucesso<T>(statusCode: number, data: T): ResultadoApi<T> {
  return { error: false, msg: '', statusCode, data, typeData: Array.isArray(data) ? 'array' : 'object' };
}

export function falha<T = unknown>(statusCode: number, msg: string, corpo?: Record<string, unknown>): ResultadoApi<T> {
  const r: ResultadoApi<T> = { error: true, msg, statusCode, data: {} as T, typeData: 'object' };
  if (corpo) r.corpo = corpo;
  return r;
}

/** For callers that prefer exceptions: the data, or an error with the result's text. */
export function desembrulhar<T>(r: ResultadoApi<T>): T {
  if (r.error) throw new Error(r.msg || `Erro ${r.statusCode}`);
  return r.data;
}

export const ehObjeto = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** The error text of a failed answer: its `error`, else its `msg`, else "Erro <status>". */
export function textoDeErro(status: number, corpo: unknown): string {
  if (ehObjeto(corpo)) {
    for (const campo of ['error', 'msg']) {
      const v = corpo[campo];
      if (typeof v === 'string' && v.trim()) return v;
    }
  }
  return `Erro ${status}`;
}

/** JSON text to a value; `undefined` when the text is not JSON. */
export function lerJson(texto: string): { ok: true; valor: unknown } | { ok: false; erro: Error } {
  try {
    return { ok: true, valor: JSON.parse(texto) as unknown };
  } catch (e) {
    return { ok: false, erro: e instanceof Error ? e : new Error(String(e)) };
  }
}

/** Log texts keep only the first 8 characters of every UUID. */
export function encurtarUuids(texto: string): string {
  return texto.replace(/\b([0-9a-fA-F]{8})-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b/g, '$1…');
}

/** Operator-typed header values: Latin-1 printable only, whitespace folded, trimmed. */
export function limparCabecalho(valor: string): string {
  return valor
    .replace(/[^\u0020-\u007E\u00A0-\u00FF]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}
