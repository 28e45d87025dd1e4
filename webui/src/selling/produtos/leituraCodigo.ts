// Reading the code field: quantity multiplier, scale labels, GTIN check digits,
// internal labels. Pure functions; the lookup itself is in busca.ts.
import { Dec, decOuNulo, quantidadeValida, texto } from '../../domain/decimais';

/** A refusal of the lookup; `chave` and `valores` are for the dictionary, `message` is pt-BR. */
export class ErroDeProduto extends Error {
  constructor(
    readonly chave: string,
    mensagem: string,
    readonly valores: Record<string, string> = {},
  ) {
    super(mensagem);
    this.name = 'ErroDeProduto';
  }
}

export const erroQuantidadeInvalida = (codigo: string) =>
  new ErroDeProduto('produto.erros.quantidadeInvalida', `Quantidade inválida em "${codigo}".`, { codigo });

export const erroEtiquetaSemPreco = () =>
  new ErroDeProduto(
    'produto.erros.etiquetaSemPreco',
    'A etiqueta da balança traz o VALOR, e este produto está sem preço — não dá para calcular a quantidade.',
  );

/** GS1 check digit over the digits before it (weights 3,1,3,… from the right). */
export function digitoGtin(corpo: string): number {
  let soma = 0;
  for (let i = corpo.length - 1, peso = 3; i >= 0; i--, peso = peso === 3 ? 1 : 3) soma += Number(corpo[i]) * peso;
  return (10 - (soma % 10)) % 10;
}

/** GTIN-8, 12, 13 or 14 with the right check digit, not all zeros. */
export function gtinValido(codigo: string): boolean {
  if (!/^\d+$/.test(codigo) || ![8, 12, 13, 14].includes(codigo.length) || /^0+$/.test(codigo)) return false;
  return digitoGtin(codigo.slice(0, -1)) === Number(codigo.at(-1));
}

export interface MascaraBalanca {
  prefixo: string;
  produto: { inicio: number; tamanho: number };
  peso: { inicio: number; tamanho: number } | null;
  total: { inicio: number; tamanho: number } | null;
}

function corrida(m: string, letra: string): { inicio: number; tamanho: number } | null {
  const inicio = m.indexOf(letra);
  if (inicio < 0) return null;
  let fim = inicio;
  while (m[fim] === letra) fim++;
  return { inicio, tamanho: fim - inicio };
}

/** Reads `parametros_venda.codigo_balanca`; null when it can never match a label. */
export function lerMascaraBalanca(bruta: string | null | undefined): MascaraBalanca | null {
  const m = (bruta ?? '').trim().toUpperCase();
  const c = m.indexOf('C');
  if (c < 1) return null;
  const produto = corrida(m, 'C')!;
  const peso = corrida(m, 'P');
  const total = corrida(m, 'T');
  if (!peso && !total) return null;
  const cabe = (r: { inicio: number; tamanho: number } | null) => !r || r.inicio + r.tamanho <= 13;
  if (!cabe(produto) || !cabe(peso) || !cabe(total)) return null;
  return { prefixo: m.slice(0, c), produto, peso, total };
}

export type EtiquetaBalanca =
  | { tipo: 'peso'; codigo: string; peso: string }
  | { tipo: 'valor'; codigo: string; total: string };

/** A 13-digit scale label under the mask, or null when the code is not one. */
export function lerEtiquetaBalanca(codigo: string, mascara: MascaraBalanca | null): EtiquetaBalanca | null {
  if (!mascara || !/^\d{13}$/.test(codigo) || !codigo.startsWith(mascara.prefixo) || !gtinValido(codigo)) return null;
  const campo = (r: { inicio: number; tamanho: number }) => codigo.substr(r.inicio, r.tamanho);
  const produto = campo(mascara.produto).replace(/^0+/, '') || '0';
  const peso = mascara.peso ? campo(mascara.peso) : '';
  const total = mascara.total ? campo(mascara.total) : '';
  if (peso && !/^0+$/.test(peso)) return { tipo: 'peso', codigo: produto, peso: texto(new Dec(peso).div(1000)) };
  if (total && !/^0+$/.test(total)) return { tipo: 'valor', codigo: produto, total: texto(new Dec(total).div(100)) };
  return null;
}

export interface CodigoLido {
  codigo: string;
  quantidade: string;
  /** Total printed on a by-value scale label (× multiplier). */
  totalEtiqueta: string | null;
  etiqueta: EtiquetaBalanca | null;
}

const MULTIPLICADOR = /^(\d+(?:[.,]\d+)?)\s*[*xX]\s*(.*)$/;
/** The multiplier pattern, for the suggestions' own reading. */
export const MULTIPLICADOR_SUGESTAO = MULTIPLICADOR;

/** Reads the code field: multiplier, scale label, or the code as it is. */
export function interpretarCodigo(entrada: string, mascara: MascaraBalanca | null): CodigoLido {
  const textoLimpo = entrada.trim();
  let quantidade = '1';
  let codigo = textoLimpo;
  const m = MULTIPLICADOR.exec(textoLimpo);
  if (m && m[2].trim() !== '') {
    const q = m[1].replace(',', '.');
    if (!quantidadeValida(q)) throw erroQuantidadeInvalida(textoLimpo);
    quantidade = texto(q);
    codigo = m[2].trim();
  }
  const etiqueta = lerEtiquetaBalanca(codigo, mascara);
  if (etiqueta?.tipo === 'peso') {
    const q = new Dec(quantidade).mul(etiqueta.peso);
    if (!quantidadeValida(q)) throw erroQuantidadeInvalida(textoLimpo);
    return { codigo: etiqueta.codigo, quantidade: texto(q), totalEtiqueta: null, etiqueta };
  }
  if (etiqueta?.tipo === 'valor')
    return { codigo: etiqueta.codigo, quantidade, totalEtiqueta: texto(new Dec(quantidade).mul(etiqueta.total)), etiqueta };
  return { codigo, quantidade, totalEtiqueta: null, etiqueta: null };
}

/**
 * Quantity of a line: for a by-value label the label total ÷ the unit price (3
 * places); otherwise the quantity read.
 */
export function quantidadeDoItem(preco: string | null | undefined, quantidade: string, totalEtiqueta: string | null): string {
  if (totalEtiqueta === null) return quantidade;
  const p = decOuNulo(preco);
  if (!p || !p.gt(0)) throw erroEtiquetaSemPreco();
  const q = new Dec(totalEtiqueta).div(p).toDecimalPlaces(3, Dec.ROUND_HALF_UP);
  if (!quantidadeValida(q)) throw erroEtiquetaSemPreco();
  return texto(q);
}

/** Internal label: 8 digits, 8 (product) or 9 (variation) then a 6-digit id; the last digit is not checked. */
export function lerEtiquetaInterna(codigo: string): { tipo: 'produto' | 'variacao'; id: number } | null {
  if (!/^[89]\d{7}$/.test(codigo)) return null;
  const id = Number(codigo.slice(1, 7));
  if (id === 0) return null;
  return { tipo: codigo[0] === '8' ? 'produto' : 'variacao', id };
}

/** A code that can be a product id: 1 to 7 digits, no leading zero. */
export function idDoCodigo(codigo: string): number | null {
  return /^[1-9]\d{0,6}$/.test(codigo) ? Number(codigo) : null;
}

/** Text typed in the code field that is a description: 2+ characters with a letter. */
export function pareceDescricao(texto: string): boolean {
  const t = texto.trim();
  return t.length >= 2 && /\p{L}/u.test(t);
}

const ORDEM_TAMANHOS = ['PP', 'P', 'M', 'G', 'GG', 'XG', 'XGG', 'XXG', 'EG', 'EGG'];

/** Sort key of a variation by the size in its first item: letter sizes, numbers, the rest. */
function chaveTamanho(item: string | null | undefined): [number, number] {
  const t = (item ?? '').trim().toUpperCase();
  const i = ORDEM_TAMANHOS.indexOf(t);
  if (i >= 0) return [0, i];
  if (/^\d+([.,]\d+)?$/.test(t)) return [1, Number(t.replace(',', '.'))];
  return [2, 0];
}

/** Variation candidates in the chooser's order. */
export function ordenarVariacoes<T extends { grade_item1?: string | null; grade_item2?: string | null }>(lista: T[]): T[] {
  return [...lista].sort((a, b) => {
    const [ga, va] = chaveTamanho(a.grade_item1);
    const [gb, vb] = chaveTamanho(b.grade_item1);
    if (ga !== gb) return ga - gb;
    if (va !== vb) return va - vb;
    return (a.grade_item1 ?? '').localeCompare(b.grade_item1 ?? '') || (a.grade_item2 ?? '').localeCompare(b.grade_item2 ?? '');
  });
}
