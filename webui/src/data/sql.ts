// SQL-building helpers shared by every writer and reader of the local database.
import { aspas } from './banco';

export { aspas };

export interface ComandoSql {
  sql: string;
  valores: unknown[];
}

/** A value as a statement parameter. */
export function valorSql(v: unknown): unknown {
  if (v === undefined || v === null) return null;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (v instanceof Date) return v.toISOString();
  if (v instanceof Uint8Array) return v;
  if (typeof v === 'string') return v.replace(/\s+$/u, '');
  if (typeof v === 'number' || typeof v === 'bigint') return v;
  return JSON.stringify(v);
}

function colunasDoObjeto(objeto: Record<string, unknown>, colunas: string[]): Array<[string, unknown]> {
  const porNome = new Map(colunas.map((c) => [c.toLowerCase(), c]));
  const saida: Array<[string, unknown]> = [];
  for (const [campo, valor] of Object.entries(objeto)) {
    const coluna = porNome.get(campo.toLowerCase());
    if (coluna !== undefined && valor !== undefined) saida.push([coluna, valor]);
  }
  return saida;
}

/** INSERT of the object's fields that are columns of the table (nothing when none is). */
export function sqlInsert(tabela: string, objeto: Record<string, unknown>, colunas: string[]): ComandoSql | null {
  const pares = colunasDoObjeto(objeto, colunas);
  if (pares.length === 0) return null;
  return {
    sql: `INSERT INTO ${aspas(tabela)} (${pares.map(([c]) => aspas(c)).join(', ')}) VALUES (${pares
      .map((_, i) => `$${i + 1}`)
      .join(', ')})`,
    valores: pares.map(([, v]) => valorSql(v)),
  };
}

/** UPDATE of the object's column fields, keyed by `chave` (nothing when no field remains). */
export function sqlUpdate(
  tabela: string,
  objeto: Record<string, unknown>,
  colunas: string[],
  opcoes: { chave?: string; ignorar?: string[] } = {},
): ComandoSql | null {
  const chave = opcoes.chave ?? 'id';
  const valorChave = objeto[chave];
  if (valorChave === undefined || valorChave === null) throw new Error(`sqlUpdate: objeto sem "${chave}" para ${tabela}`);
  const ignorar = new Set([chave, ...(opcoes.ignorar ?? [])].map((c) => c.toLowerCase()));
  const pares = colunasDoObjeto(objeto, colunas).filter(([c]) => !ignorar.has(c.toLowerCase()));
  if (pares.length === 0) return null;
  return {
    sql: `UPDATE ${aspas(tabela)} SET ${pares.map(([c], i) => `${aspas(c)} = $${i + 1}`).join(', ')} WHERE ${aspas(chave)} = $${
      pares.length + 1
    }`,
    valores: [...pares.map(([, v]) => valorSql(v)), valorSql(valorChave)],
  };
}

/** LIKE pattern of a search text: an exact prefix, or every word anywhere in order. */
export function padraoLike(texto: string, prefixo = false): string {
  const t = texto.trim();
  if (prefixo) return `${t}%`;
  return `%${t.replace(/ /g, '%')}%`;
}

/** Booleans stored locally, read leniently. */
export function comoBooleano(v: unknown, padrao = false): boolean {
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return v !== 0;
  if (typeof v === 'bigint') return v !== 0n;
  if (typeof v === 'string') {
    const t = v.trim().toLowerCase();
    if (['0', 'false', 'f', 'no', 'n'].includes(t)) return false;
    if (['1', 'true', 't', 'yes', 'y'].includes(t)) return true;
  }
  return padrao;
}
