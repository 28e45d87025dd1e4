// Public face of the register for the sale screen, the lists and the receivables.
export {
  abrirCaixa,
  caixaAbertoLocal,
  ErroDoCaixa,
  erroDeOutroUsuario,
  exigirCaixaDoOperador,
  exigirDonoDaGaveta,
  exigirPodeAbrir,
  impedimentoDeVenda,
  lerSituacao,
  planoParaAbrir,
  vendaPermitida,
  type CaixaLocal,
  type EstadoCaixa,
  type PlanoDeAbertura,
  type SituacaoCaixa,
} from './situacao';
export { caixaStore, lojaSituacaoCaixa } from './loja';
export { acoesDoCaixa, definirContadorDeVendasAbertas, gavetaAutomatica, registrarLiberacaoNoCaixa } from './acoes';
export { fechamentoService, movimentoService, type ResumoDoCaixa, type Movimento, type TipoMovimento } from './servidor';
export { reciboFechamento, reciboMovimento } from './recibos';
export { caixaService, podeVender } from './servico';
