// One typed function per host command. Screens and services call these, never
// `invocar` with a bare name.
import { invocar } from './host';

export type PastaDeLog = { data: string; arquivos: ArquivoDeLog[] };
export type ArquivoDeLog = { nome: string; bytes: number };
export type ZipDeLog = { base64: string; md5: string; bytes: number; arquivos: string[] };
export type ResultadoExecucao = { rowsAffected: number; lastInsertId: number };
export type WbAuth = { 'data-auth': string; 'wb-signature': string };
export type ValorSql = null | boolean | number | string | number[] | object;

export const host = {
  // logs
  appendLog: (date: string, name: string, line: string) => invocar<null>('append_log', { date, name, line }),
  logsListar: () => invocar<PastaDeLog[]>('logs_listar'),
  logLer: (data: string, arquivo: string) => invocar<string>('log_ler', { data, arquivo }),
  logsZipar: (data: string) => invocar<ZipDeLog>('logs_zipar', { data }),
  abrirPastaLogs: () => invocar<null>('abrir_pasta_logs'),
  // settings and data folder
  readConfIni: () => invocar<string | null>('read_conf_ini'),
  writeConfIni: (content: string) => invocar<null>('write_conf_ini', { content }),
  pastaNaoGravavel: () => invocar<string | null>('pasta_nao_gravavel'),
  // database
  databaseUrl: () => invocar<string>('database_url'),
  transacaoIniciar: () => invocar<null>('transacao_iniciar'),
  transacaoExecutar: (sql: string, params: ValorSql[] = []) => invocar<ResultadoExecucao>('transacao_executar', { sql, params }),
  transacaoConsultar: <T = Record<string, unknown>>(sql: string, params: ValorSql[] = []) =>
    invocar<T[]>('transacao_consultar', { sql, params }),
  transacaoConfirmar: () => invocar<null>('transacao_confirmar'),
  transacaoDesfazer: () => invocar<null>('transacao_desfazer'),
  executeSqlGz: (gz: Uint8Array | number[]) => invocar<null>('execute_sql_gz', { gz: gz instanceof Uint8Array ? gz : Uint8Array.from(gz) }),
  // security
  segredoCifrar: (texto: string) => invocar<string>('segredo_cifrar', { texto }),
  segredoDecifrar: (cifrado: string) => invocar<string>('segredo_decifrar', { cifrado }),
  wbSignature: (dataAuth: string) => invocar<string>('wb_signature', { dataAuth }),
  wbAuth: () => invocar<WbAuth>('wb_auth'),
  passaporteAuth: (metodo: string, caminho: string, corpo?: string | null) =>
    invocar<string>('passaporte_auth', { metodo, caminho, corpo: corpo ?? null }),
  passaporteAuthLote: (pedidos: Array<{ metodo: string; caminho: string; corpo: string | null }>) =>
    invocar<string[]>('passaporte_auth_lote', { pedidos }),
  canalToken: () => invocar<string>('canal_token'),
  md5Hex: (text: string) => invocar<string>('md5_hex', { text }),
  senhaSuporteOk: (senha: string) => invocar<boolean>('senha_suporte_ok', { senha }),
  // printing
  imprimirBytes: (impressora: string, bytes: Uint8Array | number[]) =>
    invocar<null>('imprimir_bytes', { impressora, bytes: Array.from(bytes) }),
  imprimirPdf: (impressora: string, bytes: Uint8Array | number[]) =>
    invocar<null>('imprimir_pdf', { impressora, bytes: Array.from(bytes) }),
  listPrinters: () => invocar<string[]>('list_printers'),
  cupsUsb: () => invocar<[string[], string[]]>('cups_usb'),
  adicionarImpressoraUsb: (nome: string, uri: string) => invocar<null>('adicionar_impressora_usb', { nome, uri }),
  // devices
  listPorts: () => invocar<string[]>('list_ports'),
  serialTrocar: (porta: string, bytes: number[], fim: number, depoisDoFim: number, timeoutMs: number) =>
    invocar<number[]>('serial_trocar', { porta, bytes, fim, depoisDoFim, timeoutMs }),
  tefConectar: (hostTef: string, porta: number, timeoutMs: number) => invocar<null>('tef_conectar', { host: hostTef, porta, timeoutMs }),
  tefEnviar: (texto: string) => invocar<null>('tef_enviar', { texto }),
  tefReceber: (terminador: string, timeoutMs: number) => invocar<string | null>('tef_receber', { terminador, timeoutMs }),
  tefDesconectar: () => invocar<null>('tef_desconectar'),
  fiscal: (comando: string) => invocar<string>('fiscal', { comando }),
  // files
  imgListar: (produtoId: number) => invocar<string[]>('img_listar', { produtoId }),
  imgLer: (produtoId: number, arquivo: string) => invocar<string>('img_ler', { produtoId, arquivo }),
  imgSalvar: (produtoId: number, arquivo: string, bytes: Uint8Array | number[]) =>
    invocar<null>('img_salvar', { produtoId, arquivo, bytes: Array.from(bytes) }),
  imgBaixar: (produtoId: number, arquivo: string, url: string) => invocar<null>('img_baixar', { produtoId, arquivo, url }),
  imgRenomear: (produtoId: number, de: string, para: string) => invocar<null>('img_renomear', { produtoId, de, para }),
  imgRemover: (produtoId: number, arquivo: string) => invocar<null>('img_remover', { produtoId, arquivo }),
  imgRemoverProduto: (produtoId: number) => invocar<null>('img_remover_produto', { produtoId }),
  imgProdutosComPasta: () => invocar<number[]>('img_produtos_com_pasta'),
  logoBaixar: (url: string) => invocar<null>('logo_baixar', { url }),
  logoLer: () => invocar<string>('logo_ler'),
  abrirUrl: (url: string) => invocar<null>('abrir_url', { url }),
};
