// The only place that knows how to reach the host. Inside the window the page posts
// to the WebKit message handler (which answers a Promise); in serve mode it calls
// /__host/... with the token taken from the page's own URL.

import { argumentosEmJson } from './argumentosJson';

type Envelope = { ok?: unknown; erro?: string };

interface PonteWebkit {
  postMessage(msg: string): Promise<string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { zelvio?: PonteWebkit } };
    __zelvioEvento?: (nome: string, dados: unknown) => void;
  }
}

function ponteDaJanela(): PonteWebkit | undefined {
  return typeof window !== 'undefined' ? window.webkit?.messageHandlers?.zelvio : undefined;
}

const chaveToken = 'zelvio.servirToken';

// Serve mode: the token arrives once in the URL (?token=...) and is kept for reloads.
function tokenDoServidor(): string | undefined {
  if (typeof window === 'undefined') return undefined;
  const daUrl = new URLSearchParams(window.location.search).get('token');
  if (daUrl) {
    sessionStorage.setItem(chaveToken, daUrl);
    return daUrl;
  }
  return sessionStorage.getItem(chaveToken) ?? undefined;
}

const tokenServir = tokenDoServidor();

/** True when the page runs inside the host (window or serve mode). */
export const dentroDoHost: boolean = ponteDaJanela() !== undefined || tokenServir !== undefined;

/** Error raised when a host function is used in a plain browser. */
export class ForaDoHost extends Error {
  constructor() {
    super('Esta função só funciona dentro do aplicativo.');
  }
}

async function viaJanela(ponte: PonteWebkit, comando: string, argumentos: object): Promise<unknown> {
  const texto = await ponte.postMessage(`{"comando":${JSON.stringify(comando)},"argumentos":${argumentosEmJson(argumentos)}}`);
  const envelope = JSON.parse(texto) as Envelope;
  if (envelope.erro !== undefined) throw new Error(envelope.erro);
  return envelope.ok ?? null;
}

async function viaServidor(caminho: string, argumentos: object): Promise<unknown> {
  const resposta = await fetch(caminho, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${tokenServir}` },
    body: argumentosEmJson(argumentos),
  });
  const corpo = (await resposta.json().catch(() => null)) as unknown;
  if (resposta.ok) return corpo;
  const erro = corpo && typeof corpo === 'object' && 'erro' in corpo ? String((corpo as Envelope).erro) : `HTTP ${resposta.status}`;
  throw new Error(erro);
}

// Serve mode's fast lane: a browser spends milliseconds of request machinery on every
// fetch, even on loopback; a message on an open WebSocket costs a fraction of that. Calls
// use the socket once it is open and the HTTP routes until then (or after it dropped).
type Pendente = { resolver: (v: unknown) => void; rejeitar: (e: Error) => void };
const canal = {
  socket: null as WebSocket | null,
  pronto: false,
  abrindo: false,
  proximoId: 1,
  pendentes: new Map<number, Pendente>(),
};

async function abrirCanal(): Promise<void> {
  if (canal.abrindo || canal.pronto || typeof WebSocket === 'undefined') return;
  canal.abrindo = true;
  const desistir = () => setTimeout(() => (canal.abrindo = false), 2000);
  try {
    const r = await fetch('/__host/canal', { headers: { Authorization: `Bearer ${tokenServir}` } });
    if (!r.ok) {
      desistir();
      return;
    }
    const { porta } = (await r.json()) as { porta: number };
    const ws = new WebSocket(`ws://${window.location.hostname}:${porta}/__host/canal?token=${encodeURIComponent(tokenServir ?? '')}`);
    ws.onopen = () => {
      canal.socket = ws;
      canal.pronto = true;
      canal.abrindo = false;
    };
    ws.onmessage = (e: MessageEvent<string>) => {
      const env = JSON.parse(e.data) as Envelope & { id: number | null };
      const p = env.id === null ? undefined : canal.pendentes.get(env.id);
      if (!p) return;
      canal.pendentes.delete(env.id!);
      if (env.erro !== undefined) p.rejeitar(new Error(env.erro));
      else p.resolver(env.ok ?? null);
    };
    ws.onclose = () => {
      const eraEste = canal.socket === ws || !canal.pronto;
      if (!eraEste) return;
      canal.socket = null;
      canal.pronto = false;
      // A call in flight may or may not have run: say so instead of guessing.
      for (const p of canal.pendentes.values()) p.rejeitar(new Error('A ligação com o aplicativo caiu durante a operação.'));
      canal.pendentes.clear();
      desistir();
    };
  } catch {
    desistir();
  }
}

function viaCanal(comando: string, argumentos: object): Promise<unknown> | null {
  if (!canal.pronto || !canal.socket) {
    void abrirCanal();
    return null;
  }
  const id = canal.proximoId++;
  const socket = canal.socket;
  return new Promise((resolver, rejeitar) => {
    canal.pendentes.set(id, { resolver, rejeitar });
    socket.send(`{"id":${id},"comando":${JSON.stringify(comando)},"argumentos":${argumentosEmJson(argumentos)}}`);
  });
}

/** Calls a host command; resolves with its result or rejects with the host's error text. */
export function invocar<T = unknown>(comando: string, argumentos: object = {}): Promise<T> {
  const ponte = ponteDaJanela();
  if (ponte) return viaJanela(ponte, comando, argumentos) as Promise<T>;
  if (tokenServir)
    return (viaCanal(comando, argumentos) ?? viaServidor(`/__host/invoke/${encodeURIComponent(comando)}`, argumentos)) as Promise<T>;
  return Promise.reject(new ForaDoHost());
}

/** Calls a plugin command ("sql", "window", "process", "updater"). */
export function invocarPlugin<T = unknown>(plugin: string, comando: string, argumentos: object = {}): Promise<T> {
  const ponte = ponteDaJanela();
  if (ponte) return viaJanela(ponte, `plugin:${plugin}|${comando}`, argumentos) as Promise<T>;
  if (tokenServir)
    return (viaCanal(`plugin:${plugin}|${comando}`, argumentos) ??
      viaServidor(`/__host/plugin/${encodeURIComponent(plugin)}/${encodeURIComponent(comando)}`, argumentos)) as Promise<T>;
  return Promise.reject(new ForaDoHost());
}

type Ouvinte = (dados: unknown) => void;
const ouvintes = new Map<string, Set<Ouvinte>>();
let fonteDeEventos: EventSource | undefined;

function entregar(nome: string, dados: unknown) {
  ouvintes.get(nome)?.forEach((f) => f(dados));
}

/** Listens to host events (updater progress, close requested, ...). */
export function ouvirHost(nome: string, f: Ouvinte): () => void {
  const novo = !ouvintes.has(nome);
  if (novo) ouvintes.set(nome, new Set());
  ouvintes.get(nome)!.add(f);
  if (typeof window !== 'undefined') {
    if (ponteDaJanela()) window.__zelvioEvento = entregar;
    else if (tokenServir) {
      fonteDeEventos ??= new EventSource(`/__host/events?token=${encodeURIComponent(tokenServir)}`);
      if (novo)
        fonteDeEventos.addEventListener(nome, (e) => {
          const { dados } = JSON.parse((e as MessageEvent<string>).data) as { dados: unknown };
          entregar(nome, dados);
        });
    }
  }
  return () => {
    ouvintes.get(nome)?.delete(f);
  };
}
