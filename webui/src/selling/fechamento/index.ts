// Public face of the closing: the service, the panel and what follows a finished sale.
export {
  preparar,
  lerRascunho,
  salvarRascunho,
  problema,
  fechar,
  fichaDoCliente,
  situacaoDeCredito,
  combinadoDoOrcamento,
  conferirClienteParaCredito,
  ErroDeFechamento,
  RASCUNHO_VAZIO,
  type Preparo,
  type Rascunho,
  type PedidoDeFechar,
  type VendaFechada,
  type SituacaoDeCredito,
} from './servico';
export { aposFechar, dadosDoRecibo, cupomDoContraVale, definirDocumentosDoCrediario, type DocumentosDoCrediario } from './aposFechar';
export { HostFechamento, PainelFechamento, abrirPainelDeFechamento, lojaFechamento } from './PainelFechamento';

import * as servico from './servico';
/** The closing service as one object of operations. */
export const fechamentoService = {
  preparar: servico.preparar,
  fichaDoCliente: servico.fichaDoCliente,
  salvarRascunho: servico.salvarRascunho,
  lerRascunho: servico.lerRascunho,
  combinadoDoOrcamento: servico.combinadoDoOrcamento,
  problema: servico.problema,
  fechar: servico.fechar,
};
