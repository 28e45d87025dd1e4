// Finding products for the sale from the local tables: by code (GTIN, internal
// label, id, previous code), by choice of variation, by description. The same
// SQL runs on the host's SQL plugin and, in tests, on better-sqlite3.
import { criarMemoria } from '../../data/memoria';
import { campanhasDoProduto, momentoLocal, normalizarCampanha, type CampanhaCompleta } from '../../domain/campanhas';
import { dec, decOuNulo, texto } from '../../domain/decimais';
import type { PrecoTabela } from '../../domain/precos';
import {
  ErroDeProduto,
  idDoCodigo,
  interpretarCodigo,
  lerEtiquetaInterna,
  lerMascaraBalanca,
  quantidadeDoItem,
  type CodigoLido,
  type MascaraBalanca,
} from './leituraCodigo';

export type Selecionar = (sql: string, valores?: unknown[]) => Promise<Record<string, unknown>[]>;
type Linha = Record<string, unknown>;

/** What the lookup needs from the terminal record. */
export interface TerminalDaBusca {
  empresaId: number;
  /** `produtos_armazenamento_id` */
  armazenamentoId: number | null;
  /** The terminal's own price table. */
  tabelaId: number | null;
  /** `tabela_acima_de`: the wholesale table. */
  tabelaAtacadoId: number | null;
}

/** A product row priced at the sale's table, as the sale adds it. */
export interface ProdutoDaVenda {
  produto_id: number;
  grade_id: number | null;
  descricao: string;
  referencia: string | null;
  gtin: string | null;
  marca: string | null;
  unidade: string | null;
  unidade_id: number | null;
  /** From the unit's `tipovalor`: "F" true, "I" false, anything else null. */
  fracionavel: boolean | null;
  tipo_produto: string | null;
  requisitar_referencia: boolean;
  grade_item1: string | null;
  grade_item2: string | null;
  /** Variation text: its items joined by " · ". */
  grade: string | null;
  tabela_id: number;
  /** Table price; null when the product has no price in the table. */
  valor: string | null;
  /** Stock in the terminal's stock location (the variation's when it has one); null when unknown. */
  saldo: string | null;
  ncm: string | null;
  origem_mercadoria: string | null;
  cest: string | null;
  custo_unitario: string;
  precoTabela: PrecoTabela;
}

export type ResultadoBusca =
  | { tipo: 'nenhum'; erro: ErroDeProduto }
  | { tipo: 'foraDeVenda'; erro: ErroDeProduto }
  | { tipo: 'um'; produto: ProdutoDaVenda }
  | { tipo: 'varios'; produtos: ProdutoDaVenda[] };

const semSincronia = (e: unknown) => /no such (table|column)/i.test(e instanceof Error ? e.message : String(e));

async function lerOuVazio<T>(f: () => Promise<T>, vazio: T): Promise<T> {
  try {
    return await f();
  } catch (e) {
    if (semSincronia(e)) return vazio;
    throw e;
  }
}

const bool = (v: unknown) => v === 1 || v === true || v === '1' || (typeof v === 'string' && ['true', 't'].includes(v.toLowerCase()));
const textoOuNulo = (v: unknown) => (v === null || v === undefined || String(v).trim() === '' ? null : String(v).trim());
const positivo = (v: unknown) => {
  const d = decOuNulo(v as string);
  return d && d.gt(0) ? texto(d) : null;
};

// One row per active variation (or per product without variations), priced at the
// sale's table ($2) and the wholesale table ($3) of the company ($1), with stock in
// the stock location ($4). Callers add the filter from $5 on.
const SELECT_PRODUTO = `
SELECT p.id AS produto_id, g.id AS grade_id, p.descricao,
  COALESCE(NULLIF(TRIM(g.referencia), ''), p.referencia) AS referencia,
  COALESCE(NULLIF(TRIM(g.gtin), ''), NULLIF(TRIM(g.gtin_grade), ''), p.gtin) AS gtin,
  p.gtin AS gtin_produto, g.gtin AS gtin_variacao, g.gtin_grade,
  p.tipo_produto, p.requisitar_referencia, p.ignorar_campanhas, p.clube_desconto,
  p.cashback AS cashback_produto, p.cashback_permitido, p.ncm_id AS ncm, p.origemmercadoria AS origem_mercadoria, p.cest,
  p.unidade_id, u.sigla AS unidade, u.tipovalor, m.descricao AS marca,
  gi1.descricao AS grade_item1, gi2.descricao AS grade_item2,
  pv.id AS preco_id, pv.valor, pv.valor_promocional, pv.permitir_desconto, pv.acima_de, pv.valor_acima, pv.clube,
  pv.cashback AS cashback_tabela, pva.valor AS atacarejo, pc.custo_markup,
  CASE WHEN g.id IS NULL THEN es.saldo_gerencial ELSE eg.saldo_gerencial END AS saldo
FROM produtos p
LEFT JOIN produtos_gradeamento g ON g.produto_id = p.id AND g.ativo = 1
LEFT JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = $1
LEFT JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = $2
LEFT JOIN produtos_preco_venda pva ON pva.produtos_empresa_id = pe.id AND pva.tabela_id = $3
LEFT JOIN produtos_preco_custo pc ON pc.id = pe.preco_custo_id
LEFT JOIN produtos_unidades u ON u.id = p.unidade_id
LEFT JOIN produtos_marcas m ON m.id = p.marca_id
LEFT JOIN produtos_grades_itens gi1 ON gi1.id = g.grade_item1_id
LEFT JOIN produtos_grades_itens gi2 ON gi2.id = g.grade_item2_id
LEFT JOIN produtos_estoque es ON es.produto_id = p.id AND es.armazenamento_id = $4
LEFT JOIN produtos_estoque_grade eg ON eg.grade_id = g.id AND eg.armazenamento_id = $4
WHERE p.ativo = 1 AND p.permitido_venda = 1 AND `;

const ORDEM = ' ORDER BY p.id, g.id';

export const SQL_POR_GTIN =
  SELECT_PRODUTO +
  `p.id IN (SELECT id FROM produtos WHERE gtin = $5
    UNION SELECT produto_id FROM produtos_gradeamento WHERE gtin = $5
    UNION SELECT produto_id FROM produtos_gradeamento WHERE gtin_grade = $5)` +
  ORDEM;
export const SQL_POR_PRODUTO = SELECT_PRODUTO + 'p.id = $5' + ORDEM;
export const SQL_POR_VARIACAO = SELECT_PRODUTO + 'g.id = $5' + ORDEM;
export const SQL_POR_ID_OU_ANTERIOR =
  SELECT_PRODUTO + `p.id IN (SELECT id FROM produtos WHERE id = $5 UNION SELECT id FROM produtos WHERE codigo_anterior = $6)` + ORDEM;

// Without the sale filters: why a code finds nothing.
const SQL_SEM_FILTRO = `
SELECT p.id, p.descricao, p.ativo, p.permitido_venda FROM produtos p
WHERE p.id IN (SELECT id FROM produtos WHERE gtin = $1
  UNION SELECT id FROM produtos WHERE codigo_anterior = $1
  UNION SELECT id FROM produtos WHERE id = $2
  UNION SELECT produto_id FROM produtos_gradeamento WHERE gtin = $1
  UNION SELECT produto_id FROM produtos_gradeamento WHERE gtin_grade = $1
  UNION SELECT produto_id FROM produtos_gradeamento WHERE id = $2)
ORDER BY p.id LIMIT 1`;

// Campaigns of the sale's table and company; items only of the products found.
const SQL_CAMPANHAS = `
SELECT pr.id, pr.descricao, pr.versao, pr.valor, pr.aliquota, pr.datainicio, pr.datafim, pr.fimindeterminado,
  pr.cash_back, pr.cash_back_aliquota, pr.dados
FROM promocao pr
WHERE pr.ativo = 1
  AND EXISTS (SELECT 1 FROM promocao_tabelas t WHERE t.promocao_id = pr.id AND t.tabela_id = $1 AND t.ativo = 1)
  AND EXISTS (SELECT 1 FROM promocao_empresas e WHERE e.promocao_id = pr.id AND e.empresa_id = $2 AND e.ativo = 1)
ORDER BY pr.id DESC`;

/** Company sale settings the lookup uses, read once (`parametros_venda`). */
interface ParametrosDaBusca {
  mascara: MascaraBalanca | null;
  cashbackAtivo: boolean;
  cashbackEmpresa: string | null;
}

function paraProduto(l: Linha, tabelaId: number, par: ParametrosDaBusca): ProdutoDaVenda {
  const itens = [textoOuNulo(l.grade_item1), textoOuNulo(l.grade_item2)].filter((x): x is string => x !== null);
  const temPreco = l.preco_id !== null && l.preco_id !== undefined;
  const cashbackAtivo = par.cashbackAtivo;
  const tipovalor = textoOuNulo(l.tipovalor)?.toUpperCase();
  const precoTabela: PrecoTabela = {
    valor: temPreco ? texto(dec(l.valor as string)) : '0',
    valor_promocional: positivo(l.valor_promocional),
    // an absent flag allows discounts; only an explicit false forbids them
    permitir_desconto: l.permitir_desconto === null || l.permitir_desconto === undefined ? true : bool(l.permitir_desconto),
    acima_de: positivo(l.acima_de),
    valor_acima: positivo(l.valor_acima),
    clube: bool(l.clube_desconto) ? positivo(l.clube) : null,
    cashback: cashbackAtivo ? (positivo(l.cashback_tabela) ?? positivo(l.cashback_produto) ?? par.cashbackEmpresa) : null,
    cashback_permitido: cashbackAtivo && bool(l.cashback_permitido),
    atacarejo: positivo(l.atacarejo),
    ignorar_campanhas: bool(l.ignorar_campanhas),
    promocoes: [],
  };
  return {
    produto_id: Number(l.produto_id),
    grade_id: l.grade_id === null || l.grade_id === undefined ? null : Number(l.grade_id),
    descricao: String(l.descricao ?? ''),
    referencia: textoOuNulo(l.referencia),
    gtin: textoOuNulo(l.gtin),
    marca: textoOuNulo(l.marca),
    unidade: textoOuNulo(l.unidade),
    unidade_id: l.unidade_id === null || l.unidade_id === undefined ? null : Number(l.unidade_id),
    fracionavel: tipovalor === 'F' ? true : tipovalor === 'I' ? false : null,
    tipo_produto: textoOuNulo(l.tipo_produto),
    requisitar_referencia: bool(l.requisitar_referencia),
    grade_item1: textoOuNulo(l.grade_item1),
    grade_item2: textoOuNulo(l.grade_item2),
    grade: itens.length ? itens.join(' · ') : null,
    tabela_id: tabelaId,
    valor: temPreco ? precoTabela.valor : null,
    saldo: l.saldo === null || l.saldo === undefined ? null : texto(dec(l.saldo as string)),
    ncm: textoOuNulo(l.ncm),
    origem_mercadoria: textoOuNulo(l.origem_mercadoria),
    cest: textoOuNulo(l.cest),
    custo_unitario: texto(dec(l.custo_markup as string)),
    precoTabela,
  };
}

export interface LeitorDeImagens {
  imgListar(produtoId: number): Promise<string[]>;
  imgLer(produtoId: number, arquivo: string): Promise<string>;
}

export interface DependenciasDaBusca {
  select: Selecionar;
  terminal: () => Promise<TerminalDaBusca> | TerminalDaBusca;
  agora?: () => Date;
  imagens?: LeitorDeImagens;
}

const MIME: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', webp: 'image/webp', gif: 'image/gif' };

/** The scan service: one per terminal, with the company settings (scale mask) cached until `recarregar`. */
export function criarServicoDeProdutos(deps: DependenciasDaBusca) {
  let parametros: Promise<ParametrosDaBusca> | null = null;
  // Campaign headers of a table and company, kept like the settings until `recarregar`
  // (their dates are still checked at every lookup); the items are read per lookup.
  const campanhasDaTabela = criarMemoria<Linha[]>();
  const agora = deps.agora ?? (() => new Date());

  const lerParametros = () => {
    if (!parametros) {
      const p = (async (): Promise<ParametrosDaBusca> => {
        const t = await deps.terminal();
        const r = await lerOuVazio(
          () => deps.select('SELECT codigo_balanca, cashback_ativo, cashback_aliquota FROM parametros_venda WHERE empresa_id = $1 ORDER BY id LIMIT 1', [t.empresaId]),
          [],
        );
        return {
          mascara: lerMascaraBalanca(r[0]?.codigo_balanca as string | undefined),
          cashbackAtivo: bool(r[0]?.cashback_ativo),
          cashbackEmpresa: positivo(r[0]?.cashback_aliquota),
        };
      })();
      parametros = p;
      p.catch(() => {
        if (parametros === p) parametros = null;
      });
    }
    return parametros;
  };

  async function linhasCruas(sql: string, filtro: unknown[], tabelaId: number): Promise<Linha[]> {
    const t = await deps.terminal();
    return lerOuVazio(() => deps.select(sql, [t.empresaId, tabelaId, t.tabelaAtacadoId ?? -1, t.armazenamentoId ?? -1, ...filtro]), []);
  }

  async function consultar(sql: string, filtro: unknown[], tabelaId: number): Promise<ProdutoDaVenda[]> {
    const par = await lerParametros();
    return (await linhasCruas(sql, filtro, tabelaId)).map((l) => paraProduto(l, tabelaId, par));
  }

  /** Attaches the campaigns in force; the campaign tables are read once per lookup. */
  async function comCampanhas(produtos: ProdutoDaVenda[], tabelaId: number): Promise<ProdutoDaVenda[]> {
    if (produtos.length === 0) return produtos;
    const t = await deps.terminal();
    const linhas = await campanhasDaTabela.obter(`${tabelaId}|${t.empresaId}`, () =>
      lerOuVazio(() => deps.select(SQL_CAMPANHAS, [tabelaId, t.empresaId]), []),
    );
    if (linhas.length === 0) return produtos;
    const ids = [...new Set(produtos.map((p) => p.produto_id))];
    const marcas = ids.map((_, i) => `$${i + 1}`).join(', ');
    const itens = await lerOuVazio(
      () => deps.select(`SELECT promocao_id, produto_id, grade_id FROM promocao_itens WHERE ativo = 1 AND produto_id IN (${marcas})`, ids),
      [],
    );
    const campanhas: CampanhaCompleta[] = linhas.map((l) => ({
      ...normalizarCampanha(l),
      empresas: [t.empresaId],
      itens: itens
        .filter((i) => Number(i.promocao_id) === Number(l.id))
        .map((i) => ({ produto_id: Number(i.produto_id), grade_id: i.grade_id === null || i.grade_id === undefined ? null : Number(i.grade_id) })),
    }));
    const momento = momentoLocal(agora());
    return produtos.map((p) => ({
      ...p,
      precoTabela: {
        ...p.precoTabela,
        promocoes: campanhasDoProduto(
          campanhas,
          { produto_id: p.produto_id, grade_id: p.grade_id, ignorar_campanhas: !!p.precoTabela.ignorar_campanhas, saldo: p.saldo },
          t.empresaId,
          momento,
        ),
      },
    }));
  }

  /** Rows of a code, before the campaigns (first rule that finds rows wins). */
  async function linhasDoCodigo(codigo: string, tabelaId: number): Promise<ProdutoDaVenda[]> {
    if (codigo === '') return [];
    const porGtin = await linhasCruas(SQL_POR_GTIN, [codigo], tabelaId);
    if (porGtin.length) {
      // Rows found through a variation's own code win over the product's other variations.
      const viaVariacao = porGtin.filter(
        (l) => (textoOuNulo(l.gtin_variacao) === codigo || textoOuNulo(l.gtin_grade) === codigo) && textoOuNulo(l.gtin_produto) !== codigo,
      );
      const par = await lerParametros();
      return (viaVariacao.length ? viaVariacao : porGtin).map((l) => paraProduto(l, tabelaId, par));
    }
    const interna = lerEtiquetaInterna(codigo);
    if (interna) {
      const r = await consultar(interna.tipo === 'produto' ? SQL_POR_PRODUTO : SQL_POR_VARIACAO, [interna.id], tabelaId);
      if (r.length) return r;
    }
    return consultar(SQL_POR_ID_OU_ANTERIOR, [idDoCodigo(codigo) ?? -1, codigo], tabelaId);
  }

  /** Why a code finds nothing for sale: inactive, not for sale, or not found at all. */
  async function porQueNaoVende(codigo: string): Promise<ResultadoBusca & { tipo: 'nenhum' | 'foraDeVenda' }> {
    const numero = /^\d{1,15}$/.test(codigo) ? Number(codigo) : -1;
    const r = await lerOuVazio(() => deps.select(SQL_SEM_FILTRO, [codigo, numero]), []);
    const p = r[0];
    if (p) {
      const produto = `${p.id} ${String(p.descricao ?? '').trim()}`;
      if (!bool(p.ativo))
        return { tipo: 'foraDeVenda', erro: new ErroDeProduto('produto.erros.inativo', `${produto} está INATIVO no cadastro — não pode ser vendido.`, { produto }) };
      if (!bool(p.permitido_venda))
        return {
          tipo: 'foraDeVenda',
          erro: new ErroDeProduto('produto.erros.naoLiberado', `${produto} não está liberado para venda no cadastro ("Permitido para venda" desmarcado).`, { produto }),
        };
    }
    return { tipo: 'nenhum', erro: new ErroDeProduto('produto.erros.naoEncontrado', `Produto não encontrado: ${codigo}`, { codigo }) };
  }

  const servico = {
    /** Reads the code field (multiplier, scale label). Throws ErroDeProduto on a bad multiplier. */
    async interpretar(entrada: string): Promise<CodigoLido> {
      return interpretarCodigo(entrada, (await lerParametros()).mascara);
    },

    /** Finds the product(s) of a code at a price table. */
    async buscar(codigo: string, tabelaId: number): Promise<ResultadoBusca> {
      const c = codigo.trim();
      const linhas = await linhasDoCodigo(c, tabelaId);
      if (linhas.length === 0) return porQueNaoVende(c);
      const produtos = await comCampanhas(linhas, tabelaId);
      return produtos.length === 1 ? { tipo: 'um', produto: produtos[0] } : { tipo: 'varios', produtos };
    },

    /** The chosen product and variation at the sale's table, or null. */
    async escolhido(produtoId: number, gradeId: number | null, tabelaId: number): Promise<ProdutoDaVenda | null> {
      const r = await consultar(SQL_POR_PRODUTO, [produtoId], tabelaId);
      const p = r.find((x) => x.grade_id === gradeId) ?? null;
      return p ? (await comCampanhas([p], tabelaId))[0] : null;
    },

    porQueNaoVende,

    /** Line quantity; a by-value label divides its total by the table price. */
    quantidadeDoItem(produto: Pick<ProdutoDaVenda, 'valor'>, quantidade: string, totalEtiqueta: string | null): string {
      return quantidadeDoItem(produto.valor, quantidade, totalEtiqueta);
    },

    /** First picture of the product as a data URL, or null. */
    async imagem(produtoId: number): Promise<string | null> {
      if (!deps.imagens) return null;
      const arquivos = [...(await deps.imagens.imgListar(produtoId))].sort();
      const arquivo = arquivos[0];
      if (!arquivo) return null;
      const base64 = await deps.imagens.imgLer(produtoId, arquivo);
      const ext = arquivo.split('.').pop()?.toLowerCase() ?? '';
      return `data:${MIME[ext] ?? 'application/octet-stream'};base64,${base64}`;
    },

    /** Forgets the cached company settings and scale mask (after a data download). */
    recarregar() {
      parametros = null;
      campanhasDaTabela.esquecer();
    },
  };
  return servico;
}

export type ServicoDeProdutos = ReturnType<typeof criarServicoDeProdutos>;
