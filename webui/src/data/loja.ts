// A tiny observable value: screens subscribe, services set.
export interface Loja<T> {
  get(): T;
  set(valor: T): void;
  atualizar(f: (atual: T) => T): void;
  subscribe(ouvinte: (valor: T) => void): () => void;
}

export function criarLoja<T>(inicial: T): Loja<T> {
  let valor = inicial;
  const ouvintes = new Set<(v: T) => void>();
  const set = (novo: T) => {
    valor = novo;
    for (const o of [...ouvintes]) {
      try {
        o(valor);
      } catch (e) {
        console.error('ouvinte de loja falhou:', e);
      }
    }
  };
  return {
    get: () => valor,
    set,
    atualizar: (f) => set(f(valor)),
    subscribe(ouvinte) {
      ouvintes.add(ouvinte);
      return () => ouvintes.delete(ouvinte);
    },
  };
}
