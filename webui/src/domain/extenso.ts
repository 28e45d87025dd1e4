// Amounts written out in Portuguese words, as promissory notes and debt
// acknowledgements print them next to the figure.
import { dec, type Numero } from './decimais';

const UNIDADES = ['', 'um', 'dois', 'três', 'quatro', 'cinco', 'seis', 'sete', 'oito', 'nove', 'dez', 'onze', 'doze', 'treze', 'catorze', 'quinze', 'dezesseis', 'dezessete', 'dezoito', 'dezenove'];
const DEZENAS = ['', '', 'vinte', 'trinta', 'quarenta', 'cinquenta', 'sessenta', 'setenta', 'oitenta', 'noventa'];
const CENTENAS = ['', 'cento', 'duzentos', 'trezentos', 'quatrocentos', 'quinhentos', 'seiscentos', 'setecentos', 'oitocentos', 'novecentos'];
/** Scale words by group position (singular, plural); position 0 has none. */
const ESCALAS: ReadonlyArray<readonly [string, string]> = [
  ['', ''],
  ['mil', 'mil'],
  ['milhão', 'milhões'],
  ['bilhão', 'bilhões'],
  ['trilhão', 'trilhões'],
];

/** Words of a group 1–999. */
function grupo(n: number): string {
  if (n === 100) return 'cem';
  const c = Math.floor(n / 100);
  const resto = n % 100;
  const partes: string[] = [];
  if (c > 0) partes.push(CENTENAS[c]);
  if (resto > 0) {
    if (resto < 20) partes.push(UNIDADES[resto]);
    else {
      const d = Math.floor(resto / 10);
      const u = resto % 10;
      partes.push(u > 0 ? `${DEZENAS[d]} e ${UNIDADES[u]}` : DEZENAS[d]);
    }
  }
  return partes.join(' e ');
}

/** Words of a whole number ≥ 0 ("zero" for 0). */
export function numeroPorExtenso(valor: bigint | number): string {
  let n = typeof valor === 'bigint' ? valor : BigInt(Math.trunc(Math.abs(valor)));
  if (n < 0n) n = -n;
  if (n === 0n) return 'zero';
  const grupos: number[] = [];
  while (n > 0n) {
    grupos.push(Number(n % 1000n));
    n /= 1000n;
  }
  if (grupos.length > ESCALAS.length) throw new Error('valor grande demais para escrever por extenso');
  // from the highest group down, skipping zeros
  const partes: { texto: string; valor: number }[] = [];
  for (let i = grupos.length - 1; i >= 0; i--) {
    const g = grupos[i];
    if (g === 0) continue;
    const [um, varios] = ESCALAS[i];
    let texto: string;
    if (i === 0) texto = grupo(g);
    else if (i === 1 && g === 1) texto = 'mil';
    else texto = `${grupo(g)} ${g === 1 ? um : varios}`;
    partes.push({ texto, valor: g });
  }
  let saida = partes[0].texto;
  for (let k = 1; k < partes.length; k++) {
    const ultimo = k === partes.length - 1;
    const e = ultimo && (partes[k].valor < 100 || partes[k].valor % 100 === 0);
    saida += (e ? ' e ' : ', ') + partes[k].texto;
  }
  return saida;
}

export type MoedaPorExtenso = { singular: string; plural: string; centavos: boolean };

const REAL: MoedaPorExtenso = { singular: 'real', plural: 'reais', centavos: true };
const GUARANI: MoedaPorExtenso = { singular: 'guarani', plural: 'guaranis', centavos: false };

/** The currency's words from its symbol; null when amounts in it are not written out. */
export function moedaPorExtenso(simbolo: string | null | undefined): MoedaPorExtenso | null {
  const s = (simbolo ?? '').trim().toUpperCase();
  if (s === 'R$') return REAL;
  if (s === 'G$' || s === '₲' || s === 'GS' || s === 'GS.') return GUARANI;
  return null;
}

const MILHOES = /(milhão|milhões|bilhão|bilhões|trilhão|trilhões)$/;

/**
 * The amount in words in the currency of `simbolo` ("R$": reais and centavos;
 * guaranis: whole units only); null for a currency without words. The sign is ignored.
 */
export function valorPorExtenso(valor: Numero, simbolo: string | null | undefined): string | null {
  const moeda = moedaPorExtenso(simbolo);
  if (!moeda) return null;
  const absoluto = dec(valor).abs();
  let inteiros: bigint;
  let centavos: number;
  if (moeda.centavos) {
    const emCentavos = BigInt(absoluto.times(100).toDecimalPlaces(0).toFixed(0));
    inteiros = emCentavos / 100n;
    centavos = Number(emCentavos % 100n);
  } else {
    inteiros = BigInt(absoluto.toDecimalPlaces(0).toFixed(0));
    centavos = 0;
  }
  const partes: string[] = [];
  if (inteiros > 0n) {
    const palavras = numeroPorExtenso(inteiros);
    partes.push(`${palavras} ${MILHOES.test(palavras) ? 'de ' : ''}${inteiros === 1n ? moeda.singular : moeda.plural}`);
  }
  if (centavos > 0) partes.push(`${numeroPorExtenso(centavos)} ${centavos === 1 ? 'centavo' : 'centavos'}`);
  return partes.length > 0 ? partes.join(' e ') : `zero ${moeda.plural}`;
}
