// The realtime channel: one Socket.IO connection per operator session, authenticated
// with a fresh ERP token at every (re)connection, retried on its own schedule through
// expired tokens, refusals, network loss and server restarts. Every `conectar` and
// `desconectar` starts a new generation; whatever an older one was still doing ends
// without effect.
import { io, type Socket } from 'socket.io-client';
import { obterImplantacao } from '../api/implantacao';
import { TokenRecusado } from '../api/erpAuth';
import { logUi, mensagemDeErro } from '../shell/log';

export type ProvedorDeToken = () => Promise<string>;
type Manipulador = (...args: unknown[]) => void;

/** Delay before reconnecting after the n-th consecutive failure (n from 0). */
export function esperaDeReconexao(n: number): number {
  if (n <= 4) return Math.min(2 ** Math.max(0, n), 32) * 1000;
  if (n === 5) return 30_000;
  if (n <= 10) return 60_000;
  return 5 * 60_000;
}

const CAMPOS_COM_VALOR = ['tabela', 'imagem', 'dados', 'em', 'alvo'];

/** The summary of an incoming event's payload written to the events log. */
export function resumoDoPayload(payload: unknown): string {
  if (payload === undefined || payload === null) return 'sem payload';
  if (Array.isArray(payload)) return `array(${payload.length})`;
  if (typeof payload !== 'object') return typeof payload;
  const campos = Object.keys(payload);
  if (!campos.length) return 'objeto vazio';
  const o = payload as Record<string, unknown>;
  return (
    'campos: ' +
    campos
      .map((c) => {
        const v = o[c];
        if (CAMPOS_COM_VALOR.includes(c) && (typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean'))
          return `${c}=${String(v).slice(0, 60)}`;
        return c;
      })
      .join(', ')
  );
}

export type OpcoesSocket = {
  auth: { token: string };
  transports: ('websocket' | 'polling')[];
  reconnection: boolean;
  reconnectionAttempts: number;
  reconnectionDelay: number;
  reconnectionDelayMax: number;
  randomizationFactor: number;
  forceNew: boolean;
};

export const opcoesDoSocket = (token: string): OpcoesSocket => ({
  auth: { token },
  transports: ['websocket', 'polling'],
  reconnection: true,
  reconnectionAttempts: Infinity,
  reconnectionDelay: 1000,
  reconnectionDelayMax: 30000,
  randomizationFactor: 0.5,
  forceNew: true,
});

type Ambiente = {
  url: () => Promise<string>;
  relogio: () => number;
  esperar: (ms: number, f: () => void) => () => void;
};

const ambientePadrao: Ambiente = {
  url: async () => {
    const { tempo_real_url } = await obterImplantacao();
    if (!tempo_real_url) throw new Error('Endereço do tempo real não configurado (tempo_real_url).');
    return tempo_real_url;
  },
  relogio: () => Date.now(),
  esperar: (ms, f) => {
    const t = setTimeout(f, ms);
    return () => clearTimeout(t);
  },
};

export function criarTempoReal(amb: Ambiente = ambientePadrao) {
  let socket: Socket | undefined;
  let provedor: ProvedorDeToken | undefined;
  let falhas = 0;
  let caiuEm: number | undefined;
  let noAr = false;
  let geracao = 0;
  let recusa: string | undefined;
  let cancelarEspera: (() => void) | undefined;
  const manipuladores = new Map<string, Set<Manipulador>>();
  const observadores = new Set<() => void>();

  const notificar = () => {
    for (const o of [...observadores]) {
      try {
        o();
      } catch (e) {
        void logUi.general('socket/observador', e);
      }
    }
  };

  function fecharSocket() {
    const s = socket;
    socket = undefined;
    noAr = false;
    if (!s) return;
    s.offAny();
    s.removeAllListeners();
    s.io.removeAllListeners?.();
    s.close();
  }

  function pararEspera() {
    cancelarEspera?.();
    cancelarEspera = undefined;
  }

  function notarQueda() {
    if (noAr) {
      caiuEm ??= amb.relogio();
      noAr = false;
    }
  }

  function falhar(g: number, motivo: string) {
    if (g !== geracao) return;
    if (!provedor) {
      void logUi.general('socket/semTempoReal', `${motivo} — e não há como obter token`);
      api.desconectar();
      return;
    }
    if (noAr) {
      notarQueda();
      void logUi.evento('socket/queda', `sem tempo real — ${motivo}. Renovando credencial.`);
    }
    const espera = esperaDeReconexao(falhas);
    falhas++;
    if (falhas === 11) void logUi.general('socket/semTempoReal', '11 tentativas seguidas sem sucesso — seguindo a cada 5 min.');
    fecharSocket();
    notificar();
    pararEspera();
    cancelarEspera = amb.esperar(espera, () => {
      cancelarEspera = undefined;
      if (g === geracao) void abrir(g);
    });
  }

  function anexar(s: Socket, g: number) {
    s.onAny((evento: string, ...args: unknown[]) => {
      void logUi.evento('socket/evento', `${evento} — ${resumoDoPayload(args[0])}`);
    });
    s.on('connect', () => {
      if (g !== geracao) return;
      falhas = 0;
      noAr = true;
      if (caiuEm !== undefined) {
        const seg = Math.round((amb.relogio() - caiuEm) / 1000);
        caiuEm = undefined;
        void logUi.evento('socket/voltou', `tempo real restabelecido após ${seg}s`);
      } else {
        const transporte = (s.io.engine as { transport?: { name?: string } } | undefined)?.transport?.name;
        void logUi.evento('socket/conectado', `tempo real ligado (id=${s.id ?? '?'}, transporte=${transporte ?? '?'})`);
      }
      notificar();
    });
    s.on('disconnect', (motivo: string) => {
      if (g !== geracao) return;
      if (noAr) {
        notarQueda();
        void logUi.evento('socket/queda', `desconectado (${motivo}). Reconectando.`);
      }
      notificar();
      // After the server's own disconnect the library does not come back by itself.
      if (motivo === 'io server disconnect') falhar(g, motivo);
    });
    s.on('connect_error', (erro: Error) => {
      if (g !== geracao) return;
      falhar(g, mensagemDeErro(erro, 'connect_error'));
    });
    s.io.on('reconnect', () => {
      if (g === geracao) notificar();
    });
    for (const [evento, fs] of manipuladores) for (const f of fs) s.on(evento, f);
  }

  async function abrir(g: number) {
    const p = provedor;
    if (!p) return falhar(g, 'sem provedor de token');
    let token: string;
    try {
      token = await p();
    } catch (e) {
      if (g !== geracao) return;
      if (falhas <= 1) void logUi.general('socket/renovar', e);
      if (e instanceof TokenRecusado && e.message !== recusa) {
        recusa = e.message;
        notificar();
      }
      return falhar(g, 'falha ao obter token novo');
    }
    if (g !== geracao) return;
    if (recusa !== undefined) {
      recusa = undefined;
      notificar();
    }
    try {
      const url = await amb.url();
      if (g !== geracao) return;
      const s = io(url, opcoesDoSocket(token));
      socket = s;
      anexar(s, g);
    } catch (e) {
      if (g !== geracao) return;
      void logUi.general('socket/conectar', e);
      socket = undefined;
      notificar();
    }
  }

  const api = {
    conectar(novo: ProvedorDeToken): void {
      geracao++;
      const g = geracao;
      provedor = novo;
      falhas = 0;
      caiuEm = undefined;
      recusa = undefined;
      pararEspera();
      fecharSocket();
      notificar();
      void abrir(g);
    },

    desconectar(): void {
      geracao++;
      pararEspera();
      fecharSocket();
      provedor = undefined;
      falhas = 0;
      caiuEm = undefined;
      recusa = undefined;
      notificar();
    },

    acordar(): void {
      if (provedor && !socket?.connected) api.conectar(provedor);
    },

    ouvir(evento: string, f: Manipulador): () => void {
      if (!manipuladores.has(evento)) manipuladores.set(evento, new Set());
      manipuladores.get(evento)!.add(f);
      socket?.on(evento, f);
      return () => {
        manipuladores.get(evento)?.delete(f);
        socket?.off(evento, f);
      };
    },

    get conectado(): boolean {
      return !!socket?.connected;
    },
    get recusa(): string | undefined {
      return recusa;
    },
    /** Consecutive failures so far (screens and tests). */
    get falhas(): number {
      return falhas;
    },
    observarConexao(f: () => void): () => void {
      observadores.add(f);
      return () => observadores.delete(f);
    },
  };
  return api;
}

export type TempoReal = ReturnType<typeof criarTempoReal>;

export const tempoReal = criarTempoReal();
