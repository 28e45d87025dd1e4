// Offers the installation wizard to the login screen's slot.
import { lojaMontagens } from '../../shell/servicos';
import { InstaladorPdv } from './InstaladorPdv';

lojaMontagens.definir((m) => ({ ...m, InstaladorPdv }));
