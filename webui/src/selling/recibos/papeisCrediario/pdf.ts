// Pieces the A4 crediário papers share: page size, millimetres, colours, the
// "CAPTION: value" label and the rendering to bytes.
import type { Content, TDocumentDefinitions } from 'pdfmake/interfaces';
import { A4, carregarPdfMake } from '../davA4';

export { A4 };

/** Millimetres to points. */
export const mm = (n: number) => (n * 72) / 25.4;

export const COR = {
  texto: '#1a1a1a',
  cinza: '#6b6b6b',
  faixa: '#2b2b2b',
  claro: '#f0f0f0',
  borda: '#9a9a9a',
  branco: '#ffffff',
} as const;

/** "CAPTION: value": the caption upper-cased in 6.5 pt bold, the value in 8 pt. */
export function rotulo(legenda: string, valor: string, extra: Record<string, unknown> = {}): Content {
  return { text: [{ text: `${legenda.toUpperCase()}: `, fontSize: 6.5, bold: true }, { text: valor || '—', fontSize: 8 }], ...extra } as Content;
}

/** A caption and a blank line to write on. */
export function campoEmBranco(legenda: string, largura: number, extra: Record<string, unknown> = {}): Content {
  return {
    stack: [
      { text: legenda.toUpperCase(), fontSize: 6.5, bold: true, color: COR.cinza },
      { canvas: [{ type: 'line', x1: 0, y1: 10, x2: largura, y2: 10, lineWidth: 0.5, lineColor: COR.borda }] },
    ],
    ...extra,
  } as Content;
}

/** A block whose content is laid out in a box of fixed width at a fixed place of the page. */
export function caixa(x: number, y: number, largura: number, conteudo: Content[]): Content {
  return {
    absolutePosition: { x, y },
    table: { widths: [largura], body: [[{ stack: conteudo, border: [false, false, false, false] }]] },
    layout: { paddingLeft: () => 0, paddingRight: () => 0, paddingTop: () => 0, paddingBottom: () => 0, hLineWidth: () => 0, vLineWidth: () => 0 },
  } as Content;
}

export const imagemOuNada = (logo: string | null | undefined, lado: number, extra: Record<string, unknown> = {}): Content[] =>
  logo ? [{ image: logo, fit: [lado, lado], ...extra } as Content] : [];

export async function gerarPdf(def: TDocumentDefinitions): Promise<Uint8Array> {
  const pm = await carregarPdfMake();
  const buffer = await pm
    .createPdf({ ...def, defaultStyle: { font: 'Roboto', fontSize: 8, color: COR.texto, ...(def.defaultStyle ?? {}) } })
    .getBuffer();
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
}
