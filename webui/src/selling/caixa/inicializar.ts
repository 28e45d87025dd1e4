// Wires the register into the shell: the home screen's register panel and the check
// the sale button makes, and the register's dialogs at the root.
import { aoEncerrarSessao, lojaOperador } from '../../shell/sessao';
import { definirAcao, montarNaRaiz } from '../../shell/servicos';
import { caixaStore } from './loja';
import { caixaService } from './servico';
import { DialogosDoCaixa } from './DialogosDoCaixa';
import { lojaDialogoCaixa } from './acoes';

definirAcao('caixaDeOutroOperador', () => caixaService.abertoParaOutro());
montarNaRaiz('caixa', DialogosDoCaixa);

// A new operator session reads the register for the home screen's panel.
lojaOperador.subscribe(() => {
  if (lojaOperador.obter()) void caixaStore.recarregar();
});
aoEncerrarSessao('caixa', () => {
  lojaDialogoCaixa.definir(null);
  caixaStore.esquecer();
});
