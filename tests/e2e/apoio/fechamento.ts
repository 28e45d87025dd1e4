// Closing a sale at the register as an operator does it: F6 from the code field, the gift
// question answered, a payment kind picked with the arrows and its amount typed, F6 again.
import type { Page } from 'playwright-core';
import { esperar } from './pagina.ts';

/** "R$ 1.234,56" → cents. */
export function centavos(texto: string): number {
  const t = texto.replace(/[^\d,-]/g, '').replace(',', '.');
  const [i, d = ''] = t.split('.');
  const neg = i.startsWith('-');
  const c = Math.abs(Number(i || '0')) * 100 + Number((d + '00').slice(0, 2));
  return neg ? -c : c;
}

/** Cents → "12,34", as an operator types an amount. */
export const digitado = (c: number | bigint): string => {
  const n = BigInt(c);
  return `${n / 100n},${String(n % 100n).padStart(2, '0')}`;
};

/** Answers a confirmation with a key when one shows up within `ms`; tells whether it came. */
export async function responderSeAparecer(p: Page, tecla: string, ms: number): Promise<boolean> {
  const pergunta = p.getByTestId('confirmacao');
  if (!(await pergunta.waitFor({ state: 'attached', timeout: ms }).then(() => true, () => false))) return false;
  await pergunta.getByRole('button').first().waitFor();
  await p.keyboard.press(tecla);
  await pergunta.waitFor({ state: 'detached' });
  return true;
}

/**
 * F6 from the code field opens the closing panel; the gift question of a receiving terminal,
 * when it comes within `pergunta` ms (later on a busy machine), is answered "no".
 * Answers the total to pay, in cents.
 */
export async function abrirFechamento(p: Page, { pergunta = 5000 }: { pergunta?: number } = {}): Promise<number> {
  await p.getByTestId('campo-codigo').focus();
  await p.keyboard.press('F6');
  await p.getByTestId('total-a-pagar').waitFor({ timeout: 15000 });
  if (pergunta > 0) await responderSeAparecer(p, 'n', pergunta);
  return centavos((await p.getByTestId('total-a-pagar').textContent()) ?? '');
}

/**
 * A payment kind chosen with the arrows (its place in the list), then its amount typed
 * (the proposed one kept when `valor` is omitted) and Enter to add it. `antes` fills what
 * the kind asks before the amount.
 */
export async function lancarPagamento(p: Page, opcao: string, valor?: string, antes?: () => Promise<void>): Promise<void> {
  // From the top of the list down until the kind is the active one: a key pressed while the
  // panel hands the focus back to the list may be lost on a busy machine.
  const lista = p.getByTestId('lista-opcoes');
  const alvo = p.getByTestId(`opcao-${opcao}`);
  await alvo.waitFor();
  await lista.focus();
  for (let i = 0; i < 8; i++) await p.keyboard.press('ArrowUp');
  for (let i = 0; i < 12 && (await alvo.getAttribute('data-active')) === null; i++) {
    await lista.focus();
    await p.keyboard.press('ArrowDown');
  }
  if ((await alvo.getAttribute('data-active')) === null) throw new Error(`${opcao} not chosen with the arrows`);
  await p.keyboard.press('Enter');
  const painel = p.getByTestId('painel-fechamento');
  await painel.getByTestId('fechamento-lancar').waitFor();
  if (antes) await antes();
  await painel.getByTestId('campo-valor').focus();
  if (valor !== undefined) {
    // the field rewrites its text when it gains focus: clear it first
    await p.keyboard.press('Control+a');
    await p.keyboard.press('Backspace');
    await p.keyboard.type(valor);
  }
  await p.keyboard.press('Enter');
}

/** F6 once the payments cover the total: the sale is finished and the panel leaves. */
export async function finalizarVenda(p: Page): Promise<void> {
  const botao = p.getByTestId('fechamento-finalizar');
  await esperar(() => botao.isEnabled(), (ok) => ok, 10000, 'finalizar habilitado');
  await p.keyboard.press('F6');
  // The gift question of a receiving terminal may come later than `abrirFechamento` waited
  // for it on a busy machine, and then it holds the F6: answered "no", F6 once more.
  const feita = p.getByText('Venda finalizada.').first();
  const pergunta = p.getByTestId('confirmacao');
  await feita.or(pergunta).first().waitFor({ timeout: 20000 });
  if (!(await feita.isVisible()) && (await responderSeAparecer(p, 'n', 1000))) {
    await esperar(() => botao.isEnabled(), (ok) => ok, 10000, 'finalizar habilitado');
    await p.keyboard.press('F6');
  }
  await feita.waitFor({ timeout: 20000 });
  await p.getByTestId('painel-fechamento').waitFor({ state: 'detached' });
}

/** The whole closing in cash for the total: F6, cash, F6. Answers the total in cents. */
export async function fecharEmDinheiro(p: Page, o: { pergunta?: number } = {}): Promise<number> {
  const total = await abrirFechamento(p, o);
  await lancarPagamento(p, 'dinheiro', digitado(total));
  await finalizarVenda(p);
  return total;
}
