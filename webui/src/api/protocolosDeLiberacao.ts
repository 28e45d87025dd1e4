// Release protocols for routes the ERP guards with a supervisor's release. The release
// feature installs the function that asks a supervisor; without it every request for a
// release is refused, and the caller receives the ERP's own 403 answer.
import { logUi } from '../shell/log';

export type PedidoDeRota = { metodo: string; url: string; caminho: string; msg: string };
export type ProtocoloDeRota = { protocolo: string; expiraEm: number };
export type PedirLiberacao = (pedido: PedidoDeRota) => Promise<ProtocoloDeRota | null | undefined>;

/** Path without query string and without trailing slashes. */
export function caminhoLimpo(caminho: string): string {
  const semQuery = caminho.split('?')[0].split('#')[0];
  const limpo = semQuery.replace(/\/+$/, '');
  return limpo || '/';
}

export function chaveDeRota(metodo: string, caminho: string): string {
  return `${metodo.toLowerCase()} ${caminhoLimpo(caminho)}`;
}

const recusarSemPedido: PedirLiberacao = async (p) => {
  void logUi.general('liberacao/rota', `nenhum pedido de liberação disponível — ${p.metodo} ${p.caminho}: ${p.msg}`);
  return null;
};

let pedidor: PedirLiberacao = recusarSemPedido;
const cache = new Map<string, ProtocoloDeRota>();
const pendentes = new Map<string, Promise<ProtocoloDeRota | null>>();

export const protocolosDeLiberacao = {
  /** Installs (or with nothing removes) the function that asks a supervisor. */
  definirPedido(f: PedirLiberacao | null | undefined): void {
    pedidor = f ?? recusarSemPedido;
  },

  /** Asks for a release; concurrent requests for one route share one call. */
  pedir(pedido: PedidoDeRota): Promise<ProtocoloDeRota | null> {
    const chave = chaveDeRota(pedido.metodo, pedido.caminho);
    const emCurso = pendentes.get(chave);
    if (emCurso) return emCurso;
    const p = (async () => {
      try {
        const r = await pedidor(pedido);
        if (!r || !r.protocolo) return null;
        cache.set(chave, r);
        return r;
      } catch (e) {
        void logUi.general('liberacao/rota', e);
        return null;
      } finally {
        pendentes.delete(chave);
      }
    })();
    pendentes.set(chave, p);
    return p;
  },

  /** The cached protocol while it has not expired (an expired one is deleted). */
  protocoloPara(metodo: string, caminho: string, agora: number = Date.now()): string | undefined {
    const chave = chaveDeRota(metodo, caminho);
    const r = cache.get(chave);
    if (!r) return undefined;
    if (r.expiraEm <= agora) {
      cache.delete(chave);
      return undefined;
    }
    return r.protocolo;
  },

  /** Keeps a protocol for one route (the request that was refused). */
  guardar(metodo: string, caminho: string, r: ProtocoloDeRota): void {
    cache.set(chaveDeRota(metodo, caminho), r);
  },

  descartar(metodo: string, caminho: string): void {
    cache.delete(chaveDeRota(metodo, caminho));
  },

  /** Drops every protocol (logout). */
  limpar(): void {
    cache.clear();
  },
};
