// A receivable or payable title as its detail shows it: the state badge, how far the due
// date is, and the statement with a running balance over the settlements' movements.
import { dec, type Dec } from './decimais';

export type EstadoDoTitulo = 'cancelado' | 'liquidado' | 'parcial' | 'aberto';

export type MovimentoDoTitulo = {
  baixa_id?: number | string | null;
  baixa_ativa?: boolean | null;
  data_quitacao?: string | null;
  valor_correcao?: string | number | null;
  valor_multa?: string | number | null;
  valor_juros?: string | number | null;
  valor_desconto?: string | number | null;
  valor_pago?: string | number | null;
};

const ativo = (m: MovimentoDoTitulo) => m.baixa_ativa !== false;
const valor = (v: unknown): Dec => {
  try {
    return v === null || v === undefined || v === '' ? dec(0) : dec(String(v));
  } catch {
    return dec(0);
  }
};

/** Interest + fine + correction of a movement or a settled title. */
export function encargosDe(m: Pick<MovimentoDoTitulo, 'valor_juros' | 'valor_multa' | 'valor_correcao'>): Dec {
  return valor(m.valor_juros).plus(valor(m.valor_multa)).plus(valor(m.valor_correcao));
}

/** The badge: the status text decides first, then the value and the active movements. */
export function estadoDoTitulo(status: string | null | undefined, valorAtual: unknown, movimentos: MovimentoDoTitulo[]): EstadoDoTitulo {
  const s = String(status ?? '').toLowerCase();
  if (s.includes('cancel') || s.includes('inativ')) return 'cancelado';
  const comMovimento = movimentos.some(ativo);
  if (s.includes('liquid') || s.includes('pago') || s.includes('receb')) return 'liquidado';
  if (comMovimento && valor(valorAtual).lte(0)) return 'liquidado';
  if (comMovimento) return 'parcial';
  return 'aberto';
}

/** Whole days from `hoje` to the due date (negative when overdue); null without a date. */
export function diasAteVencimento(vencimento: string | null | undefined, hoje: Date): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(vencimento ?? ''));
  if (!m) return null;
  const alvo = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const base = Date.UTC(hoje.getFullYear(), hoje.getMonth(), hoje.getDate());
  return Math.round((alvo - base) / 86_400_000);
}

/** The due-date text key and count, only while the title is neither settled nor cancelled. */
export function prazoDoTitulo(estado: EstadoDoTitulo, vencimento: string | null | undefined, hoje: Date): { chave: 'venceEm' | 'venceHoje' | 'vencidoHa'; dias: number } | null {
  if (estado === 'liquidado' || estado === 'cancelado') return null;
  const d = diasAteVencimento(vencimento, hoje);
  if (d === null) return null;
  if (d > 0) return { chave: 'venceEm', dias: d };
  if (d === 0) return { chave: 'venceHoje', dias: 0 };
  return { chave: 'vencidoHa', dias: -d };
}

export type LinhaDoExtrato<M extends MovimentoDoTitulo = MovimentoDoTitulo> = {
  movimento: M;
  estornada: boolean;
  saldoAnterior: Dec;
  /** Interest + fine + correction, as found on the day of that payment. */
  encargos: Dec;
  saldo: Dec;
};

export type Extrato<M extends MovimentoDoTitulo = MovimentoDoTitulo> = {
  linhas: LinhaDoExtrato<M>[];
  totalPago: Dec;
  saldoDevedor: Dec;
  /** Reversed settlements exist (the "show reversed" switch has something to show). */
  temEstornadas: boolean;
};

/**
 * The running balance from the original value: each active movement adds its charges,
 * takes its discount and its payment; a reversed one changes nothing and is listed only
 * when asked for.
 */
export function montarExtrato<M extends MovimentoDoTitulo>(valorOriginal: unknown, movimentos: M[], verEstornadas: boolean): Extrato<M> {
  let saldo = valor(valorOriginal);
  let totalPago = dec(0);
  const linhas: LinhaDoExtrato<M>[] = [];
  for (const m of movimentos) {
    const estornada = !ativo(m);
    const encargos = encargosDe(m);
    const anterior = saldo;
    if (!estornada) {
      saldo = saldo.plus(encargos).minus(valor(m.valor_desconto)).minus(valor(m.valor_pago));
      totalPago = totalPago.plus(valor(m.valor_pago));
    }
    if (!estornada || verEstornadas) linhas.push({ movimento: m, estornada, saldoAnterior: anterior, encargos, saldo });
  }
  return { linhas, totalPago, saldoDevedor: saldo, temEstornadas: movimentos.some((m) => !ativo(m)) };
}

/** The warning that the debt shown leaves out the charges still to come. */
export function avisarEncargosFuturos(valorAtual: unknown, vencimento: string | null | undefined, correcaoAplica: boolean, hoje: Date): boolean {
  if (!valor(valorAtual).gt(0)) return false;
  const d = diasAteVencimento(vencimento, hoje);
  return correcaoAplica || (d !== null && d < 0);
}
