// Extra local indexes for the product lookup. The server's description brings
// most of them; these make sure a scan is one indexed query whatever it sent
// (a partial server index on gtin_grade cannot serve "gtin_grade = $1").
import type { Selecionar } from './busca';

export type Executar = (sql: string, valores?: unknown[]) => Promise<unknown>;

interface IndiceLocal {
  nome: string;
  tabela: string;
  colunas: string[];
  /** Collation of the first column (a NOCASE index serves LIKE 'text%'). */
  nocase?: boolean;
}

export const INDICES_DE_PRODUTOS: IndiceLocal[] = [
  { nome: 'idx_busca_produtos_gtin', tabela: 'produtos', colunas: ['gtin'] },
  { nome: 'idx_busca_produtos_codigo_anterior', tabela: 'produtos', colunas: ['codigo_anterior'] },
  { nome: 'idx_busca_produtos_descricao', tabela: 'produtos', colunas: ['descricao'] },
  { nome: 'idx_busca_produtos_descricao_nocase', tabela: 'produtos', colunas: ['descricao'], nocase: true },
  { nome: 'idx_busca_gradeamento_gtin', tabela: 'produtos_gradeamento', colunas: ['gtin'] },
  { nome: 'idx_busca_gradeamento_gtin_grade', tabela: 'produtos_gradeamento', colunas: ['gtin_grade'] },
  { nome: 'idx_busca_gradeamento_produto', tabela: 'produtos_gradeamento', colunas: ['produto_id'] },
  { nome: 'idx_busca_estoque_grade_produto', tabela: 'produtos_estoque_grade', colunas: ['produto_id', 'armazenamento_id'] },
  { nome: 'idx_busca_produtos_empresa', tabela: 'produtos_empresa', colunas: ['produto_id', 'empresa_id'] },
  { nome: 'idx_busca_preco_venda', tabela: 'produtos_preco_venda', colunas: ['produtos_empresa_id', 'tabela_id'] },
  { nome: 'idx_busca_estoque', tabela: 'produtos_estoque', colunas: ['produto_id', 'armazenamento_id'] },
  { nome: 'idx_busca_estoque_grade', tabela: 'produtos_estoque_grade', colunas: ['grade_id', 'armazenamento_id'] },
  { nome: 'idx_busca_promocao_itens', tabela: 'promocao_itens', colunas: ['produto_id'] },
  { nome: 'idx_busca_promocao_tabelas', tabela: 'promocao_tabelas', colunas: ['tabela_id'] },
];

const aspas = (n: string) => `"${n.replace(/"/g, '""')}"`;

/**
 * Creates the lookup's indexes that the local schema lacks. Tables or columns not
 * synchronised yet are skipped; an existing full index with the same leading
 * columns (and collation) counts as present. Call after building the schema.
 */
export async function criarIndicesDeProdutos(select: Selecionar, executar: Executar): Promise<{ criados: string[]; pulados: string[] }> {
  const criados: string[] = [];
  const pulados: string[] = [];
  for (const ind of INDICES_DE_PRODUTOS) {
    const colunas = (await select(`SELECT name FROM pragma_table_info($1)`, [ind.tabela])).map((r) => String(r.name).toLowerCase());
    if (colunas.length === 0 || ind.colunas.some((c) => !colunas.includes(c))) {
      pulados.push(ind.nome);
      continue;
    }
    const existentes = await select(`SELECT name, partial FROM pragma_index_list($1)`, [ind.tabela]);
    let coberto = false;
    for (const e of existentes) {
      if (Number(e.partial) === 1) continue;
      const cols = await select(`SELECT name, coll FROM pragma_index_xinfo($1) WHERE key = 1 ORDER BY seqno`, [String(e.name)]);
      const nomes = cols.map((c) => String(c.name ?? '').toLowerCase());
      const mesmas = ind.colunas.every((c, i) => nomes[i] === c);
      const colacao = String(cols[0]?.coll ?? '').toUpperCase() === (ind.nocase ? 'NOCASE' : 'BINARY');
      if (mesmas && colacao) {
        coberto = true;
        break;
      }
    }
    if (coberto) continue;
    const lista = ind.colunas.map((c, i) => aspas(c) + (i === 0 && ind.nocase ? ' COLLATE NOCASE' : '')).join(', ');
    await executar(`CREATE INDEX IF NOT EXISTS ${aspas(ind.nome)} ON ${aspas(ind.tabela)} (${lista})`);
    criados.push(ind.nome);
  }
  return { criados, pulados };
}
