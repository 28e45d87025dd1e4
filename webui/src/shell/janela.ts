// Window modes: a fixed, centred login window and a maximised application window.
// Every request is a no-op outside the host (and the host ignores them in serve mode).
import { dentroDoHost, invocarPlugin, ouvirHost } from './host';
import { logUi } from './log';

export type Monitor = {
  width: number;
  height: number;
  x: number;
  y: number;
  workWidth: number;
  workHeight: number;
  scaleFactor: number;
};
export type Tamanho = { width: number; height: number };

export const TAMANHO_LOGIN: Tamanho = { width: 1280, height: 800 };

/** The login window size fitted to the monitor's work area, in logical pixels. */
export function tamanhoDeLogin(monitor: Monitor | null | undefined, moldura: Tamanho = { width: 0, height: 0 }): Tamanho {
  if (!monitor) return { ...TAMANHO_LOGIN };
  const escala = monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
  const cabe = (area: number, borda: number) => Math.floor((area - borda) / escala) - 16;
  return {
    width: Math.min(TAMANHO_LOGIN.width, cabe(monitor.workWidth, moldura.width)),
    height: Math.min(TAMANHO_LOGIN.height, cabe(monitor.workHeight, moldura.height)),
  };
}

const janelaPrincipal = <T = unknown>(pedido: string, args?: object) =>
  invocarPlugin<T>('window', pedido, args === undefined ? { label: 'main' } : { label: 'main', args });

type Modo = 'login' | 'app';
let modo: Modo | undefined;
let vigiando = false;
let loginEmCurso: Promise<void> | undefined;

// The frame size is what the outer window adds to the content; hosts that cannot tell
// it (no "outer_size") count it as zero.
async function molduraDaJanela(): Promise<Tamanho> {
  try {
    const [fora, dentro] = await Promise.all([janelaPrincipal<Tamanho | null>('outer_size'), janelaPrincipal<Tamanho | null>('inner_size')]);
    if (fora && dentro) return { width: Math.max(0, fora.width - dentro.width), height: Math.max(0, fora.height - dentro.height) };
  } catch {
    // not offered by this host
  }
  return { width: 0, height: 0 };
}

function vigiarRedimensionamento() {
  if (vigiando || typeof window === 'undefined') return;
  vigiando = true;
  window.addEventListener('resize', () => {
    void (async () => {
      try {
        const maximizada = await janelaPrincipal<boolean | null>('is_maximized');
        if (maximizada === null) return;
        if (modo === 'login' && maximizada) await janelaPrincipal('unmaximize');
        else if (modo === 'app' && !maximizada && !document.hidden) await janelaPrincipal('maximize');
      } catch (e) {
        void logUi.general('janela/redimensionar', e);
      }
    })();
  });
}

async function executarModoLogin(): Promise<void> {
  await janelaPrincipal('set_resizable', { value: true });
  await janelaPrincipal('unmaximize');
  const monitor = await janelaPrincipal<Monitor | null>('current_monitor').catch(() => null);
  const tamanho = tamanhoDeLogin(monitor, monitor ? await molduraDaJanela() : undefined);
  await janelaPrincipal('set_size', tamanho);
  await janelaPrincipal('set_resizable', { value: false });
  await janelaPrincipal('center');
}

export const janela = {
  /** Fixed-size, centred window for the login screen. Concurrent calls share one run. */
  setLoginMode(): Promise<void> {
    if (!dentroDoHost) return Promise.resolve();
    modo = 'login';
    vigiarRedimensionamento();
    loginEmCurso ??= executarModoLogin()
      .catch((e) => logUi.general('janela/login', e))
      .finally(() => {
        loginEmCurso = undefined;
      });
    return loginEmCurso;
  },

  /** Resizable, maximised window with keyboard focus in the web view. */
  async enterApp(): Promise<void> {
    if (!dentroDoHost) return;
    modo = 'app';
    vigiarRedimensionamento();
    try {
      await janelaPrincipal('set_resizable', { value: true });
      await janelaPrincipal('maximize');
      await janelaPrincipal('set_focus');
    } catch (e) {
      void logUi.general('janela/app', e);
    }
    if (typeof window !== 'undefined') window.focus();
  },

  /** Destroys the window; the program ends. */
  async closeApp(): Promise<void> {
    if (!dentroDoHost) return;
    await janelaPrincipal('destroy');
  },

  /** Intercepts the close request; the window goes only when `pergunta` answers yes. */
  aoTentarFechar(pergunta: () => Promise<boolean>): () => void {
    if (!dentroDoHost) return () => undefined;
    let perguntando = false;
    void janelaPrincipal('intercept_close', { value: true }).catch((e) => logUi.general('janela/interceptar', e));
    const parar = ouvirHost('janela-fechar-solicitado', () => {
      if (perguntando) return;
      perguntando = true;
      void pergunta()
        .then((sim) => (sim ? janelaPrincipal('destroy') : undefined))
        .catch((e) => logUi.general('janela/fechar', e))
        .finally(() => {
          perguntando = false;
        });
    });
    return () => {
      parar();
      void janelaPrincipal('intercept_close', { value: false }).catch(() => undefined);
    };
  },
};
