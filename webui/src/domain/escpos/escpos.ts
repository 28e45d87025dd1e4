// ESC/POS byte streams for the four command sets the terminal supports. Pure: a
// printable document and the printer settings in, the exact bytes out.
import type { Bloco, BlocoImagem, DocumentoImpresso } from './documento';
import { glifo } from './fonteFaixa';

export type ModeloImpressora = 'epson' | 'bematech' | 'elgin' | 'daruma';
export type PaginaCodigo = 'CP437' | 'CP850' | 'CP860' | 'CP1252' | 'CP858';

export type ConfigEscPos = {
  modelo: ModeloImpressora;
  pagina: PaginaCodigo;
  /** Characters per line. */
  colunas: number;
  /** Line feeds after each copy. */
  pular: number;
  /** Cut after each copy. */
  cortar: boolean;
};

const ESC = 27;
const GS = 29;
const LF = 10;

/** Any text that is not one of the four names prints with the epson commands. */
export function normalizarModelo(valor: string | null | undefined): ModeloImpressora {
  const v = (valor ?? '').trim().toLowerCase();
  return v === 'bematech' || v === 'elgin' || v === 'daruma' ? v : 'epson';
}

/** "CP850", "cp850", "pc850" and "850" all name CP850; anything else is CP850. */
export function normalizarPagina(valor: string | null | undefined): PaginaCodigo {
  const m = /^(?:CP|PC)?(437|850|860|1252|858)$/.exec((valor ?? '').trim().toUpperCase());
  return m ? (`CP${m[1]}` as PaginaCodigo) : 'CP850';
}

export function configEscPos(p: {
  modelo?: string | null;
  pagina?: string | null;
  colunas?: number | null;
  pular?: number | null;
  cortar?: boolean | null;
}): ConfigEscPos {
  const colunas = Math.trunc(Number(p.colunas));
  const pular = Math.trunc(Number(p.pular));
  return {
    modelo: normalizarModelo(p.modelo),
    pagina: normalizarPagina(p.pagina),
    colunas: Number.isFinite(colunas) && colunas > 0 ? colunas : 48,
    pular: Number.isFinite(pular) && pular >= 0 ? pular : 3,
    cortar: p.cortar ?? true,
  };
}

// --- command sets ----------------------------------------------------------------

type Comandos = {
  negritoLiga: number[];
  negritoDesliga: number[];
  duploLiga: number[];
  duploDesliga: number[];
  inversoLiga: number[];
  inversoDesliga: number[];
  corte: number[];
  alinhar: (a: 0 | 1 | 2) => number[];
  gaveta: number[];
  qrcode: (dados: number[]) => number[];
  codigoBarras: (dados: number[]) => number[];
  /** ESC t numbers; a page missing here gets the CP850 number; null = never sent. */
  paginas: Partial<Record<PaginaCodigo, number>> | null;
  /** Double size doubles the character width, so the line holds half as many. */
  duploDivideLargura: boolean;
};

const TAMANHO_QR = 4;
const NIVEL_QR = 1;

function qrEpson(d: number[]): number[] {
  const n = d.length + 3;
  return [
    ...[GS, 40, 107, 4, 0, 49, 65, 50, 0],
    ...[GS, 40, 107, 3, 0, 49, 67, TAMANHO_QR],
    ...[GS, 40, 107, 3, 0, 49, 69, 48 + NIVEL_QR],
    ...[GS, 40, 107, n & 0xff, (n >> 8) & 0xff, 49, 80, 48, ...d],
    ...[GS, 40, 107, 3, 0, 49, 81, 48],
  ];
}

function qrBematech(d: number[]): number[] {
  return [GS, 107, 81, NIVEL_QR, TAMANHO_QR * 2, 0, 1, d.length & 0xff, (d.length >> 8) & 0xff, ...d];
}

const PREFIXO_BARRAS = [GS, 72, 2, GS, 104, 80, GS, 119, 2, GS, 107, 73];

// CODE128 with function B: the length byte counts every byte that follows it, so on
// epson it includes the "{B" code-set selector (without it the last two characters
// of the data would print as text after the barcode).
const barrasEpson = (d: number[]) => [...PREFIXO_BARRAS, (d.length + 2) & 0xff, 123, 66, ...d];
const barrasBematech = (d: number[]) => [...PREFIXO_BARRAS, d.length & 0xff, ...d];

const bematech: Comandos = {
  negritoLiga: [ESC, 69],
  negritoDesliga: [ESC, 70],
  duploLiga: [ESC, 87, 1, ESC, 100, 1],
  duploDesliga: [ESC, 87, 0, ESC, 100, 0],
  inversoLiga: [],
  inversoDesliga: [],
  corte: [ESC, 109],
  alinhar: (a) => [ESC, 97, a],
  gaveta: [ESC, 118, 200],
  qrcode: qrBematech,
  codigoBarras: barrasBematech,
  paginas: { CP437: 3, CP850: 2, CP860: 4 },
  duploDivideLargura: true,
};

const COMANDOS: Record<ModeloImpressora, Comandos> = {
  epson: {
    negritoLiga: [ESC, 69, 1],
    negritoDesliga: [ESC, 69, 0],
    duploLiga: [GS, 33, 1],
    duploDesliga: [GS, 33, 0],
    inversoLiga: [GS, 66, 1],
    inversoDesliga: [GS, 66, 0],
    corte: [GS, 86, 1],
    alinhar: (a) => [ESC, 97, a],
    gaveta: [ESC, 112, 0, 50, 200],
    qrcode: qrEpson,
    codigoBarras: barrasEpson,
    paginas: { CP437: 0, CP850: 2, CP860: 3, CP1252: 16, CP858: 19 },
    duploDivideLargura: false,
  },
  bematech,
  elgin: { ...bematech, gaveta: [ESC, 118, 110, 200] },
  daruma: {
    negritoLiga: [ESC, 69],
    negritoDesliga: [ESC, 70],
    duploLiga: [ESC, 119, 1],
    duploDesliga: [ESC, 119, 0],
    inversoLiga: [],
    inversoDesliga: [],
    corte: [ESC, 109],
    alinhar: (a) => [ESC, 106, a],
    gaveta: [ESC, 112],
    qrcode: qrEpson,
    codigoBarras: (d) => [ESC, 98, 5, 2, 80, 1, ...d, 0],
    paginas: null,
    duploDivideLargura: true,
  },
};

export function comandosDe(modelo: ModeloImpressora): Readonly<Comandos> {
  return COMANDOS[modelo];
}

// --- characters ------------------------------------------------------------------

// Accented letters and box characters go out as their code page 850 bytes whatever
// page was selected; the printers in the field are set up for it.
const CP850: Record<string, number> = {
  á: 160, é: 130, í: 161, ó: 162, ú: 163, Á: 181, É: 144, Í: 214, Ó: 224, Ú: 233,
  â: 131, ê: 136, î: 140, ô: 147, û: 150, Â: 182, Ê: 210, Ô: 226,
  ã: 198, õ: 228, Ã: 199, Õ: 229, à: 133, À: 183, ç: 135, Ç: 128,
  ü: 129, Ü: 154, ñ: 164, Ñ: 165, º: 167, ª: 166, '°': 248, '·': 250,
  '═': 205, '─': 196, '█': 219, '▄': 220, '▀': 223,
};

const TROCAS: Record<string, number> = { '—': 45, '–': 45, '“': 34, '”': 34, '‘': 39, '’': 39 };

/** One byte per character of the text (see the table above); unknown characters become "?". */
export function converterTexto(texto: string): number[] {
  const saida: number[] = [];
  for (const c of texto.normalize('NFC')) {
    const cp = c.codePointAt(0)!;
    if (cp < 128) saida.push(cp);
    else saida.push(CP850[c] ?? TROCAS[c] ?? 63);
  }
  return saida;
}

/** Text measured and cut in characters (code points), as the printer counts them. */
const chars = (t: string): string[] => [...t.normalize('NFC')];
const tamanho = (t: string) => chars(t).length;
const cortar = (t: string, n: number) => chars(t).slice(0, Math.max(0, n)).join('');

/**
 * Word wrap of one paragraph: words longer than the width are cut into width-long
 * pieces; an empty paragraph still gives one (empty) line.
 */
export function quebrarParagrafo(paragrafo: string, largura: number): string[] {
  const w = Math.max(1, largura);
  const linhas: string[] = [];
  let atual: string[] = [];
  for (const palavra of paragrafo.split(/[ \t]+/).filter(Boolean)) {
    let p = chars(palavra);
    if (atual.length > 0 && atual.length + 1 + p.length <= w) {
      atual.push(' ', ...p);
      continue;
    }
    if (atual.length > 0) linhas.push(atual.join(''));
    atual = [];
    while (p.length > w) {
      linhas.push(p.slice(0, w).join(''));
      p = p.slice(w);
    }
    atual = p;
  }
  if (atual.length > 0 || linhas.length === 0) linhas.push(atual.join(''));
  return linhas;
}

/** Paragraphs at line breaks, each wrapped. */
export function quebrarTexto(texto: string, largura: number): string[] {
  return texto.split(/\r?\n/).flatMap((p) => quebrarParagrafo(p, largura));
}

/** Label at the left and value at the right; a label that does not fit is cut and followed by one space. */
export function linhaDePar(rotulo: string, valor: string, largura: number): string {
  const r = tamanho(rotulo);
  const v = tamanho(valor);
  if (r + 1 + v <= largura) return rotulo + ' '.repeat(largura - r - v) + valor;
  return cortar(rotulo, largura - v - 1) + ' ' + valor;
}

// --- blocks ----------------------------------------------------------------------

const ALINHAMENTO = { esquerda: 0, centro: 1, direita: 2 } as const;

function larguraDupla(cfg: ConfigEscPos): number {
  return COMANDOS[cfg.modelo].duploDivideLargura ? Math.floor(cfg.colunas / 2) : cfg.colunas;
}

function linha(saida: number[], t: string) {
  saida.push(...converterTexto(t), LF);
}

/** GS v 0 raster: `larguraBytes` × 8 dots by `altura` rows. */
function raster(larguraBytes: number, altura: number, bits: Uint8Array): number[] {
  const saida = [GS, 118, 48, 0, larguraBytes & 0xff, (larguraBytes >> 8) & 0xff, altura & 0xff, (altura >> 8) & 0xff];
  anexar(saida, bits);
  return saida;
}

// Pictures run to thousands of bytes: appended one by one, not spread as arguments.
function anexar(destino: number[], origem: ArrayLike<number>) {
  for (let i = 0; i < origem.length; i++) destino.push(origem[i]);
}

const ALTURA_FAIXA = 33;
const MARGEM_FAIXA = 8;

/** The band as a 1-bit picture: black band, text in white, 8 white rows under it. */
export function imagemDaFaixa(textoFaixa: string, colunas: number): BlocoImagem {
  const pontos = colunas * 12;
  const larguraBytes = Math.ceil(pontos / 8);
  const altura = ALTURA_FAIXA + MARGEM_FAIXA;
  const bits = new Uint8Array(larguraBytes * altura);
  const pinta = (x: number, y: number, preto: boolean) => {
    if (x < 0 || x >= pontos || y < 0 || y >= altura) return;
    const i = y * larguraBytes + (x >> 3);
    const m = 0x80 >> (x & 7);
    bits[i] = preto ? bits[i] | m : bits[i] & ~m;
  };
  for (let y = 0; y < ALTURA_FAIXA; y++) for (let x = 0; x < pontos; x++) pinta(x, y, true);

  const letras = chars(textoFaixa.toUpperCase());
  const larguraTexto = (escala: number) => (letras.length > 0 ? (letras.length * 6 - 1) * escala : 0);
  const escala = larguraTexto(3) <= pontos - 16 ? 3 : 2;
  const x0 = Math.floor((pontos - larguraTexto(escala)) / 2);
  const y0 = Math.floor((ALTURA_FAIXA - 7 * escala) / 2);
  letras.forEach((c, k) => {
    const g = glifo(c);
    if (!g) return;
    const xc = x0 + k * 6 * escala;
    g.forEach((mascara, gy) => {
      for (let gx = 0; gx < 5; gx++) {
        if (!(mascara & (0x10 >> gx))) continue;
        for (let dy = 0; dy < escala; dy++)
          for (let dx = 0; dx < escala; dx++) pinta(xc + gx * escala + dx, y0 + gy * escala + dy, false);
      }
    });
  });
  return { tipo: 'imagem', larguraBytes, altura, bits };
}

/** The bytes of one block. */
export function codificarBloco(bloco: Bloco, cfg: ConfigEscPos): number[] {
  const c = COMANDOS[cfg.modelo];
  const w = cfg.colunas;
  const saida: number[] = [];
  switch (bloco.tipo) {
    case 'texto': {
      const alinhamento = bloco.alinhamento ?? 'esquerda';
      const metade = larguraDupla(cfg);
      const dupla = bloco.destaque === true && !/[\r\n]/.test(bloco.texto) && tamanho(bloco.texto) <= metade;
      saida.push(...c.alinhar(ALINHAMENTO[alinhamento] ?? 0));
      if (bloco.destaque) saida.push(...c.negritoLiga);
      if (dupla) saida.push(...c.duploLiga);
      for (const l of quebrarTexto(bloco.texto, dupla ? metade : w)) linha(saida, l);
      if (dupla) saida.push(...c.duploDesliga);
      if (bloco.destaque) saida.push(...c.negritoDesliga);
      if (alinhamento !== 'esquerda') saida.push(...c.alinhar(0));
      return saida;
    }
    case 'linha':
      linha(saida, bloco.texto);
      return saida;
    case 'par': {
      const grande = bloco.destaque === 'grande';
      if (bloco.destaque) saida.push(...c.negritoLiga);
      if (grande) saida.push(...c.duploLiga);
      linha(saida, linhaDePar(bloco.rotulo, bloco.valor, grande ? larguraDupla(cfg) : w));
      if (grande) saida.push(...c.duploDesliga);
      if (bloco.destaque) saida.push(...c.negritoDesliga);
      return saida;
    }
    case 'item': {
      saida.push(...c.negritoLiga);
      for (const l of quebrarTexto(`${bloco.codigo} - ${bloco.descricao}`, w)) linha(saida, l);
      saida.push(...c.negritoDesliga);
      const esquerda = `  ${bloco.detalhe}`;
      if (bloco.total === '') {
        linha(saida, cortar(esquerda, w));
      } else {
        const l = linhaDePar(esquerda, bloco.total, w);
        const corte = tamanho(l) - tamanho(bloco.total);
        saida.push(...converterTexto(cortar(l, corte)), ...c.negritoLiga, ...converterTexto(bloco.total), ...c.negritoDesliga, LF);
      }
      return saida;
    }
    case 'separador': {
      const ch = chars(bloco.caractere ?? '-')[0] ?? '-';
      linha(saida, ch.repeat(w));
      return saida;
    }
    case 'espaco': {
      const n = Math.max(0, Math.trunc(bloco.linhas ?? 1));
      for (let i = 0; i < n; i++) saida.push(LF);
      return saida;
    }
    case 'faixa': {
      const img = imagemDaFaixa(bloco.texto, w);
      return raster(img.larguraBytes, img.altura, img.bits);
    }
    case 'imagem':
      return raster(bloco.larguraBytes, bloco.altura, bloco.bits);
    case 'qrcode':
      return [...c.alinhar(1), ...c.qrcode(converterTexto(bloco.dados)), LF, ...c.alinhar(0)];
    case 'codigoBarras':
      return [...c.alinhar(1), ...c.codigoBarras(converterTexto(bloco.dados)), LF, ...c.alinhar(0)];
    case 'gaveta':
      return [...c.gaveta];
  }
}

export type OpcoesCodificacao = {
  /** Copies (default 1, at least 1). */
  vias?: number;
  /** Overrides the settings' cut. */
  cortar?: boolean;
  /** The "Impresso em … por …" line printed centred after the blocks. */
  carimbo?: string | null;
};

export function somenteGaveta(doc: DocumentoImpresso): boolean {
  return doc.blocos.every((b) => b.tipo === 'gaveta');
}

/** The whole byte stream of a document: initialise and code page once, then each copy. */
export function codificarDocumento(doc: DocumentoImpresso, cfg: ConfigEscPos, opcoes: OpcoesCodificacao = {}): Uint8Array {
  const c = COMANDOS[cfg.modelo];
  const saida: number[] = [ESC, 64];
  if (c.paginas) saida.push(ESC, 116, c.paginas[cfg.pagina] ?? c.paginas.CP850 ?? 0);
  const gaveta = somenteGaveta(doc);
  const blocos: Bloco[] = [...doc.blocos];
  if (!gaveta && opcoes.carimbo) blocos.push({ tipo: 'texto', texto: opcoes.carimbo, alinhamento: 'centro' });
  const corpo: number[] = [];
  for (const b of blocos) anexar(corpo, codificarBloco(b, cfg));
  const vias = Math.max(1, Math.trunc(opcoes.vias ?? 1) || 1);
  const corta = !gaveta && (opcoes.cortar ?? cfg.cortar);
  for (let i = 0; i < vias; i++) {
    anexar(saida, corpo);
    for (let k = 0; k < cfg.pular; k++) saida.push(LF);
    if (corta) saida.push(...c.corte);
  }
  return Uint8Array.from(saida);
}
