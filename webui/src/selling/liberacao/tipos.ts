// The records a release works with: what a caller asks, and the answer it stores.
export type TipoLiberacao =
  | 'desconto'
  | 'vendaSemSaldo'
  | 'limiteCredito'
  | 'crediarioBloqueado'
  | 'removerItem'
  | 'inutilizarVenda'
  | 'abrirCaixa'
  | 'abrirGaveta'
  | 'fecharCaixa'
  | 'consultarProdutos'
  | 'importarCondicionalReserva'
  | 'receberCrediario'
  | 'imprimirPendencia'
  | 'descontoRecebimento'
  | 'dispensarJuros'
  | 'verCusto'
  | 'sangria'
  | 'suprimento'
  | 'baixarPendentes'
  | 'regrasDoServidor'
  | 'rota'
  | 'varios'
  | (string & {});

export interface PedidoDeLiberacao {
  tipo: TipoLiberacao;
  pedidos?: PedidoDeLiberacao[];
  [campo: string]: unknown;
}

export type MeioDeLiberacao = 'automatica' | 'ciencia' | 'senha' | 'cartao' | 'rede';

export interface RegistroDeLiberacao {
  tipo: string;
  flag: string;
  requerenteId: number;
  autorizadorId: number;
  autorizador: string;
  meio: MeioDeLiberacao;
  em: string;
  detalhe: string;
  partes?: RegistroDeLiberacao[];
  protocolos?: string[];
  expiraEm?: number;
  pdv_uuid?: string;
  [campo: string]: unknown;
}

/** Credentials typed in the dialog: a login and password, or a card swipe. */
export type Credenciais = { modo: 'senha'; usuario: string; senha: string } | { modo: 'cartao'; cartao: string };

/** What the release dialog offers: the record granted, or nothing when refused or abandoned. */
export type PedidorDeLiberacao = (pedido: PedidoDeLiberacao) => Promise<RegistroDeLiberacao | null | undefined>;

export type Titulo = { documento: string; vencimento?: string | null; valor: string };
