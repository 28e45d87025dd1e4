// Receivables payment rules: a customer's open titles as the ERP computed them for the
// day, the operator's decision per title (waive interest and fine, discount, how much
// is paid), the screen totals, the settlement entries with their change and the
// liquidation records the payment sends. Pure; money as decimal texts.
import { Dec, dec, decOuNulo, r2, type Numero } from './decimais';

type Linha = Record<string, unknown>;

/** Tolerance under which an amount counts as settled. */
export const TOLERANCIA = new Dec('0.005');

const n2 = (v: Numero): string => r2(decOuNulo(v) ?? 0).toFixed(2);

/** The first answer of the server for a title: never changed by the decisions. */
export interface ReferenciaDoTitulo {
  valor: string;
  valor_juros: string;
  valor_multa: string;
  valor_correcao: string;
  valor_desconto: string;
  valor_pagar: string;
}

/** An open title with the operator's decision applied. */
export interface TituloAberto extends Linha {
  financeiro_id: number;
  documento: string | null;
  vencimento: string | null;
  dias_atraso: number;
  valor: string;
  valor_correcao: string;
  valor_multa: string;
  valor_juros: string;
  juros_diario: string;
  valor_desconto: string;
  valor_pagar: string;
  total_pendente: string;
  valor_pago: string;
  valor_pendente: string;
  dispensa_juros: boolean;
  n_unidade: string;
  origem: string | null;
  origem_id: number | null;
  referencia: ReferenciaDoTitulo;
}

const inteiroOuNulo = (v: unknown): number | null => {
  const x = Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(x) ? null : Math.trunc(x);
};

/** One title as loaded: `total_pendente` = amount due, nothing paid, the answer kept as reference. */
export function tituloCarregado(l: Linha): TituloAberto {
  const ref: ReferenciaDoTitulo = {
    valor: n2(l.valor as Numero),
    valor_juros: n2(l.valor_juros as Numero),
    valor_multa: n2(l.valor_multa as Numero),
    valor_correcao: n2(l.valor_correcao as Numero),
    valor_desconto: n2(l.valor_desconto as Numero),
    valor_pagar: n2(l.valor_pagar as Numero),
  };
  const doc = l.documento === null || l.documento === undefined ? null : String(l.documento);
  return {
    ...l,
    financeiro_id: Number(l.financeiro_id),
    documento: doc,
    vencimento: l.vencimento ? String(l.vencimento).slice(0, 10) : null,
    dias_atraso: Math.max(0, inteiroOuNulo(l.dias_atraso) ?? 0),
    ...ref,
    juros_diario: n2(l.juros_diario as Numero),
    total_pendente: ref.valor_pagar,
    valor_pago: '0.00',
    valor_pendente: ref.valor_pagar,
    dispensa_juros: false,
    n_unidade: l.n_unidade === null || l.n_unidade === undefined ? '' : String(l.n_unidade),
    origem: l.origem === null || l.origem === undefined ? null : String(l.origem),
    origem_id: inteiroOuNulo(l.origem_id),
    referencia: ref,
  };
}

/** Titles in due-date order (titles without a date last), then by id. */
export function titulosCarregados(itens: unknown): TituloAberto[] {
  const lista = Array.isArray(itens) ? itens.filter((x): x is Linha => !!x && typeof x === 'object') : [];
  return lista.map(tituloCarregado).sort((a, b) => {
    if (a.vencimento !== b.vencimento) {
      if (!a.vencimento) return 1;
      if (!b.vencimento) return -1;
      return a.vencimento < b.vencimento ? -1 : 1;
    }
    return a.financeiro_id - b.financeiro_id;
  });
}

// --- the decision on one title -----------------------------------------------------------

export interface Decisao {
  dispensar: boolean;
  desconto: string;
  pago: string;
}

export interface ContaDaDecisao {
  juros: string;
  multa: string;
  total: string;
  /** min(paid, total), never negative. */
  usado: string;
  /** What stays open in the title after this payment. */
  resta: string;
}

/** What the decision dialog starts with. */
export function decisaoInicial(t: TituloAberto): Decisao {
  const pago = dec(t.valor_pago);
  return { dispensar: t.dispensa_juros, desconto: t.valor_desconto, pago: pago.gt(0) ? t.valor_pago : t.valor_pagar };
}

/** Interest and fine from the reference (0 when waived), total = value + interest + fine − discount. */
export function contaDaDecisao(ref: ReferenciaDoTitulo, d: Decisao): ContaDaDecisao {
  const juros = d.dispensar ? dec(0) : dec(ref.valor_juros);
  const multa = d.dispensar ? dec(0) : dec(ref.valor_multa);
  const total = r2(dec(ref.valor).plus(juros).plus(multa).minus(decOuNulo(d.desconto) ?? 0));
  const pago = decOuNulo(d.pago) ?? dec(0);
  const usado = Dec.max(0, Dec.min(pago, total));
  const resta = Dec.max(0, total.minus(usado));
  return { juros: juros.toFixed(2), multa: multa.toFixed(2), total: total.toFixed(2), usado: r2(usado).toFixed(2), resta: r2(resta).toFixed(2) };
}

/**
 * The switch or the discount changed: the paid amount follows the new total when it was
 * the whole old total or exceeds the new one; otherwise it stays as typed.
 */
export function mudarDecisao(ref: ReferenciaDoTitulo, antes: Decisao, mudanca: Partial<Pick<Decisao, 'dispensar' | 'desconto'>>): Decisao {
  const depois: Decisao = { ...antes, ...mudanca };
  const totalAntigo = dec(contaDaDecisao(ref, antes).total);
  const totalNovo = dec(contaDaDecisao(ref, depois).total);
  const pago = decOuNulo(antes.pago) ?? dec(0);
  if (pago.eq(totalAntigo) || pago.gt(totalNovo)) depois.pago = totalNovo.toFixed(2);
  return depois;
}

export class ErroDeRecebimento extends Error {
  constructor(
    readonly chave: string,
    mensagem: string,
    readonly valores?: Record<string, unknown>,
  ) {
    super(mensagem);
  }
}

/** Applies a decision to the title, or refuses a discount larger than value + interest + fine. */
export function confirmarDecisao(t: TituloAberto, d: Decisao): TituloAberto {
  const ref = t.referencia;
  const c = contaDaDecisao(ref, d);
  const bruto = dec(ref.valor).plus(c.juros).plus(c.multa);
  const desconto = r2(decOuNulo(d.desconto) ?? 0);
  if (desconto.gt(bruto)) throw new ErroDeRecebimento('recebimento.erros.descontoMaior', 'O desconto não pode ser maior que o valor a pagar.');
  if (desconto.isNegative()) throw new ErroDeRecebimento('recebimento.erros.descontoNegativo', 'O desconto não pode ser negativo.');
  return {
    ...t,
    valor_juros: c.juros,
    valor_multa: c.multa,
    valor_desconto: desconto.toFixed(2),
    valor_pagar: c.total,
    valor_pago: c.usado,
    valor_pendente: c.resta,
    dispensa_juros: d.dispensar,
  };
}

// --- the list ------------------------------------------------------------------------------

export interface TotaisDaTela {
  aPagar: string;
  selecionado: string;
  pendencia: string;
  /** Something is selected and nothing is left. */
  liquidado: boolean;
  colunas: { valor: string; correcao: string; multa: string; juros: string; desconto: string; aPagar: string; pago: string };
}

export function totaisDaTela(titulos: TituloAberto[]): TotaisDaTela {
  const soma = (f: (t: TituloAberto) => string) => titulos.reduce((s, t) => s.plus(decOuNulo(f(t)) ?? 0), dec(0));
  const aPagar = soma((t) => t.valor_pagar);
  const selecionado = soma((t) => t.valor_pago);
  const pendencia = aPagar.minus(selecionado);
  return {
    aPagar: aPagar.toFixed(2),
    selecionado: selecionado.toFixed(2),
    pendencia: pendencia.toFixed(2),
    liquidado: selecionado.gt(0) && pendencia.abs().lte(TOLERANCIA),
    colunas: {
      valor: soma((t) => t.valor).toFixed(2),
      correcao: soma((t) => t.valor_correcao).toFixed(2),
      multa: soma((t) => t.valor_multa).toFixed(2),
      juros: soma((t) => t.valor_juros).toFixed(2),
      desconto: soma((t) => t.valor_desconto).toFixed(2),
      aPagar: aPagar.toFixed(2),
      pago: selecionado.toFixed(2),
    },
  };
}

export type SituacaoDaBaixa = 'integral' | 'parcial' | null;

/** Paid in full when paid ≥ due − 0.005; nothing when unpaid. */
export function situacaoDaBaixa(t: Pick<TituloAberto, 'valor_pago' | 'valor_pagar'>): SituacaoDaBaixa {
  const pago = dec(t.valor_pago);
  if (!pago.gt(0)) return null;
  return pago.gte(dec(t.valor_pagar).minus(TOLERANCIA)) ? 'integral' : 'parcial';
}

/** A title shows "Visualizar Venda" when it came from a sale with a positive integer id. */
export const vemDeVenda = (t: Pick<TituloAberto, 'origem' | 'origem_id'>) => t.origem === 'venda' && t.origem_id !== null && t.origem_id > 0;
export const vemDeOrdemDeServico = (t: Pick<TituloAberto, 'origem' | 'origem_id'>) => t.origem === 'ordem_servico' && t.origem_id !== null && t.origem_id > 0;

export const titulosPagos = (titulos: TituloAberto[]) => titulos.filter((t) => dec(t.valor_pago).gt(0));

/** Waived interest + fine per paid title (from the reference values). */
export function titulosDispensados(titulos: TituloAberto[]): Array<{ id: number; documento: string | null; vencimento: string | null; valor: string }> {
  return titulosPagos(titulos)
    .filter((t) => t.dispensa_juros)
    .map((t) => ({ id: t.financeiro_id, documento: t.documento, vencimento: t.vencimento, valor: r2(dec(t.referencia.valor_juros).plus(t.referencia.valor_multa)).toFixed(2) }));
}

/** Discount per paid title. */
export function titulosComDesconto(titulos: TituloAberto[]): Array<{ id: number; documento: string | null; vencimento: string | null; valor: string }> {
  return titulosPagos(titulos)
    .filter((t) => dec(t.valor_desconto).gt(0))
    .map((t) => ({ id: t.financeiro_id, documento: t.documento, vencimento: t.vencimento, valor: t.valor_desconto }));
}

// --- settlement ----------------------------------------------------------------------------

export type FormaDeLiquidacao = 'efetivo' | 'pix' | 'credito' | 'debito' | 'vale' | 'cheque';
export const FORMAS: readonly FormaDeLiquidacao[] = ['efetivo', 'pix', 'credito', 'debito', 'vale', 'cheque'];

export interface EntradaDeLiquidacao {
  forma: FormaDeLiquidacao;
  valor: string;
  /** The text shown in the list and sent as `complemento` for cash. */
  texto?: string | null;
  moeda_id?: number | null;
  moeda_simbolo?: string | null;
  moeda_descricao?: string | null;
  cambio_rate?: string | null;
  moeda_operacao?: string | null;
  valor_efetivo?: string | null;
  pix_id?: number | null;
  pix_descricao?: string | null;
  cartao_bandeira_id?: number | null;
  n_cartao_bandeira?: string | null;
  parcelas?: number | null;
  nsu?: string | null;
  vale_id?: number | null;
  vale_codigo?: string | null;
  vale_origem?: unknown;
  vale_pessoa?: string | null;
  chequebanco?: string | null;
  cheque_agencia?: string | null;
  cheque_agencia_digito?: string | null;
  cheque_conta?: string | null;
  cheque_conta_digito?: string | null;
  cheque_numero?: string | null;
  cheque_vencimento?: string | null;
  cheque_emitente?: string | null;
  cheque_cpf_cnpj?: string | null;
}

export interface SaldoDaLiquidacao {
  informado: string;
  /** total − entries (negative = change). */
  restante: string;
  falta: string | null;
  troco: string | null;
  podeConcluir: boolean;
}

export function saldoDaLiquidacao(total: Numero, entradas: Pick<EntradaDeLiquidacao, 'valor'>[], casas = 2): SaldoDaLiquidacao {
  const informado = entradas.reduce((s, e) => s.plus(decOuNulo(e.valor) ?? 0), dec(0));
  const restante = dec(total).minus(informado).toDecimalPlaces(casas, Dec.ROUND_HALF_UP);
  return {
    informado: informado.toFixed(casas),
    restante: restante.toFixed(casas),
    falta: restante.gt(TOLERANCIA) ? restante.toFixed(casas) : null,
    troco: restante.lt(TOLERANCIA.neg()) ? restante.neg().toFixed(casas) : null,
    podeConcluir: entradas.length > 0 && restante.lte(TOLERANCIA),
  };
}

/** Why an entry cannot be added yet (dictionary key and text), or null. */
export function problemaDaEntrada(e: EntradaDeLiquidacao): { chave: string; mensagem: string } | null {
  const v = decOuNulo(e.valor);
  if (!v || !v.gt(0)) return { chave: 'recebimento.liquidacao.erros.valor', mensagem: 'Informe um valor válido.' };
  if (e.forma === 'pix' && !e.pix_id) return { chave: 'recebimento.liquidacao.erros.pix', mensagem: 'Selecione a chave PIX.' };
  if ((e.forma === 'credito' || e.forma === 'debito') && !e.cartao_bandeira_id)
    return { chave: 'recebimento.liquidacao.erros.bandeira', mensagem: 'Selecione a bandeira do cartão.' };
  if (e.forma === 'credito' && !((e.parcelas ?? 0) >= 1)) return { chave: 'recebimento.liquidacao.erros.bandeira', mensagem: 'Selecione a bandeira do cartão.' };
  if (e.forma === 'vale' && !e.vale_id) return { chave: 'recebimento.liquidacao.erros.vale', mensagem: 'Busque um vale-crédito válido.' };
  if (e.forma === 'cheque' && (!e.chequebanco?.trim() || !e.cheque_numero?.trim() || !e.cheque_vencimento?.trim()))
    return { chave: 'recebimento.liquidacao.erros.cheque', mensagem: 'Preencha banco, número e vencimento do cheque.' };
  return null;
}

/** Foreign amount → company currency: "/" multiplies by the rate, otherwise divides. */
export function paraAMoedaDaEmpresa(f: Numero, operacao: string | null | undefined, cambio: Numero): string | null {
  const v = decOuNulo(f);
  const c = decOuNulo(cambio);
  if (!v || !c || c.isZero()) return null;
  return r2(operacao === '/' ? v.mul(c) : v.div(c)).toFixed(2);
}

/** Company amount → that currency (the other way round). */
export function paraAMoeda(v: Numero, operacao: string | null | undefined, cambio: Numero): string | null {
  const x = decOuNulo(v);
  const c = decOuNulo(cambio);
  if (!x || !c || c.isZero()) return null;
  return r2(operacao === '/' ? x.div(c) : x.mul(c)).toFixed(2);
}

const vazioNulo = (v: unknown): string | null => {
  const s = v === null || v === undefined ? '' : String(v).trim();
  return s ? s : null;
};

export interface RegistroDeLiquidacao extends Linha {
  tipo_liquidacao: string;
  valor: string;
  parcelas: number;
  vale_id: number | null;
  troco_contra_vale: boolean;
  moeda_id: number | null;
  complemento: string;
  valor_efetivo: string | null;
  ativo: boolean;
  conta_corrente_id: null;
  cartao_bandeira_id: number | null;
}

/** One record per entry, then the change as a negative "troco" when the entries exceed the total. */
export function registrosDeLiquidacao(entradas: EntradaDeLiquidacao[], total: Numero, moedaEmpresaId: number | null, casas = 2): RegistroDeLiquidacao[] {
  const registros = entradas.map((e): RegistroDeLiquidacao => {
    const base: RegistroDeLiquidacao = {
      tipo_liquidacao: e.forma,
      valor: dec(e.valor).toDecimalPlaces(casas, Dec.ROUND_HALF_UP).toFixed(casas),
      parcelas: 1,
      vale_id: null,
      troco_contra_vale: false,
      moeda_id: moedaEmpresaId,
      complemento: '',
      valor_efetivo: null,
      ativo: true,
      conta_corrente_id: null,
      cartao_bandeira_id: null,
    };
    switch (e.forma) {
      case 'efetivo': {
        const estrangeira = e.cambio_rate !== null && e.cambio_rate !== undefined && !dec(e.cambio_rate).eq(1);
        return { ...base, moeda_id: e.moeda_id ?? moedaEmpresaId, valor_efetivo: estrangeira ? vazioNulo(e.valor_efetivo) : null, complemento: vazioNulo(e.texto) ?? 'Efetivo' };
      }
      case 'pix':
        return { ...base, cartao_bandeira_id: e.pix_id ?? null, complemento: ['PIX', vazioNulo(e.pix_descricao)].filter(Boolean).join(' ') };
      case 'credito': {
        const parcelas = (e.parcelas ?? 0) >= 1 ? Math.trunc(e.parcelas!) : 1;
        return {
          ...base,
          cartao_bandeira_id: e.cartao_bandeira_id ?? null,
          n_cartao_bandeira: e.n_cartao_bandeira ?? null,
          parcelas,
          nsu: vazioNulo(e.nsu),
          complemento: `Cartão Crédito ${e.n_cartao_bandeira ?? ''} (${parcelas}x)`.replace(/\s+/g, ' ').trim(),
        };
      }
      case 'debito':
        return {
          ...base,
          cartao_bandeira_id: e.cartao_bandeira_id ?? null,
          n_cartao_bandeira: e.n_cartao_bandeira ?? null,
          nsu: vazioNulo(e.nsu),
          complemento: `Cartão Débito ${e.n_cartao_bandeira ?? ''}`.trim(),
        };
      case 'vale':
        return { ...base, vale_id: e.vale_id ?? null, origem: e.vale_origem ?? null, complemento: `Vale-crédito (${e.vale_id ?? ''})` };
      case 'cheque':
        return {
          ...base,
          cheque_banco: vazioNulo(e.chequebanco),
          cheque_agencia: vazioNulo(e.cheque_agencia),
          cheque_agencia_digito: vazioNulo(e.cheque_agencia_digito),
          cheque_conta: vazioNulo(e.cheque_conta),
          cheque_conta_digito: vazioNulo(e.cheque_conta_digito),
          cheque_emitente: vazioNulo(e.cheque_emitente),
          cheque_cpf_cnpj: vazioNulo(e.cheque_cpf_cnpj),
          cheque_numero: vazioNulo(e.cheque_numero),
          cheque_vencimento: vazioNulo(e.cheque_vencimento),
          cheque_valor: base.valor,
          complemento: `Cheque (${e.cheque_numero ?? ''})`.trim(),
        };
    }
  });
  const s = saldoDaLiquidacao(total, entradas, casas);
  if (s.troco)
    registros.push({
      tipo_liquidacao: 'troco',
      valor: dec(s.troco).neg().toFixed(casas),
      parcelas: 1,
      vale_id: null,
      troco_contra_vale: false,
      moeda_id: moedaEmpresaId,
      complemento: 'Troco',
      valor_efetivo: null,
      ativo: true,
      conta_corrente_id: null,
      cartao_bandeira_id: null,
    });
  return registros;
}

/** The payment request: the open-titles answer with only the paid titles and the settlement. */
export function corpoDoPagamento(o: {
  resposta: Linha;
  titulos: TituloAberto[];
  pdvUuid: string;
  liquidacoes: RegistroDeLiquidacao[];
  trocoContraVale: boolean;
}): Linha {
  const itens = titulosPagos(o.titulos).map(({ referencia: _r, ...t }) => t);
  return {
    ...o.resposta,
    itens,
    pdv_uuid: o.pdvUuid,
    tipo_registro: 'recebimento',
    conta_corrente_id: null,
    gerar_nfc: false,
    troco_contra_vale: o.trocoContraVale,
    cpf: null,
    liquidacoes: o.liquidacoes,
  };
}
