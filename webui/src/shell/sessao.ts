// The UI session marker ("zelvio.auth"), the operator identity kept in memory and the
// list of clean-ups that closing a session runs. The login screen fills them; the
// guards, the header and the API client read them.
import { criarLoja } from './loja';
import { logUi } from './log';

export const CHAVE_SESSAO = 'zelvio.auth';

export type MarcadorDeSessao = { name: string; user: string };

export type SessaoOperador = {
  email: string;
  senha: string;
  usuarioId: number;
  empresaId: number;
  nome: string;
  nivelId?: number | null;
  nivelNome?: string | null;
  idioma?: string | null;
  avatarUrl?: string | null;
  terminal: boolean;
};

function armazenamento(): Storage | undefined {
  try {
    return typeof localStorage !== 'undefined' ? localStorage : undefined;
  } catch {
    return undefined;
  }
}

/** Marker changes (this tab) — the guards re-render on them. */
export const lojaMarcador = criarLoja<MarcadorDeSessao | null>(lerMarcadorGuardado());

function lerMarcadorGuardado(): MarcadorDeSessao | null {
  const texto = armazenamento()?.getItem(CHAVE_SESSAO);
  if (!texto) return null;
  try {
    const v = JSON.parse(texto) as unknown;
    if (v && typeof v === 'object' && 'user' in v && 'name' in v) {
      const o = v as Record<string, unknown>;
      return { name: String(o.name ?? ''), user: String(o.user ?? '') };
    }
  } catch {
    // a broken marker counts as no session
  }
  return null;
}

/** The session marker, read fresh from local storage. */
export function lerMarcador(): MarcadorDeSessao | null {
  const m = lerMarcadorGuardado();
  const atual = lojaMarcador.obter();
  if ((m?.user ?? null) !== (atual?.user ?? null) || (m?.name ?? null) !== (atual?.name ?? null)) lojaMarcador.definir(m);
  return m;
}

export function estaLogado(): boolean {
  return lerMarcador() !== null;
}

export function gravarMarcador(user: string, name: string): void {
  const m = { name, user };
  armazenamento()?.setItem(CHAVE_SESSAO, JSON.stringify(m));
  lojaMarcador.definir(m);
}

export function removerMarcador(): void {
  armazenamento()?.removeItem(CHAVE_SESSAO);
  lojaMarcador.definir(null);
}

/** The operator identity, memory only. */
export const lojaOperador = criarLoja<SessaoOperador | null>(null);

export const sessaoOperador = {
  definir: (s: SessaoOperador) => lojaOperador.definir({ ...s, email: s.email.trim().toLowerCase() }),
  obter: () => lojaOperador.obter(),
  limpar: () => lojaOperador.definir(null),
};

/** Shared terminal logins ("vendas@12", "terminal@12", "terminal.12"). */
export function ehLoginDeTerminal(login: string | null | undefined): boolean {
  return /^(vendas|terminal)([@.]\d*)?$/i.test((login ?? '').trim());
}

/**
 * Whether the logged identity is a person's own login. With the identity in memory its
 * `terminal` flag decides; otherwise the marker's login is checked against the shared
 * terminal aliases.
 */
export function ehUsuarioProprio(): boolean {
  const op = sessaoOperador.obter();
  if (op) return !op.terminal;
  const m = lerMarcador();
  return m !== null && !ehLoginDeTerminal(m.user);
}

type Limpeza = { nome: string; f: () => unknown };
const limpezas: Limpeza[] = [];

/** Registers work to undo when the session closes (stores, timers, channels). */
export function aoEncerrarSessao(nome: string, f: () => unknown): () => void {
  const item = { nome, f };
  limpezas.push(item);
  return () => {
    const i = limpezas.indexOf(item);
    if (i >= 0) limpezas.splice(i, 1);
  };
}

/**
 * Closes the operator session: every registered clean-up runs (a failing one is
 * logged and the others still run), the identity is dropped and the marker removed.
 */
export async function encerrarSessao(): Promise<void> {
  for (const { nome, f } of [...limpezas]) {
    try {
      await f();
    } catch (e) {
      void logUi.general(`encerrarSessao/${nome}`, e);
    }
  }
  sessaoOperador.limpar();
  removerMarcador();
}
