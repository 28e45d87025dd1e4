// The register service under the names the other screens use.
import { acoesDoCaixa } from './acoes';
import { caixaStore } from './loja';
import { abrirCaixa, impedimentoDeVenda, lerSituacao, planoParaAbrir, type SituacaoCaixa } from './situacao';

export const caixaService = {
  situacao: (): Promise<SituacaoCaixa> => lerSituacao(),
  /** The name of the operator holding the open register when it is not the logged-in user. */
  abertoParaOutro: async (): Promise<string | null> => (await caixaStore.recarregar()).deOutroUsuario,
  planoParaAbrir,
  abrir: abrirCaixa,
  acoes: acoesDoCaixa,
};

/**
 * For the sale screen: may a sale start now? Answers null when it may, else the error
 * to show (no open register, or one that belongs to another operator). A terminal that
 * does not operate a register always may.
 */
export async function podeVender(): Promise<{ situacao: SituacaoCaixa; impedimento: Error | null }> {
  const situacao = await caixaStore.recarregar();
  return { situacao, impedimento: impedimentoDeVenda(situacao) };
}
