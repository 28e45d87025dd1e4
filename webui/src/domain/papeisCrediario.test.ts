import { describe, expect, test } from 'vitest';
import {
  cidadeDoEndereco,
  juntarEndereco,
  numeroDaVenda,
  papeisDaVenda,
  parcelasDoDesdobramento,
  pecasDaCondicional,
  rotuloDaParcela,
  somarValores,
  textoDeMora,
} from './papeisCrediario';

const todas = { printPromissoria: true, confissaoDividaVenda: true, confissaoDividaPromissoria: true };
const nenhuma = { printPromissoria: false, confissaoDividaVenda: false, confissaoDividaPromissoria: false };

test.each([
  ['no instalments (a quote, a cash sale): nothing', 0, [51], todas, { carne: false, promissorias: false, confissao: false }],
  ['carnê means prints the booklet even with every flag off', 3, [51], nenhuma, { carne: true, promissorias: false, confissao: false }],
  ['another crediário means: no booklet, the flags decide the rest', 3, [1], todas, { carne: false, promissorias: true, confissao: true }],
  ['only the acknowledgement flag', 2, [1], { ...nenhuma, confissaoDividaVenda: true }, { carne: false, promissorias: false, confissao: true }],
  ['the conditional flag does not print anything for a sale', 2, [1], { ...nenhuma, confissaoDividaPromissoria: true }, { carne: false, promissorias: false, confissao: false }],
])('%s', (_caso, parcelas, meiosCrediario, flags, esperado) => {
  expect(papeisDaVenda({ parcelas, meiosCrediario, flags })).toEqual(esperado);
});

describe('late-fee sentence', () => {
  test.each([
    ['fine and monthly interest', { multa: '2', mes: '1', diaria: '0.05' }, false, 'Após o vencimento: multa de 2,00% e juros de 1,00% ao mês.'],
    ['daily interest only when there is no monthly rate', { multa: '0', mes: '0', diaria: '0.0333' }, false, 'Após o vencimento: juros de 0,0333% ao dia.'],
    ['at most 4 decimals', { multa: '2.123456' }, false, 'Após o vencimento: multa de 2,1235%.'],
    ['a 10 % fine stays on the booklet and notes', { multa: '10', mes: '1' }, false, 'Após o vencimento: multa de 10,00% e juros de 1,00% ao mês.'],
    ['and is capped at 2 % on the acknowledgements', { multa: '10', mes: '1' }, true, 'Após o vencimento: multa de 2,00% e juros de 1,00% ao mês.'],
    ['a fine under the cap is kept', { multa: '1.5' }, true, 'Após o vencimento: multa de 1,50%.'],
    ['nothing to say', { multa: '0', mes: null, diaria: '' }, false, null],
  ])('%s', (_caso, p, capar, esperado) => {
    expect(textoDeMora(p, capar)).toBe(esperado);
  });
  test('no parameters (table not synchronised): no sentence', () => {
    expect(textoDeMora(null)).toBeNull();
  });
});

test.each([
  ['001', 123, '001 / 123'],
  [null, 123, '123'],
  ['  ', '45', '45'],
  ['001', null, ''],
])('sale number of series %j and document %j is %j', (serie, documento, esperado) => {
  expect(numeroDaVenda(serie, documento)).toBe(esperado);
});

test('instalments come from the desdobramento rows in order, labelled with their document', () => {
  const parcelas = parcelasDoDesdobramento([
    { parcela: 2, documento: '001-000123', vencimento: '2026-04-10', valor: '50' },
    { parcela: 1, documento: '001-000123', vencimento: '2026-03-10', valor: 50.5 },
    { parcela: 3, documento: null, vencimento: '2026-05-10', valor: '49.5' },
  ]);
  expect(parcelas.map((p) => [p.numero, p.total, p.vencimento, p.valor, rotuloDaParcela(p)])).toEqual([
    [1, 3, '2026-03-10', '50.50', '001-000123-1'],
    [2, 3, '2026-04-10', '50.00', '001-000123-2'],
    [3, 3, '2026-05-10', '49.50', '3'],
  ]);
});

test('addresses: the store city is what follows the last " - "; the debtor address skips what is missing', () => {
  expect(cidadeDoEndereco('RUA XV DE NOVEMBRO, 1250 - CURITIBA/PR')).toBe('CURITIBA/PR');
  expect(cidadeDoEndereco('RUA SEM CIDADE, 10')).toBe('');
  expect(juntarEndereco({ logradouro: 'RUA A', numero: '5', bairro: 'CENTRO', cidade: 'CURITIBA', uf: 'PR' })).toBe('RUA A, 5 - CENTRO - CURITIBA/PR');
  expect(juntarEndereco({ logradouro: 'RUA A', bairro: ' ', cidade: 'CURITIBA' })).toBe('RUA A - CURITIBA');
});

test('amounts are added in cents', () => {
  expect(somarValores(['0.1', '0.2', '412.33', '412.33', '412.34'])).toBe('1237.30');
  expect(somarValores([])).toBe('0.00');
});

test('conditional pieces: merged by line across the lists, final price first, empty lines dropped', () => {
  const pecas = pecasDaCondicional({
    abertas: [
      { id: 1, produtoId: 1042, descricao: 'VESTIDO LONGO', variacao: 'M / AZUL', quantidade: '1', valorUnitario: '180', valorFinal: '150' },
      { id: 2, produtoId: 77, descricao: 'BLUSA', quantidade: '0', valorUnitario: '89.9' },
      { id: 3, produtoId: 5, descricao: 'CINTO', quantidade: '0', valorUnitario: '20' },
    ],
    devolvidas: [{ id: 1, produtoId: 1042, descricao: 'VESTIDO LONGO', variacao: 'M / AZUL', quantidade: '1', valorUnitario: '180', valorFinal: '150' }],
    faturadas: [{ id: 2, produtoId: 77, descricao: 'BLUSA', quantidade: '1', valorUnitario: '89.9', valorFinal: null }],
  });
  expect(pecas).toEqual([
    { codigo: '1042', descricao: 'VESTIDO LONGO (M / AZUL)', quantidade: '2', valorUnitario: '150', total: '300.00' },
    { codigo: '77', descricao: 'BLUSA', quantidade: '1', valorUnitario: '89.9', total: '89.90' },
  ]);
});
