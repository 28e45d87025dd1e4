// Reads of the local database that only a data download or a schema change can alter are
// kept as promises by key until forgotten; a failed read is not kept, so the next call
// tries again.

export interface Memoria<V> {
  /** The kept value of `chave`, or the one `ler` gives (then kept). */
  obter(chave: string, ler: () => Promise<V>): Promise<V>;
  /** Forgets every kept value. */
  esquecer(): void;
}

export function criarMemoria<V>(): Memoria<V> {
  const guardadas = new Map<string, Promise<V>>();
  return {
    obter(chave, ler) {
      let p = guardadas.get(chave);
      if (!p) {
        const nova = ler();
        guardadas.set(chave, nova);
        // a read forgotten and made again meanwhile stays
        nova.catch(() => {
          if (guardadas.get(chave) === nova) guardadas.delete(chave);
        });
        p = nova;
      }
      return p;
    },
    esquecer() {
      guardadas.clear();
    },
  };
}
