// Public face of the realtime feature.
export { tempoReal, criarTempoReal, esperaDeReconexao, type TempoReal, type ProvedorDeToken } from './tempoReal';
export {
  notificacaoService,
  notificacaoStore,
  lojaResumoNotificacoes,
  type Notificacao,
  type PaginaDeNotificacoes,
  type ResumoNotificacoes,
} from './notificacoes';
