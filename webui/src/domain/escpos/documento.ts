// The printable document: a title (used in logs) and the blocks printed in order.
// Every screen that prints builds one of these; `codificarDocumento` turns it into
// the byte stream of the configured receipt printer.

export type Alinhamento = 'esquerda' | 'centro' | 'direita';

export type BlocoTexto = { tipo: 'texto'; texto: string; alinhamento?: Alinhamento; destaque?: boolean };
export type BlocoLinha = { tipo: 'linha'; texto: string };
export type BlocoPar = { tipo: 'par'; rotulo: string; valor: string; destaque?: boolean | 'grande' };
export type BlocoFaixa = { tipo: 'faixa'; texto: string };
export type BlocoSeparador = { tipo: 'separador'; caractere?: string };
export type BlocoEspaco = { tipo: 'espaco'; linhas?: number };
export type BlocoItem = { tipo: 'item'; codigo: string; descricao: string; detalhe: string; total: string };
export type BlocoGaveta = { tipo: 'gaveta' };
export type BlocoQrCode = { tipo: 'qrcode'; dados: string };
export type BlocoCodigoBarras = { tipo: 'codigoBarras'; dados: string };
/**
 * A 1-bit picture (the company logo): `larguraBytes` × 8 dots wide, `altura` rows,
 * rows packed most significant bit first, 1 = black.
 */
export type BlocoImagem = { tipo: 'imagem'; larguraBytes: number; altura: number; bits: Uint8Array };

export type Bloco =
  | BlocoTexto
  | BlocoLinha
  | BlocoPar
  | BlocoFaixa
  | BlocoSeparador
  | BlocoEspaco
  | BlocoItem
  | BlocoGaveta
  | BlocoQrCode
  | BlocoCodigoBarras
  | BlocoImagem;

export type DocumentoImpresso = { titulo: string; blocos: Bloco[] };

/** A centred title: bold, and double size when it fits. */
export const titulo = (texto: string): BlocoTexto => ({ tipo: 'texto', texto, alinhamento: 'centro', destaque: true });
export const centro = (texto: string, destaque = false): BlocoTexto => ({ tipo: 'texto', texto, alinhamento: 'centro', destaque });
export const texto = (t: string, alinhamento: Alinhamento = 'esquerda', destaque = false): BlocoTexto => ({
  tipo: 'texto',
  texto: t,
  alinhamento,
  destaque,
});
export const par = (rotulo: string, valor: string, destaque: boolean | 'grande' = false): BlocoPar => ({ tipo: 'par', rotulo, valor, destaque });
export const separador = (caractere = '-'): BlocoSeparador => ({ tipo: 'separador', caractere });
export const espaco = (linhas = 1): BlocoEspaco => ({ tipo: 'espaco', linhas });
export const faixa = (t: string): BlocoFaixa => ({ tipo: 'faixa', texto: t });
