// The settings screen's "test the TEF connection" runs this feature's client check.
import { definirAcao } from '../../shell/servicos';
import { clienteTef } from './sessao';

definirAcao('verificarClienteTef', () => clienteTef.verificarGerenciador());
