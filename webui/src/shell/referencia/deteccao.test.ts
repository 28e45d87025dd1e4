import { expect, test } from 'vitest';
import { ehGtinValido, veioDoLeitor } from './deteccao';

test.each([
  ['7891000315507', true],
  ['7891000315508', false],
  ['96385074', true],
  ['036000291452', true],
  ['17891000315504', true],
  ['0000000000000', false],
  ['789100031550', false],
  ['78910003155A7', false],
  ['', false],
])('GTIN %s', (g, esperado) => {
  expect(ehGtinValido(g)).toBe(esperado);
});

const ritmo = (n: number, passo: number) => Array.from({ length: n }, (_, i) => 1000 + i * passo);

test.each([
  ['a GTIN arriving 20 ms apart is a scan', '7891000315507', ritmo(13, 20), true],
  ['the same digits typed with pauses above 35 ms are a reference', '7891000315507', ritmo(13, 36), false],
  ['one slow gap is enough to be typing', '7891000315507', [...ritmo(12, 10), 2000], false],
  ['fewer than 4 presses is never a scan', '123', ritmo(3, 5), false],
  ['fast text that is not a GTIN is a reference', 'ABC-123', ritmo(7, 5), false],
])('%s', (_n, texto, tempos, esperado) => {
  expect(veioDoLeitor(texto, tempos)).toBe(esperado);
});
