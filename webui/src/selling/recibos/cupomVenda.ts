// The sale receipt (DAV or quote) and the exchange receipt, built from the plain
// record the closing hands over (`DadosVendaRecibo`).
import Decimal from 'decimal.js';
import { centro, espaco, faixa, par, separador, type Bloco, type BlocoImagem, type DocumentoImpresso } from '../../domain/escpos';
import {
  CONFIG_MOEDA_PADRAO,
  formatarEmMoedaOperacao,
  formatarNumero,
  formatarQuantidade,
  formatarTotal,
  formatarUnitario,
  type ConfigMoeda,
  type MoedaOperacao,
} from '../../domain/numeros';
import { t } from '../../i18n';
import { codigoDaVenda, dataBr, dataHoraBr, formatarCpfCnpj, formatarFone } from './formatos';
import { blocoTitulo, cabecalhoEmpresa, observacao, parPessoa, rodape, rotulos, type EmpresaRecibo, type PessoaRecibo } from './pecas';

export type ItemRecibo = {
  produtoId: number | string;
  descricao: string;
  /** Reference typed by the operator (`dados.referenciaInformada`). */
  referenciaInformada?: string | null;
  tamanho?: string | null;
  cor?: string | null;
  quantidade: string;
  unidade?: string | null;
  /** Unit price before discount. */
  valorUnitario: string;
  /** Unit price charged. */
  valorFinal: string;
  desconto?: string | null;
  descontoCashback?: string | null;
  frete?: string | null;
  outros?: string | null;
  /** The line's products value (`vl_produtos`). */
  total: string;
  campanha?: { descricao: string; validade?: string | null } | null;
};

/** One payment row of the sale (`tipo` is the liquidation type: "efetivo", "troco", "pix", …). */
export type PagamentoRecibo = { tipo: string; complemento?: string | null; valor: string };

/** A payment form agreed for the cashier or proposed in a quote. */
export type FormaCombinada = {
  tipo: 'efetivo' | 'pix' | 'credito' | 'debito' | 'cheque' | 'vale' | 'crediario' | string;
  valor: string;
  vezes?: number | null;
};

export type ParcelaRecibo = { parcela: number; de: number; vencimento: string; valor: string };

export type TotaisRecibo = {
  /** Gross: line totals plus line discounts. */
  produtos: string;
  desconto: string;
  frete: string;
  acrescimo: string;
  icmsSt?: string | null;
  total: string;
  entrada: string;
};

export type DadosVendaRecibo = {
  tipo: 'dav' | 'orcamento';
  documento: number | string;
  /** Series text ("1", "A"); the barcode uses `serieId`. */
  serie?: string | null;
  serieId?: number | null;
  emissao: string | Date;
  /** Quotes: validity date. */
  validade?: string | null;
  /** The document's own company data, when it carries them. */
  empresa?: EmpresaRecibo | null;
  vendedor?: PessoaRecibo | null;
  cliente?: PessoaRecibo | null;
  itens: ItemRecibo[];
  /** False prints quantities only (a quote printed without prices). */
  imprimirValores?: boolean;
  totais: TotaisRecibo;
  moedaOperacao?: MoedaOperacao | null;
  pagamentos?: PagamentoRecibo[];
  /** Amount left to receive on delivery. */
  receberNaEntrega?: string | null;
  combinado?: FormaCombinada[];
  /** Amount the cashier still has to receive. */
  aPagarNoCaixa?: string | null;
  /** Crediário term name. */
  prazo?: string | null;
  parcelas?: ParcelaRecibo[];
  observacao?: string | null;
  /** A4 stamp. */
  operador?: string | null;
  terminal?: { id: number | string; nome?: string | null } | null;
};

export type ContextoRecibo = {
  colunas: number;
  /** The terminal's company, used when the document carries none. */
  empresa?: EmpresaRecibo | null;
  moeda?: ConfigMoeda;
  logo?: BlocoImagem | null;
};

const positivo = (v: string | null | undefined) => {
  try {
    return v !== null && v !== undefined && v.trim() !== '' && new Decimal(v).gt(0);
  } catch {
    return false;
  }
};
const soma = (...vs: (string | null | undefined)[]) =>
  vs.reduce<Decimal>((s, v) => {
    try {
      return v && v.trim() !== '' ? s.plus(new Decimal(v)) : s;
    } catch {
      return s;
    }
  }, new Decimal(0));

/** The description printed for a line: reference and variation in parentheses. */
export function descricaoDoItem(item: ItemRecibo): string {
  let d = item.descricao.trim();
  if (item.referenciaInformada?.trim()) d += ` (${item.referenciaInformada.trim()})`;
  const variacao = [item.tamanho?.trim(), item.cor?.trim()].filter(Boolean).join(' / ');
  if (variacao) d += ` (${variacao})`;
  return d;
}

/** Label of a payment row: the liquidation label, "Cartão" when the text names the modality. */
export function rotuloDoPagamento(p: PagamentoRecibo): string {
  const complemento = (p.complemento ?? '').trim();
  const tipo = p.tipo.trim().toLowerCase();
  const conhecidos = ['efetivo', 'troco', 'pix', 'credito', 'debito', 'cheque', 'vale', 'vale_presente', 'cashback', 'crediario'];
  let rotulo: string;
  if ((tipo === 'credito' || tipo === 'debito') && /cr[ée]dito|d[ée]bito/i.test(complemento)) rotulo = t('recibo.liquidacao.cartao');
  else if (conhecidos.includes(tipo)) rotulo = t(`recibo.liquidacao.${tipo}`);
  else rotulo = p.tipo.trim().toUpperCase();
  return complemento ? `${rotulo} ${complemento}` : rotulo;
}

export function rotuloDoCombinado(f: FormaCombinada): string {
  const conhecidos = ['efetivo', 'pix', 'credito', 'debito', 'cheque', 'vale', 'crediario'];
  const base = conhecidos.includes(f.tipo) ? t(`recibo.combinado.${f.tipo}`) : f.tipo.toUpperCase();
  return f.vezes && f.vezes > 1 ? `${base} ${f.vezes}x` : base;
}

/** Pairs of the document, emission, seller and customer (shared with the exchange receipt). */
function paresDoDocumento(d: DadosVendaRecibo, colunas: number): Bloco[] {
  const blocos: Bloco[] = [];
  const serie = d.serie?.toString().trim();
  blocos.push(
    par(
      t('recibo.venda.rotuloDocumento'),
      serie ? t('recibo.venda.documentoSerie', { documento: d.documento, serie }) : t('recibo.venda.documento', { documento: d.documento }),
    ),
    par(rotulos.emissao(), dataHoraBr(d.emissao)),
  );
  if (d.vendedor?.nome) blocos.push(parPessoa(rotulos.vendedor(), d.vendedor, colunas));
  blocos.push(separador('─'));
  if (d.cliente?.nome) {
    blocos.push(parPessoa(rotulos.cliente(), d.cliente, colunas, true));
    if (d.cliente.cpfCnpj?.trim()) blocos.push(par(rotulos.cpfCnpj(), formatarCpfCnpj(d.cliente.cpfCnpj), true));
    if (d.cliente.fone?.trim()) blocos.push(par(rotulos.fone(), formatarFone(d.cliente.fone), true));
  }
  return blocos;
}

function codigoDeBarras(d: DadosVendaRecibo): Bloco[] {
  const serie = d.serie?.toString().trim();
  if (d.tipo !== 'dav' || !serie || d.serieId === null || d.serieId === undefined || d.documento === '') return [];
  return [espaco(1), { tipo: 'codigoBarras', dados: codigoDaVenda(d.serieId, d.documento) }];
}

/** The sale receipt: DAV ("DOCUMENTO AUXILIAR DE VENDA") or quote ("ORÇAMENTO"). */
export function cupomVenda(d: DadosVendaRecibo, ctx: ContextoRecibo): DocumentoImpresso {
  const w = ctx.colunas;
  const config = ctx.moeda ?? CONFIG_MOEDA_PADRAO;
  const orcamento = d.tipo === 'orcamento';
  const valores = d.imprimirValores !== false;
  const blocos: Bloco[] = [];
  const semSimbolo = (v: string | null | undefined) => formatarTotal(v, config, false);
  const moeda = d.moedaOperacao ?? null;
  const dinheiro = (v: string | null | undefined) => (moeda ? formatarEmMoedaOperacao(v, moeda) : formatarTotal(v, config));

  blocos.push(...cabecalhoEmpresa(d.empresa ?? ctx.empresa, w, ctx.logo));
  blocos.push(...blocoTitulo(orcamento ? t('recibo.venda.tituloOrcamento') : t('recibo.venda.tituloDav')));
  blocos.push(...paresDoDocumento(d, w));
  if (orcamento && d.validade) blocos.push(par(t('recibo.venda.validoAte'), dataBr(d.validade)));

  // Items
  blocos.push(faixa(t('recibo.venda.itens')));
  for (const item of d.itens) {
    let detalhe: string;
    let total: string;
    if (valores) {
      const partes = [`${formatarQuantidade(item.quantidade)} x ${formatarUnitario(item.valorUnitario, config, false)}`];
      const desconto = soma(item.desconto, item.descontoCashback);
      if (desconto.gt(0)) partes.push(t('recibo.venda.desc', { valor: semSimbolo(desconto.toFixed()) }));
      if (positivo(item.frete)) partes.push(t('recibo.venda.frete', { valor: semSimbolo(item.frete) }));
      if (positivo(item.outros)) partes.push(t('recibo.venda.outros', { valor: semSimbolo(item.outros) }));
      detalhe = partes.join('  ');
      total = semSimbolo(item.total);
    } else {
      detalhe = [formatarQuantidade(item.quantidade), item.unidade?.trim()].filter(Boolean).join(' ');
      total = '';
    }
    blocos.push({ tipo: 'item', codigo: String(item.produtoId), descricao: descricaoDoItem(item), detalhe, total });
    if (item.campanha?.descricao) {
      const validade = item.campanha.validade ? dataBr(item.campanha.validade) : '';
      blocos.push({
        tipo: 'texto',
        texto: validade
          ? t('recibo.venda.emCampanhaAte', { campanha: item.campanha.descricao, validade })
          : t('recibo.venda.emCampanha', { campanha: item.campanha.descricao }),
      });
    }
  }

  // Totals
  const tt = d.totais;
  blocos.push(separador('─'));
  if (!soma(tt.produtos).eq(soma(tt.total))) blocos.push(par(t('recibo.venda.totalProdutos'), dinheiro(tt.produtos), true));
  if (positivo(tt.desconto)) blocos.push(par(t('recibo.venda.totalDesconto'), dinheiro(tt.desconto), true));
  if (positivo(tt.frete)) blocos.push(par(t('recibo.venda.totalFrete'), dinheiro(tt.frete), true));
  if (positivo(tt.acrescimo)) blocos.push(par(t('recibo.venda.totalAcrescimo'), dinheiro(tt.acrescimo), true));
  if (orcamento) blocos.push(par(t('recibo.venda.totalOrcamento'), dinheiro(tt.total), true));
  else {
    blocos.push(par(t('recibo.venda.totalVenda'), dinheiro(tt.total), true));
    const entrada = soma(tt.entrada);
    if (entrada.gt(0) && entrada.lt(soma(tt.total))) blocos.push(par(t('recibo.venda.totalEntrada'), dinheiro(tt.entrada), true));
  }
  if (moeda) {
    blocos.push(
      par(t('recibo.venda.cambio'), t('recibo.venda.cambioValor', { simbolo: moeda.simbolo, cambio: formatarNumero(moeda.cambio, 2, 7) })),
      par(t('recibo.venda.totalMoedaEmpresa'), formatarTotal(tt.total, config), true),
    );
  }

  // Payments
  const pagamentos = orcamento ? [] : (d.pagamentos ?? []);
  const combinado = d.combinado ?? [];
  const entrega = !orcamento && positivo(d.receberNaEntrega);
  const caixa = !orcamento && positivo(d.aPagarNoCaixa);
  if (pagamentos.length > 0 || entrega || combinado.length > 0 || caixa) {
    blocos.push(faixa(orcamento ? t('recibo.venda.formaPagamentoProposta') : t('recibo.venda.formaPagamento')));
    for (const p of pagamentos) blocos.push(par(rotuloDoPagamento(p), dinheiro(p.valor)));
    if (entrega) blocos.push(par(t('recibo.venda.receberNaEntrega'), dinheiro(d.receberNaEntrega), true));
    for (const f of combinado) blocos.push(par(rotuloDoCombinado(f), dinheiro(f.valor)));
    if (caixa) blocos.push(par(t('recibo.venda.aPagarNoCaixa'), dinheiro(d.aPagarNoCaixa), true));
  }

  // Installments
  const parcelas = orcamento ? [] : (d.parcelas ?? []);
  if (parcelas.length > 0) {
    blocos.push(
      separador('─'),
      centro(d.prazo?.trim() ? t('recibo.venda.parcelasPrazo', { prazo: d.prazo.trim() }) : t('recibo.venda.parcelas')),
      separador('─'),
    );
    for (const p of parcelas)
      blocos.push(par(t('recibo.venda.parcela', { k: p.parcela, n: p.de, vencimento: dataBr(p.vencimento) }), dinheiro(p.valor)));
  }

  blocos.push(...observacao(d.observacao));
  blocos.push(...codigoDeBarras(d));
  blocos.push(...rodape());
  return { titulo: `cupom venda ${d.documento}`, blocos };
}

/** Exchange receipt: identifies the sale without items or values. */
export function comprovanteTroca(d: DadosVendaRecibo, ctx: ContextoRecibo): DocumentoImpresso {
  return {
    titulo: `comprovante troca ${d.documento}`,
    blocos: [
      ...cabecalhoEmpresa(d.empresa ?? ctx.empresa, ctx.colunas, ctx.logo),
      ...blocoTitulo(t('recibo.troca.titulo')),
      ...paresDoDocumento(d, ctx.colunas),
      ...codigoDeBarras(d),
      ...rodape(),
    ],
  };
}

/** Copies of the exchange receipt (0 to 20), each its own document. */
export function comprovantesTroca(d: DadosVendaRecibo, ctx: ContextoRecibo, vias: number): DocumentoImpresso[] {
  const n = Math.max(0, Math.min(20, Math.trunc(vias) || 0));
  return Array.from({ length: n }, () => comprovanteTroca(d, ctx));
}
