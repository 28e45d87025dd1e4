import { describe, expect, it } from 'vitest';
import {
  CONFIG_MOEDA_PADRAO,
  filtrarDigitacao,
  formatarNumero,
  interpretarNumeroDigitado,
  textoDeEdicao,
  type ConfigMoeda,
} from '../../domain/numeros';
import { casasDoCampo, type TipoCampoNumero } from './CampoNumero';

// The number field's round trip, step by step as the field runs it: the value shown
// without the focus, the plain text on focus, the typed text as kept, the value handed
// out, and what shows after leaving. The unit-price field has no screen of its own yet.
const casos: Array<[TipoCampoNumero, Partial<ConfigMoeda>, string, string, string, string, string, string | null, string]> = [
  // tipo, config, value, shown, focused, typed, kept, handed out, shown after leaving
  ['total', {}, '1234.5', '1.234,50', '1234,5', '1.234,567', '1.234,56', '1234.56', '1.234,56'],
  ['total', {}, '1234.5', '1.234,50', '1234,5', '1,2,3', '1,2,3', null, ''],
  ['total', { casasTotal: 0 }, '1500', '1.500', '1500', '12,7', '12', '12', '12'],
  ['unitario', {}, '1.5', '1,50', '1,5', '1,123456', '1,123456', '1.123456', '1,123456'],
  ['unitario', {}, '1.5', '1,50', '1,5', '1,123456789', '1,1234567', '1.1234567', '1,1234567'],
  ['unitario', { casasUnitario: 4 }, '1.5', '1,5000', '1,5', '0.500', '0.500', '0.5', '0,5000'],
  ['quantidade', {}, '2', '2', '2', '2,5', '2,5', '2.5', '2,5'],
  ['quantidade', {}, '2', '2', '2', '1,23456', '1,2345', '1.2345', '1,2345'],
];

describe('number field round trip', () => {
  it.each(casos)('%s %o: %s', (tipo, ajuste, valor, exibido, focado, digitado, guardado, entregue, depois) => {
    const { min, max } = casasDoCampo(tipo, { ...CONFIG_MOEDA_PADRAO, ...ajuste });
    expect(formatarNumero(valor, min, max)).toBe(exibido);
    expect(textoDeEdicao(valor, max)).toBe(focado);
    const texto = filtrarDigitacao(digitado, max);
    expect(texto).toBe(guardado);
    const v = interpretarNumeroDigitado(texto);
    expect(v).toBe(entregue);
    expect(formatarNumero(v, min, max)).toBe(depois);
  });

  it('places, symbol and suffix of each member', () => {
    const c = { ...CONFIG_MOEDA_PADRAO, casasTotal: 3, casasUnitario: 9 };
    expect(casasDoCampo('total', c)).toEqual({ min: 3, max: 3, simbolo: true });
    expect(casasDoCampo('unitario', c)).toEqual({ min: 7, max: 7, simbolo: true });
    expect(casasDoCampo('quantidade', c)).toEqual({ min: 0, max: 4, simbolo: false });
    expect(casasDoCampo('percentual', c)).toEqual({ min: 2, max: 2, simbolo: false, sufixo: '%' });
    expect(casasDoCampo('cambio', c)).toEqual({ min: 0, max: 7, simbolo: false });
  });
});
