// The thermal conditional receipt: the company, the conditional with its seller and
// return deadline, the customer with phone and address, then one band per group of
// pieces (pending, returned, invoiced) with its count and total, and the grand total
// when there is more than one group.
import { dec } from '../../domain/decimais';
import { par, separador, faixa, type Bloco, type DocumentoImpresso } from '../../domain/escpos';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../domain/numeros';
import { t } from '../../i18n';
import { dataBr, dataHoraBr, formatarCpfCnpj, formatarFone } from '../../selling/recibos/formatos';
import { blocoTitulo, cabecalhoEmpresa, contagemItens, parPessoa, rodape, type EmpresaRecibo } from '../../selling/recibos/pecas';
import { gruposDoRecibo, textoDaGrade, type Condicional } from './regras';

export interface ContatoDoCliente {
  fone: string | null;
  endereco: string | null;
}

/** Splits a text into lines of at most `colunas` characters, at blanks where it can. */
export function quebrar(texto: string, colunas: number): string[] {
  const linhas: string[] = [];
  let atual = '';
  for (const palavra of texto.trim().split(/\s+/).filter(Boolean)) {
    let p = palavra;
    while ([...p].length > colunas) {
      if (atual) linhas.push(atual), (atual = '');
      linhas.push([...p].slice(0, colunas).join(''));
      p = [...p].slice(colunas).join('');
    }
    if (!p) continue;
    if (!atual) atual = p;
    else if ([...atual].length + 1 + [...p].length <= colunas) atual += ` ${p}`;
    else linhas.push(atual), (atual = p);
  }
  if (atual) linhas.push(atual);
  return linhas;
}

export function cupomCondicional(c: Condicional, ctx: { empresa: EmpresaRecibo | null; colunas: number; contato?: ContatoDoCliente | null }): DocumentoImpresso {
  const k = (x: string, o?: Record<string, unknown>) => t(`condicional.recibo.${x}`, o);
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(ctx.empresa, ctx.colunas),
    ...blocoTitulo(k(c.tipo_operacao === 2 ? 'tituloReserva' : 'titulo', { id: c.id })),
    par(k('emissao'), dataHoraBr(c.data_emissao)),
  ];
  if (c.n_vendedor) blocos.push(parPessoa(k('vendedor'), { codigo: c.vendedor_id, nome: c.n_vendedor }, ctx.colunas));
  if (c.data_limite_conclusao) blocos.push(par(k('devolverAte'), dataBr(c.data_limite_conclusao), true));
  blocos.push(separador('─'));
  blocos.push(parPessoa(k('cliente'), { codigo: c.cliente_id, nome: c.n_cliente }, ctx.colunas));
  if (c.cpf_cnpj) blocos.push(par(k('cpfCnpj'), formatarCpfCnpj(c.cpf_cnpj)));
  if (ctx.contato?.fone) blocos.push(par(k('fone'), formatarFone(ctx.contato.fone), true));
  if (ctx.contato?.endereco) for (const l of quebrar(ctx.contato.endereco, ctx.colunas)) blocos.push({ tipo: 'texto', texto: l });
  const grupos = gruposDoRecibo(c.itens);
  for (const g of grupos) {
    blocos.push(faixa(k(`grupo.${g.campo}`)));
    for (const { item, quantidade, valor } of g.itens)
      blocos.push({
        tipo: 'item',
        codigo: String(item.produto_id),
        descricao: `${item.descricao}${textoDaGrade(item)}`,
        detalhe: `${formatarQuantidade(quantidade)} ${item.unidade_medida} x ${formatarUnitario(item.valor_final)}`,
        total: formatarTotal(valor),
      });
    blocos.push(...contagemItens(g.itens.length, formatarTotal(g.total)));
  }
  if (grupos.length > 1) {
    const total = grupos.reduce((s, g) => s.plus(g.total), dec(0));
    blocos.push(separador('═'), par(k('valorTotal'), formatarTotal(total.toFixed(2)), true));
  }
  blocos.push(...rodape());
  return { titulo: `cupom condicional ${c.id}`, blocos };
}
