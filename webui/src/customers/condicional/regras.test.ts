import { describe, expect, it } from 'vitest';
import {
  atrasoDe,
  faltaNaCriacao,
  gruposDoRecibo,
  itensMarcados,
  lerEntradaDePeca,
  marcarPorCodigo,
  prazoVencido,
  quantidadeADevolver,
  quantidadeDaPeca,
  textoDaGrade,
  type ItemCondicional,
} from './regras';

const item = (i: Partial<ItemCondicional>): ItemCondicional => ({
  id: 1,
  condicional_id: 9,
  produto_id: 1691,
  grade_id: null,
  grade_1: null,
  grade_2: null,
  descricao: 'VESTIDO',
  gtin: '7891000000011',
  referencia: 'VS-01',
  quantidade: '2',
  devolvido: '0',
  faturado: '0',
  valor_unitario: '100.00',
  valor_final: '90.00',
  desconto_unitario: '10.00',
  unidade_medida: 'UN',
  tipo_operacao: 1,
  ...i,
});

describe('the piece field', () => {
  it.each([
    ['1691', { tipo: 'codigo', quantidade: null, codigo: '1691' }],
    ['3x1691', { tipo: 'codigo', quantidade: '3', codigo: '1691' }],
    [' 2 * 7891000000011 ', { tipo: 'codigo', quantidade: '2', codigo: '7891000000011' }],
    ['1,5X1691', { tipo: 'codigo', quantidade: '1.5', codigo: '1691' }],
    ['', { tipo: 'busca', quantidade: null, texto: '' }],
    ['4x', { tipo: 'busca', quantidade: '4', texto: '' }],
    ['vestido azul', { tipo: 'busca', quantidade: null, texto: 'vestido azul' }],
    ['2xvestido', { tipo: 'busca', quantidade: '2', texto: 'vestido' }],
    ['0x1691', { tipo: 'invalida' }],
  ])('%j → %j', (entrada, esperado) => {
    expect(lerEntradaDePeca(entrada)).toEqual(esperado);
  });

  it.each([
    [null, null, '1'],
    [null, '2', '2'],
    ['1', '2', '2'],
    ['3', '2', '3'],
    [null, '0', '1'],
  ])('multiplier %s with the product quantity %s → %s', (mult, doProduto, esperado) => {
    expect(quantidadeDaPeca(mult, doProduto)).toBe(esperado);
  });

  it.each([
    [{ grade_1: 'M', grade_2: 'AZUL' }, ' — M / AZUL'],
    [{ grade_1: '38', grade_2: null }, ' — 38'],
    [{ grade_1: null, grade_2: null }, ''],
  ])('variation %j → %j', (g, esperado) => {
    expect(textoDaGrade(g)).toBe(esperado);
  });
});

describe('creation', () => {
  const completo = { empresa_id: 1, cliente_id: 30, vendedor_id: 4, canal_venda_id: 1, tabela_preco_id: 1, estoque_id: 1 };
  it.each([
    [{}, null],
    [{ empresa_id: null, cliente_id: null }, 'empresa'],
    [{ cliente_id: null, vendedor_id: null }, 'cliente'],
    [{ cliente_id: 1 }, 'cliente'],
    [{ vendedor_id: null, tabela_preco_id: null }, 'vendedor'],
    [{ canal_venda_id: null, estoque_id: null }, 'canal'],
    [{ tabela_preco_id: null }, 'tabela'],
    [{ estoque_id: null }, 'estoque'],
  ])('missing %j → %s (the first in the asking order)', (faltando, esperado) => {
    expect(faltaNaCriacao({ ...completo, ...faltando })).toBe(esperado);
  });
});

describe('giving back', () => {
  it.each([
    ['1', '2', { ok: true, quantidade: '1' }],
    ['2', '2', { ok: true, quantidade: '2' }],
    ['0,5', '2', { ok: true, quantidade: '0.5' }],
    ['', '2', { ok: false, erro: 'informe' }],
    ['0', '2', { ok: false, erro: 'informe' }],
    ['-1', '2', { ok: false, erro: 'informe' }],
    ['abc', '2', { ok: false, erro: 'informe' }],
    ['3', '2', { ok: false, erro: 'superior', qtd: '3' }],
  ])('typed %j with %s pending → %j', (digitado, pendente, esperado) => {
    expect(quantidadeADevolver(digitado, pendente)).toEqual(esperado);
  });

  const itens = [item({ id: 1, quantidade: '2' }), item({ id: 2, produto_id: 1700, gtin: '7891000000028', referencia: null, quantidade: '1' }), item({ id: 3, quantidade: '1', grade_1: 'G' })];

  it('scanning marks the first piece of the code still short of its pending quantity, then the next one', () => {
    let marcadas: Record<number, string> = {};
    const passos: Array<[string, unknown]> = [
      ['7891000000011', { 1: '1' }],
      ['vs-01', { 1: '2' }],
      ['1691', { 1: '2', 3: '1' }],
      ['2x7891000000028', 'semPendente'],
      ['7891000000028', { 1: '2', 3: '1', 2: '1' }],
      ['1691', 'semPendente'],
      ['999', 'naoLocalizado'],
      ['0x1691', 'invalida'],
    ];
    for (const [codigo, esperado] of passos) {
      const r = marcarPorCodigo(itens, marcadas, codigo);
      if (typeof esperado === 'string') expect(r).toEqual({ ok: false, erro: esperado });
      else {
        expect(r.ok).toBe(true);
        if (r.ok) marcadas = r.marcadas;
        expect(marcadas).toEqual(esperado);
      }
    }
    expect(itensMarcados(itens, { ...marcadas, 2: '0' })).toEqual([
      { id: 1, produto_id: 1691, grade_id: null, quantidade: '2' },
      { id: 3, produto_id: 1691, grade_id: null, quantidade: '1' },
    ]);
  });
});

describe('the return deadline', () => {
  const hoje = new Date(2026, 2, 10, 15, 0);
  it.each([
    [null, false],
    ['', false],
    ['2026-03-10', false],
    ['2026-03-11', false],
    ['2026-03-09', true],
    ['2026-03-09 23:59:59', true],
    ['2025-12-31', true],
  ])('deadline %j on 2026-03-10 → past: %s', (limite, esperado) => {
    expect(prazoVencido(limite, hoje)).toBe(esperado);
  });

  it.each([
    [{ status: 'pendente', data_limite_conclusao: '2026-03-07' }, { tipo: 'atraso', dias: 3 }],
    [{ status: 'pendente', data_limite_conclusao: '2026-03-10' }, { tipo: 'esperada', data: '2026-03-10' }],
    [{ status: 'pendente', data_limite_conclusao: null }, { tipo: 'semPrazo' }],
    [{ status: 'devolvido', data_limite_conclusao: '2026-01-01' }, { tipo: 'nenhum' }],
  ])('list delay of %j → %j', (linha, esperado) => {
    expect(atrasoDe(linha, hoje)).toEqual(esperado);
  });
});

describe('receipt groups', () => {
  it('one band per quantity kind, each piece by its own quantity, empty kinds left out', () => {
    const g = gruposDoRecibo([item({ id: 1, quantidade: '1', devolvido: '1' }), item({ id: 2, quantidade: '0', faturado: '3', valor_final: '10.335' })]);
    expect(g.map((x) => [x.campo, x.itens.map((i) => [i.item.id, i.quantidade, i.valor]), x.total])).toEqual([
      ['quantidade', [[1, '1', '90.00']], '90.00'],
      ['devolvido', [[1, '1', '90.00']], '90.00'],
      ['faturado', [[2, '3', '31.01']], '31.01'],
    ]);
    expect(gruposDoRecibo([])).toEqual([]);
  });
});
