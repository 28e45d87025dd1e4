// What a release request says: the detail text stored and logged with its record, the
// motive shown in the dialog and the dialog's detail rows.
import { formatarEmMoedaOperacao, formatarNumero, formatarTotal, formatarUnitario, type MoedaOperacao } from '../../domain/numeros';
import { t } from '../../i18n';
import type { PedidoDeLiberacao, Titulo } from './tipos';

const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const virgula = (v: unknown): string => txt(v).replace('.', ',');

export function titulosDe(pedido: PedidoDeLiberacao): Titulo[] {
  return Array.isArray(pedido.titulos) ? (pedido.titulos as Titulo[]) : [];
}
const listaDeTitulos = (pedido: PedidoDeLiberacao) => titulosDe(pedido).map((x) => `${txt(x.documento)} (${txt(x.valor)})`).join(', ');
const regrasDe = (pedido: PedidoDeLiberacao): Array<{ codigo: string; descricao: string }> =>
  Array.isArray(pedido.regras) ? (pedido.regras as Array<{ codigo: string; descricao: string }>) : [];

const FIXOS: Record<string, string> = {
  abrirCaixa: 'Abertura de caixa',
  abrirGaveta: 'Abertura da gaveta',
  verCusto: 'Ver custo e lucro da operação',
  fecharCaixa: 'Fechamento de caixa',
  sangria: 'Sangria',
  suprimento: 'Suprimento',
  baixarPendentes: 'Baixa de vendas pendentes',
  receberCrediario: 'Recebimento (baixa de crediário)',
  imprimirPendencia: 'Impressão das pendências do cliente',
  importarCondicionalReserva: 'Importação de condicional/reserva',
  consultarProdutos: 'Consulta de produtos (F3)',
  inutilizarVenda: 'Inutilização da venda',
};

/** The detail text stored with a record and written to the log (always in Portuguese). */
export function detalheDe(pedido: PedidoDeLiberacao): string {
  const v = (k: string) => txt(pedido[k]);
  if (FIXOS[pedido.tipo]) return FIXOS[pedido.tipo];
  switch (pedido.tipo) {
    case 'desconto':
      return `Desconto de ${virgula(pedido.percentual)}% — ${v('referente')}`;
    case 'vendaSemSaldo':
      return `Venda sem saldo — ${v('produto')} (saldo ${v('saldo')}, venda ${v('quantidade')})`;
    case 'limiteCredito':
      return `Crediário acima do limite — ${v('valor')} (disponível ${v('disponivel')})`;
    case 'crediarioBloqueado': {
      const pend = Array.isArray(pedido.pendencias) ? (pedido.pendencias as unknown[]).map(txt).filter(Boolean) : [];
      const vencido =
        Number(pedido.titulosVencidos ?? 0) > 0 || Number(pedido.diasVencido ?? 0) > 0
          ? `, vencido ${v('vencido')} em ${v('titulosVencidos')} título(s), há ${v('diasVencido')} dias`
          : '';
      return `Crediário com o cliente bloqueado — ${v('cliente')} (${pend.length ? pend.join('; ') : v('situacao')}; limite ${v('limite')}, disponível ${v('disponivel')}${vencido})`;
    }
    case 'regrasDoServidor':
      return regrasDe(pedido).map((r) => txt(r.descricao)).join('; ');
    case 'rota':
      return v('descricao');
    case 'dispensarJuros':
      return `Dispensa de juros e multa — ${listaDeTitulos(pedido)}; total ${v('total')}`;
    case 'descontoRecebimento':
      return `Desconto no recebimento — ${listaDeTitulos(pedido)}; total ${v('total')}`;
    case 'removerItem':
      return `Remoção de item — ${v('item')}`;
    case 'varios':
      return (pedido.pedidos ?? []).map(detalheDe).join('; ');
    default:
      return txt(pedido.descricao) || pedido.tipo;
  }
}

/** The dialog's description of a request, in the operator's language. */
export function motivoDe(pedido: PedidoDeLiberacao): string {
  const v: Record<string, string> = {};
  for (const [k, x] of Object.entries(pedido)) if (typeof x !== 'object') v[k] = txt(x);
  switch (pedido.tipo) {
    case 'desconto':
      return t('liberacaoVenda.motivos.desconto', { ...v, percentual: formatarNumero(txt(pedido.percentual) || '0', 2) });
    case 'varios':
      return t('liberacaoVenda.motivos.varios', { quantidade: String(pedido.pedidos?.length ?? 0) });
    case 'dispensarJuros':
    case 'descontoRecebimento':
      return t(`liberacaoVenda.motivos.${pedido.tipo}`, { quantidade: String(titulosDe(pedido).length) });
    case 'rota':
      return v.descricao ?? '';
    case 'regrasDoServidor':
      return regrasDe(pedido).map((r) => txt(r.descricao)).join(' · ');
    default: {
      const chave = `liberacaoVenda.motivos.${pedido.tipo}`;
      const r = t(chave, v);
      return r === chave ? detalheDe(pedido) : r;
    }
  }
}

export type LinhaDeDetalhe = { rotulo: string; valor: string; alerta?: boolean };

function dinheiro(pedido: PedidoDeLiberacao, valor: unknown, unitario = false): string {
  const m = pedido.moeda as Partial<MoedaOperacao> | undefined;
  if (m && m.simbolo && m.cambio) return formatarEmMoedaOperacao(txt(valor), { simbolo: m.simbolo, casas: m.casas ?? 2, cambio: m.cambio, operacao: m.operacao });
  return unitario ? formatarUnitario(txt(valor)) : formatarTotal(txt(valor));
}

/**
 * The rows under the motive. `autonomia` is the operator's on the request's table
 * (null = no limit), for discount requests.
 */
export function linhasDoPedido(pedido: PedidoDeLiberacao, autonomia?: number | null): LinhaDeDetalhe[] {
  const r = (chave: string, valor: unknown, alerta = false): LinhaDeDetalhe => ({ rotulo: t(`liberacaoVenda.linhas.${chave}`), valor: txt(valor), alerta });
  const tem = (k: string) => pedido[k] !== undefined && pedido[k] !== null && txt(pedido[k]) !== '';
  switch (pedido.tipo) {
    case 'vendaSemSaldo':
      return [
        ...(tem('variacao') ? [r('variacao', pedido.variacao)] : []),
        r('emEstoque', pedido.saldo),
        ...(tem('nestaLinha') ? [r('nestaLinha', pedido.nestaLinha)] : []),
        ...(tem('outrasLinhas') ? [r('outrasLinhas', pedido.outrasLinhas)] : []),
        r('naVenda', pedido.quantidade),
        r('falta', pedido.falta, true),
      ];
    case 'limiteCredito':
      return [r('crediarioNestaVenda', pedido.valor), r('disponivel', pedido.disponivel), ...(tem('excede') ? [r('acimaDoLimite', pedido.excede, true)] : [])];
    case 'dispensarJuros':
    case 'descontoRecebimento':
      return [
        ...titulosDe(pedido).map((x) => ({ rotulo: x.vencimento ? `${txt(x.documento)} · ${txt(x.vencimento)}` : txt(x.documento), valor: txt(x.valor) })),
        r(pedido.tipo === 'dispensarJuros' ? 'totalDispensado' : 'totalDeDesconto', pedido.total, true),
      ];
    case 'regrasDoServidor': {
      const l = pedido.limite as { limite?: unknown; uso?: unknown } | undefined;
      return l ? [r('limiteDaFicha', l.limite), r('emUso', l.uso, true)] : [];
    }
    case 'desconto': {
      const val = (pedido.valores ?? {}) as Record<string, unknown>;
      const linhas: LinhaDeDetalhe[] = tem('quantidade') || val.quantidade !== undefined
        ? [r('precoDeTabela', dinheiro(pedido, val.base, true)), r('novoPreco', dinheiro(pedido, val.final, true)), r('quantidade', val.quantidade ?? pedido.quantidade)]
        : [r('semDesconto', dinheiro(pedido, val.base)), r('depoisDoDesconto', dinheiro(pedido, val.final))];
      linhas.push(r('desconto', `− ${dinheiro(pedido, val.diferenca)} (${formatarNumero(txt(pedido.percentual) || '0', 2)}%)`, true));
      if (autonomia !== undefined)
        linhas.push(
          r(
            'autonomia',
            autonomia === null ? t('liberacaoVenda.linhas.semLimite') : autonomia === 0 ? t('liberacaoVenda.linhas.nenhuma') : `${formatarNumero(autonomia, 0, 2)}%`,
          ),
        );
      return linhas;
    }
    default:
      return [];
  }
}

/** The pending reasons of a blocked customer (shown as a red list). */
export function pendenciasDe(pedido: PedidoDeLiberacao): string[] {
  return pedido.tipo === 'crediarioBloqueado' && Array.isArray(pedido.pendencias) ? (pedido.pendencias as unknown[]).map(txt).filter(Boolean) : [];
}
