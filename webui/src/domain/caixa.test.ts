import { describe, expect, it } from 'vitest';
import {
  conferir,
  contagemDoRascunho,
  contagemVazia,
  dadosDoFechamento,
  dinheiroEsperado,
  lerSaldoAbertura,
  lerValorContado,
  novoLancamento,
  paraMoedaDaEmpresa,
  payloadDeFechamento,
  tempoAberto,
  totalDinheiro,
  type MoedaDeContagem,
} from './caixa';

const GUARANI: MoedaDeContagem = { moedaId: 7, descricao: 'Guarani', simbolo: '₲', operacao: '*', cambio: '1350' };
const DOLAR: MoedaDeContagem = { moedaId: 9, descricao: 'Dólar', simbolo: 'US$', operacao: '/', cambio: '0.5' };

describe('opening balance typed by the operator', () => {
  it.each([
    ['', { ok: false, erro: 'vazio' }],
    ['   ', { ok: false, erro: 'vazio' }],
    ['-10', { ok: false, erro: 'negativo' }],
    [' -0', { ok: false, erro: 'negativo' }],
    ['−5', { ok: false, erro: 'negativo' }],
    ['abc', { ok: false, erro: 'invalido' }],
    ['1,2,3', { ok: false, erro: 'invalido' }],
    ['0', { ok: true, valor: '0.00' }],
    ['150', { ok: true, valor: '150.00' }],
    ['1.234,565', { ok: true, valor: '1234.57' }],
    ['R$ 80,5', { ok: true, valor: '80.50' }],
  ])('%j', (digitado, esperado) => {
    expect(lerSaldoAbertura(digitado)).toEqual(esperado);
  });
});

describe('counted amounts typed in the closing count', () => {
  it.each([
    ['', {}, { ok: true, valor: null }],
    ['50', {}, { ok: true, valor: '50.00' }],
    ['1.234,5', {}, { ok: true, valor: '1234.50' }],
    ['0,005', {}, { ok: true, valor: '0.01' }],
    ['0', {}, { ok: true, valor: '0.00' }],
    ['0', { exigirPositivo: true }, { ok: false, erro: 'zero' }],
    ['-3', {}, { ok: false, erro: 'negativo' }],
    ['12a,,4', {}, { ok: false, erro: 'invalido' }],
    ['--', {}, { ok: false, erro: 'invalido' }],
    ['1-2', {}, { ok: false, erro: 'invalido' }],
  ] as const)('%j %j', (digitado, op, esperado) => {
    expect(lerValorContado(digitado, op)).toEqual(esperado);
  });
});

describe('foreign cash converted to the company currency', () => {
  it.each([
    ['20', DOLAR, '10.00'],
    ['135000', GUARANI, '100.00'],
    ['1', { operacao: '*', cambio: '3' }, '0.33'],
    ['2', { operacao: '*', cambio: '3' }, '0.67'],
    ['0.01', { operacao: '/', cambio: '0.5' }, '0.01'],
  ])('%s with %j', (valor, moeda, base) => {
    expect(paraMoedaDaEmpresa(valor, moeda)).toBe(base);
  });

  it.each([['0'], ['-1'], ['x']])('refuses the rate %s', (cambio) => {
    expect(() => paraMoedaDaEmpresa('1', { operacao: '/', cambio })).toThrow('câmbio inválido');
  });
});

describe('closing payload', () => {
  it('50 + 100 in the company currency and 20 at a "/" rate of 0.5 give 160 in two rows', () => {
    const c = contagemVazia();
    c.lancamentos = [novoLancamento('50.00', null), novoLancamento('100.00', null), novoLancamento('20', DOLAR)];
    c.saldo_fechamentopix = '30.00';
    c.inf_caixa = '  tudo certo ';
    const p = payloadDeFechamento(c, 1);
    expect(p).toEqual({
      saldo_fechamento: 160,
      dinheiro: [
        { moeda_id: 1, valor_base: 150 },
        { moeda_id: 9, valor_moeda: 20, valor_base: 10, cambio: 0.5 },
      ],
      saldo_fechamentocredito: 0,
      saldo_fechamentodebito: 0,
      saldo_fechamentopix: 30,
      saldo_fechamentocheque: 0,
      saldo_fechamentovale: 0,
      inf_caixa: 'tudo certo',
    });
    expect(JSON.parse(dadosDoFechamento(p))).toEqual({ dinheiro: p.dinheiro });
  });

  it('without cash entries there is no dinheiro list and the cash total is 0', () => {
    const c = contagemVazia();
    c.saldo_fechamentocredito = '12.30';
    const p = payloadDeFechamento(c, 1);
    expect(p.dinheiro).toBeUndefined();
    expect(p.saldo_fechamento).toBe(0);
    expect(p.saldo_fechamentocredito).toBe(12.3);
    expect(dadosDoFechamento(p)).toBe('{"dinheiro":[]}');
  });

  it('foreign currencies keep the order in which they were first counted; each sums its own entries', () => {
    const c = contagemVazia();
    c.lancamentos = [novoLancamento('135000', GUARANI), novoLancamento('10', null), novoLancamento('4', DOLAR), novoLancamento('27000', GUARANI)];
    const p = payloadDeFechamento(c, 1);
    expect(p.dinheiro).toEqual([
      { moeda_id: 1, valor_base: 10 },
      { moeda_id: 7, valor_moeda: 162000, valor_base: 120, cambio: 1350 },
      { moeda_id: 9, valor_moeda: 4, valor_base: 2, cambio: 0.5 },
    ]);
    expect(p.saldo_fechamento).toBe(132);
    expect(totalDinheiro(c.lancamentos)).toBe('132.00');
  });

  it('an entry marked with the company currency id counts as the company currency', () => {
    const c = contagemVazia();
    c.lancamentos = [{ moeda_id: 1, valor: '5.00', cambio: null, base: '5.00' }, novoLancamento('5', null)];
    expect(payloadDeFechamento(c, 1).dinheiro).toEqual([{ moeda_id: 1, valor_base: 10 }]);
  });
});

describe('draft read back from the server', () => {
  it('keeps valid entries and amounts, drops the rest', () => {
    const c = contagemDoRascunho({
      lancamentos: [
        { moeda_id: null, valor: '50', cambio: null, base: '50' },
        { moeda_id: 9, valor: 20, cambio: '0.5', base: 10 },
        { moeda_id: 'x', valor: 1, base: 1 },
        { moeda_id: null, valor: '-5', base: '-5' },
        { moeda_id: null, valor: '0', base: '0' },
        'lixo',
      ],
      saldo_fechamentopix: '7.5',
      saldo_fechamentodebito: 'abc',
      inf_caixa: 'obs',
      outro: 1,
    });
    expect(c).toEqual({
      ...contagemVazia(),
      lancamentos: [
        { moeda_id: null, valor: '50.00', cambio: null, base: '50.00' },
        { moeda_id: 9, valor: '20.00', cambio: '0.5', base: '10.00' },
      ],
      saldo_fechamentopix: '7.50',
      inf_caixa: 'obs',
    });
  });

  it.each([[null], [undefined], ['texto'], [[1, 2]]])('%j is an empty count', (bruto) => {
    expect(contagemDoRascunho(bruto)).toEqual(contagemVazia());
  });
});

describe('expected against informed', () => {
  it.each([
    ['100', '100.00', { situacao: 'confere', diferenca: '0.00' }],
    ['100', '95.5', { situacao: 'falta', diferenca: '4.50' }],
    ['100', '100.01', { situacao: 'sobra', diferenca: '0.01' }],
    [null, null, { situacao: 'confere', diferenca: '0.00' }],
    ['0', '12', { situacao: 'sobra', diferenca: '12.00' }],
  ])('expected %s informed %s', (esperado, informado, r) => {
    expect(conferir(esperado, informado)).toEqual(r);
  });

  it.each([
    [{ abertura: '100', vendas: '250.30', recebimentos: '40', suprimentos: '50', sangrias: '120.15' }, '320.15'],
    [{ abertura: '0', vendas: null, recebimentos: null, suprimentos: null, sangrias: '10' }, '-10.00'],
    [{ abertura: '0.1', vendas: '0.2', recebimentos: 0, suprimentos: 0, sangrias: 0 }, '0.30'],
  ])('cash expected for %j', (m, r) => {
    expect(dinheiroEsperado(m)).toBe(r);
  });
});

describe('time a register stayed open', () => {
  it.each([
    ['2026-03-01T08:00:00', '2026-03-01T08:45:59', '45min'],
    ['2026-03-01 08:00:00', '2026-03-01 11:05:00', '3h 05min'],
    ['2026-03-01T08:00:00', '2026-03-03T12:00:00', '2d 4h'],
    ['2026-03-01T08:00:00', null, ''],
    ['2026-03-02T08:00:00', '2026-03-01T08:00:00', ''],
    ['ontem', 'hoje', ''],
  ])('%s → %s', (a, f, r) => {
    expect(tempoAberto(a, f)).toBe(r);
  });
});
