// Deterministic helpers for generated data: a seeded random source, Brazilian
// document numbers with valid check digits, GTINs and tiny PNG pictures.
import { deflateSync } from "node:zlib";
import { createHash } from "node:crypto";

export class Aleatorio {
  private s: number;
  constructor(semente: number) {
    this.s = semente >>> 0 || 1;
  }
  /** mulberry32 */
  proximo(): number {
    let t = (this.s = (this.s + 0x6d2b79f5) >>> 0);
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }
  inteiro(min: number, max: number): number {
    return min + Math.floor(this.proximo() * (max - min + 1));
  }
  escolher<T>(lista: readonly T[]): T {
    return lista[Math.floor(this.proximo() * lista.length)];
  }
  chance(p: number): boolean {
    return this.proximo() < p;
  }
  digitos(n: number): string {
    let s = "";
    for (let i = 0; i < n; i++) s += String(this.inteiro(0, 9));
    return s;
  }
}

function dvMod11(base: string, pesos: number[]): number {
  let soma = 0;
  for (let i = 0; i < base.length; i++) soma += Number(base[i]) * pesos[i];
  const r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

export function cpfValido(a: Aleatorio): string {
  let base: string;
  do base = a.digitos(9);
  while (/^(\d)\1+$/.test(base));
  const d1 = dvMod11(base, [10, 9, 8, 7, 6, 5, 4, 3, 2]);
  const d2 = dvMod11(base + d1, [11, 10, 9, 8, 7, 6, 5, 4, 3, 2]);
  return `${base}${d1}${d2}`;
}

export function cnpjComRaiz(raiz8: string, filial = "0001"): string {
  const base = raiz8 + filial;
  const d1 = dvMod11(base, [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]);
  const d2 = dvMod11(base + d1, [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]);
  return `${base}${d1}${d2}`;
}

export function cpfOk(cpf: string): boolean {
  if (!/^\d{11}$/.test(cpf) || /^(\d)\1+$/.test(cpf)) return false;
  return (
    dvMod11(cpf.slice(0, 9), [10, 9, 8, 7, 6, 5, 4, 3, 2]) === Number(cpf[9]) &&
    dvMod11(cpf.slice(0, 10), [11, 10, 9, 8, 7, 6, 5, 4, 3, 2]) === Number(cpf[10])
  );
}

export function cnpjOk(cnpj: string): boolean {
  if (!/^\d{14}$/.test(cnpj) || /^(\d)\1+$/.test(cnpj)) return false;
  return cnpjComRaiz(cnpj.slice(0, 8), cnpj.slice(8, 12)) === cnpj;
}

/** GS1 check digit of the digits before it. */
export function digitoGtin(corpo: string): number {
  let soma = 0;
  for (let i = corpo.length - 1, peso = 3; i >= 0; i--, peso = peso === 3 ? 1 : 3) soma += Number(corpo[i]) * peso;
  return (10 - (soma % 10)) % 10;
}

export function gtinOk(g: string): boolean {
  if (!/^\d+$/.test(g) || ![8, 12, 13, 14].includes(g.length) || /^0+$/.test(g)) return false;
  return digitoGtin(g.slice(0, -1)) === Number(g.at(-1));
}

/** EAN-13 under the Brazilian prefix 789; distinct numbers (below 10^9) give distinct codes. */
export function ean13(n: number): string {
  const corpo = `789${String(n % 1_000_000_000).padStart(9, "0")}`;
  return corpo + digitoGtin(corpo);
}

const CRC = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(b: Buffer): number {
  let c = 0xffffffff;
  for (const x of b) c = CRC[(c ^ x) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function bloco(tipo: string, dados: Buffer): Buffer {
  const t = Buffer.from(tipo, "ascii");
  const tam = Buffer.alloc(4);
  tam.writeUInt32BE(dados.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([t, dados])));
  return Buffer.concat([tam, t, dados, crc]);
}

/** A small two-colour PNG (diagonal split), colours taken from the seed. */
export function pngSimples(semente: number, lado = 64): Buffer {
  const h = createHash("sha256").update(String(semente)).digest();
  const c1 = [h[0], h[1], h[2]];
  const c2 = [h[3], h[4], h[5]];
  const linhas: Buffer[] = [];
  for (let y = 0; y < lado; y++) {
    const l = Buffer.alloc(1 + lado * 3);
    for (let x = 0; x < lado; x++) {
      const c = x + y < lado ? c1 : c2;
      l[1 + x * 3] = c[0];
      l[2 + x * 3] = c[1];
      l[3 + x * 3] = c[2];
    }
    linhas.push(l);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(lado, 0);
  ihdr.writeUInt32BE(lado, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    bloco("IHDR", ihdr),
    bloco("IDAT", deflateSync(Buffer.concat(linhas))),
    bloco("IEND", Buffer.alloc(0)),
  ]);
}
