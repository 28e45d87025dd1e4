// Column preferences of a grid: applying what the server keeps (`ativas` and `ordem`)
// to the screen's columns, and building what is saved back.
import { estadoDeColuna, type EstadoDeColuna } from '../../api';

export interface ColunaBase {
  id: string;
  defaultVisible?: boolean;
  width?: number;
}

export interface LayoutColunas {
  /** Column ids in display order (every column, shown or not). */
  ordem: string[];
  visiveis: Record<string, boolean>;
  larguras: Record<string, number>;
}

export interface PreferenciasLidas {
  ativas: Record<string, unknown>;
  /** Column ids or saved column states, in order. */
  ordem: unknown[];
}

function idDoItem(item: unknown): string | null {
  if (typeof item === 'string') return item;
  if (item && typeof item === 'object' && typeof (item as { colId?: unknown }).colId === 'string')
    return (item as { colId: string }).colId;
  return null;
}

/** The screen's own layout: its order, `defaultVisible`, its widths. */
export function layoutPadrao(colunas: ColunaBase[]): LayoutColunas {
  return {
    ordem: colunas.map((c) => c.id),
    visiveis: Object.fromEntries(colunas.map((c) => [c.id, c.defaultVisible !== false])),
    larguras: Object.fromEntries(colunas.filter((c) => typeof c.width === 'number').map((c) => [c.id, c.width as number])),
  };
}

/**
 * Applies saved preferences: the saved order first (unknown ids dropped), the other
 * columns after it in their own order; visibility from `ativas`, else from the saved
 * state's `hide`, else the column's default; widths from saved states.
 */
export function aplicarPreferencias(colunas: ColunaBase[], p: PreferenciasLidas): LayoutColunas {
  const base = layoutPadrao(colunas);
  const existentes = new Set(base.ordem);
  const estados = new Map<string, Record<string, unknown>>();
  const ordemSalva: string[] = [];
  for (const item of Array.isArray(p.ordem) ? p.ordem : []) {
    const id = idDoItem(item);
    if (!id || !existentes.has(id) || ordemSalva.includes(id)) continue;
    ordemSalva.push(id);
    if (typeof item === 'object') estados.set(id, item as Record<string, unknown>);
  }
  const ordem = [...ordemSalva, ...base.ordem.filter((id) => !ordemSalva.includes(id))];
  const visiveis: Record<string, boolean> = {};
  const larguras: Record<string, number> = { ...base.larguras };
  for (const id of ordem) {
    const ativa = p.ativas?.[id];
    const estado = estados.get(id);
    if (typeof ativa === 'boolean') visiveis[id] = ativa;
    else if (estado && typeof estado.hide === 'boolean') visiveis[id] = !estado.hide;
    else visiveis[id] = base.visiveis[id];
    const w = estado?.width;
    if (typeof w === 'number' && Number.isFinite(w) && w > 0) larguras[id] = w;
  }
  return { ordem, visiveis, larguras };
}

/** What is saved: every column's visibility and the column states in order. */
export function preferenciasParaSalvar(layout: LayoutColunas, larguraPadrao = 150): { ativas: Record<string, boolean>; ordem: EstadoDeColuna[] } {
  return {
    ativas: Object.fromEntries(layout.ordem.map((id) => [id, layout.visiveis[id] !== false])),
    ordem: layout.ordem.map((id) =>
      estadoDeColuna({ colId: id, width: layout.larguras[id] ?? larguraPadrao, hide: layout.visiveis[id] === false }),
    ),
  };
}

/** Moves one entry up (-1) or down (+1); the same list when it cannot move. */
export function moverNaOrdem<T>(lista: T[], indice: number, passo: -1 | 1): T[] {
  const alvo = indice + passo;
  if (indice < 0 || indice >= lista.length || alvo < 0 || alvo >= lista.length) return lista;
  const nova = [...lista];
  [nova[indice], nova[alvo]] = [nova[alvo], nova[indice]];
  return nova;
}

/** Moves the entry at `de` to position `para` (drag and drop). */
export function moverPara<T>(lista: T[], de: number, para: number): T[] {
  if (de === para || de < 0 || de >= lista.length || para < 0 || para >= lista.length) return lista;
  const nova = [...lista];
  const [item] = nova.splice(de, 1);
  nova.splice(para, 0, item);
  return nova;
}

export function mesmoLayout(a: LayoutColunas, b: LayoutColunas): boolean {
  return JSON.stringify(preferenciasParaSalvar(a)) === JSON.stringify(preferenciasParaSalvar(b));
}
