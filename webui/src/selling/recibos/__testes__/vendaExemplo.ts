// A sale as the closing hands it over: customer, seller, discounts, a campaign line,
// card and cash with change, and a crediário in three installments.
import type { DadosVendaRecibo, ItemRecibo } from '../cupomVenda';
import type { EmpresaRecibo } from '../pecas';

export const empresaExemplo: EmpresaRecibo = {
  razaoSocial: 'COMERCIO DE CALCADOS PASSO FIRME LTDA',
  fantasia: 'PASSO FIRME',
  cnpj: '11222333000181',
  logradouro: 'AVENIDA DAS PALMEIRAS',
  numero: '1500',
  cidade: 'SÃO JOSÉ DOS CAMPOS',
  uf: 'SP',
  fone: '1239451234',
};

export const itensExemplo: ItemRecibo[] = [
  {
    produtoId: 1042,
    descricao: 'TÊNIS CORRIDA LEVE',
    tamanho: '42',
    cor: 'AZUL',
    quantidade: '1',
    unidade: 'PAR',
    valorUnitario: '299.9',
    valorFinal: '269.91',
    desconto: '29.99',
    total: '269.91',
  },
  {
    produtoId: 77,
    descricao: 'MEIA ESPORTIVA CANO CURTO',
    referenciaInformada: 'REF 9A',
    quantidade: '3',
    unidade: 'UN',
    valorUnitario: '19.9',
    valorFinal: '19.9',
    frete: '2.5',
    total: '59.70',
    campanha: { descricao: 'LEVE MAIS', validade: '2026-03-31' },
  },
  {
    produtoId: 5,
    descricao: 'PALMILHA GEL',
    quantidade: '2.5',
    unidade: 'UN',
    valorUnitario: '10',
    valorFinal: '10',
    total: '25.00',
  },
];

export const vendaExemplo: DadosVendaRecibo = {
  tipo: 'dav',
  documento: 123,
  serie: '1',
  serieId: 1,
  emissao: '2026-02-10T14:35:00',
  vendedor: { codigo: 12, nome: 'JOÃO CARLOS DA SILVA' },
  cliente: { codigo: 3071, nome: 'MARIA APARECIDA DOS SANTOS OLIVEIRA', cpfCnpj: '52998224725', fone: '12991234567' },
  itens: itensExemplo,
  totais: { produtos: '384.60', desconto: '29.99', frete: '2.50', acrescimo: '0', icmsSt: '0', total: '357.11', entrada: '157.11' },
  pagamentos: [
    { tipo: 'credito', complemento: 'VISA Crédito 1x', valor: '100.00' },
    { tipo: 'efetivo', valor: '60.00' },
    { tipo: 'troco', valor: '-2.89' },
  ],
  prazo: 'CREDIÁRIO 3X',
  parcelas: [
    { parcela: 1, de: 3, vencimento: '2026-03-10', valor: '66.66' },
    { parcela: 2, de: 3, vencimento: '2026-04-10', valor: '66.67' },
    { parcela: 3, de: 3, vencimento: '2026-05-10', valor: '66.67' },
  ],
  observacao: 'Entregar na portaria.\nCliente retira a caixa depois.',
  operador: 'ANA',
  terminal: { id: 4, nome: 'CAIXA 2' },
};
