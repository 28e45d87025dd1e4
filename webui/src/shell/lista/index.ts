// The shared list screen and its dialogs, for every screen that lists records.
export { ListarCrudDefault, corpoPadrao, type ControleLista, type PropsListarCrudDefault } from './ListarCrudDefault';
export { DialogoMotivo, usePedirMotivo, type OpcoesMotivo, type PropsDialogoMotivo } from './DialogoMotivo';
export { DialogoAuditoria } from './DialogoAuditoria';
export { VideoPlayerDialog } from './VideoPlayerDialog';
export { lerEntradasAuditoria, corDaAcao } from './auditoria';
export { ehVerdadeiro, linhaInativa, textoDaCelula } from './valores';
export {
  VALORES_INICIAIS_PADRAO,
  idDaColuna,
  type AcoesLista,
  type ColunaLista,
  type DescricaoLista,
  type EntradaAuditoria,
  type FiltroLista,
  type FonteDeDados,
  type Linha,
  type OpcaoFiltro,
  type TipoNumeroColuna,
  type ValoresFiltro,
} from './tipos';
