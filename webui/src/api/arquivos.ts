// Outside files: downloading what the server points to, uploading a file to the ERP's
// storage, and fetching PDFs the server renders.
import { servidorHttp } from './servidorHttp';
import { erpAuth } from './erpAuth';
import { rotasAuth } from './rotasApi';
import type { ResultadoApi } from './resultado';

export type ArquivoBaixado = { nome: string; tipo: string; bytes: Uint8Array };

/** File name of an absolute URL: the last path segment, "imagem.<ext>" when empty. */
export function nomeDoArquivo(url: string): string {
  const semQuery = url.split('?')[0].split('#')[0];
  const ultimo = decodeURIComponent(semQuery.split('/').pop() ?? '');
  if (ultimo) return ultimo;
  return `imagem.${extensaoDe(semQuery)}`;
}

export function extensaoDe(texto: string): string {
  const ultimo = texto.split('/').pop() ?? '';
  const i = ultimo.lastIndexOf('.');
  return i >= 0 && i < ultimo.length - 1 ? ultimo.slice(i + 1) : 'jpg';
}

/** Downloads an absolute URL without authorisation. */
export async function baixarArquivo(url: string): Promise<ArquivoBaixado> {
  const r = await servidorHttp.fetchRaw(url, { baseUrl: '', auth: { tipo: 'nenhum' } });
  if (!r.ok) throw new Error(`Erro ${r.status}`);
  const bytes = new Uint8Array(await r.arrayBuffer());
  return { nome: nomeDoArquivo(url), tipo: r.headers.get('Content-Type') || 'image/jpeg', bytes };
}

export type ArquivoEnviado = { id: number; url: string } & Record<string, unknown>;

/** Uploads a file to the ERP's storage ("images" for pictures). */
export async function enviarArquivo(arquivo: Blob, nome: string, bucket = 'images'): Promise<ResultadoApi<ArquivoEnviado>> {
  const form = new FormData();
  form.append('file', arquivo, nome);
  let token: string;
  try {
    token = await erpAuth.obterToken();
  } catch (e) {
    return { error: true, msg: e instanceof Error ? e.message : String(e), statusCode: 0, data: {} as ArquivoEnviado, typeData: 'object' };
  }
  return servidorHttp.fetch<ArquivoEnviado>(rotasAuth.FILE_UPLOAD, {
    method: 'POST',
    body: form,
    auth: { tipo: 'bearer', token },
    headers: { bucketaws: bucket, 'File-name': nome },
  });
}

/** A PDF the server renders (GET, or POST when a body is given); throws the server's text on failure. */
export async function obterPdf(caminho: string, op: { body?: unknown; headers?: Record<string, string> } = {}): Promise<Blob> {
  const token = await erpAuth.obterToken();
  const r = await servidorHttp.fetchRaw(caminho, {
    method: op.body === undefined ? 'GET' : 'POST',
    body: op.body,
    auth: { tipo: 'bearer', token },
    headers: op.headers,
  });
  if (!r.ok) {
    const texto = (await r.text().catch(() => '')).trim();
    throw new Error(texto || 'Não foi possível gerar o documento.');
  }
  return new Blob([await r.arrayBuffer()], { type: 'application/pdf' });
}
