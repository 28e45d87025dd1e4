import { describe, expect, test } from 'vitest';
import type { Bloco, DocumentoImpresso } from './documento';
import {
  codificarBloco,
  codificarDocumento,
  configEscPos,
  converterTexto,
  imagemDaFaixa,
  linhaDePar,
  normalizarModelo,
  normalizarPagina,
  quebrarTexto,
  type ConfigEscPos,
  type ModeloImpressora,
} from './escpos';

const ESC = 27;
const GS = 29;
const LF = 10;
const b = (s: string) => [...s].map((c) => c.charCodeAt(0));

const cfg = (modelo: ModeloImpressora, extra: Partial<ConfigEscPos> = {}): ConfigEscPos => ({
  modelo,
  pagina: 'CP850',
  colunas: 48,
  pular: 3,
  cortar: true,
  ...extra,
});

describe('character conversion', () => {
  test.each([
    ['AÇÃO', [65, 128, 199, 79]],
    ['—', [45]],
    ['–', [45]],
    ['€', [63]],
    ['“x”', [34, 120, 34]],
    ['‘y’', [39, 121, 39]],
    ['áéíóú', [160, 130, 161, 162, 163]],
    ['ÁÉÍÓÚ', [181, 144, 214, 224, 233]],
    ['âêîôûÂÊÔ', [131, 136, 140, 147, 150, 182, 210, 226]],
    ['ãõÃÕàÀçÇüÜñÑ', [198, 228, 199, 229, 133, 183, 135, 128, 129, 154, 164, 165]],
    ['ºª°·', [167, 166, 248, 250]],
    ['═─█▄▀', [205, 196, 219, 220, 223]],
    ['Î', [63]], // not in the table
    ['😀', [63]], // one character, one byte
    ['a\u0301', [160]], // decomposed accent composed first
  ])('%s', (texto, bytes) => {
    expect(converterTexto(texto)).toEqual(bytes);
  });
});

describe('settings', () => {
  test.each([
    ['epson', 'epson'],
    ['BEMATECH', 'bematech'],
    [' Elgin ', 'elgin'],
    ['daruma', 'daruma'],
    ['star', 'epson'],
    ['', 'epson'],
    [undefined, 'epson'],
  ])('model %s → %s', (v, m) => expect(normalizarModelo(v)).toBe(m));

  test.each([
    ['pc850', 'CP850'],
    ['CP437', 'CP437'],
    ['pc860', 'CP860'],
    ['cp1252', 'CP1252'],
    ['Cp858', 'CP858'],
    ['pcUTF8', 'CP850'],
    ['pc852', 'CP850'],
    [null, 'CP850'],
  ])('code page %s → %s', (v, p) => expect(normalizarPagina(v)).toBe(p));

  test('unusable numbers fall back to the defaults', () => {
    expect(configEscPos({ colunas: 0, pular: -1 })).toMatchObject({ colunas: 48, pular: 3, cortar: true });
    expect(configEscPos({ colunas: 42.9, pular: 0, cortar: false })).toMatchObject({ colunas: 42, pular: 0, cortar: false });
  });
});

describe('initialise and code page', () => {
  const vazio: DocumentoImpresso = { titulo: 't', blocos: [{ tipo: 'gaveta' }] };
  test.each([
    ['epson', 'CP437', [ESC, 64, ESC, 116, 0]],
    ['epson', 'CP850', [ESC, 64, ESC, 116, 2]],
    ['epson', 'CP860', [ESC, 64, ESC, 116, 3]],
    ['epson', 'CP1252', [ESC, 64, ESC, 116, 16]],
    ['epson', 'CP858', [ESC, 64, ESC, 116, 19]],
    ['bematech', 'CP437', [ESC, 64, ESC, 116, 3]],
    ['bematech', 'CP850', [ESC, 64, ESC, 116, 2]],
    ['bematech', 'CP860', [ESC, 64, ESC, 116, 4]],
    ['bematech', 'CP1252', [ESC, 64, ESC, 116, 2]],
    ['elgin', 'CP858', [ESC, 64, ESC, 116, 2]],
    ['elgin', 'CP860', [ESC, 64, ESC, 116, 4]],
    ['daruma', 'CP860', [ESC, 64]],
  ] as const)('%s %s', (modelo, pagina, inicio) => {
    const bytes = [...codificarDocumento(vazio, cfg(modelo, { pagina, pular: 0 }))];
    expect(bytes).toEqual([...inicio, ...codificarBloco({ tipo: 'gaveta' }, cfg(modelo))]);
  });
});

// Exact bytes of each block in each command set (48 columns).
describe('blocks', () => {
  const boldE = { on: [ESC, 69, 1], off: [ESC, 69, 0] };
  const boldB = { on: [ESC, 69], off: [ESC, 70] };
  const dblE = { on: [GS, 33, 1], off: [GS, 33, 0] };
  const dblB = { on: [ESC, 87, 1, ESC, 100, 1], off: [ESC, 87, 0, ESC, 100, 0] };
  const dblD = { on: [ESC, 119, 1], off: [ESC, 119, 0] };
  const al = (m: ModeloImpressora, n: number) => (m === 'daruma' ? [ESC, 106, n] : [ESC, 97, n]);
  const bold = (m: ModeloImpressora) => (m === 'epson' ? boldE : boldB);
  const dbl = (m: ModeloImpressora) => (m === 'epson' ? dblE : m === 'daruma' ? dblD : dblB);
  const modelos: ModeloImpressora[] = ['epson', 'bematech', 'elgin', 'daruma'];

  type Caso = [string, Bloco, (m: ModeloImpressora) => number[]];
  const casos: Caso[] = [
    ['plain left text', { tipo: 'texto', texto: 'Olá' }, (m) => [...al(m, 0), 79, 108, 160, LF]],
    ['right text', { tipo: 'texto', texto: 'x', alinhamento: 'direita' }, (m) => [...al(m, 2), 120, LF, ...al(m, 0)]],
    [
      'short title: bold and double size everywhere',
      { tipo: 'texto', texto: 'VENDA', alinhamento: 'centro', destaque: true },
      (m) => [...al(m, 1), ...bold(m).on, ...dbl(m).on, ...b('VENDA'), LF, ...dbl(m).off, ...bold(m).off, ...al(m, 0)],
    ],
    [
      'title of 30 characters: double only where it does not halve the width',
      { tipo: 'texto', texto: 'DOCUMENTO AUXILIAR DE VENDA 12', alinhamento: 'centro', destaque: true },
      (m) =>
        m === 'epson'
          ? [...al(m, 1), ...bold(m).on, ...dbl(m).on, ...b('DOCUMENTO AUXILIAR DE VENDA 12'), LF, ...dbl(m).off, ...bold(m).off, ...al(m, 0)]
          : [...al(m, 1), ...bold(m).on, ...b('DOCUMENTO AUXILIAR DE VENDA 12'), LF, ...bold(m).off, ...al(m, 0)],
    ],
    ['two paragraphs', { tipo: 'texto', texto: 'a\n\nb' }, (m) => [...al(m, 0), 97, LF, LF, 98, LF]],
    ['raw line', { tipo: 'linha', texto: '  x  ' }, () => [...b('  x  '), LF]],
    ['pair', { tipo: 'par', rotulo: 'A', valor: 'B' }, () => [...b('A' + ' '.repeat(46) + 'B'), LF]],
    ['bold pair', { tipo: 'par', rotulo: 'A', valor: 'B', destaque: true }, (m) => [...bold(m).on, ...b('A' + ' '.repeat(46) + 'B'), LF, ...bold(m).off]],
    [
      'large pair uses half the line where double size halves it',
      { tipo: 'par', rotulo: 'FALTA', valor: '9', destaque: 'grande' },
      (m) => [...bold(m).on, ...dbl(m).on, ...b('FALTA' + ' '.repeat(m === 'epson' ? 42 : 18) + '9'), LF, ...dbl(m).off, ...bold(m).off],
    ],
    [
      'item',
      { tipo: 'item', codigo: '7', descricao: 'CAFÉ', detalhe: '2 x 5,00', total: '10,00' },
      (m) => [
        ...bold(m).on,
        ...b('7 - CAF'),
        144,
        LF,
        ...bold(m).off,
        ...b('  2 x 5,00' + ' '.repeat(33)),
        ...bold(m).on,
        ...b('10,00'),
        ...bold(m).off,
        LF,
      ],
    ],
    [
      'item without values',
      { tipo: 'item', codigo: '7', descricao: 'X', detalhe: '2 UN', total: '' },
      (m) => [...bold(m).on, ...b('7 - X'), LF, ...bold(m).off, ...b('  2 UN'), LF],
    ],
    ['separator', { tipo: 'separador' }, () => [...b('-'.repeat(48)), LF]],
    ['double-line separator', { tipo: 'separador', caractere: '═' }, () => [...Array(48).fill(205), LF]],
    ['space', { tipo: 'espaco', linhas: 2 }, () => [LF, LF]],
    ['space default', { tipo: 'espaco' }, () => [LF]],
    [
      'drawer',
      { tipo: 'gaveta' },
      (m) => ({ epson: [ESC, 112, 0, 50, 200], bematech: [ESC, 118, 200], elgin: [ESC, 118, 110, 200], daruma: [ESC, 112] })[m],
    ],
    [
      'QR code',
      { tipo: 'qrcode', dados: 'AB' },
      (m) =>
        m === 'bematech' || m === 'elgin'
          ? [...al(m, 1), GS, 107, 81, 1, 8, 0, 1, 2, 0, 65, 66, LF, ...al(m, 0)]
          : [
              ...al(m, 1),
              ...[GS, 40, 107, 4, 0, 49, 65, 50, 0],
              ...[GS, 40, 107, 3, 0, 49, 67, 4],
              ...[GS, 40, 107, 3, 0, 49, 69, 49],
              ...[GS, 40, 107, 5, 0, 49, 80, 48, 65, 66],
              ...[GS, 40, 107, 3, 0, 49, 81, 48],
              LF,
              ...al(m, 0),
            ],
    ],
    [
      'barcode',
      { tipo: 'codigoBarras', dados: '00100123' },
      (m) => {
        const pre = [GS, 72, 2, GS, 104, 80, GS, 119, 2, GS, 107, 73];
        const cmd =
          m === 'epson'
            ? [...pre, 10, 123, 66, ...b('00100123')]
            : m === 'daruma'
              ? [ESC, 98, 5, 2, 80, 1, ...b('00100123'), 0]
              : [...pre, 8, ...b('00100123')];
        return [...al(m, 1), ...cmd, LF, ...al(m, 0)];
      },
    ],
  ];

  for (const [nome, bloco, esperado] of casos)
    test.each(modelos)(`${nome} (%s)`, (m) => {
      expect(codificarBloco(bloco, cfg(m))).toEqual(esperado(m));
    });

  test('QR length bytes carry past 255 (epson: data + 3, low byte first)', () => {
    const dados = 'x'.repeat(300);
    const bytes = codificarBloco({ tipo: 'qrcode', dados }, cfg('epson'));
    const i = bytes.findIndex((_, k) => bytes[k] === GS && bytes[k + 5] === 49 && bytes[k + 6] === 80);
    expect(bytes.slice(i, i + 8)).toEqual([GS, 40, 107, 303 & 0xff, 1, 49, 80, 48]);
    const bem = codificarBloco({ tipo: 'qrcode', dados }, cfg('bematech'));
    expect(bem.slice(3, 12)).toEqual([GS, 107, 81, 1, 8, 0, 1, 300 & 0xff, 1]);
  });
});

describe('layout rules', () => {
  test('48 columns: "Total da Venda" and R$ 1.234,56 have 23 spaces between them', () => {
    expect(linhaDePar('Total da Venda', 'R$ 1.234,56', 48)).toBe('Total da Venda' + ' '.repeat(23) + 'R$ 1.234,56');
  });

  test('a label too long for the line is cut and followed by one space', () => {
    const l = linhaDePar('X'.repeat(50), 'R$ 10,00', 48);
    expect(l).toBe('X'.repeat(39) + ' R$ 10,00');
    expect(l.length).toBe(48);
  });

  test('a 60-character word in 48 columns prints as 48 and then 12', () => {
    expect(quebrarTexto('a'.repeat(60), 48)).toEqual(['a'.repeat(48), 'a'.repeat(12)]);
  });

  test.each([
    ['um dois tres', 7, ['um dois', 'tres']],
    ['um  dois', 20, ['um dois']],
    ['', 10, ['']],
    ['ab cdefghij k', 4, ['ab', 'cdef', 'ghij', 'k']],
    ['ação ação', 4, ['ação', 'ação']],
  ])('wrap %j at %i', (t, w, linhas) => {
    expect(quebrarTexto(t, w)).toEqual(linhas);
  });

  test('a title longer than half the width on bematech prints bold but not double size', () => {
    const bytes = codificarBloco({ tipo: 'texto', texto: 'X'.repeat(25), alinhamento: 'centro', destaque: true }, cfg('bematech'));
    expect(bytes).toEqual([ESC, 97, 1, ESC, 69, ...b('X'.repeat(25)), LF, ESC, 70, ESC, 97, 0]);
  });

  test('a highlighted text too long for the double width wraps in bold, without double size', () => {
    const bytes = codificarBloco({ tipo: 'texto', texto: 'AB', destaque: true }, cfg('epson', { colunas: 1 }));
    // does not fit in one column: bold, wrapped, no double size
    expect(bytes).toEqual([ESC, 97, 0, ESC, 69, 1, 65, LF, 66, LF, ESC, 69, 0]);
  });
});

describe('documents', () => {
  const agora = 'Impresso em 01/02/2026 10:00 por ANA';

  test('only a drawer block: no stamp line and no cut', () => {
    const bytes = [...codificarDocumento({ titulo: 'abrir gaveta', blocos: [{ tipo: 'gaveta' }] }, cfg('epson'), { carimbo: agora })];
    expect(bytes).toEqual([ESC, 64, ESC, 116, 2, ESC, 112, 0, 50, 200, LF, LF, LF]);
  });

  test('three copies with 3 feeds repeat blocks, feeds and cut after a single initialise', () => {
    const doc: DocumentoImpresso = { titulo: 't', blocos: [{ tipo: 'linha', texto: 'OI' }] };
    const bytes = [...codificarDocumento(doc, cfg('bematech', { pular: 3 }), { vias: 3, carimbo: 'X' })];
    const via = [...b('OI'), LF, ESC, 97, 1, 88, LF, ESC, 97, 0, LF, LF, LF, ESC, 109];
    expect(bytes).toEqual([ESC, 64, ESC, 116, 2, ...via, ...via, ...via]);
  });

  test('the cut option overrides the settings; zero copies still print one', () => {
    const doc: DocumentoImpresso = { titulo: 't', blocos: [{ tipo: 'linha', texto: 'A' }] };
    expect([...codificarDocumento(doc, cfg('epson', { pular: 0, cortar: true }), { cortar: false, vias: 0 })]).toEqual([ESC, 64, ESC, 116, 2, 65, LF]);
    expect([...codificarDocumento(doc, cfg('epson', { pular: 1, cortar: false }), { cortar: true })]).toEqual([
      ESC, 64, ESC, 116, 2, 65, LF, LF, GS, 86, 1,
    ]);
  });

  test('an unknown model name prints with the epson commands', () => {
    const doc: DocumentoImpresso = { titulo: 't', blocos: [{ tipo: 'gaveta' }, { tipo: 'linha', texto: 'A' }] };
    const c = configEscPos({ modelo: 'diebold', pagina: 'pc850', colunas: 48, pular: 0, cortar: true });
    expect([...codificarDocumento(doc, c)]).toEqual([ESC, 64, ESC, 116, 2, ESC, 112, 0, 50, 200, 65, LF, GS, 86, 1]);
  });
});

describe('band', () => {
  const pixel = (img: ReturnType<typeof imagemDaFaixa>, x: number, y: number) =>
    (img.bits[y * img.larguraBytes + (x >> 3)] & (0x80 >> (x & 7))) !== 0;

  test('raster header and size: width × 12 dots, 33 + 8 rows', () => {
    const bytes = codificarBloco({ tipo: 'faixa', texto: 'ITENS' }, cfg('epson'));
    expect(bytes.slice(0, 8)).toEqual([GS, 118, 48, 0, 72, 0, 41, 0]);
    expect(bytes.length).toBe(8 + 72 * 41);
  });

  test('black band, white text centred at three-fold scale, white margin under it', () => {
    const img = imagemDaFaixa('I', 48);
    // corners of the band are black, the margin rows white
    expect(pixel(img, 0, 0)).toBe(true);
    expect(pixel(img, 575, 32)).toBe(true);
    for (let y = 33; y < 41; y++) for (let x = 0; x < 576; x += 7) expect(pixel(img, x, y)).toBe(false);
    // "I" is 5 dots × 3 = 15 wide starting at (576 − 15) / 2 = 280; its top bar (row 0, dots 1–3) is white
    const y0 = Math.floor((33 - 21) / 2);
    expect(pixel(img, 280 + 3, y0)).toBe(false);
    expect(pixel(img, 280, y0)).toBe(true); // dot 0 of the top row is not part of "I"
    expect(pixel(img, 280 + 6, y0 + 3)).toBe(false); // stem
    expect(pixel(img, 280 + 6, y0 - 1)).toBe(true);
  });

  test('falls back to two-fold scale when three-fold text would not fit', () => {
    // 32 columns = 384 dots; 21 letters at scale 3 need (21·6 − 1)·3 = 375 > 368
    const img = imagemDaFaixa('X'.repeat(21), 32);
    const largura2 = (21 * 6 - 1) * 2;
    const x0 = Math.floor((384 - largura2) / 2);
    const y0 = Math.floor((33 - 14) / 2);
    expect(pixel(img, x0, y0)).toBe(false); // top-left dot of the first X
    expect(pixel(img, x0 - 1, y0)).toBe(true);
  });

  test('lower case is printed upper case; unknown characters leave a blank', () => {
    expect(imagemDaFaixa('itens', 48).bits).toEqual(imagemDaFaixa('ITENS', 48).bits);
    const comSimbolo = imagemDaFaixa('A#A', 48);
    const comEspaco = imagemDaFaixa('A A', 48);
    expect(comSimbolo.bits).toEqual(comEspaco.bits);
  });
});
