// TEF charges at the ends of a sale: after the closing, the receipt copies are printed and
// each charge confirmed; when a sale is voided, its approved charges are undone first.
import { t } from '../../i18n';
import type { TransacaoTef } from '../../domain/tefTransacao';
import type { Pagamento } from '../../domain/pagamentos';
import { aviso } from '../../shell/avisos';
import { comprovantesTef, impressao as impressaoPadrao, type Impressao } from '../recibos';
import { lancamentosTef, logRegistro } from './lancamentos';
import { tefService, type ServicoTef } from './servico';

type PagamentoTef = Extract<Pagamento, { tipo: 'tef' }>;

/** Prints the copies of a transaction, each as its own document with a cut. */
export async function imprimirVias(vias: string[][], imp: Impressao = impressaoPadrao): Promise<number> {
  let impressas = 0;
  for (const doc of comprovantesTef(vias)) {
    const r = await imp.imprimir(doc);
    if (!r.ok) throw new Error(imp.mensagem(r));
    impressas++;
  }
  return impressas;
}

/** After a sale closed: copies printed, then each charge confirmed with the client. */
export async function confirmarDaVenda(pagamentos: Pagamento[], o: { impressao?: Impressao; servico?: ServicoTef } = {}): Promise<void> {
  const imp = o.impressao ?? impressaoPadrao;
  const servico = o.servico ?? tefService;
  for (const p of pagamentos.filter((x): x is PagamentoTef => x.tipo === 'tef')) {
    const tx = p.transacao as unknown as TransacaoTef;
    const vias = Array.isArray(tx.vias) ? tx.vias : [];
    if (vias.length === 0) {
      logRegistro('fechamento.tefSemComprovante', `transação ${tx.identificador ?? '?'} aprovada sem comprovante`);
      aviso.atencao(t('tef.cobranca.semComprovante'));
    } else if (imp.temImpressora()) {
      await imprimirVias(vias, imp).catch((e: unknown) => logRegistro('fechamento.tefComprovante', e));
    }
    try {
      await servico.confirmar(tx);
    } catch (e) {
      const motivo = servico.mensagem(e);
      logRegistro('fechamento.tefConfirmar', `${tx.identificador ?? '?'}: ${motivo}`);
      aviso.erro(t('tef.cobranca.confirmacaoFalhou', { motivo }));
      continue;
    }
    try {
      const registro = await lancamentosTef.porPedido(p.pedido);
      if (registro) await lancamentosTef.confirmado(registro, { identificador: tx.identificador, nsu: tx.nsu });
    } catch (e) {
      logRegistro('fechamento.tefConfirmar', e);
    }
  }
}

/**
 * Before a sale is voided: each approved charge is undone; one the client does not undo
 * is marked "a_desfazer" for the TEF Menu and does not stop the void. Answers how many failed.
 */
export async function desfazerDaVenda(vendaId: number, servico: ServicoTef = tefService): Promise<number> {
  let falhas = 0;
  for (const r of await lancamentosTef.daVenda(vendaId)) {
    if (r.status !== 'aprovada' || !r.transacao) continue;
    const tx = r.transacao as unknown as TransacaoTef;
    try {
      await servico.desfazer(tx);
      await lancamentosTef.atualizar(r.id, 'desfeita');
      await lancamentosTef.registrarEvento(r.id, 'desfazimento', { identificador: tx.identificador, nsu: tx.nsu });
    } catch (e) {
      falhas++;
      await lancamentosTef.atualizar(r.id, 'a_desfazer').catch(() => undefined);
      logRegistro('tef.desfazerDaVenda', `NSU ${tx.nsu || r.nsu || '?'} ficou A DESFAZER: ${servico.mensagem(e)}`);
    }
  }
  if (falhas > 0) aviso.atencao(t('tef.cobranca.desfazerNaVenda', { count: falhas }));
  return falhas;
}
