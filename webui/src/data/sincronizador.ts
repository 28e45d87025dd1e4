// The synchronisation cycle: data and pictures, one cycle at a time, triggered at
// start-up, every 15 minutes, by realtime signals, when the network returns, and
// retried with back-off after failures.
import { criarLoja } from '../shell/loja';
import { ambiente } from './ambiente';
import { downloadDados } from './downloadDados';
import { imagemService, type Progresso } from './imagemService';

export type TipoCiclo = 'dados' | 'imagens' | 'tudo';
export type EstadoPasso = 'parado' | 'rodando' | 'ok' | 'erro';

export interface StatusPasso {
  estado: EstadoPasso;
  /** ISO time of the last success. */
  em?: string;
  /** Images only, while running. */
  progresso?: Progresso;
}

export interface StatusSync {
  dados: StatusPasso;
  imagens: StatusPasso;
}

const PARADO: StatusSync = { dados: { estado: 'parado' }, imagens: { estado: 'parado' } };

/** The two status records the home screen shows. */
export const lojaStatusSync = criarLoja<StatusSync>(PARADO);

export const INTERVALO_MS = 15 * 60_000;

/** Retry delay after the n-th failed cycle in a row. */
export function esperaDeRetentativa(falhasSeguidas: number): number {
  if (falhasSeguidas <= 5) return 30_000;
  if (falhasSeguidas <= 10) return 60_000;
  return 5 * 60_000;
}

/** Kind of cycle a `pdv_sync` payload asks for. */
export function tipoDoPdvSync(payload: unknown): TipoCiclo {
  const p = (payload && typeof payload === 'object' ? payload : {}) as Record<string, unknown>;
  if (p.imagem && p.dados) return 'tudo';
  if (p.imagem) return 'imagens';
  return 'dados';
}

let rodando = false;
let pendente: TipoCiclo | undefined;
let geracao = 0;
let falhasSeguidas = 0;
let retentativa: ReturnType<typeof setTimeout> | undefined;
let intervalo: ReturnType<typeof setInterval> | undefined;

function definirPasso(g: number, passo: keyof StatusSync, f: (s: StatusPasso) => StatusPasso): void {
  if (g !== geracao) return;
  lojaStatusSync.definir((s) => ({ ...s, [passo]: f(s[passo]) }));
}

function cancelarRetentativa(): void {
  if (retentativa !== undefined) clearTimeout(retentativa);
  retentativa = undefined;
}

const agoraIso = () => new Date().toISOString();

async function passoDados(g: number): Promise<boolean> {
  definirPasso(g, 'dados', (s) => ({ ...s, estado: 'rodando' }));
  try {
    await downloadDados.sincronizar();
    definirPasso(g, 'dados', () => ({ estado: 'ok', em: agoraIso() }));
    return true;
  } catch (e) {
    definirPasso(g, 'dados', (s) => ({ ...s, estado: 'erro' }));
    ambiente().log.general('sync/dados', e);
    return false;
  }
}

async function passoImagens(g: number): Promise<boolean> {
  const log = ambiente().log;
  definirPasso(g, 'imagens', (s) => ({ em: s.em, estado: 'rodando' }));
  try {
    const r = await imagemService.sincronizar((p) => definirPasso(g, 'imagens', (s) => ({ ...s, progresso: p })));
    if (r.tipo === 'semToken') {
      log.general('sync/imagens', 'PDV sem token — nada foi sincronizado');
      definirPasso(g, 'imagens', (s) => ({ em: s.em, estado: 'erro' }));
      return false;
    }
    if (r.falhas > 0) {
      definirPasso(g, 'imagens', (s) => ({ em: s.em, estado: 'erro' }));
      return false;
    }
    definirPasso(g, 'imagens', () => ({ estado: 'ok', em: agoraIso() }));
    return true;
  } catch (e) {
    log.general('sync/imagens', e);
    definirPasso(g, 'imagens', (s) => ({ em: s.em, estado: 'erro' }));
    return false;
  }
}

async function agora(tipo: TipoCiclo = 'tudo'): Promise<void> {
  if (rodando) {
    pendente = pendente === undefined || pendente === tipo ? tipo : 'tudo';
    return;
  }
  rodando = true;
  const g = geracao;
  cancelarRetentativa();
  let falhou = false;
  try {
    if (tipo !== 'imagens' && !(await passoDados(g))) falhou = true;
    if (tipo !== 'dados' && !(await passoImagens(g))) falhou = true;
  } finally {
    rodando = false;
    if (g === geracao) {
      falhasSeguidas = falhou ? falhasSeguidas + 1 : 0;
      if (pendente !== undefined) {
        const p = pendente;
        pendente = undefined;
        void agora(p);
      } else if (falhou) {
        retentativa = setTimeout(() => {
          retentativa = undefined;
          void agora('tudo');
        }, esperaDeRetentativa(falhasSeguidas));
      }
    }
  }
}

/** The start-up data download: never overlaps a running cycle, never schedules anything. */
async function noBoot(lancarErro = false): Promise<void> {
  const log = ambiente().log;
  if (rodando) {
    log.evento('sync/dados', 'ciclo já em andamento — o boot não abre outro');
    return;
  }
  rodando = true;
  const g = geracao;
  definirPasso(g, 'dados', (s) => ({ ...s, estado: 'rodando' }));
  try {
    await downloadDados.sincronizar();
    definirPasso(g, 'dados', () => ({ estado: 'ok', em: agoraIso() }));
    void imagemService.podarOrfas().catch((e) => log.general('sync/podar', e));
  } catch (e) {
    definirPasso(g, 'dados', (s) => ({ ...s, estado: 'erro' }));
    log.general('sync/dados', e);
    if (lancarErro) throw e;
  } finally {
    rodando = false;
  }
}

/** Socket-like channel of the realtime connection. */
export interface CanalTempoReal {
  on(evento: string, f: (...args: unknown[]) => void): unknown;
  off(evento: string, f: (...args: unknown[]) => void): unknown;
}

function ouvirSocket(canal: CanalTempoReal, evento = 'pdv_sync', tipoDoPayload: (p: unknown) => TipoCiclo = tipoDoPdvSync): () => void {
  const aoEvento = (payload: unknown) => void agora(tipoDoPayload(payload));
  let caiu = false;
  const aoCair = () => {
    caiu = true;
  };
  const aoConectar = () => {
    if (!caiu) return;
    caiu = false;
    void agora('tudo');
  };
  canal.on(evento, aoEvento);
  canal.on('disconnect', aoCair);
  canal.on('connect', aoConectar);
  return () => {
    canal.off(evento, aoEvento);
    canal.off('disconnect', aoCair);
    canal.off('connect', aoConectar);
  };
}

export const sincronizador = {
  agora,
  noBoot,
  ouvirSocket,
  iniciarIntervalo(): void {
    if (intervalo !== undefined) clearInterval(intervalo);
    intervalo = setInterval(() => void agora('tudo'), INTERVALO_MS);
  },
  pararIntervalo(): void {
    if (intervalo !== undefined) clearInterval(intervalo);
    intervalo = undefined;
  },
  status: (): StatusSync => lojaStatusSync.obter(),
  observar: (ouvinte: (s: StatusSync) => void) => lojaStatusSync.subscribe(() => ouvinte(lojaStatusSync.obter())),
  get emAndamento(): boolean {
    return rodando;
  },
  /** Logout: timers off, pending requests dropped, and nothing of a running cycle shows any more. */
  limpar(): void {
    sincronizador.pararIntervalo();
    cancelarRetentativa();
    pendente = undefined;
    falhasSeguidas = 0;
    geracao++;
    lojaStatusSync.definir(PARADO);
  },
  /** Failed cycles in a row (for the screens and tests). */
  get falhasSeguidas(): number {
    return falhasSeguidas;
  },
};
