// Cash-register arithmetic: the opening balance, the closing count (cash entries in
// several currencies plus the other forms) and how a counted amount compares with
// what the server expected. Every amount is a decimal text; nothing goes through a
// binary double.
import { Dec, arred, dec, decOuNulo, type Numero } from './decimais';
import { interpretarNumeroDigitado } from './numeros';

// --- opening --------------------------------------------------------------------

export type ErroSaldoAbertura = 'vazio' | 'negativo' | 'invalido';

/**
 * The typed opening balance: empty and negative values are refused, as is text that
 * is not a number. Answers the amount with 2 places.
 */
export function lerSaldoAbertura(digitado: string | null | undefined): { ok: true; valor: string } | { ok: false; erro: ErroSaldoAbertura } {
  const t = (digitado ?? '').trim();
  if (t === '') return { ok: false, erro: 'vazio' };
  if (t.startsWith('-') || t.startsWith('−')) return { ok: false, erro: 'negativo' };
  const lido = interpretarNumeroDigitado(t);
  if (lido === null) return { ok: false, erro: 'invalido' };
  return { ok: true, valor: arred(lido, 2).toFixed(2) };
}

// --- counted amounts ---------------------------------------------------------------

export type ErroValorContado = 'invalido' | 'negativo' | 'zero';

/**
 * An amount typed in the closing count. Empty means nothing counted (null); text that
 * is not a number, a negative amount, and (for a cash entry) zero are refused.
 */
export function lerValorContado(
  digitado: string | null | undefined,
  opcoes: { exigirPositivo?: boolean } = {},
): { ok: true; valor: string | null } | { ok: false; erro: ErroValorContado } {
  const t = (digitado ?? '').trim();
  if (t === '') return { ok: true, valor: null };
  const lido = interpretarNumeroDigitado(t);
  if (lido === null) return { ok: false, erro: 'invalido' };
  const d = new Dec(lido);
  if (d.isNegative() && !d.isZero()) return { ok: false, erro: 'negativo' };
  if (opcoes.exigirPositivo && d.isZero()) return { ok: false, erro: 'zero' };
  return { ok: true, valor: arred(d, 2).toFixed(2) };
}

/** A foreign currency the company accepts, with its rate against the company currency. */
export interface MoedaDeContagem {
  moedaId: number;
  descricao: string;
  simbolo: string;
  /** "/": one foreign unit is worth `cambio` company units (converted by multiplying). */
  operacao: '/' | '*' | string;
  cambio: string;
}

/** A foreign amount in the company currency, 2 places: × rate for "/", ÷ rate otherwise. */
export function paraMoedaDaEmpresa(valor: Numero, moeda: Pick<MoedaDeContagem, 'operacao' | 'cambio'>): string {
  const c = decOuNulo(moeda.cambio);
  if (!c || c.isZero() || c.isNegative()) throw new Error('câmbio inválido');
  const v = dec(valor);
  return arred(moeda.operacao === '/' ? v.mul(c) : v.div(c), 2).toFixed(2);
}

/** One counted cash amount: `moedaId` null is the company currency. */
export interface LancamentoDinheiro {
  moeda_id: number | null;
  valor: string;
  cambio: string | null;
  /** The amount in the company currency, 2 places. */
  base: string;
}

export function novoLancamento(valor: string, moeda: MoedaDeContagem | null): LancamentoDinheiro {
  const v = arred(valor, 2).toFixed(2);
  if (!moeda) return { moeda_id: null, valor: v, cambio: null, base: v };
  return { moeda_id: moeda.moedaId, valor: v, cambio: moeda.cambio, base: paraMoedaDaEmpresa(v, moeda) };
}

export const FORMAS_CONTADAS = [
  'saldo_fechamentocredito',
  'saldo_fechamentodebito',
  'saldo_fechamentopix',
  'saldo_fechamentocheque',
  'saldo_fechamentovale',
] as const;
export type FormaContada = (typeof FORMAS_CONTADAS)[number];

/** The closing count as it is kept in the server draft while the dialog is open. */
export interface ContagemDeFechamento {
  lancamentos: LancamentoDinheiro[];
  saldo_fechamentocredito: string | null;
  saldo_fechamentodebito: string | null;
  saldo_fechamentopix: string | null;
  saldo_fechamentocheque: string | null;
  saldo_fechamentovale: string | null;
  inf_caixa: string;
}

export function contagemVazia(): ContagemDeFechamento {
  return {
    lancamentos: [],
    saldo_fechamentocredito: null,
    saldo_fechamentodebito: null,
    saldo_fechamentopix: null,
    saldo_fechamentocheque: null,
    saldo_fechamentovale: null,
    inf_caixa: '',
  };
}

/** Total counted cash in the company currency. */
export function totalDinheiro(lancamentos: readonly LancamentoDinheiro[]): string {
  return lancamentos.reduce((s, l) => s.plus(dec(l.base)), new Dec(0)).toFixed(2);
}

export type LinhaDinheiro =
  | { moeda_id: number | null; valor_base: number }
  | { moeda_id: number; valor_moeda: number; valor_base: number; cambio: number };

export interface PayloadDeFechamento {
  saldo_fechamento: number;
  dinheiro?: LinhaDinheiro[];
  saldo_fechamentocredito: number;
  saldo_fechamentodebito: number;
  saldo_fechamentopix: number;
  saldo_fechamentocheque: number;
  saldo_fechamentovale: number;
  inf_caixa: string;
}

// Amounts here already have 2 places, so the JSON number is exact in its text form.
const numero = (v: Numero) => Number(arred(v, 2).toFixed(2));

/**
 * The closing request: the cash total, and when cash was counted one row for the
 * company currency (`moedaEmpresaId`) followed by one per foreign currency, in the
 * order each first appeared; the five forms as numbers (0 when empty); the note.
 */
export function payloadDeFechamento(c: ContagemDeFechamento, moedaEmpresaId: number | null): PayloadDeFechamento {
  const p: PayloadDeFechamento = {
    saldo_fechamento: numero(totalDinheiro(c.lancamentos)),
    saldo_fechamentocredito: numero(c.saldo_fechamentocredito),
    saldo_fechamentodebito: numero(c.saldo_fechamentodebito),
    saldo_fechamentopix: numero(c.saldo_fechamentopix),
    saldo_fechamentocheque: numero(c.saldo_fechamentocheque),
    saldo_fechamentovale: numero(c.saldo_fechamentovale),
    inf_caixa: c.inf_caixa.trim(),
  };
  if (c.lancamentos.length === 0) return p;
  const proprios = c.lancamentos.filter((l) => l.moeda_id === null || l.moeda_id === moedaEmpresaId);
  const linhas: LinhaDinheiro[] = [{ moeda_id: moedaEmpresaId, valor_base: numero(totalDinheiro(proprios)) }];
  const porMoeda = new Map<number, LancamentoDinheiro[]>();
  for (const l of c.lancamentos) {
    if (l.moeda_id === null || l.moeda_id === moedaEmpresaId) continue;
    const lista = porMoeda.get(l.moeda_id) ?? [];
    lista.push(l);
    porMoeda.set(l.moeda_id, lista);
  }
  for (const [moedaId, lista] of porMoeda) {
    const valorMoeda = lista.reduce((s, l) => s.plus(dec(l.valor)), new Dec(0));
    linhas.push({
      moeda_id: moedaId,
      valor_moeda: numero(valorMoeda),
      valor_base: numero(totalDinheiro(lista)),
      // The rate of the newest entry is the one in force when the count ended.
      cambio: Number(dec(lista[lista.length - 1].cambio).toFixed()),
    });
  }
  p.dinheiro = linhas;
  return p;
}

/** The `dados` column written with a closed register: the cash count per currency. */
export function dadosDoFechamento(p: PayloadDeFechamento): string {
  return JSON.stringify({ dinheiro: p.dinheiro ?? [] });
}

/** Two drafts are the same when their JSON texts are. */
export function mesmaContagem(a: ContagemDeFechamento | null, b: ContagemDeFechamento | null): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** A draft read back from the server: unknown fields dropped, amounts normalised. */
export function contagemDoRascunho(bruto: unknown): ContagemDeFechamento {
  const c = contagemVazia();
  if (!bruto || typeof bruto !== 'object') return c;
  const o = bruto as Record<string, unknown>;
  const valor = (v: unknown): string | null => {
    const d = decOuNulo(v as Numero);
    return d && d.isFinite() && !d.isNegative() ? arred(d, 2).toFixed(2) : null;
  };
  for (const f of FORMAS_CONTADAS) c[f] = valor(o[f]);
  c.inf_caixa = typeof o.inf_caixa === 'string' ? o.inf_caixa : '';
  if (Array.isArray(o.lancamentos)) {
    for (const l of o.lancamentos) {
      if (!l || typeof l !== 'object') continue;
      const e = l as Record<string, unknown>;
      const v = valor(e.valor);
      const b = valor(e.base);
      if (v === null || b === null || dec(v).isZero()) continue;
      const moeda = e.moeda_id === null || e.moeda_id === undefined ? null : Number(e.moeda_id);
      if (moeda !== null && !Number.isInteger(moeda)) continue;
      c.lancamentos.push({ moeda_id: moeda, valor: v, cambio: e.cambio == null ? null : String(e.cambio), base: b });
    }
  }
  return c;
}

// --- comparing with what was expected ---------------------------------------------

export type Conferencia = { situacao: 'confere' | 'falta' | 'sobra'; diferenca: string };

/** Informed minus expected: nothing missing or over is "confere"; the difference is absolute. */
export function conferir(esperado: Numero, informado: Numero): Conferencia {
  const d = arred(dec(informado).minus(dec(esperado)), 2);
  if (d.isZero()) return { situacao: 'confere', diferenca: '0.00' };
  return { situacao: d.isNegative() ? 'falta' : 'sobra', diferenca: d.abs().toFixed(2) };
}

/**
 * The cash expected in the drawer: opening + cash sales + cash receipts + deposits −
 * withdrawals, 2 places.
 */
export function dinheiroEsperado(m: { abertura: Numero; vendas: Numero; recebimentos: Numero; suprimentos: Numero; sangrias: Numero }): string {
  return arred(dec(m.abertura).plus(dec(m.vendas)).plus(dec(m.recebimentos)).plus(dec(m.suprimentos)).minus(dec(m.sangrias)), 2).toFixed(2);
}

/** "3h 05min", "45min", "2d 4h" — how long a register stayed open; empty when unknown. */
export function tempoAberto(abertura: string | null | undefined, fechamento: string | null | undefined): string {
  if (!abertura || !fechamento) return '';
  const a = new Date(abertura.replace(' ', 'T')).getTime();
  const f = new Date(fechamento.replace(' ', 'T')).getTime();
  if (!Number.isFinite(a) || !Number.isFinite(f) || f < a) return '';
  const min = Math.floor((f - a) / 60000);
  const dias = Math.floor(min / 1440);
  const horas = Math.floor((min % 1440) / 60);
  const minutos = min % 60;
  if (dias > 0) return `${dias}d ${horas}h`;
  if (horas > 0) return `${horas}h ${String(minutos).padStart(2, '0')}min`;
  return `${minutos}min`;
}
