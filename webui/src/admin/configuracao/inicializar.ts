// Printing reads the receipt and A4 printers from conf.ini and names the logged operator
// on its paper; its dialogs are mounted at the root once. A new operator session tests
// the TEF connection afresh.
import { definirFontesDaImpressao, instalarImpressao } from '../../selling/recibos';
import { aoEncerrarSessao, lojaOperador } from '../../shell/sessao';
import { configLocal } from '../../session/configLocal';
import { definirTesteDeTef } from '../../session/sessao';
import { tefConexao } from './tefConexao';

definirFontesDaImpressao({
  config: () => configLocal.getSettings(),
  operador: () => lojaOperador.obter()?.nome,
});
instalarImpressao();
aoEncerrarSessao('tefConexao', () => tefConexao.esquecer());
// every login checks the TEF client in the background
definirTesteDeTef(() => tefConexao.testar());
