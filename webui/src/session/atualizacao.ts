// The mandatory update through the host's updater: check, download with progress,
// install, restart. Outside the host there is nothing to update.
import { invocarPlugin, ouvirHost } from '../shell/host';

export type Atualizacao = { version: string; currentVersion?: string; notes?: string; date?: string; url?: string; signature?: string };
export type EventoDoAtualizador =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

export const atualizador = {
  verificar: () => invocarPlugin<Atualizacao | null>('updater', 'check'),

  /** Downloads the update found by the last check, reporting bytes received and the total when known. */
  async baixar(aoProgredir: (baixado: number, total?: number) => void): Promise<void> {
    let baixado = 0;
    let total: number | undefined;
    const parar = ouvirHost('atualizador', (dados) => {
      const e = dados as EventoDoAtualizador | null;
      if (!e || typeof e !== 'object') return;
      if (e.event === 'Started') {
        const n = Number(e.data?.contentLength);
        total = Number.isFinite(n) && n > 0 ? n : undefined;
        aoProgredir(0, total);
      } else if (e.event === 'Progress') {
        baixado += Number(e.data?.chunkLength) || 0;
        aoProgredir(baixado, total);
      }
    });
    try {
      await invocarPlugin('updater', 'download');
    } finally {
      parar();
    }
  },

  instalar: () => invocarPlugin('updater', 'install'),
  reiniciar: () => invocarPlugin('process', 'restart'),
};

/** Whether the web view says it runs on Windows. */
export function ehWindows(): boolean {
  return typeof navigator !== 'undefined' && /windows/i.test(navigator.userAgent);
}
