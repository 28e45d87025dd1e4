// Wires the sale screen into the shell: which sale layout the start button opens, and
// how many open sales the register's closing must wait for.
import { definirAcao } from '../../shell/servicos';
import { aoEncerrarSessao } from '../../shell/sessao';
import { definirContadorDeVendasAbertas } from '../caixa';
import { definirImportadorParaVenda } from '../../customers/condicional/paraVenda';
import { vendasAbertas } from './estado';
import { importarNaTelaDeVenda } from './importacao/importar';
import { contarVendasAbertas } from './repositorio';
import { configDoTerminal, layoutDaVenda, recarregarTerminal } from './terminal';

definirAcao('layoutDaVenda', layoutDaVenda);
// The conditional editor hands its marked pieces to the sale screen's import.
definirImportadorParaVenda(importarNaTelaDeVenda);
definirContadorDeVendasAbertas(async () => {
  const t = await configDoTerminal();
  return t ? contarVendasAbertas(t.id) : 0;
});
aoEncerrarSessao('vendas', () => {
  vendasAbertas.esquecer();
  recarregarTerminal();
});
