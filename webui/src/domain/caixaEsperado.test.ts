import { describe, expect, it } from 'vitest';
import { conferencia, esperadoDoCaixa, type LancamentoDoCaixa } from './caixaEsperado';

const venda = (forma: string, valor: string, tef = false): LancamentoDoCaixa => ({ origem: 'venda', forma, valor, tef });

describe('what a register should hold at closing', () => {
  it('opening 200,00, a sale of 50,00 cash + 75,43 PIX and one of 2,77 paid with 10,00: 252,77 cash and 75,43 PIX agree', () => {
    const e = esperadoDoCaixa('200.00', [venda('efetivo', '50'), venda('pix', '75.43'), venda('efetivo', '10'), venda('troco', '-7.23')]);
    expect(e.dinheiro).toEqual({ abertura: '200.00', vendas: '52.77', recebimentos: '0.00', suprimentos: '0.00', sangrias: '0.00', esperado: '252.77' });
    expect(e.formas.pix).toEqual({ esperado: '75.43', tef: '0.00' });
    const c = conferencia(e, { dinheiro: '252.77', pix: '75.43', credito: '0', debito: '0', cheque: '0', vale: '0' });
    expect(Object.values(c).map((x) => x.situacao)).toEqual(['confere', 'confere', 'confere', 'confere', 'confere', 'confere']);
  });

  it.each([
    ['movements in and out of the drawer', [{ origem: 'suprimento', forma: '', valor: '12.50' }, { origem: 'sangria', forma: '', valor: '30' }], { esperado: '82.50', suprimentos: '12.50', sangrias: '30.00' }],
    ['change written positive still leaves the drawer', [venda('efetivo', '20'), venda('troco', '5')], { esperado: '115.00', vendas: '15.00' }],
    ['receivables paid in cash count apart from sales', [{ origem: 'recebimento', forma: 'efetivo', valor: '40' }], { esperado: '140.00', recebimentos: '40.00' }],
    ['TEF card and PIX leave the cash and the counted forms alone', [venda('credito', '99.90', true), venda('pix', '10', true)], { esperado: '100.00', vendas: '0.00' }],
    ['unknown kinds count for nothing', [venda('crediario', '300'), venda('vale_presente', '25')], { esperado: '100.00' }],
  ] as Array<[string, LancamentoDoCaixa[], Record<string, string>]>)('%s', (_, lancamentos, dinheiro) => {
    expect(esperadoDoCaixa('100', lancamentos).dinheiro).toMatchObject(dinheiro);
  });

  it('TEF amounts are reported apart and nothing is expected of them at the count', () => {
    const e = esperadoDoCaixa('0', [venda('credito', '40', true), venda('debito', '9.90'), venda('cheque', '30')]);
    expect(e.tef).toEqual({ credito: '40.00', debito: '0.00', pix: '0.00', outros: '0.00', total: '40.00' });
    expect([e.formas.credito, e.formas.debito, e.formas.cheque]).toEqual([
      { esperado: '0.00', tef: '40.00' },
      { esperado: '9.90', tef: '0.00' },
      { esperado: '30.00', tef: '0.00' },
    ]);
    expect(conferencia(e, { dinheiro: '0', credito: '0', debito: '9', pix: '0', cheque: '35', vale: '0' })).toMatchObject({
      debito: { situacao: 'falta', diferenca: '0.90' },
      cheque: { situacao: 'sobra', diferenca: '5.00' },
    });
  });
});
