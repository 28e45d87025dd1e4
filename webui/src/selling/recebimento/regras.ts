// The releases a settlement needs: interest waived and discounts granted on paid
// titles, asked together, and asked again only when that set changed since the last
// grant of the same dialog.
import { titulosComDesconto, titulosDispensados, type TituloAberto } from '../../domain/recebimento';
import { combinarPedidos, pedidoDeDescontoNoRecebimento, pedidoDeDispensaDeJuros } from '../liberacao/pedidos';
import type { PedidoDeLiberacao } from '../liberacao/tipos';

/** The combined request of the paid titles' waivers and discounts, or null when none. */
export function pedidoDaBaixa(titulos: TituloAberto[]): PedidoDeLiberacao | null {
  return combinarPedidos([pedidoDeDispensaDeJuros(titulosDispensados(titulos)), pedidoDeDescontoNoRecebimento(titulosComDesconto(titulos))]);
}

/** What identifies a request for the "same as last time" test. */
export const chaveDoPedido = (p: PedidoDeLiberacao | null): string | null => (p ? JSON.stringify(p) : null);

/** The request to ask now, or null when there is none or it equals the last one granted. */
export function pedidoAPerguntar(titulos: TituloAberto[], ultimaConcedida: string | null): PedidoDeLiberacao | null {
  const p = pedidoDaBaixa(titulos);
  return p && chaveDoPedido(p) !== ultimaConcedida ? p : null;
}
