// The hand-over of marked pieces to the sale screen's import: the editor's "Faturar
// itens na venda" marks pieces and the sale side brings them into a sale (open sale or
// new ones, sellers, the line-change queue). The sale side registers its importer at
// start; the editor only calls it.
import type { Condicional, ItemCondicional } from './regras';

export interface PecaParaVenda {
  condicional: Pick<Condicional, 'id' | 'tipo_operacao' | 'cliente_id' | 'vendedor_id' | 'n_vendedor'>;
  item: ItemCondicional;
  /** Units to bring (at most the pending quantity). */
  quantidade: string;
}

export interface PedidoParaVenda {
  clienteId: number;
  clienteNome: string;
  pecas: PecaParaVenda[];
}

/** Brings the pieces into a sale; true when they went in, false when the operator gave up. */
export type ImportadorParaVenda = (p: PedidoParaVenda) => Promise<boolean>;

let importador: ImportadorParaVenda | null = null;

export function definirImportadorParaVenda(f: ImportadorParaVenda | null): void {
  importador = f;
}

export function importadorParaVenda(): ImportadorParaVenda | null {
  return importador;
}
