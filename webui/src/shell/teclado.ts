// Keyboard policy: F6 concludes, Enter moves to the next field, and the web view's own
// shortcuts (reload, print, find, zoom, developer tools, history) never fire.
import { useEffect, useRef, type RefObject } from 'react';

const SELETOR_POPUP = [
  '[role="menu"]',
  '[role="dialog"]',
  '[role="alertdialog"]',
  '[role="listbox"]',
  '.mantine-Popover-dropdown',
].join(',');

function visivel(el: Element): boolean {
  const h = el as HTMLElement;
  if (h.hidden || h.getAttribute('aria-hidden') === 'true') return false;
  if (typeof h.getClientRects === 'function' && h.getClientRects().length === 0) return false;
  const estilo = typeof getComputedStyle === 'function' ? getComputedStyle(h) : undefined;
  return !estilo || (estilo.display !== 'none' && estilo.visibility !== 'hidden');
}

/**
 * Whether a popup layer (menu, dialog, alert dialog, list box, floating popover) is open
 * above `container`; without a container, anywhere. A layer that holds the container,
 * or lies inside it, is not above it.
 */
export function camadaPopupAberta(container?: Element | null): boolean {
  if (typeof document === 'undefined') return false;
  for (const el of document.querySelectorAll(SELETOR_POPUP)) {
    if (!visivel(el)) continue;
    if (container && (container.contains(el) || el.contains(container))) continue;
    return true;
  }
  return false;
}

const semModificador = (e: KeyboardEvent) => !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey;

/** Binds F6 to the screen's conclude action. */
export function useTeclaConcluir(
  acao: () => unknown,
  opcoes: { ativo?: boolean; container?: RefObject<HTMLElement | null> } = {},
): void {
  const ref = useRef(acao);
  ref.current = acao;
  const ativo = opcoes.ativo ?? true;
  const container = opcoes.container;
  useEffect(() => {
    if (!ativo) return;
    const ouvir = (e: KeyboardEvent) => {
      if (e.key !== 'F6' || e.defaultPrevented) return;
      const alvo = container?.current;
      if (container && !alvo) return;
      if (camadaPopupAberta(alvo)) return;
      e.preventDefault();
      ref.current();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, [ativo, container]);
}

const FOCAVEIS = 'input:not([type="hidden"]), select, textarea, button, a[href], [tabindex]';
const TIPOS_DE_TEXTO = new Set(['text', 'search', 'tel', 'url', 'email', 'password', 'number', '']);

function focavel(el: HTMLElement): boolean {
  if ((el as HTMLInputElement).disabled) return false;
  const ti = el.getAttribute('tabindex');
  if (ti !== null && Number(ti) < 0) return false;
  return visivel(el);
}

/** The next focusable field after `atual` inside `form`, or nothing. */
export function proximoCampo(form: HTMLElement, atual: HTMLElement): HTMLElement | undefined {
  const todos = Array.from(form.querySelectorAll<HTMLElement>(FOCAVEIS)).filter(focavel);
  const i = todos.indexOf(atual);
  return i >= 0 ? todos[i + 1] : undefined;
}

/** Enter (no modifiers) in a form moves the focus to the next field. */
export function useEnterComoTab(form: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const el = form.current;
    if (!el) return;
    const ouvir = (e: KeyboardEvent) => {
      if (e.key !== 'Enter' || e.defaultPrevented || !semModificador(e)) return;
      const alvo = e.target as HTMLElement;
      if (alvo.isContentEditable || alvo.tagName === 'TEXTAREA' || alvo.tagName === 'BUTTON') return;
      if (alvo.getAttribute('role') === 'combobox' || alvo.getAttribute('aria-haspopup') === 'listbox') return;
      if (alvo.tagName === 'INPUT' && ['submit', 'button', 'reset'].includes((alvo as HTMLInputElement).type)) return;
      if (camadaPopupAberta(el)) return;
      const prox = proximoCampo(el, alvo);
      if (!prox) return;
      e.preventDefault();
      prox.focus();
      if (prox instanceof HTMLInputElement && TIPOS_DE_TEXTO.has(prox.type)) {
        try {
          prox.select();
        } catch {
          // some input types cannot select
        }
      }
    };
    el.addEventListener('keydown', ouvir);
    return () => el.removeEventListener('keydown', ouvir);
  }, [form]);
}

const TECLAS_BLOQUEADAS = new Set(['F3', 'F5', 'F7', 'F10', 'F11', 'F12']);
const CTRL_BLOQUEADAS = new Set(['r', 'u', 's', 'p', 'o', 'w', 'n', 't', 'f', 'g']);
const CTRL_SHIFT_BLOQUEADAS = new Set(['i', 'j', 'c']);
const ZOOM = new Set(['+', '-', '=', '0']);

/** Whether a key press is one of the web view's own shortcuts. */
export function atalhoDoNavegador(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean {
  const ctrl = e.ctrlKey || e.metaKey;
  const tecla = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (ctrl && e.shiftKey && e.key === 'F12') return false; // opens the support SQL console
  if (TECLAS_BLOQUEADAS.has(e.key)) return true;
  if (e.altKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return true;
  if (ctrl && e.shiftKey && CTRL_SHIFT_BLOQUEADAS.has(tecla)) return true;
  if (ctrl && !e.shiftKey && CTRL_BLOQUEADAS.has(tecla)) return true;
  if (ctrl && ZOOM.has(e.key)) return true;
  return false;
}

let instalada = false;

/** Installs the document-wide input policy once. */
export function instalarPoliticaDeEntrada(doc: Document = document): void {
  if (instalada) return;
  instalada = true;
  doc.addEventListener('contextmenu', (e) => e.preventDefault());
  // Capture phase: only the browser's default is cancelled, the screens still get the key.
  doc.addEventListener('keydown', (e) => {
    if (atalhoDoNavegador(e)) e.preventDefault();
  }, true);
  doc.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey) e.preventDefault();
    },
    { passive: false, capture: true },
  );
  // Bubble phase, after the screens: Enter on a focused button clicks it.
  doc.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.defaultPrevented || !semModificador(e)) return;
    const alvo = e.target as HTMLElement | null;
    if (alvo && alvo.tagName === 'BUTTON' && !(alvo as HTMLButtonElement).disabled) {
      e.preventDefault();
      alvo.click();
    }
  });
}

/**
 * Puts the focus where a dialog's work starts: the element marked `data-autofocus`
 * inside `container`, else its first enabled, visible field or button (close buttons,
 * which are out of the tab order, never count). Text is selected so typing replaces it.
 * For content that appears after the dialog opened (loaded plans, sub-panels), where
 * the dialog's own first focus has already happened.
 */
export function focarInicio(container: HTMLElement | null | undefined): boolean {
  if (!container) return false;
  const marcado = container.matches('[data-autofocus]') ? container : container.querySelector<HTMLElement>('[data-autofocus]');
  const alvo = marcado && focavel(marcado) ? marcado : Array.from(container.querySelectorAll<HTMLElement>(FOCAVEIS)).find(focavel);
  if (!alvo) return false;
  alvo.focus({ preventScroll: true });
  if (alvo instanceof HTMLInputElement && TIPOS_DE_TEXTO.has(alvo.type)) {
    try {
      alvo.select();
    } catch {
      // some input types cannot select
    }
  }
  return true;
}

/** Focuses the start of `container` (see `focarInicio`) whenever `chave` changes to a truthy value. */
export function useFocoInicial(container: RefObject<HTMLElement | null>, chave: unknown): void {
  useEffect(() => {
    if (!chave) return;
    // after the dialog's own first focus, which runs in a timeout of its own
    const h = setTimeout(() => focarInicio(container.current), 0);
    return () => clearTimeout(h);
  }, [chave, container]);
}
