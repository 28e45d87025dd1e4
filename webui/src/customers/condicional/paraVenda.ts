// The hand-over of marked pieces to the sale screen's import: the editor's "Faturar
// itens na venda" marks pieces and the sale side brings them into a sale (open sale or
// new ones, sellers, the line-change queue). The sale side registers its import at
// start (`definirImportadorParaVenda`); the editor only calls it.

export interface PedidoParaVenda {
  /** The conditional's customer: the import asks no customer question. */
  clienteId: number;
  /** Units marked per conditional item id (the rest start at 0). */
  marcadas: Record<number, string>;
}

export type ImportadorParaVenda = (p: PedidoParaVenda) => Promise<void>;

let importador: ImportadorParaVenda | null = null;

export function definirImportadorParaVenda(f: ImportadorParaVenda | null): void {
  importador = f;
}

export function importadorParaVenda(): ImportadorParaVenda | null {
  return importador;
}
