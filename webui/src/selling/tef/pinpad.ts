// The PIN pad's idle screen, written over its serial port after each session with a TEF
// client on this machine: the port that answered last time, else the first listed port
// (never the receipt printer's) whose PIN pad opens with status 0; after a search that
// finds none, no new search for five minutes. Failures only reach the log.
import { comando, comandoDeRepouso, ETB, lerResposta, quadro, type RespostaAbecs } from '../../domain/abecs';
import { host } from '../../shell/comandosHost';
import { logUi } from '../../shell/log';
import { versaoExibida } from '../../shell/versao';
import { configLocal } from '../../session/configLocal';
import { APLICACAO_TELA } from './sessao';

export const PAUSA_DA_BUSCA_MS = 5 * 60 * 1000;
const ESPERA_MS = 2500;

export type DependenciasRepouso = {
  listar: () => Promise<string[]>;
  trocar: (porta: string, bytes: number[], fim: number, depoisDoFim: number, timeoutMs: number) => Promise<number[]>;
  /** The receipt printer's port or queue (left out of the search). */
  impressora: () => string;
  versao: string;
  log: (mensagem: string) => void;
  agora: () => number;
};

export function criarRepouso(dep: DependenciasRepouso) {
  let conhecida: string | null = null;
  let semBuscaAte = 0;

  async function enviar(porta: string, texto: string): Promise<RespostaAbecs> {
    try {
      return lerResposta(await dep.trocar(porta, quadro(texto), ETB, 2, ESPERA_MS));
    } catch (e) {
      return { ok: false, motivo: e instanceof Error ? e.message : String(e) };
    }
  }

  async function responde(porta: string): Promise<boolean> {
    const r = await enviar(porta, comando('OPN'));
    if (r.ok && r.comando === 'OPN' && r.status === 0) return true;
    dep.log(`${porta}: ${r.ok ? `OPN status ${r.status}` : r.motivo}`);
    return false;
  }

  async function acharPorta(): Promise<string | null> {
    if (conhecida && (await responde(conhecida))) return conhecida;
    conhecida = null;
    if (dep.agora() < semBuscaAte) return null;
    const impressora = dep.impressora().trim().toLowerCase();
    for (const porta of await dep.listar()) {
      if (impressora && porta.toLowerCase() === impressora) continue;
      if (await responde(porta)) return (conhecida = porta);
    }
    semBuscaAte = dep.agora() + PAUSA_DA_BUSCA_MS;
    dep.log('nenhum pinpad respondeu nas portas seriais');
    return null;
  }

  return {
    /** Writes the idle screen; never throws. */
    async escrever(): Promise<void> {
      const porta = await acharPorta();
      if (!porta) return;
      const r = await enviar(porta, comandoDeRepouso(APLICACAO_TELA, dep.versao));
      if (!r.ok || r.status !== 0) dep.log(`${porta}: CLO ${r.ok ? `status ${r.status}` : r.motivo}`);
    },
    portaConhecida: () => conhecida,
  };
}

export const repousoDoPinpad = criarRepouso({
  listar: () => host.listPorts(),
  trocar: (porta, bytes, fim, depois, ms) => host.serialTrocar(porta, bytes, fim, depois, ms),
  impressora: () => configLocal.getSettings().impressoraEscPos ?? '',
  versao: versaoExibida,
  log: (m) => void logUi.tef('pinpad.repouso', m),
  agora: () => Date.now(),
});
