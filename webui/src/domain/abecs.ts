// ABECS frames of the PIN pad's serial protocol: SYN, the command with its control bytes
// escaped, ETB and a CRC-16 (polynomial 0x1021, initial 0, no reflection) over the
// unescaped bytes and the ETB, high byte first. Pure functions only.

export const SYN = 0x16;
export const ETB = 0x17;
export const DLE = 0x13;
export const ACK = 0x06;
export const NAK = 0x15;

/** CRC-16 with polynomial 4129 (0x1021), initial value 0, MSB first. */
export function crc16(bytes: ArrayLike<number>): number {
  let crc = 0;
  for (let i = 0; i < bytes.length; i++) {
    crc ^= (bytes[i] & 0xff) << 8;
    for (let b = 0; b < 8; b++) crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
  }
  return crc;
}

/** Latin-1 bytes of a command text (characters above 255 become "?"). */
function bytesDe(texto: string): number[] {
  return [...texto].map((c) => {
    const n = c.charCodeAt(0);
    return n <= 0xff ? n : 0x3f;
  });
}

/** A command: its three-letter code, then each parameter as three-digit length and text. */
export function comando(codigo: string, ...parametros: string[]): string {
  return codigo + parametros.map((p) => String(p.length).padStart(3, '0') + p).join('');
}

/** The frame sent to the PIN pad for a command text. */
export function quadro(texto: string): number[] {
  const dados = bytesDe(texto);
  const crc = crc16([...dados, ETB]);
  const escapados: number[] = [];
  for (const b of dados) {
    if (b === DLE) escapados.push(DLE, 0x33);
    else if (b === SYN) escapados.push(DLE, 0x36);
    else if (b === ETB) escapados.push(DLE, 0x37);
    else escapados.push(b);
  }
  return [SYN, ...escapados, ETB, crc >> 8, crc & 0xff];
}

export type RespostaAbecs = { ok: true; comando: string; status: number; texto: string } | { ok: false; motivo: string };

/** Reads the PIN pad's reply to a frame: ACK, then its own frame with the command and status. */
export function lerResposta(bytes: ArrayLike<number>): RespostaAbecs {
  const b = Array.from(bytes);
  if (b.length === 0) return { ok: false, motivo: 'o pinpad não respondeu' };
  if (b[0] === NAK) return { ok: false, motivo: 'o pinpad recusou o quadro (NAK)' };
  if (b[0] !== ACK) return { ok: false, motivo: 'resposta sem ACK — não é um pinpad ABECS' };
  const inicio = b.indexOf(SYN, 1);
  if (inicio < 0) return { ok: false, motivo: 'o pinpad confirmou, mas não mandou a resposta' };
  const fim = b.indexOf(ETB, inicio + 1);
  if (fim < 0 || b.length < fim + 3) return { ok: false, motivo: 'o pinpad confirmou, mas não mandou a resposta' };
  const dados: number[] = [];
  for (let i = inicio + 1; i < fim; i++) {
    if (b[i] === DLE && i + 1 < fim) {
      const prox = b[++i];
      dados.push(prox === 0x33 ? DLE : prox === 0x36 ? SYN : prox === 0x37 ? ETB : prox);
    } else dados.push(b[i]);
  }
  const esperado = crc16([...dados, ETB]);
  if (((b[fim + 1] << 8) | b[fim + 2]) !== esperado) return { ok: false, motivo: 'resposta com CRC inválido' };
  const texto = String.fromCharCode(...dados);
  const m = /^([A-Z]{3})(\d{3})/.exec(texto);
  if (!m) return { ok: false, motivo: `resposta fora do formato: ${texto.slice(0, 12)}` };
  return { ok: true, comando: m[1], status: Number(m[2]), texto };
}

/** A display line: no accents, only characters 32–126, trimmed, cut to 16 and centred. */
export function linhaDoVisor(texto: string, largura = 16): string {
  const limpo = texto
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^\x20-\x7e]/g, '')
    .trim()
    .slice(0, largura);
  const sobra = largura - limpo.length;
  const esquerda = Math.floor(sobra / 2);
  return ' '.repeat(esquerda) + limpo + ' '.repeat(sobra - esquerda);
}

/** The idle screen: "CLO" with the two lines as one 32-character parameter. */
export function comandoDeRepouso(linha1: string, linha2: string): string {
  return comando('CLO', linhaDoVisor(linha1) + linhaDoVisor(linha2));
}
