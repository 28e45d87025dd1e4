// The home screen's gift-card card opens the same statement as the sale menu.
import { definirAcao } from '../../shell/servicos';
import { abrirExtratoValePresente } from './DialogoExtrato';

definirAcao('abrirValePresente', abrirExtratoValePresente);
