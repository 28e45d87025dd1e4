// Small helpers for driving the web UI.
import type { Locator, Page } from 'playwright-core';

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

/** Polls `f` until `ok` accepts its value; fails with the last value after `limiteMs`. */
export async function esperar<T>(f: () => Promise<T> | T, ok: (v: T) => boolean, limiteMs = 30000, o = 'condição'): Promise<T> {
  const inicio = Date.now();
  for (;;) {
    const v = await f();
    if (ok(v)) return v;
    if (Date.now() - inicio > limiteMs) throw new Error(`${o}: tempo esgotado (${JSON.stringify(v)?.slice(0, 500)})`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** Waits until the n-th element of a test id shows the text (or matches it). */
export async function esperarTexto(p: Page, testid: string, texto: string | RegExp, n = 0, limiteMs = 15000): Promise<void> {
  const inicio = Date.now();
  for (;;) {
    // the element may be redrawn between the lookup and the read
    const atual = (await p.getByTestId(testid).nth(n).textContent().catch(() => '')) ?? '';
    if (typeof texto === 'string' ? atual.includes(texto) : texto.test(atual)) return;
    if (Date.now() - inicio > limiteMs) throw new Error(`${testid}: esperava ${texto}, há "${atual}"`);
    await p.waitForTimeout(50);
  }
}

/** Whether `campo` holds the keyboard focus. */
export async function temFoco(campo: Locator): Promise<boolean> {
  return campo.evaluate((el) => el === document.activeElement || el.contains(document.activeElement)).catch(() => false);
}

/**
 * Types `texto` into `campo` one key at a time, as a person does, replacing what it held.
 * The field is reached by the keyboard when it already has the focus (dialogs open on
 * their first field); otherwise it is clicked, as a person reaches a field that no key
 * leads to.
 */
export async function digitarEm(campo: Locator, texto: string): Promise<void> {
  if (!(await temFoco(campo))) await campo.click();
  const p = campo.page();
  // fields may rewrite their text as they gain the focus (number fields show the plain
  // value): let that happen before reading what is there
  await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const tem = await campo.inputValue().catch(() => '');
  if (tem) {
    // erased key by key from the end (Ctrl+A is a shortcut in the sale screen's code field)
    await p.keyboard.press('Control+End');
    for (let i = 0; i < tem.length; i++) await p.keyboard.press('Backspace');
  }
  if (texto) await p.keyboard.type(texto);
}

/** Presses `tecla` until `campo` has the focus (at most `limite` times). */
export async function focarPorTecla(campo: Locator, tecla = 'Tab', limite = 15): Promise<void> {
  const p = campo.page();
  for (let i = 0; i < limite; i++) {
    if (await temFoco(campo)) return;
    await p.keyboard.press(tecla);
  }
  if (!(await temFoco(campo))) throw new Error(`${tecla} não levou o foco ao campo em ${limite} toques`);
}
