// Phone numbers of the customer registry: validation by country (Brazil and Paraguay
// have their own numbering plans) and the display form of a Brazilian number.
import { somenteDigitos } from './documentos';

export const DDI_BRASIL = '55';
export const DDI_PARAGUAI = '595';

/** Why a number was refused; each is a key of the `telefone` dictionary group. */
export type ErroDeTelefone = 'incompleto' | 'dddInvalido' | 'numeroInvalido' | 'invalido';

const FAIXAS_DDD: Array<[number, number]> = [
  [11, 19], [21, 22], [24, 24], [27, 28], [31, 35], [37, 38], [41, 49], [51, 51], [53, 55],
  [61, 69], [71, 71], [73, 75], [77, 77], [79, 79], [81, 89], [91, 99],
];

export function dddValido(ddd: number): boolean {
  return FAIXAS_DDD.some(([de, ate]) => ddd >= de && ddd <= ate);
}

/** Null when the number is acceptable for the country code, else the reason. */
export function validarTelefone(numero: string, codigoPais: string = DDI_BRASIL): ErroDeTelefone | null {
  const ddi = somenteDigitos(codigoPais) || DDI_BRASIL;
  let d = somenteDigitos(numero);
  if (ddi === DDI_BRASIL) {
    if (d.length < 10) return 'incompleto';
    if (!dddValido(Number(d.slice(0, 2)))) return 'dddInvalido';
    if (d.length === 11 && d[2] === '9') return null;
    if (d.length === 10 && d[2] >= '2' && d[2] <= '5') return null;
    return 'numeroInvalido';
  }
  if (ddi === DDI_PARAGUAI) {
    d = d.replace(/^0/, '');
    if (d.length < 8) return 'incompleto';
    return /^9[6-9]\d{7}$/.test(d) || /^[2-8]\d{7,8}$/.test(d) ? null : 'invalido';
  }
  // Other countries: no numbering plan here, only a sensible length.
  if (d.length < 6) return 'incompleto';
  return d.length > 15 ? 'invalido' : null;
}

/** "(11) 98765-4321" / "(41) 3322-1100" for Brazil; other numbers as digits. */
export function formatarTelefone(numero: string | null | undefined, codigoPais: string = DDI_BRASIL): string {
  const d = somenteDigitos(numero);
  if ((somenteDigitos(codigoPais) || DDI_BRASIL) !== DDI_BRASIL || d.length < 10 || d.length > 11) return d || String(numero ?? '');
  const meio = d[2] === '9' && d.length === 11 ? 5 : 4;
  return `(${d.slice(0, 2)}) ${d.slice(2, 2 + meio)}-${d.slice(2 + meio)}`;
}
