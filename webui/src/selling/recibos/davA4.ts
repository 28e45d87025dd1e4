// The DAV on A4 paper: a PDF built with pdfmake (Roboto embedded as subsets). When
// one copy fits in half a page, both copies share the page.
import Decimal from 'decimal.js';
import type { Content, TableCell, TDocumentDefinitions } from 'pdfmake/interfaces';
import { CONFIG_MOEDA_PADRAO, formatarEmMoedaOperacao, formatarNumero, formatarQuantidade, formatarTotal, formatarUnitario, type ConfigMoeda } from '../../domain/numeros';
import { t } from '../../i18n';
import { rotuloDoCombinado, rotuloDoPagamento, descricaoDoItem, type DadosVendaRecibo } from './cupomVenda';
import { codigoDaVenda, dataBr, dataHoraBr, formatarCpfCnpj, formatarFone } from './formatos';
import { codigoNome, type EmpresaRecibo } from './pecas';

export const A4 = { largura: 595.28, altura: 841.89 };
/** 8 mm. */
export const MARGEM = (8 / 25.4) * 72;
const LARGURA_UTIL = A4.largura - 2 * MARGEM;

export type OpcoesDavA4 = {
  /** The terminal's company, used when the document carries none. */
  empresa?: EmpresaRecibo | null;
  moeda?: ConfigMoeda;
  /** The logo as a data URL (PNG or JPEG). */
  logo?: string | null;
  segundaVia?: boolean;
  /** Stamp. */
  agora?: Date;
  operador?: string | null;
  terminal?: { id: number | string; nome?: string | null } | null;
};

const CINZA = '#666666';
const ESCURO = '#2b2b2b';
const CLARO = '#eeeeee';

const dec = (v: string | null | undefined) => {
  try {
    return v && v.trim() !== '' ? new Decimal(v) : new Decimal(0);
  } catch {
    return new Decimal(0);
  }
};

function cortarTexto(texto: string, n: number): string {
  const c = [...texto];
  return c.length <= n ? texto : c.slice(0, n - 1).join('') + '…';
}

function campo(legenda: string, valor: string, colSpan?: number): TableCell {
  return {
    stack: [
      { text: legenda, fontSize: 6.5, color: CINZA },
      { text: valor || '—', fontSize: 8.5 },
    ],
    ...(colSpan ? { colSpan } : {}),
  } as TableCell;
}

/** Percentage of the unit price given away: (unit − final) ÷ unit × 100, 2 places. */
export function aliquotaDesconto(unitario: string, final: string): string {
  const u = dec(unitario);
  if (u.lte(0)) return formatarNumero('0', 2);
  return formatarNumero(u.minus(dec(final)).times(100).div(u).toFixed(10), 2);
}

function copia(d: DadosVendaRecibo, o: OpcoesDavA4, rotuloVia: string | null): Content[] {
  const config = o.moeda ?? CONFIG_MOEDA_PADRAO;
  const orcamento = d.tipo === 'orcamento';
  const valores = d.imprimirValores !== false;
  const empresa = d.empresa ?? o.empresa ?? null;
  const moeda = d.moedaOperacao ?? null;
  const dinheiro = (v: string | null | undefined) => (moeda ? formatarEmMoedaOperacao(v, moeda) : formatarTotal(v, config));
  const numero = (v: string | null | undefined) => formatarTotal(v, config, false);

  // 1. Header box
  const endereco = empresa
    ? [[empresa.logradouro, empresa.numero].filter((x) => x?.trim()).join(', '), [empresa.cidade, empresa.uf].filter((x) => x?.trim()).join('/')]
        .filter(Boolean)
        .join(' - ')
    : '';
  const linhasEmpresa = [
    empresa?.cnpj ? `CNPJ ${formatarCpfCnpj(empresa.cnpj)}` : '',
    endereco,
    empresa?.fone ? formatarFone(empresa.fone) : '',
  ].filter(Boolean);
  const serie = d.serie?.toString().trim();
  const cabecalho: Content = {
    table: {
      widths: o.logo ? [36, '*', 'auto'] : ['*', 'auto'],
      heights: [44],
      body: [
        [
          ...(o.logo ? [{ image: o.logo, fit: [36, 36], margin: [0, 4, 0, 0] } as TableCell] : []),
          {
            stack: [
              { text: cortarTexto(empresa?.razaoSocial?.trim() || empresa?.fantasia?.trim() || '', 62), fontSize: 11, bold: true },
              ...linhasEmpresa.map((l) => ({ text: l, fontSize: 7.5, color: CINZA })),
            ],
            margin: [4, 3, 0, 0],
          },
          {
            stack: [
              { text: orcamento ? t('davImpressao.pdf.orcamento') : t('davImpressao.pdf.dav'), fontSize: 8, bold: true, alignment: 'right' },
              { text: serie ? `${d.documento} / ${serie}` : String(d.documento), fontSize: 14, bold: true, alignment: 'right' },
              ...(rotuloVia ? [{ text: rotuloVia, fontSize: 7, color: CINZA, alignment: 'right' } as Content] : []),
            ],
            margin: [0, 3, 4, 0],
          },
        ],
      ],
    },
    layout: { fillColor: () => CLARO, hLineWidth: () => 0, vLineWidth: () => 0, paddingLeft: () => 4, paddingRight: () => 4 },
  };

  // 2. Fields
  const cliente = d.cliente?.nome ? codigoNome(d.cliente.codigo, d.cliente.nome, 80) : '';
  const vendedor = d.vendedor?.nome ? codigoNome(d.vendedor.codigo, d.vendedor.nome, 60) : '';
  const linhasCampos: TableCell[][] = [
    [
      campo(t('davImpressao.pdf.data'), dataHoraBr(d.emissao)),
      campo(t('davImpressao.pdf.vendedor'), vendedor, 2),
      '',
      orcamento ? campo(t('davImpressao.pdf.validoAte'), d.validade ? dataBr(d.validade) : '') : campo(t('davImpressao.pdf.prazo'), d.prazo?.trim() ?? ''),
    ],
    [
      campo(t('davImpressao.pdf.cliente'), cliente, 2),
      '',
      campo(t('davImpressao.pdf.cpfCnpj'), d.cliente?.cpfCnpj ? formatarCpfCnpj(d.cliente.cpfCnpj) : ''),
      campo(t('davImpressao.pdf.telefone'), d.cliente?.fone ? formatarFone(d.cliente.fone) : ''),
    ],
  ];
  if (d.cliente?.endereco?.trim()) linhasCampos.push([campo(t('davImpressao.pdf.endereco'), d.cliente.endereco.trim(), 4), '', '', '']);
  const campos: Content = {
    table: { widths: ['*', '*', '*', '*'], body: linhasCampos },
    layout: 'noBorders',
    margin: [0, 6, 0, 6],
  };

  // 3. Items
  const cab = (texto: string, alignment: 'left' | 'right' = 'left'): TableCell => ({ text: texto, bold: true, color: 'white', fontSize: 7, alignment });
  const cabecalhoItens: TableCell[] = [
    cab(t('davImpressao.pdf.codigo')),
    cab(t('davImpressao.pdf.qtde'), 'right'),
    cab(t('davImpressao.pdf.un')),
    cab(t('davImpressao.pdf.descricao')),
    ...(valores
      ? [cab(t('davImpressao.pdf.semDesconto'), 'right'), cab(t('davImpressao.pdf.aliquota'), 'right'), cab(t('davImpressao.pdf.unitario'), 'right'), cab(t('davImpressao.pdf.subtotal'), 'right')]
      : []),
  ];
  const linhasItens: TableCell[][] = d.itens.map((i) => [
    { text: String(i.produtoId) },
    { text: formatarQuantidade(i.quantidade), alignment: 'right' },
    { text: i.unidade?.trim() ?? '' },
    { text: descricaoDoItem(i) },
    ...(valores
      ? ([
          { text: formatarUnitario(i.valorUnitario, config, false), alignment: 'right' },
          { text: aliquotaDesconto(i.valorUnitario, i.valorFinal), alignment: 'right' },
          { text: formatarUnitario(i.valorFinal, config, false), alignment: 'right' },
          { text: numero(i.total), alignment: 'right' },
        ] as TableCell[])
      : []),
  ]);
  const itens: Content = {
    table: {
      headerRows: 1,
      widths: valores ? [44, 34, 20, '*', 52, 34, 52, 56] : [44, 40, 24, '*'],
      body: [cabecalhoItens, ...linhasItens],
    },
    layout: {
      fillColor: (linha: number) => (linha === 0 ? ESCURO : null),
      hLineWidth: (i: number) => (i > 1 ? 0.3 : 0),
      hLineColor: () => '#bbbbbb',
      vLineWidth: () => 0,
      paddingTop: () => 2,
      paddingBottom: () => 2,
    },
    fontSize: 7.5,
  };

  // 4. Bottom block
  const pagamentos: [string, string][] = [];
  if (!orcamento) for (const p of d.pagamentos ?? []) pagamentos.push([rotuloDoPagamento(p), dinheiro(p.valor)]);
  if (!orcamento && dec(d.receberNaEntrega).gt(0)) pagamentos.push([t('recibo.venda.receberNaEntrega'), dinheiro(d.receberNaEntrega)]);
  for (const f of d.combinado ?? []) pagamentos.push([rotuloDoCombinado(f), dinheiro(f.valor)]);
  if (!orcamento && dec(d.aPagarNoCaixa).gt(0)) pagamentos.push([t('recibo.venda.aPagarNoCaixa'), dinheiro(d.aPagarNoCaixa)]);
  const titulo = (texto: string): Content => ({ text: texto, bold: true, fontSize: 7.5, margin: [0, 4, 0, 1] });
  const esquerda: Content[] = [
    titulo(orcamento ? t('davImpressao.pdf.formaProposta') : t('davImpressao.pdf.condicao')),
    pagamentos.length > 0
      ? { table: { widths: ['*', 'auto'], body: pagamentos.map(([r, v]) => [r, { text: v, alignment: 'right' }]) }, layout: 'noBorders', fontSize: 7.5 }
      : { text: '—', fontSize: 7.5 },
  ];
  const parcelas = orcamento ? [] : (d.parcelas ?? []);
  if (parcelas.length > 0) {
    esquerda.push(titulo(d.prazo?.trim() ? `${t('davImpressao.pdf.parcelas')} - ${d.prazo.trim()}` : t('davImpressao.pdf.parcelas')));
    const celula = (k: number): TableCell =>
      parcelas[k] ? `${parcelas[k].parcela}/${parcelas[k].de}  ${dataBr(parcelas[k].vencimento)}  ${dinheiro(parcelas[k].valor)}` : '';
    const linhas: TableCell[][] = [];
    for (let k = 0; k < parcelas.length; k += 2) linhas.push([celula(k), celula(k + 1)]);
    esquerda.push({ table: { widths: ['*', '*'], body: linhas }, layout: 'noBorders', fontSize: 7.5 });
  }
  if (d.observacao?.trim()) esquerda.push(titulo(t('davImpressao.pdf.observacao')), { text: d.observacao.trim(), fontSize: 7.5 });

  const tt = d.totais;
  const linhaTotal = (r: string, v: string, bold = false): TableCell[] => [
    { text: r, bold },
    { text: v, alignment: 'right', bold },
  ];
  const faixaEscura = (r: string, v: string): TableCell[] => [
    { text: r, bold: true, color: 'white', fillColor: ESCURO, margin: [2, 2, 0, 2] },
    { text: v, bold: true, color: 'white', fillColor: ESCURO, alignment: 'right', margin: [0, 2, 2, 2] },
  ];
  const direita: TableCell[][] = [
    linhaTotal(t('davImpressao.pdf.totalSemDesconto'), dinheiro(tt.produtos)),
    linhaTotal(t('davImpressao.pdf.totalDesconto'), dinheiro(tt.desconto)),
    linhaTotal(t('davImpressao.pdf.icmsSt'), dinheiro(tt.icmsSt ?? '0')),
    linhaTotal(t('davImpressao.pdf.frete'), dinheiro(tt.frete)),
    linhaTotal(t('davImpressao.pdf.outros'), dinheiro(tt.acrescimo)),
  ];
  if (orcamento) direita.push(faixaEscura(t('davImpressao.pdf.totalOrcamento'), dinheiro(tt.total)));
  else {
    const aPagar = Decimal.max(dec(tt.total).minus(dec(tt.entrada)), 0);
    direita.push(
      faixaEscura(t('davImpressao.pdf.totalNota'), dinheiro(tt.total)),
      linhaTotal(t('davImpressao.pdf.totalEntrada'), dinheiro(tt.entrada)),
      linhaTotal(t('davImpressao.pdf.totalAPagar'), dinheiro(aPagar.toFixed(2)), true),
    );
  }
  if (moeda) {
    direita.push(
      linhaTotal(t('recibo.venda.cambio'), t('recibo.venda.cambioValor', { simbolo: moeda.simbolo, cambio: formatarNumero(moeda.cambio, 2, 7) })),
      linhaTotal(t('recibo.venda.totalMoedaEmpresa'), formatarTotal(tt.total, config)),
    );
  }
  const rodapeBloco: Content = {
    columns: [
      { width: '*', stack: esquerda },
      { width: 200, table: { widths: ['*', 'auto'], body: direita }, layout: 'noBorders', fontSize: 8 },
    ],
    columnGap: 12,
    margin: [0, 6, 0, 0],
  };

  // 5. Sale code and stamp
  const codigo = d.tipo === 'dav' && serie && d.serieId !== null && d.serieId !== undefined ? codigoDaVenda(d.serieId, d.documento) : '';
  const terminal = o.terminal ?? d.terminal ?? null;
  const carimbo = [
    dataHoraBr(o.agora ?? new Date()),
    (o.operador ?? d.operador)?.trim(),
    terminal ? [String(terminal.id), terminal.nome?.trim()].filter(Boolean).join(' - ') : '',
  ]
    .filter(Boolean)
    .join(' · ');
  const fim: Content = {
    columns: [
      { width: '*', text: codigo ? `${t('davImpressao.pdf.codigoVenda')}${codigo}` : '', fontSize: 7.5 },
      { width: 'auto', text: carimbo, fontSize: 6.5, color: CINZA },
    ],
    margin: [0, 6, 0, 0],
  };

  return [cabecalho, campos, itens, rodapeBloco, fim];
}

function definicao(conteudo: Content[], altura: number): TDocumentDefinitions {
  return {
    pageSize: { width: A4.largura, height: altura },
    pageMargins: [MARGEM, MARGEM, MARGEM, MARGEM],
    defaultStyle: { font: 'Roboto', fontSize: 8 },
    info: { title: 'DAV' },
    content: conteudo,
  };
}

/** The document of one copy on a page as tall as its content (to measure it). */
export function definicaoDeMedida(d: DadosVendaRecibo, o: OpcoesDavA4): TDocumentDefinitions {
  return definicao(copia(d, o, t('davImpressao.pdf.via1')), Infinity);
}

/** Half a page minus two margins: the most one copy may take to share the page. */
export const LIMITE_MEIA_FOLHA = A4.altura / 2 - 2 * MARGEM;

/**
 * The final document. `alturaDaCopia` is the measured content height of one copy
 * (without page margins); with a value that fits half a page both copies share it.
 */
export function definicaoDavA4(d: DadosVendaRecibo, o: OpcoesDavA4, alturaDaCopia: number | null): TDocumentDefinitions {
  if (alturaDaCopia !== null && alturaDaCopia <= LIMITE_MEIA_FOLHA) {
    const meio = A4.altura / 2;
    const intervalo = meio - alturaDaCopia - 0.5;
    const linhaY = meio - MARGEM - alturaDaCopia;
    const divisoria: Content = {
      canvas: [
        { type: 'rect', x: 0, y: 0, w: 1, h: intervalo, lineColor: 'white', lineWidth: 0 },
        { type: 'line', x1: 0, y1: linhaY, x2: LARGURA_UTIL, y2: linhaY, dash: { length: 3, space: 2 }, lineWidth: 0.5, lineColor: '#888888' },
      ],
    };
    return definicao([...copia(d, o, t('davImpressao.pdf.via1')), divisoria, ...copia(d, o, t('davImpressao.pdf.via2'))], A4.altura);
  }
  if (!o.segundaVia) return definicao(copia(d, o, null), A4.altura);
  const segunda = copia(d, o, t('davImpressao.pdf.via2'));
  return definicao([...copia(d, o, t('davImpressao.pdf.via1')), { text: '', pageBreak: 'after' }, ...segunda], A4.altura);
}

// --- pdfmake -----------------------------------------------------------------------

type PdfMake = {
  createPdf(doc: TDocumentDefinitions): { getBuffer(): Promise<Uint8Array>; pdfDocumentPromise?: Promise<{ page?: { height: number } }> };
  addVirtualFileSystem?: (vfs: Record<string, string>) => void;
  sharedVirtualfs?: { writeFileSync(nome: string, conteudo: string, codificacao: string): void };
  setUrlAccessPolicy?: (f: (url: string) => boolean) => void;
  setLocalAccessPolicy?: (f: (caminho: string) => boolean) => void;
  setFonts?: (fontes: Record<string, Record<string, string>>) => void;
};

let carregando: Promise<PdfMake> | undefined;

/** pdfmake and its bundled Roboto, loaded on first use (they are large). */
export function carregarPdfMake(): Promise<PdfMake> {
  carregando ??= (async () => {
    const modulo = (await import('pdfmake')) as unknown as { default?: PdfMake } & PdfMake;
    const pm = (modulo.default ?? modulo) as PdfMake;
    const vfsModulo = (await import('pdfmake/build/vfs_fonts')) as unknown as { default?: Record<string, string> } & Record<string, string>;
    const vfs = (vfsModulo.default ?? vfsModulo) as Record<string, string>;
    if (pm.addVirtualFileSystem) pm.addVirtualFileSystem(vfs);
    else for (const [nome, conteudo] of Object.entries(vfs)) if (typeof conteudo === 'string') pm.sharedVirtualfs?.writeFileSync(nome, conteudo, 'base64');
    // Everything the document uses is embedded: no file or network access.
    pm.setUrlAccessPolicy?.(() => false);
    pm.setLocalAccessPolicy?.(() => false);
    pm.setFonts?.({
      Roboto: { normal: 'Roboto-Regular.ttf', bold: 'Roboto-Medium.ttf', italics: 'Roboto-Italic.ttf', bolditalics: 'Roboto-MediumItalic.ttf' },
    });
    return pm;
  })();
  carregando.catch(() => {
    carregando = undefined;
  });
  return carregando;
}

/** Content height of one copy, or null when it cannot be measured. */
export async function medirCopia(d: DadosVendaRecibo, o: OpcoesDavA4): Promise<number | null> {
  try {
    const pm = await carregarPdfMake();
    const saida = pm.createPdf(definicaoDeMedida(d, o));
    const doc = await saida.pdfDocumentPromise;
    const altura = doc?.page?.height;
    return typeof altura === 'number' && Number.isFinite(altura) ? altura - 2 * MARGEM : null;
  } catch {
    return null;
  }
}

export async function cabeEmMeiaFolha(d: DadosVendaRecibo, o: OpcoesDavA4): Promise<boolean> {
  const h = await medirCopia(d, o);
  return h !== null && h <= LIMITE_MEIA_FOLHA;
}

/** Builds the A4 DAV: the PDF bytes and whether both copies share one page. */
export async function gerarDavA4(d: DadosVendaRecibo, o: OpcoesDavA4): Promise<{ bytes: Uint8Array; meiaFolha: boolean }> {
  const pm = await carregarPdfMake();
  const altura = await medirCopia(d, o);
  const meiaFolha = altura !== null && altura <= LIMITE_MEIA_FOLHA;
  const buffer = await pm.createPdf(definicaoDavA4(d, o, altura)).getBuffer();
  return { bytes: new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength), meiaFolha };
}
