// TEF sessions: every operation runs between a start and a finish on a fresh
// connection, one session at a time. Offers the client check and the data the customer
// types on the PIN pad; card charges build on `sessao` with the same dialogue.
import { t } from '../../i18n';
import {
  CONECTAR_MS,
  dadoDoPinpad,
  estadoDoCliente,
  HOST_TEF_PADRAO,
  numeroDoCampo,
  pedidoDeColeta,
  PORTA_TEF,
  retornoDeSucesso,
  RETORNO,
  situacaoTef,
  tefLocal,
  versaoParaTef,
  type DadoDoPinpad,
  type MensagemTef,
  type RegistroTef,
  type SituacaoTef,
} from '../../domain/tef';
import { somenteDigitos } from '../../domain/documentos';
import { host } from '../../shell/comandosHost';
import { logUi, mensagemDeErro } from '../../shell/log';
import { lojaEmpresa } from '../../shell/servicos';
import { versaoExibida } from '../../shell/versao';
import { configLocal } from '../../session/configLocal';
import { pdvHelper } from '../../session/terminal';
import { criarDialogo, ErroTef, relogioReal, type AcompanhamentoTef, type Contador, type Dialogo, type LogTef, type PortaTef, type Relogio } from './dialogo';

export const APLICACAO = 'Zelvio GO';
export const APLICACAO_TELA = 'Zelvio Sistemas';
/** How long the customer has to type on the PIN pad. */
export const JANELA_PINPAD_MS = 70000;

export type DependenciasTef = {
  porta: PortaTef;
  /** `TEF_HOST` of conf.ini (empty: this machine). */
  hostTef: () => string;
  situacao: () => Promise<SituacaoTef>;
  /** The company's CNPJ (any punctuation). */
  cnpj: () => Promise<string | null | undefined> | string | null | undefined;
  versaoApp: string;
  log: LogTef;
  contador: Contador;
  relogio: Relogio;
  /** After each session with a client on this machine (the PIN pad's idle screen). */
  aposSessaoLocal?: () => Promise<void>;
  janelaPinpadMs: number;
};

/** The registration as a session accepts it; anything else is refused with its text. */
export function registroAtivo(s: SituacaoTef): RegistroTef {
  if (s.tipo === 'semTef') throw new ErroTef(t('tef.registro.semTef'));
  if (s.tipo === 'inativo') {
    if (s.status.toLowerCase() === 'cancelado') throw new ErroTef(t('tef.registro.cancelado'));
    throw new ErroTef(t('tef.registro.incompleto', { status: s.status }));
  }
  return s.registro;
}

/** The text of a TEF failure for the screen. */
export function mensagemTef(e: unknown): string {
  return mensagemDeErro(e, t('tef.falha'));
}

export function criarClienteTef(parcial: Partial<DependenciasTef> & { porta: PortaTef }) {
  const dep: DependenciasTef = {
    hostTef: () => '',
    situacao: async () => ({ tipo: 'semTef' }),
    cnpj: () => '',
    versaoApp: '',
    log: () => undefined,
    contador: { valor: 0 },
    relogio: relogioReal,
    janelaPinpadMs: JANELA_PINPAD_MS,
    ...parcial,
  };
  let fila: Promise<unknown> = Promise.resolve();

  async function iniciar(d: Dialogo, registro: RegistroTef): Promise<MensagemTef> {
    const campos = {
      loja: registro.codigoPDV,
      terminal: registro.codigoAssinaturaTerminal,
      aplicacao: APLICACAO,
      versao: versaoParaTef(dep.versaoApp),
      aplicacao_tela: APLICACAO_TELA.slice(0, 16),
      estabelecimento: somenteDigitos(await dep.cnpj()),
    };
    let r = await d.pedir('iniciar', campos);
    const numero = numeroDoCampo(r.sequencial);
    if (numeroDoCampo(r.retorno) === RETORNO.sequencialInvalido && numero !== null) {
      // the client remembers a later number than this terminal (another run, another terminal)
      dep.contador.valor = numero;
      r = await d.pedir('iniciar', campos);
    }
    if (numeroDoCampo(r.retorno) !== RETORNO.sucesso) throw new ErroTef(r.mensagem?.trim() || t('tef.inicioRecusado'));
    return r;
  }

  async function rodar<T>(operacao: (d: Dialogo, inicio: MensagemTef, registro: RegistroTef) => Promise<T>): Promise<T> {
    const registro = registroAtivo(await dep.situacao());
    const hostCru = dep.hostTef() ?? '';
    await dep.porta.conectar(hostCru.trim() || HOST_TEF_PADRAO, PORTA_TEF, CONECTAR_MS);
    const d = criarDialogo(dep.porta, dep.contador, dep.log, dep.relogio);
    try {
      const inicio = await iniciar(d, registro);
      return await operacao(d, inicio, registro);
    } finally {
      try {
        await d.pedir('finalizar', {}, { esperaMs: d.abandonada() ? 3000 : 30000 });
      } catch (e) {
        dep.log('tef.cliente.finalizar', mensagemDeErro(e));
      }
      try {
        await dep.porta.desconectar();
      } catch (e) {
        dep.log('tef.cliente.desconectar', mensagemDeErro(e));
      }
      if (dep.aposSessaoLocal && tefLocal(hostCru)) await dep.aposSessaoLocal().catch((e: unknown) => dep.log('pinpad.repouso', mensagemDeErro(e)));
    }
  }

  return {
    /** Runs one operation inside a session; sessions never overlap. */
    sessao<T>(operacao: (d: Dialogo, inicio: MensagemTef, registro: RegistroTef) => Promise<T>): Promise<T> {
      const vez = fila.then(() => rodar(operacao));
      fila = vez.catch(() => undefined);
      return vez;
    },

    /** Whether the client answers, is connected to its server and sees the PIN pad. */
    verificarGerenciador(): Promise<{ versao: string; pinpad: boolean }> {
      return this.sessao(async (_d, inicio) => {
        const estado = estadoDoCliente(inicio);
        if (!estado.servidor) throw new ErroTef(t('tef.semServidor'));
        return { versao: (inicio.versao ?? '').trim(), pinpad: estado.pinpad };
      });
    },

    /** The digits the customer types on the PIN pad. */
    pedirNoPinpad(dado: DadoDoPinpad, acomp: AcompanhamentoTef = {}): Promise<string> {
      return this.sessao(async (d) => {
        const r = await d.operar('coletar', pedidoDeColeta(dado), acomp, dep.janelaPinpadMs);
        if (!retornoDeSucesso(numeroDoCampo(r.retorno))) throw new ErroTef(r.mensagem?.trim() || t('tef.pinpadSemDado'));
        const digitos = somenteDigitos(dadoDoPinpad(r));
        if (!digitos) throw new ErroTef(t('tef.pinpadSemDado'));
        return digitos;
      });
    },
  };
}

export type ClienteTef = ReturnType<typeof criarClienteTef>;

export const portaDoHost: PortaTef = {
  conectar: (h, p, ms) => host.tefConectar(h, p, ms),
  enviar: (texto) => host.tefEnviar(texto),
  receber: (terminador, ms) => host.tefReceber(terminador, ms),
  desconectar: () => host.tefDesconectar(),
};

/** The terminal's TEF registration as the local terminal record holds it. */
export async function situacaoDoTerminal(): Promise<SituacaoTef> {
  return situacaoTef(await pdvHelper.obter());
}

/** The TEF client of this web UI: one sequence counter for the whole run. */
export const clienteTef: ClienteTef = criarClienteTef({
  porta: portaDoHost,
  hostTef: () => configLocal.getSettings().tefHost,
  situacao: situacaoDoTerminal,
  cnpj: () => lojaEmpresa.obter()?.cnpj,
  versaoApp: versaoExibida,
  log: (contexto, mensagem) => void logUi.tef(contexto, mensagem),
  // the PIN pad's idle screen, loaded when first needed (it reads this module's names)
  aposSessaoLocal: () => import('./pinpad').then((m) => m.repousoDoPinpad.escrever()),
});
