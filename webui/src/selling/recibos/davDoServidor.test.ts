import { expect, test } from 'vitest';
import { davDoServidor } from './davDoServidor';

test('the server printable data becomes the DAV record: totals, lines, payments and change', () => {
  const d = davDoServidor({
    documento: 301,
    serie: '002',
    data_emissao: '2026-03-10 14:05:00',
    orcamento: false,
    cliente: { id: 12, nome: 'ANA', cpf_cnpj: '52998224725' },
    vendedor: 'CARLA',
    itens: [{ codigo: '55', descricao: 'CAMISA', unidade: 'UN', quantidade: '3', valor_unitario: '10.0000000', desconto: '1.00', subtotal: '29.00' }],
    pagamentos: [
      { tipo: 'efetivo', forma: 'Dinheiro', complemento: null, valor: '50.00' },
      { forma: 'PIX', complemento: 'Conta da loja', valor: '9.00' },
    ],
    troco: '30.00',
    totais: { total_produtos: '30.00', desconto: '1.00', frete: '0.00', outras_despesas: '0.00', total_nota: '29.00' },
    dados_adicionais: 'Entregar à tarde',
  });
  expect(d).toMatchObject({ tipo: 'dav', documento: '301', serie: '002', emissao: '2026-03-10T14:05:00', vendedor: { nome: 'CARLA' }, observacao: 'Entregar à tarde' });
  expect(d.cliente).toEqual({ codigo: 12, nome: 'ANA', cpfCnpj: '52998224725' });
  expect(d.itens[0]).toMatchObject({ produtoId: '55', quantidade: '3', valorUnitario: '10', valorFinal: '9.6666667', desconto: '1', total: '29' });
  expect(d.totais).toMatchObject({ produtos: '30', desconto: '1', total: '29', entrada: '0' });
  expect(d.pagamentos).toEqual([
    { tipo: 'efetivo', complemento: null, valor: '50' },
    { tipo: 'pix', complemento: 'Conta da loja', valor: '9' },
    { tipo: 'troco', complemento: null, valor: '30' },
  ]);
});
