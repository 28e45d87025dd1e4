import { describe, expect, it } from 'vitest';
import { codificarDocumento, configEscPos } from '../../domain/escpos';
import { lerEscPos, type Modelo } from '../../selling/recibos/__testes__/leitorEscPos';
import { comprovanteDevolucao, valorDoItem, vendaDeOrigem } from './recibo';
import type { DetalheDevolucao } from './servico';

const detalhe = (d: Partial<DetalheDevolucao> = {}): DetalheDevolucao => ({
  id: 42,
  data_emissao: '2026-03-10 14:05:00',
  venda_id: 900,
  data_venda: '2026-03-01 10:00:00',
  serie_venda: 3,
  n_documento_venda: 1520,
  empresa_venda_id: 1,
  empresa_devolucao_id: 1,
  n_unidade_venda: 'CENTRO',
  vendedor_id: 7,
  n_vendedor: 'ANA PAULA',
  cliente_id: 12,
  n_cliente: 'MARIA DE SOUZA',
  cpf_cnpj: '52998224725',
  obs: null,
  meio_pagamento: 'Vale-crédito',
  total: '37.00',
  desconto: '0',
  itens: [
    { produto_id: 5, descricao: 'CAMISA POLO', grade_tam: 'M', grade_cor: 'AZUL', quantidade: '1', n_unidade: 'UN', valor_unitario: '20.00', valor_final: '18.00', sub_total: '18.00' },
    { produto_id: 6, descricao: 'MEIA', grade_tam: null, grade_cor: null, quantidade: '2', n_unidade: 'PR', valor_unitario: '9.50', valor_final: null, sub_total: '0' },
  ],
  vale: { id: 77, codigooff: null, valor: '37.00', status: 'P' },
  ...d,
});

const texto = (linhas: string[]) => linhas.map((l) => l.replace(/^[ECD?][-B][-2]\|/, '').replace(/\{[^}]*\}/g, ''));

describe('return receipt', () => {
  it.each(['epson', 'bematech', 'elgin', 'daruma'] as Modelo[])('%s: every part reaches the paper, with the voucher barcode', (modelo) => {
    const doc = comprovanteDevolucao(detalhe(), { empresa: { razaoSocial: 'LOJA TESTE LTDA' }, colunas: 48 });
    const linhas = texto(lerEscPos(codificarDocumento(doc, configEscPos({ modelo, colunas: 48 })), modelo));
    const junto = linhas.join('\n');
    expect(doc.titulo).toBe('comprovante devolucao 42');
    // bands print as pictures: their text is checked on the document
    expect(doc.blocos.filter((b) => b.tipo === 'faixa').map((b) => (b as { texto: string }).texto)).toEqual(['ITENS DEVOLVIDOS', 'VALE-CRÉDITO Nº 000077']);
    for (const esperado of ['COMPROVANTE DE DEVOLUÇÃO', 'Nº 42', '00301520', '7 - ANA PAULA', '12 - MARIA DE SOUZA', '529.982.247-25', 'CAMISA POLO M AZUL', 'TOTAL DEVOLVIDO', 'Disponível', 'Apresente este cupom para utilizar o crédito'])
      expect(junto).toContain(esperado);
    expect(junto).toContain('[CODE128 000000000077]');
    expect(junto).not.toContain('LOJA DE ORIGEM');
    expect(linhas.filter((l) => [...l].length > 48 && !l.startsWith('['))).toEqual([]);
  });

  it('a used voucher prints "no balance" instead of the barcode; another store and no customer show up', () => {
    const doc = comprovanteDevolucao(detalhe({ vale: { id: 77, codigooff: 'VC-9', valor: '37.00', status: 'Utilizado' }, empresa_devolucao_id: 2, n_cliente: null, cliente_id: null, cpf_cnpj: null }), { empresa: null, colunas: 42 });
    const junto = texto(lerEscPos(codificarDocumento(doc, configEscPos({ modelo: 'epson', colunas: 42 })))).join('\n');
    expect(doc.blocos).toContainEqual({ tipo: 'faixa', texto: 'VALE-CRÉDITO Nº VC-9' });
    expect(junto).toContain('Utilizado');
    expect(junto).toContain('SEM SALDO PARA UTILIZAÇÃO');
    expect(junto).not.toContain('CODE128');
    expect(junto).toContain('LOJA DE ORIGEM');
    expect(junto).toContain('CONSUMIDOR');
  });

  it.each([
    [{ sub_total: '18.00' }, '18.00'],
    [{ sub_total: '0', quantidade: '2', valor_final: null, valor_unitario: '9.50' }, '19.00'],
    [{ sub_total: null, quantidade: '3', valor_final: '4.10' }, '12.30'],
  ])('line value %o → %s', (i, esperado) => {
    expect(valorDoItem({ ...detalhe().itens[0], ...i })).toBe(esperado);
  });

  it.each([
    [{ serie_venda: 3, n_documento_venda: 1520 }, '00301520'],
    [{ serie_venda: null, n_documento_venda: 1520 }, '1520'],
    [{ serie_venda: null, n_documento_venda: null, venda_id: 900 }, '900'],
  ])('original sale %o → %s', (d, esperado) => {
    expect(vendaDeOrigem({ ...detalhe(), ...d })).toBe(esperado);
  });
});
