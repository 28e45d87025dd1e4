// The thermal return receipt: the return and its original sale, the customer, the
// items taken back with their values, the total and the voucher the return issued.
import { dec, r2 } from '../../domain/decimais';
import { par, separador, faixa, type Bloco, type DocumentoImpresso } from '../../domain/escpos';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../domain/numeros';
import { t } from '../../i18n';
import { codigoDaVenda, dataHoraBr, formatarCpfCnpj } from '../../selling/recibos/formatos';
import { assinatura, blocoTitulo, cabecalhoEmpresa, codigoNome, contagemItens, parPessoa, rodape, type EmpresaRecibo } from '../../selling/recibos/pecas';
import { CHAVE_DO_ESTADO, codigoDoVale } from '../vale/regras';
import { rodapeDoVale } from '../vale/recibo';
import { estadoDoVale } from '../../domain/pagamentos';
import type { DetalheDevolucao } from './servico';

/** The original sale as printed: its barcode digits when series and document are known, else the document. */
export function vendaDeOrigem(d: Pick<DetalheDevolucao, 'serie_venda' | 'n_documento_venda' | 'venda_id'>): string {
  if (d.serie_venda !== null && d.n_documento_venda !== null) return codigoDaVenda(d.serie_venda, d.n_documento_venda);
  return String(d.n_documento_venda ?? d.venda_id ?? '');
}

/** Value of a returned line: its subtotal when given and not zero, else quantity × price. */
export function valorDoItem(i: DetalheDevolucao['itens'][number]): string {
  const sub = i.sub_total === null ? null : dec(i.sub_total);
  if (sub && !sub.isZero()) return r2(sub).toFixed(2);
  return r2(dec(i.quantidade).mul(dec(i.valor_final ?? i.valor_unitario))).toFixed(2);
}

export function comprovanteDevolucao(d: DetalheDevolucao, c: { empresa: EmpresaRecibo | null; colunas: number }): DocumentoImpresso {
  const k = (x: string, o?: Record<string, unknown>) => t(`devolucao.recibo.${x}`, o);
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(c.empresa, c.colunas),
    ...blocoTitulo(k('titulo')),
    par(k('documento'), k('numero', { id: d.id })),
    par(k('emissao'), dataHoraBr(d.data_emissao)),
    par(k('vendaOrigem'), vendaDeOrigem(d)),
  ];
  if (d.empresa_venda_id !== null && d.empresa_devolucao_id !== null && d.empresa_venda_id !== d.empresa_devolucao_id)
    blocos.push(par(k('lojaDeOrigem'), d.n_unidade_venda ?? `#${d.empresa_venda_id}`));
  if (d.n_vendedor) blocos.push(parPessoa(k('vendedor'), { codigo: d.vendedor_id, nome: d.n_vendedor }, c.colunas));
  blocos.push(separador('─'));
  if (d.n_cliente) blocos.push(parPessoa(k('cliente'), { codigo: d.cliente_id, nome: d.n_cliente }, c.colunas, true));
  if (d.cpf_cnpj) blocos.push(par(k('cpfCnpj'), formatarCpfCnpj(d.cpf_cnpj), true));
  blocos.push(faixa(k('itens')));
  let total = dec(0);
  for (const i of d.itens) {
    const preco = i.valor_final ?? i.valor_unitario;
    const valor = valorDoItem(i);
    total = total.plus(valor);
    const variacao = [i.grade_tam, i.grade_cor].filter(Boolean).join(' ');
    blocos.push({
      tipo: 'item',
      codigo: String(i.produto_id),
      descricao: variacao ? `${i.descricao} ${variacao}` : i.descricao,
      detalhe: `${formatarQuantidade(i.quantidade)} ${i.n_unidade} x ${formatarUnitario(preco)}`,
      total: formatarTotal(valor),
    });
  }
  blocos.push(...contagemItens(d.itens.length, formatarTotal(total.toFixed(2))));
  blocos.push(par(k('totalDevolvido'), formatarTotal(d.total), true));
  if (d.vale) {
    const estado = estadoDoVale(d.vale);
    blocos.push(
      faixa(k('vale') + codigoDoVale(d.vale)),
      par(k('valor'), formatarTotal(d.vale.valor), true),
      par(k('situacao'), t(CHAVE_DO_ESTADO[estado])),
      ...rodapeDoVale({ id: d.vale.id, estado }),
    );
  }
  blocos.push(...assinatura(d.n_cliente ? codigoNome(null, d.n_cliente, c.colunas) : k('consumidor'), c.colunas), ...rodape());
  return { titulo: `comprovante devolucao ${d.id}`, blocos };
}
