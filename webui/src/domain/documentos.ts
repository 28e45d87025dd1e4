// Brazilian tax ids: CPF (11 digits) and CNPJ (14 digits) with their modulo-11 check
// digits. Pure functions; formatting is for display only.

/** The digits of a text, in order. */
export function somenteDigitos(texto: string | null | undefined): string {
  return (texto ?? '').replace(/\D+/g, '');
}

const todosIguais = (d: string) => /^(\d)\1*$/.test(d);

// Modulo-11 digit over `corpo` with the given weights (left to right).
function digito(corpo: string, pesos: number[]): number {
  let soma = 0;
  for (let i = 0; i < corpo.length; i++) soma += Number(corpo[i]) * pesos[i];
  const resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

const PESOS_CPF_1 = [10, 9, 8, 7, 6, 5, 4, 3, 2];
const PESOS_CPF_2 = [11, 10, 9, 8, 7, 6, 5, 4, 3, 2];
const PESOS_CNPJ_1 = [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2];
const PESOS_CNPJ_2 = [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2];

/** 11 digits (only digits), not all equal, both check digits right. */
export function cpfValido(cpf: string): boolean {
  if (!/^\d{11}$/.test(cpf) || todosIguais(cpf)) return false;
  const d1 = digito(cpf.slice(0, 9), PESOS_CPF_1);
  const d2 = digito(cpf.slice(0, 10), PESOS_CPF_2);
  return d1 === Number(cpf[9]) && d2 === Number(cpf[10]);
}

/** 14 digits (only digits), not all equal, both check digits right. */
export function cnpjValido(cnpj: string): boolean {
  if (!/^\d{14}$/.test(cnpj) || todosIguais(cnpj)) return false;
  const d1 = digito(cnpj.slice(0, 12), PESOS_CNPJ_1);
  const d2 = digito(cnpj.slice(0, 13), PESOS_CNPJ_2);
  return d1 === Number(cnpj[12]) && d2 === Number(cnpj[13]);
}

export type TipoDocumento = 'cpf' | 'cnpj';

/**
 * Reads a typed tax id: the digits of a valid CPF or CNPJ, or null. Any character
 * other than digits and the usual punctuation makes the text invalid, so "123abc"
 * is never taken for "123".
 */
export function lerCpfCnpj(texto: string | null | undefined): { tipo: TipoDocumento; digitos: string } | null {
  const t = (texto ?? '').trim();
  if (!/^[\d.\-/\s]+$/.test(t)) return null;
  const d = somenteDigitos(t);
  if (d.length === 11 && cpfValido(d)) return { tipo: 'cpf', digitos: d };
  if (d.length === 14 && cnpjValido(d)) return { tipo: 'cnpj', digitos: d };
  return null;
}

/** 000.000.000-00 or 00.000.000/0000-00; other texts as they are. */
export function formatarCpfCnpj(texto: string | null | undefined): string {
  const d = somenteDigitos(texto);
  if (d.length === 11) return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`;
  if (d.length === 14) return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}-${d.slice(12)}`;
  return (texto ?? '').trim();
}
