import { describe, expect, test } from 'vitest';
import {
  avaliarOpcoes,
  diaDeVencimento,
  dividirEmParcelas,
  editarValorDaParcela,
  editarVencimentoDaParcela,
  lerOpcoes,
  lerPrazoCrediario,
  meiosAtivos,
  montarParcelas,
  opcoesDoCartao,
  ordenarPrazos,
  problemaDasParcelas,
  vencimentos,
  type PrazoCrediario,
} from './parcelas';

const erroDe = (f: () => unknown): string | null => {
  try {
    f();
  } catch (e) {
    return (e as Error).message;
  }
  return null;
};

const opcao = (parcela: number, o: object = {}) => ({ parcela, entrada_minima: 0, parcela_minima: 0, acrescimo: 0, teto_desconto: 10, valor_minimo: 0, ...o });
const dadosBase = {
  versao: 2,
  tipo_forma: 'crediario',
  suspenso: false,
  tipo_vencimento: 'intervalos',
  intervalos: [30, 60, 90],
  meio_pagamentos: [{ id: 1, ativo: true }, { id: 51, ativo: true }],
  desdobramento: [opcao(1), opcao(2), opcao(3)],
};
const linha = (dados: object, extra: object = {}) => ({ id: 2, descricao: 'CREDIARIO', prioridade: 5, dados: JSON.stringify({ ...dadosBase, ...dados }), ...extra });

describe('which terms are offered', () => {
  test.each<[string, object, boolean]>([
    ['a complete intervals term', {}, true],
    ['version 1', { versao: 1 }, false],
    ['not a crediário', { tipo_forma: 'avista' }, false],
    ['suspended', { suspenso: true }, false],
    ['negative interval', { intervalos: [30, -1] }, false],
    ['no intervals', { intervalos: [] }, false],
    ['fixed days', { tipo_vencimento: 'dias', dias_vencimento: [20, 10, 10], prazo_minimo_dias: 15 }, true],
    ['fixed days out of range', { tipo_vencimento: 'dias', dias_vencimento: [0, 32] }, false],
    ['negative minimum days', { tipo_vencimento: 'dias', dias_vencimento: [5], prazo_minimo_dias: -1 }, false],
    ['no crediário means', { meio_pagamentos: [19, 9] }, false],
    ['only inactive crediário means', { meio_pagamentos: [{ id: 2, ativo: false }] }, false],
    ['no option', { desdobramento: [] }, false],
  ])('%s', (_, dados, ok) => expect(lerPrazoCrediario(linha(dados)) !== null).toBe(ok));

  test('fixed days are sorted without duplicates; means and options read', () => {
    const p = lerPrazoCrediario(linha({ tipo_vencimento: 'dias', dias_vencimento: [20, 10, 10], desdobramento: [opcao(3), opcao(1), opcao(3, { teto_desconto: 0 })] }))!;
    expect(p.dias).toEqual([10, 20]);
    expect(p.meios).toEqual([1, 51]);
    expect(p.opcoes.map((o) => [o.parcela, o.tetoDesconto])).toEqual([[1, 10], [3, 10]]);
  });
  test('means as numbers or objects; options without ceiling', () => {
    expect(meiosAtivos('[1, {"id": 2, "ativo": false}, {"id": 18}]')).toEqual([1, 18]);
    expect(lerOpcoes([{ parcela: 2 }, { parcela: 0 }, { parcela: 'x' }])[0]).toEqual({ parcela: 2, entradaMinima: '0', parcelaMinima: '0', acrescimo: '0', tetoDesconto: null, valorMinimo: '0' });
  });
  test('ordered by priority descending, then description', () => {
    const p = (id: number, prioridade: number, descricao: string) => ({ ...lerPrazoCrediario(linha({}, { id }))!, prioridade, descricao });
    expect(ordenarPrazos([p(1, 1, 'B'), p(2, 5, 'Z'), p(3, 1, 'A')]).map((x) => x.id)).toEqual([2, 3, 1]);
  });
});

describe('options of a term for an amount', () => {
  const prazo = lerPrazoCrediario(
    linha({
      intervalos: [30, 60],
      desdobramento: [opcao(1, { teto_desconto: 0 }), opcao(2, { parcela_minima: 60, entrada_minima: 20 }), opcao(3)],
    }),
  )!;
  test('intervals limit the counts; instalment is floor of cents; down payment is a percent', () => {
    const r = avaliarOpcoes(prazo, '100.01', { maxParcelasCliente: null, percentualDesconto: '0' });
    expect(r.map((o) => [o.parcela, o.valorParcela, o.entradaMinima, o.impedimento?.chave ?? null])).toEqual([
      [1, '100.01', '0', null],
      [2, '50', '20', 'fechamento.crediario.abaixoDoMinimo'],
    ]);
  });
  test.each<[string, object, Array<string | null>]>([
    ['customer limit', { maxParcelasCliente: 1 }, [null, 'fechamento.crediario.acimaDoLimite']],
    ['a discount forbids the ceiling-0 option', { percentualDesconto: '2' }, ['fechamento.crediario.semDesconto', 'fechamento.crediario.abaixoDoMinimo']],
  ])('%s', (_, ctx, chaves) =>
    expect(avaliarOpcoes(prazo, '100', { maxParcelasCliente: null, percentualDesconto: '0', ...ctx }).map((o) => o.impedimento?.chave ?? null)).toEqual(chaves),
  );
  test('above a ceiling names both percentages', () => {
    const p = { ...prazo, tipoVencimento: 'dias' as const, opcoes: [lerOpcoes([opcao(3, { teto_desconto: 5 })])[0]] };
    expect(avaliarOpcoes(p, '300', { maxParcelasCliente: null, percentualDesconto: '7.5' })[0].impedimento).toEqual({
      chave: 'fechamento.crediario.descontoAcima',
      mensagem: '{{opcao}}x aceita até {{teto}}% de desconto, e a venda tem {{desconto}}% — reduza o desconto ou escolha outra opção.',
      valores: { opcao: 3, teto: '5', desconto: '7,5' },
    });
  });
  test('card options: those whose minimum fits the total, amount ÷ count', () => {
    const ops = lerOpcoes([opcao(1, { valor_minimo: 0, teto_desconto: 10 }), opcao(3, { valor_minimo: 90, teto_desconto: 5 }), opcao(6, { valor_minimo: 180 })]);
    expect(opcoesDoCartao(ops, '100')).toEqual([
      { parcela: 1, valorParcela: '100', tetoDesconto: 10 },
      { parcela: 3, valorParcela: '33.33', tetoDesconto: 5 },
    ]);
  });
});

describe('due dates', () => {
  const dias = (d: number[], minimo = 0): PrazoCrediario => ({ ...lerPrazoCrediario(linha({ tipo_vencimento: 'dias', dias_vencimento: d, prazo_minimo_dias: minimo }))! });
  test.each<[string, PrazoCrediario, string, number, number | null, string[]]>([
    ['intervals from today', lerPrazoCrediario(linha({}))!, '2026-01-31', 3, null, ['2026-03-02', '2026-04-01', '2026-05-01']],
    ['day 10, minimum 15 days', dias([10, 20], 15), '2026-01-20', 3, 10, ['2026-02-10', '2026-03-10', '2026-04-10']],
    ['day 10 still this month', dias([10]), '2026-01-10', 2, 10, ['2026-01-10', '2026-02-10']],
    ['day 31 clamps to the month end', dias([31]), '2026-01-31', 3, 31, ['2026-01-31', '2026-02-28', '2026-03-31']],
    ['across the year', dias([5], 10), '2026-12-20', 2, 5, ['2027-01-05', '2027-02-05']],
  ])('%s', (_, prazo, hoje, n, dia, esperado) => expect(vencimentos(prazo, hoje, n, dia)).toEqual(esperado));
  test.each<[string, number[], number | null, object]>([
    ['the file day when offered', [10, 20], 20, { dia: 20, origem: 'ficha' }],
    ['the only day', [15], 20, { dia: 15, origem: 'unico' }],
    ['otherwise chosen', [10, 20], 5, { dia: null, origem: 'escolher' }],
  ])('%s', (_, d, ficha, r) => expect(diaDeVencimento(dias(d), ficha)).toEqual(r));
});

describe('instalment values', () => {
  test.each<[string, number, string[]]>([
    ['100.00', 3, ['33.33', '33.33', '33.34']],
    ['100.01', 3, ['33.33', '33.34', '33.34']],
    ['0.02', 3, ['0', '0.01', '0.01']],
    ['90', 3, ['30', '30', '30']],
  ])('%s in %i', (v, n, r) => expect(dividirEmParcelas(v, n)).toEqual(r));

  const base = montarParcelas('100', ['2026-02-01', '2026-03-01', '2026-04-01']);
  test('editing a value: the last one compensates', () => {
    expect(editarValorDaParcela(base, 0, '50', '100').map((p) => p.valor)).toEqual(['50', '33.33', '16.67']);
    expect(erroDe(() => editarValorDaParcela(base, 0, '70', '100'))).toBe('A parcela não pode passar do valor financiado.');
  });
  test('editing a due date: not before today', () => {
    expect(editarVencimentoDaParcela(base, 1, '2026-02-15', '2026-01-10')[1].vencimento).toBe('2026-02-15');
    expect(erroDe(() => editarVencimentoDaParcela(base, 1, '2026-01-09', '2026-01-10'))).toBe('O vencimento não pode ser antes de hoje.');
  });
  test.each<[string, string[], string | null]>([
    ['closes the total', ['33.33', '33.33', '33.34'], null],
    ['below the minimum', ['82', '9', '9'], 'Cada parcela precisa ser de ao menos {{minimo}}.'],
    ['off the total', ['33.33', '33.33', '33.33'], 'As parcelas não somam {{total}}.'],
  ])('%s', (_, valores, msg) =>
    expect(problemaDasParcelas(valores.map((valor, i) => ({ parcela: i + 1, vencimento: '2026-02-01', valor })), '100', '10')?.mensagem ?? null).toBe(msg),
  );
});
