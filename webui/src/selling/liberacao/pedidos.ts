// Release requests the callers build: the discount of one priced line, the titles of a
// receivables payment, and the combiner that asks several things at once.
import { Dec } from '../../domain/decimais';
import type { PedidoDeLiberacao, Titulo } from './tipos';

const d = (v: unknown) => {
  try {
    const x = new Dec(String(v ?? '0').trim() || '0');
    return x.isFinite() ? x : new Dec(0);
  } catch {
    return new Dec(0);
  }
};
const r = (x: Dec, casas: number) => x.toDecimalPlaces(casas, Dec.ROUND_HALF_UP);

/** Discount of a price against a reference, in percent with 2 places (0 when not below it). */
export function percentualSobre(referencia: unknown, novo: unknown): string {
  const ref = d(referencia);
  const n = d(novo);
  if (!ref.gt(0) || !n.lt(ref)) return '0.00';
  return r(r(ref.minus(n).div(ref), 10).mul(100), 2).toFixed(2);
}

/** The request of one line priced alone: table price against the new unit price. */
export function pedidoDePrecoDaLinha(o: {
  tabelaId: number | null;
  precoTabela: unknown;
  novoPreco: unknown;
  quantidade: unknown;
  referente: string;
  moeda?: unknown;
}): PedidoDeLiberacao | null {
  const percentual = percentualSobre(o.precoTabela, o.novoPreco);
  if (percentual === '0.00') return null;
  const q = d(o.quantidade);
  const diferenca = r(d(o.precoTabela).mul(q), 2).minus(r(d(o.novoPreco).mul(q), 2));
  return {
    tipo: 'desconto',
    tabelaId: o.tabelaId,
    percentual,
    referente: o.referente,
    valores: { base: r(d(o.precoTabela), 7).toFixed(7), final: r(d(o.novoPreco), 7).toFixed(7), diferenca: diferenca.toFixed(2), quantidade: q.toString() },
    ...(o.moeda ? { moeda: o.moeda } : {}),
  };
}

/** A title as the release shows it: its document number trimmed, or "#" and its id. */
export function documentoDoTitulo(t: { documento?: unknown; id?: unknown }): string {
  const doc = String(t.documento ?? '').trim();
  return doc || `#${String(t.id ?? '')}`;
}

type TituloDoRecebimento = { id?: unknown; documento?: unknown; vencimento?: string | null; valor: unknown };

function pedidoDeTitulos(tipo: 'dispensarJuros' | 'descontoRecebimento', titulos: TituloDoRecebimento[]): PedidoDeLiberacao | null {
  const lista: Titulo[] = titulos
    .filter((t) => d(t.valor).gt(0))
    .map((t) => ({ documento: documentoDoTitulo(t), vencimento: t.vencimento ?? null, valor: r(d(t.valor), 2).toFixed(2) }));
  if (lista.length === 0) return null;
  const total = lista.reduce((s, t) => s.plus(d(t.valor)), new Dec(0));
  return { tipo, titulos: lista, total: total.toFixed(2) };
}

/** Titles whose interest and fine are waived with a payment (`valor` = the amount waived). */
export const pedidoDeDispensaDeJuros = (titulos: TituloDoRecebimento[]) => pedidoDeTitulos('dispensarJuros', titulos);
/** Titles paid with a discount (`valor` = the discount). */
export const pedidoDeDescontoNoRecebimento = (titulos: TituloDoRecebimento[]) => pedidoDeTitulos('descontoRecebimento', titulos);

/** None → nothing, one → itself, more → `varios` with the parts flattened. */
export function combinarPedidos(pedidos: Array<PedidoDeLiberacao | null | undefined>): PedidoDeLiberacao | null {
  const planos = pedidos.flatMap((p) => (!p ? [] : p.tipo === 'varios' ? (p.pedidos ?? []) : [p]));
  if (planos.length === 0) return null;
  return planos.length === 1 ? planos[0] : { tipo: 'varios', pedidos: planos };
}
