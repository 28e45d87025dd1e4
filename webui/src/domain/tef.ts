// The TEF client's text messages: `name="value"` lines, the sequence counter, the answer
// and collection codes, and the terminal's TEF registration. Pure functions only; the
// dialogue over the host's socket lives in selling/tef.

/** Where the TEF client listens and how long the terminal waits for it. */
export const PORTA_TEF = 60906;
export const HOST_TEF_PADRAO = '127.0.0.1';
export const CONECTAR_MS = 3000;
export const LEITURA_MS = 1000;

/** End of every message the TEF client sends (CR LF and tabs, sixteen bytes). */
export const TERMINADOR_TEF = '\r\n\t\t\r\n\t\t\t\r\n\t\t\r\n\t';

/** Answer codes (`retorno` of an answer). */
export const RETORNO = {
  sucessoAConfirmar: 0,
  sucesso: 1,
  sequencialInvalido: 2,
  canceladoPeloOperador: 3,
  canceladoPeloCliente: 4,
  parametrosInvalidos: 5,
  semServidor: 6,
  semRede: 7,
  tempoExcedido: 8,
  desconhecido: 9,
} as const;

/** `automacao_coleta_retorno` as received, and as answered (0 go on, 9 cancel). */
export const COLETA = { prosseguir: 0, finalizando: 1, tempoExcedido: 8, cancelada: 9 } as const;

const SENTIDOS: Record<number, keyof typeof RETORNO> = Object.fromEntries(Object.entries(RETORNO).map(([k, v]) => [v, k])) as Record<
  number,
  keyof typeof RETORNO
>;

/** Name of an answer code; anything outside the table counts as unknown. */
export function sentidoDoRetorno(codigo: number | null): keyof typeof RETORNO {
  return codigo !== null && codigo in SENTIDOS ? SENTIDOS[codigo] : 'desconhecido';
}

/** Codes 0 and 1 are the TEF client's success (0 still waits for a confirmation). */
export function retornoDeSucesso(codigo: number | null): boolean {
  return codigo === RETORNO.sucessoAConfirmar || codigo === RETORNO.sucesso;
}

export type ValorTef = string | number | null | undefined;
export type CamposTef = Record<string, ValorTef>;
/** A decoded message, in the order the fields arrived. */
export type MensagemTef = Record<string, string>;

/** One message to send: null and empty fields are left out; quotes inside a value are doubled. */
export function codificarMensagem(campos: CamposTef): string {
  let saida = '';
  for (const [nome, v] of Object.entries(campos)) {
    if (v === null || v === undefined) continue;
    const texto = String(v);
    if (texto === '') continue;
    saida += `${nome}="${texto.replace(/"/g, '""')}"\r\n`;
  }
  return saida;
}

/**
 * Reads one message (the text before the terminator). A quoted value may span lines
 * (receipt copies do); several quoted parts on one field are joined with ";"; a bare
 * value runs to the end of its line. A repeated name keeps the last value.
 */
export function decodificarMensagem(texto: string): MensagemTef {
  const saida: MensagemTef = {};
  const n = texto.length;
  let i = 0;
  const fimDeLinha = () => {
    while (i < n && texto[i] !== '\n') i++;
    i++;
  };
  while (i < n) {
    while (i < n && /[\s]/.test(texto[i])) i++;
    if (i >= n) break;
    const igual = texto.indexOf('=', i);
    const quebra = texto.indexOf('\n', i);
    if (igual < 0 || (quebra >= 0 && quebra < igual)) {
      // a line without a name: nothing to read there
      fimDeLinha();
      continue;
    }
    const nome = texto.slice(i, igual).trim();
    i = igual + 1;
    while (i < n && (texto[i] === ' ' || texto[i] === '\t')) i++;
    let valor: string;
    if (texto[i] === '"') {
      const partes: string[] = [];
      for (;;) {
        i++; // opening quote
        let parte = '';
        while (i < n) {
          if (texto[i] === '"') {
            if (texto[i + 1] === '"') {
              parte += '"';
              i += 2;
              continue;
            }
            i++;
            break;
          }
          parte += texto[i++];
        }
        partes.push(parte);
        let j = i;
        while (j < n && (texto[j] === ' ' || texto[j] === '\t')) j++;
        if (texto[j] === ';' && texto[j + 1] === '"') {
          i = j + 1;
          continue;
        }
        break;
      }
      valor = partes.join(';');
      fimDeLinha();
    } else {
      const fim = quebra < 0 ? n : quebra;
      valor = texto.slice(i, fim).replace(/\r$/, '').trim();
      i = fim + 1;
    }
    if (nome) saida[nome] = valor;
  }
  return saida;
}

/** The parts of a value received as several quoted texts. */
export function partes(valor: string | undefined): string[] {
  return valor === undefined || valor === '' ? [] : valor.split(';');
}

/** Integer value of a field; nothing when absent or not a whole number. */
export function numeroDoCampo(valor: string | undefined): number | null {
  if (valor === undefined) return null;
  const t = valor.trim();
  return /^-?\d+$/.test(t) ? Number(t) : null;
}

// --- sequence number ------------------------------------------------------------------

/** The number the next request carries: the counter is advanced first. */
export function proximoSequencial(contador: number): number {
  return contador + 1;
}

/** After an answer: the counter never goes back, and follows the client when it is ahead. */
export function contadorAposResposta(contador: number, resposta: MensagemTef): number {
  const s = numeroDoCampo(resposta.sequencial);
  return s !== null && s > contador ? s : contador;
}

// --- collections ------------------------------------------------------------------------

export type Coleta = {
  numero: number;
  retorno: number | null;
  /** Text shown to the operator (the parts joined back). */
  texto: string;
  opcoes: string[];
  tipo: string;
  mascara: string;
  qrCode: { png: string; link: string } | null;
};

/** A message with a positive `automacao_coleta_sequencial` is a question of the TEF client. */
export function lerColeta(m: MensagemTef): Coleta | null {
  const numero = numeroDoCampo(m.automacao_coleta_sequencial);
  if (numero === null || numero <= 0) return null;
  const msg = partes(m.automacao_coleta_mensagem);
  let qrCode: Coleta['qrCode'] = null;
  if (msg[0] === 'QRCODE') {
    const tipos = partes(m.automacao_coleta_mensagem_tipo);
    const posPng = tipos.indexOf('PNG');
    qrCode = { png: msg[posPng > 0 ? posPng : 1] ?? '', link: msg[2] ?? '' };
  }
  return {
    numero,
    retorno: numeroDoCampo(m.automacao_coleta_retorno),
    texto: msg.join(';'),
    opcoes: partes(m.automacao_coleta_opcao),
    tipo: (m.automacao_coleta_tipo ?? '').trim(),
    mascara: m.automacao_coleta_mascara ?? '',
    qrCode,
  };
}

/** The answer to a collection: 0 goes on (with the answer, when there is one), 9 cancels. */
export function respostaDeColeta(numero: number, cancelar: boolean, informacao?: string): CamposTef {
  return {
    automacao_coleta_sequencial: numero,
    automacao_coleta_retorno: cancelar ? COLETA.cancelada : COLETA.prosseguir,
    automacao_coleta_informacao: cancelar ? undefined : informacao,
  };
}

/** Field kinds the operator answers by typing (text, number, date, hidden). */
export const TIPOS_DIGITADOS = ['A', 'X', 'N', 'D', '*'];

// --- requests ---------------------------------------------------------------------------

export type DadoDoPinpad = 'cpf' | 'telefone';

/** The `coletar` fields that make the PIN pad ask the customer for a CPF or a phone. */
export function pedidoDeColeta(dado: DadoDoPinpad): CamposTef {
  return dado === 'cpf' ? { mensagem: '7;0;;60', coleta_pinpad_formato: 1 } : { mensagem: '5;0;;60' };
}

/**
 * What the customer typed, from the `coletar` answer: clients of this protocol return it
 * in `transacao_informacao`; some older ones in `coleta_pinpad_informacao`.
 */
export function dadoDoPinpad(m: MensagemTef): string {
  const principal = (m.transacao_informacao ?? '').trim();
  return principal !== '' ? principal : (m.coleta_pinpad_informacao ?? '').trim();
}

/** Application version as the TEF client takes it: no leading "v", nothing from the first "-", 16 characters. */
export function versaoParaTef(versao: string): string {
  const sem = versao.trim().replace(/^v/i, '');
  const traco = sem.indexOf('-');
  return (traco >= 0 ? sem.slice(0, traco) : sem).slice(0, 16);
}

/** `estado` of the start answer: bit 1 = connected to the TEF server, bit 8 = PIN pad found. */
export function estadoDoCliente(m: MensagemTef): { servidor: boolean; pinpad: boolean } {
  const e = numeroDoCampo(m.estado) ?? 0;
  return { servidor: (e & 1) !== 0, pinpad: (e & 8) !== 0 };
}

/** Addresses that mean the TEF client runs on this machine. */
export function tefLocal(hostTef: string): boolean {
  return ['', '127.0.0.1', 'localhost', '::1'].includes(hostTef.trim().toLowerCase());
}

// --- terminal registration --------------------------------------------------------------

export type RegistroTef = {
  id: string;
  status: string;
  codigoPDV: string;
  codigoAssinaturaTerminal: string;
  contaPix: number[];
};

export type SituacaoTef =
  | { tipo: 'semTef' }
  | { tipo: 'inativo'; status: string; registro: RegistroTef }
  | { tipo: 'ativo'; registro: RegistroTef };

const texto = (v: unknown): string => (v === null || v === undefined ? '' : typeof v === 'object' ? '' : String(v).trim());

/**
 * The terminal record's TEF registration (`tef_id` and the `tef` JSON): it counts only
 * when `tef.id` is the record's `tef_id`, and is active only with status "ativo".
 */
export function situacaoTef(linha: Record<string, unknown> | null | undefined): SituacaoTef {
  if (!linha) return { tipo: 'semTef' };
  let tef: unknown = linha.tef;
  if (typeof tef === 'string') {
    try {
      tef = tef.trim() ? (JSON.parse(tef) as unknown) : null;
    } catch {
      tef = null;
    }
  }
  if (!tef || typeof tef !== 'object' || Array.isArray(tef)) return { tipo: 'semTef' };
  const o = tef as Record<string, unknown>;
  const id = texto(o.id);
  if (!id || id !== texto(linha.tef_id)) return { tipo: 'semTef' };
  const registro: RegistroTef = {
    id,
    status: texto(o.status),
    codigoPDV: texto(o.codigoPDV),
    codigoAssinaturaTerminal: texto(o.codigoAssinaturaTerminal),
    contaPix: (Array.isArray(o.contaPix) ? o.contaPix : []).map((v) => Number(v)).filter((v) => Number.isInteger(v)),
  };
  if (registro.status.toLowerCase() === 'ativo') return { tipo: 'ativo', registro };
  return { tipo: 'inativo', status: registro.status || 'pendente', registro };
}

// --- log --------------------------------------------------------------------------------

const SENSIVEIS = /comprovante|cartao|cpf|cnpj|senha|informacao|qrcode|payment_id/i;

/** A message as the TEF log writes it: sensitive values as their length, long ones cut. */
export function mensagemParaLog(m: CamposTef): string {
  const pares: string[] = [];
  for (const [nome, v] of Object.entries(m)) {
    if (v === null || v === undefined || String(v) === '') continue;
    const valor = String(v);
    if (SENSIVEIS.test(nome)) pares.push(`${nome}=<${valor.length} car.>`);
    else pares.push(`${nome}=${valor.length > 120 ? `${valor.slice(0, 120)}…` : valor}`);
  }
  return pares.join(' ');
}
