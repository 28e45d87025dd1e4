// The price lookup from the local copy: the code is read with the sale's lookup, then
// the product is described at every active price table of the company (with quantity
// tiers), with its stock and its variations' stock in this store, its observation,
// pictures, purchase and shelf-life signals and its markup cost.
import { bancoLocal } from '../../data/banco';
import { dec, decOuNulo, texto } from '../../domain/decimais';
import { host } from '../../shell/comandosHost';
import { escanear, ordenarVariacoes, terminalDaBusca } from '../produtos';
import type { ProdutoDaVenda } from '../produtos';

type Linha = Record<string, unknown>;
const txt = (v: unknown): string | null => (v === null || v === undefined || String(v).trim() === '' ? null : String(v).trim());
const num = (v: unknown): number | null => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
const bool = (v: unknown) => v === 1 || v === true || v === '1' || (typeof v === 'string' && ['true', 't'].includes(v.toLowerCase()));

async function ler(sql: string, valores: unknown[] = []): Promise<Linha[]> {
  try {
    return await bancoLocal.select<Linha>(sql, valores);
  } catch (e) {
    if (/no such (table|column)/i.test(e instanceof Error ? e.message : String(e))) return [];
    throw e;
  }
}

/** A refusal of the lookup, with its dictionary key. */
export class ErroDaConsulta extends Error {
  constructor(
    readonly chave: string,
    texto: string,
    readonly valores: Record<string, unknown> = {},
  ) {
    super(texto);
  }
}

export interface PrecoNaTabela {
  tabelaId: number;
  tabela: string;
  valor: string | null;
  acimaDe: string | null;
  valorAcima: string | null;
}

export interface VariacaoNaLoja {
  gradeId: number;
  descricao: string;
  referencia: string | null;
  saldo: string | null;
}

export interface ProdutoConsultado {
  produtoId: number;
  descricao: string;
  referencia: string | null;
  marca: string | null;
  unidade: string | null;
  colecao: string | null;
  /** The table shown first: the terminal's, else the first active one. */
  tabelaId: number | null;
  tabela: string | null;
  valor: string | null;
  tabelas: PrecoNaTabela[];
  observacao: string | null;
  cadastradoEm: string | null;
  empresa: string | null;
  saldo: string | null;
  variacoes: VariacaoNaLoja[];
  /** The variation the code named (or the line carried), when one. */
  gradeId: number | null;
  emCompra: string | null;
  vidaUtil: { dias: number | null; inativaSemEstoque: boolean } | null;
}

/** Observation HTML reduced to text (tags dropped, entities and breaks kept readable). */
export function textoDoHtml(html: string | null): string | null {
  if (!html) return null;
  const t = html
    .replace(/<\s*br\s*\/?>/gi, '\n')
    .replace(/<\/\s*(p|div|li|h\d)\s*>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/&nbsp;/g, ' ')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, '&')
    .replace(/[ \t]+/g, ' ')
    .replace(/\n\s*\n+/g, '\n')
    .trim();
  return t || null;
}

async function tabelaPadrao(empresaId: number, tabelaId: number | null): Promise<number | null> {
  if (tabelaId !== null) return tabelaId;
  const r = await ler('SELECT id FROM tabela_preco WHERE empresa_id = $1 AND ativo = 1 ORDER BY prioridade, id LIMIT 1', [empresaId]);
  return num(r[0]?.id);
}

/** Reads the code and answers the product (and the variation the code named, if any). */
export async function acharProduto(codigo: string): Promise<{ produtoId: number; gradeId: number | null }> {
  const c = codigo.trim();
  if (!c) throw new ErroDaConsulta('consultaPreco.erros.semCodigo', 'Informe o código do produto.');
  const t = await terminalDaBusca();
  if (t.armazenamentoId === null)
    throw new ErroDaConsulta('consultaPreco.erros.semArmazenamento', 'Este terminal não tem armazenamento configurado — ajuste o cadastro do PDV no ERP.');
  const tabela = (await tabelaPadrao(t.empresaId, t.tabelaId)) ?? -1;
  const { resultado } = await escanear(c, tabela);
  if (resultado.tipo === 'nenhum') throw new ErroDaConsulta('consultaPreco.erros.naoEncontrado', 'Produto não encontrado.');
  if (resultado.tipo === 'foraDeVenda') throw resultado.erro;
  const achados: ProdutoDaVenda[] = resultado.tipo === 'um' ? [resultado.produto] : resultado.produtos;
  const ids = [...new Set(achados.map((p) => p.produto_id))];
  if (ids.length > 1) throw new ErroDaConsulta('consultaPreco.erros.varios', 'O código casa com mais de um produto — consulte pela descrição (F3).');
  return { produtoId: ids[0], gradeId: achados.length === 1 ? achados[0].grade_id : null };
}

/** Everything the screen shows about one product; throws when it has no stock row here. */
export async function descreverProduto(produtoId: number, gradeId: number | null = null): Promise<ProdutoConsultado> {
  const t = await terminalDaBusca();
  if (t.armazenamentoId === null)
    throw new ErroDaConsulta('consultaPreco.erros.semArmazenamento', 'Este terminal não tem armazenamento configurado — ajuste o cadastro do PDV no ERP.');
  const [p] = await ler(
    `SELECT p.id, p.descricao, p.referencia, p.observacao, p.datacriacao, m.descricao AS marca, u.sigla AS unidade, c.descricao AS colecao
     FROM produtos p
     LEFT JOIN produtos_marcas m ON m.id = p.marca_id
     LEFT JOIN produtos_unidades u ON u.id = p.unidade_id
     LEFT JOIN produtos_colecoes c ON c.id = p.colecao_id
     WHERE p.id = $1`,
    [produtoId],
  );
  if (!p) throw new ErroDaConsulta('consultaPreco.erros.naoEncontrado', 'Produto não encontrado.');
  const variacoesLidas = ordenarVariacoes(
    (
      await ler(
        `SELECT g.id AS grade_id, g.referencia, gi1.descricao AS grade_item1, gi2.descricao AS grade_item2, eg.saldo_gerencial AS saldo
         FROM produtos_gradeamento g
         LEFT JOIN produtos_grades_itens gi1 ON gi1.id = g.grade_item1_id
         LEFT JOIN produtos_grades_itens gi2 ON gi2.id = g.grade_item2_id
         LEFT JOIN produtos_estoque_grade eg ON eg.grade_id = g.id AND eg.armazenamento_id = $2
         WHERE g.produto_id = $1 AND g.ativo = 1`,
        [produtoId, t.armazenamentoId],
      )
    ).map((v) => ({ ...v, grade_item1: txt(v.grade_item1), grade_item2: txt(v.grade_item2) }) as Linha & { grade_item1: string | null; grade_item2: string | null }),
  );
  const [estoque] = await ler('SELECT saldo_gerencial FROM produtos_estoque WHERE produto_id = $1 AND armazenamento_id = $2', [produtoId, t.armazenamentoId]);
  const comSaldo = variacoesLidas.filter((v) => v.saldo !== null && v.saldo !== undefined);
  if (!estoque && comSaldo.length === 0) throw new ErroDaConsulta('consultaPreco.erros.semEstoque', 'Produto não encontrado no estoque desta loja.');
  const variacoes: VariacaoNaLoja[] = variacoesLidas.map((v) => ({
    gradeId: Number(v.grade_id),
    descricao: [v.grade_item1, v.grade_item2].filter(Boolean).join(' · '),
    referencia: txt(v.referencia),
    saldo: v.saldo === null || v.saldo === undefined ? null : texto(dec(v.saldo as string)),
  }));
  const saldo = variacoes.length
    ? texto(comSaldo.reduce((s, v) => s.plus(dec(v.saldo as string)), dec(0)))
    : estoque
      ? texto(dec(estoque.saldo_gerencial as string))
      : null;

  const tabelas: PrecoNaTabela[] = (
    await ler(
      `SELECT t.id, t.descricao, pv.valor, pv.acima_de, pv.valor_acima
       FROM produtos_empresa pe
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND coalesce(pv.ativo, 1) = 1
       JOIN tabela_preco t ON t.id = pv.tabela_id AND t.ativo = 1
       WHERE pe.produto_id = $1 AND pe.empresa_id = $2
       ORDER BY t.prioridade, t.id`,
      [produtoId, t.empresaId],
    )
  ).map((r) => {
    const acima = decOuNulo(r.acima_de as string);
    const va = decOuNulo(r.valor_acima as string);
    const tier = acima && acima.gt(0) && va && va.gt(0);
    return {
      tabelaId: Number(r.id),
      tabela: txt(r.descricao) ?? '',
      valor: decOuNulo(r.valor as string) ? texto(dec(r.valor as string)) : null,
      acimaDe: tier ? texto(acima) : null,
      valorAcima: tier ? texto(va) : null,
    };
  });
  const tabelaId = await tabelaPadrao(t.empresaId, t.tabelaId);
  const daTabela = tabelas.find((x) => x.tabelaId === tabelaId) ?? null;
  const [tabelaLida] = tabelaId === null ? [] : await ler('SELECT descricao FROM tabela_preco WHERE id = $1', [tabelaId]);
  const [empresa] = await ler('SELECT nomeresumido, fantasia FROM empresa WHERE id = $1', [t.empresaId]);
  const [compra] = await ler(
    `SELECT sum(CAST(i.quantidade AS REAL)) AS q FROM pedido_compra_itens i JOIN pedido_compra c ON c.id = i.pedido_compra_id
     WHERE i.produto_id = $1 AND c.empresa_id = $2 AND lower(c.status) IN ('aprovado', 'andamento', 'em_andamento') AND lower(coalesce(i.status, c.status)) IN ('aprovado', 'andamento', 'em_andamento')`,
    [produtoId, t.empresaId],
  );
  const [vida] = await ler('SELECT dias, inativar_sem_estoque FROM produtos_vida_util WHERE produto_id = $1 AND coalesce(ativo, 1) = 1 LIMIT 1', [produtoId]);
  const emCompra = decOuNulo(compra?.q as string);
  return {
    produtoId,
    descricao: txt(p.descricao) ?? '',
    referencia: txt(p.referencia),
    marca: txt(p.marca),
    unidade: txt(p.unidade),
    colecao: txt(p.colecao),
    tabelaId,
    tabela: txt(tabelaLida?.descricao),
    valor: daTabela?.valor ?? null,
    tabelas,
    observacao: textoDoHtml(txt(p.observacao)),
    cadastradoEm: txt(p.datacriacao),
    empresa: txt(empresa?.nomeresumido) ?? txt(empresa?.fantasia),
    saldo,
    variacoes,
    gradeId: gradeId !== null && variacoes.some((v) => v.gradeId === gradeId) ? gradeId : null,
    emCompra: emCompra && emCompra.gt(0) ? texto(emCompra) : null,
    vidaUtil: vida ? { dias: num(vida.dias), inativaSemEstoque: bool(vida.inativar_sem_estoque) } : null,
  };
}

/** The company's markup cost of the product, or null when none is registered. */
export async function custoDoProduto(produtoId: number): Promise<string | null> {
  const t = await terminalDaBusca();
  const [r] = await ler(
    `SELECT pc.custo_markup FROM produtos_empresa pe JOIN produtos_preco_custo pc ON pc.id = pe.preco_custo_id
     WHERE pe.produto_id = $1 AND pe.empresa_id = $2 LIMIT 1`,
    [produtoId, t.empresaId],
  );
  const c = decOuNulo(r?.custo_markup as string);
  return c && c.gt(0) ? texto(c) : null;
}

const MIME: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', webp: 'image/webp', gif: 'image/gif' };

/** Every picture of the product in the picture store, as data URLs (unreadable ones skipped). */
export async function imagensDoProduto(produtoId: number): Promise<string[]> {
  let arquivos: string[] = [];
  try {
    arquivos = [...(await host.imgListar(produtoId))].sort();
  } catch {
    return [];
  }
  const saida: string[] = [];
  for (const a of arquivos) {
    try {
      const b64 = await host.imgLer(produtoId, a);
      saida.push(`data:${MIME[a.split('.').pop()?.toLowerCase() ?? ''] ?? 'application/octet-stream'};base64,${b64}`);
    } catch {
      /* a picture that cannot be read is left out */
    }
  }
  return saida;
}

/** The line a lookup was opened from: its quantity and charged unit price. */
export async function linhaDaVenda(vendaId: number, itemId: number): Promise<{ quantidade: string; valor: string; descricao: string; sequencia: number } | null> {
  const [l] = await ler('SELECT quantidade, valor_final, descricao, sequencia FROM venda_itens WHERE hibrido_id = $1 AND hibrido_venda_id = $2', [itemId, vendaId]);
  if (!l) return null;
  return { quantidade: texto(dec(l.quantidade as string)), valor: texto(dec(l.valor_final as string)), descricao: txt(l.descricao) ?? '', sequencia: Number(l.sequencia) };
}
