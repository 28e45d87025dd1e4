// Mounts the support SQL console's access at the root and offers its opening to the
// shell (keyboard shortcut and user menu).
import { definirAcao, lojaMontagens } from '../../shell/servicos';
import { AcessoConsoleSql, abrirConsoleSql } from './console/AcessoConsoleSql';

lojaMontagens.definir((m) => ({ ...m, ConsoleSql: AcessoConsoleSql }));
definirAcao('abrirConsoleSql', abrirConsoleSql);
