// Purchase history of the sale screen: item history (Ctrl+F8), customer history with
// quote conversion and copy (F8), and the sale view. Its dialogs mount at the root.
import { montarNaRaiz } from '../../shell/servicos';
import { HostHistorico, historico } from './HostHistorico';

montarNaRaiz('historico', HostHistorico);

export { historico };
export { VisualizarVenda } from './VisualizarVenda';
export { conversao, MODALIDADE_CONVERSAO } from './conversao';
