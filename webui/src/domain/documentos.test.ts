import { describe, expect, test } from 'vitest';
import { cnpjValido, cpfValido, formatarCpfCnpj, lerCpfCnpj } from './documentos';

describe('CPF', () => {
  test.each([
    ['52998224725', true],
    ['11144477735', true],
    ['52998224726', false], // second check digit wrong
    ['52998224715', false], // first check digit wrong
    ['00000000000', false], // all equal digits pass the arithmetic but are refused
    ['11111111111', false],
    ['99999999999', false],
    ['5299822472', false], // 10 digits
    ['529982247250', false],
    ['5299822472a', false],
  ])('%s → %s', (cpf, ok) => expect(cpfValido(cpf)).toBe(ok));
});

describe('CNPJ', () => {
  test.each([
    ['11222333000181', true],
    ['45997418000153', true],
    ['11222333000182', false],
    ['11222333000191', false],
    ['00000000000000', false],
    ['22222222222222', false],
    ['1122233300018', false],
  ])('%s → %s', (cnpj, ok) => expect(cnpjValido(cnpj)).toBe(ok));
});

describe('typed receipt tax id', () => {
  test.each([
    ['529.982.247-25', { tipo: 'cpf', digitos: '52998224725' }],
    [' 11.222.333/0001-81 ', { tipo: 'cnpj', digitos: '11222333000181' }],
    ['529.982.247-26', null],
    ['111.111.111-11', null],
    ['5299822472S', null], // a letter never counts as punctuation
    ['', null],
    ['123456789012', null], // 12 digits: neither CPF nor CNPJ
  ])('%s', (entrada, esperado) => expect(lerCpfCnpj(entrada)).toEqual(esperado));

  test('formatting', () => {
    expect(formatarCpfCnpj('52998224725')).toBe('529.982.247-25');
    expect(formatarCpfCnpj('11222333000181')).toBe('11.222.333/0001-81');
    expect(formatarCpfCnpj('80012345-6')).toBe('80012345-6');
  });
});
