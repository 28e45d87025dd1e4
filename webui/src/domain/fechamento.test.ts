import { describe, expect, test } from 'vitest';
import {
  aplicarCotas,
  codigoDoContraVale,
  cuponsDoSorteio,
  distribuirAjustes,
  documentoDaVenda,
  documentoDoTitulo,
  montarFechamento,
  pedidosDoDescontoDeFechamento,
  ranquearMeios,
  repartir,
  type EntradaDoFechamento,
} from './fechamento';
import type { Pagamento } from './pagamentos';

describe('sharing the closing adjustments over the lines', () => {
  const l = (total: string, promocional = false) => ({ total, promocional });
  test.each<[string, ReturnType<typeof l>[], object, string[][]]>([
    ['10.00 over 30/30/40', [l('30'), l('30'), l('40')], { desconto: '10', acrescimo: '0', frete: '0' }, [['3', '0', '0'], ['3', '0', '0'], ['4', '0', '0']]],
    ['10.01: the last line takes the extra cent', [l('30'), l('30'), l('40')], { desconto: '10.01', acrescimo: '0', frete: '0' }, [['3', '0', '0'], ['3', '0', '0'], ['4.01', '0', '0']]],
    ['promotional lines take no discount', [l('50'), l('50', true)], { desconto: '5', acrescimo: '0', frete: '0' }, [['5', '0', '0'], ['0', '0', '0']]],
    [
      'surcharge on totals after discount, freight after both',
      [l('30'), l('70', true)],
      { desconto: '10', acrescimo: '9', frete: '10' },
      // after discount 20/70 → surcharge 2/7; after surcharge 22/77 → freight floor(1000×22/99)=222
      [['10', '2', '2.22'], ['0', '7', '7.78']],
    ],
    ['all weights zero: even split', [l('0'), l('0'), l('0')], { desconto: '0', acrescimo: '0', frete: '0.10' }, [['0', '0', '0.03'], ['0', '0', '0.03'], ['0', '0', '0.04']]],
  ])('%s', (_, linhas, ajustes, esperado) =>
    expect(distribuirAjustes(linhas, ajustes as never).map((c) => [c.desconto, c.acrescimo, c.frete])).toEqual(esperado),
  );
  test('nobody eligible gets nothing', () => expect(repartir('5', ['10'], [false])).toEqual(['0']));
  test('a line after its shares', () => {
    const r = aplicarCotas({ total: '40.00', sub_desconto: '2.00', dados: { cashback: { aliquota: '2', valor: '0.80' } } }, { desconto: '4', acrescimo: '1', frete: '0.5' });
    expect(r).toEqual({
      total: '36',
      sub_desconto: '6',
      sub_outros: '1',
      sub_frete: '0.5',
      dados: { cashback: { aliquota: '2', valor: '0.72' }, descontoRodape: '4' },
      vl_cashback: '0.72',
      mudou: true,
    });
  });
});

describe('closing-discount release requests', () => {
  const linha = (o: object) => ({ quantidade: '1', valor_unitario: '50', total: '50', promocional: false, tabela_id: 1, dados: {}, ...o });
  test('one request per table receiving a share, combining manual prices', () => {
    const r = pedidosDoDescontoDeFechamento(
      [
        linha({}),
        linha({ tabela_id: null }),
        // manual price 40 on a reference of 50: promotional, takes no closing share
        linha({ tabela_id: 2, valor_unitario: '50', total: '40', promocional: true, dados: { descontoAplicado: { origem: 'ctrl+a', valorOriginal: '50', novoValor: '40' } } }),
        linha({ tabela_id: 3, dados: { descontoAplicado: { origem: 'clube' } } }),
      ],
      '10',
      1,
    );
    expect(r).toEqual([
      { tipo: 'desconto', tabelaId: 1, percentual: '10.00', referente: 'desconto no fechamento', valores: { base: '100.00', final: '90.00', diferenca: '10.00' } },
    ]);
  });
  test('no discount, no request', () => expect(pedidosDoDescontoDeFechamento([linha({})], '0', 1)).toEqual([]));
});

describe('means ranking and codes', () => {
  test('change is negative on cash; crediário joins the second ranking', () => {
    const pags: Pagamento[] = [
      { tipo: 'dinheiro', valor: '60' },
      { tipo: 'pix', valor: '30', pixId: 1, conta: 'X' },
      { tipo: 'crediario', valor: '100', prazoId: 2, condicao: 'C', parcelas: [], meioPagamentoId: 51, entradaMinima: '0' },
    ];
    expect(ranquearMeios(pags, '40')).toEqual({
      caixa: [{ meio_pagamento_id: 9, valor: '30' }, { meio_pagamento_id: 19, valor: '20' }],
      todos: [{ meio_pagamento_id: 51, valor: '100' }, { meio_pagamento_id: 9, valor: '30' }, { meio_pagamento_id: 19, valor: '20' }],
    });
  });
  test.each([
    ['1', 42, '001-000042'],
    ['', 42, '000042'],
    [null, 1234567, '1234567'],
  ])('title document of series %s number %s', (s, n, r) => expect(documentoDoTitulo(s, n)).toBe(r));
  test('change voucher code', () => expect(codigoDoContraVale(7, 12, 345)).toBe('00700012000345'));
});

function entrada(o: Partial<EntradaDoFechamento>): EntradaDoFechamento {
  let n = 0;
  return {
    modo: 'recebimento',
    venda: { hibridoId: 11, pdvUuid: 'venda-uuid', empresaId: 1, pdvId: 3, clienteId: 25, documento: 42, serieId: 7, serieTexto: '1' },
    linhas: [
      { total: '60', sub_desconto: '0', vl_custo: '30', vl_cashback: '1.20' },
      { total: '40', sub_desconto: '0', vl_custo: '25.50', vl_cashback: '0.80' },
    ],
    totalBruto: '100',
    descontoLinhas: '0',
    ajustes: { desconto: '0', acrescimo: '0', frete: '0' },
    totalAPagar: '100.00',
    pagamentos: [{ tipo: 'dinheiro', valor: '150.00' }],
    receberNaEntrega: false,
    observacao: null,
    trocoContraVale: false,
    presente: false,
    caixaPdvUuid: 'caixa-uuid',
    contaCorrenteId: 1,
    usuarioId: 2,
    moedaEmpresaId: 1,
    moedas: [],
    clienteNoCashback: true,
    hoje: '2026-02-10',
    agora: '2026-02-10T14:30:00.000Z',
    versao: '1.26.818-beta.8',
    uuid: () => `u${++n}`,
    ...o,
  };
}

describe('the closing record, worked example: total 100.00 paid with 150.00 cash', () => {
  const r = montarFechamento(entrada({}));
  const nulos = {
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
  test('one paid title of 100.00', () =>
    expect(r.financeiro).toEqual([
      {
        pdv_uuid: 'u1',
        empresa_id: 1,
        pessoa_id: 25,
        pdv_id: 3,
        carteira_id: 1,
        centro_custo_id: 1,
        documento: '001-000042',
        tipo_conta: 'C',
        origem: 'venda',
        juros_modelo: 'P',
        meio_pagamento_id: 19,
        boleto_configuracao_id: null,
        parcela: 1,
        parcelas: 1,
        data_emissao: '2026-02-10',
        vencimento: '2026-02-10',
        valor: '100',
        valor_original: '100',
        status: 'P',
      },
    ]));
  test('settlement and its item', () => {
    expect(r.financeiroBaixa).toEqual({
      pdv_uuid: 'u2',
      pdv_id: 3,
      caixa_pdv_uuid: 'caixa-uuid',
      conta_corrente_id: 1,
      pessoa_id: 25,
      usuario_id: 2,
      tipo_registro: 'venda',
      tipo_movimento: 'C',
      ativo: true,
      data_quitacao: '2026-02-10',
      data_compensacao: '2026-02-10',
    });
    expect(r.financeiroBaixaItens).toEqual([
      {
        pdv_uuid: 'u3',
        financeiro_pdv_uuid: 'u1',
        financeiro_baixa_pdv_uuid: 'u2',
        valor_original: '100',
        valor_pagar: '100',
        valor_pago: '100',
        valor_multa: '0',
        valor_juros: '0',
        valor_desconto: '0',
        valor_pendente: '0',
        ativo: true,
      },
    ]);
  });
  test('liquidations: efetivo 150.00 and troco −50.00, each with a payment row', () => {
    const base = { financeiro_baixa_pdv_uuid: 'u2', pdv_id: 3, moeda_id: 1, ...nulos };
    expect(r.financeiroLiquidacao).toEqual([
      { pdv_uuid: 'u4', ...base, complemento: null, tipo_liquidacao: 'efetivo', valor: '150' },
      { pdv_uuid: 'u5', ...base, complemento: null, tipo_liquidacao: 'troco', valor: '-50' },
    ]);
    expect(r.pagamento).toEqual([
      { pdv_uuid: 'u6', tipo_liquidacao: 'efetivo', valor: '150', complemento: null, vale_credito_id: null, vale_credito_compensado: false },
      { pdv_uuid: 'u7', tipo_liquidacao: 'troco', valor: '-50', complemento: null, vale_credito_id: null, vale_credito_compensado: false },
    ]);
    expect([r.desdobramento, r.valeCredito, r.caixaBalcao, r.troco]).toEqual([[], null, null, '50']);
  });
  test('header', () =>
    expect(r.cabecalho).toEqual({
      status: 'salva',
      total_produtos: '100',
      total_desconto: '0',
      total_frete: '0',
      total_outras_despesas: '0',
      total_nota: '100',
      total_custo: '55.5',
      total_lucro: '44.5',
      presente: false,
      data_emissao: '2026-02-10T14:30:00.000Z',
      data_saida: '2026-02-10',
      aplicar_st: true,
      versao_pdv: '1.26.818-beta.8',
      total_entrada: '100',
      t_cashback: '2',
      prazo_id: 1,
      meio_pagamento_id: 19,
      meio_pagamentos: [{ meio_pagamento_id: 19, valor: '100' }],
      dados_adicionais: null,
      contra_vale_off: null,
    }));

  test('the uploaded document, field by field', () => {
    const doc = documentoDaVenda({
      venda: { hibrido_id: 11, pdv_uuid: 'venda-uuid', status: 'andamento', serie_id: 7, documento: 42, meio_pagamento_id: 19, dados: '{"liberacoes":[]}' },
      cabecalho: r.cabecalho,
      modelo: 3,
      itens: [{ pdv_uuid: 'i1', dados: '{"x":1}' }, { pdv_uuid: 'i2', dados: 'não é json' }],
      registro: r,
      caixaPdvUuid: 'caixa-uuid',
    });
    expect(Object.keys(doc)).not.toContain('meio_pagamento_id');
    expect(doc).toMatchObject({
      hibrido_id: 11,
      pdv_uuid: 'venda-uuid',
      status: 'salva',
      modelo: 3,
      dados: { liberacoes: [] },
      caixa_pdv_uuid: 'caixa-uuid',
      serie_fiscal: { id: 7, documento: 42 },
      itens: [{ pdv_uuid: 'i1', dados: { x: 1 } }, { pdv_uuid: 'i2', dados: {} }],
      financeiro: r.financeiro,
      financeiroBaixa: [r.financeiroBaixa],
      financeiroBaixaItens: r.financeiroBaixaItens,
      financeiroLiquidacao: r.financeiroLiquidacao,
      caixaBalcao: null,
      pagamento: r.pagamento,
      desdobramento: [],
      total_entrada: '100',
    });
    expect('valeCredito' in doc).toBe(false);
  });
});

describe('other closings', () => {
  const cheque = { banco: '341', agencia: '1234', agencia_digito: '5', conta: '99887', conta_digito: '0', emitente: 'MARIA SOUZA', cpf_cnpj: '123.456.789-09', numero: '000321', vencimento: '2026-03-10' };
  test('split over PIX, cheque and crediário', () => {
    const r = montarFechamento(
      entrada({
        totalAPagar: '300.00',
        pagamentos: [
          { tipo: 'pix', valor: '50', pixId: 2, conta: 'PIX SICOOB' },
          { tipo: 'cheque', valor: '100', cheque },
          {
            tipo: 'crediario',
            valor: '150',
            prazoId: 2,
            condicao: 'CREDIARIO 30/60/90',
            meioPagamentoId: 51,
            entradaMinima: '0',
            parcelas: [
              { parcela: 1, vencimento: '2026-03-12', valor: '50' },
              { parcela: 2, vencimento: '2026-04-11', valor: '50' },
              { parcela: 3, vencimento: '2026-05-11', valor: '50' },
            ],
          },
        ],
      }),
    );
    expect(r.recebidoAgora).toBe('150');
    expect(r.financeiro.map((f) => [f.status, f.meio_pagamento_id, f.parcela, f.parcelas, f.valor, f.vencimento])).toEqual([
      ['P', 3, 1, 1, '150', '2026-02-10'],
      ['A', 51, 1, 3, '50', '2026-03-12'],
      ['A', 51, 2, 3, '50', '2026-04-11'],
      ['A', 51, 3, 3, '50', '2026-05-11'],
    ]);
    expect(r.financeiroLiquidacao.map((l) => [l.tipo_liquidacao, l.valor, l.complemento, l.cartao_bandeira_id, l.cheque_numero, l.cheque_pessoa_id, l.cheque_cpf_cnpj])).toEqual([
      ['pix', '50', 'PIX SICOOB', 2, null, null, null],
      ['cheque', '100', '341 · 000321', null, '000321', 25, '12345678909'],
    ]);
    expect(r.pagamento.map((p) => [p.tipo_liquidacao, p.valor, p.complemento])).toEqual([
      ['pix', '50', 'PIX SICOOB'],
      ['cheque', '100', '341 · 000321'],
      ['crediario', '150', 'CREDIARIO 30/60/90'],
    ]);
    expect(r.desdobramento.map((d) => [d.documento, d.vencimento, d.valor])).toEqual([
      ['001-000042', '2026-03-12', '50'],
      ['001-000042', '2026-04-11', '50'],
      ['001-000042', '2026-05-11', '50'],
    ]);
    expect(r.cabecalho).toMatchObject({ prazo_id: 2, meio_pagamento_id: 51, total_entrada: '150', meio_pagamentos: [{ meio_pagamento_id: 51, valor: '150' }, { meio_pagamento_id: 3, valor: '100' }, { meio_pagamento_id: 9, valor: '50' }] });
  });

  test('card 110 on 100 with change as a voucher: no troco row, a 10.00 voucher', () => {
    const r = montarFechamento(
      entrada({ trocoContraVale: true, pagamentos: [{ tipo: 'cartao', valor: '110', modalidade: 'credito', bandeiraId: 1, bandeira: 'VISA', parcelas: 2, nsu: ' 123 ', autorizacao: 'A9' }] }),
    );
    expect(r.financeiroLiquidacao.map((l) => [l.tipo_liquidacao, l.valor, l.complemento, l.cartao_bandeira_id, l.bandeira_id, l.cartao_parcela, l.cartao_nsu, l.cartao_autorizacao])).toEqual([
      ['credito', '110', 'VISA Crédito 2x R$ 55,00', 1, 1, 2, '123', 'A9'],
    ]);
    expect(r.valeCredito).toEqual({
      pdv_uuid: expect.any(String),
      codigooff: '00700003000042',
      valor: '10',
      dataemissao: '2026-02-10T14:30:00.000Z',
      referente: 'Vale Venda N. 42',
      status: 'P',
      origem: 'venda',
      empresa_id: 1,
      pessoa_id: 25,
    });
    expect(r.cabecalho.contra_vale_off).toBe('00700003000042');
  });

  test('counter intention: nothing received, the cashier record holds what was agreed', () => {
    const r = montarFechamento(
      entrada({
        modo: 'intencao',
        observacao: 'entregar à tarde',
        pagamentos: [
          { tipo: 'intencao', valor: '70', forma: 'credito', parcelas: 3 },
          { tipo: 'intencao', valor: '30', forma: 'dinheiro', parcelas: 1 },
        ],
      }),
    );
    expect([r.financeiro, r.financeiroBaixa, r.financeiroLiquidacao, r.pagamento, r.recebidoAgora]).toEqual([[], null, [], [], '0']);
    expect(r.caixaBalcao).toEqual({
      pdv_uuid: 'u1',
      pdv_id: 3,
      valor: '100',
      delivery: false,
      edicao: false,
      obs: 'entregar à tarde',
      dados: { acordado: [{ tipo: 'credito', valor: 70, vezes: 3 }, { tipo: 'efetivo', valor: 30 }] },
    });
    expect(r.cabecalho).toMatchObject({ total_entrada: '0', meio_pagamento_id: 1, meio_pagamentos: [] });
  });

  test('receive on delivery: the rest goes to the cashier and to the observation', () => {
    const r = montarFechamento(entrada({ receberNaEntrega: true, observacao: 'Portão azul', pagamentos: [{ tipo: 'dinheiro', valor: '40' }] }));
    expect(r.recebidoAgora).toBe('40');
    expect(r.caixaBalcao).toMatchObject({ valor: '60', delivery: true, obs: 'Portão azul', dados: { acordado: [] } });
    expect(r.cabecalho.dados_adicionais).toBe('Portão azul\nRestante a receber na entrega: R$ 60,00');
  });

  test('quote: only the proposed forms, nothing financial', () => {
    const r = montarFechamento(entrada({ modo: 'orcamento', orcamentoValidade: '2026-02-17', pagamentos: [{ tipo: 'intencao', valor: '100', forma: 'pix', parcelas: 1 }] }));
    expect([r.financeiro, r.financeiroBaixa, r.financeiroLiquidacao, r.pagamento, r.desdobramento, r.valeCredito, r.caixaBalcao]).toEqual([[], null, [], [], [], null, null]);
    expect(r.orcamento).toEqual({ acordado: [{ tipo: 'pix', valor: 100 }] });
    expect(r.cabecalho).toMatchObject({ total_entrada: '0', t_cashback: '0', prazo_id: 1, meio_pagamento_id: 1, orcamento_validade: '2026-02-17' });
  });

  test('foreign cash keeps its currency on the liquidation', () => {
    const r = montarFechamento(
      entrada({
        totalAPagar: '73000',
        moedas: [{ moedaId: 2, descricao: 'DOLAR', simbolo: 'US$', cambio: '7300', operacao: '/' }],
        pagamentos: [{ tipo: 'dinheiro', valor: '73000', moedaId: 2, valorEfetivo: '10' }],
      }),
    );
    expect(r.financeiroLiquidacao.map((l) => [l.moeda_id, l.valor, l.complemento])).toEqual([[2, '73000', 'DOLAR (US$ 10,00 × 7.300,00)']]);
  });
});

describe('raffle coupons', () => {
  const s = { id: 1, descricao: 'VERAO', compraMinima: '100', canais: [] as number[] };
  test.each<[string, object | null, object, number]>([
    ['floor of total ÷ minimum', s, { total: '350' }, 3],
    ['no raffle', null, { total: '350' }, 0],
    ['minimum not positive', { ...s, compraMinima: '0' }, { total: '350' }, 0],
    ['quotes never', s, { total: '350', orcamento: true }, 0],
    ['channel listed, DAV of that channel', { ...s, canais: [1] }, { total: '200', canalVendaId: 1 }, 2],
    ['channel not listed', { ...s, canais: [1] }, { total: '200', canalVendaId: 2 }, 0],
  ])('%s', (_, sorteio, c, n) => expect(cuponsDoSorteio(sorteio as never, { orcamento: false, canalVendaId: null, dav: true, ...c } as never)).toBe(n));
});
