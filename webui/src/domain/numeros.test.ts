import Decimal from 'decimal.js';
import { describe, expect, it } from 'vitest';
import {
  arredondarTexto,
  CONFIG_MOEDA_PADRAO,
  converterParaMoedaEmpresa,
  filtrarDigitacao,
  formatarEmMoedaOperacao,
  formatarNumero,
  formatarPercentual,
  formatarQuantidade,
  formatarTotal,
  formatarUnitario,
  interpretarNumeroDigitado,
  textoDeEdicao,
  type ConfigMoeda,
} from './numeros';

describe('arredondarTexto', () => {
  it.each([
    [2.675, 2, '2.68'],
    [-2.675, 2, '-2.68'],
    ['2.675', 2, '2.68'],
    ['2.674999', 2, '2.67'],
    [1.005, 2, '1.01'],
    ['0.995', 2, '1.00'],
    ['999.995', 2, '1000.00'],
    ['-0.004', 2, '0.00'],
    ['-0.0049', 3, '-0.005'],
    ['-0.0004', 3, '0.000'],
    ['.5', 0, '1'],
    ['-.5', 0, '-1'],
    ['12', 3, '12.000'],
    ['007.10', 1, '7.1'],
    [new Decimal('2.675'), 2, '2.68'],
    [new Decimal('1e-9'), 2, '0.00'],
    // exponent form: ordinary floating-point rounding
    [1.5e-7, 7, '0.0000002'],
    ['2.5e-3', 2, '0.00'],
    ['-1e-9', 2, '0.00'],
  ] as const)('%s to %i places → %s', (valor, casas, esperado) => {
    expect(arredondarTexto(valor as never, casas)).toBe(esperado);
  });

  it.each([null, undefined, '', '   ', 'abc', 'NaN', Infinity])('%s gives null', (v) => {
    expect(arredondarTexto(v as never, 2)).toBeNull();
  });
});

describe('formatarNumero', () => {
  it.each([
    [1234.5, 2, 2, '1.234,50'],
    [-1234567.891, 2, 2, '-1.234.567,89'],
    [1000, 0, 0, '1.000'],
    [0, 2, 2, '0,00'],
    ['-0.001', 2, 2, '0,00'],
    [2.5, 0, 4, '2,5'],
    [2, 0, 4, '2'],
    ['1.50000', 2, 7, '1,50'],
    ['1.1234567', 2, 7, '1,1234567'],
    ['1.12345675', 2, 7, '1,1234568'],
    [123, 3, 1, '123,000'],
  ] as const)('%s (%i..%i) → %s', (v, min, max, esperado) => {
    expect(formatarNumero(v, min, max)).toBe(esperado);
  });
  it('empty shows nothing', () => {
    expect(formatarNumero(null, 2)).toBe('');
    expect(formatarTotal('')).toBe('');
  });
});

describe('money, unit prices and quantities', () => {
  const cfg = (o: Partial<ConfigMoeda>): ConfigMoeda => ({ ...CONFIG_MOEDA_PADRAO, ...o });
  it.each([
    [1.5, cfg({}), 'R$ 1,50'],
    [1.123456, cfg({}), 'R$ 1,123456'],
    [1.123456789, cfg({}), 'R$ 1,1234568'],
    [10, cfg({ casasUnitario: 4 }), 'R$ 10,0000'],
    [10, cfg({ casasUnitario: 9 }), 'R$ 10,0000000'],
    [3, cfg({ casasUnitario: 0, simbolo: ' Gs. ' }), 'Gs. 3'],
  ] as const)('unit price %s → %s', (v, c, esperado) => {
    expect(formatarUnitario(v, c)).toBe(esperado);
  });
  it('totals use the totals precision', () => {
    expect(formatarTotal(1234.5)).toBe('R$ 1.234,50');
    expect(formatarTotal('1234.5', cfg({ casasTotal: 0, simbolo: 'Gs.' }))).toBe('Gs. 1.235');
    expect(formatarTotal('2.675', CONFIG_MOEDA_PADRAO, false)).toBe('2,68');
  });
  it.each([
    [2, '2'],
    [2.5, '2,5'],
    ['1234.00005', '1.234,0001'],
    ['0.00004', '0'],
  ] as const)('quantity %s → %s', (v, esperado) => {
    expect(formatarQuantidade(v)).toBe(esperado);
  });
  it('percent', () => {
    expect(formatarPercentual('12.345')).toBe('12,35%');
    expect(formatarPercentual(10)).toBe('10%');
    expect(formatarPercentual(null)).toBe('');
  });
  it('operation currency converts by its rate and uses its symbol and places', () => {
    // 1 US$ = 7300 Gs.: a company amount of 14600 shows as US$ 2,00
    expect(formatarEmMoedaOperacao('14600', { simbolo: 'US$', casas: 2, cambio: '7300', operacao: '/' })).toBe('US$ 2,00');
    expect(formatarEmMoedaOperacao('2', { simbolo: 'Gs.', casas: 0, cambio: '7300', operacao: '*' })).toBe('Gs. 14.600');
    expect(formatarEmMoedaOperacao('10', { simbolo: 'US$', casas: 2, cambio: '0' })).toBe('');
    expect(converterParaMoedaEmpresa('2', { cambio: '7300', operacao: '/' })!.toFixed()).toBe('14600');
  });
});

describe('interpretarNumeroDigitado', () => {
  it.each([
    ['1.234', '1234'],
    ['0.234', '0.234'],
    ['1.5', '1.5'],
    ['1.23', '1.23'],
    ['0.500', '0.5'],
    ['.500', '0.5'],
    ['00.500', '0.5'],
    ['12.3456', '12.3456'],
    ['1.234,56', '1234.56'],
    ['1.23,4', '123.4'],
    ['1.234.567', '1234567'],
    ['1.234.567,8', '1234567.8'],
    ['1,5', '1.5'],
    [',5', '0.5'],
    ['5,', '5'],
    ['-1.234', '-1234'],
    ['−2,5', '-2.5'],
    ['-0,00', '0'],
    ['R$ 1.234,50', '1234.5'],
    ['  42  ', '42'],
    ['0012', '12'],
  ])('%j reads %s', (texto, esperado) => {
    expect(interpretarNumeroDigitado(texto)).toBe(esperado);
  });

  it.each(['', '   ', 'abc', '-', ',', '.', '1,2,3', '5-5', '1-', '--1', '1,2.3', '1.2,3,4'])('%j reads as no value', (texto) => {
    expect(interpretarNumeroDigitado(texto)).toBeNull();
  });
});

describe('typing into a number field', () => {
  it.each([
    ['12,3456', 2, '12,34'],
    ['12,3', 2, '12,3'],
    ['−1a2,5x', 4, '-12,5'],
    ['1.234,5678', 7, '1.234,5678'],
    ['15,', 0, '15'],
    ['15.3', 0, '15.3'],
  ] as const)('%j with %i places becomes %j', (texto, casas, esperado) => {
    expect(filtrarDigitacao(texto, casas)).toBe(esperado);
  });
  it.each([
    [1234.5, 2, '1234,5'],
    ['2.675', 2, '2,68'],
    ['10.000', 7, '10'],
    [null, 2, ''],
    ['-0.0001', 2, '0'],
  ] as const)('focused text of %s is %j', (v, casas, esperado) => {
    expect(textoDeEdicao(v, casas)).toBe(esperado);
  });
});
