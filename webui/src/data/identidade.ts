// Repair of missing record identities: every local row the server does not know yet
// must carry its pdv_uuid, so that a resend is recognised as the same record.
import { ambiente, textoDoErro } from './ambiente';
import { bancoLocal, colunasDe, ehNaoSincronizado, tabelaExiste, type Executor } from './banco';

/** A version-4 UUID made by SQLite itself, fresh for each row it is evaluated on. */
export const UUID_V4_SQL =
  "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), 2) || '-' || " +
  "substr('89ab', 1 + (abs(random()) % 4), 1) || substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6)))";

const SEM_UUID = `("pdv_uuid" IS NULL OR "pdv_uuid" = '') AND "id" IS NULL`;

export const TABELAS_HIBRIDAS = ['vendas', 'venda_itens', 'financeiro_caixa'] as const;

async function repararTabela(ex: Executor, tabela: string, onde = '', valores: unknown[] = []): Promise<number> {
  const r = await ex.execute(`UPDATE "${tabela}" SET "pdv_uuid" = ${UUID_V4_SQL} WHERE ${SEM_UUID}${onde}`, valores);
  return r.rowsAffected;
}

export const identidade = {
  /** Every hybrid table; answers the repaired row counts per table. */
  async repararTudo(): Promise<Record<string, number>> {
    const saida: Record<string, number> = {};
    for (const t of TABELAS_HIBRIDAS) {
      try {
        if (!(await tabelaExiste(t))) continue;
        const cols = await colunasDe(t);
        if (!cols.includes('pdv_uuid') || !cols.includes('id')) continue;
        saida[t] = await repararTabela(bancoLocal, t);
      } catch (e) {
        if (!ehNaoSincronizado(e)) ambiente().log.general('identidade', `${t}: ${textoDoErro(e)}`);
      }
    }
    return saida;
  },

  /** One sale and its items, inside the caller's atomic group. */
  async repararVenda(t: Executor, hibridoId: number): Promise<void> {
    // issued together: an atomic group sends them to the host in one call
    await Promise.all([
      repararTabela(t, 'vendas', ' AND "hibrido_id" = $1', [hibridoId]),
      repararTabela(t, 'venda_itens', ' AND "hibrido_venda_id" = $1', [hibridoId]),
    ]);
  },

  /** One register, inside the caller's atomic group; answers its pdv_uuid. */
  async repararCaixa(t: Executor, hibridoId: number): Promise<string | undefined> {
    // the read is queued after the repair, so it sees it
    const [, r] = await Promise.all([
      repararTabela(t, 'financeiro_caixa', ' AND "hibrido_id" = $1', [hibridoId]),
      t.select<{ pdv_uuid: unknown }>('SELECT "pdv_uuid" FROM "financeiro_caixa" WHERE "hibrido_id" = $1', [hibridoId]),
    ]);
    return typeof r[0]?.pdv_uuid === 'string' ? r[0].pdv_uuid : undefined;
  },
};
