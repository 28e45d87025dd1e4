import { describe, expect, test } from 'vitest';
import {
  complementoDoPagamento,
  conferirValePresente,
  lancamentoDeVale,
  lancamentoDeValePresente,
  limiteDeVezes,
  meioDoPagamento,
  naMoeda,
  opcoesDoPainel,
  paraMoedaDaEmpresa,
  percentualDescontoOperador,
  problemaDoFechamento,
  saldoDosPagamentos,
  sobraDoVale,
  tipoLiquidacao,
  totaisDoPainel,
  valorDoLancamento,
  type ContextoDoProblema,
  type Pagamento,
} from './pagamentos';

const erroDe = (f: () => unknown): string | null => {
  try {
    f();
  } catch (e) {
    return (e as Error).message;
  }
  return null;
};

const dinheiro = (valor: string): Pagamento => ({ tipo: 'dinheiro', valor });
const cartao = (valor: string, extra: Partial<Extract<Pagamento, { tipo: 'cartao' }>> = {}): Pagamento => ({
  tipo: 'cartao',
  valor,
  modalidade: 'credito',
  bandeiraId: 1,
  bandeira: 'VISA',
  parcelas: 1,
  ...extra,
});
const crediario = (valor: string, parcelas: string[], extra: Partial<Extract<Pagamento, { tipo: 'crediario' }>> = {}): Pagamento => ({
  tipo: 'crediario',
  valor,
  prazoId: 2,
  condicao: 'CREDIARIO 30/60/90',
  parcelas: parcelas.map((v, i) => ({ parcela: i + 1, vencimento: '2026-02-01', valor: v })),
  meioPagamentoId: 1,
  entradaMinima: '0',
  ...extra,
});

describe('means-of-payment codes and liquidation types', () => {
  test.each<[string, Pagamento, number | null, string | null]>([
    ['cash', dinheiro('1'), 19, 'efetivo'],
    ['pix', { tipo: 'pix', valor: '1', pixId: 1, conta: 'PIX ITAU' }, 9, 'pix'],
    ['credit card', cartao('1'), 4, 'credito'],
    ['debit card', cartao('1', { modalidade: 'debito' }), 5, 'debito'],
    ['tef debit', { tipo: 'tef', valor: '1', pedido: 'x', transacao: { modalidade: 'debito' } }, 5, 'debito'],
    ['tef pix', { tipo: 'tef', valor: '1', pedido: 'x', transacao: { modalidade: 'pix' } }, 9, 'pix'],
    ['tef of another kind counts as credit', { tipo: 'tef', valor: '1', pedido: 'x', transacao: { modalidade: 'voucher' } }, 4, 'credito'],
    ['cheque', { tipo: 'cheque', valor: '1', cheque: {} as never }, 3, 'cheque'],
    ['store-credit voucher', { tipo: 'vale', valor: '1', valeId: 1, codigo: 'A' }, 52, 'vale'],
    ['gift card', { tipo: 'valePresente', valor: '1', valeId: 1, codigo: 'G' }, 11, 'vale_presente'],
    ['crediário in carnê', crediario('1', ['1'], { meioPagamentoId: 51 }), 51, null],
    ['crediário in boleto', crediario('1', ['1'], { meioPagamentoId: 2 }), 2, null],
    ['crediário with an unknown means falls back to 1', crediario('1', ['1'], { meioPagamentoId: 77 }), 1, null],
    ['intention is not received', { tipo: 'intencao', valor: '1', forma: 'pix', parcelas: 1 }, null, null],
  ])('%s', (_, p, meio, liq) => {
    expect(meioDoPagamento(p)).toBe(meio);
    expect(tipoLiquidacao(p)).toBe(liq);
  });
});

describe('panel totals and balance in exact decimals', () => {
  const linhas = [
    { total: '30.00', sub_desconto: '0', promocional: false },
    { total: '45.10', sub_desconto: '4.90', promocional: true, precoManual: true },
    { total: '24.90', sub_desconto: '0', promocional: false },
  ];
  test('gross, discount, surcharge, freight and total to pay', () => {
    expect(totaisDoPainel(linhas, { desconto: '5', acrescimo: '1.50', frete: '10' })).toEqual({
      totalBruto: '104.9',
      desconto: '9.9',
      descontoLinhas: '4.9',
      acrescimo: '1.5',
      frete: '10',
      totalAPagar: '106.5',
      baseDesconto: '54.9',
      somaLinhas: '100',
    });
  });
  test.each<[string, string, Pagamento[], object]>([
    ['cash with change', '100.00', [dinheiro('150.00')], { pago: '150', falta: '0', troco: '50', dinheiro: '150', estado: 'troco' }],
    ['short', '100.00', [cartao('80.00')], { pago: '80', falta: '20', troco: '0', dinheiro: '0', estado: 'falta' }],
    ['exact in three kinds', '0.30', [dinheiro('0.10'), cartao('0.10'), dinheiro('0.10')], { pago: '0.3', falta: '0', troco: '0', dinheiro: '0.2', estado: 'pago' }],
  ])('%s', (_, total, pags, esperado) => expect(saldoDosPagamentos(total, pags)).toEqual(esperado));

  test('operator discount percentage counts manual prices and the closing discount', () => {
    // (4.90 + 5) × 100 ÷ (100 + 4.90) = 9.437...
    expect(percentualDescontoOperador(linhas, '5')).toBe('9.44');
    expect(percentualDescontoOperador([{ total: '0', sub_desconto: '0', promocional: false }], '0')).toBe('0');
  });
  test.each([
    ['10', '10'],
    ['0.005', '0.01'],
    ['0.004', null],
    ['-3', null],
    ['abc', null],
  ])('entry amount %s → %s', (v, r) => expect(valorDoLancamento(v)).toBe(r));
});

describe('foreign cash', () => {
  test.each([
    ['"/" multiplies', { cambio: '7300', operacao: '/' }, '10', '73000.00', '10'],
    ['anything else divides', { cambio: '5.42', operacao: '*' }, '100', '18.45', '100'],
  ])('%s', (_, m, efetivo, empresa, volta) => {
    expect(paraMoedaDaEmpresa(efetivo, m)).toBe(empresa.replace(/\.00$/, ''));
    expect(naMoeda(empresa, m)).toBe(volta);
  });
  test('a zero rate converts nothing', () => expect(paraMoedaDaEmpresa('1', { cambio: '0', operacao: '/' })).toBeNull());
});

describe('store-credit voucher', () => {
  const base = { pagamentos: [] as Pagamento[], clienteId: 7, falta: '30' };
  test.each<[string, object, object, string | null]>([
    ['status "Pendente" counts as available', { status: 'Pendente' }, {}, null],
    ['used', { status: 'U' }, {}, 'Este vale já foi utilizado.'],
    ['cancelled', { status: 'C' }, {}, 'Este vale foi cancelado.'],
    ['unknown state counts as blocked', { status: 'X' }, {}, 'Este vale está bloqueado.'],
    ['state from situacao when status is missing', { status: undefined, situacao: 'Bloqueado' }, {}, 'Este vale está bloqueado.'],
    ['already in the sale', {}, { pagamentos: [{ tipo: 'vale', valor: '5', valeId: 9, codigo: 'V9' }] }, 'Este vale já está lançado nesta venda.'],
    ['another customer', { pessoa_id: 8 }, {}, 'Este vale é de outro cliente e não pode ser usado nesta venda.'],
    ['any customer\'s voucher in a consumer sale', { pessoa_id: 8 }, { clienteId: null }, null],
    ['nothing missing', {}, { falta: '0' }, 'Não falta nada a pagar nesta venda.'],
  ])('%s', (_, vale, ctx, msg) => {
    const v = { id: 9, codigo: 'V9', valor: '50.00', status: 'P', pessoa_id: 7, ...vale };
    expect(erroDe(() => lancamentoDeVale(v, { ...base, ...ctx }))).toBe(msg);
  });
  test('the whole value is used; the excess is change for a new voucher', () => {
    expect(lancamentoDeVale({ id: 9, codigo: 'V9', valor: '50.00', status: 'P' }, base)).toEqual({ tipo: 'vale', valor: '50', valeId: 9, codigo: 'V9' });
    expect(sobraDoVale('50', '30')).toEqual({ usa: '30', sobra: '20' });
    expect(sobraDoVale('20', '30')).toBeNull();
  });
});

describe('gift card', () => {
  const vale = { id: 3, codigo: 'GC-100', status: 'A', saldo: '80.00' };
  test.each<[string, object | null, string, Pagamento[], string | null]>([
    ['found', vale, 'GC-100', [], null],
    ['not found', null, 'GC-100', [], 'Vale-presente não encontrado.'],
    ['a different code answered', vale, 'GC-1000', [], 'Vale-presente não encontrado.'],
    ['already in this sale', vale, 'GC-100', [{ tipo: 'valePresente', valor: '1', valeId: 3, codigo: 'GC-100' }], 'Este vale-presente já está lançado nesta venda.'],
    ['one per sale', vale, 'GC-100', [{ tipo: 'valePresente', valor: '1', valeId: 4, codigo: 'GC-2' }], 'Só um vale-presente por venda.'],
    ['blocked', { ...vale, status: 'B' }, 'GC-100', [], 'Este vale-presente está bloqueado.'],
    ['not activated', { ...vale, status: 'D' }, 'GC-100', [], 'Este vale-presente ainda não foi ativado.'],
    ['no balance', { ...vale, saldo: '0' }, 'GC-100', [], 'Este vale-presente não tem saldo.'],
  ])('%s', (_, v, codigo, pags, msg) =>
    expect(erroDe(() => conferirValePresente(v as never, { codigoDigitado: codigo, pagamentos: pags }))).toBe(msg),
  );
  test.each([
    ['the proposal', '30', '30', null],
    ['lowered', '10', '10', null],
    ['zero', '0', null, 'Informe o valor a usar.'],
    ['above what is missing', '30.01', null, 'O valor passa do que o vale cobre nesta venda ({{maximo}}).'],
  ])('amount %s', (_, valor, aceito, msg) => {
    expect(erroDe(() => lancamentoDeValePresente(vale, valor, '30'))).toBe(msg);
    if (aceito) expect(lancamentoDeValePresente(vale, valor, '30').valor).toBe(aceito);
  });
});

describe('intention times', () => {
  test.each<[string, object, number | null]>([
    ['credit: at least 12', { forma: 'credito', maiorOpcaoCartao: 10 }, 12],
    ['credit: the largest card option when above', { forma: 'credito', maiorOpcaoCartao: 18 }, 18],
    ['cheque: the customer file first', { forma: 'cheque', maxParcelasCliente: 4, maiorOpcaoPrazo900: 6 }, 4],
    ['cheque: then term 900', { forma: 'cheque', maiorOpcaoPrazo900: 6 }, 6],
    ['cheque: otherwise no bound', { forma: 'cheque' }, null],
    ['pix: once', { forma: 'pix' }, 1],
  ])('%s', (_, c: any, r) => expect(limiteDeVezes(c.forma, { maiorOpcaoCartao: 0, maxParcelasCliente: null, maiorOpcaoPrazo900: null, ...c })).toBe(r));
});

describe('description texts', () => {
  const moedas = [{ moedaId: 2, descricao: 'DOLAR AMERICANO', simbolo: 'US$', cambio: '7300', operacao: '/' }];
  test.each<[string, Pagamento, string | null]>([
    ['company-currency cash', dinheiro('10'), null],
    ['foreign cash', { tipo: 'dinheiro', valor: '73000', moedaId: 2, valorEfetivo: '10' }, 'DOLAR AMERICANO (US$ 10,00 × 7.300,00)'],
    ['pix', { tipo: 'pix', valor: '1', pixId: 1, conta: 'PIX ITAU CENTRO' }, 'PIX ITAU CENTRO'],
    ['card', cartao('100', { parcelas: 3 }), 'VISA Crédito 3x R$ 33,33'],
    ['debit', cartao('50', { modalidade: 'debito', bandeira: 'ELO' }), 'ELO Débito 1x R$ 50,00'],
    ['cheque', { tipo: 'cheque', valor: '1', cheque: { banco: '341', numero: '000123' } as never }, '341 · 000123'],
    ['tef with NSU', { tipo: 'tef', valor: '1', pedido: 'p', transacao: { bandeira: 'VISA', modalidade: 'credito', parcelas: 2, nsu: '9988' } }, 'TEF VISA Crédito 2x · NSU 9988'],
    ['voucher', { tipo: 'vale', valor: '1', valeId: 1, codigo: '00100001000042' }, '00100001000042'],
    ['crediário', crediario('1', ['1']), 'CREDIARIO 30/60/90'],
    ['crediário without a name', crediario('1', ['0.5', '0.5'], { condicao: '' }), '2x'],
  ])('%s', (_, p, t) => expect(complementoDoPagamento(p, { moedas, moedaEmpresaId: 1, simbolo: 'R$' })).toBe(t));
});

describe('validation: the first rule broken wins', () => {
  const linhas = [
    { total: '60.00', sub_desconto: '0', promocional: false },
    { total: '40.00', sub_desconto: '0', promocional: false },
  ];
  const ctx = (c: Partial<ContextoDoProblema>): ContextoDoProblema => ({
    modo: 'recebimento',
    linhas,
    ajustes: { desconto: '0', acrescimo: '0', frete: '0' },
    pagamentos: [dinheiro('100')],
    receberNaEntrega: false,
    trocoContraVale: false,
    clienteId: 5,
    ...c,
  });
  const aj = (desconto: string, acrescimo = '0', frete = '0') => ({ desconto, acrescimo, frete });
  test.each<[string, Partial<ContextoDoProblema>, string | null]>([
    ['paid exactly', {}, null],
    ['negative freight', { ajustes: aj('0', '0', '-1') }, 'Desconto, acréscimo e frete não podem ser negativos.'],
    ['discount above the base', { ajustes: aj('60.01'), linhas: [linhas[0], { ...linhas[1], promocional: true }] }, 'O desconto passa do valor dos produtos que aceitam desconto.'],
    ['no lines', { linhas: [] }, 'A venda não tem itens.'],
    ['quote without customer', { modo: 'orcamento', clienteId: null, pagamentos: [] }, 'Informe o cliente — orçamento não se conclui no consumidor (F1).'],
    ['quote with customer and nothing paid', { modo: 'orcamento', pagamentos: [] }, null],
    ['delivery with nothing left', { receberNaEntrega: true }, 'Receber na entrega está marcado, mas não sobrou nada por receber — desmarque ou retire um pagamento.'],
    ['delivery with something left', { receberNaEntrega: true, pagamentos: [dinheiro('30')] }, null],
    ['no payment', { pagamentos: [] }, 'Informe a forma de pagamento.'],
    ['short', { pagamentos: [dinheiro('99.99')] }, 'Os pagamentos não cobrem o total da venda.'],
    ['intention above the total', { modo: 'intencao', pagamentos: [{ tipo: 'intencao', valor: '120', forma: 'dinheiro', parcelas: 1 }] }, 'O combinado passa do total da venda — no balcão não há troco; ajuste o valor combinado.'],
    ['voucher change without change', { trocoContraVale: true }, '"Troco em contra-vale" está marcado, mas não há troco — desmarque para finalizar.'],
    ['card 80 + cash 30: change 10 within cash', { pagamentos: [cartao('80'), dinheiro('30')] }, null],
    ['card 110 alone', { pagamentos: [cartao('110')] }, 'O troco passa do valor pago em dinheiro — cartão, pix e vale não viram troco. Marque "Troco em contra-vale" para continuar.'],
    ['card 110 with voucher change', { pagamentos: [cartao('110')], trocoContraVale: true }, null],
    ['two crediários', { pagamentos: [crediario('50', ['50']), crediario('50', ['50'])] }, 'Só um crediário por venda.'],
    ['crediário for the consumer', { clienteId: null, pagamentos: [crediario('100', ['50', '50'])] }, 'Crediário exige um cliente cadastrado na venda.'],
    ['instalments off the value', { pagamentos: [crediario('100', ['50', '49.99'])] }, 'As parcelas do crediário não somam o valor financiado.'],
    ['boleto without account', { pagamentos: [crediario('100', ['100'], { meioPagamentoId: 18 })] }, 'Crediário em boleto: escolha a conta que emite o boleto.'],
    ['boleto with account', { pagamentos: [crediario('100', ['100'], { meioPagamentoId: 2, boletoConfiguracaoId: 1 })] }, null],
    ['option with ceiling 0 and a discount', { ajustes: aj('1'), pagamentos: [crediario('99', ['99'], { tetoDesconto: 0 })] }, 'A opção de pagamento escolhida não aceita desconto — retire o desconto ou troque a opção.'],
    ['discount above a card ceiling', { ajustes: aj('6'), pagamentos: [cartao('94', { tetoDesconto: 5 })] }, 'O desconto passa do permitido na opção de pagamento escolhida — reduza o desconto ou troque a opção.'],
    ['discount within the ceiling', { ajustes: aj('5'), pagamentos: [cartao('95', { tetoDesconto: 5 })] }, null],
    ['minimum down payment not paid at once', { pagamentos: [{ tipo: 'vale', valor: '20', valeId: 1, codigo: 'V' }, crediario('80', ['80'], { entradaMinima: '16' })] }, 'Crediário: a entrada mínima da opção precisa ser paga em dinheiro, PIX ou cartão.'],
    ['minimum down payment in cash', { pagamentos: [dinheiro('20'), crediario('80', ['80'], { entradaMinima: '16' })] }, null],
  ])('%s', (_, c, msg) => expect(problemaDoFechamento(ctx(c))?.mensagem ?? null).toBe(msg));
});

describe('options of the panel by mode', () => {
  test.each<[string, Parameters<typeof opcoesDoPainel>[0], string[]]>([
    ['receiving, with customer', { modo: 'recebimento', tefAtivo: true, comCliente: true, temTroco: false, contraValeMarcado: false }, ['dinheiro', 'pix', 'cartao', 'cheque', 'vale', 'valePresente', 'crediario', 'ajustes', 'observacao', 'receberNaEntrega', 'presente']],
    ['receiving, consumer with change', { modo: 'recebimento', tefAtivo: false, comCliente: false, temTroco: true, contraValeMarcado: false }, ['dinheiro', 'pix', 'cartao', 'vale', 'valePresente', 'ajustes', 'observacao', 'receberNaEntrega', 'presente', 'trocoContraVale']],
    ['counter intention', { modo: 'intencao', tefAtivo: false, comCliente: true, temTroco: false, contraValeMarcado: false }, ['intencao', 'crediario', 'ajustes', 'observacao']],
    ['quote', { modo: 'orcamento', tefAtivo: false, comCliente: true, temTroco: true, contraValeMarcado: false }, ['intencao', 'ajustes', 'observacao']],
  ])('%s', (_, c, l) => expect(opcoesDoPainel(c)).toEqual(l));
});
