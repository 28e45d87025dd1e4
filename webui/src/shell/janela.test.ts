import { expect, test } from 'vitest';
import { tamanhoDeLogin } from './janela';

const monitor = (workWidth: number, workHeight: number, scaleFactor = 1) => ({ width: workWidth, height: workHeight, x: 0, y: 0, workWidth, workHeight, scaleFactor });

test.each([
  ['1366 × 768 with a 28-pixel title bar', monitor(1366, 768), { width: 0, height: 28 }, { width: 1280, height: 724 }],
  ['a large monitor keeps 1280 × 800', monitor(2560, 1440), { width: 0, height: 28 }, { width: 1280, height: 800 }],
  ['scale 2 halves the physical work area', monitor(2732, 1536, 2), { width: 0, height: 56 }, { width: 1280, height: 724 }],
  ['scale 0 counts as 1', monitor(1024, 700, 0), { width: 0, height: 0 }, { width: 1008, height: 684 }],
  ['a fractional result rounds down', monitor(1281, 801, 1.25), { width: 0, height: 0 }, { width: 1008, height: 624 }],
])('%s', (_n, m, moldura, esperado) => {
  expect(tamanhoDeLogin(m, moldura)).toEqual(esperado);
});

test('without monitor information the size stays 1280 × 800', () => {
  expect(tamanhoDeLogin(null)).toEqual({ width: 1280, height: 800 });
});
