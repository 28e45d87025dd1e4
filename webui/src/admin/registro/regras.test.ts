import { describe, expect, test } from 'vitest';
import ptBR from '../../i18n/pt-BR/instalacao.json';
import { validarPasso, type DadosDoPasso } from './passos';
import { registroProposto } from './proposta';
import {
  flagsDesativadas,
  linhasDeDocumentos,
  modeloPadrao,
  modelosEmitidos,
  mudarCondicaoAtacado,
  mudarDocumentoAtivo,
  mudarFlag,
  mudarLayout,
  mudarSomentePreVenda,
  mudarTabelasPermitidas,
  normalizar,
  type DocumentoPdv,
  type Registro,
} from './regras';

const doc = (id: number, ativo: boolean, op_fiscal = false): DocumentoPdv => ({
  modelo_documento_id: id,
  n_modelo: `M${id}`,
  n_modelo_abreviacao: '',
  op_fiscal,
  serie_id: null,
  serie: null,
  ativo,
});

const base = (extra: Registro = {}): Registro => ({
  ...registroProposto(1),
  documentos: [doc(3, true), doc(2, true, true), doc(4, false), doc(5, false), doc(7, true)],
  ...extra,
});

describe('layout and pre-sale', () => {
  test('switching to balcão clears the balcão-disabled flags and the pre-sale model', () => {
    const r = mudarLayout(base({ active_checkout: true, gaveta_automatica: true, perguntar_presente: true, exibir_saldo: true }), 'balcao', false);
    expect(r).toMatchObject({ layout: 'balcao', modelo_pre_venda: null, active_checkout: false, gaveta_automatica: false, perguntar_presente: false });
    expect(r.exibir_saldo).toBe(true);
    expect(flagsDesativadas(r, false).has('enviar_separacao')).toBe(true);
  });

  test('back to pdv: the pre-sale model becomes "nenhum"', () => {
    expect(mudarLayout(base({ layout: 'balcao', modelo_pre_venda: null }), 'pdv', false).modelo_pre_venda).toBe('nenhum');
    expect(mudarLayout(base({ modelo_pre_venda: 'padrao' }), 'pdv', false).modelo_pre_venda).toBe('padrao');
  });

  test('pre-sale only switches its flags off; switching it off drops the comanda', () => {
    const on = mudarSomentePreVenda(base({ permitir_vendas: true, solicitar_cadastro: true, exibir_saldo: true }), true, false);
    expect(on).toMatchObject({ modelo_pre_venda: 'padrao', permitir_vendas: false, solicitar_cadastro: false, exibir_saldo: true });
    const off = mudarSomentePreVenda({ ...on, prevenda_commanda: true }, false, false);
    expect(off).toMatchObject({ modelo_pre_venda: 'nenhum', prevenda_commanda: false });
  });

  test('a Paraguayan company never asks for the CPF', () => {
    expect(flagsDesativadas(base(), true).has('requisitar_cpf_nota')).toBe(true);
    expect(flagsDesativadas(base(), false).has('requisitar_cpf_nota')).toBe(false);
  });
});

describe('dependent flags', () => {
  test('switching "Gerar controle de entrega" off switches its dependents off', () => {
    const r = mudarFlag(base({ gerar_controle_entrega: true, requisitar_tipo_entrega: true, enviar_separacao: true }), 'gerar_controle_entrega', false);
    expect(r).toMatchObject({ gerar_controle_entrega: false, requisitar_tipo_entrega: false, enviar_separacao: false });
  });

  test('switching a parent on leaves the dependents as they are', () => {
    const r = mudarFlag(base({ conferencia_pre_venda: false, venda_somente_atraves_de_pre_venda: false }), 'conferencia_pre_venda', true);
    expect(r).toMatchObject({ conferencia_pre_venda: true, venda_somente_atraves_de_pre_venda: false });
  });
});

describe('allowed price tables', () => {
  test('exactly one allowed table becomes the default', () => {
    expect(mudarTabelasPermitidas(base(), [4])).toMatchObject({ tabela_preco_id: 4, tabelas: [{ tabela_id: 4, permissao: true }] });
  });

  test('known entries keep their place with permissao by membership; the default and wholesale target must stay allowed', () => {
    const r0 = base({ tabelas: [{ tabela_id: 1, permissao: true }, { tabela_id: 2, permissao: true }], tabela_preco_id: 1, tabela_acima_de: 2 });
    const r = mudarTabelasPermitidas(r0, [2, 5]);
    expect(r.tabelas).toEqual([
      { tabela_id: 1, permissao: false },
      { tabela_id: 2, permissao: true },
      { tabela_id: 5, permissao: true },
    ]);
    expect(r.tabela_preco_id).toBeNull();
    expect(r.tabela_acima_de).toBe(2);
    expect(mudarTabelasPermitidas(r, [1, 5]).tabela_acima_de).toBeNull();
  });
});

describe('document models', () => {
  test('outside pre-sale: DAV forced on, model 5 hidden, the chosen default only while active', () => {
    const r = base({ modelo_documento_default: 4 });
    const linhas = linhasDeDocumentos(r);
    expect(linhas.map((l) => [l.modelo_documento_id, l.ativoEfetivo, l.forcado])).toEqual([
      [3, true, true],
      [2, true, false],
      [4, false, false],
      [7, true, false],
    ]);
    expect(modeloPadrao(r)).toBe(3);
    expect(modeloPadrao(mudarDocumentoAtivo(r, 4, true))).toBe(4);
    // A forced row does not move.
    expect(linhasDeDocumentos(mudarDocumentoAtivo(r, 3, false))[0].ativoEfetivo).toBe(true);
  });

  test('pre-sale only: model 5 on and the default; DAV, 7 and fiscal models off', () => {
    const r = mudarSomentePreVenda(base(), true, false);
    const linhas = linhasDeDocumentos(r);
    expect(linhas.map((l) => [l.modelo_documento_id, l.ativoEfetivo, l.forcado])).toEqual([
      [3, false, true],
      [2, false, true],
      [4, false, false],
      [5, true, true],
      [7, false, true],
    ]);
    expect(modeloPadrao(r)).toBe(5);
  });

  test('the summary lists the active models plus DAV', () => {
    expect(modelosEmitidos(base())).toEqual(['M3', 'M2', 'M7']);
    expect(modelosEmitidos(base({ documentos: [doc(2, true, true)] }))).toEqual(['DAV', 'M2']);
  });
});

describe('normalizar', () => {
  test('what the ERP receives', () => {
    const r = normalizar(
      base({
        permitir_vendas: false,
        requisitar_cpf_nota: true,
        gerar_controle_entrega: false,
        enviar_separacao: true,
        tipo_acima_de: 'X',
        acima_de: 5,
        tabela_acima_de: 2,
        tabelas: [{ tabela_id: 0, permissao: true }, { tabela_id: 3, permissao: 0 }, { tabela_id: 1, permissao: 1 }],
        tef_status: 'ativo',
        modelo_documento_default: 2,
      }),
      true,
    );
    expect(r).toMatchObject({
      layout: 'pdv',
      modelo_pre_venda: 'nenhum',
      prevenda_commanda: false,
      permitir_vendas: true,
      requisitar_cpf_nota: false,
      enviar_separacao: false,
      tipo_acima_de: null,
      acima_de: 0,
      tabela_acima_de: null,
      tabelas: [{ tabela_id: 3, permissao: false }, { tabela_id: 1, permissao: true }],
      modelo_documento_default: 2,
      tef: null,
    });
    expect('tef_status' in r).toBe(false);
    expect(r.documentos).toEqual([
      { modelo_documento_id: 3, ativo: true },
      { modelo_documento_id: 2, ativo: true },
      { modelo_documento_id: 4, ativo: false },
      { modelo_documento_id: 5, ativo: false },
      { modelo_documento_id: 7, ativo: true },
    ]);
  });

  test('balcão sends no pre-sale model; a chosen TEF keeps its Pix list', () => {
    const r = normalizar(base({ layout: 'balcao', modelo_pre_venda: 'padrao', prevenda_commanda: true, tef_id: 4 }), false);
    expect(r).toMatchObject({ modelo_pre_venda: null, prevenda_commanda: false, tef: { id: 4, contaPix: [] } });
    const comPix = normalizar(base({ tef_id: 4, tef: { id: 4, status: 'ativo', contaPix: [2, 1] } }), false);
    expect(comPix.tef).toEqual({ id: 4, status: 'ativo', contaPix: [2, 1] });
  });

  test('a valid wholesale rule is kept', () => {
    const r = normalizar(mudarCondicaoAtacado(base({ acima_de: '10', tabela_acima_de: 2 }), 'Q'), false);
    expect(r).toMatchObject({ tipo_acima_de: 'Q', acima_de: '10', tabela_acima_de: 2 });
    expect(mudarCondicaoAtacado(r, null)).toMatchObject({ tipo_acima_de: null, acima_de: 0, tabela_acima_de: null });
  });
});

describe('step validation', () => {
  const textos = ptBR.instalacao.erros as Record<string, string>;
  const texto = (chave: string | undefined) => (chave ? textos[chave.split('.').pop()!] : undefined);
  const pronto = mudarTabelasPermitidas({ ...registroProposto(1), produtos_armazenamento_id: 1, canal_venda_id: 1, conta_corrente_id: 1 }, [1]);
  const dados = (d: Partial<DadosDoPasso>): DadosDoPasso => ({ usuario: 'a@b', senha: 'x', empresaId: 1, apelido: 'CAIXA', registro: pronto, ...d });

  test.each([
    ['credenciais', { senha: '' }, 'Informe o usuário e a senha do ERP.'],
    ['credenciais', { usuario: '   ' }, 'Informe o usuário e a senha do ERP.'],
    ['credenciais', {}, undefined],
    ['empresa', { empresaId: undefined }, 'Escolha a empresa deste terminal.'],
    ['nome', { apelido: '  ' }, 'Dê um nome a este terminal (ex.: CAIXA 01).'],
    ['operacao', { registro: { ...pronto, produtos_armazenamento_id: 0 } }, 'Escolha o armazém de onde este caixa baixa estoque.'],
    ['operacao', { registro: { ...pronto, tabelas: [{ tabela_id: 1, permissao: false }] } }, 'Marque ao menos uma tabela de preço permitida neste caixa.'],
    ['operacao', { registro: { ...pronto, tabela_preco_id: null } }, 'Escolha a tabela de preço com que este caixa vende.'],
    ['operacao', { registro: { ...pronto, canal_venda_id: '' } }, 'Escolha o canal de venda deste caixa.'],
    ['operacao', { registro: { ...pronto, conta_corrente_id: null } }, 'Escolha a conta corrente onde entra o dinheiro deste caixa.'],
    ['operacao', { registro: { ...pronto, produtos_armazenamento_id: null, canal_venda_id: null } }, 'Escolha o armazém de onde este caixa baixa estoque.'],
    ['operacao', {}, undefined],
    ['atacado', { registro: { ...pronto, tipo_acima_de: 'P', acima_de: '0', tabela_acima_de: 1 } }, 'Informe a quantidade/valor e a tabela de preço para a condição selecionada.'],
    ['atacado', { registro: { ...pronto, tipo_acima_de: 'P', acima_de: '150.00', tabela_acima_de: 1 } }, undefined],
    ['comportamento', { registro: {} }, undefined],
  ] as const)('%s %j', (passo, d, esperado) => {
    expect(texto(validarPasso(passo, dados(d as Partial<DadosDoPasso>)))).toBe(esperado);
  });
});
