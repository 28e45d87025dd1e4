// Public face of the API client for the other features.
export { servidorHttp, type Autorizacao, type OpcoesRequisicao, type Parametros } from './servidorHttp';
export { erpApi, repetirSeDuplicada, type OpcoesErpApi } from './erpApi';
export { erpAuth, TokenRecusado, lerPayload } from './erpAuth';
export { protocolosDeLiberacao, type PedidoDeRota, type ProtocoloDeRota, type PedirLiberacao } from './protocolosDeLiberacao';
export { rotasApi, rotasPdv, rotasAuth, TEMPO_DOWNLOAD_MS, TEMPO_LOG_MS } from './rotasApi';
export { desembrulhar, textoDeErro, limparCabecalho, encurtarUuids, type ResultadoApi } from './resultado';
export { baixarArquivo, enviarArquivo, obterPdf, nomeDoArquivo } from './arquivos';
export { listasCurtas, preferenciasDeGrade, estadoDeColuna, type EstadoDeColuna, type PreferenciasDeGrade, type ItemDeLista } from './listas';
export { obterImplantacao, urlDaApi } from './implantacao';
