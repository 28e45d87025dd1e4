// "Recebimento" (Ctrl+R on the sale screen): the register rules, the release, then the
// receiving dialog, mounted at the root on first use. Each opening gets its own UUID
// (the payment's identity on the server) and its own list of releases.
import { t } from '../../i18n';
import { aviso } from '../../shell/avisos';
import { logUi, mensagemDeErro } from '../../shell/log';
import { montarNaRaiz } from '../../shell/servicos';
import { ErroDoCaixa, exigirCaixaDoOperador, lerSituacao, novoUuid } from '../caixa/situacao';
import { pedirLiberacao } from '../liberacao/entrada';
import { HostRecebimento } from './DialogoRecebimento';
import { lojaRecebimento } from './loja';

let montado = false;
let vez = 0;

/** Opens the receiving dialog when the register rules and the release allow. */
export async function abrirRecebimento(): Promise<void> {
  let caixa: { id: number; pdvUuid: string | null };
  let gavetaAutomatica = false;
  let empresaId = 0;
  try {
    const s = await lerSituacao();
    const c = exigirCaixaDoOperador(s);
    caixa = { id: c.id, pdvUuid: c.pdvUuid };
    gavetaAutomatica = !!s.terminal?.gavetaAutomatica;
    empresaId = s.terminal?.empresaId ?? 0;
  } catch (e) {
    if (e instanceof ErroDoCaixa) aviso.erro(e.message, e.titulo);
    else {
      void logUi.general('recebimento.abrir', e);
      aviso.erro(mensagemDeErro(e, t('recebimento.erros.generico')));
    }
    return;
  }
  const r = await pedirLiberacao({ tipo: 'receberCrediario' });
  if (!r) return;
  if (!montado) {
    montado = true;
    montarNaRaiz('recebimento', HostRecebimento);
  }
  lojaRecebimento.definir({ vez: ++vez, caixa, gavetaAutomatica, empresaId, uuid: novoUuid(), liberacoes: [r] });
}
