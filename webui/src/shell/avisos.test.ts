import { expect, test } from 'vitest';
import { rotaAtual, textoDoAvisoNoLog } from './avisos';

test.each([
  ['#/checkout?x=1', '/checkout'],
  ['#/pessoas/12', '/pessoas/12'],
  ['', '/'],
  ['#', '/'],
])('route of %s', (hash, esperado) => {
  expect(rotaAtual(hash)).toBe(esperado);
});

test.each([
  ['Falhou', undefined, 'Falhou'],
  [404, 'x', '404 [x]'],
  [{ tipo: 'elemento' }, undefined, '(aviso sem texto)'],
  [null, 'id-1', '(aviso sem texto) [id-1]'],
])('logged toast text %o', (msg, id, esperado) => {
  expect(textoDoAvisoNoLog(msg, id)).toBe(esperado);
});
