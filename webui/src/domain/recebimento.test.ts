import { describe, expect, it } from 'vitest';
import {
  confirmarDecisao,
  contaDaDecisao,
  corpoDoPagamento,
  decisaoInicial,
  mudarDecisao,
  problemaDaEntrada,
  registrosDeLiquidacao,
  saldoDaLiquidacao,
  situacaoDaBaixa,
  tituloCarregado,
  titulosCarregados,
  titulosDispensados,
  totaisDaTela,
  type Decisao,
  type EntradaDeLiquidacao,
} from './recebimento';

// A title of 100.00 with 2.00 fine and 3.30 interest, as the server computes it today.
const titulo = () =>
  tituloCarregado({
    financeiro_id: 7,
    documento: 'CR-7',
    vencimento: '2026-11-10',
    dias_atraso: 33,
    valor: '100.00',
    valor_correcao: '0',
    valor_multa: '2.00',
    valor_juros: '3.30',
    juros_diario: '0.10',
    valor_desconto: '0',
    valor_pagar: '105.30',
    n_unidade: 'LOJA 1',
    origem: 'venda',
    origem_id: 12,
  });

describe('the decision on one title', () => {
  it('starts from the amount due and keeps the server answer as reference', () => {
    const t = titulo();
    expect(t.total_pendente).toBe('105.30');
    expect(t.valor_pago).toBe('0.00');
    expect(decisaoInicial(t)).toEqual({ dispensar: false, desconto: '0.00', pago: '105.30' });
  });

  // each row: the starting paid amount, the change, then total, paid, what stays open
  const casos: Array<[string, string, Partial<Pick<Decisao, 'dispensar' | 'desconto'>>, string, string, string]> = [
    ['waiving with the whole total follows the new total', '105.30', { dispensar: true }, '100.00', '100.00', '0.00'],
    ['a partial amount stays when waiving', '50.00', { dispensar: true }, '100.00', '50.00', '50.00'],
    ['an amount over the new total is brought down to it', '103.00', { dispensar: true }, '100.00', '100.00', '0.00'],
    ['a discount with the whole total follows it', '105.30', { desconto: '5.30' }, '100.00', '100.00', '0.00'],
    ['a partial amount under the discounted total stays', '60.00', { desconto: '5.30' }, '100.00', '60.00', '40.00'],
    ['un-waiving from the whole total goes back up', '100.00', { dispensar: false }, '105.30', '105.30', '0.00'],
  ];
  it.each(casos)('%s', (_n, pago, mudanca, total, usado, resta) => {
    const t = titulo();
    const inicio: Decisao = { dispensar: mudanca.dispensar === false, desconto: '0', pago };
    const d = mudarDecisao(t.referencia, inicio, mudanca);
    const c = contaDaDecisao(t.referencia, d);
    expect([c.total, c.usado, c.resta]).toEqual([total, usado, resta]);
  });

  it('confirming writes the operator values into the row', () => {
    const t = confirmarDecisao(titulo(), { dispensar: true, desconto: '0', pago: '50' });
    expect(t).toMatchObject({ valor_juros: '0.00', valor_multa: '0.00', valor_pagar: '100.00', valor_pago: '50.00', valor_pendente: '50.00', dispensa_juros: true });
    expect(t.referencia.valor_juros).toBe('3.30');
    expect(situacaoDaBaixa(t)).toBe('parcial');
    expect(situacaoDaBaixa(confirmarDecisao(t, { dispensar: true, desconto: '0', pago: '100' }))).toBe('integral');
  });

  it.each([
    ['106.00', false, 'recebimento.erros.descontoMaior'],
    ['105.31', false, 'recebimento.erros.descontoMaior'],
    ['100.01', true, 'recebimento.erros.descontoMaior'],
    ['105.30', false, null],
  ])('a discount of %s (waived %s) → %s', (desconto, dispensar, erro) => {
    const f = () => confirmarDecisao(titulo(), { dispensar, desconto, pago: '0' });
    if (erro) expect(f).toThrow(expect.objectContaining({ chave: erro, message: 'O desconto não pode ser maior que o valor a pagar.' }));
    else expect(f().valor_pagar).toBe('0.00');
  });
});

describe('the list', () => {
  it('sorts by due date with undated titles last and sums every column', () => {
    const l = titulosCarregados([
      { financeiro_id: 3, vencimento: null, valor: '10', valor_pagar: '10' },
      { financeiro_id: 2, vencimento: '2026-12-01', valor: '20', valor_pagar: '21', valor_multa: '1' },
      { financeiro_id: 1, vencimento: '2026-10-01', valor: '30', valor_pagar: '30' },
    ]);
    expect(l.map((t) => t.financeiro_id)).toEqual([1, 2, 3]);
    const pago = [l[0], confirmarDecisao(l[1], { dispensar: false, desconto: '0', pago: '21' }), l[2]];
    const tot = totaisDaTela(pago);
    expect([tot.aPagar, tot.selecionado, tot.pendencia, tot.liquidado]).toEqual(['61.00', '21.00', '40.00', false]);
    expect(tot.colunas.multa).toBe('1.00');
    expect(totaisDaTela([confirmarDecisao(l[0], { dispensar: false, desconto: '0', pago: '30' })]).liquidado).toBe(true);
    expect(totaisDaTela(l).liquidado).toBe(false);
  });

  it('lists the waived amount per paid title from the reference', () => {
    const pago = confirmarDecisao(titulo(), { dispensar: true, desconto: '0', pago: '100' });
    const semPagar = { ...confirmarDecisao(titulo(), { dispensar: true, desconto: '0', pago: '0' }), financeiro_id: 8 };
    expect(titulosDispensados([pago, semPagar])).toEqual([{ id: 7, documento: 'CR-7', vencimento: '2026-11-10', valor: '5.30' }]);
  });
});

describe('the settlement', () => {
  const dinheiro = (valor: string): EntradaDeLiquidacao => ({ forma: 'efetivo', valor });

  it.each([
    ['50.00 cash on 30.00 adds a change of −20.00', '30.00', ['50.00'], '20.00', null, true],
    ['exact payment', '30.00', ['10.00', '20.00'], null, null, true],
    ['half a cent over is no change', '30.00', ['30.004'], null, null, true],
    ['something missing', '30.00', ['10.00'], null, '20.00', false],
  ])('%s', (_n, total, valores, troco, falta, pode) => {
    const entradas = valores.map(dinheiro);
    const s = saldoDaLiquidacao(total, entradas);
    expect([s.troco, s.falta, s.podeConcluir]).toEqual([troco, falta, pode]);
    const regs = registrosDeLiquidacao(entradas, total, 1);
    const ultimo = regs[regs.length - 1];
    if (troco) expect(ultimo).toMatchObject({ tipo_liquidacao: 'troco', valor: `-${troco}`, complemento: 'Troco', moeda_id: 1, parcelas: 1 });
    else expect(regs.every((r) => r.tipo_liquidacao === 'efetivo')).toBe(true);
  });

  it('fills each kind of record', () => {
    const regs = registrosDeLiquidacao(
      [
        { forma: 'efetivo', valor: '50.00', moeda_id: 2, cambio_rate: '5', valor_efetivo: '10.00', texto: 'Dinheiro · Dólar (US$ 10,00 × R$ 5,00)' },
        { forma: 'pix', valor: '10', pix_id: 4, pix_descricao: 'Banco X' },
        { forma: 'credito', valor: '10', cartao_bandeira_id: 3, n_cartao_bandeira: 'VISA', parcelas: 0, nsu: ' ' },
        { forma: 'debito', valor: '10', cartao_bandeira_id: 5, n_cartao_bandeira: '' },
        { forma: 'vale', valor: '10', vale_id: 9, vale_origem: 'devolucao' },
        { forma: 'cheque', valor: '10', chequebanco: '001', cheque_numero: '123', cheque_vencimento: '2027-01-10', cheque_agencia: '' },
      ],
      '100',
      1,
    );
    expect(regs.map((r) => r.complemento)).toEqual(['Dinheiro · Dólar (US$ 10,00 × R$ 5,00)', 'PIX Banco X', 'Cartão Crédito VISA (1x)', 'Cartão Débito', 'Vale-crédito (9)', 'Cheque (123)']);
    expect(regs[0]).toMatchObject({ moeda_id: 2, valor_efetivo: '10.00' });
    expect(regs[1].cartao_bandeira_id).toBe(4);
    expect(regs[2]).toMatchObject({ parcelas: 1, nsu: null, cartao_bandeira_id: 3 });
    expect(regs[4]).toMatchObject({ vale_id: 9, origem: 'devolucao' });
    expect(regs[5]).toMatchObject({ cheque_banco: '001', cheque_agencia: null, cheque_valor: '10.00' });
    // cash in the company currency: no foreign amount, the default text
    expect(registrosDeLiquidacao([{ forma: 'efetivo', valor: '5', cambio_rate: '1', valor_efetivo: '5' }], '5', 1)[0]).toMatchObject({ valor_efetivo: null, complemento: 'Efetivo', moeda_id: 1 });
  });

  it.each([
    [{ forma: 'efetivo', valor: '0' }, 'recebimento.liquidacao.erros.valor'],
    [{ forma: 'pix', valor: '1' }, 'recebimento.liquidacao.erros.pix'],
    [{ forma: 'debito', valor: '1' }, 'recebimento.liquidacao.erros.bandeira'],
    [{ forma: 'vale', valor: '1' }, 'recebimento.liquidacao.erros.vale'],
    [{ forma: 'cheque', valor: '1', chequebanco: '001', cheque_numero: '' }, 'recebimento.liquidacao.erros.cheque'],
    [{ forma: 'credito', valor: '1', cartao_bandeira_id: 2, parcelas: 1 }, null],
  ] as Array<[EntradaDeLiquidacao, string | null]>)('entry %o → %s', (e, chave) => {
    expect(problemaDaEntrada(e)?.chave ?? null).toBe(chave);
  });

  it('sends only the paid titles with the dialog UUID', () => {
    const pago = confirmarDecisao(titulo(), { dispensar: false, desconto: '0', pago: '105.30' });
    const outro = { ...titulo(), financeiro_id: 8 };
    const corpo = corpoDoPagamento({ resposta: { cliente: { id: 5 }, itens: [] }, titulos: [pago, outro], pdvUuid: 'u-1', liquidacoes: [], trocoContraVale: false });
    expect(corpo).toMatchObject({ cliente: { id: 5 }, pdv_uuid: 'u-1', tipo_registro: 'recebimento', gerar_nfc: false, cpf: null, conta_corrente_id: null });
    expect((corpo.itens as unknown[]).length).toBe(1);
    expect((corpo.itens as Array<Record<string, unknown>>)[0].referencia).toBeUndefined();
  });
});
