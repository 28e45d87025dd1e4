// Geometry of the picture editor: zoom steps, the crop frame and its handles, mapping
// the frame to the picture's own pixels, and the size of a turned picture.

export interface Retangulo {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 5;
export const PASSO_ZOOM = 0.1;
export const LADO_MINIMO_RECORTE = 30;

/** One wheel step: up (negative delta) zooms in, down zooms out, within 0.5..5. */
export function zoomComRoda(atual: number, deltaY: number): number {
  const passo = deltaY < 0 ? PASSO_ZOOM : deltaY > 0 ? -PASSO_ZOOM : 0;
  const novo = Math.round((atual + passo) * 10) / 10;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, novo));
}

/** Size of the canvas that holds a picture turned by `graus` about its centre. */
export function tamanhoGirado(largura: number, altura: number, graus: number): { largura: number; altura: number } {
  const r = (graus * Math.PI) / 180;
  const c = Math.abs(Math.cos(r));
  const s = Math.abs(Math.sin(r));
  return { largura: Math.round(largura * c + altura * s), altura: Math.round(largura * s + altura * c) };
}

export type Alca = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw' | 'mover';
export const ALCAS: Exclude<Alca, 'mover'>[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

/**
 * Moves a handle (or the whole frame) by (dx, dy), keeping the frame inside `limite`
 * and at least 30 pixels wide and high.
 */
export function arrastarQuadro(
  inicio: Retangulo,
  alca: Alca,
  dx: number,
  dy: number,
  limite: { w: number; h: number },
  minimo = LADO_MINIMO_RECORTE,
): Retangulo {
  if (alca === 'mover') {
    const x = Math.min(Math.max(0, inicio.x + dx), Math.max(0, limite.w - inicio.w));
    const y = Math.min(Math.max(0, inicio.y + dy), Math.max(0, limite.h - inicio.h));
    return { ...inicio, x, y };
  }
  let esq = inicio.x;
  let topo = inicio.y;
  let dir = inicio.x + inicio.w;
  let base = inicio.y + inicio.h;
  if (alca.includes('w')) esq = Math.min(Math.max(0, esq + dx), dir - minimo);
  if (alca.includes('e')) dir = Math.max(Math.min(limite.w, dir + dx), esq + minimo);
  if (alca.includes('n')) topo = Math.min(Math.max(0, topo + dy), base - minimo);
  if (alca.includes('s')) base = Math.max(Math.min(limite.h, base + dy), topo + minimo);
  return { x: esq, y: topo, w: dir - esq, h: base - topo };
}

/** A starting frame: 80% of the shown picture, inside the preview. */
export function quadroInicial(imagem: Retangulo, limite: { w: number; h: number }): Retangulo {
  const x0 = Math.max(0, imagem.x);
  const y0 = Math.max(0, imagem.y);
  const x1 = Math.min(limite.w, imagem.x + imagem.w);
  const y1 = Math.min(limite.h, imagem.y + imagem.h);
  const w = Math.max(LADO_MINIMO_RECORTE, (x1 - x0) * 0.8);
  const h = Math.max(LADO_MINIMO_RECORTE, (y1 - y0) * 0.8);
  const x = Math.min(Math.max(0, x0 + (x1 - x0 - w) / 2), Math.max(0, limite.w - w));
  const y = Math.min(Math.max(0, y0 + (y1 - y0 - h) / 2), Math.max(0, limite.h - h));
  return { x, y, w: Math.min(w, limite.w), h: Math.min(h, limite.h) };
}

/**
 * The region of the picture's own pixels under the frame: the frame relative to the
 * shown picture, scaled by natural ÷ shown size and clipped to the picture. Null when
 * the frame does not cover the picture at all.
 */
export function recorteEmPixels(
  quadro: Retangulo,
  imagem: Retangulo,
  natural: { largura: number; altura: number },
): Retangulo | null {
  if (imagem.w <= 0 || imagem.h <= 0) return null;
  const rx = natural.largura / imagem.w;
  const ry = natural.altura / imagem.h;
  const x0 = Math.max(0, (quadro.x - imagem.x) * rx);
  const y0 = Math.max(0, (quadro.y - imagem.y) * ry);
  const x1 = Math.min(natural.largura, (quadro.x + quadro.w - imagem.x) * rx);
  const y1 = Math.min(natural.altura, (quadro.y + quadro.h - imagem.y) * ry);
  const x = Math.round(x0);
  const y = Math.round(y0);
  const w = Math.round(x1) - x;
  const h = Math.round(y1) - y;
  if (w < 1 || h < 1) return null;
  return { x, y, w, h };
}

/** URL without its query string (key of the picture cache). */
export function chaveDaUrl(url: string): string {
  return url.split('?')[0].split('#')[0];
}

/** Name of the picture sent: the file's own, else the last URL segment, else "image.jpg". */
export function nomeDaImagem(nomeArquivo: string | undefined | null, urlAtual: string | undefined | null): string {
  if (nomeArquivo && nomeArquivo.trim()) return nomeArquivo.trim();
  const ultimo = urlAtual ? chaveDaUrl(urlAtual).split('/').pop() : '';
  if (ultimo) {
    try {
      return decodeURIComponent(ultimo);
    } catch {
      return ultimo;
    }
  }
  return 'image.jpg';
}
