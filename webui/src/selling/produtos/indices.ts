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

const { tabela: TEXTO, faixas: FAIXAS, versao: VERSAO, gatilhos: GATILHOS, numeroDaVersao: NUMERO, passo: PASSO } = INDICE_DE_TEXTO;

/** Products per band of the description order when the index is built. */
export const PRODUTOS_POR_FAIXA = 256;

// Key of a product in the text index: its band (the last band start not above its
// description; 0 below the first) times 2^32, plus its id. Only ids that fit are kept
// (the search checks that all do before using the index).
const chave = (r: 'NEW' | 'OLD') =>
  `COALESCE((SELECT n FROM ${aspas(FAIXAS)} WHERE inicio <= ${r}."descricao" ORDER BY inicio DESC LIMIT 1), 0) * ${PASSO} + ${r}."id"`;
const cabe = (r: 'NEW' | 'OLD') => `typeof(${r}."id") = 'integer' AND ${r}."id" >= 0 AND ${r}."id" < ${PASSO}`;

// The triggers keep the text index in step with every change the downloads make. A
// replaced row is overwritten by its key; a row left behind is harmless (the search tests
// the description itself), a row missing is not, hence inserts replace and never fail.
const SQL_GATILHOS = [
  `CREATE TRIGGER ${aspas(GATILHOS[0])} AFTER INSERT ON "produtos" WHEN ${cabe('NEW')}
BEGIN
  INSERT OR REPLACE INTO ${aspas(TEXTO)} (rowid, descricao) VALUES (${chave('NEW')}, NEW."descricao");
END`,
  `CREATE TRIGGER ${aspas(GATILHOS[1])} AFTER UPDATE OF "id", "descricao" ON "produtos"
WHEN OLD."id" IS NOT NEW."id" OR OLD."descricao" IS NOT NEW."descricao"
BEGIN
  DELETE FROM ${aspas(TEXTO)} WHERE rowid = ${chave('OLD')} AND ${cabe('OLD')};
  INSERT OR REPLACE INTO ${aspas(TEXTO)} (rowid, descricao) SELECT ${chave('NEW')}, NEW."descricao" WHERE ${cabe('NEW')};
END`,
  `CREATE TRIGGER ${aspas(GATILHOS[2])} AFTER DELETE ON "produtos" WHEN ${cabe('OLD')}
BEGIN
  DELETE FROM ${aspas(TEXTO)} WHERE rowid = ${chave('OLD')};
END`,
];

/**
 * The trigram index of product descriptions: any piece of 3+ letters of a description
 * finds its products in description order without reading the whole table. Built from
 * the products present (a version mark written last tells it was finished), kept by
 * triggers, and built again when the store has grown or shrunk a lot since (its bands
 * would have become too wide: a first download fills an empty store).
 */
async function garantirIndiceDeTexto(select: Selecionar, executar: Executar): Promise<EstadoDoIndiceDeTexto> {
  const colunas = await select(`SELECT name, type, pk FROM pragma_table_info('produtos')`);
  const id = colunas.find((c) => String(c.name).toLowerCase() === 'id');
  const temDescricao = colunas.some((c) => String(c.name).toLowerCase() === 'descricao');
  if (!id || !temDescricao || Number(id.pk) !== 1 || String(id.type).toUpperCase() !== 'INTEGER') return 'sem tabela';

  const objetos = await select(`SELECT type, name FROM sqlite_master WHERE name IN ($1, $2, $3, $4, $5, $6)`, [TEXTO, FAIXAS, VERSAO, ...GATILHOS]);
  const existe = (nome: string) => objetos.some((o) => o.name === nome);
  if ([TEXTO, FAIXAS, VERSAO, ...GATILHOS].every(existe)) {
    const v = await select(`SELECT versao, produtos, (SELECT count(*) FROM "produtos") AS agora FROM ${aspas(VERSAO)}`);
    const antes = Number(v[0]?.produtos);
    const agora = Number(v[0]?.agora);
    if (Number(v[0]?.versao) === NUMERO && agora <= 2 * antes + 10 * PRODUTOS_POR_FAIXA && agora >= antes / 4) return 'em dia';
  }

  // Started over from nothing: a build cut short leaves no version mark and is redone.
  await executar(`DROP TABLE IF EXISTS ${aspas(VERSAO)}`);
  for (const g of GATILHOS) await executar(`DROP TRIGGER IF EXISTS ${aspas(g)}`);
  await executar(`DROP TABLE IF EXISTS ${aspas(TEXTO)}`);
  await executar(`DROP TABLE IF EXISTS ${aspas(FAIXAS)}`);
  try {
    await executar(`CREATE VIRTUAL TABLE ${aspas(TEXTO)} USING fts5(descricao, tokenize = 'trigram')`);
  } catch (e) {
    if (/no such (module|tokenizer)|parse error in tokenize/i.test(e instanceof Error ? e.message : String(e))) return 'indisponível';
    throw e;
  }
  await executar(`CREATE TABLE ${aspas(FAIXAS)} (inicio TEXT PRIMARY KEY, n INTEGER NOT NULL) WITHOUT ROWID`);
  await executar(
    `INSERT OR IGNORE INTO ${aspas(FAIXAS)} (inicio, n)
     SELECT descricao, r FROM (SELECT "descricao" AS descricao, row_number() OVER (ORDER BY "descricao") AS r FROM "produtos" WHERE "descricao" IS NOT NULL)
     WHERE r % ${PRODUTOS_POR_FAIXA} = 1`,
  );
  // Triggers before the copy, so that nothing written meanwhile is missed; the copy replaces.
  for (const sql of SQL_GATILHOS) await executar(sql);
  await executar(
    `INSERT OR REPLACE INTO ${aspas(TEXTO)} (rowid, descricao) SELECT ${chave('NEW')}, NEW."descricao" FROM "produtos" AS NEW WHERE ${cabe('NEW')}`,
  );
  await executar(`CREATE TABLE ${aspas(VERSAO)} (versao INTEGER NOT NULL, produtos INTEGER NOT NULL)`);
  await executar(`INSERT INTO ${aspas(VERSAO)} (versao, produtos) SELECT $1, count(*) FROM "produtos"`, [NUMERO]);
  return 'criado';
}

/**
 * Before a download into a store with (almost) no products: the text index would be laid
 * out again from the products once the download ends, so its triggers are dropped for
 * the download instead of indexing every row twice. Answers whether it dropped it (the
 * caller then builds it again with `criarIndicesDeProdutos`). Until then searches walk
 * the description index.
 */
export async function largarIndiceDeTextoDeBaseVazia(select: Selecionar, executar: Executar): Promise<boolean> {
  const n = await select(`SELECT count(*) AS n FROM (SELECT 1 FROM "produtos" LIMIT ${PRODUTOS_POR_FAIXA})`).catch(() => null);
  if (!n || Number(n[0]?.n) >= PRODUTOS_POR_FAIXA) return false;
  const objetos = await select(`SELECT name FROM sqlite_master WHERE name IN ($1, $2, $3, $4, $5, $6)`, [TEXTO, FAIXAS, VERSAO, ...GATILHOS]);
  if (objetos.length === 0) return false;
  // the version mark first: an index without it is one to build again
  await executar(`DROP TABLE IF EXISTS ${aspas(VERSAO)}`);
  for (const g of GATILHOS) await executar(`DROP TRIGGER IF EXISTS ${aspas(g)}`);
  await executar(`DROP TABLE IF EXISTS ${aspas(TEXTO)}`);
  await executar(`DROP TABLE IF EXISTS ${aspas(FAIXAS)}`);
  return true;
}
