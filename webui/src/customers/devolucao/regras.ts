// The rules of a return on the terminal: reading the server's sale, clamping typed
// quantities, matching a scanned code against the sale's items and spreading its
// quantity over them, the totals, and the sale's age and return period. Pure.
import { dec, decOuNulo, r2, texto, ZERO } from '../../domain/decimais';
import { ErroDeProduto, idDoCodigo, interpretarCodigo, lerEtiquetaInterna } from '../../selling/produtos/leituraCodigo';

type Obj = Record<string, unknown>;
const ehObjeto = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const numOuNulo = (v: unknown): number | null => {
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

export interface ItemADevolver {
  venda_item_id: number;
  produto_id: number;
  grade_id: number | null;
  gtin: string | null;
  gtin_grade: string | null;
  codigo_grade: string | null;
  descricao: string;
  variacao: string | null;
  unidade: string;
  /** Unit value the customer paid. */
  valor_vendido: string;
  /** Quantity that can still be returned. */
  disponivel: string;
}

export interface VendaADevolver {
  venda_id: number;
  codigo: string;
  documento: number | null;
  data_emissao: string;
  cli_nome: string | null;
  vend_nome: string | null;
  n_empresa_venda: string | null;
  itens: ItemADevolver[];
}

export interface VendaEncontrada {
  venda_id: number;
  codigo: string;
  data_emissao: string;
  documento: number | null;
  total_nota: string;
  cliente_id: number | null;
  cli_nome: string | null;
  n_empresa_venda: string | null;
}

export type RespostaItens = { tipo: 'venda'; venda: VendaADevolver } | { tipo: 'multiplas'; vendas: VendaEncontrada[] };

export function lerVendaEncontrada(v: Obj): VendaEncontrada {
  return {
    venda_id: Number(v.venda_id ?? v.id),
    codigo: txt(v.codigo),
    data_emissao: txt(v.data_emissao),
    documento: numOuNulo(v.documento),
    total_nota: txt(v.total_nota) || '0',
    cliente_id: numOuNulo(v.cliente_id),
    cli_nome: txt(v.cli_nome) || null,
    n_empresa_venda: txt(v.n_empresa_venda) || null,
  };
}

function lerItem(i: Obj): ItemADevolver {
  const variacao = [txt(i.grade_tam ?? i.tamanho), txt(i.grade_cor ?? i.cor), txt(i.variacao)].filter(Boolean).join(' / ');
  const disp = decOuNulo(txt(i.disponivel));
  return {
    venda_item_id: Number(i.venda_item_id),
    produto_id: Number(i.produto_id),
    grade_id: numOuNulo(i.grade_id),
    gtin: txt(i.gtin) || null,
    gtin_grade: txt(i.gtin_grade) || null,
    codigo_grade: txt(i.codigo_grade) || null,
    descricao: txt(i.descricao),
    variacao: variacao || null,
    unidade: txt(i.unidade ?? i.n_unidade) || 'UN',
    valor_vendido: txt(i.valor_vendido) || '0',
    disponivel: disp && disp.gt(0) ? texto(disp) : '0',
  };
}

/** The answer of the items route: one sale, or the list when the code matched several. */
export function lerRespostaItens(d: unknown): RespostaItens {
  if (!ehObjeto(d)) throw new Error('Resposta inválida do servidor.');
  if (d.multiplas === true) return { tipo: 'multiplas', vendas: (Array.isArray(d.vendas) ? d.vendas : []).filter(ehObjeto).map(lerVendaEncontrada) };
  return {
    tipo: 'venda',
    venda: {
      venda_id: Number(d.venda_id),
      codigo: txt(d.codigo),
      documento: numOuNulo(d.documento),
      data_emissao: txt(d.data_emissao),
      cli_nome: txt(d.cli_nome) || null,
      vend_nome: txt(d.vend_nome) || null,
      n_empresa_venda: txt(d.n_empresa_venda) || null,
      itens: (Array.isArray(d.itens) ? d.itens : []).filter(ehObjeto).map(lerItem),
    },
  };
}

/** A typed quantity kept within 0..available; text that is not a number counts as 0. */
export function limitarQuantidade(digitado: string, disponivel: string): string {
  const q = decOuNulo(digitado.replace(',', '.'));
  if (!q || !q.isFinite() || q.lte(0)) return '0';
  const d = dec(disponivel);
  return texto(q.gt(d) ? d : q);
}

const limpo = (s: string | null) => (s ?? '').trim();

/**
 * Items a code names, in list order: by GTIN, variation GTIN or variation code first;
 * then as an internal label (product or variation); then as a product id.
 */
export function itensDoCodigo(itens: ItemADevolver[], codigo: string): ItemADevolver[] {
  const c = codigo.trim();
  if (!c) return [];
  const porCodigo = itens.filter((i) => [i.gtin, i.gtin_grade, i.codigo_grade].some((x) => limpo(x) !== '' && limpo(x) === c));
  if (porCodigo.length > 0) return porCodigo;
  const etiqueta = lerEtiquetaInterna(c);
  if (etiqueta) {
    const achados = itens.filter((i) => (etiqueta.tipo === 'produto' ? i.produto_id === etiqueta.id : i.grade_id === etiqueta.id));
    if (achados.length > 0) return achados;
  }
  const id = idDoCodigo(c);
  return id === null ? [] : itens.filter((i) => i.produto_id === id);
}

export type ResultadoLeitura =
  | { ok: true; quantidades: Record<number, string>; ajustada: boolean }
  | { ok: false; chave: 'quantidadeInvalida' | 'naoEstaNaVenda' | 'semSaldo' };

/**
 * A scan (optional multiplier and a code) against the sale: the quantity is spread over
 * the matching items in list order, each taking up to what it still can return.
 */
export function aplicarLeitura(itens: ItemADevolver[], quantidades: Record<number, string>, entrada: string): ResultadoLeitura {
  let lido;
  try {
    lido = interpretarCodigo(entrada, null);
  } catch (e) {
    if (e instanceof ErroDeProduto) return { ok: false, chave: 'quantidadeInvalida' };
    throw e;
  }
  const alvo = itensDoCodigo(itens, lido.codigo);
  if (alvo.length === 0) return { ok: false, chave: 'naoEstaNaVenda' };
  let falta = dec(lido.quantidade);
  const novas = { ...quantidades };
  let tomou = ZERO;
  for (const i of alvo) {
    if (!falta.gt(0)) break;
    const atual = dec(novas[i.venda_item_id] ?? '0');
    const livre = dec(i.disponivel).minus(atual);
    if (!livre.gt(0)) continue;
    const toma = falta.gt(livre) ? livre : falta;
    novas[i.venda_item_id] = texto(atual.plus(toma));
    falta = falta.minus(toma);
    tomou = tomou.plus(toma);
  }
  if (!tomou.gt(0)) return { ok: false, chave: 'semSaldo' };
  return { ok: true, quantidades: novas, ajustada: falta.gt(0) };
}

export function totais(itens: ItemADevolver[], quantidades: Record<number, string>): { unidades: string; valor: string } {
  let unidades = ZERO;
  let valor = ZERO;
  for (const i of itens) {
    const q = dec(quantidades[i.venda_item_id] ?? '0');
    unidades = unidades.plus(q);
    valor = valor.plus(q.mul(dec(i.valor_vendido)));
  }
  return { unidades: texto(unidades), valor: r2(valor).toFixed(2) };
}

/** The request body: only quantities above zero; the observation only when not blank. */
export function pedidoDeDevolucao(venda: VendaADevolver, empresaId: number, quantidades: Record<number, string>, obs: string): Obj {
  const itens = venda.itens
    .map((i) => ({ venda_item_id: i.venda_item_id, quantidade: quantidades[i.venda_item_id] ?? '0' }))
    .filter((i) => dec(i.quantidade).gt(0));
  return { venda_id: venda.venda_id, empresa_id: empresaId, ...(obs.trim() ? { obs: obs.trim() } : {}), itens };
}

// --- dates ------------------------------------------------------------------------------

const DIA = 86400_000;

/** A date-time text of the server read as a local calendar day; null when unreadable. */
export function diaDe(v: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(txt(v));
  if (!m) return null;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
}

/** Whole calendar days from `de` to `ate` (both local days). */
export function diasEntre(de: Date, ate: Date): number {
  const a = Date.UTC(de.getFullYear(), de.getMonth(), de.getDate());
  const b = Date.UTC(ate.getFullYear(), ate.getMonth(), ate.getDate());
  return Math.round((b - a) / DIA);
}

export type Idade = { chave: 'hoje' } | { chave: 'umDia' } | { chave: 'dias'; n: number };

export function idadeDaVenda(dataVenda: string, hoje: Date): Idade | null {
  const d = diaDe(dataVenda);
  if (!d) return null;
  const n = Math.max(0, diasEntre(d, hoje));
  return n === 0 ? { chave: 'hoje' } : n === 1 ? { chave: 'umDia' } : { chave: 'dias', n };
}

export type Prazo = { dias: number; limite: Date; vencido: boolean; diasVencido: number };

/** The return period of a sale: limit = sale day + days; none when the days are missing or ≤ 0. */
export function prazoDeDevolucao(dataVenda: string, diasMaximo: number | null | undefined, referencia: Date): Prazo | null {
  const d = diaDe(dataVenda);
  if (!d || !diasMaximo || !(diasMaximo > 0)) return null;
  const limite = new Date(d.getFullYear(), d.getMonth(), d.getDate() + diasMaximo);
  const atraso = diasEntre(limite, referencia);
  return { dias: diasMaximo, limite, vencido: atraso > 0, diasVencido: Math.max(0, atraso) };
}
