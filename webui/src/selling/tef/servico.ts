// The TEF service: charges, confirmation and undo, the administrative operations and the
// PIN pad data, each inside one session of the TEF client (sessao.ts).
import { t } from '../../i18n';
import { numeroDoCampo, retornoDeSucesso, RETORNO, type MensagemTef } from '../../domain/tef';
import { montarTransacao, operacoesDoMenu, pedidoDeCobranca, TRANSACAO_CARTAO, viasDoComprovante, type EscolhaTef, type OperacaoAdministrativa, type TransacaoTef } from '../../domain/tefTransacao';
import { logUi } from '../../shell/log';
import type { AcompanhamentoTef, Dialogo } from './dialogo';
import { ErroTef } from './dialogo';
import { clienteTef, mensagemTef, situacaoDoTerminal, type ClienteTef } from './sessao';

/** A charge or an administrative operation waits this long for the client's final answer. */
export const JANELA_OPERACAO_MS = 5 * 60 * 1000;

export type EstadoTef = 'processando' | 'concluido';

export type CallbacksTef = AcompanhamentoTef & {
  aoMudar?: (estado: EstadoTef) => void;
  aoIdentificar?: (identificador: number) => void;
};

export type ResultadoAdministrativo = { concluida: boolean; mensagem: string; vias: string[][] };

type Log = (contexto: string, mensagem: string) => void;

export function criarServicoTef(cliente: ClienteTef, log: Log, contasPix: () => Promise<number[]>) {
  /** Confirm (0) or undo (9) of a transaction already answered, on an open session. */
  async function encerrarNaSessao(d: Dialogo, tx: Pick<TransacaoTef, 'identificador' | 'transacao'>, retorno: 0 | 9): Promise<MensagemTef> {
    if (tx.identificador === null) throw new ErroTef(t(retorno === 0 ? 'tef.servico.naoConfirmou' : 'tef.servico.naoDesfez'));
    return d.pedir('executar', { transacao: tx.transacao || TRANSACAO_CARTAO }, { retorno, sequencial: tx.identificador });
  }

  function exigirSucesso(r: MensagemTef, chave: string): void {
    if (!retornoDeSucesso(numeroDoCampo(r.retorno))) throw new ErroTef(r.mensagem?.trim() || t(chave));
  }

  return {
    fornecedor: 'destaxa',
    verificarGerenciador: () => cliente.verificarGerenciador(),
    pedirNoPinpad: cliente.pedirNoPinpad.bind(cliente),
    mensagem: (e: unknown) => mensagemTef(e),

    /** Charges a card or PIX; answers the transaction, approved or not. */
    cobrar(valor: string, escolha: EscolhaTef, cb: CallbacksTef = {}): Promise<TransacaoTef> {
      return cliente.sessao(async (d) => {
        cb.aoMudar?.('processando');
        const r = await d.operar('executar', pedidoDeCobranca(valor, escolha), cb, JANELA_OPERACAO_MS);
        const tx = montarTransacao(r, escolha);
        if (tx.identificador !== null) cb.aoIdentificar?.(tx.identificador);
        log(
          'tef.destaxa.cobrar',
          `retorno=${r.retorno ?? ''} sequencial=${r.sequencial ?? ''} aprovada=${tx.aprovada} vias=${tx.vias.length} campos=${Object.keys(r).join(',')}`,
        );
        if (numeroDoCampo(r.retorno) === RETORNO.sucessoAConfirmar && tx.identificador !== null && !tx.aprovada) {
          // the client holds it for a confirmation that will never come: undo it now
          let desfeita = false;
          try {
            desfeita = retornoDeSucesso(numeroDoCampo((await encerrarNaSessao(d, tx, 9)).retorno));
          } catch (e) {
            log('tef.destaxa.desfazer', mensagemTef(e));
          }
          if (!desfeita) tx.mensagemOperador = `${tx.mensagemOperador || t('tef.servico.naoAprovada')}${t('tef.servico.avisoPendente')}`;
        }
        cb.aoMudar?.('concluido');
        return tx;
      });
    },

    confirmar(tx: Pick<TransacaoTef, 'identificador' | 'transacao'>): Promise<void> {
      return cliente.sessao(async (d) => exigirSucesso(await encerrarNaSessao(d, tx, 0), 'tef.servico.naoConfirmou'));
    },

    desfazer(tx: Pick<TransacaoTef, 'identificador' | 'transacao'>): Promise<void> {
      return cliente.sessao(async (d) => exigirSucesso(await encerrarNaSessao(d, tx, 9), 'tef.servico.naoDesfez'));
    },

    operacoes(): Promise<OperacaoAdministrativa[]> {
      return cliente.sessao(async (d) => {
        const r = await d.pedir('consultar');
        return operacoesDoMenu(r.transacao);
      });
    },

    administrativa(op: OperacaoAdministrativa, cb: CallbacksTef = {}): Promise<ResultadoAdministrativo> {
      return cliente.sessao(async (d) => {
        cb.aoMudar?.('processando');
        const r = await d.operar('executar', { transacao: op.nome, transacao_nsu: op.nsu }, cb, JANELA_OPERACAO_MS);
        const codigo = numeroDoCampo(r.retorno);
        const s = numeroDoCampo(r.sequencial);
        if (codigo === RETORNO.sucessoAConfirmar && s !== null) {
          try {
            exigirSucesso(await encerrarNaSessao(d, { identificador: s, transacao: op.nome }, 0), 'tef.servico.naoConfirmou');
          } catch (e) {
            log('tef.destaxa.administrativa', mensagemTef(e));
          }
        }
        cb.aoMudar?.('concluido');
        const concluida = retornoDeSucesso(codigo);
        return { concluida, mensagem: r.mensagem?.trim() || t(concluida ? 'tef.menu.concluida' : 'tef.menu.naoConcluida'), vias: viasDoComprovante(r) };
      });
    },

    contasPixDoTerminal: contasPix,
  };
}

export type ServicoTef = ReturnType<typeof criarServicoTef>;

export const tefService: ServicoTef = criarServicoTef(
  clienteTef,
  (contexto, mensagem) => void logUi.tef(contexto, mensagem),
  async () => {
    const s = await situacaoDoTerminal();
    return s.tipo === 'ativo' ? s.registro.contaPix : [];
  },
);
