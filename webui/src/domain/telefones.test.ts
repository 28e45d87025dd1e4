import { describe, expect, it } from 'vitest';
import { dddValido, formatarTelefone, validarTelefone } from './telefones';

describe('Brazilian numbers', () => {
  it.each([
    ['11987654321', null],
    ['1198765432', 'numeroInvalido'], // 10 digits with 9 after the area code
    ['11887654321', 'numeroInvalido'], // 11 digits need 9 as third digit
    ['1123456789', null],
    ['1153456789', null],
    ['1163456789', 'numeroInvalido'], // a landline starts with 2 to 5
    ['1113456789', 'numeroInvalido'],
    ['119876543', 'incompleto'],
    ['', 'incompleto'],
    ['(11) 98765-4321', null],
    ['20987654321', 'dddInvalido'],
    ['119876543210', 'numeroInvalido'], // 12 digits
  ])('%s → %s', (n, esperado) => expect(validarTelefone(n, '55')).toBe(esperado));

  // Each band of area codes: its first and last member pass, the codes just outside fail.
  it.each([
    [10, false], [11, true], [19, true], [20, false], [21, true], [22, true], [23, false], [24, true], [25, false],
    [26, false], [27, true], [28, true], [29, false], [30, false], [31, true], [35, true], [36, false], [37, true],
    [38, true], [39, false], [40, false], [41, true], [49, true], [50, false], [51, true], [52, false], [53, true],
    [55, true], [56, false], [60, false], [61, true], [69, true], [70, false], [71, true], [72, false], [73, true],
    [75, true], [76, false], [77, true], [78, false], [79, true], [80, false], [81, true], [89, true], [90, false],
    [91, true], [99, true],
  ])('area code %i valid: %s', (ddd, ok) => {
    expect(dddValido(ddd)).toBe(ok);
    expect(validarTelefone(`${ddd}987654321`, '55') === 'dddInvalido').toBe(!ok);
  });
});

describe('Paraguayan numbers', () => {
  it.each([
    ['0981123456', null], // leading 0 dropped, mobile 9 + 6–9 + 7 digits
    ['981123456', null],
    ['951123456', 'invalido'], // mobile needs 6–9 after the 9
    ['21123456', null], // landline 2–8 + 7 digits
    ['211234567', null], // landline 2–8 + 8 digits
    ['2112345', 'incompleto'],
    ['02112345', 'incompleto'], // 7 digits once the 0 is gone
    ['11123456', 'invalido'],
    ['2112345678', 'invalido'],
  ])('%s → %s', (n, esperado) => expect(validarTelefone(n, '595')).toBe(esperado));
});

it.each([
  ['11987654321', '55', '(11) 98765-4321'],
  ['4133221100', '55', '(41) 3322-1100'],
  ['981123456', '595', '981123456'],
  ['123', '55', '123'],
])('display of %s (%s)', (n, ddi, esperado) => expect(formatarTelefone(n, ddi)).toBe(esperado));
