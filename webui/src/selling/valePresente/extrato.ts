// The gift-card statement on the receipt printer: fixed columns whose set depends on
// the paper width, a second line per movement with what did not fit, the totals and
// the balance. Pure: the caller passes the movements, the company and the time.
import { dec, r2, ZERO } from '../../domain/decimais';
import { centro, faixa, par, separador, type Bloco, type DocumentoImpresso } from '../../domain/escpos';
import { formatarNumero, formatarTotal } from '../../domain/numeros';
import { t } from '../../i18n';
import { dataCurta as ddmmaa } from '../../shell/campos/datas';
import { dataHoraBr } from '../recibos/formatos';
import { blocoTitulo, cabecalhoEmpresa, rodape, type EmpresaRecibo } from '../recibos/pecas';
import type { MovimentoDoVale } from './servico';

const DATA = 8;
const OPERACAO = 9;
const VALOR = 10;
const SALDO = 10;
/** Narrower than this, a document number says nothing and its column is dropped. */
const DOCUMENTO_MINIMO = 4;

const tam = (s: string) => [...s].length;
const cortar = (s: string, n: number) => [...s].slice(0, Math.max(0, n)).join('');
const aDireita = (s: string, n: number) => ' '.repeat(Math.max(0, n - tam(s))) + s;
const aEsquerda = (s: string, n: number) => cortar(s, n) + ' '.repeat(Math.max(0, n - tam(s)));

export interface ColunasDoExtrato {
  /** Width of the operation column, 0 when it has no room. */
  operacao: number;
  /** Width of the document column, 0 when fewer than 4 characters would remain. */
  documento: number;
}

/** Which columns a paper width holds: date, value and balance always; operation and document when they fit. */
export function colunasDoExtrato(largura: number): ColunasDoExtrato {
  let resto = largura - (DATA + 1 + VALOR + 1 + SALDO);
  const operacao = resto >= OPERACAO + 1 ? OPERACAO : 0;
  if (operacao) resto -= OPERACAO + 1;
  const documento = resto - 1 >= DOCUMENTO_MINIMO ? resto - 1 : 0;
  return { operacao, documento };
}

export type TipoDeOperacao = 'recarga' | 'compra' | 'estorno' | 'cancelada';

/** The known kind of a movement (the server writes refunds both "extorno" and "estorno"); null for others. */
export function tipoDaOperacao(operacao: string | null | undefined): TipoDeOperacao | null {
  const o = (operacao ?? '').trim().toLowerCase();
  if (o === 'recarga' || o === 'compra') return o;
  if (o === 'extorno' || o === 'estorno') return 'estorno';
  if (o === 'venda cancelada') return 'cancelada';
  return null;
}

/** Printed name of an operation: the known ones by name, others in upper case, "-" when empty. */
export function nomeDaOperacao(operacao: string | null | undefined): string {
  const tipo = tipoDaOperacao(operacao);
  if (tipo) return t(`valePresente.extrato.termico.operacoes.${tipo}`);
  return (operacao ?? '').trim().toUpperCase() || '-';
}

function comoData(v: string): Date | null {
  const s = v.trim();
  if (!s) return null;
  const dia = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  const d = dia ? new Date(Number(dia[1]), Number(dia[2]) - 1, Number(dia[3]), 12) : new Date(s.replace(' ', 'T'));
  return Number.isNaN(d.getTime()) ? null : d;
}

/** dd/mm/yy, or the text itself cut to the column when it is not a date. */
export function dataCurta(v: string): string {
  const d = comoData(v);
  return d ? ddmmaa(d) : cortar(v.trim(), DATA);
}

/**
 * A money amount for a 10-character column; credits carry "+". Thousands separators
 * go first when the amount is too long; an amount is never cut.
 */
export function valorDaColuna(v: string, sinal: boolean): string {
  const d = r2(v);
  const mais = sinal && d.gt(0) ? '+' : '';
  const cheio = mais + formatarNumero(d.toFixed(2), 2);
  return tam(cheio) <= VALOR ? cheio : mais + cheio.slice(mais.length).replace(/\./g, '');
}

/** The document number, right-aligned; when too long its last characters stay (they tell documents apart). */
function documentoDaColuna(v: string, largura: number): string {
  const s = v.trim();
  return aDireita([...s].slice(-largura).join(''), largura);
}

/** The column header line. */
export function cabecalhoDasColunas(largura: number): string {
  const c = colunasDoExtrato(largura);
  const partes = [aEsquerda(t('valePresente.extrato.termico.colData'), DATA)];
  if (c.operacao) partes.push(aEsquerda(t('valePresente.extrato.termico.colOperacao'), c.operacao));
  if (c.documento) partes.push(aDireita(cortar(t('valePresente.extrato.termico.colDocumento'), c.documento), c.documento));
  partes.push(aDireita(t('valePresente.extrato.termico.colValor'), VALOR), aDireita(t('valePresente.extrato.termico.colSaldo'), SALDO));
  return partes.join(' ');
}

/** The two printed lines of a movement: the columns, then date and time, the operation when it had no column, and the customer. */
export function linhasDoMovimento(m: MovimentoDoVale, largura: number): [string, string] {
  const c = colunasDoExtrato(largura);
  const partes = [aEsquerda(dataCurta(m.data), DATA)];
  if (c.operacao) partes.push(aEsquerda(nomeDaOperacao(m.operacao), c.operacao));
  if (c.documento) partes.push(documentoDaColuna(m.documento, c.documento));
  partes.push(aDireita(valorDaColuna(m.valor, true), VALOR), aDireita(valorDaColuna(m.saldo, false), SALDO));
  const detalhe = [dataHoraBr(m.data.trim()), c.operacao ? '' : nomeDaOperacao(m.operacao), m.cliente.trim()].filter(Boolean).join(' · ');
  return [partes.join(' '), cortar(`  ${detalhe}`, largura)];
}

export interface TotaisDoExtrato {
  quantidade: number;
  creditado: string;
  debitado: string;
  /** Balance after the last movement ("0.00" without movements). */
  saldo: string;
}

/** Count, credits, debits (negative) and the last movement's balance; movements in time order. */
export function totaisDoExtrato(movimentos: MovimentoDoVale[]): TotaisDoExtrato {
  let creditado = ZERO;
  let debitado = ZERO;
  for (const m of movimentos) {
    const v = dec(m.valor);
    if (v.gt(0)) creditado = creditado.plus(v);
    else if (v.lt(0)) debitado = debitado.plus(v);
  }
  const ultimo = movimentos[movimentos.length - 1];
  return { quantidade: movimentos.length, creditado: r2(creditado).toFixed(2), debitado: r2(debitado).toFixed(2), saldo: r2(ultimo ? ultimo.saldo : 0).toFixed(2) };
}

export interface DadosDoExtrato {
  codigo: string;
  /** Oldest first, as the service answers them. */
  movimentos: MovimentoDoVale[];
  empresa: EmpresaRecibo | null;
  /** Print time ("POSIÇÃO EM"). */
  agora: Date;
}

export function extratoTermico(d: DadosDoExtrato, colunas: number): DocumentoImpresso {
  const k = (c: string) => t(`valePresente.extrato.termico.${c}`);
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(d.empresa, colunas),
    ...blocoTitulo(k('titulo')),
    par(k('cartao'), d.codigo, true),
    par(k('posicaoEm'), dataHoraBr(d.agora)),
    faixa(k('movimentos')),
  ];
  if (d.movimentos.length === 0) blocos.push(centro(k('nenhumMovimento')));
  else {
    blocos.push({ tipo: 'linha', texto: cabecalhoDasColunas(colunas) });
    for (const m of d.movimentos) for (const texto of linhasDoMovimento(m, colunas)) blocos.push({ tipo: 'linha', texto });
  }
  const tot = totaisDoExtrato(d.movimentos);
  blocos.push(
    separador('─'),
    par(k('nMovimentos'), String(tot.quantidade)),
    par(k('totalCreditado'), formatarTotal(tot.creditado)),
    par(k('totalDebitado'), formatarTotal(tot.debitado)),
    separador('═'),
    par(k('saldoDoExtrato'), formatarTotal(tot.saldo), true),
    ...rodape(),
  );
  return { titulo: `extrato vale-presente ${d.codigo}`, blocos };
}
