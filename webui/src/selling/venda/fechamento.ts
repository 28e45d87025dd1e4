// F6 on the sale screen opens the closing panel, which the checkout installs here.
// Until it does, F6 does nothing.
import type { VendaAberta } from './servico';

/** What the closing panel receives: the sale as it is now, and how to drop its tab when it is closed. */
export interface PedidoDeFechamento {
  venda: VendaAberta;
  layout: 'pdv' | 'balcao';
  /** The sale was closed (its local rows are gone): the sale screen drops the tab. */
  concluida: () => void;
}

export type AbrirFechamento = (pedido: PedidoDeFechamento) => void | Promise<void>;

let abridor: AbrirFechamento | null = null;

/** The checkout installs (or with nothing removes) the closing panel. */
export function definirAbrirFechamento(f: AbrirFechamento | null | undefined): void {
  abridor = f ?? null;
}

/** Whether a closing panel is installed. */
export function temFechamento(): boolean {
  return abridor !== null;
}

/** Opens the closing panel for a sale; answers false when there is none installed. */
export async function abrirFechamento(pedido: PedidoDeFechamento): Promise<boolean> {
  if (!abridor) return false;
  await abridor(pedido);
  return true;
}
