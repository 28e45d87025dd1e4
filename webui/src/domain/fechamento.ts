// Finishing a sale as pure data: sharing the closing adjustments over the lines, the
// closing-discount release requests, the closing record (titles, settlement,
// liquidations, instalments, change voucher, cashier record, header) and the
// document uploaded for the sale. The service reads the sale, calls these and writes.
import { CEM, Dec, ZERO, dec, r2, texto, type Numero } from './decimais';
import { formatarTotal, CONFIG_MOEDA_PADRAO, type ConfigMoeda } from './numeros';
import {
  complementoDoPagamento,
  meioDoPagamento,
  modalidadeTef,
  saldoDosPagamentos,
  tipoAcordado,
  tipoLiquidacao,
  MEIO,
  MEIOS_BOLETO,
  type Ajustes,
  type CambioMoeda,
  type Modo,
  type Pagamento,
  type PagamentoDe,
} from './pagamentos';

// --- adjustments over the lines -----------------------------------------------------

/**
 * Splits an amount in cents by weights: each eligible line gets floor(amount × w ÷ Σw)
 * (an even split when every weight is zero) and the last eligible line the rest.
 */
export function repartir(valor: Numero, pesos: Numero[], elegivel: boolean[]): string[] {
  const centavos = dec(valor).mul(CEM).toDecimalPlaces(0, Dec.ROUND_HALF_UP);
  const saida = pesos.map(() => ZERO);
  const idx = pesos.map((_, i) => i).filter((i) => elegivel[i]);
  if (idx.length === 0 || centavos.isZero()) return saida.map((x) => texto(x));
  const ws = idx.map((i) => Dec.max(dec(pesos[i]), ZERO));
  const soma = ws.reduce((s, w) => s.plus(w), ZERO);
  let dado = ZERO;
  idx.forEach((i, k) => {
    if (k === idx.length - 1) return;
    const parte = soma.isZero() ? centavos.div(idx.length).floor() : centavos.mul(ws[k]).div(soma).floor();
    saida[i] = parte;
    dado = dado.plus(parte);
  });
  saida[idx[idx.length - 1]] = centavos.minus(dado);
  return saida.map((c) => texto(c.div(CEM)));
}

export interface LinhaParaAjuste {
  total: Numero;
  promocional: boolean;
}

export interface Cotas {
  desconto: string;
  acrescimo: string;
  frete: string;
}

/** Discount over non-promotional lines, then surcharge and freight over all lines. */
export function distribuirAjustes(linhas: LinhaParaAjuste[], ajustes: Ajustes): Cotas[] {
  const totais = linhas.map((l) => dec(l.total));
  const desc = repartir(ajustes.desconto, totais, linhas.map((l) => !l.promocional));
  const aposDesc = totais.map((t, i) => t.minus(dec(desc[i])));
  const acr = repartir(ajustes.acrescimo, aposDesc, linhas.map(() => true));
  const aposAcr = aposDesc.map((t, i) => t.plus(dec(acr[i])));
  const fre = repartir(ajustes.frete, aposAcr, linhas.map(() => true));
  return linhas.map((_, i) => ({ desconto: desc[i], acrescimo: acr[i], frete: fre[i] }));
}

/** A line after its shares: discount moves from the total to `sub_desconto`, cashback follows. */
export function aplicarCotas(
  l: { total: Numero; sub_desconto: Numero; dados: Record<string, unknown> },
  c: Cotas,
): { total: string; sub_desconto: string; sub_outros: string; sub_frete: string; dados: Record<string, unknown>; vl_cashback: string | null; mudou: boolean } {
  const d = dec(c.desconto);
  const total = texto(r2(dec(l.total).minus(d)));
  const dados = { ...l.dados };
  let vlCashback: string | null = null;
  if (d.gt(0)) dados.descontoRodape = texto(d);
  else delete dados.descontoRodape;
  const cb = dados.cashback as { aliquota?: unknown; valor?: unknown } | undefined;
  if (cb && cb.aliquota !== undefined) {
    vlCashback = texto(r2(dec(total).mul(dec(cb.aliquota as Numero)).div(CEM)));
    dados.cashback = { ...cb, valor: vlCashback };
  }
  return {
    total,
    sub_desconto: texto(r2(dec(l.sub_desconto).plus(d))),
    sub_outros: texto(dec(c.acrescimo)),
    sub_frete: texto(dec(c.frete)),
    dados,
    vl_cashback: vlCashback,
    mudou: d.gt(0) || dec(c.acrescimo).gt(0) || dec(c.frete).gt(0),
  };
}

// --- closing-discount release -------------------------------------------------------

export interface LinhaParaLiberacao {
  quantidade: Numero;
  valor_unitario: Numero;
  total: Numero;
  promocional: boolean;
  tabela_id: number | null;
  dados: { descontoAplicado?: { origem?: string; valorOriginal?: string; novoValor?: string } | null };
}

export interface PedidoDeDesconto {
  tipo: 'desconto';
  tabelaId: number;
  percentual: string;
  referente: string;
  valores: { base: string; final: string; diferenca: string };
}

const REGRAS = new Set(['promocional', 'quantidade', 'clube', 'promocao', 'atacarejo']);

/** One `desconto` request per table that receives part of the closing discount D. */
export function pedidosDoDescontoDeFechamento(linhas: LinhaParaLiberacao[], d: Numero, tabelaDaVenda: number | null): PedidoDeDesconto[] {
  const D = dec(d);
  if (!D.gt(0)) return [];
  const consideradas = linhas.filter((l) => !REGRAS.has(String(l.dados.descontoAplicado?.origem ?? '')));
  const somaRecebe = consideradas.filter((l) => !l.promocional).reduce((s, l) => s.plus(dec(l.total)), ZERO);
  const porTabela = new Map<number, { base: Dec; desconto: Dec; recebe: boolean }>();
  for (const l of consideradas) {
    const tabela = l.tabela_id ?? tabelaDaVenda ?? 0;
    const da = l.dados.descontoAplicado;
    const ref = da?.origem === 'ctrl+a' && da.valorOriginal ? dec(da.valorOriginal) : dec(l.valor_unitario);
    const q = dec(l.quantidade);
    const operador = da?.origem === 'ctrl+a' && da.novoValor ? q.mul(ref.minus(dec(da.novoValor))) : ZERO;
    const cota = !l.promocional && somaRecebe.gt(0) ? D.mul(dec(l.total)).div(somaRecebe).toDecimalPlaces(7, Dec.ROUND_HALF_UP) : ZERO;
    const t = porTabela.get(tabela) ?? { base: ZERO, desconto: ZERO, recebe: false };
    t.base = t.base.plus(q.mul(ref));
    t.desconto = t.desconto.plus(operador).plus(cota);
    t.recebe ||= cota.gt(0);
    porTabela.set(tabela, t);
  }
  const saida: PedidoDeDesconto[] = [];
  for (const [tabelaId, t] of porTabela) {
    const base = r2(t.base);
    const desconto = r2(t.desconto);
    if (!t.recebe || !base.gt(0) || !desconto.gt(0)) continue;
    const pct = r2(desconto.div(base).toDecimalPlaces(10, Dec.ROUND_HALF_UP).mul(CEM));
    saida.push({
      tipo: 'desconto',
      tabelaId,
      percentual: pct.toFixed(2),
      referente: 'desconto no fechamento',
      valores: { base: base.toFixed(2), final: base.minus(desconto).toFixed(2), diferenca: desconto.toFixed(2) },
    });
  }
  return saida;
}

// --- the closing record -------------------------------------------------------------

export interface VendaParaFechar {
  hibridoId: number;
  pdvUuid: string;
  empresaId: number;
  pdvId: number;
  /** null = consumer. */
  clienteId: number | null;
  documento: number | null;
  serieId: number | null;
  serieTexto: string | null;
}

export interface LinhaFechada {
  total: Numero;
  sub_desconto: Numero;
  vl_custo: Numero;
  vl_cashback: Numero;
}

export interface EntradaDoFechamento {
  modo: Modo;
  venda: VendaParaFechar;
  linhas: LinhaFechada[];
  totalBruto: Numero;
  descontoLinhas: Numero;
  ajustes: Ajustes;
  totalAPagar: Numero;
  pagamentos: Pagamento[];
  receberNaEntrega: boolean;
  observacao: string | null;
  trocoContraVale: boolean;
  presente: boolean;
  orcamentoValidade?: string | null;
  caixaPdvUuid: string | null;
  contaCorrenteId: number | null;
  usuarioId: number;
  moedaEmpresaId: number | null;
  moedas: CambioMoeda[];
  moeda?: ConfigMoeda;
  /** Name of the crediário term chosen, if any. */
  prazoCrediario?: { id: number; descricao: string } | null;
  clienteNoCashback: boolean;
  /** TEF PIX account of the terminal: its id and current account. */
  contaTefPix?: { id: number; contaCorrenteId: number | null } | null;
  hoje: string;
  agora: string;
  versao: string;
  uuid: () => string;
}

type Reg = Record<string, unknown>;

export interface RegistroDoFechamento {
  cabecalho: Reg;
  financeiro: Reg[];
  financeiroBaixa: Reg | null;
  financeiroBaixaItens: Reg[];
  financeiroLiquidacao: Reg[];
  pagamento: Reg[];
  desdobramento: Reg[];
  valeCredito: Reg | null;
  caixaBalcao: Reg | null;
  /** Quote: the proposed forms stored in `dados.orcamento`. */
  orcamento: Reg | null;
  recebidoAgora: string;
  troco: string;
}

/** Title document text: series padded to 3, "-", number padded to 6 (only the number without series). */
export function documentoDoTitulo(serieTexto: string | null, documento: number | null): string {
  const n = String(documento ?? 0).padStart(6, '0');
  const s = (serieTexto ?? '').trim();
  return s ? `${s.padStart(3, '0')}-${n}` : n;
}

/** `codigooff` of a change voucher: series id (3) + terminal id (5) + document (6). */
export function codigoDoContraVale(serieId: number | null, pdvId: number, documento: number | null): string {
  return `${String(serieId ?? 0).padStart(3, '0')}${String(pdvId).padStart(5, '0')}${String(documento ?? 0).padStart(6, '0')}`;
}

export interface MeioRanqueado {
  meio_pagamento_id: number;
  valor: string;
}

/** Means ranked by received sum (change negative on cash), then with the crediário. */
export function ranquearMeios(pagamentos: Pagamento[], trocoEmDinheiro: Numero): { caixa: MeioRanqueado[]; todos: MeioRanqueado[] } {
  const somas = new Map<number, Dec>();
  const somar = (m: number, v: Dec) => somas.set(m, (somas.get(m) ?? ZERO).plus(v));
  for (const p of pagamentos) {
    if (p.tipo === 'crediario' || p.tipo === 'intencao') continue;
    somar(meioDoPagamento(p)!, dec(p.valor));
  }
  if (dec(trocoEmDinheiro).gt(0)) somar(MEIO.dinheiro, dec(trocoEmDinheiro).neg());
  const ordenar = () =>
    [...somas.entries()]
      .filter(([, v]) => v.gt(0))
      .sort((a, b) => b[1].comparedTo(a[1]))
      .map(([m, v]) => ({ meio_pagamento_id: m, valor: texto(r2(v)) }));
  const caixa = ordenar();
  for (const p of pagamentos) if (p.tipo === 'crediario') somar(meioDoPagamento(p)!, dec(p.valor));
  return { caixa, todos: ordenar() };
}

const LIQUIDACAO_VAZIA: Reg = {
  cartao_bandeira_id: null,
  bandeira_id: null,
  cartao_parcela: null,
  cartao_nsu: null,
  cartao_autorizacao: null,
  tef: false,
  bandeira_nome: null,
  tef_autorizacao: null,
  tef_cnpj_adquirente: null,
  complementar: null,
  conta_corrente_id: null,
  cheque_pessoa_id: null,
  cheque_numero: null,
  chequebanco: null,
  cheque_agencia: null,
  cheque_agencia_digito: null,
  cheque_conta: null,
  cheque_conta_digito: null,
  cheque_emitente: null,
  cheque_cpf_cnpj: null,
  cheque_vencimento: null,
  vale_id: null,
  codigo_vale_presente: null,
};

function acordados(pagamentos: Pagamento[]): Reg[] {
  return pagamentos
    .filter((p): p is PagamentoDe<'intencao'> => p.tipo === 'intencao')
    .map((p) => {
      const r: Reg = { tipo: tipoAcordado(p.forma), valor: dec(p.valor).toNumber() };
      if ((p.forma === 'credito' || p.forma === 'cheque') && p.parcelas > 1) r.vezes = p.parcelas;
      return r;
    });
}

/** Builds every record a finished sale carries. */
export function montarFechamento(e: EntradaDoFechamento): RegistroDoFechamento {
  const moeda = e.moeda ?? CONFIG_MOEDA_PADRAO;
  const v = e.venda;
  const total = dec(e.totalAPagar);
  const pagamentos = e.pagamentos.filter((p) => dec(p.valor).gt(0));
  const saldo = saldoDosPagamentos(total, pagamentos);
  const troco = dec(saldo.troco);
  const pessoaId = v.clienteId ?? 1;
  const custo = r2(e.linhas.reduce((s, l) => s.plus(dec(l.vl_custo)), ZERO));
  const lucro = r2(e.linhas.reduce((s, l) => s.plus(dec(l.total).minus(dec(l.vl_custo))), ZERO));
  const cabecalhoBase: Reg = {
    status: 'salva',
    total_produtos: texto(r2(dec(e.totalBruto))),
    total_desconto: texto(r2(dec(e.descontoLinhas).plus(dec(e.ajustes.desconto)))),
    total_frete: texto(r2(dec(e.ajustes.frete))),
    total_outras_despesas: texto(r2(dec(e.ajustes.acrescimo))),
    total_nota: texto(r2(total)),
    total_custo: texto(custo),
    total_lucro: texto(lucro),
    presente: e.presente,
    data_emissao: e.agora,
    data_saida: e.hoje,
    aplicar_st: true,
    versao_pdv: e.versao,
  };
  const vazio = { financeiro: [], financeiroBaixa: null, financeiroBaixaItens: [], financeiroLiquidacao: [], pagamento: [], desdobramento: [], valeCredito: null, caixaBalcao: null };

  if (e.modo === 'orcamento') {
    const orcamento = { acordado: acordados(pagamentos) };
    return {
      ...vazio,
      cabecalho: {
        ...cabecalhoBase,
        total_entrada: '0',
        t_cashback: '0',
        prazo_id: 1,
        meio_pagamento_id: 1,
        meio_pagamentos: [],
        orcamento_validade: e.orcamentoValidade ?? null,
        dados_adicionais: e.observacao?.trim() || null,
        contra_vale_off: null,
      },
      orcamento,
      recebidoAgora: '0',
      troco: '0',
    };
  }

  const crediarios = pagamentos.filter((p): p is PagamentoDe<'crediario'> => p.tipo === 'crediario');
  const valorCrediario = crediarios.reduce((s, p) => s.plus(dec(p.valor)), ZERO);
  const intencoes = pagamentos.filter((p) => p.tipo === 'intencao').reduce((s, p) => s.plus(dec(p.valor)), ZERO);
  const naEntrega = e.receberNaEntrega ? dec(saldo.falta) : ZERO;
  const h = r2(total.minus(valorCrediario).minus(naEntrega.plus(intencoes)));
  const contraVale = e.trocoContraVale && troco.gt(0);
  const ranking = ranquearMeios(pagamentos, contraVale ? 0 : troco);
  const principalCaixa = ranking.caixa[0]?.meio_pagamento_id ?? MEIO.padrao;
  const principal = ranking.todos[0]?.meio_pagamento_id ?? MEIO.padrao;
  const documento = documentoDoTitulo(v.serieTexto, v.documento);
  const comum: Reg = {
    empresa_id: v.empresaId,
    pessoa_id: pessoaId,
    pdv_id: v.pdvId,
    carteira_id: 1,
    centro_custo_id: 1,
    documento,
    tipo_conta: 'C',
    origem: 'venda',
    juros_modelo: 'P',
  };

  const financeiro: Reg[] = [];
  let pago: Reg | null = null;
  if (h.gt(0)) {
    pago = {
      pdv_uuid: e.uuid(),
      ...comum,
      meio_pagamento_id: principalCaixa,
      boleto_configuracao_id: null,
      parcela: 1,
      parcelas: 1,
      data_emissao: e.hoje,
      vencimento: e.hoje,
      valor: texto(h),
      valor_original: texto(h),
      status: 'P',
    };
    financeiro.push(pago);
  }
  const desdobramento: Reg[] = [];
  for (const c of crediarios) {
    const meio = meioDoPagamento(c)!;
    const n = c.parcelas.length;
    for (const parc of c.parcelas) {
      financeiro.push({
        pdv_uuid: e.uuid(),
        ...comum,
        meio_pagamento_id: meio,
        boleto_configuracao_id: (MEIOS_BOLETO as readonly number[]).includes(meio) ? (c.boletoConfiguracaoId ?? null) : null,
        parcela: parc.parcela,
        parcelas: n,
        data_emissao: e.hoje,
        vencimento: parc.vencimento,
        valor: texto(r2(dec(parc.valor))),
        valor_original: texto(r2(dec(parc.valor))),
        status: 'A',
      });
      desdobramento.push({ pdv_uuid: e.uuid(), parcela: parc.parcela, documento, vencimento: parc.vencimento, valor: texto(r2(dec(parc.valor))) });
    }
  }

  let baixa: Reg | null = null;
  const baixaItens: Reg[] = [];
  if (pago) {
    baixa = {
      pdv_uuid: e.uuid(),
      pdv_id: v.pdvId,
      caixa_pdv_uuid: e.caixaPdvUuid,
      conta_corrente_id: e.contaCorrenteId,
      pessoa_id: pessoaId,
      usuario_id: e.usuarioId,
      tipo_registro: 'venda',
      tipo_movimento: 'C',
      ativo: true,
      data_quitacao: e.hoje,
      data_compensacao: e.hoje,
    };
    baixaItens.push({
      pdv_uuid: e.uuid(),
      financeiro_pdv_uuid: pago.pdv_uuid,
      financeiro_baixa_pdv_uuid: baixa.pdv_uuid,
      valor_original: texto(h),
      valor_pagar: texto(h),
      valor_pago: texto(h),
      valor_multa: '0',
      valor_juros: '0',
      valor_desconto: '0',
      valor_pendente: '0',
      ativo: true,
    });
  }

  const ctxComp = { moedas: e.moedas, simbolo: moeda.simbolo, moedaEmpresaId: e.moedaEmpresaId };
  const liquidacao: Reg[] = [];
  const pagamentoRows: Reg[] = [];
  const linhaDe = (p: Pagamento, extra: Reg): Reg => ({
    pdv_uuid: e.uuid(),
    financeiro_baixa_pdv_uuid: baixa?.pdv_uuid ?? null,
    pdv_id: v.pdvId,
    moeda_id: e.moedaEmpresaId,
    complemento: complementoDoPagamento(p, ctxComp),
    tipo_liquidacao: tipoLiquidacao(p),
    valor: texto(r2(dec(p.valor))),
    ...LIQUIDACAO_VAZIA,
    ...extra,
  });
  let primeiroDinheiro = true;
  for (const p of pagamentos) {
    const rows: Reg[] = [];
    switch (p.tipo) {
      case 'dinheiro': {
        const estrangeira = p.moedaId !== null && p.moedaId !== undefined && p.moedaId !== e.moedaEmpresaId;
        rows.push(linhaDe(p, estrangeira ? { moeda_id: p.moedaId } : {}));
        if (primeiroDinheiro && troco.gt(0) && !contraVale)
          rows.push({ ...linhaDe(p, {}), tipo_liquidacao: 'troco', valor: texto(troco.neg()), complemento: null });
        primeiroDinheiro = false;
        break;
      }
      case 'pix':
        rows.push(linhaDe(p, { cartao_bandeira_id: p.pixId }));
        break;
      case 'cartao':
        rows.push(
          linhaDe(p, {
            cartao_bandeira_id: p.bandeiraId,
            bandeira_id: p.bandeiraId,
            cartao_parcela: p.parcelas,
            cartao_nsu: p.nsu?.trim() || null,
            cartao_autorizacao: p.autorizacao?.trim() || null,
          }),
        );
        break;
      case 'tef': {
        const t = p.transacao;
        const pix = modalidadeTef(t) === 'pix';
        rows.push(
          linhaDe(p, {
            cartao_parcela: Number(t.parcelas ?? 1) || 1,
            cartao_nsu: t.nsu ?? null,
            cartao_autorizacao: t.autorizacao ?? null,
            tef: true,
            bandeira_nome: t.bandeira ?? t.rede ?? null,
            tef_autorizacao: t.autorizacao ?? null,
            tef_cnpj_adquirente: String(t.cnpjRede ?? t.cnpj_adquirente ?? '').replace(/\D/g, '') || null,
            // the client's whole answer, with who answered it and under which number
            complementar:
              t.resposta && typeof t.resposta === 'object'
                ? { ...(t.resposta as Record<string, unknown>), fornecedor: t.fornecedor ?? null, identificador: t.identificador ?? null }
                : { ...t, provedor: t.provedor ?? null, pedido: p.pedido },
            ...(pix && e.contaTefPix ? { cartao_bandeira_id: e.contaTefPix.id, conta_corrente_id: e.contaTefPix.contaCorrenteId } : {}),
          }),
        );
        break;
      }
      case 'cheque':
        rows.push(
          linhaDe(p, {
            cheque_pessoa_id: pessoaId,
            cheque_numero: p.cheque.numero,
            chequebanco: p.cheque.banco,
            cheque_agencia: p.cheque.agencia,
            cheque_agencia_digito: p.cheque.agencia_digito || null,
            cheque_conta: p.cheque.conta,
            cheque_conta_digito: p.cheque.conta_digito || null,
            cheque_emitente: p.cheque.emitente,
            cheque_cpf_cnpj: p.cheque.cpf_cnpj.replace(/[^\dA-Za-z]/g, ''),
            cheque_vencimento: p.cheque.vencimento,
          }),
        );
        break;
      case 'vale':
        rows.push(linhaDe(p, { vale_id: p.valeId }));
        break;
      case 'valePresente':
        rows.push(linhaDe(p, { vale_id: p.valeId, codigo_vale_presente: p.codigo }));
        break;
      default:
        break;
    }
    for (const r of rows) {
      liquidacao.push(r);
      pagamentoRows.push({
        pdv_uuid: e.uuid(),
        tipo_liquidacao: r.tipo_liquidacao,
        valor: r.valor,
        complemento: r.complemento,
        vale_credito_id: r.tipo_liquidacao === 'vale' ? r.vale_id : null,
        vale_credito_compensado: false,
      });
    }
  }
  if (crediarios.length > 0) {
    const soma = crediarios.reduce((s, c) => s.plus(c.parcelas.reduce((x, p) => x.plus(dec(p.valor)), ZERO)), ZERO);
    pagamentoRows.push({
      pdv_uuid: e.uuid(),
      tipo_liquidacao: 'crediario',
      valor: texto(r2(soma)),
      complemento: complementoDoPagamento(crediarios[0], ctxComp),
      vale_credito_id: null,
      vale_credito_compensado: false,
    });
  }

  const valeCredito: Reg | null = contraVale
    ? {
        pdv_uuid: e.uuid(),
        codigooff: codigoDoContraVale(v.serieId, v.pdvId, v.documento),
        valor: texto(troco),
        dataemissao: e.agora,
        referente: `Vale Venda N. ${v.documento ?? ''}`,
        status: 'P',
        origem: 'venda',
        empresa_id: v.empresaId,
        pessoa_id: pessoaId,
      }
    : null;

  const aReceber = naEntrega.plus(intencoes);
  const caixaBalcao: Reg | null = aReceber.gt(0)
    ? {
        pdv_uuid: e.uuid(),
        pdv_id: v.pdvId,
        valor: texto(r2(aReceber)),
        delivery: naEntrega.gt(0),
        edicao: false,
        obs: e.observacao?.trim() || null,
        dados: { acordado: acordados(pagamentos) },
      }
    : null;

  const obs = e.observacao?.trim() ?? '';
  const adicionais = naEntrega.gt(0)
    ? [obs, `Restante a receber na entrega: ${formatarTotal(naEntrega, moeda)}`].filter(Boolean).join('\n')
    : obs || null;
  const cashback = e.clienteNoCashback ? r2(e.linhas.reduce((s, l) => s.plus(dec(l.vl_cashback)), ZERO)) : ZERO;

  return {
    cabecalho: {
      ...cabecalhoBase,
      total_entrada: texto(Dec.max(h, ZERO)),
      t_cashback: texto(cashback),
      prazo_id: crediarios[0]?.prazoId ?? 1,
      meio_pagamento_id: principal,
      meio_pagamentos: ranking.todos,
      dados_adicionais: adicionais,
      contra_vale_off: valeCredito ? valeCredito.codigooff : null,
    },
    financeiro,
    financeiroBaixa: baixa,
    financeiroBaixaItens: baixaItens,
    financeiroLiquidacao: liquidacao,
    pagamento: pagamentoRows,
    desdobramento,
    valeCredito,
    caixaBalcao,
    orcamento: null,
    recebidoAgora: texto(Dec.max(h, ZERO)),
    troco: texto(troco),
  };
}

// --- the uploaded document ----------------------------------------------------------

const COLUNAS_JSON = ['dados'];

function semJsonTexto(linha: Reg): Reg {
  const saida: Reg = { ...linha };
  for (const c of COLUNAS_JSON) {
    const v = saida[c];
    if (typeof v === 'string') {
      try {
        saida[c] = JSON.parse(v);
      } catch {
        saida[c] = {};
      }
    }
  }
  return saida;
}

export interface EntradaDoDocumento {
  /** The sale row as read back after the header update. */
  venda: Reg;
  /** The closing header (values the local table may not hold still travel). */
  cabecalho: Reg;
  modelo: number | null;
  /** Line rows read back, in sequence order, with the fields the closing computed. */
  itens: Reg[];
  registro: RegistroDoFechamento;
  caixaPdvUuid: string | null;
}

/** The "venda" document of the outbox. */
export function documentoDaVenda(e: EntradaDoDocumento): Reg {
  const { meio_pagamento_id: _m, ...venda } = { ...semJsonTexto(e.venda), ...e.cabecalho };
  const r = e.registro;
  const serieId = venda.serie_id;
  const doc: Reg = {
    ...venda,
    modelo: e.modelo,
    caixa_pdv_uuid: e.caixaPdvUuid,
    serie_fiscal: serieId !== null && serieId !== undefined ? { id: serieId, documento: venda.documento ?? null } : null,
    itens: e.itens.map(semJsonTexto),
    financeiro: r.financeiro,
    financeiroBaixa: r.financeiroBaixa ? [r.financeiroBaixa] : [],
    financeiroBaixaItens: r.financeiroBaixaItens,
    financeiroLiquidacao: r.financeiroLiquidacao,
    caixaBalcao: r.caixaBalcao,
    pagamento: r.pagamento,
    desdobramento: r.desdobramento,
  };
  if (r.valeCredito) doc.valeCredito = r.valeCredito;
  return doc;
}

// --- raffle -------------------------------------------------------------------------

export interface Sorteio {
  id: number;
  descricao: string;
  compraMinima: Numero;
  canais: number[];
}

/** Coupons a sale earns: floor(total ÷ minimum); none for quotes or a channel outside the raffle's. */
export function cuponsDoSorteio(s: Sorteio | null, c: { total: Numero; orcamento: boolean; canalVendaId: number | null; dav: boolean }): number {
  if (!s || c.orcamento) return 0;
  const minimo = dec(s.compraMinima);
  if (!minimo.gt(0)) return 0;
  if (s.canais.length > 0 && !(c.dav && c.canalVendaId !== null && s.canais.includes(c.canalVendaId))) return 0;
  return dec(c.total).div(minimo).floor().toNumber();
}
