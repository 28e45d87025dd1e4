// Signatures of requests known ahead (the outbox's next rows), asked of the host in one
// call instead of one call per request. Each is used once, for the very same method, path
// and body text, and only while fresh: the ERP takes a signature within minutes of its
// time stamp, and a request that waited longer is signed again on its own.

export interface PedidoDeAssinatura {
  metodo: string;
  caminho: string;
  corpo: string;
}

export type AssinarLote = (pedidos: PedidoDeAssinatura[]) => Promise<string[]>;

/** How long a signature made ahead is used. */
export const VALIDADE_DA_ANTECIPADA_MS = 60_000;

const chaveDe = (p: PedidoDeAssinatura) => `${p.metodo.toUpperCase()}\n${p.caminho}\n${p.corpo}`;

export function criarAssinaturasAntecipadas(assinarLote: AssinarLote, agora: () => number = Date.now) {
  // the same request may be queued twice (two rows with one body): one signature each
  const guardadas = new Map<string, Array<{ valor: string; em: number }>>();

  const descartarVencidas = (t: number) => {
    for (const [k, lista] of guardadas) {
      const vivas = lista.filter((s) => t - s.em < VALIDADE_DA_ANTECIPADA_MS);
      if (vivas.length) guardadas.set(k, vivas);
      else guardadas.delete(k);
    }
  };

  return {
    /** Signs the requests in one host call and keeps the signatures for `tirar`. */
    async antecipar(pedidos: PedidoDeAssinatura[]): Promise<void> {
      if (pedidos.length === 0) return;
      const em = agora();
      const valores = await assinarLote(pedidos);
      descartarVencidas(agora());
      pedidos.forEach((p, i) => {
        const valor = valores[i];
        if (typeof valor !== 'string') return;
        const k = chaveDe(p);
        guardadas.set(k, [...(guardadas.get(k) ?? []), { valor, em }]);
      });
    },

    /** A fresh signature made ahead for exactly this request, taken out (never reused). */
    tirar(metodo: string, caminho: string, corpo: string): string | undefined {
      const k = chaveDe({ metodo, caminho, corpo });
      const lista = guardadas.get(k);
      if (!lista) return undefined;
      const t = agora();
      while (lista.length) {
        const s = lista.shift()!;
        if (t - s.em < VALIDADE_DA_ANTECIPADA_MS) {
          if (lista.length === 0) guardadas.delete(k);
          return s.valor;
        }
      }
      guardadas.delete(k);
      return undefined;
    },

    /** How many are waiting (for tests). */
    guardadas: () => [...guardadas.values()].reduce((n, l) => n + l.length, 0),
  };
}

export type AssinaturasAntecipadas = ReturnType<typeof criarAssinaturasAntecipadas>;
