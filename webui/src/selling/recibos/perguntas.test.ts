import { expect, test } from 'vitest';
import { diretoPorPadrao } from './perguntas';

test.each([
  ['dav', true, false, true],
  ['dav', false, true, false],
  ['devolucao', true, false, false],
  ['devolucao', false, true, true],
  ['condicional', true, true, false],
  ['sangria', false, false, true],
  ['fechamento', false, false, true],
  ['orcamento', false, false, true],
])('%s with DAV direct %s and return direct %s prints directly: %s', (tipo, imprimirDavDireto, imprimirDevolucaoDireto, direto) => {
  expect(diretoPorPadrao(tipo, { imprimirDavDireto, imprimirDevolucaoDireto })).toBe(direto);
});
