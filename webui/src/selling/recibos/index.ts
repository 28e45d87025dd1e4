// Receipts: what other features use to print. Documents are built with the block
// helpers of domain/escpos and the shared pieces here, then sent with `impressao`.
import { montarNaRaiz } from '../../shell/servicos';
import { HostImpressao } from './HostImpressao';

export * from './pecas';
export * from './formatos';
export * from './cupomVenda';
export * from './outrosRecibos';
export * from './impressao';
export * from './perguntas';
export * from './posVenda';
export { davDoServidor } from './davDoServidor';
export { gerarDavA4, cabeEmMeiaFolha, definicaoDavA4, type OpcoesDavA4 } from './davA4';
export { HostImpressao, DialogoImpressaoDav, pedirEscolhaDav, mostrarPdf, pedirQuantidade, comMontagem, type EscolhaDav } from './HostImpressao';
export { logoTermico, logoParaPdf, rasterizarLogo, tipoDaImagem } from './logo';

/** Mounts the printing dialogs at the root (once, at page start). */
export function instalarImpressao(): void {
  montarNaRaiz('impressao', HostImpressao);
}
