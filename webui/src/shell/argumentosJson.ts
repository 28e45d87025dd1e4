// The JSON text of a host command's arguments. Bytes travel as a JSON array of numbers;
// a Uint8Array given as an argument's value is written straight into that text, which
// for a download of several megabytes is many times faster than turning it into an
// array of numbers and stringifying that (seconds of a busy page otherwise).

const VIRGULA = 0x2c;
const ZERO = 0x30;

/** `[b0,b1,...]`, the same text JSON.stringify(Array.from(b)) gives. */
export function bytesEmJson(b: Uint8Array): string {
  const out = new Uint8Array(b.length * 4 + 2);
  let j = 0;
  out[j++] = 0x5b;
  for (let i = 0; i < b.length; i++) {
    const v = b[i];
    if (i) out[j++] = VIRGULA;
    if (v >= 100) {
      const c = (v / 100) | 0;
      const r = v - c * 100;
      const d = (r / 10) | 0;
      out[j++] = ZERO + c;
      out[j++] = ZERO + d;
      out[j++] = ZERO + r - d * 10;
    } else if (v >= 10) {
      const d = (v / 10) | 0;
      out[j++] = ZERO + d;
      out[j++] = ZERO + v - d * 10;
    } else out[j++] = ZERO + v;
  }
  out[j++] = 0x5d;
  return new TextDecoder().decode(out.subarray(0, j));
}

/** JSON.stringify(argumentos), with Uint8Array values written as arrays of numbers. */
export function argumentosEmJson(argumentos: object): string {
  const valores = Object.entries(argumentos);
  if (!valores.some(([, v]) => v instanceof Uint8Array)) return JSON.stringify(argumentos);
  const partes: string[] = [];
  for (const [k, v] of valores) {
    const texto = v instanceof Uint8Array ? bytesEmJson(v) : JSON.stringify(v);
    if (texto !== undefined) partes.push(`${JSON.stringify(k)}:${texto}`);
  }
  return `{${partes.join(',')}}`;
}
