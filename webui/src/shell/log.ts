// UI log writer: every line is "date time | display version | context | message" and
// goes to one log of the host's log store. Writing never throws.
import { dentroDoHost } from './host';
import { host } from './comandosHost';
import { versaoExibida } from './versao';

export type NomeDeLog = 'inicializacao' | 'geral' | 'requisicao' | 'eventos' | 'tef';

const dois = (n: number) => String(n).padStart(2, '0');

/** `YYYY-MM-DD` and `HH:MM:SS` in local time. */
export function dataEHora(agora: Date = new Date()): { data: string; hora: string } {
  return {
    data: `${agora.getFullYear()}-${dois(agora.getMonth() + 1)}-${dois(agora.getDate())}`,
    hora: `${dois(agora.getHours())}:${dois(agora.getMinutes())}:${dois(agora.getSeconds())}`,
  };
}

export function linhaDeLog(contexto: string, mensagem: string, agora: Date = new Date(), versao = versaoExibida): string {
  const { data, hora } = dataEHora(agora);
  return `${data} ${hora} | ${versao} | ${contexto} | ${mensagem}`;
}

/** Drops stack lines from libraries, noting how many went. */
export function dobrarPilha(texto: string): string {
  const linhas = texto.split('\n');
  const ficam = linhas.filter((l) => !l.includes('node_modules'));
  const n = linhas.length - ficam.length;
  return n > 0 ? `${ficam.join('\n')}\n  (+${n} linhas de biblioteca omitidas)` : texto;
}

/** Message conversion for the boot, general and request logs. */
export function converterMensagem(msg: unknown): string {
  if (msg instanceof Error) return msg.message;
  if (typeof msg === 'string') return dobrarPilha(msg);
  try {
    const json = JSON.stringify(msg);
    if (json !== undefined) return json;
  } catch {
    // circular or otherwise not serialisable: plain text below
  }
  return String(msg);
}

type Escritor = (data: string, nome: NomeDeLog, linha: string) => Promise<unknown>;

let escritor: Escritor | undefined;

/** Replaces the destination of log lines (tests). */
export function definirEscritorDeLog(f: Escritor | undefined): void {
  escritor = f;
}

function escrever(nome: NomeDeLog, contexto: string, mensagem: string): Promise<void> {
  const agora = new Date();
  const linha = linhaDeLog(contexto, mensagem, agora);
  const data = dataEHora(agora).data;
  if (!escritor && !dentroDoHost) {
    console.log(`[${nome}] ${linha}`);
    return Promise.resolve();
  }
  const destino = escritor ?? ((d: string, n: NomeDeLog, l: string) => host.appendLog(d, n, l));
  let p: Promise<unknown>;
  try {
    p = destino(data, nome, linha);
  } catch (e) {
    p = Promise.reject(e);
  }
  return p.then(
    () => undefined,
    (e: unknown) => {
      console.error('Falha ao gravar log:', e, linha);
    },
  );
}

export const logUi = {
  boot: (contexto: string, msg: unknown) => escrever('inicializacao', contexto, converterMensagem(msg)),
  general: (contexto: string, msg: unknown) => escrever('geral', contexto, converterMensagem(msg)),
  request: (contexto: string, msg: unknown) => escrever('requisicao', contexto, converterMensagem(msg)),
  evento: (contexto: string, msg: string) => escrever('eventos', contexto, String(msg)),
  tef: (contexto: string, msg: string) => escrever('tef', contexto, String(msg)),
};

export const TEXTO_PADRAO_DE_ERRO = 'Não foi possível concluir a operação.';

/** Turns a thrown value into display text. */
export function mensagemDeErro(erro: unknown, padrao: string = TEXTO_PADRAO_DE_ERRO): string {
  let texto = '';
  if (typeof erro === 'string') texto = erro.trim();
  else if (erro instanceof Error) texto = (erro.message ?? '').trim();
  else if (erro && typeof erro === 'object') {
    const o = erro as Record<string, unknown>;
    for (const campo of ['message', 'msg', 'error']) {
      const v = o[campo];
      if (typeof v === 'string' && v.trim()) {
        texto = v.trim();
        break;
      }
    }
  }
  return texto || padrao;
}

const textoDe = (erro: unknown) => (erro instanceof Error ? erro.message : typeof erro === 'string' ? erro : mensagemDeErro(erro, ''));

/** The local table does not exist yet (data not synchronised). */
export function ehTabelaInexistente(erro: unknown): boolean {
  return /no such table/i.test(textoDe(erro));
}

/** A column the local table does not have yet (schema not synchronised). */
export function ehColunaInexistente(erro: unknown): boolean {
  return /no such column/i.test(textoDe(erro));
}

/** Error handler that logs under `contexto` (general log) and answers the fallback's result. */
export function tratarErro<T = undefined>(contexto: string, reserva?: () => T): (erro: unknown) => T {
  return (erro: unknown) => {
    void logUi.general(contexto, erro);
    return reserva ? reserva() : (undefined as T);
  };
}

/** An error with its stack, as the global catchers write it. */
export function erroComPilha(erro: unknown): string {
  if (erro instanceof Error) return `${erro.message}\n${erro.stack ?? ''}`;
  return converterMensagem(erro);
}
