// Pieces reserved at another store for a sale line: what the line records, how many
// to suggest asking for, and the stock a sale may count on for a product once the
// reserved pieces (which arrive by the inter-store shipment) are added to the local
// stock.
import { dec, texto, ZERO, type Dec } from './decimais';

/** `dados.reserva` of a sale line. */
export interface ReservaDaLinha {
  remessa_item_id: number;
  armazenamento_origem_id: number;
  loja: string;
  quantidade: string;
}

interface LinhaComReserva {
  sequencia: number;
  produto_id: number;
  grade_id: number | null;
  quantidade: string;
  dados: Record<string, unknown>;
}

/** The line's reservation when it has a readable one. */
export function reservaDaLinha(l: Pick<LinhaComReserva, 'dados'>): ReservaDaLinha | null {
  const r = l.dados?.reserva;
  if (!r || typeof r !== 'object') return null;
  const x = r as Record<string, unknown>;
  const id = Number(x.remessa_item_id);
  if (!Number.isInteger(id) || id <= 0) return null;
  return { remessa_item_id: id, armazenamento_origem_id: Number(x.armazenamento_origem_id), loja: String(x.loja ?? ''), quantidade: String(x.quantidade ?? '0') };
}

const doMesmo = (produtoId: number, gradeId: number | null) => (l: LinhaComReserva) => l.produto_id === produtoId && (l.grade_id ?? null) === (gradeId ?? null);

/** Σ quantities and Σ reserved pieces of one product and variation over the sale's lines. */
export function totaisDoProduto(linhas: LinhaComReserva[], produtoId: number, gradeId: number | null): { naVenda: Dec; reservado: Dec } {
  const mesmas = linhas.filter(doMesmo(produtoId, gradeId));
  return {
    naVenda: mesmas.reduce((s, l) => s.plus(dec(l.quantidade)), ZERO),
    reservado: mesmas.reduce((s, l) => s.plus(dec(reservaDaLinha(l)?.quantidade)), ZERO),
  };
}

/**
 * Pieces to suggest: what the sale holds, less the local stock when positive, less
 * what is already reserved; nothing when that is not positive.
 */
export function sugestaoDeReserva(naVenda: Dec, saldoLocal: Dec | null, jaReservado: Dec): string | null {
  const local = saldoLocal && saldoLocal.gt(0) ? saldoLocal : ZERO;
  const s = naVenda.minus(local).minus(jaReservado);
  return s.gt(0) ? texto(s) : null;
}

export interface FaltaDeSaldo {
  /** Local stock plus the pieces reserved for the sale. */
  estoque: Dec;
  /** The quantity the sale would hold. */
  pedido: Dec;
  /** The other lines' quantity of the product. */
  outras: Dec;
  falta: Dec;
}

/**
 * The stock check of a quantity of a product on a sale: the reserved pieces of every
 * line of that product count as available; the line being changed (`excluirSequencia`)
 * is left out of the other lines. Null when it passes or the local stock is unknown.
 */
export function faltaDeSaldo(
  saldo: Dec | null,
  linhas: LinhaComReserva[],
  produtoId: number,
  gradeId: number | null,
  quantidade: string,
  excluirSequencia?: number,
): FaltaDeSaldo | null {
  if (saldo === null) return null;
  const mesmas = linhas.filter(doMesmo(produtoId, gradeId));
  const estoque = saldo.plus(totaisDoProduto(linhas, produtoId, gradeId).reservado);
  const outras = mesmas.filter((l) => l.sequencia !== excluirSequencia).reduce((s, l) => s.plus(dec(l.quantidade)), ZERO);
  const pedido = outras.plus(dec(quantidade));
  if (estoque.gt(0) && pedido.lte(estoque)) return null;
  return { estoque, pedido, outras, falta: pedido.minus(estoque.gt(0) ? estoque : ZERO) };
}
