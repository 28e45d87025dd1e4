import { expect, test } from 'vitest';
import { atalhoDoNavegador } from './teclado';

const k = (key: string, m: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...m,
});

test.each([
  [k('F3'), true],
  [k('F5'), true],
  [k('F11'), true],
  [k('F12'), true],
  [k('F1'), false],
  [k('F6'), false],
  [k('ArrowLeft', { altKey: true }), true],
  [k('ArrowLeft'), false],
  [k('r', { ctrlKey: true }), true],
  [k('R', { metaKey: true }), true],
  [k('p', { ctrlKey: true }), true],
  [k('c', { ctrlKey: true }), false],
  [k('v', { ctrlKey: true }), false],
  [k('I', { ctrlKey: true, shiftKey: true }), true],
  [k('C', { ctrlKey: true, shiftKey: true }), true],
  [k('F12', { ctrlKey: true, shiftKey: true }), false],
  [k('+', { ctrlKey: true }), true],
  [k('0', { metaKey: true }), true],
  [k('=', { ctrlKey: true }), true],
  [k('r'), false],
])('%o → %s', (e, esperado) => {
  expect(atalhoDoNavegador(e)).toBe(esperado);
});
