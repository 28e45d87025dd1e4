import { describe, expect, it } from 'vitest';
import {
  agruparPorCliente,
  agruparPorVendedor,
  conferirQuantidades,
  diasDeAtraso,
  filtrarClientes,
  pecasParaImportar,
  vendasNovas,
  vendedoresDiferentes,
  type CondicionalAberta,
  type PecaEscolhida,
} from './regras';

const HOJE = new Date(2026, 2, 10, 15, 30);

const cond = (id: number, cliente_id: number, extra: Partial<CondicionalAberta> = {}): CondicionalAberta => ({
  id,
  tipo_operacao: 1,
  cliente_id,
  vendedor_id: 60,
  n_cliente: `CLIENTE ${cliente_id}`,
  n_vendedor: 'JOANA',
  pecas: '1',
  total_pendente: '10',
  data_limite_conclusao: null,
  ...extra,
});

const item = (id: number, condicional_id: number, quantidade: string, descricao = `PECA ${id}`) => ({
  id,
  condicional_id,
  produto_id: 100 + id,
  grade_id: null,
  descricao,
  quantidade,
  valor_unitario: '50',
  valor_final: '50',
});

describe('customers with open conditionals', () => {
  it.each([
    ['no deadline', null, 0],
    ['deadline today', '2026-03-10', 0],
    ['deadline tomorrow', '2026-03-11T10:00:00', 0],
    ['one day late', '2026-03-09 23:59:00', 1],
    ['across a month', '2026-02-25', 13],
    ['unreadable', 'amanhã', 0],
  ])('delay with %s', (_n, limite, dias) => {
    expect(diasDeAtraso(limite, HOJE)).toBe(dias);
  });

  it('groups per customer with counts, pieces, totals and the largest delay, sorted by name', () => {
    const lista = [
      cond(1, 7, { n_cliente: 'ÉRICA DIAS', pecas: '2', total_pendente: '100.50', data_limite_conclusao: '2026-03-08' }),
      cond(2, 5, { n_cliente: 'BRUNO ALVES', tipo_operacao: 2, pecas: '1', total_pendente: '30' }),
      cond(3, 7, { n_cliente: 'ÉRICA DIAS', tipo_operacao: 2, pecas: '3', total_pendente: '20.25', data_limite_conclusao: '2026-03-01', fone: '41999887766' }),
      cond(4, 7, { n_cliente: 'ÉRICA DIAS', pecas: '0.5', total_pendente: '5' }),
    ];
    expect(agruparPorCliente(lista, HOJE).map((g) => [g.nome, g.condicionais, g.reservas, g.pecas, g.total, g.atraso, g.fone])).toEqual([
      ['BRUNO ALVES', 0, 1, '1', '30', 0, ''],
      ['ÉRICA DIAS', 2, 1, '5.5', '125.75', 9, '41999887766'],
    ]);
  });

  const grupos = agruparPorCliente(
    [
      cond(1, 1, { n_cliente: 'MARIA DA SILVA', cpf_cnpj: '123.456.789-09', fone: '41988880000' }),
      cond(2, 2, { n_cliente: 'MÁRCIA SILVEIRA', cpf_cnpj: '98765432100', fone: '4133334444' }),
      cond(3, 3, { n_cliente: 'JOSÉ MARIA', cpf_cnpj: null, fone: null }),
    ],
    HOJE,
  );
  it.each([
    ['empty shows everyone, by name with accents aside', '  ', [3, 2, 1]],
    ['every word, in any order, accents aside', 'silva maria', [1]],
    ['one word in several names', 'MARI', [3, 1]],
    ['accented word matches plain name', 'márcia', [2]],
    ['three digits of a document', '456', [1]],
    ['digits with punctuation of a phone', '(41) 3333', [2]],
    ['two digits are a word, not a number', '41', []],
    ['no one', 'pedro', []],
  ])('filter: %s', (_n, filtro, ids) => {
    expect(filtrarClientes(grupos, filtro).map((g) => g.cliente_id)).toEqual(ids);
  });
});

describe('pieces offered for the sale', () => {
  const conds = [cond(10, 1), cond(11, 1, { vendedor_id: 61, n_vendedor: 'RUI' })];
  it('takes off what is already in the open sale; a piece with nothing left is not offered', () => {
    const itens = [item(1, 10, '2'), item(2, 10, '1'), item(3, 11, '3'), item(4, 99, '1')];
    const venda = [
      { condicional_item_id: 1, quantidade: '1' },
      { condicional_item_id: 2, quantidade: '1' },
      { condicional_item_id: null, quantidade: '5' },
    ];
    expect(pecasParaImportar(itens, conds, venda).map((p) => [p.item.id, p.pendente, p.naVenda, p.disponivel])).toEqual([
      [1, '2', '1', '1'],
      [3, '3', '0', '3'],
    ]);
  });

  const pecas = pecasParaImportar([item(1, 10, '2', 'CAMISA'), item(2, 11, '1.5', 'TECIDO'), item(3, 11, '1', 'SAIA')], conds, [{ condicional_item_id: 1, quantidade: '1' }]);
  it.each([
    ['nothing typed', {}, { erro: { chave: 'condicionalImportar.erros.nenhumaPeca', params: {} } }],
    ['all zero', { 1: '0', 3: '0' }, { erro: { chave: 'condicionalImportar.erros.nenhumaPeca', params: {} } }],
    ['a letter', { 1: 'x' }, { erro: { chave: 'condicionalImportar.erros.quantidadeInvalida', params: { descricao: 'CAMISA' } } }],
    ['negative', { 3: '-1' }, { erro: { chave: 'condicionalImportar.erros.quantidadeInvalida', params: { descricao: 'SAIA' } } }],
    ['a fraction of a whole piece', { 3: '0.5' }, { erro: { chave: 'condicionalImportar.erros.quantidadeInvalida', params: { descricao: 'SAIA' } } }],
    ['the second unit of a piece half in the sale', { 1: '2' }, { erro: { chave: 'venda.erros.condicionalPendente', params: { descricao: 'CAMISA', pendente: '1' } } }],
  ])('refuses %s', (_n, qtd, esperado) => {
    expect(conferirQuantidades(pecas, qtd)).toEqual(esperado);
  });

  it('keeps the pieces with a quantity, a fractional pending piece taking a fraction', () => {
    const r = conferirQuantidades(pecas, { 1: '1', 2: '0,75', 3: '' });
    expect('escolhidas' in r && r.escolhidas.map((e) => [e.peca.item.id, e.quantidade])).toEqual([
      [1, '1'],
      [2, '0.75'],
    ]);
  });
});

describe('pieces by seller', () => {
  const escolha = (itemId: number, vendedor_id: number | null, n_vendedor = ''): PecaEscolhida => ({
    peca: { condicional: cond(itemId * 10, 1, { vendedor_id, n_vendedor }), item: item(itemId, itemId * 10, '1'), pendente: '1', naVenda: '0', disponivel: '1' },
    quantidade: '1',
  });
  const ana = escolha(1, 60, 'ANA');
  const rui = escolha(2, 61, 'RUI');
  const ana2 = escolha(3, 60, 'ANA');
  const ninguem = escolha(4, null);
  const zero = escolha(5, 0);
  const ids = (v: ReturnType<typeof vendasNovas>) => v?.map((x) => [x.vendedor_id, x.pecas.map((p) => p.peca.item.id)]) ?? null;

  it('groups by the seller of the conditional in listed order; no seller and seller 0 are one group', () => {
    expect(agruparPorVendedor([ana, ninguem, rui, ana2, zero]).map((g) => [g.vendedor_id, g.n_vendedor, g.pecas.map((p) => p.peca.item.id)])).toEqual([
      [60, 'ANA', [1, 3]],
      [null, '', [4, 5]],
      [61, 'RUI', [2]],
    ]);
  });

  it.each([
    ['one seller: one sale with that seller, no question', [ana, ana2], null, [[60, [1, 3]]]],
    ['one seller and pieces without one: still one sale', [ninguem, ana], null, [[60, [4, 1]]]],
    ['no seller at all: one sale without seller', [ninguem], null, [[null, [4]]]],
    ['two sellers not chosen yet: the question', [ana, rui], null, null],
    ['two sellers, one sale per seller', [ana, rui, ana2], 'porVendedor', [[60, [1, 3]], [61, [2]]]],
    ['per seller: pieces without seller go with the first', [rui, ninguem, ana], 'porVendedor', [[61, [2, 4]], [60, [1]]]],
    ['one sale with the chosen seller', [ana, rui], { vendedorId: 61 }, [[61, [1, 2]]]],
  ] as const)('new sales: %s', (_n, escolhidas, resposta, esperado) => {
    expect(ids(vendasNovas(agruparPorVendedor([...escolhidas]), resposta as never))).toEqual(esperado);
  });

  it('asks about the sellers that differ from the open sale', () => {
    const g = agruparPorVendedor([ana, rui, ninguem]);
    expect(vendedoresDiferentes(g, 60).map((x) => x.vendedor_id)).toEqual([61]);
    expect(vendedoresDiferentes(g, null).map((x) => x.vendedor_id)).toEqual([60, 61]);
  });
});
