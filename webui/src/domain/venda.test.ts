import { describe, expect, test } from 'vitest';
import { totaisDaLinha } from './precos';
import {
  ACOES_DA_TELA,
  abaAposRemover,
  acaoDoAtalho,
  acoesVisiveis,
  converteParaNfce,
  custoDaOperacao,
  dicasOciosas,
  lerPrecoDigitado,
  motivoValido,
  precoPorPercentual,
  proximaAba,
  rotuloDaAba,
  totaisDaVenda,
  validadeDoOrcamento,
  validarQuantidade,
  type AcaoDaTela,
  type ConfigDaTela,
} from './venda';

const erroDe = (f: () => unknown) => {
  try {
    f();
  } catch (e) {
    return (e as Error).message;
  }
  return null;
};

describe('quantity rules, in the order they are told', () => {
  const livre = { fracionavel: true, unidade: 'KG' };
  test.each([
    ['1.23456', livre, 'A quantidade aceita no máximo 4 casas decimais.'],
    ['-1.23456', livre, 'A quantidade aceita no máximo 4 casas decimais.'],
    ['0', livre, 'Quantidade inválida — o máximo por item é 999.999.'],
    ['-2', livre, 'Quantidade inválida — o máximo por item é 999.999.'],
    ['999999.0001', livre, 'Quantidade inválida — o máximo por item é 999.999.'],
    ['dois', livre, 'Quantidade inválida — o máximo por item é 999.999.'],
    ['1.5', { fracionavel: false, unidade: 'UN' }, 'UN não aceita fração — informe uma quantidade inteira.'],
    ['1.5', { fracionavel: false, unidade: ' ' }, 'Esta unidade não aceita fração — informe uma quantidade inteira.'],
    ['1', { ...livre, linhasNaVenda: 950 }, 'Esta venda já tem 950 itens, o máximo permitido — feche-a e abra outra.'],
  ])('%s refused', (q, regra, msg) => expect(erroDe(() => validarQuantidade(q, regra))).toBe(msg));

  test.each([
    ['1.23450', livre, '1.2345'],
    ['999999', livre, '999999'],
    ['0.0001', livre, '0.0001'],
    ['3', { fracionavel: false, unidade: 'UN' }, '3'],
    ['2.000', { fracionavel: false, unidade: 'UN' }, '2'],
    ['1.5', { fracionavel: null, unidade: null }, '1.5'],
    ['1', { ...livre, linhasNaVenda: 949 }, '1'],
  ])('%s accepted', (q, regra, esperado) => expect(validarQuantidade(q, regra)).toBe(esperado));
});

describe('typed prices and the counter grid percentage', () => {
  test.each([
    ['12,5', '12.5'],
    ['0.00000005', '0.0000001'], // 7 places, half away from zero
    ['9.123456789', '9.1234568'],
  ])('price %s', (p, esperado) => expect(lerPrecoDigitado(p)).toBe(esperado));
  test.each(['abc', '12a', '', '0', '-1', '0.00000004'])('price %s refused', (p) =>
    expect(erroDe(() => lerPrecoDigitado(p))).toBe('Informe um valor maior que zero.'),
  );

  test.each([
    ['10', '0', '10'],
    ['9.99', '33.33', '6.660333'],
    ['0.0000003', '50', '0.0000002'], // 0.00000015 rounds away from zero
    ['100', '99.99', '0.01'],
  ])('reference %s less %s %%', (ref, p, esperado) => expect(precoPorPercentual(ref, p)).toBe(esperado));
  test.each(['100', '-1', 'dez', '150'])('%s %% refused', (p) =>
    expect(erroDe(() => precoPorPercentual('10', p))).toBe('Informe um desconto de 0 a 99,99%. Para acréscimo, altere o valor final.'),
  );
});

describe('line arithmetic at the 7- and 2-place boundaries', () => {
  // unit, charged, quantity → unit (7), final (7), discount (2), total (2)
  test.each([
    ['9.99', '6.660333', '3', { valor_unitario: '9.99', valor_final: '6.660333', sub_desconto: '9.99', total: '19.98' }],
    ['10', '9.995', '1', { valor_unitario: '10', valor_final: '9.995', sub_desconto: '0.01', total: '9.99' }],
    // less than half a cent off is no discount at all: the charged price stays the unit price
    ['10', '9.996', '1', { valor_unitario: '10', valor_final: '10', sub_desconto: '0', total: '10' }],
    ['0.3333333', '0.3333333', '3', { valor_unitario: '0.3333333', valor_final: '0.3333333', sub_desconto: '0', total: '1' }],
    ['1.99999995', '1.99999995', '1', { valor_unitario: '2', valor_final: '2', sub_desconto: '0', total: '2' }],
    ['7.45', '7', '0.333', { valor_unitario: '7.45', valor_final: '7', sub_desconto: '0.15', total: '2.33' }],
  ])('%s → %s × %s', (u, f, q, esperado) => expect(totaisDaLinha(u, f, q)).toEqual(esperado));

  test('sale totals are exact sums', () => {
    const linhas = [
      { produto_id: 1, quantidade: '0.1', total: '0.1', sub_desconto: '0.01', vl_icms_st: '0.1' },
      { produto_id: 1, quantidade: '0.2', total: '0.2', sub_desconto: '0', vl_icms_st: '0.2' },
      { produto_id: 2, quantidade: '3', total: '19.98', sub_desconto: '9.99', sub_frete: '', vl_icms_st: '' },
    ];
    expect(totaisDaVenda(linhas)).toEqual({
      total: '20.28',
      totalDesconto: '10',
      totalBruto: '30.28',
      totalItens: '3.3',
      diversidade: 2,
      totalFrete: '0',
      totalIcmsSt: '0.3',
    });
  });

  test('cost, profit, margin and markup', () => {
    const r = custoDaOperacao([
      { sequencia: 1, valor: '10', custo: '6.666' },
      { sequencia: 2, valor: '0', custo: '0' },
    ]);
    expect(r.linhas[0]).toEqual({ sequencia: 1, valor: '10', custo: '6.666', lucro: '3.33', margem: '33.3', markup: '50' });
    expect(r.linhas[1]).toMatchObject({ lucro: '0', margem: null, markup: null });
  });
});

describe('header rules', () => {
  test('tab label', () => {
    expect(rotuloDaAba({ documento: 123, abreviacao: 'DAV', abreviacaoConversao: 'NFC-e', nomeCliente: 'Maria Souza' })).toBe('00000123::DAV/NFC-e Maria');
    expect(rotuloDaAba({ documento: 7, abreviacao: 'ORC' })).toBe('00000007::ORC');
  });
  test.each([
    [2, null, true],
    [3, null, false],
    [3, '', true],
    [3, '52998224725', true],
    [null, null, false],
  ])('default model %s, cpf %s → NFC-e %s', (m, cpf, esperado) => expect(converteParaNfce(m, cpf)).toBe(esperado));
  test.each([
    [7, '2026-03-08'],
    [0, '2026-03-08'],
    [null, '2026-03-08'],
    [30, '2026-03-31'],
  ])('quote validity %s days', (d, esperado) => expect(validadeDoOrcamento(new Date(2026, 2, 1, 23, 30), d)).toBe(esperado));
  test.each([
    ['cliente desistiu', false], // two words even if long enough
    ['cliente desistiu da compra agora', true],
    ['a b c d e f g', false], // 15 characters not reached
    ['a b c d e f g h', true],
    ['erro de digitação', true],
    ['  erro de dig  ', false], // trimmed first
    ['  erro   de   dig  ', true],
  ])('void motive %j', (m, ok) => expect(motivoValido(m)).toBe(ok));
});

describe('tabs', () => {
  test.each([
    [[1], 1, 1],
    [[1, 2, 3], 1, 2],
    [[1, 2, 3], 3, 1],
    [[2, 5], 5, 2],
  ])('next of %j from %s', (n, a, esperado) => expect(proximaAba(n, a)).toBe(esperado));
  test.each([
    [[1, 3], 1, 2, 1],
    [[1, 3], 2, 2, 3],
    [[], 1, 1, null],
  ])('remaining %j, active %s, removed %s', (r, a, rem, esperado) => expect(abaAposRemover(r, a, rem)).toBe(esperado));
});

describe('screen actions', () => {
  const caixa: ConfigDaTela = { layout: 'pdv', paraguai: false, operaCaixa: true };
  const visiveis = (c: ConfigDaTela) => new Set(acoesVisiveis(c).map((a) => a.acao));
  const todas = new Set(ACOES_DA_TELA.map((a) => a.acao));
  const sem = (...a: AcaoDaTela[]) => new Set([...todas].filter((x) => !a.includes(x)));

  test.each<[string, ConfigDaTela, Set<AcaoDaTela>]>([
    ['cashier', caixa, sem('consultaPrecoDoItem')],
    ['counter', { ...caixa, layout: 'balcao' }, sem('removerItem', 'alterarPreco', 'importarPreVenda', 'valePresente', 'ativarTroca')],
    ['cashier, Paraguay', { ...caixa, paraguai: true }, sem('consultaPrecoDoItem', 'alterarCpf')],
    [
      'cashier without register',
      { ...caixa, operaCaixa: false },
      sem('consultaPrecoDoItem', 'abrirCaixa', 'abrirGaveta', 'fecharCaixa', 'recebimento', 'pendentes', 'sangria', 'suprimento', 'alterarCpf', 'alterarCambio'),
    ],
    [
      'counter, Paraguay, without register',
      { layout: 'balcao', paraguai: true, operaCaixa: false },
      sem(
        'removerItem', 'alterarPreco', 'importarPreVenda', 'valePresente', 'ativarTroca',
        'abrirCaixa', 'abrirGaveta', 'fecharCaixa', 'recebimento', 'pendentes', 'sangria', 'suprimento', 'alterarCpf', 'alterarCambio',
      ),
    ],
  ])('%s', (_n, c, esperado) => expect(visiveis(c)).toEqual(esperado));

  const k = (key: string, m: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...m,
  });
  test.each<[string, ConfigDaTela, ReturnType<typeof k>, AcaoDaTela | null]>([
    ['F1', caixa, k('F1'), 'trocarCliente'],
    ['Ctrl+F1', caixa, k('F1', { ctrlKey: true }), 'alterarCpf'],
    ['Cmd+F1', caixa, k('F1', { metaKey: true }), 'alterarCpf'],
    ['Ctrl+Shift+F1 is nothing', caixa, k('F1', { ctrlKey: true, shiftKey: true }), null],
    ['Ctrl+a (lower case)', caixa, k('a', { ctrlKey: true }), 'alterarPreco'],
    ['Ctrl+A on the counter is hidden', { ...caixa, layout: 'balcao' }, k('a', { ctrlKey: true }), null],
    ['F10 on the cashier: the only row is inactive', caixa, k('F10'), null],
    ['F10 on the counter', { ...caixa, layout: 'balcao' }, k('F10'), 'consultaPrecoDoItem'],
    ['Ctrl+T inactive', caixa, k('t', { ctrlKey: true }), null],
    ['Ctrl+S without register', { ...caixa, operaCaixa: false }, k('s', { ctrlKey: true }), null],
    ['Ctrl+Tab', caixa, k('Tab', { ctrlKey: true }), 'proximaAba'],
    ['F6', caixa, k('F6'), 'fecharVenda'],
  ])('%s', (_n, c, e, esperado) => expect(acaoDoAtalho(acoesVisiveis(c), e)?.acao ?? null).toBe(esperado));

  test('idle hints', () => {
    expect(dicasOciosas(caixa).map((a) => a.acao)).toEqual([
      'condicional', 'consultaPreco', 'devolucao', 'fecharCaixa', 'historico', 'importarCondicional', 'pendentes', 'recebimento', 'sangria', 'suprimento',
    ]);
    expect(dicasOciosas({ layout: 'balcao', paraguai: false, operaCaixa: false }).map((a) => a.acao)).toEqual([
      'consultaPreco', 'devolucao', 'historico',
    ]);
  });
});
