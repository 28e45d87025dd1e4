// Public face of the data layer: what the other features call.
export { configurarDados, type Ambiente, type MotorSql, type ArquivosHost, type ClienteHttp } from './ambiente';
export {
  bancoLocal,
  emTransacao,
  prepararBanco,
  tabelaExiste,
  colunasDe,
  lerOuVazio,
  ehSemTabela,
  ehSemColuna,
  ehNaoSincronizado,
  FORA_DO_HOST,
  type Executor,
  type Transacao,
  type AvisoBanco,
} from './banco';
export { aspas, valorSql, sqlInsert, sqlUpdate, sqlUpdateVarios, padraoLike, comoBooleano, type ComandoSql } from './sql';
export { estruturaDdl, tipoSqlite, chaveDe, type EstatisticasDdl, type TabelaDdl, type AvisoDdl } from './estruturaDdl';
export { downloadDados } from './downloadDados';
export { acessoSync, type ResultadoAcesso } from './acessoSync';
export { imagemService, nomeDoArquivo, type ResultadoImagens } from './imagemService';
export { logoService, CHAVE_LOGO } from './logoService';
export { sincronizador, lojaStatusSync, tipoDoPdvSync, type StatusSync, type StatusPasso, type TipoCiclo, type CanalTempoReal } from './sincronizador';
export { filaUpload, lojaFila, proximaPassagemEm, type EstadoFila, type ResumoFila, type LinhaFila } from './filaUpload';
export { identidadesFaltando, envelope, type TipoDocumento } from './envelopes';
export { identidade, UUID_V4_SQL } from './identidade';
export { textoDaLinhaUpload } from './linhaUpload';
export { abrirFilaDeUpload } from './FilaUploadDialogo';
export { tokenDoTerminal, empresaDoTerminal } from './terminalLocal';
export { criarMemoria, type Memoria } from './memoria';
