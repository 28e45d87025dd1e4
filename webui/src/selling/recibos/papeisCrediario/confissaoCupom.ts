// The debt acknowledgement on the receipt printer: a checking copy of what the A4
// paper says. Its texts are fixed Portuguese whatever the operator's language.
import { centro, espaco, faixa, par, separador, texto, type Bloco, type DocumentoImpresso } from '../../../domain/escpos';
import { valorPorExtenso } from '../../../domain/extenso';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../../domain/numeros';
import { dataBr } from '../formatos';
import { assinatura, blocoTitulo, cabecalhoEmpresa, nomeCurto, rodape, type EmpresaRecibo } from '../pecas';
import { TITULO_CONFISSAO, type Confissao } from './tipos';

export const SUBTITULO_CONFERENCIA = 'Via de conferência - o documento válido é a via A4 assinada';
export const AVISO_INADIMPLENCIA =
  'EM CASO DE INADIMPLÊNCIA, O NOME DO DEVEDOR PODERÁ SER INCLUÍDO NOS CADASTROS DE PROTEÇÃO AO CRÉDITO (SPC, SERASA), após a comunicação prévia do art. 43, § 2º, do CDC. Foro do domicílio do DEVEDOR.';

/** The declaration both acknowledgements print above the signatures. */
export function declaracao(c: Confissao): string {
  const total = formatarTotal(c.valorTotal, c.moeda);
  if (c.tipo === 'venda') {
    const palavras = valorPorExtenso(c.valorTotal, c.moeda.simbolo);
    return `O DEVEDOR reconhece e confessa dever ao CREDOR ${total}${palavras ? ` (${palavras})` : ''}, da venda nº ${c.numero}, a pagar nas parcelas acima. O atraso de qualquer parcela VENCE ANTECIPADAMENTE AS DEMAIS.`;
  }
  const ate = c.dataLimite ? ` até ${dataBr(c.dataLimite)}` : '';
  return `O DEVEDOR declara ter recebido as peças acima (${total}) e se compromete a devolvê-las em perfeito estado${ate}. As não devolvidas no prazo serão consideradas adquiridas, e o DEVEDOR confessa dever o valor delas, com vencimento nessa mesma data.`;
}

export function confissaoCupom(c: Confissao, o: { colunas: number; empresa?: EmpresaRecibo | null }): DocumentoImpresso {
  const dinheiro = (v: string) => formatarTotal(v, c.moeda);
  const data = dataBr(c.dataEmissao);
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(o.empresa ?? null, o.colunas),
    ...blocoTitulo(TITULO_CONFISSAO[c.tipo].toUpperCase(), { subtitulo: SUBTITULO_CONFERENCIA, semAviso: true }),
    centro(`${c.tipo === 'venda' ? 'Venda' : 'Condicional'} nº ${c.numero} · ${data}`),
    faixa('DEVEDOR'),
    // a name longer than the line is shortened as every receipt does, keeping its label
    par('NOME', nomeCurto(c.devedor.nome, o.colunas - 'NOME '.length), true),
  ];
  if (c.devedor.documento) blocos.push(par('CPF/CNPJ', c.devedor.documento));
  if (c.devedor.telefone) blocos.push(par('FONE', c.devedor.telefone));
  if (c.tipo === 'venda') {
    blocos.push(faixa('PARCELAS'));
    for (const p of c.parcelas) blocos.push(par(`${p.numero}/${p.total} · ${dataBr(p.vencimento)}`, dinheiro(p.valor)));
  } else {
    blocos.push(faixa('PEÇAS RECEBIDAS'));
    for (const p of c.pecas)
      blocos.push({
        tipo: 'item',
        codigo: p.codigo,
        descricao: p.descricao,
        detalhe: `${formatarQuantidade(p.quantidade)} x ${formatarUnitario(p.valorUnitario, c.moeda, false)}`,
        total: dinheiro(p.total),
      });
  }
  blocos.push(separador('─'), par('TOTAL', dinheiro(c.valorTotal), 'grande'), separador('─'), texto(declaracao(c)));
  if (c.mora) blocos.push(texto(c.mora));
  blocos.push(
    texto(AVISO_INADIMPLENCIA),
    ...assinatura(`DEVEDOR - ${c.devedor.nome}`, o.colunas),
    ...assinatura('Testemunha 1 - nome e CPF', o.colunas),
    ...assinatura('Testemunha 2 - nome e CPF', o.colunas),
    espaco(1),
    centro(c.loja.cidade ? `${c.loja.cidade}, ${data}` : data),
    ...rodape(),
  );
  return { titulo: `confissão de dívida ${c.tipo} ${c.numero}`, blocos };
}
