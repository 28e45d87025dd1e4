import { expect, test } from 'vitest';
import { validarBuscaConsultarPreco, validarBuscaNotificacoes, validarBuscaPessoa } from './buscaDeRotas';

test.each([
  [{ id: '12' }, { id: 12 }],
  [{ id: '0' }, {}],
  [{ id: 'abc' }, {}],
  [{ id: '-3' }, {}],
  [{ id: '1.5' }, {}],
  [{}, {}],
])('/notificacoes %o', (s, esperado) => {
  expect(validarBuscaNotificacoes(s)).toEqual(esperado);
});

test.each([
  [{ produto: '7', grade: '3', moeda: '2', cambio: '5.25', venda: '9', item: '4' }, { produto: 7, grade: 3, moeda: 2, cambio: '5.25', venda: 9, item: 4 }],
  [{ produto: '7', moeda: '2' }, { produto: 7 }],
  [{ produto: '7', cambio: '5' }, { produto: 7 }],
  [{ produto: '7', moeda: '2', cambio: '0' }, { produto: 7 }],
  [{ produto: '7', moeda: '2', cambio: 'x' }, { produto: 7 }],
  [{ grade: '3' }, {}],
  [{ produto: '0', grade: '3', moeda: '2', cambio: '1' }, {}],
  [{ produto: '7', venda: '9' }, { produto: 7 }],
  [{ produto: '7', venda: '9', item: '0' }, { produto: 7 }],
  [{ produto: '7', grade: 'z' }, { produto: 7 }],
])('/consultar-preco %o', (s, esperado) => {
  expect(validarBuscaConsultarPreco(s)).toEqual(esperado);
});

test.each([
  [{ historico: 'true' }, { historico: true }],
  [{ historico: true }, { historico: true }],
  [{ historico: '1' }, { historico: true }],
  [{ historico: 1 }, { historico: true }],
  [{ historico: 'false' }, {}],
  [{ historico: 'sim' }, {}],
  [{}, {}],
])('/pessoas/$id %o', (s, esperado) => {
  expect(validarBuscaPessoa(s)).toEqual(esperado);
});
