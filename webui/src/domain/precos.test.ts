import { describe, expect, it } from 'vitest';
import type { Campanha, RegraCashback, RegraPreco, ResultadoCampanha } from './campanhas';
import {
  aplicarPrecoManual,
  atacarejoAtingido,
  beneficios,
  ErroDePreco,
  percentualDeDesconto,
  precoDeRegra,
  removerPrecoManual,
  reprecificarVenda,
  textoDaCampanha,
  totaisDaLinha,
  type ContextoDaLinha,
  type LinhaPrecificavel,
  type PrecoTabela,
} from './precos';

function linha(pt: Partial<PrecoTabela> | null, extra: Partial<LinhaPrecificavel> = {}): LinhaPrecificavel {
  const valor = pt?.valor ?? '10';
  return {
    quantidade: '1',
    valor_unitario: valor,
    valor_final: valor,
    sub_desconto: '0',
    total: valor,
    promocional: false,
    produto_id: 1,
    grade_id: null,
    ...extra,
    dados: { ...(pt ? { precoTabela: { valor, permitir_desconto: true, ...pt } } : {}), ...(extra.dados ?? {}) },
  };
}

const ctx = (c: Partial<ContextoDaLinha> = {}): ContextoDaLinha => ({
  membroClube: false,
  quantidadeDoProduto: '1',
  atacarejoAtingido: false,
  campanha: null,
  semCashback: false,
  ...c,
});

function campanha(id: number, regra: RegraPreco | null, cashback: RegraCashback | null = null): Campanha {
  return { id, descricao: `C${id}`, validaNaLoja: true, abrangencia: 'itens', vigencia: { tipo: 'sem_fim', inicio: '2026-01-01' }, regra, cashback };
}

describe('line totals', () => {
  it.each([
    // unit, final, quantity → final, discount, total
    ['10', '9.99', '3', '9.99', '0.03', '29.97'],
    ['10', '9.996', '1', '10', '0', '10'], // discount rounds to 0.00: no discount at all
    ['10', '9.6666667', '3', '9.6666667', '1', '29'],
    ['10', '9.995', '1', '9.995', '0.01', '9.99'], // half a cent rounds up to a whole cent
    ['0.335', '0.335', '3', '0.335', '0', '1.01'], // 1.005 is 1.01 exactly (a binary double says 1.00)
    ['10', '12', '2', '10', '0', '20'], // a final price above the unit price is no discount
    ['10', '9', '0', '9', '1', '9'], // a non-positive quantity counts as 1
    ['10', '9', '-2', '9', '1', '9'],
    ['1.00000005', '1.00000005', '1', '1.0000001', '0', '1'], // unit price to 7 places, half up
    ['1.00000004', '1.00000004', '1', '1', '0', '1'],
    // the final price rounded to 7 places is the unit price: derived from the discount instead
    ['10', '9.99999996', '200000', '9.9999999', '0.01', '1999999.99'],
    ['10', '9.33333335', '1', '9.3333334', '0.67', '9.33'],
  ])('u=%s f=%s q=%s', (u, f, q, vf, d, total) => {
    const r = totaisDaLinha(u, f, q);
    expect([r.valor_final, r.sub_desconto, r.total]).toEqual([vf, d, total]);
  });
});

describe('manual price', () => {
  it.each([
    // table price, quantity, new price → tipo, unit, final, discount, total
    ['10', '3', '9.99', 'desconto', '10', '9.99', '0.03', '29.97'],
    ['10', '1', '9.996', 'desconto', '10', '10', '0', '10'],
    ['10', '3', '12', 'acrescimo', '12', '12', '0', '36'],
    ['10', '2', '10', 'acrescimo', '10', '10', '0', '20'],
    ['10', '1', '9.123456789', 'desconto', '10', '9.1234568', '0.88', '9.12'],
  ])('%s × %s at %s', (valor, q, novo, tipo, u, f, d, total) => {
    const l = aplicarPrecoManual(linha({ valor }, { quantidade: q }), novo);
    expect(l.dados.descontoAplicado).toMatchObject({ origem: 'ctrl+a', tipo, valorOriginal: valor, quantidade: q });
    expect([l.valor_unitario, l.valor_final, l.sub_desconto, l.total, l.promocional]).toEqual([u, f, d, total, true]);
  });

  it.each([['0'], ['-1'], ['abc'], [''], ['0.00000004']])('refuses %j', (novo) => {
    expect(() => aplicarPrecoManual(linha({}), novo)).toThrow(new ErroDePreco('preco.erros.valorMaiorQueZero', 'Informe um valor maior que zero.'));
  });

  it('keeps the first reference and previous values through later changes, and recomputes cashback', () => {
    const inicial = linha({ valor: '20' }, { quantidade: '2', dados: { cashback: { aliquota: '5', valor: '2' } } });
    const a = aplicarPrecoManual(inicial, '25');
    expect([a.valor_unitario, a.total, a.dados.cashback]).toEqual(['25', '50', { aliquota: '5', valor: '2.5' }]);
    const b = aplicarPrecoManual(a, '18');
    // reference is still 20 (the original price), so 18 is a discount on 20
    expect(b.dados.descontoAplicado).toMatchObject({ tipo: 'desconto', valorOriginal: '20', novoValor: '18' });
    expect(b.dados.descontoAplicado!.anterior).toEqual({ valor_unitario: '20', valor_final: '20', promocional: false });
    expect([b.valor_unitario, b.valor_final, b.sub_desconto, b.total, b.dados.cashback?.valor]).toEqual(['20', '18', '4', '36', '1.8']);
    expect(percentualDeDesconto(b)).toBe('10');
  });
});

describe('rule price of one line', () => {
  const promo: ResultadoCampanha = { campanha: campanha(7, { tipo: 'percentual', percentual: '15' }), preco: '8.5', vence: false, cashback: null };
  it.each<[string, Partial<PrecoTabela>, Partial<ContextoDaLinha>, string, string | undefined, boolean]>([
    // name, price record, context → final price, origin, promocional
    ['plain table price', {}, {}, '10', undefined, false],
    ['promotional price when discounts are forbidden', { permitir_desconto: false, valor_promocional: '8' }, {}, '8', 'promocional', true],
    ['forbidden discount without promotional price is still promocional', { permitir_desconto: false }, {}, '10', undefined, true],
    ['promotional price ignored when discounts are allowed', { valor_promocional: '8' }, {}, '10', undefined, false],
    ['non-positive promotional price ignored', { permitir_desconto: false, valor_promocional: '0' }, {}, '10', undefined, true],
    ['quantity tier below threshold', { acima_de: '6', valor_acima: '9.2' }, { quantidadeDoProduto: '5' }, '10', undefined, false],
    ['quantity tier reached', { acima_de: '6', valor_acima: '9.2' }, { quantidadeDoProduto: '6' }, '9.2', 'quantidade', true],
    ['tier price above the table price ignored', { acima_de: '2', valor_acima: '11' }, { quantidadeDoProduto: '5' }, '10', undefined, false],
    ['club price for a member', { clube: '9' }, { membroClube: true }, '9', 'clube', true],
    ['club price not for a non-member', { clube: '9' }, {}, '10', undefined, false],
    ['lowest candidate wins', { permitir_desconto: false, valor_promocional: '8', acima_de: '1', valor_acima: '7.5', clube: '9' }, { membroClube: true }, '7.5', 'quantidade', true],
    ['equal prices keep the earlier candidate', { permitir_desconto: false, valor_promocional: '8', clube: '8' }, { membroClube: true }, '8', 'promocional', true],
    ['campaign price competes when it does not win', { permitir_desconto: false, valor_promocional: '8' }, { campanha: promo }, '8', 'promocional', true],
    ['campaign price taken when it wins', { permitir_desconto: false, valor_promocional: '8' }, { campanha: { ...promo, vence: true } }, '8.5', 'promocao', true],
    ['campaign price is the lowest candidate', {}, { campanha: promo }, '8.5', 'promocao', true],
    ['wholesale reached', { atacarejo: '7' }, { atacarejoAtingido: true }, '7', 'atacarejo', true],
    ['wholesale not reached', { atacarejo: '7' }, {}, '10', undefined, false],
    ['wholesale beats the campaign when lower and the campaign does not win', { atacarejo: '7' }, { campanha: promo, atacarejoAtingido: true }, '7', 'atacarejo', true],
  ])('%s', (_nome, pt, c, final, origem, promocional) => {
    const l = precoDeRegra(linha(pt, { quantidade: '2' }), ctx(c));
    expect(l.valor_final).toBe(final);
    expect(l.dados.descontoAplicado?.origem).toBe(origem);
    expect(l.promocional).toBe(promocional);
    expect(l.valor_unitario).toBe('10');
  });

  it('marks forbidden discounts and records the club and campaign', () => {
    const l = precoDeRegra(linha({ permitir_desconto: false, clube: '9' }), ctx({ campanha: { ...promo, preco: null } }));
    expect(l.dados.descontoBloqueado).toBe(true);
    expect(l.dados.clube).toEqual({ valor: '9', aplicado: false });
    expect(l.dados.promocao).toEqual({ id: 7, descricao: 'C7', validade: { tipo: 'sem_fim' } });
  });

  it('keeps the stored club decision and ignores an equal club price', () => {
    const guardada = linha({ clube: '9' }, { dados: { clube: { valor: '9', aplicado: true } } });
    expect(precoDeRegra(guardada, ctx({ membroClube: false })).valor_final).toBe('9');
    const igual = precoDeRegra(linha({ clube: '10' }), ctx({ membroClube: true }));
    expect(igual.dados.clube).toEqual({ valor: '10', aplicado: false });
  });

  it('carries the non-pricing keys and drops the old price change', () => {
    const antes = aplicarPrecoManual(linha({ acima_de: '1', valor_acima: '9' }, { dados: { referenciaInformada: 'AZUL', kit: { id: 1 } } }), '9', 'quantidade');
    const l = precoDeRegra(antes, ctx({ quantidadeDoProduto: '0' }));
    expect(l.dados).toEqual({ precoTabela: antes.dados.precoTabela, referenciaInformada: 'AZUL' });
    expect([l.valor_final, l.promocional]).toEqual(['10', false]);
  });

  it.each<[string, Partial<PrecoTabela>, Partial<ContextoDaLinha>, { aliquota: string; valor: string } | undefined]>([
    ['table rate', { cashback: '5' }, {}, { aliquota: '5', valor: '1' }],
    ['no cashback outside a DAV', { cashback: '5' }, { semCashback: true }, undefined],
    ['campaign without cashback silences the table rate', { cashback: '5' }, { campanha: { campanha: campanha(1, null), preco: null, vence: false, cashback: null } }, undefined],
    ['campaign cashback when allowed', { cashback: '5', cashback_permitido: true }, { campanha: { campanha: campanha(1, null), preco: null, vence: false, cashback: '3' } }, { aliquota: '3', valor: '0.6' }],
    ['campaign cashback when not allowed', { cashback: '5', cashback_permitido: false }, { campanha: { campanha: campanha(1, null), preco: null, vence: false, cashback: '3' } }, undefined],
    ['rate on the discounted total, 2 places', { cashback: '2.5', clube: '9.99' }, { membroClube: true }, { aliquota: '2.5', valor: '0.5' }],
  ])('cashback: %s', (_n, pt, c, esperado) => {
    expect(precoDeRegra(linha(pt, { quantidade: '2' }), ctx(c)).dados.cashback).toEqual(esperado);
  });
});

describe('wholesale threshold', () => {
  const l = (q: string, atacarejo: string | null, extra: Partial<LinhaPrecificavel> = {}) => linha({ atacarejo }, { quantidade: q, ...extra });
  it.each([
    ['units reached', { acima_de: '10', tabela_acima_de: 2, tipo_acima_de: 'Q' }, [l('6', '9'), l('4', null)], true],
    ['units short', { acima_de: '10', tabela_acima_de: 2, tipo_acima_de: 'Q' }, [l('6', '9'), l('3.999', null)], false],
    ['value reached', { acima_de: '50', tabela_acima_de: 2, tipo_acima_de: 'P' }, [l('6', '9'), l('4', null)], true],
    ['value short (lines without wholesale price count 0)', { acima_de: '60', tabela_acima_de: 2, tipo_acima_de: 'P' }, [l('6', '9'), l('40', null)], false],
    ['inactive without table', { acima_de: '1', tabela_acima_de: null }, [l('6', '9')], false],
    ['manual lines do not count', { acima_de: '10', tabela_acima_de: 2 }, [l('6', '9'), aplicarPrecoManual(l('4', '9'), '8')], false],
  ])('%s', (_n, config, linhas, esperado) => {
    expect(atacarejoAtingido(linhas, config)).toBe(esperado);
  });
});

describe('reprice sale', () => {
  const venda = { membroClube: false, atacarejo: null, semCashback: false };

  it('quantity tiers count the product over all its lines, but not manual or kit lines', () => {
    const pt = { acima_de: '6', valor_acima: '9' };
    const linhas = [
      linha(pt, { quantidade: '4' }),
      linha(pt, { quantidade: '2' }),
      aplicarPrecoManual(linha(pt, { quantidade: '5' }), '9.5'),
      linha(null, { quantidade: '5', hash_kit: 'k1' }),
    ];
    const r = reprecificarVenda(linhas, venda);
    expect(r.map((l) => l.valor_final)).toEqual(['9', '9', '9.5', '10']);
    expect(r[2]).toBe(linhas[2]);
    expect(r[3]).toBe(linhas[3]);
    const menos = reprecificarVenda([linhas[0], { ...linhas[1], quantidade: '1' }], venda);
    expect(menos.map((l) => l.valor_final)).toEqual(['10', '10']);
  });

  it('wholesale prices every line once the sale reaches the threshold', () => {
    const atacarejo = { acima_de: '10', tabela_acima_de: 2, tipo_acima_de: 'Q' };
    const linhas = [linha({ atacarejo: '8' }, { quantidade: '6' }), linha({ atacarejo: '9.5', valor: '11' }, { quantidade: '4', produto_id: 2 })];
    expect(reprecificarVenda(linhas, { ...venda, atacarejo }).map((l) => l.total)).toEqual(['48', '38']);
    expect(reprecificarVenda(linhas.slice(0, 1), { ...venda, atacarejo }).map((l) => l.total)).toEqual(['60']);
  });

  it('two campaigns on one product: the sale takes the one that lowers its total', () => {
    const leve3 = campanha(2, { tipo: 'leve_pague', pares: [{ leve: 3, pague: 2 }], cobra: 'maior_valor' });
    const quarenta = campanha(1, { tipo: 'percentual', percentual: '40' });
    const linhas = [
      linha({ promocoes: [leve3, quarenta] }, { produto_id: 1 }),
      linha({ promocoes: [leve3] }, { produto_id: 2 }),
      linha({ promocoes: [leve3] }, { produto_id: 3 }),
    ];
    // Alone, line 1 is cheapest under 40 % (6.00 against 6.66), but then the other two
    // cannot form a "buy 3": the sale would cost 26.00 instead of 20.00.
    const r = reprecificarVenda(linhas, venda);
    expect(r.map((l) => l.dados.promocao?.id)).toEqual([2, 2, 2]);
    expect(r.reduce((s, l) => s + Number(l.total), 0)).toBeCloseTo(20, 10);
    expect(r.map((l) => l.total)).toEqual(['6.66', '6.67', '6.67']);
  });

  it('a campaign that beats the alternative as a whole wins even against a lower single price', () => {
    // Line 1 has a club price of 6; the buy-3 discount gives it 6.66 but saves 10 on the sale.
    const leve3 = campanha(5, { tipo: 'leve_pague', pares: [{ leve: 3, pague: 2 }], cobra: 'maior_valor' });
    const linhas = [
      linha({ promocoes: [leve3], clube: '6' }, { produto_id: 1 }),
      linha({ promocoes: [leve3] }, { produto_id: 2 }),
      linha({ promocoes: [leve3] }, { produto_id: 3 }),
    ];
    const r = reprecificarVenda(linhas, { ...venda, membroClube: true });
    expect(r.map((l) => [l.valor_final, l.dados.descontoAplicado?.origem])).toEqual([
      ['6.66', 'promocao'],
      ['6.67', 'promocao'],
      ['6.67', 'promocao'],
    ]);
  });

  it('lines whose product ignores campaigns stay out of every group', () => {
    const leve2 = campanha(3, { tipo: 'leve_pague', pares: [{ leve: 2, pague: 1 }], cobra: 'maior_valor' });
    const r = reprecificarVenda([linha({ promocoes: [leve2] }), linha({ promocoes: [leve2], ignorar_campanhas: true }, { produto_id: 2 })], venda);
    expect(r.map((l) => l.valor_final)).toEqual(['10', '10']);
  });

  it('remove manual price: back to the rule price among the other lines', () => {
    const pt = { acima_de: '3', valor_acima: '9' };
    const outra = linha(pt, { quantidade: '2' });
    const manual = aplicarPrecoManual(linha(pt, { quantidade: '1' }), '8.5');
    const r = removerPrecoManual(manual, [outra], venda);
    expect([r.valor_final, r.dados.descontoAplicado?.origem, r.total]).toEqual(['9', 'quantidade', '9']);
  });

  it('remove manual price on a conditional piece restores the agreed price', () => {
    const peca = linha(null, { valor_unitario: '50', valor_final: '45', sub_desconto: '5', total: '45', promocional: true, dados: { condicional: { id: 1, itemId: 2, valorCombinado: '45' } } });
    const mudada = aplicarPrecoManual(peca, '40');
    const r = removerPrecoManual(mudada, [], venda);
    expect([r.valor_unitario, r.valor_final, r.sub_desconto, r.total, r.promocional, r.dados.descontoAplicado]).toEqual(['50', '45', '5', '45', true, undefined]);
  });
});

describe('benefits under the sale', () => {
  it('adds cashback, club savings applied and club savings missed', () => {
    const membro = precoDeRegra(linha({ clube: '9', cashback: '5' }, { quantidade: '2' }), ctx({ membroClube: true }));
    const naoMembro = precoDeRegra(linha({ clube: '8.5' }, { quantidade: '3' }), ctx());
    const manualAbaixo = aplicarPrecoManual(precoDeRegra(linha({ clube: '9.5' }), ctx()), '9.8');
    expect(beneficios([membro, naoMembro, manualAbaixo])).toEqual({ cashback: '0.9', clubeAplicado: '2', clubePossivel: '4.8' });
  });

  it('campaign texts', () => {
    expect(textoDaCampanha({ id: 1, descricao: 'X', validade: { tipo: 'ate', data: '2026-03-31', hora: '22:00' } })).toEqual({
      chave: 'campanha.emCampanhaAteHora',
      valores: { descricao: 'X', data: '31/03/2026', hora: '22:00' },
    });
    expect(textoDaCampanha({ id: 1, descricao: 'X', validade: { tipo: 'estoque' } }).chave).toBe('campanha.emCampanhaEstoque');
  });
});
