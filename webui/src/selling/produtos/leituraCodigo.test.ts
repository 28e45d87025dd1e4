import { describe, expect, it } from 'vitest';
import {
  digitoGtin,
  gtinValido,
  interpretarCodigo,
  lerEtiquetaInterna,
  lerMascaraBalanca,
  ordenarVariacoes,
  pareceDescricao,
  quantidadeDoItem,
} from './leituraCodigo';

const com = (corpo12: string) => corpo12 + digitoGtin(corpo12);
const PESO = lerMascaraBalanca('2CCCCCPPPPPPD');
const VALOR = lerMascaraBalanca('2CCCCCTTTTTTD');
const EAN = com('789459900001');
const ETIQUETA_PESO = com('212345001500'); // product 12345, 1.500 kg
const ETIQUETA_VALOR = com('200006001234'); // product 6, 12.34

describe('GTIN check digit', () => {
  it.each([
    [EAN, true],
    ['7891000315507', true],
    ['7891000315508', false],
    ['96385074', true], // GTIN-8
    ['036000291452', true], // GTIN-12
    ['17891000315504', true], // GTIN-14
    ['0000000000000', false],
    ['789100031550', false], // 12 digits, wrong check
    ['78910003155070', false],
    ['7891000a15507', false],
    ['1234567', false],
  ])('%s → %s', (codigo, ok) => {
    expect(gtinValido(codigo)).toBe(ok);
  });
});

describe('scale mask', () => {
  it.each([
    [' 2ccccCPPPPPPD ', { prefixo: '2', produto: { inicio: 1, tamanho: 5 }, peso: { inicio: 6, tamanho: 6 }, total: null }],
    ['CCCCCCPPPPPPD', null], // no leading character before the product code
    ['2CCCCCXXXXXXD', null], // neither weight nor total
    ['', null],
    ['2CCCCCPPPPPPPPPPD', null], // a field past the 13th digit
  ])('%j', (mascara, esperado) => {
    expect(lerMascaraBalanca(mascara)).toEqual(esperado);
  });
});

describe('reading the code field', () => {
  it.each<[string, ReturnType<typeof lerMascaraBalanca>, string, string, string | null]>([
    // input, mask → code, quantity, label total
    [`3*${EAN}`, PESO, EAN, '3', null],
    [`  3 x ${EAN} `, PESO, EAN, '3', null],
    ['2,5X123', PESO, '123', '2.5', null],
    ['3*', PESO, '3*', '1', null], // nothing after the multiplier: the whole text is the code
    ['-3*123', PESO, '-3*123', '1', null], // no sign in a multiplier: looked up as it is
    [EAN, PESO, EAN, '1', null],
    [ETIQUETA_PESO, PESO, '12345', '1.5', null],
    [`2*${ETIQUETA_PESO}`, PESO, '12345', '3', null],
    [ETIQUETA_PESO.slice(0, 12) + ((Number(ETIQUETA_PESO[12]) + 1) % 10), PESO, ETIQUETA_PESO.slice(0, 12) + ((Number(ETIQUETA_PESO[12]) + 1) % 10), '1', null], // wrong check digit: a plain code
    [com('212345000000'), PESO, com('212345000000'), '1', null], // zero weight: a plain code
    [com('312345001500'), PESO, com('312345001500'), '1', null], // other prefix
    [ETIQUETA_PESO, null, ETIQUETA_PESO, '1', null], // no mask
    [ETIQUETA_VALOR, VALOR, '6', '1', '12.34'],
    [`2*${ETIQUETA_VALOR}`, VALOR, '6', '2', '24.68'],
  ])('%j', (entrada, mascara, codigo, quantidade, total) => {
    const r = interpretarCodigo(entrada, mascara);
    expect([r.codigo, r.quantidade, r.totalEtiqueta]).toEqual([codigo, quantidade, total]);
  });

  it.each(['0*123', '0,0*123', '1000000*123', '1.23456*123', `999999*${ETIQUETA_PESO}`])('refuses the multiplier of %j', (entrada) => {
    expect(() => interpretarCodigo(entrada, PESO)).toThrow(`Quantidade inválida em "${entrada}".`);
  });

  it.each([
    ['11.98', '5.99', '2'],
    ['10', '3', '3.333'],
    ['0.01', '1000', null], // 0.00001 rounds to 0.000: not a valid quantity
    ['12.34', null, null],
    ['12.34', '0', null],
  ])('by-value label %s at %s', (total, preco, esperado) => {
    if (esperado === null) expect(() => quantidadeDoItem(preco, '1', total)).toThrow(/etiqueta da balança traz o VALOR/);
    else expect(quantidadeDoItem(preco, '1', total)).toBe(esperado);
  });

  it.each([
    ['80001237', { tipo: 'produto', id: 123 }],
    ['90000339', { tipo: 'variacao', id: 33 }],
    ['80000007', null],
    ['70001237', null],
    ['8000123', null],
  ])('internal label %s', (codigo, esperado) => {
    expect(lerEtiquetaInterna(codigo)).toEqual(esperado);
  });

  it('descriptions and sizes', () => {
    expect(['ca', 'a', '12', 'x1', 'ção'].map(pareceDescricao)).toEqual([true, false, false, true, true]);
    const v = ['G', 'P', '42', 'M', '38', 'UNICO', 'XGG'].map((g) => ({ grade_item1: g, grade_item2: null }));
    expect(ordenarVariacoes(v).map((x) => x.grade_item1)).toEqual(['P', 'M', 'G', 'XGG', '38', '42', 'UNICO']);
  });
});
