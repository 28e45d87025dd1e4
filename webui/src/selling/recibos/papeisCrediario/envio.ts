// Sending the crediário papers: A4 PDFs to the A4 printer of conf.ini, the
// acknowledgement to the receipt printer when the terminal prints it there. Every
// outcome becomes a toast and a log line; nothing here throws.
import { t } from '../../../i18n';
import { aviso } from '../../../shell/avisos';
import { host } from '../../../shell/comandosHost';
import { logUi } from '../../../shell/log';
import { impressao as impressaoPadrao, type Impressao } from '../impressao';
import { base64ParaBytes, logoParaPdf } from '../logo';
import { confissaoCupom } from './confissaoCupom';
import { gerarConfissaoA4 } from './confissaoA4';
import type { EmpresaRecibo } from '../pecas';
import type { Confissao } from './tipos';

export type Desfecho = 'impresso' | 'semImpressora' | 'falhou';

/** What the senders use; the tests hand in their own printer and sinks. */
export type OpcoesEnvio = {
  impressao?: Impressao;
  log?: (contexto: string, mensagem: string) => void;
  avisar?: (tipo: 'sucesso' | 'atencao' | 'erro', mensagem: string) => void;
  /** The logo as a data URL; undefined reads it from the host. */
  logo?: string | null;
};

export function registrar(o: OpcoesEnvio, contexto: string, mensagem: string): void {
  try {
    if (o.log) o.log(contexto, mensagem);
    else void logUi.general(contexto, mensagem);
  } catch {
    // logging never stops printing
  }
}

export function avisar(o: OpcoesEnvio, tipo: 'sucesso' | 'atencao' | 'erro', mensagem: string): void {
  try {
    if (o.avisar) o.avisar(tipo, mensagem);
    else aviso[tipo](mensagem);
  } catch {
    // a toast that cannot be shown is not worth a failure
  }
}

/** The names the warnings give each paper. */
export const NOME_DO_PAPEL = {
  carne: () => t('papeisCrediario.documento.carne'),
  promissoria: () => t('papeisCrediario.documento.promissoria'),
  confissao: () => t('papeisCrediario.documento.confissao'),
};

/** The company logo for the PDFs, or null (a logo that cannot be converted is left out). */
export async function logoDosPapeis(o: OpcoesEnvio): Promise<string | null> {
  if (o.logo !== undefined) return o.logo;
  let bytes: Uint8Array;
  try {
    bytes = base64ParaBytes(await host.logoLer());
  } catch {
    return null;
  }
  if (bytes.length === 0) return null;
  try {
    return await logoParaPdf(bytes);
  } catch (e) {
    registrar(o, 'logo.converter', e instanceof Error ? e.message : String(e));
    return null;
  }
}

/** True when conf.ini names an A4 printer; otherwise warns and logs for `documento`. */
export function temA4(documento: string, o: OpcoesEnvio): boolean {
  const imp = o.impressao ?? impressaoPadrao;
  if ((imp.config().impressoraA4 ?? '').trim()) return true;
  avisar(o, 'atencao', t('impressao.crediarioSemA4', { documento }));
  registrar(o, 'papeisCrediario', `${documento}: sem IMPRESSORA_A4 no conf.ini`);
  return false;
}

/** Sends a built PDF to the A4 printer (checked with `temA4` before building). */
export async function enviarA4(bytes: Uint8Array, documento: string, titulo: string, o: OpcoesEnvio): Promise<Desfecho> {
  const imp = o.impressao ?? impressaoPadrao;
  const r = await imp.imprimirPdf(bytes, imp.config().impressoraA4, titulo);
  if (r.ok) return 'impresso';
  avisar(o, 'erro', t('papeisCrediario.falha', { documento, mensagem: r.mensagem }));
  return r.motivo === 'semImpressora' ? 'semImpressora' : 'falhou';
}

/**
 * The acknowledgement in the format of conf.ini's CONFISSAO_FORMATO: an A4 PDF to the
 * A4 printer, or the checking copy on the receipt printer.
 */
export async function imprimirConfissao(c: Confissao, empresa: EmpresaRecibo | null, o: OpcoesEnvio): Promise<Desfecho> {
  const imp = o.impressao ?? impressaoPadrao;
  const documento = NOME_DO_PAPEL.confissao();
  if (imp.config().confissaoFormato === 'a4') {
    if (!temA4(documento, o)) return 'semImpressora';
    const bytes = await gerarConfissaoA4({ ...c, logo: c.logo !== undefined ? c.logo : await logoDosPapeis(o) });
    return enviarA4(bytes, documento, `confissão de dívida ${c.tipo} ${c.numero}`, o);
  }
  if (!imp.temImpressora()) {
    avisar(o, 'atencao', t('impressao.semPortaOuImpressora'));
    registrar(o, 'papeisCrediario', `confissão de dívida ${c.tipo} ${c.numero}: não impresso — sem impressora no conf.ini`);
    return 'semImpressora';
  }
  const r = await imp.imprimir(confissaoCupom(c, { colunas: imp.colunas(), empresa }));
  if (r.ok) return 'impresso';
  avisar(o, 'erro', t('papeisCrediario.falha', { documento, mensagem: r.mensagem }));
  return r.motivo === 'semImpressora' ? 'semImpressora' : 'falhou';
}
