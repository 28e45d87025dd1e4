// Exact decimal helpers shared by the pricing and tax rules. Every value that
// reaches them is a decimal text, a number or a Decimal; rounding is half away
// from zero, on the decimal value itself (never on a binary double).
import DecimalBase from 'decimal.js';

export const Dec = DecimalBase.clone({ precision: 60, rounding: DecimalBase.ROUND_HALF_UP, toExpNeg: -30, toExpPos: 40 });
export type Dec = InstanceType<typeof Dec>;
export type Numero = string | number | Dec | DecimalBase | null | undefined;

export const ZERO = new Dec(0);
export const CEM = new Dec(100);

/** Parses leniently: empty, missing or unreadable values are absent (null). */
export function decOuNulo(v: Numero): Dec | null {
  if (v === null || v === undefined) return null;
  if (v instanceof Dec) return v;
  if (DecimalBase.isDecimal(v)) return new Dec((v as DecimalBase).toString());
  if (typeof v === 'number') return Number.isFinite(v) ? new Dec(v) : null;
  const t = String(v).trim().replace(',', '.');
  if (t === '' || !/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t)) return null;
  return new Dec(t);
}

/** Parses leniently; absent values count as zero. */
export function dec(v: Numero): Dec {
  return decOuNulo(v) ?? ZERO;
}

/** Rounds half away from zero to `casas` places. */
export function arred(v: Numero, casas: number): Dec {
  return dec(v).toDecimalPlaces(casas, Dec.ROUND_HALF_UP);
}

/** Plain decimal text without exponent and without trailing zeros ("9.99", "30", "0"). */
export function texto(v: Numero): string {
  const d = dec(v);
  const s = d.toFixed();
  return s === '-0' ? '0' : s;
}

/** Rounded and written as plain text. */
export function textoArred(v: Numero, casas: number): string {
  return texto(arred(v, casas));
}

export const r2 = (v: Numero) => arred(v, 2);
export const r7 = (v: Numero) => arred(v, 7);

/** Quantity limits shared by the sale: > 0, at most 999999, at most 4 places (trailing zeros ignored). */
export function quantidadeValida(v: Numero): boolean {
  const d = decOuNulo(v);
  if (!d || !d.isFinite()) return false;
  if (d.lte(0) || d.gt(999999)) return false;
  return d.decimalPlaces() <= 4;
}
