// The thermal store-credit voucher: value and state, who and where, and for an
// available voucher the barcode of its id the checkout reads back.
import { centro, espaco, par, separador, type Bloco, type DocumentoImpresso } from '../../domain/escpos';
import { formatarTotal } from '../../domain/numeros';
import { t } from '../../i18n';
import { dataHoraBr } from '../../selling/recibos/formatos';
import { blocoTitulo, cabecalhoEmpresa, parPessoa, rodape, type EmpresaRecibo } from '../../selling/recibos/pecas';
import { CHAVE_DO_ESTADO, barrasDoVale, codigoDoVale, destinoDoVale, origemDoVale, type Referencia, type ValeCredito } from './regras';

/** The text of an origin or destination, as the screen and the paper show it. */
export function textoDaReferencia(r: Referencia): string {
  if (!r) return '';
  switch (r.tipo) {
    case 'devolucao':
      return t('vale.origem.devolucao', { id: r.id });
    case 'trocoVenda':
      return t('vale.origem.trocoVenda', { id: r.id });
    case 'venda':
      return t('vale.destino.venda', { id: r.id });
    default:
      return r.id ? `${r.texto} #${r.id}` : r.texto;
  }
}

/** The lines that end every voucher: barcode and notice when it can be spent, else "no balance". */
export function rodapeDoVale(v: Pick<ValeCredito, 'id' | 'estado'>): Bloco[] {
  if (v.estado === 'P') return [espaco(1), { tipo: 'codigoBarras', dados: barrasDoVale(v.id) }, centro(t('vale.recibo.apresente'))];
  return [centro(t('vale.recibo.semSaldo'), true)];
}

export function cupomDoVale(v: ValeCredito, c: { empresa: EmpresaRecibo | null; colunas: number }): DocumentoImpresso {
  const codigo = codigoDoVale(v);
  const k = (x: string) => t(`vale.recibo.${x}`);
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(c.empresa, c.colunas),
    ...blocoTitulo(t('vale.recibo.titulo', { codigo })),
    centro(formatarTotal(v.valor), true),
    centro(t(CHAVE_DO_ESTADO[v.estado])),
    separador('─'),
  ];
  if (v.n_pessoa || v.pessoa_id) blocos.push(parPessoa(k('cliente'), { codigo: v.pessoa_id, nome: v.n_pessoa ?? '' }, c.colunas, true));
  if (v.n_unidade) blocos.push(par(k('loja'), v.n_unidade));
  if (v.dataemissao) blocos.push(par(k('emissao'), dataHoraBr(v.dataemissao)));
  const origem = textoDaReferencia(origemDoVale(v));
  if (origem) blocos.push(par(k('origem'), origem));
  if (v.referente) blocos.push(par(k('referente'), v.referente));
  const destino = textoDaReferencia(destinoDoVale(v));
  if (destino) blocos.push(par(k('utilizadoEm'), destino));
  if (v.data_uso) blocos.push(par(k('dataDeUso'), dataHoraBr(v.data_uso)));
  blocos.push(...rodapeDoVale(v), ...rodape());
  return { titulo: `vale ${codigo}`, blocos };
}
