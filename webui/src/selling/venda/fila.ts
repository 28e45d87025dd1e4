// A first-in-first-out queue of asynchronous jobs: each starts only after the one
// before it finished, whether it succeeded or failed.
export interface FilaSerial {
  /** Runs `f` after every job queued before it; answers what `f` answers. */
  rodar<T>(f: () => Promise<T>): Promise<T>;
  /** Jobs queued and not finished. */
  pendentes(): number;
  /** Resolves when the queue is empty. */
  ocioso(): Promise<void>;
}

export function criarFilaSerial(): FilaSerial {
  let cauda: Promise<unknown> = Promise.resolve();
  let n = 0;
  return {
    rodar<T>(f: () => Promise<T>): Promise<T> {
      n++;
      const r = cauda.then(f, f);
      const fim = r.then(
        () => void n--,
        () => void n--,
      );
      cauda = fim;
      return r;
    },
    pendentes: () => n,
    async ocioso() {
      while (n > 0) await cauda;
    },
  };
}
