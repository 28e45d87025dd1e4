import { describe, expect, it } from 'vitest';
import { argumentosEmJson, bytesEmJson } from './argumentosJson';

describe('bytes written as a JSON array of numbers', () => {
  it.each([
    ['empty', []],
    ['one digit, two, three', [0, 9, 10, 99, 100, 255]],
    ['every value', Array.from({ length: 256 }, (_, i) => i)],
  ])('%s: the text JSON.stringify gives', (_, bytes) => {
    expect(bytesEmJson(Uint8Array.from(bytes))).toBe(JSON.stringify(bytes));
  });

  it('a view into a larger buffer writes only its own bytes', () => {
    const b = Uint8Array.from([1, 2, 3, 4, 5]).subarray(1, 4);
    expect(bytesEmJson(b)).toBe('[2,3,4]');
  });
});

describe('arguments of a host command', () => {
  it.each([
    ['no bytes: the plain JSON text', { sql: 'SELECT "a"', params: [1, null], n: undefined }],
    ['bytes beside other values, keys kept in order', { impressora: 'É "x"', bytes: Uint8Array.from([200, 0, 7]), copias: 2, nada: undefined }],
  ])('%s', (_, args) => {
    const esperado = JSON.stringify(args, (_k, v) => (v instanceof Uint8Array ? Array.from(v) : v));
    expect(argumentosEmJson(args)).toBe(esperado);
    expect(JSON.parse(argumentosEmJson(args))).toEqual(JSON.parse(esperado));
  });
});
