import { describe, expect, test } from 'vitest';
import {
  aplicarPadroes,
  canalProposto,
  contaProposta,
  descricaoDe,
  documentosPropostos,
  lerDescricao,
  listasVazias,
  proporRegistro,
  registroProposto,
  rotuloDaEmpresa,
  type ItemDeLista,
} from './proposta';

const BRASIL = 1058;
const PARAGUAI = 5860;
const item = (id: number, descricao: string, ativo = true, extra: Record<string, unknown> = {}): ItemDeLista => ({ id, descricao, ativo, ...extra });

describe('registroProposto', () => {
  test('starts from the documented values', () => {
    const r = registroProposto(12);
    expect(r).toMatchObject({
      empresa_id: 12,
      apelido: '',
      token: '',
      status: '',
      origem: 'D',
      id: 0,
      acima_de: 0,
      layout: 'pdv',
      modelo_pre_venda: 'nenhum',
      coid_saida_id: 1,
      modelo_documento_default: 3,
      tabelas: [],
      tabela_preco_id: null,
      tipo_acima_de: null,
      ultimo_download: null,
      permitir_vendas: true,
      active_checkout: true,
      solicitar_cadastro: true,
      first_sinc: true,
      fecha_facil: false,
      requisitar_cpf_nota: false,
      gaveta_automatica: false,
      prevenda_commanda: false,
    });
  });
});

describe('documentosPropostos', () => {
  const modelos = [
    item(2, 'NFC-E', true, { abreviacao: 'NFC-e', op_fiscal: true, uso_pdv: true, pais_id: BRASIL }),
    item(3, 'DOCUMENTO AUXILIAR DE VENDA', true, { abreviacao: 'DAV', op_fiscal: false, uso_pdv: true, pais_id: null }),
    item(4, 'ORCAMENTO', true, { abreviacao: 'ORC', uso_pdv: 1, pais_id: '' }),
    item(7, 'CONDICIONAL', true, { abreviacao: 'COND', uso_pdv: false }),
    item(9, 'FACTURA', true, { abreviacao: 'FE', op_fiscal: true, uso_pdv: true, pais_id: PARAGUAI }),
  ];

  test.each([
    ['Brazil', BRASIL, [2, 3, 4]],
    ['Paraguay', PARAGUAI, [3, 4, 9]],
    ['unknown country: only models without a country', undefined, [3, 4]],
  ])('%s', (_n, pais, ids) => {
    const docs = documentosPropostos(modelos, pais);
    expect(docs.map((d) => d.modelo_documento_id)).toEqual(ids);
    expect(docs.filter((d) => d.ativo).map((d) => d.modelo_documento_id)).toEqual([3]);
    expect(docs.every((d) => d.serie === null && d.serie_id === null)).toBe(true);
  });

  test('entries carry name, abbreviation and the fiscal mark', () => {
    const [nfce, , orc] = documentosPropostos(modelos, BRASIL);
    expect(nfce).toEqual({
      modelo_documento_id: 2,
      n_modelo: 'NFC-E',
      n_modelo_abreviacao: 'NFC-e',
      op_fiscal: true,
      serie_id: null,
      serie: null,
      ativo: false,
    });
    expect(orc.n_modelo_abreviacao).toBe('ORC');
    expect(orc.op_fiscal).toBe(false);
  });

  test('a list without model 3 gets an active DAV entry first', () => {
    const docs = documentosPropostos([modelos[0], modelos[2]], BRASIL);
    expect(docs[0]).toEqual({
      modelo_documento_id: 3,
      n_modelo: 'DAV',
      n_modelo_abreviacao: 'DAV',
      op_fiscal: false,
      serie_id: null,
      serie: null,
      ativo: true,
    });
    expect(docs.map((d) => d.modelo_documento_id)).toEqual([3, 2, 4]);
  });
});

describe('descriptions', () => {
  test.each([
    ['Loja Física', { nome: 'LOJA FISICA' }],
    ['  loja   fisica ', { nome: 'LOJA FISICA' }],
    ['Caixa (Filial)', { nome: 'CAIXA', unidade: 'FILIAL' }],
    ['CAIXA  ( São José )', { nome: 'CAIXA', unidade: 'SAO JOSE' }],
    ['CAIXA ()', { nome: 'CAIXA' }],
    ['CONTA (A) CORRENTE', { nome: 'CONTA (A) CORRENTE' }],
  ])('%j', (d, esperado) => {
    expect(lerDescricao(d)).toEqual(esperado);
  });
});

describe('canalProposto', () => {
  test.each([
    ['two "Loja Física" spelt differently: the lowest id', [item(7, 'Loja Física'), item(2, 'WHATSAPP'), item(4, 'LOJA FISICA')], 4],
    ['an inactive match does not count', [item(1, 'LOJA FISICA', false), item(5, 'loja  física')], 5],
    ['no match, one active entry', [item(8, 'WHATSAPP'), item(9, 'TELEVENDAS', false)], 8],
    ['no match, several active entries', [item(8, 'WHATSAPP'), item(9, 'TELEVENDAS')], undefined],
    ['empty list', [], undefined],
  ])('%s', (_n, lista, esperado) => {
    expect(canalProposto(lista)).toBe(esperado);
  });
});

describe('contaProposta', () => {
  const contas = [item(9, 'CAIXA (Matriz)'), item(3, 'Caixa (Filial)'), item(2, 'BANCO (Filial)'), item(5, 'CAIXA'), item(1, 'CAIXA (Filial)', false)];
  test.each([
    ["the operator's unit's CAIXA", contas, 'Filial', 3],
    ['unit written with accents and spaces', [item(4, 'CAIXA (São José)'), item(6, 'CAIXA (MATRIZ)')], ' sao  jose ', 4],
    ["no CAIXA in the unit: the unit's lowest id", [item(9, 'CAIXA (Matriz)'), item(6, 'BANCO (Filial)'), item(4, 'COFRE (Filial)')], 'Filial', 4],
    ['unit without entries, several active: none', [item(9, 'CAIXA (Matriz)'), item(8, 'BANCO (Matriz)')], 'Filial', undefined],
    ['unit without entries, one active: that one', [item(9, 'CAIXA (Matriz)'), item(8, 'BANCO', false)], 'Filial', 9],
    ['no unit: the lowest CAIXA of any unit', contas, '', 3],
    ['no unit, no CAIXA, several active: none', [item(2, 'BANCO'), item(4, 'COFRE')], '', undefined],
  ])('%s', (_n, lista, unidade, esperado) => {
    expect(contaProposta(lista, unidade)).toBe(esperado);
  });
});

describe('aplicarPadroes', () => {
  const listas = {
    ...listasVazias(),
    produto_armazenamento: [item(1, 'LOJA'), item(2, 'DEPOSITO'), item(3, 'ANTIGO', false)],
    tabela_preco: [item(10, 'VAREJO'), item(11, 'ATACADO', false)],
    canal_venda: [item(1, 'LOJA FISICA')],
    conta_corrente: [item(1, 'CAIXA (CENTRO)'), item(2, 'BANCO (CENTRO)')],
  };

  test("the token's storage and table when active; the table becomes the only allowed one", () => {
    const r = aplicarPadroes(registroProposto(1), listas, { unidade: 'Centro', armazenamentoId: 2, tabelaPrecoId: 10 });
    expect(r).toMatchObject({
      produtos_armazenamento_id: 2,
      tabela_preco_id: 10,
      tabelas: [{ tabela_id: 10, permissao: true }],
      canal_venda_id: 1,
      conta_corrente_id: 1,
    });
  });

  test("an inactive token choice falls back to the only active entry, else stays empty", () => {
    const r = aplicarPadroes(registroProposto(1), listas, { unidade: '', armazenamentoId: 3, tabelaPrecoId: 11 });
    expect(r.produtos_armazenamento_id).toBeNull();
    expect(r.tabela_preco_id).toBe(10);
    expect(r.tabelas).toEqual([{ tabela_id: 10, permissao: true }]);
  });

  test('no table found leaves the allowed list empty', () => {
    const r = aplicarPadroes(registroProposto(1), { ...listas, tabela_preco: [item(10, 'A'), item(12, 'B')] }, { unidade: '' });
    expect(r.tabela_preco_id).toBeNull();
    expect(r.tabelas).toEqual([]);
  });

  test('proporRegistro puts the company, the country models and the defaults together', () => {
    const r = proporRegistro(
      7,
      { ...listas, modelo_documento: [item(2, 'NFC-E', true, { uso_pdv: true, op_fiscal: true, pais_id: BRASIL })] },
      { unidade: 'CENTRO', tabelaPrecoId: 10 },
      BRASIL,
    );
    expect(r.empresa_id).toBe(7);
    expect((r.documentos as { modelo_documento_id: number }[]).map((d) => d.modelo_documento_id)).toEqual([3, 2]);
    expect(r.tabela_preco_id).toBe(10);
  });
});

describe('labels', () => {
  test.each([
    [{ empresa_id: 1, empresa: 'Loja Centro Ltda', nomeresumido: 'Centro' }, 'LOJA CENTRO LTDA — CENTRO'],
    [{ empresa_id: 1, razao: 'centro', nomeresumido: 'CENTRO' }, 'CENTRO'],
    [{ empresa_id: 1, nomeresumido: 'shopping' }, 'SHOPPING'],
    [{ empresa_id: 42 }, '#42'],
  ])('company %j', (e, esperado) => {
    expect(rotuloDaEmpresa(e)).toBe(esperado);
  });

  test.each([
    [5, '#5'],
    [1, 'VAREJO'],
    [null, '—'],
    [0, '—'],
  ])('list entry %s', (id, esperado) => {
    expect(descricaoDe([item(1, 'VAREJO')], id)).toBe(esperado);
  });
});
