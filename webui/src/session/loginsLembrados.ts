// Remembered operator logins: suggestions, the password filled in for an e-mail, and
// the save after a login. Passwords are kept encrypted by the host; older entries hold
// plain base64 and are still read.
import {
  PREFIXO_CIFRADO,
  emailsValidos,
  lerSenhaBase64,
  listaAposSalvar,
  loginValido,
  normalizarEmailLembrado,
  type LoginLembrado,
} from '../domain/confIni';
import { host } from '../shell/comandosHost';
import { dentroDoHost } from '../shell/host';
import { logUi } from '../shell/log';
import { configLocal } from './configLocal';

/** What the list needs from the host (tests replace it). */
export type Cofre = {
  dentroDoHost: boolean;
  cifrar(texto: string): Promise<string>;
  decifrar(cifrado: string): Promise<string>;
};

const cofreDoHost: Cofre = { dentroDoHost, cifrar: (t) => host.segredoCifrar(t), decifrar: (c) => host.segredoDecifrar(c) };
let cofre: Cofre = cofreDoHost;
let relogio: () => Date = () => new Date();

export function usarCofre(c: Cofre | undefined, hoje?: () => Date): void {
  cofre = c ?? cofreDoHost;
  relogio = hoje ?? (() => new Date());
}

/** A stored password in clear: empty stays empty, "enc:v1:" is decrypted by the host, anything else is old base64. */
export async function lerSenhaGuardada(valor: string): Promise<string> {
  if (!valor) return '';
  if (!valor.startsWith(PREFIXO_CIFRADO)) return lerSenhaBase64(valor);
  if (!cofre.dentroDoHost) return '';
  try {
    const claro = await cofre.decifrar(valor.slice(PREFIXO_CIFRADO.length));
    if (claro) return claro;
  } catch {
    // same as an empty answer below
  }
  void logUi.general('segredo.decifrar', 'senha ilegível — descartada');
  return '';
}

function entradaValida(email: string): LoginLembrado | undefined {
  const e = normalizarEmailLembrado(email);
  const hoje = relogio();
  return configLocal.getSettings().logins.find((l) => l.email === e && loginValido(l, hoje));
}

export const loginsLembrados = {
  /** The newest remembered login still in use, with its password in clear. */
  async lembrarLogin(): Promise<{ email: string; senha: string } | undefined> {
    const hoje = relogio();
    const l = configLocal.getSettings().logins.find((x) => loginValido(x, hoje));
    if (!l) return undefined;
    return { email: l.email, senha: await lerSenhaGuardada(l.senha) };
  },

  emailsLembrados(): string[] {
    return emailsValidos(configLocal.getSettings().logins, relogio());
  },

  /** The remembered password of an e-mail (empty when none or unreadable). */
  async senhaLembrada(email: string): Promise<string> {
    const l = entradaValida(email);
    return l ? lerSenhaGuardada(l.senha) : '';
  },

  /** Puts the login first in the list; the password only when asked and only encrypted. Never throws. */
  async salvarLogin(email: string, senha: string, lembrar: boolean): Promise<void> {
    let guardada = '';
    if (lembrar && senha && cofre.dentroDoHost) {
      try {
        guardada = PREFIXO_CIFRADO + (await cofre.cifrar(senha));
      } catch (e) {
        void logUi.general('segredo.cifrar', e);
        guardada = '';
      }
    }
    try {
      const atual = configLocal.getSettings();
      await configLocal.save({ ...atual, logins: listaAposSalvar(atual.logins, email, guardada, relogio()) });
    } catch (e) {
      void logUi.boot('config/salvarLogin', e);
    }
  },
};
