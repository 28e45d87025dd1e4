import { describe, expect, it } from 'vitest';
import { arrastarQuadro, nomeDaImagem, quadroInicial, recorteEmPixels, tamanhoGirado, zoomComRoda } from './geometria';

describe('picture editor geometry', () => {
  it('zooms in 0.1 steps between 0.5 and 5', () => {
    expect(zoomComRoda(1, -100)).toBe(1.1);
    expect(zoomComRoda(1, 100)).toBe(0.9);
    expect(zoomComRoda(0.5, 100)).toBe(0.5);
    expect(zoomComRoda(5, -1)).toBe(5);
    let z = 1;
    for (let i = 0; i < 7; i++) z = zoomComRoda(z, -1);
    expect(z).toBe(1.7);
  });

  it.each([
    [400, 300, 0, 400, 300],
    [400, 300, 90, 300, 400],
    [400, 300, 180, 400, 300],
    [400, 300, 270, 300, 400],
    [100, 100, 45, 141, 141],
  ])('%ix%i turned %i° needs %ix%i', (w, h, g, ew, eh) => {
    expect(tamanhoGirado(w, h, g)).toEqual({ largura: ew, altura: eh });
  });

  const limite = { w: 600, h: 450 };
  it('handles keep the frame inside the preview and at least 30 px', () => {
    const q = { x: 100, y: 100, w: 200, h: 100 };
    expect(arrastarQuadro(q, 'se', 50, 20, limite)).toEqual({ x: 100, y: 100, w: 250, h: 120 });
    expect(arrastarQuadro(q, 'nw', -500, -500, limite)).toEqual({ x: 0, y: 0, w: 300, h: 200 });
    expect(arrastarQuadro(q, 'e', -1000, 0, limite)).toEqual({ x: 100, y: 100, w: 30, h: 100 });
    expect(arrastarQuadro(q, 'n', 0, 1000, limite)).toEqual({ x: 100, y: 170, w: 200, h: 30 });
    expect(arrastarQuadro(q, 's', 0, 1000, limite)).toEqual({ x: 100, y: 100, w: 200, h: 350 });
    expect(arrastarQuadro(q, 'mover', 1000, 1000, limite)).toEqual({ x: 400, y: 350, w: 200, h: 100 });
    expect(arrastarQuadro(q, 'mover', -1000, 5, limite)).toEqual({ x: 0, y: 105, w: 200, h: 100 });
  });

  it('starts at 80% of the shown picture', () => {
    expect(quadroInicial({ x: 100, y: 0, w: 400, h: 450 }, limite)).toEqual({ x: 140, y: 45, w: 320, h: 360 });
  });

  it('maps the frame to the picture pixels by natural ÷ shown size, clipped', () => {
    // A 2000x1500 picture shown 600x450 at the origin: ratio 10/3.
    const img = { x: 0, y: 0, w: 600, h: 450 };
    const nat = { largura: 2000, altura: 1500 };
    expect(recorteEmPixels({ x: 60, y: 45, w: 300, h: 150 }, img, nat)).toEqual({ x: 200, y: 150, w: 1000, h: 500 });
    // zoomed picture shifted left and up: the frame is relative to the shown picture
    expect(recorteEmPixels({ x: 0, y: 0, w: 100, h: 100 }, { x: -300, y: -225, w: 1200, h: 900 }, nat)).toEqual({
      x: 500,
      y: 375,
      w: 167,
      h: 167,
    });
    // part of the frame outside the picture is dropped
    expect(recorteEmPixels({ x: 500, y: 400, w: 200, h: 200 }, img, nat)).toEqual({ x: 1667, y: 1333, w: 333, h: 167 });
    expect(recorteEmPixels({ x: 700, y: 0, w: 50, h: 50 }, img, nat)).toBeNull();
  });

  it('names the picture sent', () => {
    expect(nomeDaImagem('foto.png', 'http://x/a/b.jpg?v=1')).toBe('foto.png');
    expect(nomeDaImagem('', 'http://x/a/minha%20foto.jpg?v=1')).toBe('minha foto.jpg');
    expect(nomeDaImagem(undefined, null)).toBe('image.jpg');
    expect(nomeDaImagem(undefined, 'http://x/')).toBe('image.jpg');
  });
});
