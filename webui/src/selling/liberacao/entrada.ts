// The one door through which the screens ask for a supervisor's release. The release
// provider installs its dialog here (`definirPedidorDeLiberacao`); until it does, a
// request is granted only when the operator's own level covers it, and any other
// request is refused — never granted by default.
import { aviso } from '../../shell/avisos';
import { logUi } from '../../shell/log';
import { t } from '../../i18n';
import { liberacaoService } from './servico';
import { detalheDe, motivoDe } from './textos';
import type { PedidoDeLiberacao, PedidorDeLiberacao, RegistroDeLiberacao } from './tipos';

export type { PedidoDeLiberacao, RegistroDeLiberacao, PedidorDeLiberacao, TipoLiberacao, Credenciais, MeioDeLiberacao } from './tipos';
export { TIPOS, lerPermissoes, lerParametros, nivelCobre, type Permissoes } from './permissoes';
export { detalheDe, motivoDe } from './textos';
export { liberacaoService, registrosParaGuardar, type OrigemDaLiberacao } from './servico';
export { combinarPedidos, pedidoDePrecoDaLinha, pedidoDeDispensaDeJuros, pedidoDeDescontoNoRecebimento, percentualSobre } from './pedidos';

let dialogo: PedidorDeLiberacao | null = null;

/** The release dialog installs (or with nothing removes) how a supervisor is asked. */
export function definirPedidorDeLiberacao(f: PedidorDeLiberacao | null | undefined): void {
  dialogo = f ?? null;
}

/**
 * Asks for a release. Resolves with the record granted, or null when refused or
 * abandoned. A refusal is final: the caller ends its action.
 */
export async function pedirLiberacao(pedido: PedidoDeLiberacao): Promise<RegistroDeLiberacao | null> {
  let automatica: RegistroDeLiberacao | null = null;
  try {
    automatica = await liberacaoService.avaliar(pedido);
  } catch (e) {
    void logUi.general('liberacao.avaliar', e);
  }
  if (automatica) return liberacaoService.registraQuemPode(pedido) ? liberacaoService.comRegistro(automatica) : automatica;
  if (dialogo) {
    try {
      return (await dialogo(pedido)) ?? null;
    } catch (e) {
      void logUi.general('liberacao/pedir', e);
      return null;
    }
  }
  // Nobody can be asked on this screen: the request is refused and said so.
  void logUi.general('liberacao/recusada', `${detalheDe(pedido)} — sem liberação do supervisor disponível`);
  aviso.atencao(t('liberacaoVenda.naoLiberado', { motivo: motivoDe(pedido) }), t('liberacaoVenda.titulo'));
  return null;
}
