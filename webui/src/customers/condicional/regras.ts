// Rules of the conditional editor and list that need no I/O: reading the piece field
// (multiplier, code or search), the quantity a piece goes with, the give-back
// quantities and scanning, the return deadline, the delay texts and the groups of the
// receipt.
import { dec, decOuNulo, r2, texto } from '../../domain/decimais';

export type Obj = Record<string, unknown>;
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const nOuNulo = (v: unknown) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));

export interface ItemCondicional {
  id: number;
  condicional_id: number;
  produto_id: number;
  grade_id: number | null;
  grade_1: string | null;
  grade_2: string | null;
  descricao: string;
  gtin: string | null;
  referencia: string | null;
  /** Pending quantity. */
  quantidade: string;
  devolvido: string;
  faturado: string;
  valor_unitario: string;
  valor_final: string;
  desconto_unitario: string;
  unidade_medida: string;
  tipo_operacao: number;
}

export interface Condicional {
  id: number;
  tipo_operacao: number;
  empresa_id: number;
  estoque_id: number | null;
  cliente_id: number;
  n_cliente: string;
  cpf_cnpj: string | null;
  vendedor_id: number | null;
  n_vendedor: string | null;
  tabela_preco_id: number | null;
  n_tabela: string | null;
  canal_venda_id: number | null;
  n_canal: string | null;
  n_usuario: string | null;
  data_emissao: string;
  data_limite_conclusao: string | null;
  data_conclusao: string | null;
  status: string;
  venda_id: number | null;
  itens: ItemCondicional[];
}

export function lerItem(i: Obj): ItemCondicional {
  return {
    id: Number(i.id),
    condicional_id: Number(i.condicional_id),
    produto_id: Number(i.produto_id),
    grade_id: nOuNulo(i.grade_id),
    grade_1: txt(i.grade_1) || null,
    grade_2: txt(i.grade_2) || null,
    descricao: txt(i.descricao),
    gtin: txt(i.gtin) || null,
    referencia: txt(i.referencia) || null,
    quantidade: txt(i.quantidade) || '0',
    devolvido: txt(i.devolvido) || '0',
    faturado: txt(i.faturado) || '0',
    valor_unitario: txt(i.valor_unitario) || '0',
    valor_final: txt(i.valor_final) || txt(i.valor_unitario) || '0',
    desconto_unitario: txt(i.desconto_unitario ?? i.vl_desconto) || '0',
    unidade_medida: txt(i.unidade_medida) || 'UN',
    tipo_operacao: Number(i.tipo_operacao) || 1,
  };
}

export function lerCondicional(d: Obj): Condicional {
  return {
    id: Number(d.id),
    tipo_operacao: Number(d.tipo_operacao) === 2 ? 2 : 1,
    empresa_id: Number(d.empresa_id),
    estoque_id: nOuNulo(d.estoque_id),
    cliente_id: Number(d.cliente_id),
    n_cliente: txt(d.n_cliente),
    cpf_cnpj: txt(d.cpf_cnpj) || null,
    vendedor_id: nOuNulo(d.vendedor_id),
    n_vendedor: txt(d.n_vendedor) || null,
    tabela_preco_id: nOuNulo(d.tabela_preco_id),
    n_tabela: txt(d.n_tabela) || null,
    canal_venda_id: nOuNulo(d.canal_venda_id),
    n_canal: txt(d.n_canal) || null,
    n_usuario: txt(d.n_usuario) || null,
    data_emissao: txt(d.data_emissao),
    data_limite_conclusao: txt(d.data_limite_conclusao) || null,
    data_conclusao: txt(d.data_conclusao) || null,
    status: txt(d.status) || 'pendente',
    venda_id: nOuNulo(d.venda_id),
    itens: (Array.isArray(d.itens) ? d.itens : []).map((i) => lerItem(i as Obj)),
  };
}

// --- creation ---------------------------------------------------------------------------

/** The first missing field of a creation request, in the order they are asked; null when complete. */
export function faltaNaCriacao(p: {
  empresa_id: number | null;
  cliente_id: number | null;
  vendedor_id: number | null;
  canal_venda_id: number | null;
  tabela_preco_id: number | null;
  estoque_id: number | null;
}): 'empresa' | 'cliente' | 'vendedor' | 'canal' | 'tabela' | 'estoque' | null {
  if (!p.empresa_id) return 'empresa';
  if (!p.cliente_id || p.cliente_id <= 1) return 'cliente';
  if (!p.vendedor_id) return 'vendedor';
  if (!p.canal_venda_id) return 'canal';
  if (!p.tabela_preco_id) return 'tabela';
  if (!p.estoque_id) return 'estoque';
  return null;
}

// --- the piece field -----------------------------------------------------------------------

export type EntradaDePeca =
  | { tipo: 'busca'; quantidade: string | null; texto: string }
  | { tipo: 'codigo'; quantidade: string | null; codigo: string }
  | { tipo: 'invalida' };

const MULTIPLICADOR = /^(\d+(?:[.,]\d+)?)\s*[*xX]\s*(.*)$/;

/**
 * Reads the piece field: "3x1691" is 3 units of 1691; an empty field, or a multiplier
 * with no code, opens the search with that quantity; text not starting with a digit is
 * searched for. A zero multiplier is not a quantity.
 */
export function lerEntradaDePeca(entrada: string): EntradaDePeca {
  const limpo = entrada.trim();
  let quantidade: string | null = null;
  let resto = limpo;
  const m = MULTIPLICADOR.exec(limpo);
  if (m) {
    const q = decOuNulo(m[1].replace(',', '.'));
    if (!q || !q.gt(0)) return { tipo: 'invalida' };
    quantidade = texto(q);
    resto = m[2].trim();
  }
  if (resto === '' || !/^\d/.test(resto)) return { tipo: 'busca', quantidade, texto: resto };
  return { tipo: 'codigo', quantidade, codigo: resto };
}

/** The quantity a piece goes with: the multiplier when above 1, else the product's, else 1. */
export function quantidadeDaPeca(multiplicador: string | null, doProduto: string | number | null | undefined): string {
  const m = decOuNulo(multiplicador);
  if (m && m.gt(1)) return texto(m);
  const p = decOuNulo(doProduto as string);
  if (p && p.gt(0)) return texto(p);
  return '1';
}

/** " — size / colour" appended to a piece's name; empty without variation. */
export function textoDaGrade(i: Pick<ItemCondicional, 'grade_1' | 'grade_2'>): string {
  const partes = [i.grade_1, i.grade_2].map(txt).filter(Boolean);
  return partes.length ? ` — ${partes.join(' / ')}` : '';
}

// --- giving back ----------------------------------------------------------------------------

export type QuantidadeDevolvida = { ok: true; quantidade: string } | { ok: false; erro: 'informe' } | { ok: false; erro: 'superior'; qtd: string };

/** The quantity typed to give back of a piece: positive and not above what is pending. */
export function quantidadeADevolver(digitado: string, pendente: string): QuantidadeDevolvida {
  const q = decOuNulo(digitado.trim().replace(',', '.'));
  if (!q || !q.gt(0)) return { ok: false, erro: 'informe' };
  if (q.gt(dec(pendente))) return { ok: false, erro: 'superior', qtd: texto(q) };
  return { ok: true, quantidade: texto(q) };
}

export type LeituraDeDevolucao =
  | { ok: true; item: ItemCondicional; marcadas: Record<number, string> }
  | { ok: false; erro: 'naoLocalizado' | 'semPendente' | 'invalida' };

/** The pending pieces a code names: GTIN, reference or product id. */
export function itensDoCodigo(itens: ItemCondicional[], codigo: string): ItemCondicional[] {
  const c = codigo.trim();
  if (!c) return [];
  return itens.filter((i) => i.gtin === c || (i.referencia !== null && i.referencia.toUpperCase() === c.toUpperCase()) || String(i.produto_id) === c);
}

/**
 * A code scanned (or typed, "3x1691" for 3 units) in the give-back or invoicing list:
 * marks that many more units of the first piece of that code still short of its pending
 * quantity.
 */
export function marcarPorCodigo(itens: ItemCondicional[], marcadas: Record<number, string>, entrada: string): LeituraDeDevolucao {
  const lido = lerEntradaDePeca(entrada);
  if (lido.tipo === 'invalida') return { ok: false, erro: 'invalida' };
  const codigo = lido.tipo === 'codigo' ? lido.codigo : lido.texto;
  const doCodigo = itensDoCodigo(itens, codigo);
  if (doCodigo.length === 0) return { ok: false, erro: 'naoLocalizado' };
  const q = dec(lido.quantidade ?? '1');
  const item = doCodigo.find((i) => dec(marcadas[i.id] ?? '0').plus(q).lte(dec(i.quantidade)));
  if (!item) return { ok: false, erro: 'semPendente' };
  return { ok: true, item, marcadas: { ...marcadas, [item.id]: texto(dec(marcadas[item.id] ?? '0').plus(q)) } };
}

/** The give-back request of the marked pieces (those above zero). */
export function itensMarcados(itens: ItemCondicional[], marcadas: Record<number, string>): Array<{ id: number; produto_id: number; grade_id: number | null; quantidade: string }> {
  return itens
    .filter((i) => dec(marcadas[i.id] ?? '0').gt(0))
    .map((i) => ({ id: i.id, produto_id: i.produto_id, grade_id: i.grade_id, quantidade: texto(dec(marcadas[i.id])) }));
}

export const pendentes = (c: Pick<Condicional, 'itens'>) => c.itens.filter((i) => dec(i.quantidade).gt(0));

// --- the deadline and the delays -------------------------------------------------------------

const diaLocal = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

/** Past its return deadline (the last day still counts). */
export function prazoVencido(limite: string | null | undefined, hoje: Date): boolean {
  const l = txt(limite).slice(0, 10);
  return /^\d{4}-\d{2}-\d{2}$/.test(l) && l < diaLocal(hoje);
}

/** Whole days from a deadline to today (0 when not late). */
export function diasDeAtraso(limite: string | null | undefined, hoje: Date): number {
  if (!prazoVencido(limite, hoje)) return 0;
  const l = txt(limite).slice(0, 10);
  return Math.round((Date.parse(`${diaLocal(hoje)}T12:00:00Z`) - Date.parse(`${l}T12:00:00Z`)) / 86400_000);
}

export type Atraso = { tipo: 'atraso'; dias: number } | { tipo: 'esperada'; data: string } | { tipo: 'semPrazo' } | { tipo: 'nenhum' };

/** What the list shows about the deadline of a pending conditional. */
export function atrasoDe(l: { status?: unknown; data_limite_conclusao?: unknown }, hoje: Date): Atraso {
  if (txt(l.status) !== 'pendente') return { tipo: 'nenhum' };
  const limite = txt(l.data_limite_conclusao).slice(0, 10);
  if (!limite) return { tipo: 'semPrazo' };
  const dias = diasDeAtraso(limite, hoje);
  return dias > 0 ? { tipo: 'atraso', dias } : { tipo: 'esperada', data: limite };
}

// --- the receipt ------------------------------------------------------------------------------

export type CampoDoGrupo = 'quantidade' | 'devolvido' | 'faturado';
export interface GrupoDoRecibo {
  campo: CampoDoGrupo;
  itens: Array<{ item: ItemCondicional; quantidade: string; valor: string }>;
  total: string;
}

/** The bands of the receipt: pending, returned and invoiced pieces, each by its own quantity. */
export function gruposDoRecibo(itens: ItemCondicional[]): GrupoDoRecibo[] {
  const grupos: GrupoDoRecibo[] = [];
  for (const campo of ['quantidade', 'devolvido', 'faturado'] as const) {
    const linhas = itens
      .filter((i) => dec(i[campo]).gt(0))
      .map((item) => ({ item, quantidade: item[campo], valor: r2(dec(item[campo]).mul(dec(item.valor_final))).toFixed(2) }));
    if (linhas.length === 0) continue;
    grupos.push({ campo, itens: linhas, total: linhas.reduce((s, l) => s.plus(l.valor), dec(0)).toFixed(2) });
  }
  return grupos;
}

/** Value of the pending pieces. */
export function valorPendente(itens: ItemCondicional[]): string {
  return itens.reduce((s, i) => s.plus(r2(dec(i.quantidade).mul(dec(i.valor_final)))), dec(0)).toFixed(2);
}
