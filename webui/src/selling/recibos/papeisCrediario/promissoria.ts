// Promissory notes: one per instalment, three per A4 page, each framed, with the
// promise written out and the debtor's signature line.
import type { Content, TDocumentDefinitions } from 'pdfmake/interfaces';
import { valorPorExtenso } from '../../../domain/extenso';
import { formatarTotal } from '../../../domain/numeros';
import { rotuloDaParcela } from '../../../domain/papeisCrediario';
import { dataBr, dataHoraBr } from '../formatos';
import { A4, COR, caixa, gerarPdf, imagemOuNada, mm } from './pdf';
import type { Parcela, PapeisDeVenda } from './tipos';

const LATERAL = mm(8);
const ALTURA = mm(89);
const INTERVALO = mm(5);
const POR_PAGINA = 3;
const TOPO = (A4.altura - (POR_PAGINA * ALTURA + (POR_PAGINA - 1) * INTERVALO)) / 2;
const LARGURA = A4.largura - 2 * LATERAL;
const RECUO = mm(3.5);
const INTERNA = LARGURA - 2 * RECUO;

type Trecho = string | { text: string; bold: true };

/** The promise, with the store, the amount, the sale and the instalment in bold; each piece only when known. */
export function promessa(d: PapeisDeVenda, p: Parcela): Trecho[] {
  const b = (text: string): Trecho => ({ text, bold: true });
  const valor = formatarTotal(p.valor, d.moeda);
  const palavras = valorPorExtenso(p.valor, d.moeda.simbolo);
  const t: Trecho[] = ['No vencimento desta Nota Promissória, devo(emos) pagar por esta única via a '];
  if (d.loja.nome) t.push(b(d.loja.nome));
  if (d.loja.cnpj) t.push(` (CNPJ: ${d.loja.cnpj})`);
  if (d.loja.endereco) t.push(`, localizada em ${d.loja.endereco}`);
  t.push(', a importância de ', b(palavras ? `${valor} (${palavras})` : valor));
  if (d.numeroVenda) t.push(', referente à venda nº ', b(d.numeroVenda));
  t.push(', parcela ', b(`${p.numero}/${p.total}.`));
  if (d.mora) t.push(` ${d.mora}`);
  return t;
}

function campo(legenda: string, valor: string, largura: number): Content {
  return {
    stack: [
      { text: legenda.toUpperCase(), fontSize: 6.5, bold: true, color: COR.cinza },
      { text: valor || ' ', fontSize: 8.5 },
      { canvas: [{ type: 'line', x1: 0, y1: 1, x2: largura, y2: 1, lineWidth: 0.5, lineColor: COR.borda }] },
    ],
  } as Content;
}

function nota(d: PapeisDeVenda, p: Parcela, indice: number): Content[] {
  const y = TOPO + indice * (ALTURA + INTERVALO);
  const emissao = dataBr(d.emissao);
  const moldura: Content = {
    absolutePosition: { x: LATERAL, y },
    canvas: [{ type: 'rect', x: 0, y: 0, w: LARGURA, h: ALTURA, lineWidth: 0.8, lineColor: COR.borda }],
  } as Content;
  const beneficiario = [d.loja.nome, d.loja.fantasia, d.loja.cnpj ? `CNPJ ${d.loja.cnpj}` : ''].filter(Boolean).join(' · ');
  const corpo = caixa(LATERAL + RECUO, y + RECUO, INTERNA, [
    {
      columns: [
        ...imagemOuNada(d.logo, 26, { width: 26 }),
        {
          width: '*',
          stack: [
            { text: 'NOTA PROMISSÓRIA', fontSize: 13, bold: true },
            { text: [{ text: 'Beneficiário: ', bold: true }, beneficiario], fontSize: 7.5 },
          ],
        },
        {
          width: 'auto',
          stack: [
            { text: `Nº ${rotuloDaParcela(p)}`, fontSize: 11, bold: true, alignment: 'right' },
            { text: `Parcela ${p.numero}/${p.total} · Emissão ${emissao}`, fontSize: 7.5, alignment: 'right' },
          ],
        },
      ],
      columnGap: 6,
      margin: [0, 0, 0, 5],
    } as Content,
    {
      table: {
        widths: ['*', mm(45)],
        body: [
          [
            {
              stack: [
                { text: 'VALOR', fontSize: 6.5, bold: true, color: COR.cinza },
                { text: formatarTotal(p.valor, d.moeda), fontSize: 14, bold: true },
              ],
            },
            {
              fillColor: COR.faixa,
              stack: [
                { text: 'VENCIMENTO', fontSize: 6.5, bold: true, color: COR.branco },
                { text: dataBr(p.vencimento), fontSize: 14, bold: true, color: COR.branco },
              ],
            },
          ],
        ],
      },
      layout: { hLineColor: () => COR.borda, vLineColor: () => COR.borda, hLineWidth: () => 0.8, vLineWidth: () => 0.8, paddingLeft: () => 5, paddingTop: () => 3, paddingBottom: () => 3 },
      margin: [0, 0, 0, 6],
    } as Content,
    { text: promessa(d, p), fontSize: 8.5, alignment: 'justify', margin: [0, 0, 0, 6] } as Content,
    {
      table: {
        widths: ['*', mm(38)],
        body: [
          [campo('Emitente (devedor)', d.devedor.nome, INTERNA - mm(38) - 8), campo('CPF / CNPJ', d.devedor.documento, mm(38) - 8)],
          [{ ...(campo('Endereço do emitente (devedor)', d.devedor.endereco, INTERNA - 8) as object), colSpan: 2 }, {}],
        ],
      },
      layout: { hLineWidth: () => 0, vLineWidth: () => 0, paddingLeft: () => 0, paddingRight: () => 8, paddingTop: () => 1, paddingBottom: () => 3 },
    } as Content,
  ]);
  const rodape = caixa(LATERAL + RECUO, y + ALTURA - RECUO - 26, INTERNA, [
    {
      columns: [
        {
          width: '*',
          text: `Doc.: ${p.documento || d.documento} · Emitido em: ${dataHoraBr(d.agora ?? new Date())}`,
          fontSize: 7,
          color: COR.cinza,
          margin: [0, 16, 0, 0],
        },
        {
          width: mm(70),
          stack: [
            { canvas: [{ type: 'line', x1: 0, y1: 12, x2: mm(70), y2: 12, lineWidth: 0.6, lineColor: COR.texto }] },
            { text: `Assinatura do emitente (devedor) — ${d.devedor.nome}`, fontSize: 6.5, alignment: 'center', margin: [0, 2, 0, 0] },
          ],
        },
      ],
    } as Content,
  ]);
  return [moldura, corpo, rodape];
}

export function definicaoPromissorias(d: PapeisDeVenda): TDocumentDefinitions {
  const conteudo: Content[] = [];
  d.parcelas.forEach((p, i) => {
    const naPagina = i % POR_PAGINA;
    if (naPagina === 0 && i > 0) conteudo.push({ text: '', pageBreak: 'before' } as Content);
    conteudo.push(...nota(d, p, naPagina));
  });
  return {
    pageSize: { width: A4.largura, height: A4.altura },
    pageMargins: [LATERAL, LATERAL, LATERAL, LATERAL],
    info: { title: `Notas promissórias ${d.numeroVenda}` },
    content: conteudo,
  };
}

export function gerarPromissorias(d: PapeisDeVenda): Promise<Uint8Array> {
  return gerarPdf(definicaoPromissorias(d));
}
