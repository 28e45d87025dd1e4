// The terminal's daily log files: listing, reading, the search with its highlighting, and
// one day's folder zipped and sent to the ERP's support. Text helpers are pure; the
// sending takes its outside parts as arguments so it can be tested against real ones.
import { TEMPO_LOG_MS, rotasPdv, servidorHttp } from '../../api';
import type { ResultadoApi } from '../../api';
import { host, type PastaDeLog, type ZipDeLog } from '../../shell/comandosHost';
import { dentroDoHost } from '../../shell/host';
import { logUi } from '../../shell/log';
import { lojaOperador } from '../../shell/sessao';
import { versaoExibida } from '../../shell/versao';
import { t } from '../../i18n';
import { pdvHelper } from '../../session/terminal';

/** The largest zip the server takes: 10 MiB. */
export const LIMITE_ZIP = 10 * 1024 * 1024;

const dois = (n: number) => String(Math.trunc(n)).padStart(2, '0');

/** "2026-03-10" → "10/03/2026" (anything else as it came). */
export function dataExibida(dia: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dia);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : dia;
}

/** File size for the listing: bytes, then KB and MB with one decimal and a comma. */
export function tamanhoExibido(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const kb = bytes / 1024;
  if (kb < 1024) return `${kb.toFixed(1).replace('.', ',')} KB`;
  return `${(kb / 1024).toFixed(1).replace('.', ',')} MB`;
}

/**
 * The day at local midnight with its UTC offset, e.g. "2026-03-10T00:00:00-03:00".
 * `fusoMinutos` is the offset east of UTC (Brazil: -180).
 */
export function dataLog(dia: string, fusoMinutos: number): string {
  const sinal = fusoMinutos < 0 ? '-' : '+';
  const abs = Math.abs(fusoMinutos);
  return `${dia}T00:00:00${sinal}${dois(abs / 60)}:${dois(abs % 60)}`;
}

/** `dataLog` with this machine's offset at that day's midnight. */
export function dataLogLocal(dia: string): string {
  const [a, m, d] = dia.split('-').map(Number);
  return dataLog(dia, -new Date(a, m - 1, d).getTimezoneOffset());
}

/** The lines holding the search text, ignoring case; every line without search text. */
export function linhasComTexto(texto: string, busca: string): string[] {
  const linhas = texto.split(/\r?\n/);
  const b = busca.toLocaleLowerCase();
  return b ? linhas.filter((l) => l.toLocaleLowerCase().includes(b)) : linhas;
}

export type Trecho = { texto: string; destaque: boolean };

/** A line cut around each occurrence of the search text (ignoring case), for highlighting. */
export function trechos(linha: string, busca: string): Trecho[] {
  if (!busca) return [{ texto: linha, destaque: false }];
  const baixa = linha.toLocaleLowerCase();
  const b = busca.toLocaleLowerCase();
  const out: Trecho[] = [];
  let i = 0;
  for (let j = baixa.indexOf(b); j >= 0; j = baixa.indexOf(b, i)) {
    if (j > i) out.push({ texto: linha.slice(i, j), destaque: false });
    out.push({ texto: linha.slice(j, j + b.length), destaque: true });
    i = j + b.length;
  }
  if (i < linha.length) out.push({ texto: linha.slice(i), destaque: false });
  return out;
}

export function base64ParaBytes(b64: string): Uint8Array<ArrayBuffer> {
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

export type ContextoDoEnvio = {
  dia: string;
  zip: ZipDeLog;
  terminal: { id: unknown; apelido: unknown } | null;
  usuarioId?: number | null;
  versao: string;
  sistema: string | null;
  agora: Date;
  dataLog: string;
};

/** The multipart body of one day's upload. */
export function corpoDoEnvio(c: ContextoDoEnvio): FormData {
  const f = new FormData();
  f.append('arquivo', new Blob([base64ParaBytes(c.zip.base64)], { type: 'application/zip' }), `logs-${c.dia}.zip`);
  f.append('md5', c.zip.md5);
  f.append('data_log', c.dataLog);
  f.append('versao_pdv', c.versao);
  if (c.usuarioId !== undefined && c.usuarioId !== null) f.append('usuario_id', String(c.usuarioId));
  f.append(
    'dados',
    JSON.stringify({
      pasta: c.dia,
      arquivos: c.zip.arquivos.length,
      bytes: c.zip.bytes,
      terminal: c.terminal,
      sistema: c.sistema,
      enviado_em: c.agora.toISOString(),
    }),
  );
  return f;
}

export type DependenciasDoEnvio = {
  terminal: () => Promise<Record<string, unknown> | undefined>;
  zipar: (dia: string) => Promise<ZipDeLog>;
  postar: (token: string, corpo: FormData) => Promise<ResultadoApi<unknown>>;
  usuarioId: () => number | null | undefined;
  sistema: () => string | null;
  agora: () => Date;
  evento: (contexto: string, mensagem: string) => void;
};

const padrao: DependenciasDoEnvio = {
  terminal: () => pdvHelper.obter(),
  zipar: (dia) => host.logsZipar(dia),
  postar: (token, corpo) => servidorHttp.fetch(rotasPdv.LOG(token), { method: 'POST', body: corpo, auth: { tipo: 'sha256' }, timeoutMs: TEMPO_LOG_MS }),
  usuarioId: () => lojaOperador.obter()?.usuarioId,
  sistema: () => (typeof navigator !== 'undefined' && navigator.userAgent ? navigator.userAgent : null),
  agora: () => new Date(),
  evento: (c, m) => void logUi.evento(c, m),
};

const textoDe = (v: unknown) => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

/** Sends one day's folder to support; answers the ticket number (0 when the server gave none). */
export async function enviarDia(dia: string, dep: DependenciasDoEnvio = padrao): Promise<number> {
  const registro = await dep.terminal();
  const token = textoDe(registro?.token);
  if (!token) throw new Error(t('logs.envio.semRegistro'));
  const zip = await dep.zipar(dia);
  if (zip.bytes > LIMITE_ZIP) throw new Error(t('logs.envio.grande'));
  const corpo = corpoDoEnvio({
    dia,
    zip,
    terminal: registro ? { id: registro.id ?? null, apelido: registro.apelido ?? null } : null,
    usuarioId: dep.usuarioId(),
    versao: versaoExibida,
    sistema: dep.sistema(),
    agora: dep.agora(),
    dataLog: dataLogLocal(dia),
  });
  const r = await dep.postar(token, corpo);
  if (r.error) throw new Error(r.msg || t('logs.envio.falhou'));
  const dados = r.data && typeof r.data === 'object' ? (r.data as Record<string, unknown>) : {};
  const id = Number(dados.id);
  const numero = Number.isFinite(id) && id > 0 ? id : 0;
  dep.evento('logs/envio', `pasta ${dia} enviada ao suporte (nº ${numero || '-'})`);
  return numero;
}

export const logsDoTerminal = {
  async listar(): Promise<PastaDeLog[]> {
    if (!dentroDoHost) return [];
    return host.logsListar();
  },
  ler: (dia: string, arquivo: string) => host.logLer(dia, arquivo),
  abrirPasta: () => host.abrirPastaLogs(),
  enviarDia: (dia: string) => enviarDia(dia),
};
