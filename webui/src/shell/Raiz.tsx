// The root of the rendered application: providers around the routed screen, and what
// is mounted once (toasts, confirmations, reference prompt, exit confirmation).
import { useEffect, type ReactNode } from 'react';
import { MantineProvider, Modal, Tooltip, createTheme } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { RouterProvider, useRouterState } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLoja } from './loja';
import { lojaAcoes, lojaMontagens } from './servicos';
import { ConfirmacaoHost, confirmar } from './confirmacao';
import { LimiteDeErro } from './tela/LimiteDeErro';
import { ReferenciaProvider } from './referencia/ReferenciaProvider';
import { janela } from './janela';
import { t } from '../i18n';
import type { Roteador } from './rotas';

export const tema = createTheme({
  primaryColor: 'indigo',
  fontFamily: 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif',
  components: {
    Tooltip: Tooltip.extend({ defaultProps: { openDelay: 200, withinPortal: true } }),
    // A dialog opens on its first field or main action: the close button stays out of
    // the keyboard's way (Escape closes), so neither the first focus nor Tab lands on it.
    Modal: Modal.extend({ defaultProps: { closeButtonProps: { tabIndex: -1 } } }),
  },
});

/** What other features mount at the root (inside the router, so they may navigate). */
export function MontagensDaRaiz({ children }: { children: ReactNode }): React.JSX.Element {
  const { ConsoleSql, extras } = useLoja(lojaMontagens);
  // What the root mounts (register dialogs, the closing panel, printing prompts) fails on
  // its own: the screen under it stays; the next route draws it again.
  const rota = useRouterState({ select: (s) => s.location.pathname });
  return (
    <>
      {children}
      <ConfirmacaoHost />
      {ConsoleSql && <ConsoleSql />}
      {extras.map(({ nome, C }) => (
        <LimiteDeErro key={nome} chave={rota}>
          <C />
        </LimiteDeErro>
      ))}
    </>
  );
}

function SaidaDoAplicativo() {
  useEffect(
    () =>
      janela.aoTentarFechar(() =>
        confirmar({ titulo: t('app.encerrar.titulo'), descricao: t('app.encerrar.texto'), destrutivo: true }),
      ),
    [],
  );
  // Ctrl/Cmd + Shift + F12 is kept by the input policy for the support SQL console.
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.shiftKey && e.key === 'F12') lojaAcoes.obter().abrirConsoleSql?.();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, []);
  return null;
}

function Liberacao({ children }: { children: ReactNode }) {
  const { ProvedorDeLiberacao } = useLoja(lojaMontagens);
  return ProvedorDeLiberacao ? <ProvedorDeLiberacao>{children}</ProvedorDeLiberacao> : <>{children}</>;
}

function Idioma() {
  const { i18n } = useTranslation();
  useEffect(() => {
    document.documentElement.lang = i18n.language;
  }, [i18n.language]);
  return null;
}

export function Raiz({ router, queryClient }: { router: Roteador; queryClient: QueryClient }) {
  return (
    <MantineProvider theme={tema}>
      <QueryClientProvider client={queryClient}>
        <Liberacao>
          <ReferenciaProvider>
            <Notifications position="top-right" zIndex={1000} />
            <Idioma />
            <SaidaDoAplicativo />
            <RouterProvider router={router} />
          </ReferenciaProvider>
        </Liberacao>
      </QueryClientProvider>
    </MantineProvider>
  );
}
