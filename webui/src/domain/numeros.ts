// Display and typing of money, prices and quantities.
//
// Values arrive as decimal texts, numbers or Decimal instances. Rounding works on the
// decimal text itself (half away from zero), so 2.675 gives 2,68 even though the binary
// double closest to 2.675 sits just below it.
import Decimal from 'decimal.js';

export type ValorNumerico = string | number | Decimal | null | undefined;

/** Precisions and currency symbol used to show money (company defaults). */
export interface ConfigMoeda {
  moedaId: number | null;
  simbolo: string;
  casasTotal: number;
  casasUnitario: number;
  casasQuantidade: number;
}

export const CONFIG_MOEDA_PADRAO: ConfigMoeda = Object.freeze({
  moedaId: null,
  simbolo: 'R$',
  casasTotal: 2,
  casasUnitario: 2,
  casasQuantidade: 2,
});

export const MAX_CASAS_UNITARIO = 7;
export const MAX_CASAS_QUANTIDADE = 4;

const DECIMAL_SIMPLES = /^([+-]?)(\d*)(?:\.(\d*))?$/;

function limitarCasas(casas: number): number {
  if (!Number.isFinite(casas)) return 0;
  return Math.max(0, Math.min(20, Math.trunc(casas)));
}

/** True when the value counts as "nothing to show". */
export function vazio(valor: ValorNumerico): valor is null | undefined | '' {
  return valor === null || valor === undefined || (typeof valor === 'string' && valor.trim() === '');
}

/** Adds one unit to the last place of a digit string ("0999" → "1000"). */
function somarUm(digitos: string): string {
  const d = digitos.split('');
  let i = d.length - 1;
  while (i >= 0) {
    if (d[i] === '9') {
      d[i] = '0';
      i--;
    } else {
      d[i] = String(Number(d[i]) + 1);
      return d.join('');
    }
  }
  return '1' + d.join('');
}

function textoDoValor(valor: Exclude<ValorNumerico, null | undefined>): string {
  if (valor instanceof Decimal) return valor.toFixed();
  if (typeof valor === 'number') return String(valor);
  return valor.trim();
}

/**
 * Rounds a value to exactly `casas` decimal places and answers its plain decimal text
 * ("-1234.50"), or null when the value is empty or not a number.
 */
export function arredondarTexto(valor: ValorNumerico, casas: number): string | null {
  if (vazio(valor)) return null;
  const n = limitarCasas(casas);
  const texto = textoDoValor(valor);
  const m = DECIMAL_SIMPLES.exec(texto);
  if (m && (m[2] !== '' || (m[3] ?? '') !== '')) {
    const negativo = m[1] === '-';
    const inteiro = m[2] === '' ? '0' : m[2];
    const decimais = m[3] ?? '';
    let mantidos = inteiro + decimais.slice(0, n).padEnd(n, '0');
    if ((decimais[n] ?? '0') >= '5') mantidos = somarUm(mantidos);
    const cabeca = mantidos.slice(0, mantidos.length - n).replace(/^0+(?=\d)/, '') || '0';
    const cauda = mantidos.slice(mantidos.length - n);
    const zero = /^0*$/.test(cabeca + cauda);
    return (negativo && !zero ? '-' : '') + cabeca + (n > 0 ? '.' + cauda : '');
  }
  // Exponent form and anything else numeric: ordinary floating-point rounding.
  const numero = Number(texto);
  if (!Number.isFinite(numero)) return null;
  const fator = 10 ** n;
  const magnitude = Math.round(Math.abs(numero) * fator) / fator;
  const resultado = magnitude.toFixed(n);
  return (numero < 0 && Number(resultado) !== 0 ? '-' : '') + resultado;
}

function agruparMilhares(inteiro: string): string {
  return inteiro.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

/**
 * Formats a value with between `minCasas` and `maxCasas` decimal places: rounded to
 * the maximum, trailing zeros dropped down to the minimum, thousands grouped with "."
 * and "," as decimal mark. Empty and non-numeric values give "".
 */
export function formatarNumero(valor: ValorNumerico, minCasas: number, maxCasas: number = minCasas): string {
  const max = limitarCasas(Math.max(minCasas, maxCasas));
  const min = limitarCasas(Math.min(minCasas, max));
  const arredondado = arredondarTexto(valor, max);
  if (arredondado === null) return '';
  const negativo = arredondado.startsWith('-');
  const [inteiro, dec = ''] = (negativo ? arredondado.slice(1) : arredondado).split('.');
  let decimais = dec;
  while (decimais.length > min && decimais.endsWith('0')) decimais = decimais.slice(0, -1);
  return (negativo ? '-' : '') + agruparMilhares(inteiro) + (decimais ? ',' + decimais : '');
}

function comSimbolo(simbolo: string, numero: string): string {
  if (numero === '') return '';
  const s = simbolo.trim();
  return s ? `${s} ${numero}` : numero;
}

/** Places used for unit prices: at least the configured ones (at most 7), up to 7. */
export function casasUnitario(config: Pick<ConfigMoeda, 'casasUnitario'>): { min: number; max: number } {
  return { min: Math.min(limitarCasas(config.casasUnitario), MAX_CASAS_UNITARIO), max: MAX_CASAS_UNITARIO };
}

/** A total (sale total, discount, payment): exactly the totals precision. */
export function formatarTotal(valor: ValorNumerico, config: ConfigMoeda = CONFIG_MOEDA_PADRAO, simbolo = true): string {
  const t = formatarNumero(valor, config.casasTotal);
  return simbolo ? comSimbolo(config.simbolo, t) : t;
}

/** A unit price: the unit precision at least, up to 7 places. */
export function formatarUnitario(valor: ValorNumerico, config: ConfigMoeda = CONFIG_MOEDA_PADRAO, simbolo = true): string {
  const { min, max } = casasUnitario(config);
  const t = formatarNumero(valor, min, max);
  return simbolo ? comSimbolo(config.simbolo, t) : t;
}

/** A quantity: 0 to 4 places, never a symbol. */
export function formatarQuantidade(valor: ValorNumerico): string {
  return formatarNumero(valor, 0, MAX_CASAS_QUANTIDADE);
}

/** A percentage for lists: 0 to 2 places followed by "%". */
export function formatarPercentual(valor: ValorNumerico, minCasas = 0, maxCasas = 2): string {
  const t = formatarNumero(valor, minCasas, maxCasas);
  return t === '' ? '' : `${t}%`;
}

/** Operation currency other than the company's: its symbol, places and rate. */
export interface MoedaOperacao {
  simbolo: string;
  casas: number;
  cambio: ValorNumerico;
  /** "/" means 1 foreign unit = `cambio` company units (amounts are divided to convert). */
  operacao?: '/' | '*' | string;
}

function decimalDe(valor: ValorNumerico): Decimal | null {
  if (vazio(valor)) return null;
  try {
    const d = valor instanceof Decimal ? valor : new Decimal(typeof valor === 'number' ? valor : valor.trim());
    return d.isFinite() ? d : null;
  } catch {
    return null;
  }
}

/** Converts a company-currency amount into the operation currency by its rate. */
export function converterParaMoedaOperacao(valor: ValorNumerico, moeda: Pick<MoedaOperacao, 'cambio' | 'operacao'>): Decimal | null {
  const v = decimalDe(valor);
  const c = decimalDe(moeda.cambio);
  if (v === null || c === null || c.isZero()) return null;
  return (moeda.operacao ?? '/') === '/' ? v.div(c) : v.mul(c);
}

/** Converts an operation-currency amount back into the company currency. */
export function converterParaMoedaEmpresa(valor: ValorNumerico, moeda: Pick<MoedaOperacao, 'cambio' | 'operacao'>): Decimal | null {
  const v = decimalDe(valor);
  const c = decimalDe(moeda.cambio);
  if (v === null || c === null || c.isZero()) return null;
  return (moeda.operacao ?? '/') === '/' ? v.mul(c) : v.div(c);
}

/** A company-currency amount shown in the operation currency (converted, its places and symbol). */
export function formatarEmMoedaOperacao(valor: ValorNumerico, moeda: MoedaOperacao, simbolo = true): string {
  const convertido = converterParaMoedaOperacao(valor, moeda);
  if (convertido === null) return '';
  const t = formatarNumero(convertido, moeda.casas);
  return simbolo ? comSimbolo(moeda.simbolo, t) : t;
}

// ---------------------------------------------------------------------------------
// Typing

/**
 * Reads a typed number. Answers the plain decimal text ("1234.56", "-0.5") or null
 * when the text is empty or cannot be read.
 *
 * With one "," every "." is a thousands mark. Without ",", several "." are thousands
 * marks, and a single "." is one only when exactly three digits follow it and the part
 * before it is present and not zero ("1.234" is 1234, "0.500" and "1.23" are decimals).
 */
export function interpretarNumeroDigitado(texto: string | null | undefined): string | null {
  if (texto === null || texto === undefined) return null;
  let t = texto.replace(/−/g, '-').replace(/[^\d,.-]/g, '').trim();
  if (t === '') return null;
  let negativo = false;
  if (t.startsWith('-')) {
    negativo = true;
    t = t.slice(1);
  }
  if (t.includes('-')) return null;
  if (t === '') return null;
  const virgulas = t.split(',').length - 1;
  if (virgulas > 1) return null;
  let inteiro: string;
  let decimais: string;
  if (virgulas === 1) {
    const [a, b] = t.split(',');
    inteiro = a.replace(/\./g, '');
    decimais = b;
  } else {
    const partes = t.split('.');
    if (partes.length > 2) {
      inteiro = partes.join('');
      decimais = '';
    } else if (partes.length === 2) {
      const [antes, depois] = partes;
      const milhar = depois.length === 3 && /^\d+$/.test(depois) && antes !== '' && !/^0+$/.test(antes);
      if (milhar) {
        inteiro = antes + depois;
        decimais = '';
      } else {
        inteiro = antes;
        decimais = depois;
      }
    } else {
      inteiro = t;
      decimais = '';
    }
  }
  if (!/^\d*$/.test(inteiro) || !/^\d*$/.test(decimais) || (inteiro === '' && decimais === '')) return null;
  const d = new Decimal(`${inteiro || '0'}.${decimais || '0'}`);
  const plano = d.toFixed();
  return negativo && !d.isZero() ? '-' + plano : plano;
}

/**
 * Cleans what is being typed into a number field: "−" becomes "-", only digits, ",",
 * "." and "-" stay, and decimals typed after the "," beyond `maxCasas` are cut.
 */
export function filtrarDigitacao(texto: string, maxCasas: number): string {
  const limpo = texto.replace(/−/g, '-').replace(/[^\d,.-]/g, '');
  const i = limpo.indexOf(',');
  if (i < 0) return limpo;
  const max = limitarCasas(maxCasas);
  const depois = limpo.slice(i + 1);
  let casas = 0;
  let corte = depois.length;
  for (let k = 0; k < depois.length; k++) {
    if (/\d/.test(depois[k])) {
      casas++;
      if (casas > max) {
        corte = k;
        break;
      }
    }
  }
  const resto = depois.slice(0, corte);
  return max === 0 && resto === '' ? limpo.slice(0, i) : limpo.slice(0, i + 1) + resto;
}

/** What a focused number field shows: rounded to `maxCasas`, no grouping, "," as mark. */
export function textoDeEdicao(valor: ValorNumerico, maxCasas: number): string {
  const t = arredondarTexto(valor, maxCasas);
  if (t === null) return '';
  let [inteiro, decimais = ''] = t.split('.');
  decimais = decimais.replace(/0+$/, '');
  return decimais ? `${inteiro},${decimais}` : inteiro;
}
