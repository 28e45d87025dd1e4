// Rules of the support SQL console: what kind of statement a text is, how a value shows in
// the grid and in the row view, and the grid's sort and filter. Pure functions.

export type Classificacao = { consulta: boolean; destrutivo: boolean; semWhere: boolean };

const PRIMEIRA_PALAVRA = /^\s*([a-z]+)/i;
const CONSULTAS = new Set(['select', 'pragma', 'explain', 'with']);
const DESTRUTIVOS = new Set(['update', 'delete', 'drop', 'truncate', 'alter', 'replace']);

/** A query answers rows; a destructive command is confirmed first (with a warning when it has no WHERE). */
export function classificar(sql: string): Classificacao {
  const palavra = (PRIMEIRA_PALAVRA.exec(sql)?.[1] ?? '').toLowerCase();
  const destrutivo = DESTRUTIVOS.has(palavra);
  return {
    consulta: CONSULTAS.has(palavra),
    destrutivo,
    semWhere: (palavra === 'update' || palavra === 'delete') && !/\bwhere\b/i.test(sql),
  };
}

/** A cell's text: "∅" for NULL, JSON for objects, the value as text otherwise. */
export function textoDaCelula(v: unknown): string {
  if (v === null || v === undefined) return '∅';
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}

/** The row view's text: texts holding a JSON object or list are pretty-printed. */
export function textoDetalhado(v: unknown): string {
  if (typeof v === 'string') {
    const s = v.trim();
    if ((s.startsWith('{') && s.endsWith('}')) || (s.startsWith('[') && s.endsWith(']'))) {
      try {
        return JSON.stringify(JSON.parse(s), null, 2);
      } catch {
        return v;
      }
    }
    return v;
  }
  if (v !== null && typeof v === 'object') return JSON.stringify(v, null, 2);
  return textoDaCelula(v);
}

export type Linha = Record<string, unknown>;
export type Ordem = { coluna: string; desc: boolean } | null;

/** Column names: the fields of the first row. */
export const colunasDe = (linhas: Linha[]): string[] => (linhas[0] ? Object.keys(linhas[0]) : []);

function comparar(a: unknown, b: unknown): number {
  if (a === b) return 0;
  if (a === null || a === undefined) return -1;
  if (b === null || b === undefined) return 1;
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return textoDaCelula(a).localeCompare(textoDaCelula(b), 'pt-BR', { numeric: true });
}

/** Rows whose cells contain each column's filter text (ignoring case), in the chosen order. */
export function linhasVisiveis(linhas: Linha[], filtros: Record<string, string>, ordem: Ordem): Linha[] {
  const ativos = Object.entries(filtros)
    .map(([c, f]) => [c, f.trim().toLowerCase()] as const)
    .filter(([, f]) => f);
  const out = ativos.length ? linhas.filter((l) => ativos.every(([c, f]) => textoDaCelula(l[c]).toLowerCase().includes(f))) : [...linhas];
  if (ordem) {
    const { coluna, desc } = ordem;
    out.sort((a, b) => (desc ? -1 : 1) * comparar(a[coluna], b[coluna]));
  }
  return out;
}
