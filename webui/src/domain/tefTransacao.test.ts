import { describe, expect, test } from 'vitest';
import { codificarMensagem } from './tef';
import { montarTransacao, operacoesDoMenu, pedidoDeCobranca, recusaDoTeto, transacaoAprovada, viasDoComprovante, type EscolhaTef } from './tefTransacao';

const DEBITO: EscolhaTef = { modalidade: 'debito', parcelas: 1, financiador: 'loja' };
const CREDITO3: EscolhaTef = { modalidade: 'credito', parcelas: 3, financiador: 'administradora' };
const PIX: EscolhaTef = { modalidade: 'pix', parcelas: 1, financiador: 'loja' };

describe('charge request', () => {
  test.each<[string, string, EscolhaTef, string]>([
    ['debit, two places', '12.5', DEBITO, 'transacao="Cartao Vender"\r\ntransacao_valor="12.50"\r\ntransacao_tipo_cartao="Debito"\r\ntransacao_pagamento="A vista"\r\n'],
    ['credit in one instalment is "A vista" without instalment fields', '100', { modalidade: 'credito', parcelas: 1, financiador: 'administradora' }, 'transacao="Cartao Vender"\r\ntransacao_valor="100.00"\r\ntransacao_tipo_cartao="Credito"\r\ntransacao_pagamento="A vista"\r\n'],
    ['credit in 3, the customer pays the interest', '90.00', CREDITO3, 'transacao="Cartao Vender"\r\ntransacao_valor="90.00"\r\ntransacao_tipo_cartao="Credito"\r\ntransacao_pagamento="Parcelado"\r\ntransacao_financiado="Administradora"\r\ntransacao_parcela="3"\r\n'],
    ['credit in 2, the store pays', '10', { modalidade: 'credito', parcelas: 2, financiador: 'loja' }, 'transacao="Cartao Vender"\r\ntransacao_valor="10.00"\r\ntransacao_tipo_cartao="Credito"\r\ntransacao_pagamento="Parcelado"\r\ntransacao_financiado="Estabelecimento"\r\ntransacao_parcela="2"\r\n'],
    ['PIX carries no card fields', '7.1', PIX, 'transacao="Digital Pagar"\r\ntransacao_valor="7.10"\r\n'],
  ])('%s', (_n, valor, escolha, esperado) => {
    expect(codificarMensagem(pedidoDeCobranca(valor, escolha))).toBe(esperado);
  });
});

describe('receipt copies and approval', () => {
  test.each<[string, Record<string, string>, string[][]]>([
    ['two copies with trailing blank lines lose them; CR goes', { transacao_comprovante_1via: 'A\r\nB\r\n\r\n  \r\n', transacao_comprovante_2via: 'C\r\n\r\n' }, [['A', 'B'], ['C']]],
    ['one copy prints twice', { transacao_comprovante_1via: 'SO UMA\r\n' }, [['SO UMA'], ['SO UMA']]],
    ['only the second copy also prints twice', { transacao_comprovante_2via: 'LOJA' }, [['LOJA'], ['LOJA']]],
    ['empty copies are skipped', { transacao_comprovante_1via: '\r\n\r\n', transacao_comprovante_2via: '' }, []],
    ['blank lines inside a copy stay', { transacao_comprovante_1via: 'A\n\nB', transacao_comprovante_2via: 'C' }, [['A', '', 'B'], ['C']]],
  ])('%s', (_n, m, vias) => {
    expect(viasDoComprovante(m)).toEqual(vias);
  });

  test.each<[string, Record<string, string>, boolean, boolean]>([
    ['card with answer 0', { transacao_resposta: '0' }, false, true],
    ['card with answer 05', { transacao_resposta: '05' }, false, false],
    ['card without an answer code', {}, false, false],
    ['PIX with answer 0 but no copy', { transacao_resposta: '0' }, true, false],
    ['PIX with answer 0 and a copy', { transacao_resposta: '0', transacao_comprovante_1via: 'PIX' }, true, true],
  ])('%s → approved %s', (_n, m, pix, aprovada) => {
    expect(transacaoAprovada(m, pix)).toBe(aprovada);
  });
});

describe('transaction record', () => {
  const resposta = {
    servico: 'executar',
    retorno: '0',
    sequencial: '42',
    transacao_resposta: '0',
    mensagem: 'Transacao aprovada',
    transacao_valor: '90.00',
    transacao_tipo_cartao: 'Credito',
    transacao_parcela: '3',
    transacao_administradora: 'VISA',
    transacao_rede: 'REDE',
    transacao_rede_cnpj: '01.425.787/0001-04',
    transacao_nsu: '100001',
    transacao_autorizacao: 'A1B2C3',
    transacao_comprovante_1via: 'VIA CLIENTE',
  };

  test('an approved credit answer', () => {
    const tx = montarTransacao(resposta, CREDITO3);
    expect({ ...tx, resposta: undefined }).toEqual({
      fornecedor: 'destaxa',
      identificador: 42,
      aprovada: true,
      mensagemOperador: 'Transacao aprovada',
      valor: '90.00',
      modalidade: 'credito',
      parcelas: 3,
      bandeira: 'VISA',
      rede: 'REDE',
      cnpjRede: '01.425.787/0001-04',
      nsu: '100001',
      autorizacao: 'A1B2C3',
      vias: [['VIA CLIENTE'], ['VIA CLIENTE']],
      resposta: undefined,
      transacao: 'Cartao Vender',
    });
    expect(tx.resposta).toBe(resposta);
  });

  test.each<[string, Record<string, string>, EscolhaTef, Partial<ReturnType<typeof montarTransacao>>]>([
    ['the card type of the answer wins over the choice', { transacao_tipo_cartao: 'Debito' }, CREDITO3, { modalidade: 'debito', parcelas: 3 }],
    ['without a card type the choice stays', {}, DEBITO, { modalidade: 'debito', parcelas: 1 }],
    ['PIX is PIX whatever the answer says', { transacao_tipo_cartao: 'Credito' }, PIX, { modalidade: 'pix', transacao: 'Digital Pagar' }],
    ['a zero value falls back to nothing (the requested one is used)', { transacao_valor: '0.00' }, DEBITO, { valor: null }],
    ['a value with comma', { transacao_valor: '12,5' }, DEBITO, { valor: '12.50' }],
    ['BANRI on VERO without authorisation takes the NSU', { transacao_administradora: 'BANRISUL', transacao_rede: 'VERO', transacao_nsu: '777' }, DEBITO, { autorizacao: '777' }],
    ['BANRI on another network keeps it empty', { transacao_administradora: 'BANRICOMPRAS', transacao_rede: 'VEROCARD', transacao_nsu: '777' }, DEBITO, { autorizacao: '' }],
    ['an authorisation given is kept', { transacao_administradora: 'BANRISUL', transacao_rede: 'VERO', transacao_nsu: '777', transacao_autorizacao: 'XY' }, DEBITO, { autorizacao: 'XY' }],
    ['no sequence number: no identifier', { sequencial: '' }, DEBITO, { identificador: null }],
  ])('%s', (_n, m, escolha, esperado) => {
    expect(montarTransacao(m, escolha)).toMatchObject(esperado);
  });
});

describe('administrative menu', () => {
  test('known operations in the fixed order, reprint twice, others as they come without the prefix', () => {
    const l = operacoesDoMenu('Administracao Teste Comunicacao;Administracao Extrato Transacao;Administracao Pendente;Administracao Cancelar;Administracao Reimprimir;Outra Coisa');
    expect(l.map((o) => [o.tipo, o.nome, o.rotulo, o.nsu])).toEqual([
      ['reimprimirUltimo', 'Administracao Reimprimir', '', '0'],
      ['reimprimir', 'Administracao Reimprimir', '', undefined],
      ['estornar', 'Administracao Cancelar', '', undefined],
      ['pendente', 'Administracao Pendente', '', undefined],
      ['extrato', 'Administracao Extrato Transacao', '', undefined],
      ['outra', 'Administracao Teste Comunicacao', 'Teste Comunicacao', undefined],
      ['outra', 'Outra Coisa', 'Outra Coisa', undefined],
    ]);
  });
  test.each([undefined, '', ' ; '])('nothing listed (%s) is no operation', (v) => {
    expect(operacoesDoMenu(v)).toEqual([]);
  });
});

describe('discount ceiling of an instalment option', () => {
  test.each<[number | null, string, string | null]>([
    [null, '5', null],
    [0, '0', null],
    [0, '0.5', 'fechamento.crediario.semDesconto'],
    [5, '5', null],
    [5, '5.01', 'fechamento.crediario.descontoAcima'],
  ])('ceiling %s with %s%% of discount → %s', (teto, pct, chave) => {
    expect(recusaDoTeto(3, teto, pct)?.chave ?? null).toBe(chave);
  });
});
