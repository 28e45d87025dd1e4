import { expect, test } from 'vitest';
import { caberEm, rasterizarLogo, tipoDaImagem } from './logo';

test('logo raster: centred in the line, dark opaque pixels black, transparent ones paper', () => {
  // 4 × 2 pixels: black, white, transparent black, grey 100 / grey 200, half-transparent black, black, white
  const px = [
    [0, 0, 0, 255], [255, 255, 255, 255], [0, 0, 0, 0], [100, 100, 100, 255],
    [200, 200, 200, 255], [0, 0, 0, 100], [0, 0, 0, 255], [255, 255, 255, 255],
  ].flat();
  const img = rasterizarLogo(px, 4, 2, 1); // one column = 12 dots = 2 bytes; picture starts at dot 4
  expect(img).toMatchObject({ tipo: 'imagem', larguraBytes: 2, altura: 2 });
  expect([...img.bits]).toEqual([0b00001001, 0, 0b00000010, 0]);
});

test('a picture wider than the line is clipped at its right edge', () => {
  const px = new Array(20 * 1 * 4).fill(0).map((_, i) => (i % 4 === 3 ? 255 : 0));
  const img = rasterizarLogo(px, 20, 1, 1);
  expect([...img.bits]).toEqual([0xff, 0xf0]);
});

test.each([
  [1000, 500, 384, 120, { largura: 240, altura: 120 }],
  [100, 50, 384, 120, { largura: 100, altura: 50 }],
  [800, 100, 384, 120, { largura: 384, altura: 48 }],
])('fit %i×%i into %i×%i', (l, a, ml, ma, esperado) => {
  expect(caberEm(l, a, ml, ma)).toEqual(esperado);
});

test('PNG and JPEG are told by their first bytes', () => {
  expect(tipoDaImagem(Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 1]))).toBe('png');
  expect(tipoDaImagem(Uint8Array.from([0xff, 0xd8, 0xff, 0xe0]))).toBe('jpg');
  expect(tipoDaImagem(Uint8Array.from([0x47, 0x49, 0x46, 0x38]))).toBeUndefined();
});
