// The payment booklet: one leaf per instalment, three leaves per A4 page. Each leaf
// has the store's stub at the left and, past a dashed cut line, the customer's part
// with the instalment box at its right.
import type { Content, TDocumentDefinitions } from 'pdfmake/interfaces';
import { formatarTotal } from '../../../domain/numeros';
import { rotuloDaParcela } from '../../../domain/papeisCrediario';
import { dataBr } from '../formatos';
import { A4, COR, caixa, campoEmBranco, gerarPdf, imagemOuNada, mm, rotulo } from './pdf';
import type { Parcela, PapeisDeVenda } from './tipos';

const LATERAL = mm(6);
const ALTURA = mm(82);
const INTERVALO = mm(7);
const POR_PAGINA = 3;
const TOPO = (A4.altura - (POR_PAGINA * ALTURA + (POR_PAGINA - 1) * INTERVALO)) / 2;
const LARGURA = A4.largura - 2 * LATERAL;
const RECUO = mm(3);
const CANHOTO = LARGURA * 0.31;
const PARTE = LARGURA - CANHOTO;
const QUADRO = PARTE * 0.34;
const FAIXA = 18;

function folha(d: PapeisDeVenda, p: Parcela, indice: number): Content[] {
  const dinheiro = (v: string) => formatarTotal(v, d.moeda);
  const y = TOPO + indice * (ALTURA + INTERVALO);
  const emissao = dataBr(d.emissao);
  const rotuloParcela = rotuloDaParcela(p);
  const xParte = LATERAL + CANHOTO;
  const xQuadro = LATERAL + LARGURA - RECUO - QUADRO;
  const larguraCliente = xQuadro - RECUO - (xParte + RECUO);

  const desenho: Content = {
    absolutePosition: { x: LATERAL, y },
    canvas: [
      { type: 'rect', x: 0, y: 0, w: LARGURA, h: ALTURA, lineWidth: 0.8, lineColor: COR.borda },
      { type: 'line', x1: CANHOTO, y1: RECUO, x2: CANHOTO, y2: ALTURA - RECUO, lineWidth: 0.6, lineColor: COR.borda, dash: { length: 3, space: 2 } },
      { type: 'rect', x: xQuadro - LATERAL, y: RECUO, w: QUADRO, h: ALTURA - 2 * RECUO, lineWidth: 0.8, lineColor: COR.borda },
      { type: 'rect', x: xQuadro - LATERAL, y: RECUO, w: QUADRO, h: FAIXA, color: COR.faixa, lineColor: COR.faixa },
    ],
  } as Content;

  const larguraCanhoto = CANHOTO - 2 * RECUO;
  const canhoto = caixa(LATERAL + RECUO, y + RECUO, larguraCanhoto, [
    { text: 'CANHOTO · LOJA', bold: true, fontSize: 7, color: COR.cinza, margin: [0, 0, 0, 3] },
    {
      table: {
        widths: ['auto', '*', 'auto'],
        body: [
          ['PARCELA', 'VENCIMENTO', 'VALOR'].map((c) => ({ text: c, fontSize: 6, bold: true, color: COR.cinza })),
          [
            { text: `${p.numero}/${p.total}`, fontSize: 8, bold: true },
            { text: dataBr(p.vencimento), fontSize: 8 },
            { text: dinheiro(p.valor), fontSize: 8, bold: true, alignment: 'right' },
          ],
        ],
      },
      layout: { hLineColor: () => COR.borda, vLineColor: () => COR.borda, hLineWidth: (i: number, n: { table: { body: unknown[] } }) => (i === 0 || i === n.table.body.length ? 0.6 : 0), vLineWidth: (i: number, n: { table: { widths?: unknown[] } }) => (i === 0 || i === (n.table.widths?.length ?? 0) ? 0.6 : 0) },
      margin: [0, 0, 0, 4],
    } as Content,
    rotulo('Cliente', d.devedor.nome),
    rotulo('CPF/CNPJ', d.devedor.documento),
    rotulo('Documento', p.documento),
    rotulo('Venda', [d.numeroVenda, `Emissão ${emissao}`].filter(Boolean).join(' · ')),
    campoEmBranco('Pago em', larguraCanhoto, { margin: [0, 10, 0, 0] }),
    campoEmBranco('Recebido por', larguraCanhoto, { margin: [0, 10, 0, 0] }),
  ]);
  const rodapeCanhoto = caixa(LATERAL + RECUO, y + ALTURA - RECUO - 11, larguraCanhoto, [{ text: rotuloParcela, bold: true, fontSize: 9 }]);

  const regua = (): Content => ({ canvas: [{ type: 'line', x1: 0, y1: 3, x2: larguraCliente, y2: 3, lineWidth: 0.5, lineColor: COR.borda }], margin: [0, 0, 0, 4] }) as Content;
  const cliente = caixa(xParte + RECUO, y + RECUO, larguraCliente, [
    {
      columns: [
        ...imagemOuNada(d.logo, 24, { width: 24 }),
        {
          width: '*',
          stack: [
            { text: d.loja.nome, bold: true, fontSize: 9 },
            { text: [d.loja.fantasia, 'Carnê de pagamento'].filter(Boolean).join(' · '), fontSize: 7, color: COR.cinza },
          ],
        },
      ],
      columnGap: 6,
    } as Content,
    regua(),
    rotulo('Cliente', d.devedor.nome),
    rotulo('CPF/CNPJ', [d.devedor.documento, d.devedor.telefone ? `Telefone ${d.devedor.telefone}` : ''].filter(Boolean).join(' · ')),
    rotulo('Venda', [d.numeroVenda, `Emissão ${emissao}`, d.documento ? `Documento ${d.documento}` : ''].filter(Boolean).join(' · ')),
    regua(),
    campoEmBranco('Responsável financeiro', larguraCliente, { margin: [0, 6, 0, 0] }),
    {
      columns: [
        campoEmBranco('Recebido em', larguraCliente * 0.35 - 4, { width: larguraCliente * 0.35 - 4 }),
        campoEmBranco('Assinatura', larguraCliente * 0.65 - 4, { width: larguraCliente * 0.65 - 4 }),
      ],
      columnGap: 8,
      margin: [0, 10, 0, 0],
    } as Content,
    { text: 'Guarde este comprovante até a quitação.', fontSize: 6.5, color: COR.cinza, margin: [0, 8, 0, 0] },
  ]);
  const rodapeCliente = caixa(xParte + RECUO, y + ALTURA - RECUO - 11, larguraCliente, [{ text: rotuloParcela, bold: true, fontSize: 9, alignment: 'right' }]);

  const quadro = caixa(xQuadro, y + RECUO, QUADRO, [
    { text: `PARCELA ${p.numero} DE ${p.total}`, color: COR.branco, bold: true, fontSize: 9, alignment: 'center', margin: [0, 4, 0, 8] },
    { text: 'VENCIMENTO', fontSize: 6.5, bold: true, color: COR.cinza, alignment: 'center' },
    { text: dataBr(p.vencimento), fontSize: 14, bold: true, alignment: 'center', margin: [0, 0, 0, 8] },
    { text: 'VALOR', fontSize: 6.5, bold: true, color: COR.cinza, alignment: 'center' },
    { text: dinheiro(p.valor), fontSize: 15, bold: true, alignment: 'center', margin: [0, 0, 0, 8] },
    ...(d.mora ? [{ text: d.mora, fontSize: 6.5, color: COR.cinza, alignment: 'center', margin: [6, 0, 6, 0] } as Content] : []),
  ]);

  return [desenho, canhoto, rodapeCanhoto, cliente, rodapeCliente, quadro];
}

export function definicaoCarne(d: PapeisDeVenda): TDocumentDefinitions {
  const conteudo: Content[] = [];
  d.parcelas.forEach((p, i) => {
    const naPagina = i % POR_PAGINA;
    // an empty line opens each new page; the leaves themselves take no room in the flow
    if (naPagina === 0 && i > 0) conteudo.push({ text: '', pageBreak: 'before' } as Content);
    conteudo.push(...folha(d, p, naPagina));
  });
  return {
    pageSize: { width: A4.largura, height: A4.altura },
    pageMargins: [LATERAL, LATERAL, LATERAL, LATERAL],
    info: { title: `Carnê ${d.numeroVenda}` },
    content: conteudo,
  };
}

export function gerarCarne(d: PapeisDeVenda): Promise<Uint8Array> {
  return gerarPdf(definicaoCarne(d));
}
