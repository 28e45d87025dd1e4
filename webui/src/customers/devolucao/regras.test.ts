import { describe, expect, it } from 'vitest';
import { aplicarLeitura, idadeDaVenda, itensDoCodigo, limitarQuantidade, pedidoDeDevolucao, prazoDeDevolucao, totais, type ItemADevolver, type VendaADevolver } from './regras';

const item = (id: number, p: Partial<ItemADevolver> = {}): ItemADevolver => ({
  venda_item_id: id,
  produto_id: 55,
  grade_id: null,
  gtin: '7891234567895',
  gtin_grade: null,
  codigo_grade: null,
  descricao: 'CAMISA POLO',
  variacao: null,
  unidade: 'UN',
  valor_vendido: '18.00',
  disponivel: '1',
  ...p,
});

describe('a scan against the sale', () => {
  it.each([
    // name, items, typed before, entry, expected
    ['3 on an item with 2 available: 2 taken and adjusted', [item(1, { disponivel: '2' })], {}, '3*7891234567895', { ok: true, quantidades: { 1: '2' }, ajustada: true }],
    ['two lines of one product share a scan of 2', [item(1), item(2)], {}, '2*7891234567895', { ok: true, quantidades: { 1: '1', 2: '1' }, ajustada: false }],
    ['the first line already full: the next one takes it', [item(1), item(2)], { 1: '1' }, '7891234567895', { ok: true, quantidades: { 1: '1', 2: '1' }, ajustada: false }],
    ['nothing left on any line', [item(1), item(2)], { 1: '1', 2: '1' }, '7891234567895', { ok: false, chave: 'semSaldo' }],
    ['a code that is not on the sale, even a real product elsewhere', [item(1)], {}, '7896543210982', { ok: false, chave: 'naoEstaNaVenda' }],
    ['an invalid multiplier', [item(1)], {}, '0*7891234567895', { ok: false, chave: 'quantidadeInvalida' }],
    ['the variation code with spaces around', [item(1, { codigo_grade: 'POLO-M' }), item(2, { codigo_grade: 'POLO-G' })], {}, '  POLO-G ', { ok: true, quantidades: { 2: '1' }, ajustada: false }],
    ['an internal variation label', [item(1, { grade_id: 31 }), item(2, { grade_id: 32 })], {}, '90000320', { ok: true, quantidades: { 2: '1' }, ajustada: false }],
    ['the product id', [item(1, { gtin: null })], {}, '55', { ok: true, quantidades: { 1: '1' }, ajustada: false }],
    ['a fraction on a weighed item', [item(1, { disponivel: '1.5' })], {}, '0,5*55', { ok: true, quantidades: { 1: '0.5' }, ajustada: false }],
  ])('%s', (_n, itens, antes, entrada, esperado) => {
    expect(aplicarLeitura(itens as ItemADevolver[], antes as Record<number, string>, entrada as string)).toEqual(esperado);
  });

  it('an exact code wins over a product id with the same digits', () => {
    const itens = [item(1, { produto_id: 7, gtin: null }), item(2, { produto_id: 9, codigo_grade: '7' })];
    expect(itensDoCodigo(itens, '7').map((i) => i.venda_item_id)).toEqual([2]);
  });
});

describe('typed quantities and totals', () => {
  it.each([
    ['3', '2', '2'],
    ['-1', '2', '0'],
    ['abc', '2', '0'],
    ['1,5', '2', '1.5'],
    ['', '2', '0'],
  ])('"%s" with %s available → %s', (digitado, disp, esperado) => {
    expect(limitarQuantidade(digitado, disp)).toBe(esperado);
  });

  it('sums units and value, and sends only lines above zero and a non-blank observation', () => {
    const itens = [item(1, { valor_vendido: '18.00', disponivel: '2' }), item(2, { valor_vendido: '19.99' }), item(3)];
    const q = { 1: '2', 2: '1', 3: '0' };
    expect(totais(itens, q)).toEqual({ unidades: '3', valor: '55.99' });
    const venda = { venda_id: 9, itens } as unknown as VendaADevolver;
    expect(pedidoDeDevolucao(venda, 1, q, '  ')).toEqual({ venda_id: 9, empresa_id: 1, itens: [{ venda_item_id: 1, quantidade: '2' }, { venda_item_id: 2, quantidade: '1' }] });
    expect(pedidoDeDevolucao(venda, 1, q, ' defeito ').obs).toBe('defeito');
  });
});

describe('age and return period', () => {
  const hoje = new Date(2026, 2, 10, 15, 0);
  it.each([
    ['2026-03-10 09:00:00', { chave: 'hoje' }],
    ['2026-03-09 23:59:00', { chave: 'umDia' }],
    ['2026-02-08T10:00:00', { chave: 'dias', n: 30 }],
  ])('sold %s', (data, esperado) => {
    expect(idadeDaVenda(data, hoje)).toEqual(esperado);
  });

  it.each([
    ['within', '2026-03-01 10:00:00', 30, { vencido: false, diasVencido: 0, limite: new Date(2026, 2, 31) }],
    ['on the limit day', '2026-02-08 10:00:00', 30, { vencido: false, diasVencido: 0, limite: new Date(2026, 2, 10) }],
    ['three days past (shown, not enforced)', '2026-02-05 10:00:00', 30, { vencido: true, diasVencido: 3, limite: new Date(2026, 2, 7) }],
  ])('%s', (_n, data, dias, esperado) => {
    expect(prazoDeDevolucao(data, dias, hoje)).toMatchObject(esperado);
  });

  it.each([[0], [-5], [null]])('no period with %s days', (dias) => {
    expect(prazoDeDevolucao('2026-03-01', dias, hoje)).toBeNull();
  });
});
