// The standard screen frame: header with back, the body in a scrolling area, Escape as
// back, and the leave-without-saving guard a screen may register.
import { createContext, useCallback, useContext, useEffect, useRef, type ReactNode } from 'react';
import { Box, ScrollArea } from '@mantine/core';
import { useNavigate, useRouter } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLoja } from '../loja';
import { lojaMarcador } from '../sessao';
import { confirmar } from '../confirmacao';
import { camadaPopupAberta } from '../teclado';
import { IconeModulo } from '../icones';
import { Cabecalho } from './Cabecalho';

export type GuardaDeSaida = { sair: () => void; temTrabalho: boolean };

type Registro = { atual: GuardaDeSaida | null };
const ContextoGuarda = createContext<Registro | null>(null);

/**
 * Registers the screen's leave guard: with unfinished work, back asks before leaving;
 * `sair` is what leaving does (default: the frame's own back).
 */
export function useGuardaDeSaida(temTrabalho: boolean, sair?: () => void): void {
  const registro = useContext(ContextoGuarda);
  const voltarPadrao = useVoltarPadrao();
  useEffect(() => {
    if (!registro) return;
    const g = { temTrabalho, sair: sair ?? voltarPadrao };
    registro.atual = g;
    return () => {
      if (registro.atual === g) registro.atual = null;
    };
  }, [registro, temTrabalho, sair, voltarPadrao]);
}

/** One step back when there is history, otherwise the home screen. */
export function useVoltarPadrao(): () => void {
  const router = useRouter();
  const navegar = useNavigate();
  return useCallback(() => {
    if (typeof window !== 'undefined' && window.history.length > 1) router.history.back();
    else void navegar({ to: '/' });
  }, [router, navegar]);
}

// A popup open when the key went down (captured before any handler closes it) means
// the key belonged to that popup.
let popupNoInicioDaTecla = false;
if (typeof window !== 'undefined')
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key === 'Escape' || /^F\d+$/.test(e.key)) popupNoInicioDaTecla = camadaPopupAberta();
    },
    true,
  );

/** Whether a popup layer was open when the current key press began. */
export function popupAbertoNaTecla(): boolean {
  return popupNoInicioDaTecla || camadaPopupAberta();
}

export type PropsAppScreen = {
  titulo: string;
  subtitulo?: string;
  icone?: ReactNode;
  children?: ReactNode;
};

export function AppScreen({ titulo, subtitulo, icone, children }: PropsAppScreen) {
  const { t } = useTranslation();
  const marcador = useLoja(lojaMarcador);
  const navegar = useNavigate();
  const voltarPadrao = useVoltarPadrao();
  const registro = useRef<Registro>({ atual: null }).current;
  const perguntando = useRef(false);

  useEffect(() => {
    if (!marcador) void navegar({ to: '/login', replace: true });
  }, [marcador, navegar]);

  const voltar = useCallback(async () => {
    const g = registro.atual;
    if (!g) return voltarPadrao();
    if (g.temTrabalho) {
      if (perguntando.current) return;
      perguntando.current = true;
      try {
        const sim = await confirmar({ titulo: t('app.sairSemConcluir.titulo'), descricao: t('app.sairSemConcluir.texto'), destrutivo: true });
        if (!sim) return;
      } finally {
        perguntando.current = false;
      }
    }
    g.sair();
  }, [registro, voltarPadrao, t]);

  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || popupAbertoNaTecla()) return;
      e.preventDefault();
      void voltar();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, [voltar]);

  if (!marcador) return null;
  return (
    <ContextoGuarda.Provider value={registro}>
      <Box style={{ display: 'flex', flexDirection: 'column', height: '100vh' }}>
        <Cabecalho titulo={titulo} subtitulo={subtitulo ?? t('app.moduloPadrao')} icone={icone ?? <IconeModulo />} aoVoltar={() => void voltar()} />
        <ScrollArea style={{ flex: 1 }} p="md" data-testid="corpo-da-tela">
          {children}
        </ScrollArea>
      </Box>
    </ContextoGuarda.Provider>
  );
}
