// Page start-up, in order: dictionaries, global error catchers, router and query cache,
// the root element, the input policy, a fresh session, conf.ini, then the application.
import '@mantine/core/styles.css';
import '@mantine/notifications/styles.css';
import '@mantine/dates/styles.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClient } from '@tanstack/react-query';
import { iniciarIdiomas, t } from './i18n';
import { erroComPilha, logUi } from './shell/log';
import { criarRoteador } from './shell/rotas';
import { instalarPoliticaDeEntrada } from './shell/teclado';
import { aoEncerrarSessao, removerMarcador } from './shell/sessao';
import { carregarConfigLocal, lojaCaixa, lojaEmpresa, lojaNotificacoes, lojaTerminal } from './shell/servicos';
import { MontagensDaRaiz, Raiz } from './shell/Raiz';
import { versaoExibida } from './shell/versao';
import { erpAuth } from './api/erpAuth';
import { protocolosDeLiberacao } from './api/protocolosDeLiberacao';
import { preferenciasDeGrade } from './api/listas';

// Each feature may have an `inicializar.ts` that installs its services into the shell's
// registries (stores, actions, root components, the conf.ini loader).
import.meta.glob('./*/inicializar.ts', { eager: true });

async function iniciar() {
  iniciarIdiomas();

  window.addEventListener('error', (e) => {
    const erro = e.error instanceof Error ? e.error : new Error(e.message);
    void logUi.general('window.onerror', erroComPilha(erro));
  });
  window.addEventListener('unhandledrejection', (e) => {
    void logUi.general('unhandledrejection', erroComPilha(e.reason));
  });

  const router = criarRoteador(MontagensDaRaiz);
  const queryClient = new QueryClient();

  const elemento = document.getElementById('root');
  if (!elemento) throw new Error(t('app.elementoRaizAusente'));

  instalarPoliticaDeEntrada();

  // Every start of the program begins at the login screen.
  removerMarcador();

  aoEncerrarSessao('erpAuth', () => erpAuth.limpar());
  aoEncerrarSessao('liberacoes', () => protocolosDeLiberacao.limpar());
  aoEncerrarSessao('grades', () => preferenciasDeGrade.limpar());
  aoEncerrarSessao('consultas', () => queryClient.clear());
  aoEncerrarSessao('paineis', () => {
    lojaNotificacoes.definir({ naoLidas: 0, carregando: false, recentes: [] });
    lojaCaixa.definir(null);
    lojaEmpresa.definir(null);
    lojaTerminal.definir(null);
  });

  void logUi.boot('init/pagina', `página iniciada ${versaoExibida}`);
  try {
    await carregarConfigLocal();
  } catch (e) {
    void logUi.boot('init/config', e);
  }

  createRoot(elemento).render(
    <StrictMode>
      <Raiz router={router} queryClient={queryClient} />
    </StrictMode>,
  );
}

void iniciar();
