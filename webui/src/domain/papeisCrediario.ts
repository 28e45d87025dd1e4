// The records behind the crediário papers (booklet, promissory notes and the debt
// acknowledgements of a sale or a conditional): which papers a sale gets, the
// instalment and sale labels, the late-fee sentence and the pieces of a conditional.
import { dec, type Numero } from './decimais';
import { formatarNumero } from './numeros';

/** The crediário means printed as a booklet ("Carnê"). */
export const MEIO_CARNE = 51;
/** The fine the debt acknowledgements may state, in percent. */
export const MULTA_MAXIMA_CONFISSAO = '2';

export type FlagsPapeis = {
  printPromissoria: boolean;
  confissaoDividaVenda: boolean;
  confissaoDividaPromissoria: boolean;
};

export type PapeisDaVenda = { carne: boolean; promissorias: boolean; confissao: boolean };

/** What a closed sale prints: nothing without instalments (a quote has none). */
export function papeisDaVenda(p: { parcelas: number; meiosCrediario: number[]; flags: FlagsPapeis }): PapeisDaVenda {
  if (p.parcelas <= 0) return { carne: false, promissorias: false, confissao: false };
  return { carne: p.meiosCrediario.includes(MEIO_CARNE), promissorias: p.flags.printPromissoria, confissao: p.flags.confissaoDividaVenda };
}

export const algumPapel = (p: PapeisDaVenda) => p.carne || p.promissorias || p.confissao;

/** "{série} / {documento}", the document alone without series, empty without document. */
export function numeroDaVenda(serie: string | number | null | undefined, documento: string | number | null | undefined): string {
  const d = documento === null || documento === undefined ? '' : String(documento).trim();
  if (!d) return '';
  const s = serie === null || serie === undefined ? '' : String(serie).trim();
  return s ? `${s} / ${d}` : d;
}

export type Parcela = {
  /** 1-based. */
  numero: number;
  /** How many instalments. */
  total: number;
  vencimento: string;
  valor: string;
  documento: string;
};

/** "{documento}-{numero}", or the number alone without document. */
export function rotuloDaParcela(p: Pick<Parcela, 'numero' | 'documento'>): string {
  const d = (p.documento ?? '').trim();
  return d ? `${d}-${p.numero}` : String(p.numero);
}

/** The sale's `desdobramento` rows as instalments, in instalment order. */
export function parcelasDoDesdobramento(linhas: ReadonlyArray<Record<string, unknown>>): Parcela[] {
  const ordenadas = [...linhas].sort((a, b) => Number(a.parcela ?? 0) - Number(b.parcela ?? 0));
  return ordenadas.map((l, i) => ({
    numero: Number(l.parcela) > 0 ? Number(l.parcela) : i + 1,
    total: ordenadas.length,
    vencimento: String(l.vencimento ?? ''),
    valor: dec(l.valor as Numero).toFixed(2),
    documento: l.documento === null || l.documento === undefined ? '' : String(l.documento),
  }));
}

export type ParametrosMora = { multa?: Numero; mes?: Numero; diaria?: Numero };

const percentual = (v: Numero) => `${formatarNumero(dec(v).toFixed(10), 2, 4)}%`;

/**
 * "Após o vencimento: multa de 2,00% e juros de 1,00% ao mês." — the fine when > 0, the
 * monthly interest when > 0 else the daily one; null when there is nothing to say.
 * `capar` limits the fine to what an acknowledgement may state.
 */
export function textoDeMora(p: ParametrosMora | null | undefined, capar = false): string | null {
  if (!p) return null;
  const partes: string[] = [];
  let multa = dec(p.multa);
  if (capar && multa.gt(MULTA_MAXIMA_CONFISSAO)) multa = dec(MULTA_MAXIMA_CONFISSAO);
  if (multa.gt(0)) partes.push(`multa de ${percentual(multa)}`);
  if (dec(p.mes).gt(0)) partes.push(`juros de ${percentual(p.mes)} ao mês`);
  else if (dec(p.diaria).gt(0)) partes.push(`juros de ${percentual(p.diaria)} ao dia`);
  return partes.length > 0 ? `Após o vencimento: ${partes.join(' e ')}.` : null;
}

/** The city of a store address: the text after its last " - ". */
export function cidadeDoEndereco(endereco: string | null | undefined): string {
  const e = (endereco ?? '').trim();
  const i = e.lastIndexOf(' - ');
  return i >= 0 ? e.slice(i + 3).trim() : '';
}

/** "street, number - district - city/UF", leaving out what is missing. */
export function juntarEndereco(p: { logradouro?: string | null; numero?: string | null; bairro?: string | null; cidade?: string | null; uf?: string | null }): string {
  const limpo = (s: string | null | undefined) => (s ?? '').trim();
  const rua = [limpo(p.logradouro), limpo(p.numero)].filter(Boolean).join(', ');
  const cidade = [limpo(p.cidade), limpo(p.uf)].filter(Boolean).join('/');
  return [rua, limpo(p.bairro), cidade].filter(Boolean).join(' - ');
}

/** Σ of amounts, added in cents so that no binary fraction creeps in. */
export function somarValores(valores: ReadonlyArray<Numero>): string {
  let centavos = 0n;
  for (const v of valores) centavos += BigInt(dec(v).times(100).toDecimalPlaces(0).toFixed(0));
  const sinal = centavos < 0n ? '-' : '';
  const a = centavos < 0n ? -centavos : centavos;
  return `${sinal}${a / 100n}.${String(a % 100n).padStart(2, '0')}`;
}

export type Peca = { codigo: string; descricao: string; quantidade: string; valorUnitario: string; total: string };

/** A line of a conditional as it stands in one of its lists. */
export type LinhaDeCondicional = {
  /** The line's identity: the same piece in the open, returned and invoiced lists. */
  id: string | number;
  produtoId: string | number;
  descricao: string;
  /** Size and colour, printed after the description. */
  variacao?: string | null;
  quantidade: Numero;
  valorUnitario: Numero;
  valorFinal?: Numero;
};

/**
 * The pieces an acknowledgement lists: lines merged by id across the open, returned
 * and invoiced lists (quantities added), priced at the final price (else the unit
 * price); lines left with quantity 0 are dropped.
 */
export function pecasDaCondicional(listas: { abertas?: LinhaDeCondicional[]; devolvidas?: LinhaDeCondicional[]; faturadas?: LinhaDeCondicional[] }): Peca[] {
  const porId = new Map<string, { linha: LinhaDeCondicional; quantidade: ReturnType<typeof dec> }>();
  for (const lista of [listas.abertas ?? [], listas.devolvidas ?? [], listas.faturadas ?? []])
    for (const l of lista) {
      const chave = String(l.id);
      const atual = porId.get(chave);
      if (atual) atual.quantidade = atual.quantidade.plus(dec(l.quantidade));
      else porId.set(chave, { linha: l, quantidade: dec(l.quantidade) });
    }
  const pecas: Peca[] = [];
  for (const { linha, quantidade } of porId.values()) {
    if (quantidade.isZero()) continue;
    const final = dec(linha.valorFinal);
    const unitario = final.gt(0) ? final : dec(linha.valorUnitario);
    const variacao = (linha.variacao ?? '').trim();
    pecas.push({
      codigo: String(linha.produtoId),
      descricao: variacao ? `${linha.descricao.trim()} (${variacao})` : linha.descricao.trim(),
      quantidade: quantidade.toString(),
      valorUnitario: unitario.toString(),
      total: quantidade.times(unitario).toFixed(2),
    });
  }
  return pecas;
}
