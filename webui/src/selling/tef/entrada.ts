// Removing a "tef" entry from the closing panel: the charge is undone with the client
// first; when it cannot be, the entry stays.
import { t } from '../../i18n';
import type { Pagamento } from '../../domain/pagamentos';
import type { TransacaoTef } from '../../domain/tefTransacao';
import { aviso } from '../../shell/avisos';
import { lancamentosTef, logRegistro } from './lancamentos';
import { tefService } from './servico';

export async function desfazerEntradaTef(p: Extract<Pagamento, { tipo: 'tef' }>): Promise<boolean> {
  const tx = p.transacao as unknown as TransacaoTef;
  aviso.info(t('tef.cobranca.desfazendo'));
  try {
    await tefService.desfazer(tx);
  } catch (e) {
    aviso.erro(t('tef.cobranca.desfazerFalhou', { motivo: tefService.mensagem(e) }));
    return false;
  }
  try {
    const r = await lancamentosTef.porPedido(p.pedido);
    if (r) {
      await lancamentosTef.atualizar(r.id, 'desfeita');
      await lancamentosTef.registrarEvento(r.id, 'desfazimento', { identificador: tx.identificador, nsu: tx.nsu });
    }
  } catch (e) {
    logRegistro('tef.lancamento.desfeita', e);
  }
  return true;
}
