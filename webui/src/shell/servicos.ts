// What the shell's screens show but other features own. Each feature writes its store
// or installs its action here when it starts (see src/<feature>/inicializar.ts); the
// shell reads them and shows an honest "not available" state while nothing is there.
import type { ComponentType, ReactNode } from 'react';
import { criarLoja } from './loja';

// --- synchronisation (realtime channel, download steps, upload queue) ---------------
export type EstadoTempoReal = { tipo: 'online' } | { tipo: 'offline' } | { tipo: 'recusado'; motivo: string };
export type PassoDeSync = {
  sincronizando: boolean;
  baixado?: number | null;
  total?: number | null;
  /** ISO date-time of the last success, or nothing when never synchronised. */
  ultimoSucesso?: string | null;
};
export type EstadoDeSync = {
  tempoReal: EstadoTempoReal;
  dados: PassoDeSync;
  imagens: PassoDeSync;
  /** Rows waiting in the outbox, when known. */
  uploadPendentes?: number | null;
  /** The outbox as the home screen's upload row tells it, once read. */
  upload?: { rodando: boolean; ultimoEnvioEm?: string; pendentes: number; comErro: number; ultimoErro?: string } | null;
};
export const lojaSync = criarLoja<EstadoDeSync>({
  tempoReal: { tipo: 'offline' },
  dados: { sincronizando: false },
  imagens: { sincronizando: false },
});

// --- notifications -----------------------------------------------------------------
export type NotificacaoResumo = {
  id: number;
  rotulo: string;
  data?: string | null;
  assunto?: string | null;
  mensagem?: string | null;
};
export type ResumoDeNotificacoes = { naoLidas: number; carregando: boolean; recentes: NotificacaoResumo[] };
export const lojaNotificacoes = criarLoja<ResumoDeNotificacoes>({ naoLidas: 0, carregando: false, recentes: [] });

// --- company, terminal and cash register --------------------------------------------
export type EmpresaDoCabecalho = { cnpj?: string | null; unidade?: string | null };
export const lojaEmpresa = criarLoja<EmpresaDoCabecalho | null>(null);

export type TerminalDaCasa = { nomeExibicao: string; tefAtivo: boolean };
export const lojaTerminal = criarLoja<TerminalDaCasa | null>(null);

export type CaixaAberto = {
  id: number;
  /** The ERP's id; empty while the opening is not uploaded yet. */
  idServidor?: number | null;
  abertura: string;
  operadorNome: string;
  operadorAvatar?: string | null;
};
export const lojaCaixa = criarLoja<CaixaAberto | null>(null);

// --- actions other features provide -------------------------------------------------
export type LayoutDaVenda = 'pdv' | 'balcao' | null;
export type Acoes = {
  /** Reloads the terminal record and tells the sale layout (nothing with a pre-sale model). */
  layoutDaVenda?: () => Promise<LayoutDaVenda>;
  /** Name of the operator holding the open register when it is not the logged one. */
  caixaDeOutroOperador?: () => Promise<string | null | undefined>;
  abrirFilaDeUpload?: () => void;
  abrirMenuTef?: () => void;
  /** Starts and finishes a session with the TEF client: its version and whether a PIN pad answers. */
  verificarClienteTef?: () => Promise<{ versao: string; pinpad: boolean }>;
  abrirConsoleSql?: () => void;
  abrirValePresente?: () => void;
  abrirCashback?: () => void;
};
export const lojaAcoes = criarLoja<Acoes>({});

/** Installs (or with `undefined` removes) one action. */
export function definirAcao<K extends keyof Acoes>(nome: K, f: Acoes[K]): void {
  lojaAcoes.definir((a) => ({ ...a, [nome]: f }));
}

// --- components mounted at the root by other features ------------------------------
export type Envoltorio = ComponentType<{ children: ReactNode }>;
export type Montagens = {
  /** The supervisor-release provider (wraps the routed screens). */
  ProvedorDeLiberacao?: Envoltorio;
  /** The support SQL console host. */
  ConsoleSql?: ComponentType;
  /** The installation wizard shown by the login screen on an unregistered terminal. */
  InstaladorPdv?: ComponentType<{ aoConcluir: () => void }>;
  /** Other always-mounted dialogs (upload queue, TEF menu, vouchers). */
  extras: { nome: string; C: ComponentType }[];
};
export const lojaMontagens = criarLoja<Montagens>({ extras: [] });

export function montarNaRaiz(nome: string, C: ComponentType): void {
  lojaMontagens.definir((m) => ({ ...m, extras: [...m.extras.filter((e) => e.nome !== nome), { nome, C }] }));
}

// --- local settings (conf.ini) ------------------------------------------------------
let carregadorDeConfig: (() => Promise<unknown>) | undefined;

/** The settings feature installs how conf.ini is loaded at page start. */
export function definirCarregadorDeConfig(f: () => Promise<unknown>): void {
  carregadorDeConfig = f;
}

export async function carregarConfigLocal(): Promise<void> {
  if (carregadorDeConfig) await carregadorDeConfig();
}
