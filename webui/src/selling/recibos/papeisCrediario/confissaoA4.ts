// The debt acknowledgement on A4, the copy the debtor and two witnesses sign. Blocks
// never split across pages; the instalment or piece table repeats its header.
import type { Content, TableCell, TDocumentDefinitions } from 'pdfmake/interfaces';
import { valorPorExtenso } from '../../../domain/extenso';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../../domain/numeros';
import { rotuloDaParcela } from '../../../domain/papeisCrediario';
import { dataBr } from '../formatos';
import { A4, COR, gerarPdf, imagemOuNada, mm } from './pdf';
import { TITULO_CONFISSAO, type Confissao } from './tipos';

const MARGEM = mm(15);
const LARGURA = A4.largura - 2 * MARGEM;

type Trecho = string | { text: string; bold: true };
const negrito = (text: string): Trecho => ({ text, bold: true });

function clausula(n: number, trechos: Trecho[], extra: Content[] = [], emQuadro = false): Content {
  const paragrafo: Content = { text: [{ text: `Cláusula ${n}ª. `, bold: true }, ...trechos], fontSize: 12, alignment: 'justify' } as Content;
  const corpo: Content = { stack: [paragrafo, ...extra], margin: [0, 0, 0, 8] } as Content;
  return emQuadro ? quadro(corpo) : ({ ...(corpo as object), unbreakable: true } as Content);
}

function quadro(conteudo: Content, margem: [number, number, number, number] = [0, 0, 0, 8]): Content {
  return {
    table: { widths: ['*'], body: [[conteudo]] },
    layout: { hLineColor: () => COR.borda, vLineColor: () => COR.borda, hLineWidth: () => 0.8, vLineWidth: () => 0.8, paddingLeft: () => 6, paddingRight: () => 6, paddingTop: () => 5, paddingBottom: () => 5 },
    margin: margem,
    unbreakable: true,
  } as Content;
}

/** A table with a dark header and a bold "Total" row; column `larga` takes the spare width. */
function tabela(cabecalho: string[], linhas: string[][], total: string, alinhamentos: ('left' | 'right' | 'center')[], larga: number): Content {
  const cab: TableCell[] = cabecalho.map((t, i) => ({ text: t, bold: true, color: COR.branco, fillColor: COR.faixa, alignment: alinhamentos[i], fontSize: 9 }));
  const corpo: TableCell[][] = linhas.map((l) => l.map((t, i) => ({ text: t, alignment: alinhamentos[i], fontSize: 10 })));
  const ultima: TableCell[] = cabecalho.map((_, i) =>
    i === 0 ? { text: 'Total', bold: true, fontSize: 10 } : i === cabecalho.length - 1 ? { text: total, bold: true, alignment: 'right', fontSize: 10 } : { text: '' },
  );
  return {
    table: { headerRows: 1, widths: cabecalho.map((_, i) => (i === larga ? '*' : 'auto')), body: [cab, ...corpo, ultima] },
    layout: { hLineWidth: (i: number) => (i > 1 ? 0.4 : 0), hLineColor: () => COR.borda, vLineWidth: () => 0, paddingTop: () => 3, paddingBottom: () => 3 },
    margin: [0, 6, 0, 0],
  } as Content;
}

/** The document definition (exported for the tests that read its texts). */
export function definicaoConfissaoA4(c: Confissao): TDocumentDefinitions {
  const dinheiro = (v: string) => formatarTotal(v, c.moeda);
  const data = dataBr(c.dataEmissao);
  const palavras = valorPorExtenso(c.valorTotal, c.moeda.simbolo);
  const valorCompleto = palavras ? `${dinheiro(c.valorTotal)} (${palavras})` : dinheiro(c.valorTotal);
  const limite = c.dataLimite ? dataBr(c.dataLimite) : '';
  const venda = c.tipo === 'venda';

  // 1. header
  const cabecalho: Content = {
    columns: [
      ...imagemOuNada(c.logo, 34, { width: 34 }),
      {
        width: '*',
        stack: [
          { text: c.loja.nome, fontSize: 12, bold: true },
          { text: [c.loja.cnpj ? `CNPJ ${c.loja.cnpj}` : '', c.loja.endereco].filter(Boolean).join(' · '), color: COR.cinza, fontSize: 8 },
        ],
      },
      {
        width: 'auto',
        stack: [
          { text: `${venda ? 'Venda' : 'Condicional'} nº ${c.numero}`, bold: true, alignment: 'right', fontSize: 10 },
          { text: `Emissão ${data}`, alignment: 'right', fontSize: 8 },
        ],
      },
    ],
    columnGap: 8,
  } as Content;
  const regua: Content = { canvas: [{ type: 'line', x1: 0, y1: 4, x2: LARGURA, y2: 4, lineWidth: 0.8, lineColor: COR.borda }], margin: [0, 0, 0, 8] } as Content;
  const titulo: Content = { text: TITULO_CONFISSAO[c.tipo].toUpperCase(), fontSize: 14, bold: true, alignment: 'center', margin: [0, 0, 0, 10] } as Content;

  // 2. the parties
  const parte = (papel: string, linhas: Content[]): TableCell => ({ stack: [{ text: papel, bold: true, fontSize: 7, color: COR.cinza }, ...linhas] }) as TableCell;
  const partes: Content = {
    table: {
      widths: ['*', '*'],
      body: [
        [
          parte('CREDOR', [
            { text: c.loja.nome, bold: true, fontSize: 10 },
            ...(c.loja.cnpj ? [{ text: `CNPJ ${c.loja.cnpj}`, fontSize: 9 } as Content] : []),
            ...(c.loja.endereco ? [{ text: c.loja.endereco, fontSize: 9 } as Content] : []),
          ]),
          parte('DEVEDOR', [
            { text: c.devedor.nome, bold: true, fontSize: 10 },
            ...([c.devedor.documento ? `CPF/CNPJ ${c.devedor.documento}` : '', c.devedor.telefone].filter(Boolean).length
              ? [{ text: [c.devedor.documento ? `CPF/CNPJ ${c.devedor.documento}` : '', c.devedor.telefone].filter(Boolean).join(' · '), fontSize: 9 } as Content]
              : []),
            ...(c.devedor.endereco ? [{ text: c.devedor.endereco, fontSize: 9 } as Content] : []),
          ]),
        ],
      ],
    },
    layout: { hLineColor: () => COR.borda, vLineColor: () => COR.borda, hLineWidth: () => 0.8, vLineWidth: () => 0.8, paddingLeft: () => 6, paddingRight: () => 6, paddingTop: () => 5, paddingBottom: () => 5 },
    margin: [0, 0, 0, 12],
    unbreakable: true,
  } as Content;

  // 3. clauses
  const clausulas: Content[] = [];
  let n = 0;
  if (venda) {
    clausulas.push(
      clausula(++n, [
        'O DEVEDOR reconhece e confessa dever ao CREDOR a quantia líquida, certa e exigível de ',
        negrito(valorCompleto),
        `, referente à compra realizada na venda nº ${c.numero}, de ${data}.`,
      ]),
    );
    clausulas.push({
      stack: [
        { text: [{ text: `Cláusula ${++n}ª. `, bold: true }, `A dívida será paga em ${c.parcelas.length} parcela(s), nos valores e vencimentos abaixo:`], fontSize: 12, alignment: 'justify' },
        tabela(
          ['PARCELA', 'VENCIMENTO', 'DOCUMENTO', 'VALOR'],
          c.parcelas.map((p) => [`${p.numero}/${p.total}`, dataBr(p.vencimento), rotuloDaParcela(p), dinheiro(p.valor)]),
          dinheiro(c.valorTotal),
          ['left', 'left', 'left', 'right'],
          2,
        ),
      ],
      margin: [0, 0, 0, 8],
    } as Content);
    clausulas.push(
      clausula(
        ++n,
        ['O não pagamento de qualquer parcela no vencimento acarreta o vencimento antecipado das demais, podendo o CREDOR exigir de uma só vez o saldo devedor.'],
        [],
        true,
      ),
    );
  } else {
    clausulas.push({
      stack: [
        {
          text: [
            { text: `Cláusula ${++n}ª. `, bold: true },
            `O DEVEDOR declara ter recebido do CREDOR, em condicional nº ${c.numero}, de ${data}, as peças abaixo, no valor total de `,
            negrito(valorCompleto),
            ', comprometendo-se a devolvê-las em perfeito estado',
            ...(limite ? [' até ', negrito(`${limite}.`)] : ['.']),
          ],
          fontSize: 12,
          alignment: 'justify',
        },
        tabela(
          ['PEÇA', 'QTD', 'UNITÁRIO', 'TOTAL'],
          c.pecas.map((p) => [`${p.codigo} - ${p.descricao}`, formatarQuantidade(p.quantidade), formatarUnitario(p.valorUnitario, c.moeda), dinheiro(p.total)]),
          dinheiro(c.valorTotal),
          ['left', 'right', 'right', 'right'],
          0,
        ),
      ],
      margin: [0, 0, 0, 8],
    } as Content);
    clausulas.push(
      clausula(++n, [
        `As peças não devolvidas ${limite ? `até ${limite}` : 'no prazo combinado'} serão consideradas adquiridas pelo DEVEDOR, que reconhece e confessa dever ao CREDOR o valor delas pelos preços acima, com vencimento nessa mesma data.`,
      ]),
    );
  }
  if (c.mora) clausulas.push(clausula(++n, [`Sobre os valores em atraso incidirão os encargos de mora. ${c.mora}`]));

  // 4. closing paragraphs
  const paragrafo = (titulo: string, corpo: string): Content =>
    ({ text: [{ text: `${titulo} `, bold: true }, corpo], fontSize: 10, alignment: 'justify', margin: [0, 0, 0, 6], unbreakable: true }) as Content;
  const finais: Content[] = [
    quadro(
      {
        text: [
          { text: 'Inadimplência. ', bold: true },
          'Em caso de inadimplência, o nome do DEVEDOR poderá ser incluído nos cadastros de proteção ao crédito (SPC, Serasa), após a comunicação prévia prevista no art. 43, § 2º, do Código de Defesa do Consumidor.',
        ],
        fontSize: 10,
        alignment: 'justify',
      } as Content,
      [0, 4, 0, 6],
    ),
    paragrafo('Título executivo.', 'Este instrumento, assinado pelo DEVEDOR e por duas testemunhas, constitui título executivo extrajudicial, nos termos do art. 784, III, do Código de Processo Civil.'),
    paragrafo('Foro.', 'As questões deste instrumento serão dirimidas no foro do domicílio do DEVEDOR.'),
  ];

  // 5. place, date and signatures
  const linhaAssinatura = (titulo: string, abaixo?: string): Content => ({
    stack: [
      { canvas: [{ type: 'line', x1: 0, y1: 0, x2: LARGURA / 2 - 12, y2: 0, lineWidth: 0.6, lineColor: COR.texto }] },
      { text: titulo, fontSize: 9, bold: true, margin: [0, 2, 0, 0] },
      ...(abaixo ? [{ text: abaixo, fontSize: 8, color: COR.cinza } as Content] : []),
    ],
  }) as Content;
  const testemunha = (k: number): Content => ({
    stack: [
      { canvas: [{ type: 'line', x1: 0, y1: 0, x2: LARGURA / 2 - 12, y2: 0, lineWidth: 0.6, lineColor: COR.texto }] },
      { text: `Testemunha ${k}`, fontSize: 9, bold: true, margin: [0, 2, 0, 0] },
      { text: 'Nome: ______________________  CPF: ____________', fontSize: 8 },
    ],
  }) as Content;
  const assinaturas: Content = {
    stack: [
      { text: `${c.loja.cidade ? `${c.loja.cidade}, ` : ''}${data}.`, alignment: 'right', fontSize: 10, margin: [0, 10, 0, 34] },
      {
        columns: [linhaAssinatura(`DEVEDOR — ${c.devedor.nome}`, c.devedor.documento ? `CPF/CNPJ ${c.devedor.documento}` : undefined), linhaAssinatura(`CREDOR — ${c.loja.nome}`)],
        columnGap: 24,
      },
      { columns: [testemunha(1), testemunha(2)], columnGap: 24, margin: [0, 34, 0, 0] },
    ],
    unbreakable: true,
  } as Content;

  return {
    pageSize: { width: A4.largura, height: A4.altura },
    pageMargins: [MARGEM, MARGEM, MARGEM, MARGEM],
    info: { title: TITULO_CONFISSAO[c.tipo] },
    content: [cabecalho, regua, titulo, partes, ...clausulas, ...finais, assinaturas],
  };
}

export function gerarConfissaoA4(c: Confissao): Promise<Uint8Array> {
  return gerarPdf(definicaoConfissaoA4(c));
}
