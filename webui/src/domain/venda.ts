// The open sale as pure data: limits of a line, totals, the tab label, the NFC-e
// conversion rule, the persisted row of a line and the table of screen actions.
// Nothing here reads or writes; the sale service calls these.
import { CEM, Dec, ZERO, dec, decOuNulo, r2, r7, texto, type Numero } from './decimais';
import type { DadosLinha, LinhaPrecificavel } from './precos';

export const MAX_LINHAS = 950;
export const MAX_QUANTIDADE = 999999;
export const CLIENTE_CONSUMIDOR = 1;
export const PESSOA_DESCONHECIDA = -1;
export const COI_PADRAO = 1;
export const VALIDADE_ORCAMENTO_PADRAO = 7;

/** Document kinds (model of the series that numbers the sale). */
export const MODELO_NFCE = 2;
export const MODELO_DAV = 3;
export const MODELO_ORCAMENTO = 4;
export type ModeloInicial = typeof MODELO_DAV | typeof MODELO_ORCAMENTO;

/** A refusal of the sale rules: `chave` and `valores` for the dictionary, `message` in pt-BR. */
export class ErroDeVenda extends Error {
  constructor(
    readonly chave: string,
    mensagem: string,
    readonly valores: Record<string, string | number> = {},
  ) {
    super(mensagem);
    this.name = 'ErroDeVenda';
  }
}

// --- lines ------------------------------------------------------------------------------

/** A sale line in memory (persisted to `venda_itens`). */
export interface LinhaVenda extends LinhaPrecificavel {
  hibridoId: number | null;
  pdvUuid: string;
  sequencia: number;
  produto_id: number;
  grade_id: number | null;
  grade: string | null;
  descricao: string;
  referencia: string | null;
  gtin: string | null;
  marca: string | null;
  unidade: string | null;
  unidade_id: number | null;
  fracionavel: boolean | null;
  tabela_id: number | null;
  vl_icms_st: string;
  sub_frete: string;
  condicional_id: number | null;
  condicional_item_id: number | null;
  hash_kit: string | null;
  produtos_kits_tabela_id: number | null;
  /** Fiscal data of the product, kept for the tax step. */
  ncm: string | null;
  origem_mercadoria: string | null;
  cest: string | null;
  custo_unitario: string;
  /** Fiscal columns last computed for the line. */
  impostos: Record<string, string | boolean | null>;
  dados: DadosLinha;
}

/** How many decimal places a decimal text really has (trailing zeros do not count). */
export function casasDecimais(v: Numero): number {
  const d = decOuNulo(v);
  return d ? d.decimalPlaces() : 0;
}

export interface RegraDeQuantidade {
  fracionavel: boolean | null;
  unidade: string | null;
  /** Lines already in the sale, when a line is being added. */
  linhasNaVenda?: number;
}

/**
 * Checks a quantity in the order the operator should hear about it; answers it as a
 * plain decimal text.
 */
export function validarQuantidade(q: Numero, regra: RegraDeQuantidade): string {
  const d = decOuNulo(q);
  if (d && d.decimalPlaces() > 4)
    throw new ErroDeVenda('venda.erros.quantidadeCasas', 'A quantidade aceita no máximo 4 casas decimais.');
  if (!d || !d.gt(0) || d.gt(MAX_QUANTIDADE))
    throw new ErroDeVenda('venda.erros.quantidadeInvalida', 'Quantidade inválida — o máximo por item é 999.999.');
  if (regra.fracionavel === false && !d.isInteger()) {
    const unidade = (regra.unidade ?? '').trim();
    throw unidade
      ? new ErroDeVenda('venda.erros.unidadeSemFracao', `${unidade} não aceita fração — informe uma quantidade inteira.`, { unidade })
      : new ErroDeVenda('venda.erros.estaUnidadeSemFracao', 'Esta unidade não aceita fração — informe uma quantidade inteira.');
  }
  if (regra.linhasNaVenda !== undefined && regra.linhasNaVenda >= MAX_LINHAS)
    throw new ErroDeVenda('venda.erros.limiteLinhas', 'Esta venda já tem 950 itens, o máximo permitido — feche-a e abra outra.');
  return texto(d);
}

/** A unit price typed by the operator: a positive decimal, 7 places. */
export function lerPrecoDigitado(v: Numero): string {
  const d = typeof v === 'string' && !/^\s*[+-]?(\d+[.,]?\d*|[.,]\d+)\s*$/.test(v) ? null : decOuNulo(v);
  if (!d || !r7(d).gt(0)) throw new ErroDeVenda('preco.erros.valorMaiorQueZero', 'Informe um valor maior que zero.');
  return texto(r7(d));
}

/** The counter grid's "Desc %": reference × (100 − p) / 100 at 7 places, for 0 ≤ p < 100. */
export function precoPorPercentual(referencia: Numero, percentual: Numero): string {
  const p = typeof percentual === 'string' && !/^\s*[+-]?(\d+[.,]?\d*|[.,]\d+)\s*$/.test(percentual) ? null : decOuNulo(percentual);
  if (!p || p.lt(0) || p.gte(100))
    throw new ErroDeVenda('venda.erros.percentualInvalido', 'Informe um desconto de 0 a 99,99%. Para acréscimo, altere o valor final.');
  return texto(r7(dec(referencia).mul(CEM.minus(p)).div(CEM)));
}

/** Price actually charged on a line: the manual price, else the agreed conditional price, else the final price. */
export function precoCobrado(l: LinhaVenda): string {
  if (l.dados.descontoAplicado?.origem === 'ctrl+a') return l.dados.descontoAplicado.novoValor;
  const combinado = l.dados.condicional?.valorCombinado;
  if (combinado !== undefined && combinado !== null && combinado !== '') return String(combinado);
  return l.valor_final;
}

/** Lines renumbered 1..n in their order. */
export function renumerar<L extends { sequencia: number }>(linhas: L[]): L[] {
  return linhas.map((l, i) => (l.sequencia === i + 1 ? l : { ...l, sequencia: i + 1 }));
}

/** A void motive needs 15 characters after trimming and 3 words. */
export function motivoValido(motivo: string | null | undefined): boolean {
  const t = (motivo ?? '').trim();
  return t.length >= 15 && t.split(/\s+/).filter(Boolean).length >= 3;
}

// --- totals -----------------------------------------------------------------------------

export interface TotaisDaVenda {
  total: string;
  totalDesconto: string;
  totalBruto: string;
  totalItens: string;
  diversidade: number;
  totalFrete: string;
  totalIcmsSt: string;
}

type LinhaParaTotais = Pick<LinhaVenda, 'total' | 'sub_desconto' | 'quantidade' | 'produto_id'> &
  Partial<Pick<LinhaVenda, 'sub_frete' | 'vl_icms_st'>>;

/** Sale totals from its lines, exact (blank values count as nothing). */
export function totaisDaVenda(linhas: LinhaParaTotais[]): TotaisDaVenda {
  let total = ZERO;
  let desconto = ZERO;
  let itens = ZERO;
  let frete = ZERO;
  let st = ZERO;
  const produtos = new Set<number>();
  for (const l of linhas) {
    total = total.plus(dec(l.total));
    desconto = desconto.plus(dec(l.sub_desconto));
    itens = itens.plus(dec(l.quantidade));
    frete = frete.plus(dec(l.sub_frete));
    st = st.plus(dec(l.vl_icms_st));
    produtos.add(l.produto_id);
  }
  return {
    total: texto(total),
    totalDesconto: texto(desconto),
    totalBruto: texto(total.plus(desconto)),
    totalItens: texto(itens),
    diversidade: produtos.size,
    totalFrete: texto(frete),
    totalIcmsSt: texto(st),
  };
}

// --- header -----------------------------------------------------------------------------

/**
 * NFC-e conversion: always with a terminal default of model 2; otherwise only when the
 * receipt tax id question was answered (`cpf` not null; an empty answer counts).
 */
export function converteParaNfce(modeloDocumentoDefault: number | null | undefined, cpf: string | null): boolean {
  return modeloDocumentoDefault === MODELO_NFCE || cpf !== null;
}

/** "00000123::DAV/NFC-e Maria". */
export function rotuloDaAba(p: {
  documento: number | null | undefined;
  abreviacao: string | null | undefined;
  abreviacaoConversao?: string | null;
  nomeCliente?: string | null;
}): string {
  const numero = String(p.documento ?? 0).padStart(8, '0');
  let r = `${numero}::${(p.abreviacao ?? '').trim()}`;
  if (p.abreviacaoConversao) r += `/${p.abreviacaoConversao.trim()}`;
  const primeiro = (p.nomeCliente ?? '').trim().split(/\s+/)[0];
  if (primeiro) r += ` ${primeiro}`;
  return r;
}

/** Quote validity: today + days (7 when missing or not positive), YYYY-MM-DD in local time. */
export function validadeDoOrcamento(hoje: Date, dias: number | null | undefined): string {
  const n = typeof dias === 'number' && Number.isFinite(dias) && dias > 0 ? Math.trunc(dias) : VALIDADE_ORCAMENTO_PADRAO;
  const d = new Date(hoje.getFullYear(), hoje.getMonth(), hoje.getDate() + n);
  const dois = (x: number) => String(x).padStart(2, '0');
  return `${d.getFullYear()}-${dois(d.getMonth() + 1)}-${dois(d.getDate())}`;
}

// --- persisted line row -----------------------------------------------------------------

export interface ContextoDaLinhaGravada {
  hibridoVendaId: number;
  pdvId: number | null;
  empresaId: number | null;
  tabelaIdDaVenda: number | null;
  armazenamentoId: number | null;
}

/** The `venda_itens` row of a line (the writer keeps only the columns the table has). */
export function registroDaLinha(l: LinhaVenda, ctx: ContextoDaLinhaGravada): Record<string, unknown> {
  const tabela = l.dados.precoTabela?.valor ?? l.valor_unitario;
  const origem = l.dados.descontoAplicado?.origem;
  const promocaoId = (origem === 'promocao' || l.dados.cashback) && l.dados.promocao ? l.dados.promocao.id : null;
  return {
    ...l.impostos,
    pdv_uuid: l.pdvUuid,
    hibrido_venda_id: ctx.hibridoVendaId,
    pdv_id: ctx.pdvId,
    empresa_id: ctx.empresaId,
    sequencia: l.sequencia,
    produto_id: l.produto_id,
    grade_id: l.grade_id,
    descricao: l.descricao,
    referencia: l.referencia,
    gtin: l.gtin,
    unidade_medida_id: l.unidade_id,
    medida_descricao: l.unidade,
    quantidade: l.quantidade,
    valor_unitario: l.valor_unitario,
    valor_final: l.valor_final,
    vl_produtos: l.total,
    sub_desconto: l.sub_desconto,
    sub_frete: l.sub_frete,
    promocional: l.promocional,
    dados: JSON.stringify(l.dados),
    tabela_id: l.tabela_id ?? ctx.tabelaIdDaVenda,
    armazenamento_id: ctx.armazenamentoId,
    status: 'andamento',
    valor: tabela,
    tributavel_quantidade: l.quantidade,
    tributavel_valor: tabela,
    tributavel_unidade: l.unidade,
    tributavel_gtin: l.gtin,
    condicional_id: l.condicional_id,
    condicional_item_id: l.condicional_item_id,
    promocao_id: promocaoId,
    ignorar_campanha: !!l.dados.precoTabela?.ignorar_campanhas,
    hash_kit: l.hash_kit,
    produtos_kits_tabela_id: l.produtos_kits_tabela_id,
    vl_cashback: l.dados.cashback?.valor ?? null,
    aliq_cashback: l.dados.cashback?.aliquota ?? null,
    cest: l.cest,
    ncm: l.ncm,
    origem_mercadoria: l.origem_mercadoria,
    custo_unitario: l.custo_unitario,
    vl_icms_st: l.vl_icms_st,
  };
}

/** Whether the price fields of a line changed (the taxes and the row must follow). */
export function precoMudou(a: LinhaVenda, b: LinhaVenda): boolean {
  return (
    a.quantidade !== b.quantidade ||
    a.valor_unitario !== b.valor_unitario ||
    a.valor_final !== b.valor_final ||
    a.sub_desconto !== b.sub_desconto ||
    a.total !== b.total ||
    a.promocional !== b.promocional ||
    a.sequencia !== b.sequencia ||
    a.tabela_id !== b.tabela_id ||
    a.produtos_kits_tabela_id !== b.produtos_kits_tabela_id ||
    JSON.stringify(a.dados) !== JSON.stringify(b.dados)
  );
}

// --- cost of the operation --------------------------------------------------------------

export interface CustoDaLinha {
  sequencia: number;
  valor: string;
  custo: string;
  lucro: string;
  margem: string | null;
  markup: string | null;
}

/** Profit (2 places), margin and markup (1 place; none when the divisor is not positive). */
export function custoDaOperacao(linhas: Array<{ sequencia: number; valor: Numero; custo: Numero }>): { linhas: CustoDaLinha[]; total: CustoDaLinha } {
  const calc = (sequencia: number, v: Dec, c: Dec): CustoDaLinha => {
    const lucro = r2(v.minus(c));
    return {
      sequencia,
      valor: texto(v),
      custo: texto(c),
      lucro: texto(lucro),
      margem: v.gt(0) ? texto(lucro.mul(CEM).div(v).toDecimalPlaces(1, Dec.ROUND_HALF_UP)) : null,
      markup: c.gt(0) ? texto(lucro.mul(CEM).div(c).toDecimalPlaces(1, Dec.ROUND_HALF_UP)) : null,
    };
  };
  let tv = ZERO;
  let tc = ZERO;
  const saida = linhas.map((l) => {
    const v = dec(l.valor);
    const c = dec(l.custo);
    tv = tv.plus(v);
    tc = tc.plus(c);
    return calc(l.sequencia, v, c);
  });
  return { linhas: saida, total: calc(0, tv, tc) };
}

// --- tabs -------------------------------------------------------------------------------

/** Ctrl+Tab: the next tab, wrapping; nothing with fewer than two. */
export function proximaAba(numeros: number[], ativa: number | null): number | null {
  if (numeros.length < 2) return ativa;
  const i = ativa === null ? -1 : numeros.indexOf(ativa);
  return numeros[(i + 1) % numeros.length];
}

/** After a tab goes away: the active one stays, unless it was that one — then the last remaining. */
export function abaAposRemover(restantes: number[], ativa: number | null, removida: number): number | null {
  if (ativa !== null && ativa !== removida && restantes.includes(ativa)) return ativa;
  return restantes.length ? restantes[restantes.length - 1] : null;
}

// --- screen actions ---------------------------------------------------------------------

export type AcaoDaTela =
  | 'abrirCaixa'
  | 'abrirGaveta'
  | 'alterarCambio'
  | 'alterarCpf'
  | 'alterarPreco'
  | 'alterarVendedor'
  | 'ativarTroca'
  | 'buscarProdutos'
  | 'cancelamento'
  | 'condicional'
  | 'consultaPreco'
  | 'consultaPrecoDoItem'
  | 'consultaValePresente'
  | 'custoOperacao'
  | 'devolucao'
  | 'fecharCaixa'
  | 'fecharVenda'
  | 'historico'
  | 'historicoItem'
  | 'importarCondicional'
  | 'importarPreVenda'
  | 'novaVenda'
  | 'pendentes'
  | 'proximaAba'
  | 'recebimento'
  | 'removerItem'
  | 'sangria'
  | 'suprimento'
  | 'tabelaDoItem'
  | 'trocarCliente'
  | 'valePresente';

export interface LinhaDeAcao {
  acao: AcaoDaTela;
  /** pt-BR label (`checkout.acoes.<acao>` in the dictionaries). */
  rotulo: string;
  atalho: string | null;
  /** null where the table says "—" (inactive rows). */
  precisaVenda: boolean | null;
  ativa: boolean;
}

export const ACOES_DA_TELA: readonly LinhaDeAcao[] = [
  { acao: 'abrirCaixa', rotulo: 'Abrir Caixa', atalho: null, precisaVenda: false, ativa: true },
  { acao: 'abrirGaveta', rotulo: 'Abrir Gaveta', atalho: null, precisaVenda: false, ativa: true },
  { acao: 'alterarCambio', rotulo: 'Alterar Câmbio', atalho: null, precisaVenda: false, ativa: true },
  { acao: 'alterarCpf', rotulo: 'Alterar CPF na Nota', atalho: 'Ctrl+F1', precisaVenda: true, ativa: true },
  { acao: 'alterarPreco', rotulo: 'Alterar Preço', atalho: 'Ctrl+A', precisaVenda: true, ativa: true },
  { acao: 'alterarVendedor', rotulo: 'Alterar Vendedor', atalho: 'Ctrl+F2', precisaVenda: true, ativa: true },
  { acao: 'ativarTroca', rotulo: 'Ativar/Desativar Troca', atalho: 'Ctrl+T', precisaVenda: null, ativa: false },
  { acao: 'buscarProdutos', rotulo: 'Buscar Produtos', atalho: 'F3', precisaVenda: true, ativa: true },
  { acao: 'cancelamento', rotulo: 'Inutilizar Venda', atalho: 'F7', precisaVenda: true, ativa: true },
  { acao: 'condicional', rotulo: 'Condicional', atalho: 'F9', precisaVenda: false, ativa: true },
  { acao: 'consultaPreco', rotulo: 'Consulta Preço', atalho: 'F4', precisaVenda: false, ativa: true },
  { acao: 'consultaPrecoDoItem', rotulo: 'Consulta Preço do Item', atalho: 'F10', precisaVenda: true, ativa: true },
  { acao: 'consultaValePresente', rotulo: 'Consulta Vale Presente', atalho: null, precisaVenda: false, ativa: true },
  { acao: 'custoOperacao', rotulo: 'Ver Custos', atalho: 'F11', precisaVenda: true, ativa: true },
  { acao: 'devolucao', rotulo: 'Devolução', atalho: 'Ctrl+D', precisaVenda: false, ativa: true },
  { acao: 'fecharCaixa', rotulo: 'Fechar Caixa', atalho: 'F12', precisaVenda: false, ativa: true },
  { acao: 'fecharVenda', rotulo: 'Fechar Venda', atalho: 'F6', precisaVenda: true, ativa: true },
  { acao: 'historico', rotulo: 'Histórico', atalho: 'F8', precisaVenda: false, ativa: true },
  { acao: 'historicoItem', rotulo: 'Histórico do Item', atalho: 'Ctrl+F8', precisaVenda: true, ativa: true },
  { acao: 'importarCondicional', rotulo: 'Importar Condicional/Reserva', atalho: 'Ctrl+I', precisaVenda: false, ativa: true },
  { acao: 'importarPreVenda', rotulo: 'Importar Pré-Venda', atalho: 'F10', precisaVenda: null, ativa: false },
  { acao: 'novaVenda', rotulo: 'Nova Venda', atalho: 'F5', precisaVenda: true, ativa: true },
  { acao: 'pendentes', rotulo: 'Pendentes', atalho: 'Ctrl+P', precisaVenda: false, ativa: true },
  { acao: 'proximaAba', rotulo: 'Próxima Venda (aba)', atalho: 'Ctrl+Tab', precisaVenda: true, ativa: true },
  { acao: 'recebimento', rotulo: 'Recebimento', atalho: 'Ctrl+R', precisaVenda: false, ativa: true },
  { acao: 'removerItem', rotulo: 'Remover Item', atalho: 'F2', precisaVenda: true, ativa: true },
  { acao: 'sangria', rotulo: 'Sangria', atalho: 'Ctrl+S', precisaVenda: false, ativa: true },
  { acao: 'suprimento', rotulo: 'Suprimento', atalho: 'Ctrl+U', precisaVenda: false, ativa: true },
  { acao: 'tabelaDoItem', rotulo: 'Tabela do Item', atalho: 'Ctrl+F10', precisaVenda: true, ativa: true },
  { acao: 'trocarCliente', rotulo: 'Trocar Cliente', atalho: 'F1', precisaVenda: true, ativa: true },
  { acao: 'valePresente', rotulo: 'Vale Presente', atalho: 'Ctrl+Alt+V', precisaVenda: null, ativa: false },
];

export interface ConfigDaTela {
  layout: 'pdv' | 'balcao';
  /** The company is located in Paraguay. */
  paraguai: boolean;
  /** The terminal operates a register (`active_checkout`). */
  operaCaixa: boolean;
}

const OCULTAS_PARAGUAI: AcaoDaTela[] = ['alterarCpf'];
const OCULTAS_BALCAO: AcaoDaTela[] = ['removerItem', 'alterarPreco', 'importarPreVenda', 'valePresente', 'ativarTroca'];
const OCULTAS_CAIXA: AcaoDaTela[] = ['consultaPrecoDoItem'];
const OCULTAS_SEM_CAIXA: AcaoDaTela[] = [
  'abrirCaixa',
  'abrirGaveta',
  'fecharCaixa',
  'recebimento',
  'pendentes',
  'sangria',
  'suprimento',
  'alterarCpf',
  'alterarCambio',
];

/** Actions hidden by the configuration (removed from the menu, their shortcuts ignored). */
export function acoesOcultas(c: ConfigDaTela): Set<AcaoDaTela> {
  const s = new Set<AcaoDaTela>();
  if (c.paraguai) OCULTAS_PARAGUAI.forEach((a) => s.add(a));
  (c.layout === 'balcao' ? OCULTAS_BALCAO : OCULTAS_CAIXA).forEach((a) => s.add(a));
  if (!c.operaCaixa) OCULTAS_SEM_CAIXA.forEach((a) => s.add(a));
  return s;
}

/** The visible rows, in the table's order. */
export function acoesVisiveis(c: ConfigDaTela): LinhaDeAcao[] {
  const ocultas = acoesOcultas(c);
  return ACOES_DA_TELA.filter((a) => !ocultas.has(a.acao));
}

/** The menu: visible rows sorted by label (in the language shown), split into two columns. */
export function colunasDoMenu(linhas: LinhaDeAcao[], rotulo: (a: LinhaDeAcao) => string, locale = 'pt-BR'): [LinhaDeAcao[], LinhaDeAcao[]] {
  const ordenadas = [...linhas].sort((a, b) => rotulo(a).localeCompare(rotulo(b), locale));
  const meio = Math.ceil(ordenadas.length / 2);
  return [ordenadas.slice(0, meio), ordenadas.slice(meio)];
}

/** Idle-screen hints: active rows with a shortcut, needing no sale, not hidden. */
export function dicasOciosas(c: ConfigDaTela): LinhaDeAcao[] {
  return acoesVisiveis(c).filter(
    (a) =>
      a.ativa &&
      a.atalho !== null &&
      a.precisaVenda === false &&
      !(c.layout === 'balcao' && (a.acao === 'condicional' || a.acao === 'importarCondicional')),
  );
}

export interface Tecla {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Whether a key press is exactly the shortcut ("Ctrl+F1", "Ctrl+Alt+V", "F5"). */
export function casaAtalho(atalho: string, e: Tecla): boolean {
  const partes = atalho.split('+').map((p) => p.trim().toLowerCase());
  const tecla = partes[partes.length - 1];
  const mods = new Set(partes.slice(0, -1));
  if ((e.ctrlKey || e.metaKey) !== (mods.has('ctrl') || mods.has('cmd'))) return false;
  if (e.altKey !== mods.has('alt')) return false;
  if (e.shiftKey !== mods.has('shift')) return false;
  return e.key.toLowerCase() === tecla;
}

/** The first visible, active row whose shortcut matches the key press. */
export function acaoDoAtalho(visiveis: LinhaDeAcao[], e: Tecla): LinhaDeAcao | null {
  return visiveis.find((a) => a.ativa && a.atalho !== null && casaAtalho(a.atalho, e)) ?? null;
}
