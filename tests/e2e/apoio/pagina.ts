// Small helpers for driving the web UI.
import type { Page } from 'playwright-core';

export const MARCADOR = 'zelvio.auth';

/** Logs a visitor in the way the screens see it: the session marker only. */
export async function entrarComo(pagina: Page, user: string, name: string): Promise<void> {
  await pagina.evaluate(([k, v]) => localStorage.setItem(k, v), [MARCADOR, JSON.stringify({ user, name })] as const);
}

/** Goes to a route inside the running page (no reload). */
export async function irPara(pagina: Page, rota: string): Promise<void> {
  await pagina.evaluate((r) => {
    window.location.hash = r;
  }, rota);
}

/** The current route: the fragment without "#" and query. */
export function rotaDe(pagina: Page): string {
  const hash = new URL(pagina.url()).hash.replace(/^#/, '');
  return hash.split('?')[0] || '/';
}

export async function esperarRota(pagina: Page, rota: string, limiteMs = 10000): Promise<void> {
  const inicio = Date.now();
  while (rotaDe(pagina) !== rota) {
    if (Date.now() - inicio > limiteMs) throw new Error(`rota esperada ${rota}, atual ${rotaDe(pagina)}`);
    await pagina.waitForTimeout(50);
  }
}
