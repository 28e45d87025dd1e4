// Wires the sale screen into the shell: which sale layout the start button opens, and
// how many open sales the register's closing must wait for.
import { definirAcao } from '../../shell/servicos';
import { aoEncerrarSessao } from '../../shell/sessao';
import { definirContadorDeVendasAbertas } from '../caixa';
import { vendasAbertas } from './estado';
import { contarVendasAbertas } from './repositorio';
import { configDoTerminal, layoutDaVenda, recarregarTerminal } from './terminal';

definirAcao('layoutDaVenda', layoutDaVenda);
definirContadorDeVendasAbertas(async () => {
  const t = await configDoTerminal();
  return t ? contarVendasAbertas(t.id) : 0;
});
aoEncerrarSessao('vendas', () => {
  vendasAbertas.esquecer();
  recarregarTerminal();
});
