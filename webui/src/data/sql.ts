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

// Well under SQLite's bound-parameter ceiling (32766 since 3.32).
const MAX_PARAMETROS = 32000;

/**
 * The same UPDATEs as `sqlUpdate` for each object, joined: objects writing the
 * same columns share one `UPDATE … FROM (VALUES …)` statement, so a batch of rows
 * costs a few statements instead of one per row. Values stay bound parameters.
 */
export function sqlUpdateVarios(
  tabela: string,
  objetos: Record<string, unknown>[],
  colunas: string[],
  opcoes: { chave?: string; ignorar?: string[] } = {},
): ComandoSql[] {
  const chave = opcoes.chave ?? 'id';
  const colunaChave = colunas.find((c) => c.toLowerCase() === chave.toLowerCase()) ?? chave;
  const ignorar = new Set([chave, ...(opcoes.ignorar ?? [])].map((c) => c.toLowerCase()));
  const grupos = new Map<string, { cols: string[]; linhas: unknown[][] }>();
  for (const objeto of objetos) {
    const valorChave = objeto[chave];
    if (valorChave === undefined || valorChave === null) throw new Error(`sqlUpdate: objeto sem "${chave}" para ${tabela}`);
    const pares = colunasDoObjeto(objeto, colunas).filter(([c]) => !ignorar.has(c.toLowerCase()));
    if (pares.length === 0) continue;
    const cols = pares.map(([c]) => c);
    const assinatura = JSON.stringify(cols);
    let g = grupos.get(assinatura);
    if (!g) grupos.set(assinatura, (g = { cols, linhas: [] }));
    g.linhas.push([valorSql(valorChave), ...pares.map(([, v]) => valorSql(v))]);
  }
  const saida: ComandoSql[] = [];
  for (const { cols, linhas } of grupos.values()) {
    const largura = cols.length + 1;
    const porComando = Math.max(1, Math.floor(MAX_PARAMETROS / largura));
    for (let ini = 0; ini < linhas.length; ini += porComando) {
      const lote = linhas.slice(ini, ini + porComando);
      // VALUES names its columns column1, column2…: column1 is the key.
      const tuplas = lote.map((_, r) => `(${Array.from({ length: largura }, (_, k) => `$${r * largura + k + 1}`).join(', ')})`);
      saida.push({
        sql: `UPDATE ${aspas(tabela)} SET ${cols.map((c, k) => `${aspas(c)} = "v"."column${k + 2}"`).join(', ')} FROM (VALUES ${tuplas.join(
          ', ',
        )}) AS "v" WHERE ${aspas(tabela)}.${aspas(colunaChave)} = "v"."column1"`,
        valores: lote.flat(),
      });
    }
  }
  return saida;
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
