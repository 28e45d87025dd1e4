// Operator calls to the ERP: bearer token from erpAuth, release-protocol retry from
// servidorHttp, and a result record that never throws.
import { servidorHttp, resultadoDaResposta, contextoDe, type Parametros } from './servidorHttp';
import { erpAuth } from './erpAuth';
import { falha, type ResultadoApi } from './resultado';

export type OpcoesErpApi = { headers?: Record<string, string>; params?: Parametros; timeoutMs?: number };

async function chamar<T>(metodo: string, caminho: string, body: unknown, op: OpcoesErpApi = {}): Promise<ResultadoApi<T>> {
  try {
    const token = await erpAuth.obterToken();
    const r = await servidorHttp.fetchRaw(caminho, {
      method: metodo,
      body,
      auth: { tipo: 'bearer', token },
      headers: op.headers,
      params: op.params,
      timeoutMs: op.timeoutMs,
    });
    return await resultadoDaResposta<T>(r, contextoDe(metodo, caminho), true);
  } catch (e) {
    return falha<T>(0, e instanceof Error ? e.message : String(e));
  }
}

export const erpApi = {
  get: <T = unknown>(caminho: string, op?: OpcoesErpApi) => chamar<T>('GET', caminho, undefined, op),
  post: <T = unknown>(caminho: string, body?: unknown, op?: OpcoesErpApi) => chamar<T>('POST', caminho, body, op),
  put: <T = unknown>(caminho: string, body?: unknown, op?: OpcoesErpApi) => chamar<T>('PUT', caminho, body, op),
  delete: <T = unknown>(caminho: string, op?: OpcoesErpApi) => chamar<T>('DELETE', caminho, undefined, op),
  upload: <T = unknown>(caminho: string, formData: FormData, headers?: Record<string, string>) =>
    chamar<T>('POST', caminho, formData, { headers }),
};

const esperar = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Repeats a call while the server says the request is a duplicate: 4 tries, 1.5 s apart. */
export async function repetirSeDuplicada<T>(
  chamada: () => Promise<ResultadoApi<T>>,
  tentativas = 4,
  intervaloMs = 1500,
): Promise<ResultadoApi<T>> {
  let r = await chamada();
  for (let i = 1; i < tentativas && r.duplicada; i++) {
    await esperar(intervaloMs);
    r = await chamada();
  }
  return r;
}
