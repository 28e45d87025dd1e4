import { describe, expect, test } from 'vitest';
import { listasVazias, type ListasPdv } from '../registro/proposta';
import { ehSomentePreVenda, type Registro } from '../registro/regras';
import {
  aplicarPadroes,
  contasPixDe,
  empresaExibida,
  escolherTef,
  lerTefs,
  moverConta,
  mudarContasPix,
  opcoesDeTef,
  recusaAoSalvar,
  rotuloContaPix,
} from './edicao';

const completo: Registro = {
  id: 4,
  status: 'A',
  apelido: 'CAIXA 01',
  tabela_preco_id: 1,
  produtos_armazenamento_id: 2,
  canal_venda_id: 1,
  conta_corrente_id: 3,
};

describe('pre-sale only', () => {
  test.each<[string, Registro, boolean]>([
    ['pdv with the "padrao" model', { layout: 'pdv', modelo_pre_venda: 'padrao' }, true],
    ['pdv with "nenhum"', { layout: 'pdv', modelo_pre_venda: 'nenhum' }, false],
    ['pdv with a blank model', { layout: 'pdv', modelo_pre_venda: '  ' }, false],
    ['balcão keeps no pre-sale even with a model left over', { layout: 'balcao', modelo_pre_venda: 'padrao' }, false],
    ['a blank layout reads as pdv', { layout: '', modelo_pre_venda: 'padrao' }, true],
  ])('%s', (_n, r, esperado) => {
    expect(ehSomentePreVenda(r)).toBe(esperado);
  });
});

describe('checks before saving', () => {
  test.each<[string, Registro, ReturnType<typeof recusaAoSalvar>]>([
    ['a complete record passes', completo, undefined],
    ['a cancelled terminal is never saved', { ...completo, status: 'C' }, { tipo: 'cancelado' }],
    ['a blank alias', { ...completo, apelido: '   ' }, { tipo: 'apelido' }],
    [
      'missing, empty and 0 references are all missing, listed in label order',
      { ...completo, conta_corrente_id: 0, tabela_preco_id: '', canal_venda_id: null },
      { tipo: 'obrigatorios', campos: ['tabela_preco_id', 'canal_venda_id', 'conta_corrente_id'] },
    ],
    ['a TEF without Pix accounts', { ...completo, tef_id: 1, tef: { id: 1, status: 'ativo', contaPix: [] } }, { tipo: 'contasPix' }],
    ['a TEF with its accounts in a JSON text', { ...completo, tef_id: 1, tef: '{"id":1,"contaPix":[2]}' }, undefined],
    ['wholesale by quantity without threshold', { ...completo, tipo_acima_de: 'Q', acima_de: 0, tabela_acima_de: 2 }, { tipo: 'atacado' }],
    ['wholesale by value without table', { ...completo, tipo_acima_de: 'P', acima_de: '150.00', tabela_acima_de: null }, { tipo: 'atacado' }],
    ['a complete wholesale rule', { ...completo, tipo_acima_de: 'P', acima_de: '150.00', tabela_acima_de: 2 }, undefined],
    ['no condition needs nothing else', { ...completo, tipo_acima_de: null, acima_de: 0, tabela_acima_de: null }, undefined],
  ])('%s', (_n, r, esperado) => {
    expect(recusaAoSalvar(r)).toEqual(esperado);
  });
});

describe('defaults of a record read from the ERP', () => {
  const listas = (m: Partial<ListasPdv>): ListasPdv => ({ ...listasVazias(), ...m });

  test('missing fields are filled; DAV is always active', () => {
    const r = aplicarPadroes(
      { id: 4, layout: '', documentos: [{ modelo_documento_id: 3, ativo: false }, { modelo_documento_id: 2, ativo: false }] },
      listas({ conta_corrente: [{ id: 1, descricao: 'CAIXA', ativo: true }], produto_armazenamento: [{ id: 7, ativo: false }, { id: 9, ativo: true }] }),
    );
    expect(r).toMatchObject({
      canal_venda_id: 1,
      coid_saida_id: 1,
      conta_corrente_id: 1,
      produtos_armazenamento_id: 9,
      layout: 'pdv',
      active_checkout: true,
      modelo_documento_default: 3,
      fecha_facil: true,
    });
    expect((r.documentos as { ativo: boolean }[]).map((d) => d.ativo)).toEqual([true, false]);
  });

  test('values present are kept; no account 1 and several storages leave them empty; balcão gets no checkout', () => {
    const r = aplicarPadroes(
      { layout: 'balcao', canal_venda_id: 5, fecha_facil: false, active_checkout: undefined },
      listas({ conta_corrente: [{ id: 2, ativo: true }], produto_armazenamento: [{ id: 7, ativo: true }, { id: 9, ativo: true }] }),
    );
    expect(r.canal_venda_id).toBe(5);
    expect(r.fecha_facil).toBe(false);
    expect(r.conta_corrente_id).toBeUndefined();
    expect(r.produtos_armazenamento_id).toBeUndefined();
    expect(r.active_checkout).toBeUndefined();
  });
});

describe('TEF registration', () => {
  const tefs = lerTefs([
    { id: 1, descricao: 'TEF CENTRO', codigo_pdv: '001', status: 'ativo', ligado: true, pdv_id: 4 },
    { id: 2, descricao: 'TEF BALCAO', codigo_pdv: '', status: 'pendente', ligado: false, pdv_id: null },
    { id: 3, descricao: 'TEF OUTRO CAIXA', codigo_pdv: '003', status: 'ativo', ligado: true, pdv_id: 9 },
    'lixo',
  ]);

  test('offered: free ones, this terminal\'s, and the chosen one; bound elsewhere hidden', () => {
    expect(opcoesDeTef(tefs, { id: 4 })).toEqual([
      { id: 1, rotulo: 'TEF CENTRO · PDV 001', pendente: false },
      { id: 2, rotulo: 'TEF BALCAO', pendente: true },
    ]);
    expect(opcoesDeTef(tefs, { id: 5, tef_id: 3 }).map((o) => o.id)).toEqual([2, 3]);
  });

  test('anything but a list reads as no registration', () => {
    expect(lerTefs({ erro: 'x' })).toEqual([]);
  });

  test('choosing another registration resets its Pix accounts; the same one keeps them; none clears', () => {
    const r = { id: 4, tef_id: 1, tef: { id: 1, status: 'ativo', contaPix: [2, 1] } };
    expect(escolherTef(r, 1, tefs)).toBe(r);
    expect(escolherTef(r, 2, tefs)).toMatchObject({ tef_id: 2, tef: { id: 2, status: 'pendente', contaPix: [] } });
    expect(escolherTef(r, null, tefs)).toMatchObject({ tef_id: null, tef: null });
  });

  test('Pix accounts keep their order; moves stay inside the list', () => {
    const r = mudarContasPix({ tef_id: 1, tef: { id: 1, status: 'ativo', contaPix: [] } }, [3, 1, 2]);
    expect(contasPixDe(r)).toEqual([3, 1, 2]);
    expect(moverConta([3, 1, 2], 2, -1)).toEqual([3, 2, 1]);
    expect(moverConta([3, 1, 2], 0, -1)).toEqual([3, 1, 2]);
    expect(moverConta([3, 1, 2], 2, 1)).toEqual([3, 1, 2]);
  });

  test('account labels name the company by short name, else name', () => {
    expect(rotuloContaPix({ id: 1, descricao: 'PIX ITAU', nomeresumido: 'CENTRO', empresa: 'LOJA X' }, 1)).toBe('PIX ITAU (CENTRO)');
    expect(rotuloContaPix({ id: 1, descricao: 'PIX ITAU', nomeresumido: '', empresa: 'LOJA X' }, 1)).toBe('PIX ITAU (LOJA X)');
    expect(rotuloContaPix(undefined, 8)).toBe('#8');
  });
});

test('the company shows as its padded id and unit', () => {
  expect(empresaExibida({ empresa_id: 12, n_unidade: 'CENTRO' })).toBe('000012 - CENTRO');
});
