// The few fields of the terminal record (newest row of `pdv`) the data layer needs.
import { bancoLocal, lerOuVazio } from './banco';

interface LinhaPdv {
  token?: unknown;
  empresa_id?: unknown;
}

async function registro(): Promise<LinhaPdv | undefined> {
  const r = await lerOuVazio(
    () => bancoLocal.select<LinhaPdv>('SELECT * FROM "pdv" ORDER BY rowid DESC LIMIT 1'),
    [] as LinhaPdv[],
  );
  return r[0];
}

export async function tokenDoTerminal(): Promise<string | undefined> {
  const r = await registro();
  const t = typeof r?.token === 'string' ? r.token.trim() : '';
  return t || undefined;
}

export async function empresaDoTerminal(): Promise<number | undefined> {
  const n = Number((await registro())?.empresa_id);
  return Number.isInteger(n) && n > 0 ? n : undefined;
}

/** The first full download is done: the flag never goes back to true. */
export async function marcarPrimeiroDownloadFeito(): Promise<void> {
  await lerOuVazio(() => bancoLocal.execute('UPDATE "pdv" SET "first_sinc" = 0'), undefined);
}

/** Path of a terminal-scoped route; the token is ours, but it still must not alter the path. */
export const caminhoDoTerminal = (token: string, acao: string) => `/general/pdv/${encodeURIComponent(token)}/${acao}`;
