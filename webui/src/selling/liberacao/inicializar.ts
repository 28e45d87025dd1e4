// Places the release provider at the root of the application.
import { lojaMontagens } from '../../shell/servicos';
import { LiberacaoProvider } from './LiberacaoProvider';

lojaMontagens.definir((m) => ({ ...m, ProvedorDeLiberacao: LiberacaoProvider }));
