import { describe, expect, it } from 'vitest';
import {
  atribuirCampanhas,
  campanhasDoProduto,
  emVigor,
  lerRegraPreco,
  lerVigencia,
  menorCustoLevePague,
  normalizarCampanha,
  precosDaCampanha,
  taxasDeCashback,
  validadeDaCampanha,
  type Campanha,
  type CampanhaCompleta,
  type RegraPreco,
} from './campanhas';
import { Dec } from './decimais';

const itens = (...pares: Array<[string, string]>) => pares.map(([ref, q]) => ({ ref: new Dec(ref), quantidade: new Dec(q) }));
const texto = (ps: Array<Dec | null>) => ps.map((p) => (p ? p.toFixed() : null));

describe('reading stored campaigns', () => {
  it('version 1 from its columns', () => {
    expect(normalizarCampanha({ id: 1, descricao: 'A', versao: 1, valor: '0', aliquota: '10.00', datainicio: '2026-01-05 00:00:00', datafim: '2026-04-05 23:59:59', fimindeterminado: 0, cash_back: 1, cash_back_aliquota: '3' })).toEqual({
      id: 1,
      descricao: 'A',
      validaNaLoja: true,
      abrangencia: 'itens',
      vigencia: { tipo: 'periodo', inicio: '2026-01-05', fim: '2026-04-05' },
      regra: { tipo: 'percentual', percentual: '10' },
      cashback: { tipo: 'percentual', percentual: '3' },
    });
    const fixo = normalizarCampanha({ id: 2, descricao: 'B', versao: 1, valor: '4.99', aliquota: '10', datainicio: '2026-01-01', fimindeterminado: true, cash_back: 1, cash_back_aliquota: '101' });
    expect([fixo.regra, fixo.vigencia, fixo.cashback]).toEqual([{ tipo: 'preco_fixo', valor: '4.99' }, { tipo: 'sem_fim', inicio: '2026-01-01' }, null]);
    // 100 % is not a valid version 1 percentage
    expect(normalizarCampanha({ id: 3, versao: 1, valor: null, aliquota: '100', datainicio: '2026-01-01', datafim: '2026-01-02' }).regra).toBeNull();
  });

  it('version 2 from its JSON definition', () => {
    const c = normalizarCampanha({
      id: 4,
      descricao: 'CB',
      versao: 2,
      dados: JSON.stringify({ versao: 2, regra: { tipo: 'percentual', percentual: 3 }, beneficio: 'cashback', valido_em: ['ecommerce'], abrangencia: { tipo: 'exceto' }, vigencia: { tipo: 'datas', datas: ['2026-02-01T00:00:00Z', 'x'] } }),
    });
    expect(c).toMatchObject({ validaNaLoja: false, abrangencia: 'exceto', regra: null, cashback: { tipo: 'percentual', percentual: '3' }, vigencia: { tipo: 'datas', datas: ['2026-02-01'] } });
    const semValidoEm = normalizarCampanha({ id: 5, dados: { versao: 2, regra: { tipo: 'preco_fixo', valor: 5 }, vigencia: { tipo: 'sem_fim', inicio: '2026-01-01' } } });
    expect([semValidoEm.validaNaLoja, semValidoEm.abrangencia, semValidoEm.cashback]).toEqual([true, 'itens', null]);
  });

  it.each<[string, unknown, RegraPreco | null]>([
    ['percentage over 100', { tipo: 'percentual', percentual: 101 }, null],
    ['percentage 100', { tipo: 'percentual', percentual: 100 }, { tipo: 'percentual', percentual: '100' }],
    ['fixed price zero', { tipo: 'preco_fixo', valor: 0 }, null],
    ['bands filtered and sorted', { tipo: 'progressivo', faixas: [{ quantidade: 5, percentual: 15 }, { quantidade: 0, percentual: 5 }, { quantidade: 2, percentual: 5 }], aplica_em: 'outro' }, { tipo: 'progressivo', faixas: [{ quantidade: 2, percentual: '5' }, { quantidade: 5, percentual: '15' }], aplica_em: 'todas' }],
    ['no valid band', { tipo: 'progressivo', faixas: [{ quantidade: 2, percentual: 0 }] }, null],
    ['pairs: first per leve, sorted, invalid dropped', { tipo: 'leve_pague', pares: [{ leve: 4, pague: 3 }, { leve: 3, pague: 2 }, { leve: 3, pague: 1 }, { leve: 2, pague: 2 }, { leve: 1, pague: 0 }], cobra: 'menor_valor', valor_minimo: '50' }, { tipo: 'leve_pague', pares: [{ leve: 3, pague: 2 }, { leve: 4, pague: 3 }], cobra: 'menor_valor', valor_minimo: '50' }],
    ['no valid pair', { tipo: 'leve_pague', pares: [{ leve: 3, pague: 3 }] }, null],
    ['unknown type', { tipo: 'brinde' }, null],
  ])('rule: %s', (_n, bruto, esperado) => {
    expect(lerRegraPreco(bruto)).toEqual(esperado);
  });

  it.each([
    [{ tipo: 'periodo', inicio: '2026-01-01' }, null],
    [{ tipo: 'sem_fim', inicio: '2026-01-01', horario: { de: '25:00', ate: '10:00' } }, null],
    [{ tipo: 'datas', datas: [] }, null],
    [{ tipo: 'nunca' }, null],
  ])('invalid validity %j is never in force', (v, esperado) => {
    expect(lerVigencia(v)).toEqual(esperado);
    expect(emVigor(lerVigencia(v), { data: '2026-01-05', hora: '12:00' })).toBe(false);
  });
});

describe('in force', () => {
  const agora = { data: '2026-03-10', hora: '21:59' };
  it.each([
    [{ tipo: 'periodo', inicio: '2026-03-10', fim: '2026-03-10' }, true, true],
    [{ tipo: 'periodo', inicio: '2026-03-11', fim: '2026-03-31' }, true, false],
    [{ tipo: 'datas', datas: ['2026-03-09', '2026-03-10'] }, true, true],
    [{ tipo: 'ate_acabar_estoque', inicio: '2026-01-01' }, true, true],
    [{ tipo: 'ate_acabar_estoque', inicio: '2026-01-01' }, false, false],
    [{ tipo: 'sem_fim', inicio: '2026-03-10', horario: { de: '08:00', ate: '22:00' } }, true, true],
    [{ tipo: 'sem_fim', inicio: '2026-03-10', horario: { de: '08:00', ate: '21:59' } }, true, false],
    [{ tipo: 'sem_fim', inicio: '2026-03-10', horario: { de: '22:00', ate: '23:00' } }, true, false],
  ])('%j (stock %s) → %s', (v, estoque, esperado) => {
    expect(emVigor(lerVigencia(v), agora, estoque)).toBe(esperado);
  });

  const base = (id: number, extra: Partial<CampanhaCompleta> = {}): CampanhaCompleta => ({
    id,
    descricao: `C${id}`,
    validaNaLoja: true,
    abrangencia: 'itens',
    vigencia: { tipo: 'sem_fim', inicio: '2026-01-01' },
    regra: { tipo: 'percentual', percentual: '10' },
    cashback: null,
    empresas: [1],
    itens: [{ produto_id: 10, grade_id: null }],
    ...extra,
  });
  const produto = { produto_id: 10, grade_id: 5, ignorar_campanhas: false, saldo: '3' };

  it.each<[string, CampanhaCompleta, Partial<typeof produto>, boolean]>([
    ['listed product covers every variation', base(1), {}, true],
    ['listed other variation does not cover', base(1, { itens: [{ produto_id: 10, grade_id: 6 }] }), {}, false],
    ['listed same variation', base(1, { itens: [{ produto_id: 10, grade_id: 5 }] }), {}, true],
    ['whole store', base(1, { abrangencia: 'loja_toda', itens: [] }), { produto_id: 99 }, true],
    ['except listed', base(1, { abrangencia: 'exceto' }), {}, false],
    ['except others', base(1, { abrangencia: 'exceto' }), { produto_id: 11 }, true],
    ['other company', base(1, { empresas: [2] }), {}, false],
    ['e-commerce only', base(1, { validaNaLoja: false }), {}, false],
    ['neither price nor cashback rule', base(1, { regra: null }), {}, false],
    ['cashback only', base(1, { regra: null, cashback: { tipo: 'percentual', percentual: '2' } }), {}, true],
    ['product ignores campaigns', base(1, { abrangencia: 'loja_toda' }), { ignorar_campanhas: true }, false],
    ['stock-bound with stock', base(1, { vigencia: { tipo: 'ate_acabar_estoque', inicio: '2026-01-01' } }), {}, true],
    ['stock-bound without stock', base(1, { vigencia: { tipo: 'ate_acabar_estoque', inicio: '2026-01-01' } }), { saldo: '0' }, false],
    ['stock-bound with unknown stock', base(1, { vigencia: { tipo: 'ate_acabar_estoque', inicio: '2026-01-01' } }), { saldo: null as unknown as string }, true],
  ])('%s', (_n, c, p, esperado) => {
    expect(campanhasDoProduto([c], { ...produto, ...p }, 1, agora).length).toBe(esperado ? 1 : 0);
  });

  it('sorts by id descending and drops the lists', () => {
    const r = campanhasDoProduto([base(3), base(9), base(5)], produto, 1, agora);
    expect(r.map((c) => c.id)).toEqual([9, 5, 3]);
    expect(r[0]).not.toHaveProperty('itens');
    expect(validadeDaCampanha({ tipo: 'datas', datas: ['2026-03-12', '2026-03-10'], horario: { de: '08:00', ate: '12:00' } })).toEqual({ tipo: 'ate', data: '2026-03-12', hora: '12:00' });
  });
});

describe('prices of a campaign group', () => {
  const leve = (pares: Array<[number, number]>, cobra: 'maior_valor' | 'menor_valor' = 'maior_valor', valor_minimo?: string): RegraPreco => ({
    tipo: 'leve_pague',
    pares: pares.map(([l, p]) => ({ leve: l, pague: p })),
    cobra,
    ...(valor_minimo ? { valor_minimo } : {}),
  });

  it.each<[string, RegraPreco, Array<[string, string]>, Array<string | null>]>([
    ['percentage, factor to 6 places', { tipo: 'percentual', percentual: '12.3456789' }, [['10', '1']], ['8.76543']],
    ['percentage that leaves the price at the reference is ignored', { tipo: 'percentual', percentual: '0.00001' }, [['0.01', '1']], [null]],
    ['fixed price', { tipo: 'preco_fixo', valor: '7.9' }, [['10', '1'], ['5', '2']], ['7.9', null]],
    ['minimum not reached: 99.99 < 100', { tipo: 'percentual', percentual: '10', valor_minimo: '100' }, [['33.33', '3']], [null]],
    ['minimum reached', { tipo: 'percentual', percentual: '10', valor_minimo: '100' }, [['33.34', '3']], ['30.006']],
    // 10 + 8 paid, 6 free, 4 paid: 22; discount 6.00 split 10:8:6:4 with the leftover cents to the largest remainders
    ['buy 3 pay 2, dearest paid', leve([[3, 2]]), [['10', '1'], ['8', '1'], ['6', '1'], ['4', '1']], ['7.86', '6.29', '4.71', '3.14']],
    ['buy 3 pay 2, cheapest paid', leve([[3, 2]], 'menor_valor'), [['10', '1'], ['8', '1'], ['6', '1']], ['5.83', '4.67', '3.5']],
    ['buy 3 pay 2 needs 3 whole units', leve([[3, 2]]), [['10', '2'], ['8', '0.5']], [null, null]],
    ['fractional units are paid in full', leve([[3, 2]]), [['10', '3.5']], ['7.1428571']],
    ['minimum on gross value', leve([[2, 1]], 'maior_valor', '30'), [['10', '2']], [null]],
    ['progressive on all units', { tipo: 'progressivo', faixas: [{ quantidade: 2, percentual: '5' }, { quantidade: 3, percentual: '10' }], aplica_em: 'todas' }, [['10', '2'], ['20', '1']], ['9', '18']],
    ['progressive below the first band', { tipo: 'progressivo', faixas: [{ quantidade: 3, percentual: '10' }], aplica_em: 'todas' }, [['10', '2']], [null]],
    ['progressive from the band, cheapest units first', { tipo: 'progressivo', faixas: [{ quantidade: 2, percentual: '10' }, { quantidade: 3, percentual: '20' }], aplica_em: 'a_partir_da_faixa' }, [['10', '1'], ['20', '1'], ['30', '1']], ['8.67', '17.33', '26']],
    ['progressive from the band with a fractional remainder', { tipo: 'progressivo', faixas: [{ quantidade: 2, percentual: '10' }], aplica_em: 'a_partir_da_faixa' }, [['10', '2.5']], ['9.4']],
  ])('%s', (_n, regra, entrada, esperado) => {
    expect(texto(precosDaCampanha(regra, itens(...entrada)))).toEqual(esperado);
  });

  it('buy N pay M searches the cheapest grouping, not the greedy one', () => {
    // "buy 2 pay 1" and "buy 3 pay 1" over 10, 9, 1, 1: two pairs cost 10 + 1 = 11, as
    // does 3-for-1 plus the last unit; the plain sum is 21.
    const r = menorCustoLevePague(['10', '9', '1', '1'].map((v) => new Dec(v)), [{ leve: 2, pague: 1 }, { leve: 3, pague: 1 }], 'maior_valor');
    expect([r.simples.toFixed(), r.melhor.toFixed()]).toEqual(['21', '11']);
    // Five units of 10 with "buy 2 pay 1" and "buy 5 pay 4": the 5-group saves 10, two
    // pairs save 20, so the best is 10 + 10 + 10 = 30.
    const s = menorCustoLevePague(['10', '10', '10', '10', '10'].map((v) => new Dec(v)), [{ leve: 2, pague: 1 }, { leve: 5, pague: 4 }], 'maior_valor');
    expect(s.melhor.toFixed()).toBe('30');
  });
});

describe('campaign assignment', () => {
  const c = (id: number, regra: RegraPreco | null, cashback: Campanha['cashback'] = null): Campanha => ({
    id,
    descricao: `C${id}`,
    validaNaLoja: true,
    abrangencia: 'itens',
    vigencia: { tipo: 'sem_fim', inicio: '2026-01-01' },
    regra,
    cashback,
  });
  const l = (ref: string, campanhas: Campanha[], alternativa: string | null = null, q = '1') => ({
    ref: new Dec(ref),
    quantidade: new Dec(q),
    alternativa: alternativa ? new Dec(alternativa) : null,
    campanhas,
  });
  const resumo = (rs: ReturnType<typeof atribuirCampanhas>) => rs.map((r) => (r ? [r.campanha.id, r.preco, r.vence] : null));

  it('lines without campaigns get nothing', () => {
    expect(atribuirCampanhas([l('10', [])])).toEqual([null]);
  });

  it('a campaign not better than the alternative is not taken; the highest id is still named', () => {
    const dez = c(4, { tipo: 'percentual', percentual: '10' });
    const cinco = c(2, { tipo: 'percentual', percentual: '5' });
    expect(resumo(atribuirCampanhas([l('10', [dez, cinco], '8')]))).toEqual([[4, null, false]]);
    expect(resumo(atribuirCampanhas([l('10', [dez, cinco], '9.5')]))).toEqual([[4, '9', true]]);
    expect(resumo(atribuirCampanhas([l('10', [cinco, c(1, { tipo: 'percentual', percentual: '20' })])]))).toEqual([[1, '8', false]]);
  });

  it('settling drops lines the smaller group no longer prices, and the search regroups them', () => {
    const leve3 = c(9, { tipo: 'leve_pague', pares: [{ leve: 3, pague: 2 }], cobra: 'maior_valor' });
    const fixo = c(3, { tipo: 'preco_fixo', valor: '5' });
    // Line 1 alone is cheaper at the fixed price (5 < 6.67) but the buy-3 over all three
    // lines costs 20 against 5 + 10 + 10.
    const r = atribuirCampanhas([l('10', [leve3, fixo]), l('10', [leve3]), l('10', [leve3])]);
    expect(resumo(r)).toEqual([
      [9, '6.66', false],
      [9, '6.67', false],
      [9, '6.67', false],
    ]);
  });

  it('keeps the fixed price where it is cheaper for the sale', () => {
    const leve3 = c(9, { tipo: 'leve_pague', pares: [{ leve: 3, pague: 2 }], cobra: 'maior_valor' });
    const fixo = c(3, { tipo: 'preco_fixo', valor: '1' });
    // The cheap unit would be the free one in a buy-3 of 10, 10, 2 (saving 2), but at a
    // fixed 1.00 it saves only 1: 10 + 10 + 1 = 21 against 20. Buy-3 wins.
    const r1 = atribuirCampanhas([l('2', [leve3, fixo]), l('10', [leve3]), l('10', [leve3])]);
    expect(r1.map((r) => r!.campanha.id)).toEqual([9, 9, 9]);
    const fixo2 = c(3, { tipo: 'preco_fixo', valor: '0.5' });
    const r2 = atribuirCampanhas([l('8', [leve3, fixo2]), l('1', [leve3]), l('1', [leve3])]);
    // buy-3: 8 + 1 paid, 1 free → 9; fixed: 0.5 + 1 + 1 = 2.5. The fixed price wins.
    expect(resumo(r2)).toEqual([[3, '0.5', false], [9, null, false], [9, null, false]]);
  });

  it('cashback per campaign over the lines that name it', () => {
    const prog = c(6, null, { tipo: 'progressivo', faixas: [{ quantidade: 2, percentual: '2' }, { quantidade: 3, percentual: '4' }], aplica_em: 'a_partir_da_faixa' });
    const r = atribuirCampanhas([l('5', [prog], null, '2'), l('10', [prog])]);
    expect(r.map((x) => x!.cashback)).toEqual(['1', '4']);
    const todas = c(7, null, { tipo: 'progressivo', faixas: [{ quantidade: 3, percentual: '3' }], aplica_em: 'todas' });
    expect(atribuirCampanhas([l('5', [todas], null, '2')]).map((x) => x!.cashback)).toEqual([null]);
    expect(atribuirCampanhas([l('5', [todas], null, '2'), l('1', [todas])]).map((x) => x!.cashback)).toEqual(['3', '3']);
  });

  it.each([
    ['minimum not reached', { tipo: 'percentual' as const, percentual: '3', valor_minimo: '100' }, [['99.99', '1']], [null]],
    ['fractional remainder at band(n)', { tipo: 'progressivo' as const, faixas: [{ quantidade: 1, percentual: '1' }, { quantidade: 2, percentual: '3' }], aplica_em: 'a_partir_da_faixa' as const }, [['10', '2.5']], ['2.2']],
  ])('cashback rates: %s', (_n, regra, entrada, esperado) => {
    expect(taxasDeCashback(regra, itens(...(entrada as Array<[string, string]>)))).toEqual(esperado);
  });
});
