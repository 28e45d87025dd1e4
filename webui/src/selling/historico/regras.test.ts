import { describe, expect, it } from 'vitest';
import {
  corpoDaConsulta,
  itensParaConverter,
  marcaDePreco,
  precisaConsultar,
  precoFinalDoOrcamento,
  recusaDaConversao,
  venceuEm,
  type ConsultaDoItem,
  type ItemDoDocumento,
} from './regras';

const consulta: ConsultaDoItem = { produtoId: 10, clienteId: 7, inicio: '2026-01-01', fim: '2026-03-31' };

describe('item history request', () => {
  it.each([
    ['customer and both ends', consulta, { produtoID: 10, dataEmissao: '2026-01-01', dataEmissaoFinal: '2026-03-31', clienteID: 7 }],
    ['everyone, open end', { ...consulta, clienteId: null, fim: null }, { produtoID: 10, dataEmissao: '2026-01-01' }],
  ])('%s', (_n, c, corpo) => {
    expect(corpoDaConsulta(c)).toEqual(corpo);
  });

  it.each<[string, ConsultaDoItem | null, ConsultaDoItem | null, boolean]>([
    ['first request', null, consulta, true],
    ['nothing changed', consulta, { ...consulta }, false],
    ['product changed', consulta, { ...consulta, produtoId: 11 }, true],
    ['customer choice changed', consulta, { ...consulta, clienteId: null }, true],
    ['period start changed', consulta, { ...consulta, inicio: '2025-12-01' }, true],
    ['period end cleared', consulta, { ...consulta, fim: null }, true],
    ['no product yet', null, null, false],
  ])('sent again: %s', (_n, antes, agora, esperado) => {
    expect(precisaConsultar(antes, agora)).toBe(esperado);
  });
});

let seq = 0;
const item = (p: Partial<ItemDoDocumento>): ItemDoDocumento => ({
  id: ++seq,
  sequencia: seq,
  produto_id: 100 + seq,
  grade_id: null,
  descricao: `ITEM ${seq}`,
  quantidade: '1',
  valor_unitario: '10',
  valor_final: '10',
  status: 'salva',
  hash_kit: null,
  dados: {},
  ...p,
});

describe("quote's final price of a line (7 places)", () => {
  it.each([
    ['manual price wins', { valor_unitario: '10', valor_final: '9', dados: { descontoAplicado: { origem: 'ctrl+a', novoValor: '8.123456789' }, descontoRodape: '1' } }, '8.1234568'],
    ['a rule discount is not a manual price', { valor_unitario: '10', valor_final: '9', dados: { descontoAplicado: { origem: 'promocao', novoValor: '7' } } }, '9'],
    ['closing discount: the unit price', { valor_unitario: '10.00000005', valor_final: '9.5', dados: { descontoRodape: '0.50' } }, '10.0000001'],
    ['zero closing discount: the final price', { valor_unitario: '10', valor_final: '9.99999994', dados: { descontoRodape: '0' } }, '9.9999999'],
    ['plain line: the final price', { valor_unitario: '10', valor_final: '12.5', dados: {} }, '12.5'],
  ])('%s', (_n, i, esperado) => {
    expect(precoFinalDoOrcamento(i)).toBe(esperado);
  });
});

describe('lines a conversion asks for', () => {
  it('skips cancelled lines, keeps manual price, reference and campaign, groups kits per kit with its instances', () => {
    const kitA1 = item({ hash_kit: 'h1', dados: { kit: { id: 400, descricao: 'KIT A' } } });
    const comum = item({ quantidade: '3', dados: { descontoAplicado: { origem: 'ctrl+a', novoValor: '9.5' }, referenciaInformada: ' R-1 ', promocao: { id: 2 } } });
    const kitA2 = item({ hash_kit: 'h1', dados: { kit: { id: 400 } } });
    const cancelado = item({ status: 'Cancelado' });
    const kitA3 = item({ hash_kit: 'h2', dados: { kit: { id: 400 } } });
    const semKit = item({ hash_kit: 'h3', descricao: 'SOLTO', dados: {} });
    const kitB = item({ hash_kit: 'h4', dados: { kit: { id: 800, descricao: 'KIT B' } } });
    const { pedidos, recusados } = itensParaConverter([kitA1, comum, kitA2, cancelado, kitA3, semKit, kitB]);
    expect(pedidos.map((p) => (p.tipo === 'kit' ? `kit ${p.kitId} x${p.quantidade} (${p.componentes.length})` : `item ${p.produtoId}`))).toEqual([
      'kit 400 x2 (3)',
      `item ${comum.produto_id}`,
      'kit 800 x1 (1)',
    ]);
    const p = pedidos[1];
    expect(p.tipo === 'item' && [p.quantidade, p.precoManual, p.precoFinal, p.referencia, p.campanhaId]).toEqual(['3', '9.5', '9.5', 'R-1', 2]);
    expect(recusados).toEqual([{ descricao: 'SOLTO', chave: 'historico.conversao.componenteSemKit' }]);
  });

  it('a voided document still gives its active lines', () => {
    const { pedidos } = itensParaConverter([item({ status: 'inutilizada' }), item({ status: 'cancelada' })]);
    expect(pedidos).toHaveLength(1);
  });
});

describe('price-change mark', () => {
  it.each([
    ['same price', { precoFinal: '9.5', campanhaId: null }, { valor_final: '9.5000000', dados: {} }, null],
    ['price rose', { precoFinal: '9.5', campanhaId: null }, { valor_final: '10.2', dados: {} }, { motivo: 'preco', valorOrcamento: '9.5', valorAtual: '10.2' }],
    ['campaign over', { precoFinal: '8', campanhaId: 3 }, { valor_final: '10', dados: {} }, { motivo: 'campanha', valorOrcamento: '8', valorAtual: '10' }],
    ['another campaign now', { precoFinal: '8', campanhaId: 3 }, { valor_final: '9', dados: { promocao: { id: 4 } } }, { motivo: 'campanha', valorOrcamento: '8', valorAtual: '9' }],
    ['same campaign, new price', { precoFinal: '8', campanhaId: 3 }, { valor_final: '9', dados: { promocao: { id: 3 } } }, { motivo: 'preco', valorOrcamento: '8', valorAtual: '9' }],
    ['difference below 7 places', { precoFinal: '8', campanhaId: null }, { valor_final: '8.00000001', dados: {} }, null],
  ])('%s', (_n, quote, linha, esperado) => {
    expect(marcaDePreco(quote, linha)).toEqual(esperado);
  });
});

describe('conversion refusals', () => {
  const orc = { modelo_documento_id: 4, status: 'salva', status_orcamento: 'aberto', orcamento_validade: '2026-02-01' };
  it.each([
    ['open quote', orc, null, null],
    ['converted here into a DAV', orc, { documento: 41, dav: true }, { chave: 'historico.conversao.jaConvertidoDav', valores: { documento: '41' } }],
    ['converted here into another sale', orc, { documento: 41, dav: false }, { chave: 'historico.conversao.jaConvertidoVenda' }],
    ['not a quote', { ...orc, modelo_documento_id: 3, status_orcamento: null }, null, { chave: 'historico.conversao.naoEOrcamento' }],
    ['won on the server', { ...orc, status_orcamento: 'ganho' }, null, { chave: 'historico.conversao.jaConvertido' }],
    ['cancelled on the server', { ...orc, status_orcamento: 'cancelado' }, null, { chave: 'historico.conversao.cancelado' }],
    ['voided', { ...orc, status: 'inutilizada' }, null, { chave: 'historico.conversao.cancelado' }],
  ])('%s', (_n, d, local, esperado) => {
    expect(recusaDaConversao(d, local)).toEqual(esperado);
  });

  it.each([
    ['2026-02-01', '2026-02-02', '01/02/2026'],
    ['2026-02-01', '2026-02-01', null],
    [null, '2026-02-01', null],
  ])('validity %s on %s', (validade, hoje, esperado) => {
    expect(venceuEm(validade, hoje)).toBe(esperado);
  });
});
