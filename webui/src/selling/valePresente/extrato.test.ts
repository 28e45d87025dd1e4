import { describe, expect, it } from 'vitest';
import type { Bloco } from '../../domain/escpos';
import { cabecalhoDasColunas, colunasDoExtrato, extratoTermico, linhasDoMovimento, nomeDaOperacao, totaisDoExtrato, valorDaColuna } from './extrato';
import type { MovimentoDoVale } from './servico';

const mov = (m: Partial<MovimentoDoVale>): MovimentoDoVale => ({
  data: '2026-01-21 09:03:00',
  operacao: 'extorno',
  documento: '1234',
  valor: '30.00',
  saldo: '100.00',
  cliente: 'MARIA SOUZA',
  ...m,
});

describe('columns by paper width', () => {
  it.each([
    // width, operation, document
    [32, 0, 0],
    [34, 0, 0], // 3 characters left for the document: dropped
    [35, 0, 4],
    [40, 9, 0],
    [42, 9, 0],
    [44, 9, 0],
    [45, 9, 4],
    [48, 9, 7],
    [56, 9, 15],
  ])('%i columns: operation %i, document %i', (largura, operacao, documento) => {
    expect(colunasDoExtrato(largura)).toEqual({ operacao, documento });
  });

  it.each([
    [32, 'DATA          VALOR      SALDO'],
    [42, 'DATA     OPERAÇÃO       VALOR      SALDO'],
    [48, 'DATA     OPERAÇÃO      DOC      VALOR      SALDO'],
  ])('header line at %i columns', (largura, esperado) => {
    expect(cabecalhoDasColunas(largura)).toBe(esperado);
  });
});

describe('movement lines', () => {
  it.each([
    [
      'credit at 48: every column, "+" on the value',
      48,
      mov({}),
      ['21/01/26 ESTORNO      1234     +30,00     100,00', '  21/01/2026 09:03 · MARIA SOUZA'],
    ],
    [
      'debit at 42: no document column',
      42,
      mov({ operacao: 'compra', valor: '-80', saldo: '70' }),
      ['21/01/26 COMPRA        -80,00      70,00', '  21/01/2026 09:03 · MARIA SOUZA'],
    ],
    [
      'at 32 the operation moves to the second line, which is cut to the width',
      32,
      mov({ operacao: 'venda cancelada' }),
      ['21/01/26     +30,00     100,00', '  21/01/2026 09:03 · CANCELADA ·'],
    ],
    [
      'long document keeps its last characters; unknown operation cut to its column; no customer',
      48,
      mov({ operacao: 'transferencia', documento: 'NF-000123456', cliente: '' }),
      ['21/01/26 TRANSFERE 0123456     +30,00     100,00', '  21/01/2026 09:03'],
    ],
    [
      'empty operation and document, zero value without sign',
      48,
      mov({ operacao: '', documento: '', valor: '0', saldo: '0' }),
      ['21/01/26 -                       0,00       0,00', '  21/01/2026 09:03 · MARIA SOUZA'],
    ],
    [
      'a date the terminal cannot read is printed as it came',
      42,
      mov({ data: 'ontem', operacao: 'recarga' }),
      ['ontem    RECARGA       +30,00     100,00', '  ontem · MARIA SOUZA'],
    ],
  ])('%s', (_nome, largura, m, esperado) => {
    const linhas = linhasDoMovimento(m, largura);
    expect(linhas).toEqual(esperado);
    for (const l of linhas) expect([...l].length).toBeLessThanOrEqual(largura);
  });

  it.each([
    ['12345.67', true, '+12.345,67'],
    ['-12345.67', true, '-12.345,67'],
    ['1234567.891', true, '+1234567,89'], // too long with separators: they go, the amount stays whole
    ['150', false, '150,00'],
    ['0.005', true, '+0,01'],
  ])('value %s (sign %s) → %s', (v, sinal, esperado) => {
    expect(valorDaColuna(v, sinal)).toBe(esperado);
  });

  it.each([
    ['extorno', 'ESTORNO'],
    ['Estorno', 'ESTORNO'],
    ['venda cancelada', 'CANCELADA'],
    ['recarga', 'RECARGA'],
    ['ajuste manual', 'AJUSTE MANUAL'],
    ['  ', '-'],
  ])('operation %j is printed %j', (op, nome) => {
    expect(nomeDaOperacao(op)).toBe(nome);
  });
});

describe('totals and the document', () => {
  const movimentos = [
    mov({ data: '2026-01-05 10:12:00', operacao: 'recarga', documento: '', valor: '150', saldo: '150' }),
    mov({ data: '2026-01-20 16:40:00', operacao: 'compra', valor: '-80.00', saldo: '70.00' }),
    mov({ data: '2026-01-21 09:03:00', operacao: 'extorno', valor: '30.00', saldo: '100.00' }),
    mov({ data: '2026-02-02 11:05:00', operacao: 'compra', documento: '1301', valor: '-25.005', saldo: '74.99' }),
  ];

  it('counts, sums credits and debits apart, and takes the last balance', () => {
    expect(totaisDoExtrato(movimentos)).toEqual({ quantidade: 4, creditado: '180.00', debitado: '-105.01', saldo: '74.99' });
    expect(totaisDoExtrato([])).toEqual({ quantidade: 0, creditado: '0.00', debitado: '0.00', saldo: '0.00' });
  });

  const textos = (blocos: Bloco[]) =>
    blocos.map((b) => {
      if (b.tipo === 'par') return `${b.rotulo}=${b.valor}${b.destaque ? '*' : ''}`;
      if (b.tipo === 'separador') return b.caractere!.repeat(3);
      if (b.tipo === 'texto' || b.tipo === 'linha' || b.tipo === 'faixa') return `${b.tipo}:${b.texto}`;
      return b.tipo;
    });

  it('prints the header, the movements in the order given, the totals and the balance', () => {
    const doc = extratoTermico({ codigo: 'GC-1', movimentos, empresa: { razaoSocial: 'LOJA DEMO LTDA' }, agora: new Date(2026, 2, 10, 14, 40) }, 42);
    expect(doc.titulo).toBe('extrato vale-presente GC-1');
    const t = textos(doc.blocos);
    expect(t.slice(0, 9)).toEqual([
      'texto:LOJA DEMO LTDA',
      '═══',
      'texto:EXTRATO VALE-PRESENTE',
      'texto:DOCUMENTO SEM VALOR FISCAL',
      '═══',
      'CARTÃO=GC-1*',
      'POSIÇÃO EM=10/03/2026 14:40',
      'faixa:MOVIMENTOS',
      'linha:DATA     OPERAÇÃO       VALOR      SALDO',
    ]);
    expect(t.slice(9, 17).filter((_, i) => i % 2 === 0)).toEqual([
      'linha:05/01/26 RECARGA      +150,00     150,00',
      'linha:20/01/26 COMPRA        -80,00      70,00',
      'linha:21/01/26 ESTORNO       +30,00     100,00',
      'linha:02/02/26 COMPRA        -25,01      74,99',
    ]);
    expect(t.slice(17, 23)).toEqual([
      '───',
      'Nº MOVIMENTOS=4',
      'TOTAL CREDITADO=R$ 180,00',
      'TOTAL DEBITADO=R$ -105,01',
      '═══',
      'SALDO DO EXTRATO=R$ 74,99*',
    ]);
  });

  it('an empty statement says so and still closes with zero totals', () => {
    const t = textos(extratoTermico({ codigo: 'X', movimentos: [], empresa: null, agora: new Date(2026, 2, 10, 14, 40) }, 32).blocos);
    const i = t.indexOf('faixa:MOVIMENTOS');
    expect(t.slice(i + 1, i + 8)).toEqual([
      'texto:NENHUM MOVIMENTO NESTE CARTÃO',
      '───',
      'Nº MOVIMENTOS=0',
      'TOTAL CREDITADO=R$ 0,00',
      'TOTAL DEBITADO=R$ 0,00',
      '═══',
      'SALDO DO EXTRATO=R$ 0,00*',
    ]);
    expect(t.some((x) => x.startsWith('linha:'))).toBe(false);
  });
});
