// The local settings feature for other screens: printer discovery and the TEF test.
export { impressoras, criarImpressoras, candidatosUsb, rotuloDoUsb, nomeDeFila, type CandidatoUsb, type ImpressorasDisponiveis } from './impressoras';
export {
  tefConexao,
  criarTefConexao,
  definirVerificadorTef,
  registroTefDoTerminal,
  type EstadoTef,
  type RegistroTef,
  type ClienteTef,
  type VerificadorTef,
} from './tefConexao';
