// Public face of terminal registration: the wizard, its service and the record's field
// rules (shared with the terminal record screen).
export { InstaladorPdv, type PropsInstaladorPdv } from './InstaladorPdv';
export { registroPdv, credenciaisInstalacao, type PedidoDeRegistro } from './registroPdv';
export { SecaoAtacado, SecaoDocumentos, SecaoFlags, SecaoOperacao, type PropsSecao } from './Secoes';
export * from './regras';
export {
  NOMES_DAS_LISTAS,
  ativos,
  descricaoDe,
  listasVazias,
  normalizarDescricao,
  type ItemDeLista,
  type ListasPdv,
} from './proposta';
