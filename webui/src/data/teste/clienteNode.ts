// A plain-Node client of the ERP API for tests and tools that run outside the page:
// same options and result record as the page's request builder, signing delegated
// to a function (the host's passaporte_auth in serve mode, or a local HMAC).
import { createHash, createHmac, randomUUID } from 'node:crypto';
import type { ClienteHttp, OpcoesPedido, ResultadoApi } from '../ambiente';
import { criarAssinaturasAntecipadas, type AssinarLote } from '../../api/assinaturasAntecipadas';

export type Assinar = (metodo: string, caminho: string, corpo: string) => Promise<string>;

/** The terminal signature the stand-in ERP checks, computed locally. */
export function assinaturaLocal(chave: string): Assinar {
  return async (metodo, caminho, corpo) => {
    const ts = String(Math.floor(Date.now() / 1000));
    const nonce = randomUUID();
    const canonico = ['pdv', metodo.toUpperCase(), caminho, ts, nonce, createHash('sha256').update(corpo).digest('hex')].join('\n');
    const sig = createHmac('sha256', Buffer.from(chave, 'ascii')).update(canonico, 'utf8').digest('hex');
    return `HMAC key_id=pdv, ts=${ts}, nonce=${nonce}, sig=${sig}`;
  };
}

/**
 * Whether a fetch failed on a kept-alive connection the other side had closed while it sat
 * idle (the request never reached the server). A client that blocked its event loop for
 * longer than the server's keep-alive wait (a large body being encoded) reuses such a
 * connection before noticing it closed; a browser sends the request again on a new one.
 */
export function conexaoFechadaAntes(e: unknown): boolean {
  const causa = (e as { cause?: { code?: string } } | null)?.cause;
  return e instanceof TypeError && ['EPIPE', 'ECONNRESET', 'UND_ERR_SOCKET'].includes(causa?.code ?? '');
}

async function textoDeErro(r: Response): Promise<{ msg: string; corpo?: Record<string, unknown> }> {
  const texto = await r.text().catch(() => '');
  try {
    const v = JSON.parse(texto) as unknown;
    if (v && typeof v === 'object' && !Array.isArray(v)) {
      const o = v as Record<string, unknown>;
      const msg = typeof o.error === 'string' && o.error ? o.error : typeof o.msg === 'string' && o.msg ? o.msg : `Erro ${r.status}`;
      return { msg, corpo: o };
    }
  } catch {
    // not JSON
  }
  return { msg: `Erro ${r.status}` };
}

export function clienteNode(base: string, assinar?: Assinar, assinarLote?: AssinarLote): ClienteHttp {
  const antecipadas = assinarLote ? criarAssinaturasAntecipadas(assinarLote) : null;
  const urlDe = (caminho: string, op: OpcoesPedido) => {
    const qs = op.params ? `?${new URLSearchParams(Object.entries(op.params).map(([k, v]) => [k, String(v)]))}` : '';
    return (op.baseUrl ?? base) + caminho + qs;
  };
  const fetchRaw = async (caminho: string, op: OpcoesPedido): Promise<Response> => {
    const metodo = op.method ?? 'GET';
    const corpo = op.body === undefined || op.body === null ? undefined : JSON.stringify(op.body);
    const url = urlDe(caminho, op);
    const cab: Record<string, string> = {};
    if (op.auth.tipo === 'sha256') {
      if (!assinar) throw new Error('cliente sem assinatura do terminal');
      const u = new URL(url);
      const assinado = u.pathname + u.search;
      cab.Authorization = antecipadas?.tirar(metodo, assinado, corpo ?? '') ?? (await assinar(metodo, assinado, corpo ?? ''));
    } else if (op.auth.tipo === 'bearer') cab.Authorization = `Bearer ${op.auth.token}`;
    Object.assign(cab, op.headers ?? {});
    if (corpo !== undefined) cab['Content-Type'] = 'application/json';
    const pedido = () => fetch(url, { method: metodo, body: corpo, headers: cab, signal: AbortSignal.timeout(op.timeoutMs ?? 15_000) });
    return pedido().catch((e) => {
      if (conexaoFechadaAntes(e)) return pedido();
      throw e;
    });
  };
  return {
    fetchRaw,
    async anteciparAssinaturas(pedidos) {
      if (!antecipadas) return;
      await antecipadas.antecipar(
        pedidos
          .filter(({ opcoes: op }) => op.auth.tipo === 'sha256' && op.auth.dataAuth === undefined)
          .map(({ caminho, opcoes: op }) => {
            const u = new URL(urlDe(caminho, op));
            return { metodo: op.method ?? 'GET', caminho: u.pathname + u.search, corpo: op.body === undefined || op.body === null ? '' : JSON.stringify(op.body) };
          }),
      );
    },
    async fetch<T>(caminho: string, op: OpcoesPedido): Promise<ResultadoApi<T>> {
      let r: Response;
      try {
        r = await fetchRaw(caminho, op);
      } catch (e) {
        const msg = (e as Error).name === 'TimeoutError' ? `O servidor não respondeu em ${Math.round((op.timeoutMs ?? 15_000) / 1000)} s.` : (e as Error).message;
        return { error: true, msg, statusCode: 0, data: {} as T, typeData: 'object' };
      }
      if (!r.ok) {
        const { msg, corpo } = await textoDeErro(r);
        return { error: true, msg, statusCode: r.status, data: {} as T, typeData: 'object', corpo };
      }
      const texto = r.status === 204 || r.status === 205 ? '' : await r.text();
      const data = (texto.trim() ? JSON.parse(texto) : {}) as T;
      return { error: false, msg: '', statusCode: r.status, data, typeData: Array.isArray(data) ? 'array' : 'object' };
    },
  };
}
