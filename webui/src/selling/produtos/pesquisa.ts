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

/** The SQL of a search and its values (positional, `$1`…). */
export function sqlDePesquisa(c: CriteriosDePesquisa, ctx: ContextoDePesquisa, pagina: { limite: number; pagina: number }, somenteProdutos?: number[]) {
  const valores: unknown[] = [ctx.empresaId, ctx.tabelaId, ctx.armazenamentoId];
  const v = (x: unknown) => {
    valores.push(x);
    return `$${valores.length}`;
  };
  const onde: string[] = [];
  if (preenchido(c.id)) {
    const codigo = c.id.trim();
    const id = idDoCodigo(codigo);
    onde.push(id !== null ? `(p.id = ${v(id)} OR p.codigo_anterior = ${v(codigo)})` : `p.codigo_anterior = ${v(codigo)}`);
  } else {
    const ativo = c.ativo === undefined ? true : c.ativo;
    if (ativo === true) onde.push('p.ativo = 1');
    else if (ativo === false) onde.push('(p.ativo IS NULL OR p.ativo <> 1)');
    if (preenchido(c.descricao)) onde.push(`p.descricao LIKE ${v(padraoDeBusca(c.descricao, !!c.exata))}`);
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
  }
  if (somenteProdutos) onde.push(somenteProdutos.length ? `p.id IN (${somenteProdutos.map((id) => v(id)).join(', ')})` : '0');
  const limite = v(Math.max(1, Math.trunc(pagina.limite)));
  const deslocamento = v(Math.max(0, Math.trunc(pagina.pagina)) * Math.max(1, Math.trunc(pagina.limite)));
  const sql = `
SELECT p.id, p.descricao, p.codigo_fabricante, gi1.descricao AS grade_item1, gi2.descricao AS grade_item2,
  COALESCE(NULLIF(TRIM(g.gtin), ''), NULLIF(TRIM(g.gtin_grade), ''), TRIM(p.gtin)) AS gtin,
  COALESCE(NULLIF(TRIM(g.referencia), ''), p.referencia) AS referencia, p.ativo, p.ncm_id AS ncm, p.tipo_produto,
  gr.descricao AS grupo, sg.descricao AS subgrupo, m.descricao AS marca, u.sigla AS unidade, co.descricao AS colecao,
  CASE WHEN g.id IS NULL THEN es.saldo_gerencial ELSE eg.saldo_gerencial END AS saldo_gerencial,
  CASE WHEN g.id IS NULL THEN es.saldo_contabil ELSE eg.saldo_contabil END AS saldo_contabil,
  pv.valor, t.descricao AS tabela, a.descricao AS armazenamento, g.id AS grade_id,
  EXISTS (SELECT 1 FROM pedido_compra_itens pci JOIN pedido_compra pcm ON pcm.id = pci.pedido_compra_id
          WHERE pci.produto_id = p.id AND (pci.grade_id IS NULL OR g.id IS NULL OR pci.grade_id = g.id)
            AND LOWER(COALESCE(pcm.status, '')) NOT IN ('recebido', 'cancelado', 'concluido', 'finalizado')) AS em_compra,
  (p.vida_util = 1 OR EXISTS (SELECT 1 FROM produtos_vida_util vu WHERE vu.produto_id = p.id AND vu.ativo = 1)) AS vida_util
FROM produtos p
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
LEFT JOIN produtos_armazenamento a ON a.id = $3
WHERE (es.id IS NOT NULL OR eg.id IS NOT NULL)${onde.length ? ' AND ' + onde.join(' AND ') : ''}
ORDER BY p.descricao, gi1.descricao, gi2.descricao, p.id, g.id
LIMIT ${limite} OFFSET ${deslocamento}`;
  return { sql, valores };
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
  const { sql, valores } = sqlDePesquisa(criterios, ctx, pagina, somenteProdutos);
  let linhas: Record<string, unknown>[];
  try {
    linhas = await select(sql, valores);
  } catch (e) {
    if (/no such (table|column)/i.test(e instanceof Error ? e.message : String(e))) return [];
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

// The first products by description that can be found at all: walking the
// description index in order lets SQLite stop after a handful of rows instead of
// sorting every match. Each product gives at least one row, so the first 8 rows
// come from these products (products sharing the 8th one's description are kept
// too, as their variations may sort before its own).
const SQL_CANDIDATOS = `
SELECT p.id, p.descricao FROM produtos p
WHERE p.ativo = 1 AND p.descricao LIKE $4
  AND EXISTS (SELECT 1 FROM produtos_empresa pe JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = $2
              WHERE pe.produto_id = p.id AND pe.empresa_id = $1)
  AND (EXISTS (SELECT 1 FROM produtos_estoque es WHERE es.produto_id = p.id AND es.armazenamento_id = $3)
       OR EXISTS (SELECT 1 FROM produtos_estoque_grade eg WHERE eg.produto_id = p.id AND eg.armazenamento_id = $3))
ORDER BY p.descricao, p.id
LIMIT $5`;

/** Counter suggestions: active products by description, first 8 rows. */
export async function sugestoesDeProdutos(select: Selecionar, texto: string, ctx: ContextoDePesquisa): Promise<LinhaDePesquisa[]> {
  if (!ctx.armazenamentoId || !ctx.tabelaId || texto.trim() === '') return [];
  let candidatos: Record<string, unknown>[];
  try {
    candidatos = await select(SQL_CANDIDATOS, [ctx.empresaId, ctx.tabelaId, ctx.armazenamentoId, padraoDeBusca(texto), LIMITE_SUGESTOES]);
    const ultima = candidatos.at(-1);
    if (candidatos.length === LIMITE_SUGESTOES && ultima) {
      const empates = await select(SQL_CANDIDATOS.replace('LIKE $4', 'LIKE $4 AND p.descricao = $6').replace('LIMIT $5', 'LIMIT $5 * 100'), [
        ctx.empresaId,
        ctx.tabelaId,
        ctx.armazenamentoId,
        padraoDeBusca(texto),
        LIMITE_SUGESTOES,
        ultima.descricao,
      ]);
      candidatos = [...candidatos, ...empates];
    }
  } catch (e) {
    if (/no such (table|column)/i.test(e instanceof Error ? e.message : String(e))) return [];
    throw e;
  }
  const ids = [...new Set(candidatos.map((c) => Number(c.id)))];
  if (ids.length === 0) return [];
  return pesquisarProdutos(select, { descricao: texto }, ctx, { limite: LIMITE_SUGESTOES, pagina: 0 }, ids);
}
