// The company logo for paper: a PNG/JPEG data URL for the A4 PDF and a 1-bit raster
// for the thermal header. Decoding happens in the page (ImageBitmap + canvas).
import type { BlocoImagem } from '../../domain/escpos';

export type TipoImagem = 'png' | 'jpg';

export function tipoDaImagem(bytes: Uint8Array): TipoImagem | undefined {
  if (bytes.length >= 4 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) return 'png';
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'jpg';
  return undefined;
}

export function base64ParaBytes(b64: string): Uint8Array {
  const bin = atob(b64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

function bytesParaBase64(bytes: Uint8Array): string {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

/**
 * RGBA pixels to a 1-bit raster as wide as the printed line (`colunas` × 12 dots),
 * the picture centred. Transparent pixels count as paper; a pixel is black when its
 * luminance over white is below half.
 */
export function rasterizarLogo(rgba: ArrayLike<number>, largura: number, altura: number, colunas: number): BlocoImagem {
  const pontos = colunas * 12;
  const larguraBytes = Math.ceil(pontos / 8);
  const bits = new Uint8Array(larguraBytes * altura);
  const x0 = Math.max(0, Math.floor((pontos - largura) / 2));
  for (let y = 0; y < altura; y++) {
    for (let x = 0; x < largura && x0 + x < pontos; x++) {
      const i = (y * largura + x) * 4;
      const lum = 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
      const sobreBranco = 255 - (rgba[i + 3] / 255) * (255 - lum);
      if (sobreBranco < 128) {
        const px = x0 + x;
        bits[y * larguraBytes + (px >> 3)] |= 0x80 >> (px & 7);
      }
    }
  }
  return { tipo: 'imagem', larguraBytes, altura, bits };
}

/** Largest size inside the box keeping the proportions, never enlarged. */
export function caberEm(largura: number, altura: number, maxL: number, maxA: number): { largura: number; altura: number } {
  const escala = Math.min(1, maxL / largura, maxA / altura);
  return { largura: Math.max(1, Math.round(largura * escala)), altura: Math.max(1, Math.round(altura * escala)) };
}

type Tela = { getContext(tipo: '2d'): CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null };

function novaTela(largura: number, altura: number): (Tela & { width: number; height: number }) | undefined {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(largura, altura) as unknown as Tela & { width: number; height: number };
  if (typeof document !== 'undefined') {
    const c = document.createElement('canvas');
    c.width = largura;
    c.height = altura;
    return c;
  }
  return undefined;
}

async function desenhar(bytes: Uint8Array, maxL: number, maxA: number) {
  if (typeof createImageBitmap === 'undefined') throw new Error('sem decodificador de imagem');
  const bitmap = await createImageBitmap(new Blob([bytes as BlobPart]));
  try {
    const { largura, altura } = caberEm(bitmap.width, bitmap.height, maxL, maxA);
    const tela = novaTela(largura, altura);
    const ctx = tela?.getContext('2d');
    if (!tela || !ctx) throw new Error('sem canvas');
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, largura, altura);
    ctx.drawImage(bitmap, 0, 0, largura, altura);
    return { tela, ctx, largura, altura };
  } finally {
    bitmap.close?.();
  }
}

/** The logo for the thermal header: at most two thirds of the line wide and 120 dots high. */
export async function logoTermico(bytes: Uint8Array, colunas: number): Promise<BlocoImagem> {
  const { ctx, largura, altura } = await desenhar(bytes, Math.floor((colunas * 12 * 2) / 3), 120);
  return rasterizarLogo(ctx.getImageData(0, 0, largura, altura).data, largura, altura, colunas);
}

/** The logo as a data URL pdfmake accepts: PNG and JPEG as they are, anything else converted to PNG. */
export async function logoParaPdf(bytes: Uint8Array): Promise<string> {
  const tipo = tipoDaImagem(bytes);
  if (tipo) return `data:image/${tipo === 'png' ? 'png' : 'jpeg'};base64,${bytesParaBase64(bytes)}`;
  const { tela } = await desenhar(bytes, 512, 512);
  if ('convertToBlob' in tela) {
    const blob = await (tela as unknown as OffscreenCanvas).convertToBlob({ type: 'image/png' });
    return `data:image/png;base64,${bytesParaBase64(new Uint8Array(await blob.arrayBuffer()))}`;
  }
  return (tela as HTMLCanvasElement).toDataURL('image/png');
}
