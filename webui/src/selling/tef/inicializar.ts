// The settings screen's "test the TEF connection" runs this feature's client check; the
// user menu's "TEF Menu" opens the administrative menu mounted at the root.
import { definirAcao, montarNaRaiz } from '../../shell/servicos';
import { HostMenuTef, lojaMenuTef } from './MenuTef';
import { clienteTef } from './sessao';

definirAcao('verificarClienteTef', () => clienteTef.verificarGerenciador());
definirAcao('abrirMenuTef', () => lojaMenuTef.definir(true));
montarNaRaiz('menuTef', HostMenuTef);
