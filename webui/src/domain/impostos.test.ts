import { describe, expect, it } from 'vitest';
import { codigosFiscais, prepararImpostos, type FontesFiscais, type PadroesFiscais } from './impostos';

const PADROES: PadroesFiscais = {
  csosn: '102',
  cst_icms: '000',
  aliq_icms: '18',
  cst_pis: '01',
  aliq_pis: '1.65',
  cst_cofins: '01',
  aliq_cofins: '7.6',
  cst_ipi: '53',
  aliq_ipi: '0',
  cfop_estadual: '5102',
  cfop_interestadual: '6102',
};

const fontes = (f: Partial<FontesFiscais> = {}): FontesFiscais => ({ operacao: null, regras: [], excecoes: [], padroes: PADROES, regimeId: 3, ...f });

const REGRA_BEBIDA = { icms_cst: '060', csosn: '500', icms_aliq: '0', cfop_interno: '5405', cfop_externo: '6404', icms_st_mva: '70', icms_st_icms_uf_destino: '25', ipi_cst: '50', ipi_aliquota: '5' };

describe('codes and rates by source', () => {
  it.each<[string, Partial<FontesFiscais>, string | null, Record<string, unknown>]>([
    ['normal issuer, company defaults (CST trimmed to two digits)', {}, '61091000', { cst_icms: '00', csosn: null, aliq_icms: '18', cfop: '5102', cst_pis: '01', aliq_pis: '1.65', cst_cofins: '01', aliq_cofins: '7.6', cst_ipi: '53', aliq_ipi: '0', aliq_mva: '0', defaultvalue: true }],
    ['Simples issuer, company defaults', { regimeId: 1 }, '61091000', { cst_icms: null, csosn: '102', aliq_icms: '0', aliq_pis: '0', aliq_cofins: '0', cst_pis: '01', defaultvalue: true }],
    ['interstate operation takes the interstate CFOP', { operacao: { operacao: 'venda', destino_operacao: 'interestadual' } }, '61091000', { cfop: '6102' }],
    ['NCM rule for a sale, both codes whatever the regime', { regras: [{ id: 1, ncm: ' 22030000 ', regra: REGRA_BEBIDA }] }, '22030000', { cst_icms: '60', csosn: '500', aliq_icms: '0', cfop: '5405', aliq_mva: '70', aliq_icmsufdest: '25', aliq_redicms: null, cst_ipi: '50', aliq_ipi: '5', defaultvalue: true }],
    ['NCM rule, interstate', { operacao: { destino_operacao: 'interestadual' }, regras: [{ id: 1, ncm: '22030000', regra: REGRA_BEBIDA }] }, '22030000', { cfop: '6404' }],
    ['the higher id of two rules for one NCM applies', { regras: [{ id: 9, ncm: '1', regra: { icms_cst: '20', cfop_interno: '5999' } }, { id: 2, ncm: '1', regra: { icms_cst: '10', cfop_interno: '5101' } }] }, '1', { cst_icms: '20', cfop: '5999' }],
    ['NCM rules are for sales only', { operacao: { operacao: 'devolucao' }, regras: [{ id: 1, ncm: '1', regra: REGRA_BEBIDA }] }, '1', { cst_icms: '00', cfop: '5102', cst_ipi: '53' }],
    ['federal exception, the first in NCM order', { excecoes: [{ ncm: '1', classificacao: { pis: { cst: '06', aliquota: '0' }, cofins: { cst: '06' } } }, { ncm: '1', classificacao: {} }] }, '1', { cst_pis: '06', aliq_pis: '0', cst_cofins: '06', aliq_cofins: null, defaultvalue: false }],
    ['no sources at all: no codes', { padroes: null }, '1', {}],
  ])('%s', (_n, f, ncm, esperado) => {
    const s = codigosFiscais(fontes(f), ncm);
    expect(s).toMatchObject(esperado);
    if (Object.keys(esperado).length === 0) expect(s).toEqual({});
  });

  it('an operation with aplicar_coi: overrides by regime, operation columns as fallback', () => {
    const operacao = {
      operacao: 'venda',
      aplicar_coi: 1,
      cfop: '5102',
      csosn: '102',
      cst_icms: '000',
      cst_pis: 'origem',
      aliq_pis: '3',
      cst_cofins: '99',
      aliq_cofins: '',
      cst_ipi: ' ',
      aliq_icms: '12',
      dados: JSON.stringify({ RN: { cfop: '5949', cst_pis: 'ORIGEM', aliq_mva: '30', cst_icms: 'origem' }, SN: { csosn: '900', aliq_icms: 'x' } }),
    };
    const normal = codigosFiscais(fontes({ operacao, excecoes: [{ ncm: '1', classificacao: { pis: { cst: '07' } } }] }), '1');
    // "origem" in the override and the column: no PIS at all, and no fallback to the
    // exceptions or the defaults; an empty COFINS rate is not given.
    expect(normal).toEqual({
      cst_icms: '00',
      csosn: null,
      aliq_icms: '12',
      aliq_redicms: '0',
      aliq_mva: '30',
      aliq_redicmsst: '0',
      aliq_icmsufdest: '0',
      cfop: '5949',
      cst_cofins: '99',
      defaultvalue: false,
    });
    const simples = codigosFiscais(fontes({ operacao, regimeId: 2 }), '1');
    expect(simples).toMatchObject({ cst_icms: null, csosn: '900', aliq_icms: '12', cfop: '5102', aliq_pis: '0', aliq_cofins: '0', aliq_mva: '0' });
    // Not a sale: the ICMS rates are not reset first.
    const devolucao = codigosFiscais(fontes({ operacao: { ...operacao, operacao: 'devolucao', dados: null, aliq_icms: null } }), '1');
    expect(devolucao).not.toHaveProperty('aliq_icms');
    expect(devolucao).not.toHaveProperty('aliq_mva');
  });
});

describe('amounts of complete lines', () => {
  const linha = { quantidade: '3', valor_unitario: '10', valor_final: '9.6666667', sub_desconto: '1', ncm: '61091000', origem_mercadoria: 0, cest: null, custo_unitario: '6' };

  it('3 × 10.00 with 1.00 discount at 18 % ICMS, normal regime', () => {
    // vl_produtos 30.00 − 1.00 = 29.00; ICMS 18 % of 29.00 = 5.22; PIS/COFINS base
    // 29.00 − 5.22 = 23.78: PIS 1.65 % = 0.39237 → 0.39, COFINS 7.6 % = 1.80728 → 1.81;
    // discount 0.3333333 of 10 = 3.333333 %; cost 3 × 6 = 18, profit 11.
    expect(prepararImpostos(fontes()).calcular(linha)).toMatchObject({
      valor_final: '9.6666667',
      aliq_desconto: '3.333333',
      sub_desconto: '1',
      sub_total: '30',
      vl_produtos: '29',
      custo_unitario: '6',
      vl_custo: '18',
      lucro: '11',
      bc_icms: '29',
      vl_icms: '5.22',
      bc_pis: '23.78',
      vl_pis: '0.39',
      bc_cofins: '23.78',
      vl_cofins: '1.81',
      bc_ipi: '0',
      vl_ipi: '0',
      bc_icms_st: '0',
      vl_icms_st: '0',
      sub_is: '0',
      ncm: '61091000',
      origem_mercadoria: '0',
    });
  });

  it('the same line for a Simples issuer carries no ICMS, PIS or COFINS', () => {
    expect(prepararImpostos(fontes({ regimeId: 1 })).calcular(linha)).toMatchObject({ csosn: '102', vl_icms: '0', bc_icms: '0', vl_pis: '0', vl_cofins: '0', bc_pis: '0', vl_produtos: '29' });
  });

  const porRegra = (regra: Record<string, unknown>) => prepararImpostos(fontes({ regras: [{ id: 1, ncm: 'X', regra }] }));
  const cem = { quantidade: '1', valor_unitario: '100', valor_final: '100', sub_desconto: '0', ncm: 'X' };

  it.each<[string, Record<string, unknown>, Record<string, unknown>, Record<string, string>]>([
    ['deferral (51): whole base, reduced amount', { icms_cst: '51', icms_aliq: '18', icms_reducao: '33.33' }, {}, { bc_icms: '100', vl_icms: '12' }],
    ['reduction outside deferral reduces the base', { icms_cst: '20', icms_aliq: '18', icms_reducao: '33.33' }, {}, { bc_icms: '66.67', vl_icms: '12' }],
    ['ICMS ST with MVA 40 %', { icms_cst: '10', icms_aliq: '12', icms_st_mva: '40', icms_st_icms_uf_destino: '18' }, {}, { vl_icms: '12', bc_icms_st: '140', vl_icms_st: '13.2' }],
    // vl_produtos 200, freight 10, other 5, IPI 10 % = 20; ICMS 12 % on (215 − 10 %) = 193.5 → 23.22;
    // ST base 200 + 20 + 10 + 5 = 235, + 50 % = 352.5, 18 % = 63.45 − 23.22 = 40.23;
    // PIS base 200 + 10 + 5 − 23.22 = 191.78.
    [
      'freight, other costs, IPI and ST together',
      { icms_cst: '10', icms_aliq: '12', icms_reducao: '10', icms_st_mva: '50', icms_st_icms_uf_destino: '18', ipi_cst: '50', ipi_aliquota: '10' },
      { quantidade: '2', valor_unitario: '100', valor_final: '100', sub_frete: '10', sub_outros: '5' },
      { bc_ipi: '200', vl_ipi: '20', bc_icms: '193.5', vl_icms: '23.22', bc_icms_st: '352.5', vl_icms_st: '40.23', bc_pis: '191.78', vl_pis: '3.16', aliq_frete: '5', aliq_outras_despesas: '2.5' },
    ],
    ['ICMS rate that rounds to zero at 2 places computes nothing', { icms_cst: '00', icms_aliq: '0.004' }, {}, { bc_icms: '0', vl_icms: '0' }],
  ])('%s', (_n, regra, linhaExtra, esperado) => {
    expect(porRegra(regra).calcular({ ...cem, ...linhaExtra })).toMatchObject(esperado);
  });

  it.each([
    // half a cent rounds away from zero on the exact value (1.005 → 1.01)
    ['100.5', '1', '1.01'],
    ['0.5', '1', '0.01'],
    ['33.33', '1.65', '0.55'],
  ])('PIS on %s at %s %% is %s', (preco, aliq, vl) => {
    const calc = prepararImpostos(fontes({ padroes: { ...PADROES, aliq_icms: '0', aliq_pis: aliq } }));
    expect(calc.calcular({ quantidade: '1', valor_unitario: preco, valor_final: preco, sub_desconto: '0' }).vl_pis).toBe(vl);
  });

  it.each([
    // quantity, unit, final, discount → final, discount, aliq_desconto, vl_produtos
    ['0', '10', '10', '0', '10', '0', '0', '10'], // zero quantity counts as 1
    ['abc', '10', '9', '1', '9', '1', '10', '9'],
    ['3', '10', '9.7', '1', '9.6666667', '1', '3.333333', '29'], // final that does not give the discount is derived
    ['1', '10', '9', '-1', '10', '0', '0', '10'],
    ['1', '10.00000005', '10.00000005', '0', '10.0000001', '0', '0', '10'],
  ])('line values q=%s u=%s f=%s d=%s', (q, u, f, d, vf, sd, ad, vp) => {
    const s = prepararImpostos(fontes({ padroes: null })).calcular({ quantidade: q, valor_unitario: u, valor_final: f, sub_desconto: d });
    expect([s.valor_final, s.sub_desconto, s.aliq_desconto, s.vl_produtos]).toEqual([vf, sd, ad, vp]);
    expect(s).not.toHaveProperty('cfop');
  });
});
