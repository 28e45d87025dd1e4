// Low-level request builder for the ERP API: base URL, authorisation headers (signed by
// the host where required), body encoding, time-out and the logging of failures.
import { host } from '../shell/comandosHost';
import { logUi } from '../shell/log';
import { t } from '../i18n';
import { urlDaApi } from './implantacao';
import { criarAssinaturasAntecipadas, type PedidoDeAssinatura } from './assinaturasAntecipadas';
import { protocolosDeLiberacao, chaveDeRota, caminhoLimpo } from './protocolosDeLiberacao';
import { ehObjeto, encurtarUuids, falha, lerJson, sucesso, textoDeErro, type ResultadoApi } from './resultado';

export type Autorizacao =
  | { tipo: 'nenhum' }
  | { tipo: 'bearer'; token: string }
  | { tipo: 'basic'; user: string; senha: string }
  | { tipo: 'sha256'; dataAuth?: string };

export type ValorDeParametro = string | number | boolean | null | undefined;
export type Parametros = Record<string, ValorDeParametro> | [string, ValorDeParametro][];

export type OpcoesRequisicao = {
  method?: string;
  body?: unknown;
  auth: Autorizacao;
  headers?: Record<string, string>;
  params?: Parametros;
  baseUrl?: string;
  timeoutMs?: number;
};

export const TEMPO_PADRAO_MS = 15000;

/** The host commands that sign terminal requests (replaceable in tests). */
export type Assinador = {
  passaporteAuth(metodo: string, caminho: string, corpo: string): Promise<string>;
  /** Several at once; without it requests are signed one by one. */
  passaporteAuthLote?(pedidos: PedidoDeAssinatura[]): Promise<string[]>;
  wbSignature(dataAuth: string): Promise<string>;
  canalToken(): Promise<string>;
};

let assinador: Assinador = {
  passaporteAuth: (m, c, b) => host.passaporteAuth(m, c, b),
  passaporteAuthLote: (p) => host.passaporteAuthLote(p),
  wbSignature: (d) => host.wbSignature(d),
  canalToken: () => host.canalToken(),
};

const antecipadas = criarAssinaturasAntecipadas((p) => assinador.passaporteAuthLote?.(p) ?? Promise.resolve([]));

export function definirAssinador(a: Assinador): void {
  assinador = a;
}

const ehMultipart = (v: unknown): v is FormData => typeof FormData !== 'undefined' && v instanceof FormData;

/** Query string in order, standard URL encoding; empty values (null/undefined) are left out. */
export function montarQuery(params?: Parametros): string {
  if (!params) return '';
  const pares = Array.isArray(params) ? params : Object.entries(params);
  const q = new URLSearchParams();
  for (const [k, v] of pares) if (v !== undefined && v !== null) q.append(k, String(v));
  return q.toString();
}

export function montarUrl(base: string, caminho: string, params?: Parametros): string {
  const q = montarQuery(params);
  const url = base + caminho;
  if (!q) return url;
  return url + (url.includes('?') ? '&' : '?') + q;
}

/** Path and query of the final URL, as the terminal signature covers them. */
export function caminhoAssinado(url: string, caminho: string): string {
  try {
    const u = new URL(url);
    return u.pathname + u.search;
  } catch {
    return caminho;
  }
}

function base64Utf8(texto: string): string {
  const bytes = new TextEncoder().encode(texto);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin);
}

/** The headers an authorisation descriptor produces. */
export async function cabecalhosDeAutorizacao(
  auth: Autorizacao,
  metodo: string,
  url: string,
  caminho: string,
  corpoJson: string | undefined,
): Promise<Record<string, string>> {
  switch (auth.tipo) {
    case 'nenhum':
      return {};
    case 'bearer':
      return { Authorization: `Bearer ${auth.token}` };
    case 'basic':
      return { Authorization: `Basic ${base64Utf8(`${auth.user}:${auth.senha}`)}` };
    case 'sha256':
      if (auth.dataAuth !== undefined)
        return { 'wb-signature': await assinador.wbSignature(auth.dataAuth), 'data-auth': auth.dataAuth };
    {
      const assinado = caminhoAssinado(url, caminho);
      return { Authorization: antecipadas.tirar(metodo, assinado, corpoJson ?? '') ?? (await assinador.passaporteAuth(metodo, assinado, corpoJson ?? '')) };
    }
  }
}

type Preparado = { url: string; metodo: string; corpo: BodyInit | undefined; cabecalhos: Headers; timeoutMs: number };

async function preparar(caminho: string, op: OpcoesRequisicao, jsonSempre: boolean): Promise<Preparado> {
  const base = op.baseUrl ?? (await urlDaApi());
  const metodo = op.method ?? 'GET';
  let corpo: BodyInit | undefined;
  let corpoJson: string | undefined;
  const multipart = ehMultipart(op.body);
  if (op.body === undefined || op.body === null) corpo = undefined;
  else if (multipart) corpo = op.body as FormData;
  else corpo = corpoJson = JSON.stringify(op.body);
  const url = montarUrl(base, caminho, op.params);
  const cabecalhos = new Headers(await cabecalhosDeAutorizacao(op.auth, metodo, url, caminho, corpoJson));
  for (const [k, v] of Object.entries(op.headers ?? {})) cabecalhos.set(k, v);
  if (corpoJson !== undefined || (jsonSempre && !multipart)) cabecalhos.set('Content-Type', 'application/json');
  return { url, metodo, corpo, cabecalhos, timeoutMs: op.timeoutMs ?? TEMPO_PADRAO_MS };
}

function enviar(p: Preparado, extras?: Record<string, string>): Promise<Response> {
  const cabecalhos = new Headers(p.cabecalhos);
  for (const [k, v] of Object.entries(extras ?? {})) cabecalhos.set(k, v);
  return fetch(p.url, { method: p.metodo, body: p.corpo, headers: cabecalhos, signal: AbortSignal.timeout(p.timeoutMs) });
}

export const contextoDe = (metodo: string | undefined, caminho: string) => encurtarUuids(`${metodo ?? 'GET'} ${caminho}`);

function cabecalhoLiberacao(p: Preparado, caminho: string): Record<string, string> {
  const proprio = p.cabecalhos.get('liberacao');
  const cache = protocolosDeLiberacao.protocoloPara(p.metodo, caminho, Date.now());
  const partes = [proprio, cache].filter((v): v is string => !!v);
  return partes.length ? { liberacao: partes.join(',') } : {};
}

// A guarded route answers 403 with `permissao.liberavel`: a supervisor's release gives a
// protocol, and the request goes once more with it.
async function enviarComLiberacao(p: Preparado, caminho: string): Promise<Response> {
  const enviado = protocolosDeLiberacao.protocoloPara(p.metodo, caminho, Date.now());
  const primeira = await enviar(p, cabecalhoLiberacao(p, caminho));
  if (primeira.status !== 403) return primeira;
  let corpo: unknown;
  try {
    corpo = await primeira.clone().json();
  } catch {
    return primeira;
  }
  const perm = ehObjeto(corpo) ? corpo.permissao : undefined;
  if (!ehObjeto(perm) || perm.liberavel !== true || !perm.metodo || !perm.url) return primeira;
  const c = corpo as Record<string, unknown>;
  const pedido = {
    metodo: String(perm.metodo).toLowerCase(),
    url: String(perm.url),
    caminho: caminhoLimpo(typeof c.caminho === 'string' && c.caminho ? c.caminho : caminho),
    msg: typeof c.msg === 'string' && c.msg ? c.msg : 'Sem permissão',
  };
  // A release granted to a concurrent caller while this request was on its way is used
  // as is, so one refusal never asks the supervisor twice.
  const atual = protocolosDeLiberacao.protocoloPara(p.metodo, caminho, Date.now());
  let protocolo: string;
  if (atual && atual !== enviado) protocolo = atual;
  else {
    protocolosDeLiberacao.descartar(p.metodo, caminho);
    const resposta = await protocolosDeLiberacao.pedir(pedido);
    if (!resposta) return primeira;
    protocolosDeLiberacao.guardar(p.metodo, caminho, resposta);
    protocolo = resposta.protocolo;
  }
  const proprio = p.cabecalhos.get('liberacao');
  return enviar(p, { liberacao: [proprio, protocolo].filter(Boolean).join(',') });
}

async function fetchRawInterno(caminho: string, op: OpcoesRequisicao, jsonSempre: boolean): Promise<Response> {
  const contexto = contextoDe(op.method, caminho);
  try {
    const p = await preparar(caminho, op, jsonSempre);
    return op.auth.tipo === 'bearer' ? await enviarComLiberacao(p, caminho) : await enviar(p);
  } catch (e) {
    void logUi.request(contexto, e instanceof Error ? encurtarUuids(e.message) : e);
    throw e;
  }
}

const ehTempoEsgotado = (e: unknown) =>
  e instanceof Error && (e.name === 'TimeoutError' || /timed out/i.test(e.message));
const ehSemRede = (e: unknown) =>
  e instanceof Error && /failed to fetch|load failed|networkerror|network error|fetch failed/i.test(e.message);

/** Display text of a request that got no answer. */
export function textoDeFalhaDeRede(e: unknown, timeoutMs: number): string {
  if (ehTempoEsgotado(e)) return t('erpOffline.tempoEsgotado', { segundos: Math.round(timeoutMs / 1000) });
  if (ehSemRede(e)) return t('erpOffline.semConexao');
  return e instanceof Error ? e.message : String(e);
}

/**
 * Turns an HTTP answer into a result record, logging failures under `contexto`.
 * `erpApi` marks `duplicada` and reports an unreadable success body with status 0.
 */
export async function resultadoDaResposta<T>(r: Response, contexto: string, comoErpApi = false): Promise<ResultadoApi<T>> {
  if (!r.ok) {
    const texto = await r.text().catch(() => '');
    const lido = lerJson(texto);
    const corpo = lido.ok && ehObjeto(lido.valor) ? lido.valor : undefined;
    const msg = textoDeErro(r.status, lido.ok ? lido.valor : undefined);
    void logUi.request(contexto, encurtarUuids(`${r.status} — ${msg}`));
    const res = falha<T>(r.status, msg, corpo);
    if (comoErpApi && corpo?.duplicada === true) res.duplicada = true;
    return res;
  }
  if (r.status === 204 || r.status === 205) return sucesso(r.status, {} as T);
  const texto = await r.text();
  // An empty 2xx body is a success without data, not an unreadable answer.
  if (texto.trim() === '') return sucesso(r.status, {} as T);
  const lido = lerJson(texto);
  if (!lido.ok) {
    void logUi.request(contexto, `resposta ilegível — ${lido.erro.message}`);
    return comoErpApi ? falha<T>(0, lido.erro.message) : falha<T>(r.status, 'O servidor respondeu num formato inesperado.');
  }
  return sucesso(r.status, lido.valor as T);
}

export const servidorHttp = {
  /** Sends the request and answers the raw response; throws when none arrives. */
  fetchRaw(caminho: string, op: OpcoesRequisicao): Promise<Response> {
    return fetchRawInterno(caminho, op, false);
  },

  /** Like fetchRaw but answers a result record and never throws. */
  async fetch<T = unknown>(caminho: string, op: OpcoesRequisicao): Promise<ResultadoApi<T>> {
    let r: Response;
    try {
      r = await fetchRawInterno(caminho, op, true);
    } catch (e) {
      return falha<T>(0, textoDeFalhaDeRede(e, op.timeoutMs ?? TEMPO_PADRAO_MS));
    }
    return resultadoDaResposta<T>(r, contextoDe(op.method, caminho));
  },

  /**
   * Signs ahead, in one host call, requests about to be sent (their own `fetch` then
   * finds the signature); requests not signed by `passaporte_auth` are left alone.
   */
  async anteciparAssinaturas(pedidos: Array<{ caminho: string; opcoes: OpcoesRequisicao }>): Promise<void> {
    if (!assinador.passaporteAuthLote) return;
    const lista: PedidoDeAssinatura[] = [];
    for (const { caminho, opcoes: op } of pedidos) {
      if (op.auth.tipo !== 'sha256' || op.auth.dataAuth !== undefined || ehMultipart(op.body)) continue;
      const url = montarUrl(op.baseUrl ?? (await urlDaApi()), caminho, op.params);
      const corpo = op.body === undefined || op.body === null ? '' : JSON.stringify(op.body);
      lista.push({ metodo: op.method ?? 'GET', caminho: caminhoAssinado(url, caminho), corpo });
    }
    await antecipadas.antecipar(lista);
  },

  /** The `wb_signature` text for `dataAuth`. */
  assinarSha256(dataAuth: string): Promise<string> {
    return assinador.wbSignature(dataAuth);
  },

  /** The terminal's channel token. */
  canalToken(): Promise<string> {
    return assinador.canalToken();
  },
};

export { chaveDeRota };
