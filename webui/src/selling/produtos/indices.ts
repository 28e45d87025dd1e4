// Extra local indexes for the product lookup. The server's description brings
// most of them; these make sure a scan is one indexed query whatever it sent
// (a partial server index on gtin_grade cannot serve "gtin_grade = $1").
import type { Selecionar } from './busca';
import { INDICE_DE_TEXTO } from './pesquisa';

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
  // the search's purchase and shelf-life signals are read for every row shown
  { nome: 'idx_busca_pedido_compra_itens_produto', tabela: 'pedido_compra_itens', colunas: ['produto_id'] },
  { nome: 'idx_busca_vida_util_produto', tabela: 'produtos_vida_util', colunas: ['produto_id'] },
];

const aspas = (n: string) => `"${n.replace(/"/g, '""')}"`;

/**
 * Creates the lookup's indexes that the local schema lacks. Tables or columns not
 * synchronised yet are skipped; an existing full index with the same leading
 * columns (and collation) counts as present. Call after building the schema.
 */
export async function criarIndicesDeProdutos(
  select: Selecionar,
  executar: Executar,
): Promise<{ criados: string[]; pulados: string[]; texto: EstadoDoIndiceDeTexto }> {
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
  return { criados, pulados, texto: await garantirIndiceDeTexto(select, executar) };
}

/**
 * - "criado": built now from the products present; "em dia": already there and kept by its triggers;
 * - "sem tabela": the products are not synchronised yet (their id is not an integer key);
 * - "indisponível": this SQLite has no FTS5 trigram tokenizer (searches walk the description index).
 */
export type EstadoDoIndiceDeTexto = 'criado' | 'em dia' | 'sem tabela' | 'indisponível';

const { tabela: TEXTO, versao: VERSAO, gatilhos: GATILHOS, numeroDaVersao: NUMERO } = INDICE_DE_TEXTO;

// The triggers keep the text index in step with every change the downloads make. A
// replaced row is overwritten by its id; a row left behind is harmless (the search tests
// the description itself), a row missing is not, hence inserts replace and never fail.
const SQL_GATILHOS = [
  `CREATE TRIGGER ${aspas(GATILHOS[0])} AFTER INSERT ON "produtos" WHEN typeof(NEW."id") = 'integer'
BEGIN
  INSERT OR REPLACE INTO ${aspas(TEXTO)} (rowid, descricao) VALUES (NEW."id", NEW."descricao");
END`,
  `CREATE TRIGGER ${aspas(GATILHOS[1])} AFTER UPDATE OF "id", "descricao" ON "produtos"
WHEN OLD."id" IS NOT NEW."id" OR OLD."descricao" IS NOT NEW."descricao"
BEGIN
  DELETE FROM ${aspas(TEXTO)} WHERE rowid = OLD."id";
  INSERT OR REPLACE INTO ${aspas(TEXTO)} (rowid, descricao) SELECT NEW."id", NEW."descricao" WHERE typeof(NEW."id") = 'integer';
END`,
  `CREATE TRIGGER ${aspas(GATILHOS[2])} AFTER DELETE ON "produtos"
BEGIN
  DELETE FROM ${aspas(TEXTO)} WHERE rowid = OLD."id";
END`,
];

/**
 * The trigram index of product descriptions: any piece of 3+ letters of a description
 * finds its products without reading the whole table. Built once from the products
 * present (a version mark written last tells it was finished), then kept by triggers.
 */
async function garantirIndiceDeTexto(select: Selecionar, executar: Executar): Promise<EstadoDoIndiceDeTexto> {
  const colunas = await select(`SELECT name, type, pk FROM pragma_table_info('produtos')`);
  const id = colunas.find((c) => String(c.name).toLowerCase() === 'id');
  const temDescricao = colunas.some((c) => String(c.name).toLowerCase() === 'descricao');
  if (!id || !temDescricao || Number(id.pk) !== 1 || String(id.type).toUpperCase() !== 'INTEGER') return 'sem tabela';

  const objetos = await select(`SELECT type, name FROM sqlite_master WHERE name IN ($1, $2, $3, $4, $5)`, [TEXTO, VERSAO, ...GATILHOS]);
  const existe = (nome: string) => objetos.some((o) => o.name === nome);
  if (existe(TEXTO) && existe(VERSAO) && GATILHOS.every(existe)) {
    const v = await select(`SELECT max(versao) AS v FROM ${aspas(VERSAO)}`);
    if (Number(v[0]?.v) === NUMERO) return 'em dia';
  }

  // Started over from nothing: a build cut short leaves no version mark and is redone.
  await executar(`DROP TABLE IF EXISTS ${aspas(VERSAO)}`);
  for (const g of GATILHOS) await executar(`DROP TRIGGER IF EXISTS ${aspas(g)}`);
  await executar(`DROP TABLE IF EXISTS ${aspas(TEXTO)}`);
  try {
    await executar(`CREATE VIRTUAL TABLE ${aspas(TEXTO)} USING fts5(descricao, tokenize = 'trigram')`);
  } catch (e) {
    if (/no such (module|tokenizer)|parse error in tokenize/i.test(e instanceof Error ? e.message : String(e))) return 'indisponível';
    throw e;
  }
  // Triggers before the copy, so that nothing written meanwhile is missed; the copy replaces.
  for (const sql of SQL_GATILHOS) await executar(sql);
  await executar(`INSERT OR REPLACE INTO ${aspas(TEXTO)} (rowid, descricao) SELECT "id", "descricao" FROM "produtos" WHERE typeof("id") = 'integer'`);
  await executar(`CREATE TABLE ${aspas(VERSAO)} (versao INTEGER NOT NULL)`);
  await executar(`INSERT INTO ${aspas(VERSAO)} (versao) VALUES ($1)`, [NUMERO]);
  return 'criado';
}
