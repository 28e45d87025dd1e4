// Printing reads the receipt and A4 printers from conf.ini and names the logged operator
// on its paper; its dialogs are mounted at the root once.
import { definirFontesDaImpressao, instalarImpressao } from '../../selling/recibos';
import { lojaOperador } from '../../shell/sessao';
import { configLocal } from '../../session/configLocal';

definirFontesDaImpressao({
  config: () => configLocal.getSettings(),
  operador: () => lojaOperador.obter()?.nome,
});
instalarImpressao();
