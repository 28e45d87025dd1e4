// Reading the error text of a raw HTTP answer: the body's `error`, else `msg`, else "Erro <status>".
export async function textoDaResposta(r: Response): Promise<string> {
  const texto = await r.text().catch(() => '');
  try {
    const v = JSON.parse(texto) as unknown;
    if (v && typeof v === 'object') {
      const o = v as Record<string, unknown>;
      for (const k of ['error', 'msg']) if (typeof o[k] === 'string' && o[k]) return o[k] as string;
    }
  } catch {
    // not JSON: the status alone
  }
  return `Erro ${r.status}`;
}

/** Non-negative integer of a header, 0 when missing or invalid. */
export function inteiroDoCabecalho(r: Response, nome: string): number {
  const v = r.headers.get(nome);
  if (v === null || !/^\s*\d+\s*$/.test(v)) return 0;
  return Number(v);
}

/** Runs `f` on each item with `n` workers taking the next item from a shared list. */
export async function emParalelo<T>(itens: T[], n: number, f: (item: T) => Promise<void>): Promise<void> {
  let proximo = 0;
  const trabalhador = async () => {
    while (proximo < itens.length) {
      const item = itens[proximo++];
      await f(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(n, itens.length) }, trabalhador));
}
