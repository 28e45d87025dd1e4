// Reads and writes of the open sales in the local tables `vendas` and `venda_itens`.
// Only the columns the local table has are written; a table the server never
// described stops the step with its own message.
import { bancoLocal, colunasDe, criarMemoria, ehNaoSincronizado, lerOuVazio, sqlInsert, sqlUpdate, tabelaExiste, type Executor } from '../../data';
import { ErroDeVenda } from '../../domain/venda';

type Linha = Record<string, unknown>;

const colunas = criarMemoria<string[]>();

/** Columns of a local table, cached until `esquecerColunas` (after a schema change). */
export function colunasDaTabela(tabela: 'vendas' | 'venda_itens', ex: Executor = bancoLocal): Promise<string[]> {
  return colunas.obter(tabela, async () => {
    if (!(await tabelaExiste(tabela, ex)))
      throw new ErroDeVenda(`venda.erros.estrutura.${tabela}`, `Estrutura de \`${tabela}\` não sincronizada.`);
    return colunasDe(tabela, ex);
  });
}

export function esquecerColunas(): void {
  colunas.esquecer();
}

export async function inserirLinha(t: Executor, registro: Linha): Promise<number> {
  const cmd = sqlInsert('venda_itens', registro, await colunasDaTabela('venda_itens'));
  if (!cmd) throw new ErroDeVenda('venda.erros.estrutura.venda_itens', 'Estrutura de `venda_itens` não sincronizada.');
  return (await t.execute(cmd.sql, cmd.valores)).lastInsertId;
}

export async function atualizarLinha(t: Executor, hibridoId: number, registro: Linha): Promise<void> {
  const cmd = sqlUpdate('venda_itens', { ...registro, hibrido_id: hibridoId }, await colunasDaTabela('venda_itens'), {
    chave: 'hibrido_id',
    ignorar: ['pdv_uuid', 'hibrido_venda_id', 'id'],
  });
  if (cmd) await t.execute(cmd.sql, cmd.valores);
}

export async function apagarLinhas(t: Executor, hibridoIds: number[]): Promise<void> {
  for (const id of hibridoIds) await t.execute('DELETE FROM "venda_itens" WHERE "hibrido_id" = $1', [id]);
}

export async function inserirVenda(t: Executor, registro: Linha): Promise<void> {
  const cmd = sqlInsert('vendas', registro, await colunasDaTabela('vendas'));
  if (!cmd) throw new ErroDeVenda('venda.erros.estrutura.vendas', 'Estrutura de `vendas` não sincronizada.');
  await t.execute(cmd.sql, cmd.valores);
}

export async function atualizarVenda(t: Executor, hibridoId: number, campos: Linha): Promise<void> {
  const cmd = sqlUpdate('vendas', { ...campos, hibrido_id: hibridoId }, await colunasDaTabela('vendas'), { chave: 'hibrido_id', ignorar: ['id', 'pdv_uuid'] });
  if (!cmd) return;
  const r = await t.execute(cmd.sql, cmd.valores);
  if (r.rowsAffected === 0) throw new ErroDeVenda('venda.erros.naoGravada', 'A venda não foi gravada.');
}

/** Open sales of this terminal (oldest first) and their lines in sequence order. */
export async function lerVendasAbertas(pdvId: number, ex: Executor = bancoLocal): Promise<Array<{ venda: Linha; itens: Linha[] }>> {
  const vendas = await lerOuVazio(
    () => ex.select<Linha>(`SELECT * FROM "vendas" WHERE "pdv_id" = $1 AND "status" = 'andamento' ORDER BY "hibrido_id"`, [pdvId]),
    [],
  );
  const saida: Array<{ venda: Linha; itens: Linha[] }> = [];
  for (const v of vendas) saida.push({ venda: v, itens: await lerItens(ex, Number(v.hibrido_id)) });
  return saida;
}

// The lines with the product data the screen shows (brand, variation, unit kind). When
// the product tables are not there yet the lines are still read, without those.
const ITENS_COM_PRODUTO = `SELECT i.*, m."descricao" AS "_marca", u."tipovalor" AS "_tipovalor",
    g1."descricao" AS "_grade1", g2."descricao" AS "_grade2"
  FROM "venda_itens" i
  LEFT JOIN "produtos" p ON p."id" = i."produto_id"
  LEFT JOIN "produtos_marcas" m ON m."id" = p."marca_id"
  LEFT JOIN "produtos_unidades" u ON u."id" = COALESCE(i."unidade_medida_id", p."unidade_id")
  LEFT JOIN "produtos_gradeamento" g ON g."id" = i."grade_id"
  LEFT JOIN "produtos_grades_itens" g1 ON g1."id" = g."grade_item1_id"
  LEFT JOIN "produtos_grades_itens" g2 ON g2."id" = g."grade_item2_id"
  WHERE i."hibrido_venda_id" = $1 ORDER BY i."sequencia", i."hibrido_id"`;

async function lerItens(ex: Executor, hibridoId: number): Promise<Linha[]> {
  try {
    return await ex.select<Linha>(ITENS_COM_PRODUTO, [hibridoId]);
  } catch (e) {
    if (!ehNaoSincronizado(e)) throw e;
  }
  return lerOuVazio(() => ex.select<Linha>('SELECT * FROM "venda_itens" WHERE "hibrido_venda_id" = $1 ORDER BY "sequencia", "hibrido_id"', [hibridoId]), []);
}

export async function lerVenda(t: Executor, hibridoId: number): Promise<{ venda: Linha | undefined; itens: Linha[] }> {
  const venda = (await t.select<Linha>('SELECT * FROM "vendas" WHERE "hibrido_id" = $1', [hibridoId]))[0];
  const itens = await t.select<Linha>('SELECT * FROM "venda_itens" WHERE "hibrido_venda_id" = $1 ORDER BY "sequencia", "hibrido_id"', [hibridoId]);
  return { venda, itens };
}

/** JSON object of a `dados` column; anything unreadable is an empty object. */
export function objetoDe(v: unknown): Record<string, unknown> {
  if (v && typeof v === 'object' && !Array.isArray(v)) return v as Record<string, unknown>;
  if (typeof v !== 'string' || v.trim() === '') return {};
  try {
    const o = JSON.parse(v) as unknown;
    return o && typeof o === 'object' && !Array.isArray(o) ? (o as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** Appends records to `vendas.dados.liberacoes` of one sale. */
export async function anexarLiberacoes(t: Executor, hibridoId: number, registros: unknown[]): Promise<void> {
  if (registros.length === 0) return;
  const r = await t.select<Linha>('SELECT "dados" FROM "vendas" WHERE "hibrido_id" = $1', [hibridoId]);
  if (!r[0]) throw new ErroDeVenda('venda.erros.naoGravada', 'A venda não foi gravada.');
  const dados = objetoDe(r[0].dados);
  const lista = Array.isArray(dados.liberacoes) ? dados.liberacoes : [];
  await t.execute('UPDATE "vendas" SET "dados" = $1 WHERE "hibrido_id" = $2', [JSON.stringify({ ...dados, liberacoes: [...lista, ...registros] }), hibridoId]);
}

/** How many open sales this terminal keeps locally. */
export async function contarVendasAbertas(pdvId: number, ex: Executor = bancoLocal): Promise<number> {
  const r = await lerOuVazio(() => ex.select<Linha>(`SELECT count(*) AS n FROM "vendas" WHERE "pdv_id" = $1 AND "status" = 'andamento'`, [pdvId]), []);
  return Number(r[0]?.n ?? 0);
}
