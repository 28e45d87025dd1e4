// The seller's dashboard: the periods it offers, the figures of its cards (goal
// percentages, what is missing, average ticket, quotes won) and the weekly
// performance, all from the server's answer.
import { CEM, dec, decOuNulo, r2, texto, ZERO, type Numero } from './decimais';

export type Periodo = 'hoje' | 'ontem' | 'semana' | 'ultimos30' | 'mes' | 'personalizado';
export const PERIODOS: Periodo[] = ['hoje', 'ontem', 'semana', 'ultimos30', 'mes', 'personalizado'];
export const PERIODO_PADRAO: Periodo = 'mes';

export interface Intervalo {
  inicio: Date;
  fim: Date;
}

const inicioDoDia = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 0, 0, 0, 0);
const fimDoDia = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 23, 59, 59, 999);
const maisDias = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);

/**
 * The local days a period covers, from the start of its first day to the end of its
 * last: the week runs Monday to Sunday, the last 30 days end today, the month is the
 * calendar month of today. A custom period needs both ends (in either order).
 */
export function intervaloDoPeriodo(p: Periodo, hoje: Date, personalizado?: { de: Date | null; ate: Date | null }): Intervalo | null {
  switch (p) {
    case 'hoje':
      return { inicio: inicioDoDia(hoje), fim: fimDoDia(hoje) };
    case 'ontem': {
      const d = maisDias(hoje, -1);
      return { inicio: inicioDoDia(d), fim: fimDoDia(d) };
    }
    case 'semana': {
      const segunda = maisDias(hoje, -((hoje.getDay() + 6) % 7));
      return { inicio: inicioDoDia(segunda), fim: fimDoDia(maisDias(segunda, 6)) };
    }
    case 'ultimos30':
      return { inicio: inicioDoDia(maisDias(hoje, -30)), fim: fimDoDia(hoje) };
    case 'mes':
      return { inicio: new Date(hoje.getFullYear(), hoje.getMonth(), 1), fim: fimDoDia(new Date(hoje.getFullYear(), hoje.getMonth() + 1, 0)) };
    case 'personalizado': {
      const { de, ate } = personalizado ?? { de: null, ate: null };
      if (!de || !ate) return null;
      const [a, b] = de <= ate ? [de, ate] : [ate, de];
      return { inicio: inicioDoDia(a), fim: fimDoDia(b) };
    }
  }
}

/** The cache key of a period: the same days give the same key. */
export const chaveDoIntervalo = (i: Intervalo) => `${i.inicio.toISOString()}|${i.fim.toISOString()}`;

/** sold × 100 / goal, with two places; none when the goal is zero or unknown. */
export function percentualDaMeta(vendido: Numero, meta: Numero): string | null {
  const m = decOuNulo(meta);
  if (!m || m.lte(0)) return null;
  return texto(r2(dec(vendido).times(CEM).dividedBy(m)));
}

/** What is left to reach the goal: max(goal − sold, 0). */
export function faltaParaMeta(vendido: Numero, meta: Numero): string {
  const falta = dec(meta).minus(dec(vendido));
  return texto(r2(falta.lt(0) ? ZERO : falta));
}

export type SituacaoDaVenda = 'finalizada' | 'pendente' | 'orcamento';

export interface VendaDoVendedor {
  id: number;
  documento: string;
  status: SituacaoDaVenda;
  data: string;
  cliente: string;
  total: string;
}

/** Situation of a sale from the server's status text (quotes by status or model). */
export function situacaoDaVenda(status: unknown, modelo?: unknown): SituacaoDaVenda {
  const s = String(status ?? '').trim().toLowerCase();
  const m = String(modelo ?? '').trim().toUpperCase();
  if (s.startsWith('orcamento') || s.startsWith('orçamento') || m === 'ORC') return 'orcamento';
  if (s === 'pendente' || s === 'andamento' || s === 'aberta' || s === 'intencao') return 'pendente';
  return 'finalizada';
}

/** Total, count and average ticket of the sales (quotes are not sales). */
export function ticketMedio(vendas: Pick<VendaDoVendedor, 'status' | 'total'>[]): { total: string; quantidade: number; ticket: string | null } {
  const vendidas = vendas.filter((v) => v.status !== 'orcamento');
  const total = vendidas.reduce((s, v) => s.plus(dec(v.total)), ZERO);
  return { total: texto(r2(total)), quantidade: vendidas.length, ticket: vendidas.length ? texto(r2(total.dividedBy(vendidas.length))) : null };
}

/** "won of made" quotes and the share won, in percent (none without quotes). */
export function orcamentosGanhos(ganho: number, gerado: number): string | null {
  return gerado > 0 ? texto(r2(dec(ganho).times(CEM).dividedBy(gerado))) : null;
}

/** Sales of the period summed per weekday, Monday first (index 0 = Monday). */
export function desempenhoSemanal(vendas: Pick<VendaDoVendedor, 'status' | 'total' | 'data'>[]): string[] {
  const dias = Array.from({ length: 7 }, () => ZERO);
  for (const v of vendas) {
    if (v.status === 'orcamento') continue;
    const d = new Date(v.data);
    if (Number.isNaN(d.getTime())) continue;
    const i = (d.getDay() + 6) % 7;
    dias[i] = dias[i].plus(dec(v.total));
  }
  return dias.map((d) => texto(r2(d)));
}
