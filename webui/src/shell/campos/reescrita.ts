// Server side of the smart text area: transcription of a recording and rewriting of a
// text. Both answer the text or throw the server's message.
import { erpApi, rotasApi } from '../../api';

export const SUFIXO_VARIAVEIS =
  '. IMPORTANTE: não alterar palavras entre chaves {} pois são variáveis dinâmicas, mantenha-as exatamente como estão.';

/** Preset instructions of "Melhorar com IA" (dictionary key → instruction sent). */
export const PRESETS_REESCRITA = [
  ['melhorar', 'melhorar meu texto'],
  ['formal', 'reescreva o texto deixando-o mais formal e profissional'],
  ['amigavel', 'reescreva o texto deixando-o mais amigável e descontraído'],
  ['curto', 'reescreva o texto deixando-o mais curto e objetivo, mantendo o sentido'],
  ['persuasivo', 'reescreva o texto deixando-o mais persuasivo e convincente'],
  ['corrigir', 'corrija ortografia e gramática do texto sem alterar o significado'],
  ['emojis', 'reescreva o texto adicionando emojis adequados ao contexto'],
] as const;

/** The `acao` sent for an instruction (blank means the default one). */
export function acaoDaInstrucao(instrucao: string): string {
  const base = instrucao.trim() || 'melhorar meu texto';
  return base + SUFIXO_VARIAVEIS;
}

function textoDaResposta(data: unknown): string {
  if (data && typeof data === 'object' && typeof (data as { texto?: unknown }).texto === 'string')
    return (data as { texto: string }).texto.trim();
  return '';
}

/** Sends a recording to the transcription route; answers the trimmed text ("" for none). */
export async function transcrever(audio: Blob, nome: string): Promise<string> {
  const form = new FormData();
  form.append('file', audio, nome);
  const r = await erpApi.upload(rotasApi.GENERAL.TRANSCRIBE, form);
  if (r.error) throw new Error(r.msg || '');
  return textoDaResposta(r.data);
}

/** Asks the server to rewrite `texto` by `instrucao`; answers the new text ("" for none). */
export async function reescrever(texto: string, instrucao: string): Promise<string> {
  const r = await erpApi.post(rotasApi.GENERAL.GPT, { texto, acao: acaoDaInstrucao(instrucao) });
  if (r.error) throw new Error(r.msg || '');
  return textoDaResposta(r.data);
}

/** Recording format: webm when supported, else mp4, else the recorder's default. */
export function formatoDeGravacao(suporta: (tipo: string) => boolean): { mimeType?: string; arquivo: string } {
  if (suporta('audio/webm')) return { mimeType: 'audio/webm', arquivo: 'gravacao.webm' };
  if (suporta('audio/mp4')) return { mimeType: 'audio/mp4', arquivo: 'gravacao.mp4' };
  return { arquivo: 'gravacao.webm' };
}

/** Elapsed recording time as m:ss. */
export function tempoDeGravacao(segundos: number): string {
  const s = Math.max(0, Math.floor(segundos));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
