// The dialogue with the TEF client over the host's socket: numbered requests, reading
// answers with short polls, and the collection loop in which the client asks questions
// until its final answer. Sessions (start, finish) are built on this in sessao.ts.
import { t } from '../../i18n';
import {
  COLETA,
  codificarMensagem,
  contadorAposResposta,
  decodificarMensagem,
  LEITURA_MS,
  lerColeta,
  mensagemParaLog,
  proximoSequencial,
  respostaDeColeta,
  RETORNO,
  TERMINADOR_TEF,
  TIPOS_DIGITADOS,
  type CamposTef,
  type MensagemTef,
} from '../../domain/tef';

/** The host's four TEF commands (tests give a socket of their own). */
export type PortaTef = {
  conectar(host: string, porta: number, timeoutMs: number): Promise<unknown>;
  enviar(texto: string): Promise<unknown>;
  /** One message, or null when nothing whole arrived within the time. */
  receber(terminador: string, timeoutMs: number): Promise<string | null>;
  desconectar(): Promise<unknown>;
};

/** A failure of the TEF dialogue; its message is the text shown to the operator. */
export class ErroTef extends Error {
  constructor(mensagem: string) {
    super(mensagem);
    this.name = 'ErroTef';
  }
}

/** The sequence counter: one per running web UI. */
export type Contador = { valor: number };

export type Relogio = { agora(): number; dormir(ms: number): Promise<void> };
export const relogioReal: Relogio = { agora: () => Date.now(), dormir: (ms) => new Promise((r) => setTimeout(r, ms)) };

export type PerguntaTef = { texto: string; opcoes: string[]; tipo: string; mascara: string };

/** What the screen does while the client works: show texts, answer questions, ask to cancel. */
export type AcompanhamentoTef = {
  aoMensagem?: (texto: string) => void;
  aoQrCode?: (qr: { png: string; link: string } | null) => void;
  /** The operator's answer, or nothing to cancel. */
  aoPerguntar?: (p: PerguntaTef) => Promise<string | null | undefined>;
  /** Read between polls: whether the operator pressed cancel. */
  deveCancelar?: () => boolean;
};

/** Waiting for the first collection after a cancel before giving up on the client. */
const CANCELAR_SEM_COLETA_MS = 5000;
/** Waiting for the final answer after the client itself cancelled a collection. */
const FINAL_APOS_CANCELAMENTO_MS = 5000;

export type Dialogo = ReturnType<typeof criarDialogo>;

export type LogTef = (contexto: string, mensagem: string) => void;

export function criarDialogo(porta: PortaTef, contador: Contador, log: LogTef, relogio: Relogio = relogioReal) {
  /** Set when the operation ended without the client's answer: the finish then waits less. */
  let abandonada = false;

  async function enviar(campos: CamposTef): Promise<void> {
    log('tef.cliente', `→ ${mensagemParaLog(campos)}`);
    await porta.enviar(codificarMensagem(campos));
  }

  /** One poll; every answer carrying a number moves the counter. */
  async function ler(): Promise<MensagemTef | null> {
    const texto = await porta.receber(TERMINADOR_TEF, LEITURA_MS);
    if (texto === null || texto === undefined) return null;
    const m = decodificarMensagem(texto);
    log('tef.cliente', `← ${mensagemParaLog(m)}`);
    contador.valor = contadorAposResposta(contador.valor, m);
    return m;
  }

  /** Sends a request; `sequencial` is the next number unless the request names its own (confirm, undo). */
  async function enviarPedido(servico: string, campos: CamposTef = {}, op: { retorno?: number; sequencial?: number } = {}): Promise<void> {
    let sequencial = op.sequencial;
    if (sequencial === undefined) {
      contador.valor = proximoSequencial(contador.valor);
      sequencial = contador.valor;
    }
    await enviar({ sequencial, servico, retorno: op.retorno ?? 1, ...campos });
  }

  /** The next answer that is not a collection and is for `servico` (or names none); null when time runs out. */
  async function esperarResposta(servico: string, esperaMs: number): Promise<MensagemTef | null> {
    const limite = relogio.agora() + esperaMs;
    while (relogio.agora() < limite) {
      const m = await ler();
      if (!m || lerColeta(m)) continue;
      if (m.servico && m.servico !== servico) continue;
      return m;
    }
    return null;
  }

  return {
    abandonada: () => abandonada,
    enviar,
    ler,

    /** A request and its answer (30 s by default). */
    async pedir(servico: string, campos: CamposTef = {}, op: { retorno?: number; sequencial?: number; esperaMs?: number } = {}): Promise<MensagemTef> {
      await enviarPedido(servico, campos, op);
      const r = await esperarResposta(servico, op.esperaMs ?? 30000);
      if (!r) throw new ErroTef(t('tef.semResposta'));
      return r;
    },

    /**
     * A request the client answers only after asking questions (charge, administrative
     * operation, PIN pad data): every collection is shown and answered until the final
     * answer for `servico` arrives, the operator cancels or `janelaMs` runs out.
     */
    async operar(servico: string, campos: CamposTef, acomp: AcompanhamentoTef, janelaMs: number): Promise<MensagemTef> {
      await enviarPedido(servico, campos);
      const limite = relogio.agora() + janelaMs;
      const cancelar = () => acomp.deveCancelar?.() === true;
      let ultimaColeta = 0;
      let cancelEnviado = false;
      let cancelSemColetaDesde: number | null = null;
      for (;;) {
        if (relogio.agora() >= limite) {
          abandonada = true;
          throw new ErroTef(t('tef.semResposta'));
        }
        const m = await ler();
        if (!m) {
          if (!cancelar()) continue;
          if (ultimaColeta === 0) {
            cancelSemColetaDesde ??= relogio.agora();
            if (relogio.agora() - cancelSemColetaDesde >= CANCELAR_SEM_COLETA_MS) {
              abandonada = true;
              log('tef.cliente.abandonada', `${servico}: cancelado sem coleta do client`);
              throw new ErroTef(t('tef.abandonada'));
            }
          } else if (!cancelEnviado) {
            cancelEnviado = true;
            await enviar(respostaDeColeta(ultimaColeta + 1, true));
          }
          continue;
        }
        const c = lerColeta(m);
        if (!c) {
          acomp.aoQrCode?.(null);
          if (m.servico === servico) return m;
          continue;
        }
        ultimaColeta = c.numero;
        if (c.qrCode) acomp.aoQrCode?.(c.qrCode);
        else if (c.texto) acomp.aoMensagem?.(c.texto);
        if (c.retorno === COLETA.finalizando) continue;
        if (c.retorno === COLETA.cancelada || c.retorno === COLETA.tempoExcedido) {
          await enviar(respostaDeColeta(c.numero, true));
          const inventada: MensagemTef = {
            servico,
            retorno: String(c.retorno === COLETA.tempoExcedido ? RETORNO.tempoExcedido : RETORNO.canceladoPeloOperador),
            mensagem: c.texto,
            ...(m.automacao_coleta_transacao_resposta !== undefined ? { automacao_coleta_transacao_resposta: m.automacao_coleta_transacao_resposta } : {}),
          };
          if (cancelar()) return inventada;
          return (await esperarResposta(servico, FINAL_APOS_CANCELAMENTO_MS)) ?? inventada;
        }
        if (cancelar()) {
          cancelEnviado = true;
          await enviar(respostaDeColeta(c.numero, true));
          continue;
        }
        let resposta: string | undefined;
        if (c.opcoes.length === 1) resposta = c.opcoes[0];
        else if (c.opcoes.length > 1 || TIPOS_DIGITADOS.includes(c.tipo)) {
          const dado = acomp.aoPerguntar ? await acomp.aoPerguntar({ texto: c.texto, opcoes: c.opcoes, tipo: c.tipo, mascara: c.mascara }) : null;
          if (!dado) {
            await enviar(respostaDeColeta(c.numero, true));
            continue;
          }
          resposta = dado;
        }
        await enviar(respostaDeColeta(c.numero, false, resposta));
      }
    },
  };
}
