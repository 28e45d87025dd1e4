// A private CUPS server for the printing specs (scripts/cups-test-env): its raw queues
// capture what the terminal prints.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { RAIZ } from './ambiente.ts';

const SCRIPT_CUPS = join(RAIZ, 'scripts', 'cups-test-env');

/** The CUPS tools are installed and this runs as root (cupsd needs it). */
export const temCups = (() => {
  try {
    execFileSync('which', ['cupsd', 'socat', 'lpadmin', 'lpstat']);
    return process.getuid?.() === 0;
  } catch {
    return false;
  }
})();

export type Cups = {
  /** The server's folder (what `pararCups` takes). */
  dir: string;
  /** The folder where the raw queues leave each job. */
  captura: string;
  /** The CUPS_SERVER value that points a client at it. */
  servidor: string;
};

/** Starts a server that stops with this process at the latest. */
export function iniciarCups(): Cups {
  const saida = execFileSync(SCRIPT_CUPS, ['start', '--dono', String(process.pid)], { encoding: 'utf8' });
  const env: Record<string, string> = {};
  for (const m of saida.matchAll(/^export (\w+)=(.*)$/gm)) env[m[1]] = m[2].replace(/^'(.*)'$/, '$1');
  return { dir: env.ZELVIO_CUPS_DIR, captura: env.ZELVIO_CUPS_CAPTURA, servidor: env.CUPS_SERVER };
}

export function pararCups(c: Cups | undefined): void {
  if (c?.dir) execFileSync(SCRIPT_CUPS, ['stop', c.dir]);
}
