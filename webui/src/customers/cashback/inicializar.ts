// The home screen's cashback card opens the statement.
import { definirAcao } from '../../shell/servicos';
import { abrirExtratoCashback } from './DialogoCashback';

definirAcao('abrirCashback', () => abrirExtratoCashback());
