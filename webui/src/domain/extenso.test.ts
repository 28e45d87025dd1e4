import { describe, expect, test } from 'vitest';
import { moedaPorExtenso, numeroPorExtenso, valorPorExtenso } from './extenso';

describe('amounts in reais, written by hand', () => {
  test.each([
    ['0', 'zero reais'],
    ['0.00', 'zero reais'],
    ['1', 'um real'],
    ['0.01', 'um centavo'],
    ['0.50', 'cinquenta centavos'],
    ['1.01', 'um real e um centavo'],
    ['2.99', 'dois reais e noventa e nove centavos'],
    ['7', 'sete reais'],
    ['14', 'catorze reais'],
    ['19', 'dezenove reais'],
    ['20', 'vinte reais'],
    ['21', 'vinte e um reais'],
    ['99', 'noventa e nove reais'],
    ['100', 'cem reais'],
    ['101', 'cento e um reais'],
    ['110', 'cento e dez reais'],
    ['999', 'novecentos e noventa e nove reais'],
    ['1000', 'mil reais'],
    ['1001', 'mil e um reais'],
    ['1100', 'mil e cem reais'],
    ['1234.56', 'mil, duzentos e trinta e quatro reais e cinquenta e seis centavos'],
    ['2000', 'dois mil reais'],
    ['21000', 'vinte e um mil reais'],
    ['100000', 'cem mil reais'],
    ['150000', 'cento e cinquenta mil reais'],
    ['1000000', 'um milhão de reais'],
    ['1000000.01', 'um milhão de reais e um centavo'],
    ['1000001', 'um milhão e um reais'],
    ['1200000', 'um milhão e duzentos mil reais'],
    ['2000100', 'dois milhões e cem reais'],
    ['2500000', 'dois milhões e quinhentos mil reais'],
    ['3001234', 'três milhões, mil, duzentos e trinta e quatro reais'],
    ['1000000000', 'um bilhão de reais'],
    ['2000000000', 'dois bilhões de reais'],
    // rounding to the cent is half away from zero; the sign is not written
    ['10.005', 'dez reais e um centavo'],
    ['-45.10', 'quarenta e cinco reais e dez centavos'],
  ])('%s → %s', (valor, esperado) => {
    expect(valorPorExtenso(valor, 'R$')).toBe(esperado);
  });
});

describe('currencies', () => {
  test.each([
    ['150000', '₲', 'cento e cinquenta mil guaranis'],
    ['1', 'G$', 'um guarani'],
    ['1000000', 'Gs.', 'um milhão de guaranis'],
    // guaranis have no cents: the value is rounded to whole units
    ['2.5', 'gs', 'três guaranis'],
    ['0.4', '₲', 'zero guaranis'],
  ])('%s %s → %s', (valor, simbolo, esperado) => {
    expect(valorPorExtenso(valor, simbolo)).toBe(esperado);
  });

  test.each(['US$', '', null, '€'])('no words for %s', (simbolo) => {
    expect(moedaPorExtenso(simbolo)).toBeNull();
    expect(valorPorExtenso('10', simbolo)).toBeNull();
  });
});

test('whole numbers', () => {
  expect([0, 1, 16, 300, 1999, 10010, 1000000].map((n) => numeroPorExtenso(n))).toEqual([
    'zero',
    'um',
    'dezesseis',
    'trezentos',
    'mil, novecentos e noventa e nove',
    'dez mil e dez',
    'um milhão',
  ]);
});
