// Picture handling of the picture field: the page-wide cache of pictures by URL, and
// the canvas work of the editor (turning and cutting a region out).
import { chaveDaUrl, recorteEmPixels, tamanhoGirado, type Retangulo } from './geometria';

export interface ImagemEmMao {
  blob: Blob;
  nome: string;
}

const cache = new Map<string, ImagemEmMao>();

export const cacheDeImagens = {
  obter(url: string | null | undefined): ImagemEmMao | undefined {
    return url ? cache.get(chaveDaUrl(url)) : undefined;
  },
  guardar(url: string | null | undefined, imagem: ImagemEmMao): void {
    if (url) cache.set(chaveDaUrl(url), imagem);
  },
  limpar(): void {
    cache.clear();
  },
};

export const QUALIDADE_JPEG = 0.92;

/** Loads a picture element from a URL (object URLs and remote ones). */
export function carregarImagem(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    if (!url.startsWith('blob:') && !url.startsWith('data:')) img.crossOrigin = 'anonymous';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('Não foi possível ler a imagem.'));
    img.src = url;
  });
}

function paraBlob(canvas: HTMLCanvasElement, tipo: string): Promise<Blob> {
  return new Promise((resolve, reject) => {
    try {
      canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('Não foi possível gerar a imagem.'))), tipo, QUALIDADE_JPEG);
    } catch (e) {
      reject(e instanceof Error ? e : new Error(String(e)));
    }
  });
}

/** The picture drawn turned by `graus` about its centre on a canvas of the turned size. */
export function desenharGirada(img: HTMLImageElement, graus: number): HTMLCanvasElement {
  const { largura, altura } = tamanhoGirado(img.naturalWidth, img.naturalHeight, graus);
  const c = document.createElement('canvas');
  c.width = largura;
  c.height = altura;
  const ctx = c.getContext('2d');
  if (!ctx) throw new Error('Canvas indisponível.');
  ctx.translate(largura / 2, altura / 2);
  ctx.rotate((graus * Math.PI) / 180);
  ctx.drawImage(img, -img.naturalWidth / 2, -img.naturalHeight / 2);
  return c;
}

/** A turned picture as a new file of the given type. */
export async function girarImagem(img: HTMLImageElement, graus: number, tipo: string): Promise<Blob> {
  return paraBlob(desenharGirada(img, graus), tipo);
}

/**
 * Cuts the region under the frame out of the picture as shown. A turned picture is
 * turned first, so the frame drawn over the turned preview cuts what the operator saw.
 */
export async function recortarImagem(
  img: HTMLImageElement,
  graus: number,
  quadro: Retangulo,
  mostrada: Retangulo,
  tipo: string,
): Promise<Blob> {
  const girada = graus % 360 === 0 ? null : desenharGirada(img, graus);
  const fonte: CanvasImageSource = girada ?? img;
  const largura = girada ? girada.width : img.naturalWidth;
  const altura = girada ? girada.height : img.naturalHeight;
  const r = recorteEmPixels(quadro, mostrada, { largura, altura });
  if (!r) throw new Error('O recorte está fora da imagem.');
  const c = document.createElement('canvas');
  c.width = r.w;
  c.height = r.h;
  const ctx = c.getContext('2d');
  if (!ctx) throw new Error('Canvas indisponível.');
  ctx.drawImage(fonte, r.x, r.y, r.w, r.h, 0, 0, r.w, r.h);
  return paraBlob(c, tipo);
}

/** The type new pictures keep: the file's own image type, image/jpeg when unknown. */
export function tipoDaImagem(tipo: string | undefined | null): string {
  return tipo && tipo.startsWith('image/') ? tipo : 'image/jpeg';
}
