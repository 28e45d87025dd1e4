// Installs the closing panel: F6 on the sale screen opens it, and its host is mounted
// at the root.
import { montarNaRaiz } from '../../shell/servicos';
import { definirAbrirFechamento } from '../venda/fechamento';
import { HostFechamento, abrirPainelDeFechamento } from './PainelFechamento';
import { PainelVendaConcluida } from './VendaConcluida';

montarNaRaiz('fechamento', HostFechamento);
montarNaRaiz('vendaConcluida', PainelVendaConcluida);
definirAbrirFechamento(abrirPainelDeFechamento);
