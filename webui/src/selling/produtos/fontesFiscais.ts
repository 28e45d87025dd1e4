// Reads the four sources of the line tax computation from the local tables, all
// together, each time a computation is prepared. A source whose table or column
// is missing is empty.
import { prepararImpostos, type CalculoImpostos, type ExcecaoFederal, type FontesFiscais, type RegraNcm } from '../../domain/impostos';
import { criarMemoria } from '../../data/memoria';
import type { Selecionar } from './busca';

const semSincronia = (e: unknown) => /no such (table|column)/i.test(e instanceof Error ? e.message : String(e));

async function ou<T>(f: () => Promise<T>, vazio: T): Promise<T> {
  try {
    return await f();
  } catch (e) {
    if (semSincronia(e)) return vazio;
    throw e;
  }
}

const bool = (v: unknown) => v === 1 || v === true || (typeof v === 'string' && ['1', 'true', 't', 's', 'sim'].includes(v.trim().toLowerCase()));
const inteiro = (v: unknown) => (v === null || v === undefined || String(v).trim() === '' || !Number.isFinite(Number(v)) ? null : Number(v));

export async function lerFontesFiscais(select: Selecionar, coiId: number | null, empresaId: number): Promise<FontesFiscais> {
  const [coi, regras, excecoes, empresa] = await Promise.all([
    coiId === null ? Promise.resolve([]) : ou(() => select('SELECT * FROM coi WHERE id = $1', [coiId]), []),
    ou(() => select('SELECT id, ncm, regra, ativo, unica FROM regra_ncm ORDER BY id'), []),
    ou(() => select('SELECT ncm, classificacao, ativo FROM excecao_imposto_federal ORDER BY ncm'), []),
    ou(() => select('SELECT regime_id, parametros_fiscal_id FROM empresa WHERE id = $1', [empresaId]), []),
  ]);
  const pfId = inteiro(empresa[0]?.parametros_fiscal_id);
  const padroes = pfId === null ? [] : await ou(() => select('SELECT * FROM parametros_fiscal WHERE id = $1', [pfId]), []);
  return {
    operacao: coi[0] ?? null,
    regras: regras.filter((r) => bool(r.ativo) && bool(r.unica)).map((r) => ({ id: Number(r.id), ncm: r.ncm, regra: r.regra }) as RegraNcm),
    excecoes: excecoes.filter((e) => bool(e.ativo)).map((e) => ({ ncm: e.ncm, classificacao: e.classificacao }) as ExcecaoFederal),
    padroes: padroes[0] ?? null,
    regimeId: inteiro(empresa[0]?.regime_id) ?? inteiro(padroes[0]?.regime_id),
  };
}

/** Prepares the tax computation of a line change: sources read now, one function per line. */
export async function prepararImpostosDaVenda(select: Selecionar, coiId: number | null, empresaId: number): Promise<CalculoImpostos> {
  return prepararImpostos(await lerFontesFiscais(select, coiId, empresaId));
}

// The sources change only with a data download, and a scan must not read five tables for
// every line: the sale screen keeps one computation per operation and company until
// `esquecerFontesFiscais` (called with the lookup's other caches after each download).
const guardadas = criarMemoria<CalculoImpostos>();

/** Like `prepararImpostosDaVenda`, read once per operation and company of the local database. */
export function impostosDaOperacao(select: Selecionar, coiId: number | null, empresaId: number): Promise<CalculoImpostos> {
  return guardadas.obter(`${coiId}|${empresaId}`, () => prepararImpostosDaVenda(select, coiId, empresaId));
}

export function esquecerFontesFiscais(): void {
  guardadas.esquecer();
}

/** Fiscal data and markup cost of a product, for lines that were not just looked up. */
export async function dadosFiscaisDoProduto(
  select: Selecionar,
  produtoId: number,
  empresaId: number,
): Promise<{ ncm: string | null; origem_mercadoria: string | null; cest: string | null; custo_unitario: string }> {
  const r = await ou(
    () =>
      select(
        `SELECT p.ncm_id AS ncm, p.origemmercadoria AS origem_mercadoria, p.cest, pc.custo_markup
         FROM produtos p
         LEFT JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = $2
         LEFT JOIN produtos_preco_custo pc ON pc.id = pe.preco_custo_id
         WHERE p.id = $1`,
        [produtoId, empresaId],
      ),
    [],
  );
  const l = r[0] ?? {};
  const t = (v: unknown) => (v === null || v === undefined || String(v).trim() === '' ? null : String(v).trim());
  return { ncm: t(l.ncm), origem_mercadoria: t(l.origem_mercadoria), cest: t(l.cest), custo_unitario: t(l.custo_markup) ?? '0' };
}
