// Local product search (the search dialog and the counter's suggestions): works
// offline on the local copy of the product tables.
import type { Selecionar } from './busca';
import { idDoCodigo } from './leituraCodigo';

export interface CriteriosDePesquisa {
  /** Product id or previous code; when given, every other criterion is ignored. */
  id?: string;
  descricao?: string;
  /** Description starts with the text instead of containing its words in order. */
  exata?: boolean;
  marca?: string;
  grupo?: string;
  subgrupo?: string;
  colecao?: string;
  referencia?: string;
  ncm?: string;
  gtin?: string;
  /** Default: active products only; null: any. */
  ativo?: boolean | null;
}

export interface ContextoDePesquisa {
  empresaId: number;
  tabelaId: number | null;
  armazenamentoId: number | null;
}

export interface LinhaDePesquisa {
  id: number;
  descricao: string;
  codigo_fabricante: string | null;
  grade_item1: string | null;
  grade_item2: string | null;
  gtin: string | null;
  referencia: string | null;
  ativo: boolean;
  ncm: string | null;
  tipo_produto: string | null;
  grupo: string | null;
  subgrupo: string | null;
  marca: string | null;
  unidade: string | null;
  colecao: string | null;
  saldo_gerencial: string | null;
  saldo_contabil: string | null;
  valor: string | null;
  tabela: string | null;
  armazenamento: string | null;
  grade_id: number | null;
  /** An open purchase order for the product. */
  em_compra: boolean;
  /** The product has a shelf life. */
  vida_util: boolean;
}

/** LIKE pattern: the text trimmed with "%" around and in place of every blank, or a prefix. */
export function padraoDeBusca(texto: string, prefixo = false): string {
  const t = texto.trim();
  return prefixo ? `${t}%` : `%${t.replace(/\s/g, '%')}%`;
}

const preenchido = (v: string | undefined): v is string => typeof v === 'string' && v.trim() !== '';

type Marcador = (x: unknown) => string;

/** The search's conditions on a row; the description one is left out on request. */
function condicoes(c: CriteriosDePesquisa, v: Marcador, comDescricao = true): string[] {
  const onde: string[] = [];
  if (preenchido(c.id)) {
    const codigo = c.id.trim();
    const id = idDoCodigo(codigo);
    onde.push(id !== null ? `(p.id = ${v(id)} OR p.codigo_anterior = ${v(codigo)})` : `p.codigo_anterior = ${v(codigo)}`);
    return onde;
  }
  const ativo = c.ativo === undefined ? true : c.ativo;
  if (ativo === true) onde.push('p.ativo = 1');
  else if (ativo === false) onde.push('(p.ativo IS NULL OR p.ativo <> 1)');
  if (comDescricao && preenchido(c.descricao)) onde.push(`p.descricao LIKE ${v(padraoDeBusca(c.descricao, !!c.exata))}`);
  if (preenchido(c.marca)) onde.push(`m.descricao LIKE ${v(padraoDeBusca(c.marca))}`);
  if (preenchido(c.grupo)) onde.push(`gr.descricao LIKE ${v(padraoDeBusca(c.grupo))}`);
  if (preenchido(c.subgrupo)) onde.push(`sg.descricao LIKE ${v(padraoDeBusca(c.subgrupo))}`);
  if (preenchido(c.colecao)) onde.push(`co.descricao LIKE ${v(padraoDeBusca(c.colecao))}`);
  if (preenchido(c.referencia)) {
    const r = v(padraoDeBusca(c.referencia));
    onde.push(`(p.referencia LIKE ${r} OR g.referencia LIKE ${r})`);
  }
  if (preenchido(c.ncm)) onde.push(`p.ncm_id LIKE ${v(padraoDeBusca(c.ncm))}`);
  if (preenchido(c.gtin)) {
    const gt = v(c.gtin.trim());
    onde.push(`(g.gtin = ${gt} OR g.gtin_grade = ${gt} OR TRIM(p.gtin) = ${gt})`);
  }
  return onde;
}

// The rows of a search: one per active variation (or per product without variations)
// with a price in the table ($2) and stock in the location ($3). `antes` puts a table
// ahead of the products in the join order (the walk that finds them).
const deLinhas = (antes = '', produto = '') => `FROM ${antes}produtos p${produto}
JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = $1
JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = $2
LEFT JOIN produtos_gradeamento g ON g.produto_id = p.id AND g.ativo = 1
LEFT JOIN produtos_estoque es ON es.produto_id = p.id AND es.armazenamento_id = $3
LEFT JOIN produtos_estoque_grade eg ON eg.grade_id = g.id AND eg.armazenamento_id = $3
LEFT JOIN produtos_grades_itens gi1 ON gi1.id = g.grade_item1_id
LEFT JOIN produtos_grades_itens gi2 ON gi2.id = g.grade_item2_id
LEFT JOIN produtos_grupos gr ON gr.id = p.grupo_id
LEFT JOIN produtos_subgrupos sg ON sg.id = p.subgrupo_id
LEFT JOIN produtos_marcas m ON m.id = p.marca_id
LEFT JOIN produtos_unidades u ON u.id = p.unidade_id
LEFT JOIN produtos_colecoes co ON co.id = p.colecao_id
LEFT JOIN tabela_preco t ON t.id = pv.tabela_id
LEFT JOIN produtos_armazenamento a ON a.id = $3`;
const COM_ESTOQUE = '(es.id IS NOT NULL OR eg.id IS NOT NULL)';

/** What a row shows: [expression, name]. */
const COLUNAS: ReadonlyArray<readonly [string, string]> = [
  ['p.id', 'id'],
  ['p.descricao', 'descricao'],
  ['p.codigo_fabricante', 'codigo_fabricante'],
  ['gi1.descricao', 'grade_item1'],
  ['gi2.descricao', 'grade_item2'],
  [`COALESCE(NULLIF(TRIM(g.gtin), ''), NULLIF(TRIM(g.gtin_grade), ''), TRIM(p.gtin))`, 'gtin'],
  [`COALESCE(NULLIF(TRIM(g.referencia), ''), p.referencia)`, 'referencia'],
  ['p.ativo', 'ativo'],
  ['p.ncm_id', 'ncm'],
  ['p.tipo_produto', 'tipo_produto'],
  ['gr.descricao', 'grupo'],
  ['sg.descricao', 'subgrupo'],
  ['m.descricao', 'marca'],
  ['u.sigla', 'unidade'],
  ['co.descricao', 'colecao'],
  ['CASE WHEN g.id IS NULL THEN es.saldo_gerencial ELSE eg.saldo_gerencial END', 'saldo_gerencial'],
  ['CASE WHEN g.id IS NULL THEN es.saldo_contabil ELSE eg.saldo_contabil END', 'saldo_contabil'],
  ['pv.valor', 'valor'],
  ['t.descricao', 'tabela'],
  ['a.descricao', 'armazenamento'],
  ['g.id', 'grade_id'],
  [
    `EXISTS (SELECT 1 FROM pedido_compra_itens pci JOIN pedido_compra pcm ON pcm.id = pci.pedido_compra_id
          WHERE pci.produto_id = p.id AND (pci.grade_id IS NULL OR g.id IS NULL OR pci.grade_id = g.id)
            AND LOWER(COALESCE(pcm.status, '')) NOT IN ('recebido', 'cancelado', 'concluido', 'finalizado'))`,
    'em_compra',
  ],
  ['(p.vida_util = 1 OR EXISTS (SELECT 1 FROM produtos_vida_util vu WHERE vu.produto_id = p.id AND vu.ativo = 1))', 'vida_util'],
];
const SELECT_LINHA = COLUNAS.map(([e, n]) => (e === `p.${n}` ? e : `${e} AS ${n}`)).join(',\n  ');
const NOMES_DA_LINHA = COLUNAS.map(([, n]) => n).join(', ');

/** Values of a statement: the context's three first (`$1` company, `$2` table, `$3` location), then each `v(x)`. */
function valoresDe(ctx: ContextoDePesquisa) {
  const valores: unknown[] = [ctx.empresaId, ctx.tabelaId, ctx.armazenamentoId];
  const v: Marcador = (x) => {
    valores.push(x);
    return `$${valores.length}`;
  };
  return { valores, v };
}

type Pagina = { limite: number; pagina: number };
const limiteDe = (pagina: Pagina) => Math.max(1, Math.trunc(pagina.limite));
const deslocamentoDe = (pagina: Pagina) => Math.max(0, Math.trunc(pagina.pagina)) * limiteDe(pagina);

/** The rows' query; `produtos` (when given) is a query of the product ids the rows may come from. */
function selectDasLinhas(c: CriteriosDePesquisa, v: Marcador, pagina: Pagina, produtos: string | null): string {
  const onde = [COM_ESTOQUE, ...condicoes(c, v)];
  if (produtos !== null) onde.push(`p.id IN (${produtos})`);
  return `
SELECT ${SELECT_LINHA}
${deLinhas()}
WHERE ${onde.join(' AND ')}
ORDER BY p.descricao, gi1.descricao, gi2.descricao, p.id, g.id
LIMIT ${v(limiteDe(pagina))} OFFSET ${v(deslocamentoDe(pagina))}`;
}

/** The SQL of a search and its values (positional, `$1`…): the plain query, or only the given products' rows. */
export function sqlDePesquisa(c: CriteriosDePesquisa, ctx: ContextoDePesquisa, pagina: Pagina, somenteProdutos?: number[]) {
  const { valores, v } = valoresDe(ctx);
  // one JSON value instead of a parameter per id
  const produtos = somenteProdutos ? `SELECT value FROM json_each(${v(JSON.stringify(somenteProdutos))})` : null;
  return { sql: selectDasLinhas(c, v, pagina, produtos), valores };
}

// --- Walking to the rows of a page -------------------------------------------------
//
// Rows sort by description first, so the first K rows of a search are among the first K
// rows met by a walk in description order, plus the rows sharing the K-th one's
// description (its other variations and namesakes may sort before it). A page is read as
// those rows, taken in the walk's order and stopped at K, then sorted: one statement, and
// only the rows of the K-th one's band or description read twice. Every walk is exact: the
// rows' conditions are the plain query's.
//  - Contains: the trigram index of descriptions (`produtos_busca`, kept by triggers) holds
//    each product under the key (band, id), where bands cut the description order in runs
//    of about 256 products. Its matches in key order come band by band; after the first K
//    rows the rest of the K-th row's band is read (the bands before it are complete): a
//    common word costs a few bands, a rare one a few index reads.
//  - Starts with: the NOCASE description index gives the range (few matches: their
//    products are tested, sorted, and the rows read for the first K); when it holds many
//    products the binary description index is walked in order between the prefix's upper
//    and lower case forms, which hold every case variant of it.
//  - Otherwise (no 3-letter piece, no text index): the description index in order.

/** The trigram index of product descriptions, its bands, its version mark and its triggers. */
export const INDICE_DE_TEXTO = {
  tabela: 'produtos_busca',
  faixas: 'produtos_busca_faixas',
  versao: 'produtos_busca_versao',
  gatilhos: ['produtos_busca_ai', 'produtos_busca_au', 'produtos_busca_ad'],
  numeroDaVersao: 2,
  /** Key = band × 2^32 + product id. */
  passo: 4294967296,
} as const;

/** The literal pieces of a LIKE pattern ("%" and "_" are wildcards), as FTS5 phrases of 3+ characters. */
export function consultaDeTrigramas(padrao: string): string | null {
  const pedacos = padrao.split(/[%_]+/).filter((x) => [...x].length >= 3);
  return pedacos.length ? pedacos.map((x) => `"${x.replace(/"/g, '""')}"`).join(' ') : null;
}

/** Text before the first wildcard of a "starts with" pattern. */
const prefixoLiteral = (padrao: string) => padrao.slice(0, padrao.search(/[%_]|$/));

const semSincronia = (e: unknown) => /no such (table|column)/i.test(e instanceof Error ? e.message : String(e));

/** Whether the text index is complete and kept by its triggers, and every product id fits its key. */
async function indiceDeTextoPronto(select: Selecionar): Promise<boolean> {
  const t = INDICE_DE_TEXTO;
  try {
    const r = await select(
      `SELECT (SELECT max(versao) FROM ${t.versao}) AS versao,
         (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'produtos'
            AND name IN (${t.gatilhos.map((g) => `'${g}'`).join(', ')})) AS gatilhos,
         (SELECT min(id) FROM produtos) AS menor, (SELECT max(id) FROM produtos) AS maior`,
    );
    const l = r[0] ?? {};
    const cabe = (x: unknown) => x === null || x === undefined || (Number.isInteger(Number(x)) && Number(x) >= 0 && Number(x) < t.passo);
    return Number(l.versao) === t.numeroDaVersao && Number(l.gatilhos) === t.gatilhos.length && cabe(l.menor) && cabe(l.maior);
  } catch (e) {
    // no text index on this terminal: the ordered walk still answers
    if (semSincronia(e)) return false;
    throw e;
  }
}

/**
 * The statement of a page read through a walk, or null when the criteria are better served
 * by the plain query (a code or a GTIN: indexed there).
 */
async function sqlDoCaminho(select: Selecionar, c: CriteriosDePesquisa, pagina: Pagina, v: Marcador): Promise<string | null> {
  if (preenchido(c.id) || preenchido(c.gtin)) return null;
  const K = v(limiteDe(pagina) + deslocamentoDe(pagina));
  const padrao = preenchido(c.descricao) ? padraoDeBusca(c.descricao, !!c.exata) : null;
  const like = padrao !== null ? v(padrao) : null;
  // the walk decides which index reads the rows: the description test is kept off the indexes
  const onde = [COM_ESTOQUE, ...condicoes(c, v, false), ...(like !== null ? [`+p.descricao LIKE ${like}`] : [])].join(' AND ');
  const fim = () => `SELECT ${NOMES_DA_LINHA} FROM linhas
ORDER BY descricao, grade_item1, grade_item2, id, grade_id
LIMIT ${v(limiteDe(pagina))} OFFSET ${v(deslocamentoDe(pagina))}`;

  if (padrao !== null && !c.exata) {
    const trigramas = consultaDeTrigramas(padrao);
    if (trigramas !== null && (await indiceDeTextoPronto(select))) {
      const t = INDICE_DE_TEXTO;
      const m = v(trigramas);
      const de = (antes: string) => `SELECT f.rowid AS chave, ${SELECT_LINHA}
${deLinhas(`${antes}${t.tabela} f CROSS JOIN `, ` ON p.id = f.rowid % ${t.passo}`)}
WHERE f.${t.tabela} MATCH ${m} AND ${onde}`;
      // the first K rows in key order; then the whole band of the K-th one, whose rows may sort before it
      return `WITH primeiras AS MATERIALIZED (${de('')}
  ORDER BY f.rowid LIMIT ${K}),
ultima AS (SELECT count(*) AS n, max(chave) / ${t.passo} AS faixa FROM primeiras),
linhas AS (SELECT * FROM primeiras WHERE (SELECT n FROM ultima) < ${K} OR chave / ${t.passo} < (SELECT faixa FROM ultima)
  UNION ALL
  ${de('ultima CROSS JOIN ')}
  AND ultima.n = ${K} AND f.rowid >= ultima.faixa * ${t.passo} AND f.rowid < (ultima.faixa + 1) * ${t.passo})
${fim()}`;
    }
  }

  const caminho: string[] = [];
  if (padrao !== null && like !== null && c.exata) {
    const prefixo = prefixoLiteral(padrao);
    if (prefixo) {
      const k = limiteDe(pagina) + deslocamentoDe(pagina);
      const r = await select('SELECT count(*) AS n FROM (SELECT 1 FROM produtos WHERE descricao LIKE $1 LIMIT $2)', [padrao, 4 * k]);
      if (Number(r[0]?.n) < 4 * k) return sqlDaFaixa(c, pagina, v, like, onde, K);
      // every case variant of the prefix lies between its upper and lower case forms
      const pre = v(prefixo);
      caminho.push(`p.descricao >= UPPER(${pre})`, `p.descricao < LOWER(${pre}) || CAST(X'FF' AS TEXT)`);
    }
  }
  const de = (antes: string, produto: string, mais: string[]) => `SELECT ${SELECT_LINHA}
${deLinhas(antes, produto)}
WHERE ${[...mais, onde].join(' AND ')}`;
  // the first K rows in description order, then every row sharing the K-th one's description
  return `WITH primeiras AS MATERIALIZED (${de('', '', caminho)}
  ORDER BY p.descricao, p.id LIMIT ${K}),
ultima AS (SELECT count(*) AS n, max(descricao) AS descricao FROM primeiras),
linhas AS (SELECT * FROM primeiras WHERE (SELECT n FROM ultima) < ${K} OR descricao IS NOT (SELECT descricao FROM ultima)
  UNION ALL
  ${de('ultima CROSS JOIN ', ' ON p.descricao IS ultima.descricao', [`ultima.n = ${K}`])})
${fim()}`;
}

/**
 * A prefix with few matches: they are read through the NOCASE range and sorted, so only
 * their products are tested first (the first K and those tied with the K-th), and the
 * rows read for those alone.
 */
function sqlDaFaixa(c: CriteriosDePesquisa, pagina: Pagina, v: Marcador, like: string, onde: string, K: string): string {
  const existe = `EXISTS (SELECT 1 ${deLinhas()}\n  WHERE p.id = c.id AND ${onde})`;
  return `WITH primeiros AS MATERIALIZED (SELECT c.id, c.descricao FROM produtos f CROSS JOIN produtos c ON c.id = f.id
  WHERE f.descricao LIKE ${like} AND ${existe}
  ORDER BY c.descricao, c.id LIMIT ${K}),
ultima AS (SELECT count(*) AS n, max(descricao) AS descricao FROM primeiros),
ids (id) AS (SELECT id FROM primeiros
  UNION
  SELECT c.id FROM ultima CROSS JOIN produtos c ON c.descricao IS ultima.descricao
  WHERE ultima.n = ${K} AND ${existe})
${selectDasLinhas(c, v, pagina, 'SELECT id FROM ids')}`;
}

const bool = (x: unknown) => x === 1 || x === true || x === '1';
const textoOuNulo = (x: unknown) => (x === null || x === undefined || String(x).trim() === '' ? null : String(x).trim());

/** Runs a search; empty without a stock location or a price table. */
export async function pesquisarProdutos(
  select: Selecionar,
  criterios: CriteriosDePesquisa,
  ctx: ContextoDePesquisa,
  pagina: { limite: number; pagina: number },
  somenteProdutos?: number[],
): Promise<LinhaDePesquisa[]> {
  if (!ctx.armazenamentoId || !ctx.tabelaId) return [];
  let linhas: Record<string, unknown>[];
  try {
    if (somenteProdutos) {
      const { sql, valores } = sqlDePesquisa(criterios, ctx, pagina, somenteProdutos);
      linhas = await select(sql, valores);
    } else {
      const { valores, v } = valoresDe(ctx);
      const sql = (await sqlDoCaminho(select, criterios, pagina, v)) ?? selectDasLinhas(criterios, v, pagina, null);
      linhas = await select(sql, valores);
    }
  } catch (e) {
    if (semSincronia(e)) return [];
    throw e;
  }
  return linhas.map((l) => ({
    id: Number(l.id),
    descricao: String(l.descricao ?? ''),
    codigo_fabricante: textoOuNulo(l.codigo_fabricante),
    grade_item1: textoOuNulo(l.grade_item1),
    grade_item2: textoOuNulo(l.grade_item2),
    gtin: textoOuNulo(l.gtin),
    referencia: textoOuNulo(l.referencia),
    ativo: bool(l.ativo),
    ncm: textoOuNulo(l.ncm),
    tipo_produto: textoOuNulo(l.tipo_produto),
    grupo: textoOuNulo(l.grupo),
    subgrupo: textoOuNulo(l.subgrupo),
    marca: textoOuNulo(l.marca),
    unidade: textoOuNulo(l.unidade),
    colecao: textoOuNulo(l.colecao),
    saldo_gerencial: textoOuNulo(l.saldo_gerencial),
    saldo_contabil: textoOuNulo(l.saldo_contabil),
    valor: textoOuNulo(l.valor),
    tabela: textoOuNulo(l.tabela),
    armazenamento: textoOuNulo(l.armazenamento),
    grade_id: l.grade_id === null || l.grade_id === undefined ? null : Number(l.grade_id),
    em_compra: bool(l.em_compra),
    vida_util: bool(l.vida_util),
  }));
}

export const LIMITE_SUGESTOES = 8;

/** Counter suggestions: active products by description, first 8 rows (the dialog's first 8). */
export async function sugestoesDeProdutos(select: Selecionar, texto: string, ctx: ContextoDePesquisa): Promise<LinhaDePesquisa[]> {
  if (texto.trim() === '') return [];
  return pesquisarProdutos(select, { descricao: texto }, ctx, { limite: LIMITE_SUGESTOES, pagina: 0 });
}
