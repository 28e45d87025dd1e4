// ABECS framing as this PIN pad reads and writes it: SYN, data with 0x13/0x16/0x17
// escaped as 0x13 followed by 0x33/0x36/0x37, ETB, CRC-16 (poly 0x1021, init 0, MSB
// first) over the unescaped data and the ETB. Written apart from the terminal's code.

export const SYN = 0x16, ETB = 0x17, DLE = 0x13, ACK = 0x06, NAK = 0x15;

export function crc(dados: number[]): number {
  let c = 0;
  for (const byte of dados) {
    c ^= byte << 8;
    for (let i = 0; i < 8; i++) c = (c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1) & 0xffff;
  }
  return c;
}

export function montar(texto: string): Buffer {
  const dados = [...Buffer.from(texto, "latin1")];
  const c = crc([...dados, ETB]);
  const corpo: number[] = [];
  for (const b of dados) {
    if (b === DLE || b === SYN || b === ETB) corpo.push(DLE, b + 0x20);
    else corpo.push(b);
  }
  return Buffer.from([SYN, ...corpo, ETB, c >> 8, c & 0xff]);
}

export type Lido = { texto: string; crcOk: boolean };

/** Takes the whole frames out of the buffer; answers them and what is left. */
export function extrair(buf: Buffer): [Lido[], Buffer] {
  const quadros: Lido[] = [];
  let i = 0;
  for (;;) {
    const ini = buf.indexOf(SYN, i);
    if (ini < 0) return [quadros, Buffer.alloc(0)];
    const fim = buf.indexOf(ETB, ini + 1);
    if (fim < 0 || buf.length < fim + 3) return [quadros, buf.subarray(ini)];
    const dados: number[] = [];
    for (let k = ini + 1; k < fim; k++) {
      if (buf[k] === DLE) dados.push(buf[++k] - 0x20);
      else dados.push(buf[k]);
    }
    const recebido = (buf[fim + 1] << 8) | buf[fim + 2];
    quadros.push({ texto: Buffer.from(dados).toString("latin1"), crcOk: recebido === crc([...dados, ETB]) });
    i = fim + 3;
  }
}
