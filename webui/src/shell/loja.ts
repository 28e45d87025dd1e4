// A tiny observable value with a React hook: the shared state that one feature
// writes and the shell's screens show.
import { useSyncExternalStore } from 'react';

export type Loja<T> = {
  obter(): T;
  definir(v: T | ((atual: T) => T)): void;
  subscribe(f: () => void): () => void;
};

export function criarLoja<T>(inicial: T): Loja<T> {
  let valor = inicial;
  const ouvintes = new Set<() => void>();
  return {
    obter: () => valor,
    definir(v) {
      const novo = typeof v === 'function' ? (v as (a: T) => T)(valor) : v;
      if (Object.is(novo, valor)) return;
      valor = novo;
      ouvintes.forEach((f) => f());
    },
    subscribe(f) {
      ouvintes.add(f);
      return () => ouvintes.delete(f);
    },
  };
}

export function useLoja<T>(loja: Loja<T>): T {
  return useSyncExternalStore(loja.subscribe, loja.obter, loja.obter);
}
