// Payments of a sale being closed, as pure data: the entry kinds, the means-of-payment
// codes, the panel totals and balance, the per-kind checks and the validation that
// decides whether a sale may be finished. Nothing here reads or writes.
import { CEM, Dec, ZERO, dec, decOuNulo, r2, texto, type Numero } from './decimais';
import { formatarNumero, formatarTotal, CONFIG_MOEDA_PADRAO, type ConfigMoeda } from './numeros';

export type Modo = 'recebimento' | 'intencao' | 'orcamento';
export type Modalidade = 'credito' | 'debito';
export type FormaIntencao = 'dinheiro' | 'pix' | 'credito' | 'debito' | 'cheque' | 'vale' | 'crediario';

export interface DadosCheque {
  banco: string;
  agencia: string;
  agencia_digito: string;
  conta: string;
  conta_digito: string;
  emitente: string;
  cpf_cnpj: string;
  numero: string;
  /** YYYY-MM-DD */
  vencimento: string;
}

export interface ParcelaCrediario {
  parcela: number;
  /** YYYY-MM-DD */
  vencimento: string;
  valor: string;
}

interface Base {
  /** Local key of the entry in the panel (not part of any record). */
  chave?: string;
  valor: string;
}

export type Pagamento =
  | (Base & { tipo: 'dinheiro'; moedaId?: number | null; valorEfetivo?: string | null; complemento?: string | null })
  | (Base & { tipo: 'pix'; pixId: number; conta: string })
  | (Base & { tipo: 'tef'; pedido: string; transacao: Record<string, unknown>; tetoDesconto?: number | null })
  | (Base & {
      tipo: 'cartao';
      modalidade: Modalidade;
      bandeiraId: number;
      bandeira: string;
      parcelas: number;
      nsu?: string | null;
      autorizacao?: string | null;
      tetoDesconto?: number | null;
    })
  | (Base & { tipo: 'cheque'; cheque: DadosCheque })
  | (Base & { tipo: 'vale'; valeId: number; codigo: string })
  | (Base & { tipo: 'valePresente'; valeId: number; codigo: string })
  | (Base & {
      tipo: 'crediario';
      prazoId: number;
      condicao: string;
      parcelas: ParcelaCrediario[];
      meioPagamentoId: number;
      boletoConfiguracaoId?: number | null;
      entradaMinima: string;
      tetoDesconto?: number | null;
    })
  | (Base & { tipo: 'intencao'; forma: FormaIntencao; parcelas: number });

export type TipoPagamento = Pagamento['tipo'];
export type PagamentoDe<T extends TipoPagamento> = Extract<Pagamento, { tipo: T }>;

export interface Ajustes {
  desconto: string;
  acrescimo: string;
  frete: string;
}
export const AJUSTES_ZERO: Ajustes = Object.freeze({ desconto: '0', acrescimo: '0', frete: '0' });

/** A refusal: the dictionary key, its values and the pt-BR text. */
export interface Problema {
  chave: string;
  mensagem: string;
  valores?: Record<string, string | number>;
}

export class ErroDePagamento extends Error {
  constructor(
    readonly chave: string,
    mensagem: string,
    readonly valores: Record<string, string | number> = {},
  ) {
    super(mensagem);
    this.name = 'ErroDePagamento';
  }
  get problema(): Problema {
    return { chave: this.chave, mensagem: this.message, valores: this.valores };
  }
}

const falha = (chave: string, mensagem: string, valores: Record<string, string | number> = {}): never => {
  throw new ErroDePagamento(chave, mensagem, valores);
};

// --- means of payment ---------------------------------------------------------------

export const MEIO = {
  dinheiro: 19,
  pix: 9,
  credito: 4,
  debito: 5,
  cheque: 3,
  vale: 52,
  valePresente: 11,
  padrao: 1,
} as const;

/** Means accepted for a crediário: store credit, boleto, digital boleto, carnê. */
export const MEIOS_CREDIARIO = [1, 2, 18, 51] as const;
export const MEIOS_BOLETO = [2, 18] as const;

/** Modality of an approved card transaction ("credito", "debito" or "pix"). */
export function modalidadeTef(transacao: Record<string, unknown> | null | undefined): 'credito' | 'debito' | 'pix' {
  const m = String(transacao?.modalidade ?? transacao?.tipo ?? '').trim().toLowerCase();
  if (m.startsWith('deb') || m.startsWith('déb')) return 'debito';
  if (m === 'pix') return 'pix';
  return 'credito';
}

/** The `meio_pagamento_id` of a payment; intentions are not received and have none. */
export function meioDoPagamento(p: Pagamento): number | null {
  switch (p.tipo) {
    case 'dinheiro':
      return MEIO.dinheiro;
    case 'pix':
      return MEIO.pix;
    case 'cartao':
      return p.modalidade === 'debito' ? MEIO.debito : MEIO.credito;
    case 'tef': {
      const m = modalidadeTef(p.transacao);
      return m === 'debito' ? MEIO.debito : m === 'pix' ? MEIO.pix : MEIO.credito;
    }
    case 'cheque':
      return MEIO.cheque;
    case 'vale':
      return MEIO.vale;
    case 'valePresente':
      return MEIO.valePresente;
    case 'crediario':
      return (MEIOS_CREDIARIO as readonly number[]).includes(p.meioPagamentoId) ? p.meioPagamentoId : MEIO.padrao;
    case 'intencao':
      return null;
  }
}

/** `tipo_liquidacao` of the row a payment produces (crediário and intention produce none). */
export function tipoLiquidacao(p: Pagamento): string | null {
  switch (p.tipo) {
    case 'dinheiro':
      return 'efetivo';
    case 'pix':
      return 'pix';
    case 'cartao':
      return p.modalidade;
    case 'tef':
      return modalidadeTef(p.transacao);
    case 'cheque':
      return 'cheque';
    case 'vale':
      return 'vale';
    case 'valePresente':
      return 'vale_presente';
    default:
      return null;
  }
}

/** The agreed form of an intention as the cashier record names it. */
export function tipoAcordado(forma: FormaIntencao): string {
  return forma === 'dinheiro' ? 'efetivo' : forma;
}

// --- totals and balance -------------------------------------------------------------

/** What the panel needs of a sale line. */
export interface LinhaDoPainel {
  total: Numero;
  sub_desconto: Numero;
  promocional: boolean;
  /** The line carries an operator's manual price (Ctrl+A). */
  precoManual?: boolean;
}

export interface TotaisDoPainel {
  totalBruto: string;
  /** Line discounts plus the closing discount. */
  desconto: string;
  descontoLinhas: string;
  acrescimo: string;
  frete: string;
  totalAPagar: string;
  /** Σ totals of the lines that take a further discount. */
  baseDesconto: string;
  somaLinhas: string;
}

export function totaisDoPainel(linhas: LinhaDoPainel[], ajustes: Ajustes): TotaisDoPainel {
  let soma = ZERO;
  let descLinhas = ZERO;
  let base = ZERO;
  for (const l of linhas) {
    soma = soma.plus(dec(l.total));
    descLinhas = descLinhas.plus(dec(l.sub_desconto));
    if (!l.promocional) base = base.plus(dec(l.total));
  }
  const d = dec(ajustes.desconto);
  const a = dec(ajustes.acrescimo);
  const f = dec(ajustes.frete);
  return {
    totalBruto: texto(r2(soma.plus(descLinhas))),
    desconto: texto(r2(descLinhas.plus(d))),
    descontoLinhas: texto(r2(descLinhas)),
    acrescimo: texto(r2(a)),
    frete: texto(r2(f)),
    totalAPagar: texto(r2(soma.minus(d).plus(a).plus(f))),
    baseDesconto: texto(r2(base)),
    somaLinhas: texto(r2(soma)),
  };
}

export type EstadoSaldo = 'troco' | 'falta' | 'pago';

export interface Saldo {
  pago: string;
  falta: string;
  troco: string;
  dinheiro: string;
  estado: EstadoSaldo;
}

export function saldoDosPagamentos(total: Numero, pagamentos: Pagamento[]): Saldo {
  const t = dec(total);
  let pago = ZERO;
  let dinheiro = ZERO;
  for (const p of pagamentos) {
    pago = pago.plus(dec(p.valor));
    if (p.tipo === 'dinheiro') dinheiro = dinheiro.plus(dec(p.valor));
  }
  const falta = Dec.max(t.minus(pago), ZERO);
  const troco = Dec.max(pago.minus(t), ZERO);
  return {
    pago: texto(pago),
    falta: texto(falta),
    troco: texto(troco),
    dinheiro: texto(dinheiro),
    estado: troco.gt(0) ? 'troco' : falta.gt(0) ? 'falta' : 'pago',
  };
}

/**
 * Operator discount percentage: (Σ manual-price discounts + closing discount) × 100 ÷
 * (Σ line totals + Σ manual-price discounts), 2 places.
 */
export function percentualDescontoOperador(linhas: LinhaDoPainel[], descontoFechamento: Numero): string {
  let manuais = ZERO;
  let soma = ZERO;
  for (const l of linhas) {
    soma = soma.plus(dec(l.total));
    if (l.precoManual) manuais = manuais.plus(dec(l.sub_desconto));
  }
  const base = soma.plus(manuais);
  if (!base.gt(0)) return '0';
  return texto(r2(manuais.plus(dec(descontoFechamento)).mul(CEM).div(base)));
}

/** A typed amount: 2 places, > 0; anything else is ignored (null). */
export function valorDoLancamento(v: Numero): string | null {
  const d = decOuNulo(v);
  if (!d || !d.isFinite()) return null;
  const r = r2(d);
  return r.gt(0) ? texto(r) : null;
}

// --- per-kind rules -----------------------------------------------------------------

/** Exchange rate of a foreign currency against the company's. */
export interface CambioMoeda {
  moedaId: number;
  descricao: string;
  simbolo: string;
  cambio: string;
  operacao: string;
}

/** Foreign amount → company currency: "/" multiplies by the rate, anything else divides. */
export function paraMoedaDaEmpresa(valorEfetivo: Numero, m: Pick<CambioMoeda, 'cambio' | 'operacao'>): string | null {
  const v = decOuNulo(valorEfetivo);
  const c = decOuNulo(m.cambio);
  if (!v || !c || c.isZero()) return null;
  return texto(r2(m.operacao === '/' ? v.mul(c) : v.div(c)));
}

/** Company amount → that currency (the inverse), for "what is still missing in it". */
export function naMoeda(valor: Numero, m: Pick<CambioMoeda, 'cambio' | 'operacao'>): string | null {
  const v = decOuNulo(valor);
  const c = decOuNulo(m.cambio);
  if (!v || !c || c.isZero()) return null;
  return texto(r2(m.operacao === '/' ? v.div(c) : v.mul(c)));
}

/** Status of a store-credit voucher from its first letter. */
export function estadoDoVale(v: { status?: unknown; situacao?: unknown; n_situacao?: unknown }): 'P' | 'U' | 'C' | 'B' | '?' {
  const s = String(v.status ?? v.situacao ?? v.n_situacao ?? '').trim().toUpperCase().charAt(0);
  return s === 'P' || s === 'U' || s === 'C' || s === 'B' ? s : '?';
}

export interface ValeConsultado {
  id: number;
  codigo: string;
  valor: string;
  status?: unknown;
  situacao?: unknown;
  n_situacao?: unknown;
  pessoa_id?: number | null;
}

/** Checks a store-credit voucher for this sale; answers the entry to add. */
export function lancamentoDeVale(vale: ValeConsultado, ctx: { pagamentos: Pagamento[]; clienteId: number | null; falta: Numero }): PagamentoDe<'vale'> {
  const estado = estadoDoVale(vale);
  if (estado === 'U') falha('voucherCredit.erros.utilizado', 'Este vale já foi utilizado.');
  if (estado === 'C') falha('voucherCredit.erros.cancelado', 'Este vale foi cancelado.');
  if (estado !== 'P') falha('voucherCredit.erros.bloqueado', 'Este vale está bloqueado.');
  if (ctx.pagamentos.some((p) => p.tipo === 'vale' && p.valeId === vale.id))
    falha('voucherCredit.erros.jaLancado', 'Este vale já está lançado nesta venda.');
  const dono = vale.pessoa_id ?? null;
  if (ctx.clienteId !== null && dono !== null && dono > 0 && dono !== ctx.clienteId)
    falha('voucherCredit.erros.outroCliente', 'Este vale é de outro cliente e não pode ser usado nesta venda.');
  if (!dec(ctx.falta).gt(0)) falha('fechamento.vale.nadaAPagar', 'Não falta nada a pagar nesta venda.');
  const valor = valorDoLancamento(vale.valor);
  if (!valor) falha('voucherCredit.erros.semSaldo', 'Este vale não tem valor a utilizar.');
  return { tipo: 'vale', valor: valor!, valeId: vale.id, codigo: vale.codigo };
}

/** When a voucher passes what is missing: the excess that can only go back as a new voucher. */
export function sobraDoVale(valor: Numero, falta: Numero): { usa: string; sobra: string } | null {
  const v = dec(valor);
  const f = Dec.max(dec(falta), ZERO);
  return v.gt(f) ? { usa: texto(f), sobra: texto(v.minus(f)) } : null;
}

export interface ValePresenteConsultado {
  id: number;
  codigo: string;
  status?: string | null;
  saldo: string;
}

/** Largest amount a gift card may pay here: min(balance, remaining). */
export function maximoDoValePresente(saldo: Numero, falta: Numero): string {
  return texto(Dec.max(Dec.min(dec(saldo), dec(falta)), ZERO));
}

export function conferirValePresente(
  vale: ValePresenteConsultado | null,
  ctx: { codigoDigitado: string; pagamentos: Pagamento[] },
): ValePresenteConsultado {
  if (!vale || vale.codigo.trim() !== ctx.codigoDigitado.trim())
    return falha('valePresente.erros.naoEncontrado', 'Vale-presente não encontrado.');
  if (ctx.pagamentos.some((p) => p.tipo === 'valePresente' && p.valeId === vale.id))
    falha('valePresente.erros.jaLancado', 'Este vale-presente já está lançado nesta venda.');
  if (ctx.pagamentos.some((p) => p.tipo === 'valePresente')) falha('valePresente.erros.umPorVenda', 'Só um vale-presente por venda.');
  const st = String(vale.status ?? '').trim().toUpperCase();
  if (st === 'B') falha('valePresente.erros.bloqueado', 'Este vale-presente está bloqueado.');
  if (st === 'D') falha('valePresente.erros.naoAtivado', 'Este vale-presente ainda não foi ativado.');
  if (!dec(vale.saldo).gt(0)) falha('valePresente.erros.semSaldo', 'Este vale-presente não tem saldo.');
  return vale;
}

/** The amount the operator chose for a gift card: > 0 and at most min(balance, remaining). */
export function lancamentoDeValePresente(vale: ValePresenteConsultado, valor: Numero, falta: Numero, moeda: ConfigMoeda = CONFIG_MOEDA_PADRAO): PagamentoDe<'valePresente'> {
  const v = valorDoLancamento(valor);
  if (!v) return falha('valePresente.erros.informeValor', 'Informe o valor a usar.');
  const maximo = maximoDoValePresente(vale.saldo, falta);
  if (dec(v).gt(dec(maximo)))
    falha('valePresente.erros.passaDoMaximo', 'O valor passa do que o vale cobre nesta venda ({{maximo}}).', { maximo: formatarTotal(maximo, moeda) });
  return { tipo: 'valePresente', valor: v, valeId: vale.id, codigo: vale.codigo };
}

/** Number of times an intention may take: credit card and cheque only. */
export function limiteDeVezes(forma: FormaIntencao, ctx: { maiorOpcaoCartao: number; maxParcelasCliente: number | null; maiorOpcaoPrazo900: number | null }): number | null {
  if (forma === 'credito') return Math.max(12, ctx.maiorOpcaoCartao);
  if (forma === 'cheque') return ctx.maxParcelasCliente ?? ctx.maiorOpcaoPrazo900 ?? null;
  return 1;
}

export function conferirCheque(c: DadosCheque): void {
  const faltam: string[] = [];
  for (const k of ['banco', 'agencia', 'conta', 'emitente', 'cpf_cnpj', 'numero', 'vencimento'] as const) if (!String(c[k] ?? '').trim()) faltam.push(k);
  if (faltam.length) falha('fechamento.cheque.incompleto', 'Preencha os dados do cheque: {{campos}}.', { campos: faltam.join(', ') });
  if (!/^\d{4}-\d{2}-\d{2}$/.test(c.vencimento)) falha('fechamento.cheque.vencimentoInvalido', 'Informe o vencimento do cheque (dd/mm/aaaa).');
}

// --- description texts --------------------------------------------------------------

const dinheiroTxt = (v: Numero) => formatarNumero(v, 2);

/** `complemento` of a payment: what the liquidation row and the receipt show. */
export function complementoDoPagamento(p: Pagamento, ctx: { moedas?: CambioMoeda[]; simbolo?: string; moedaEmpresaId?: number | null } = {}): string | null {
  switch (p.tipo) {
    case 'dinheiro': {
      if (p.moedaId === null || p.moedaId === undefined || p.moedaId === ctx.moedaEmpresaId) return null;
      const m = ctx.moedas?.find((x) => x.moedaId === p.moedaId);
      if (!m) return p.complemento ?? null;
      return `${m.descricao} (${m.simbolo} ${dinheiroTxt(p.valorEfetivo)} ${m.operacao === '/' ? '×' : '÷'} ${formatarNumero(m.cambio, 2, 7)})`;
    }
    case 'pix':
      return p.conta;
    case 'cartao': {
      const parcela = r2(dec(p.valor).div(Math.max(1, p.parcelas)));
      return `${p.bandeira} ${p.modalidade === 'debito' ? 'Débito' : 'Crédito'} ${p.parcelas}x ${(ctx.simbolo ?? 'R$').trim()} ${dinheiroTxt(parcela)}`;
    }
    case 'tef': {
      const t = p.transacao;
      const m = modalidadeTef(t);
      const marca = String(t.bandeira ?? t.rede ?? '').trim();
      const vezes = Number(t.parcelas ?? 1) || 1;
      const nsu = String(t.nsu ?? '').trim();
      const partes = ['TEF', marca, m === 'debito' ? 'Débito' : m === 'pix' ? 'PIX' : 'Crédito', `${vezes}x`].filter(Boolean).join(' ');
      return nsu ? `${partes} · NSU ${nsu}` : partes;
    }
    case 'cheque':
      return [p.cheque.banco, p.cheque.numero].map((s) => String(s ?? '').trim()).filter(Boolean).join(' · ');
    case 'vale':
    case 'valePresente':
      return p.codigo;
    case 'crediario':
      return p.condicao || `${p.parcelas.length}x`;
    case 'intencao':
      return null;
  }
}

// --- validation ---------------------------------------------------------------------

export interface ContextoDoProblema {
  modo: Modo;
  linhas: LinhaDoPainel[];
  ajustes: Ajustes;
  pagamentos: Pagamento[];
  receberNaEntrega: boolean;
  trocoContraVale: boolean;
  /** The sale's customer, null for the consumer. */
  clienteId: number | null;
}

const p = (chave: string, mensagem: string, valores?: Record<string, string | number>): Problema => ({ chave, mensagem, valores });

/** The first rule a closing breaks, or null when it may be finished. */
export function problemaDoFechamento(c: ContextoDoProblema): Problema | null {
  const { ajustes } = c;
  if ([ajustes.desconto, ajustes.acrescimo, ajustes.frete].some((v) => dec(v).lt(0)))
    return p('fechamento.erros.ajusteNegativo', 'Desconto, acréscimo e frete não podem ser negativos.');
  const tot = totaisDoPainel(c.linhas, ajustes);
  if (dec(ajustes.desconto).gt(dec(tot.baseDesconto)))
    return p('fechamento.erros.descontoAcimaDaBase', 'O desconto passa do valor dos produtos que aceitam desconto.');
  if (c.linhas.length === 0) return p('fechamento.erros.semItens', 'A venda não tem itens.');
  if (c.modo === 'orcamento')
    return c.clienteId === null ? p('fechamento.erros.orcamentoSemCliente', 'Informe o cliente — orçamento não se conclui no consumidor (F1).') : null;
  const saldo = saldoDosPagamentos(tot.totalAPagar, c.pagamentos);
  if (c.receberNaEntrega && !dec(saldo.falta).gt(0))
    return p(
      'fechamento.erros.entregaSemRestante',
      'Receber na entrega está marcado, mas não sobrou nada por receber — desmarque ou retire um pagamento.',
    );
  if (!c.receberNaEntrega && c.pagamentos.length === 0) return p('fechamento.erros.semPagamento', 'Informe a forma de pagamento.');
  if (!c.receberNaEntrega && dec(saldo.falta).gt(0)) return p('fechamento.erros.naoCobre', 'Os pagamentos não cobrem o total da venda.');
  const troco = dec(saldo.troco);
  if (troco.gt(0) && c.pagamentos.some((x) => x.tipo === 'intencao'))
    return p('fechamento.erros.intencaoComTroco', 'O combinado passa do total da venda — no balcão não há troco; ajuste o valor combinado.');
  if (c.trocoContraVale && !troco.gt(0))
    return p('fechamento.erros.contraValeSemTroco', '"Troco em contra-vale" está marcado, mas não há troco — desmarque para finalizar.');
  if (!c.trocoContraVale && troco.gt(dec(saldo.dinheiro)))
    return p(
      'fechamento.erros.trocoAcimaDoDinheiro',
      'O troco passa do valor pago em dinheiro — cartão, pix e vale não viram troco. Marque "Troco em contra-vale" para continuar.',
    );
  const crediarios = c.pagamentos.filter((x): x is PagamentoDe<'crediario'> => x.tipo === 'crediario');
  if (crediarios.length > 1) return p('fechamento.erros.umCrediario', 'Só um crediário por venda.');
  if (crediarios.length > 0 && c.clienteId === null) return p('fechamento.erros.crediarioSemCliente', 'Crediário exige um cliente cadastrado na venda.');
  for (const cr of crediarios) {
    const soma = cr.parcelas.reduce((s, x) => s.plus(dec(x.valor)), ZERO);
    if (cr.parcelas.length === 0 || !soma.eq(dec(cr.valor)))
      return p('fechamento.erros.parcelasNaoSomam', 'As parcelas do crediário não somam o valor financiado.');
    if ((MEIOS_BOLETO as readonly number[]).includes(cr.meioPagamentoId) && !cr.boletoConfiguracaoId)
      return p('fechamento.erros.boletoSemConta', 'Crediário em boleto: escolha a conta que emite o boleto.');
  }
  const pct = dec(percentualDescontoOperador(c.linhas, ajustes.desconto));
  const comTeto = c.pagamentos.filter(
    (x): x is PagamentoDe<'cartao' | 'crediario' | 'tef'> => x.tipo === 'cartao' || x.tipo === 'crediario' || x.tipo === 'tef',
  );
  for (const x of comTeto) {
    const teto = x.tetoDesconto;
    if (teto === null || teto === undefined) continue;
    if (teto === 0 && pct.gt(0))
      return p('fechamento.erros.opcaoSemDesconto', 'A opção de pagamento escolhida não aceita desconto — retire o desconto ou troque a opção.');
    if (pct.gt(teto))
      return p('fechamento.erros.descontoAcimaDaOpcao', 'O desconto passa do permitido na opção de pagamento escolhida — reduza o desconto ou troque a opção.');
  }
  const entrada = crediarios.reduce((s, x) => s.plus(dec(x.entradaMinima)), ZERO);
  if (entrada.gt(0)) {
    const imediato = c.pagamentos
      .filter((x) => x.tipo === 'dinheiro' || x.tipo === 'pix' || x.tipo === 'cartao' || x.tipo === 'tef')
      .reduce((s, x) => s.plus(dec(x.valor)), ZERO)
      .minus(troco);
    if (entrada.gt(imediato))
      return p('fechamento.erros.entradaMinima', 'Crediário: a entrada mínima da opção precisa ser paga em dinheiro, PIX ou cartão.');
  }
  return null;
}

/** The option list of the panel by mode. */
export function opcoesDoPainel(c: { modo: Modo; tefAtivo: boolean; comCliente: boolean; temTroco: boolean; contraValeMarcado: boolean; oferecerTef?: boolean }): string[] {
  let l: string[];
  if (c.modo === 'recebimento')
    l = [
      'dinheiro',
      ...(c.tefAtivo && c.oferecerTef ? ['tef'] : []),
      'pix',
      'cartao',
      'cheque',
      'vale',
      'valePresente',
      'crediario',
      'ajustes',
      'observacao',
      'receberNaEntrega',
      'presente',
    ];
  else if (c.modo === 'intencao') l = ['intencao', 'crediario', 'ajustes', 'observacao'];
  else l = ['intencao', 'ajustes', 'observacao'];
  if (!c.comCliente) l = l.filter((x) => x !== 'crediario' && x !== 'cheque');
  if (c.modo !== 'orcamento' && (c.temTroco || c.contraValeMarcado)) l.push('trocoContraVale');
  return l;
}
