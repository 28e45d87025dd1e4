// The register's own tally on this terminal: what each finished sale took in and each
// withdrawal or deposit moved, under the register's identity. The server keeps the
// real figures; this tally is what the offline closing compares the count with, since
// a finished sale leaves no other trace on the terminal once its document is sent.
import { bancoLocal, type Executor } from '../../data';
import type { LancamentoDoCaixa } from '../../domain/caixaEsperado';
import { logUi } from '../../shell/log';

const TABELA = `CREATE TABLE IF NOT EXISTS "caixa_totais" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "caixa_pdv_uuid" TEXT NOT NULL,
  "origem" TEXT NOT NULL,
  "forma" TEXT NOT NULL DEFAULT '',
  "valor" TEXT NOT NULL,
  "tef" INTEGER NOT NULL DEFAULT 0,
  "referencia" TEXT,
  "datacriacao" TEXT NOT NULL
)`;

type Reg = Record<string, unknown>;

async function inserir(ex: Executor, caixaPdvUuid: string, linhas: Array<Omit<LancamentoDoCaixa, 'valor'> & { valor: string; referencia: string | null }>): Promise<void> {
  if (linhas.length === 0) return;
  await ex.execute(TABELA);
  const agora = new Date().toISOString();
  const valores: unknown[] = [];
  const grupos = linhas.map((l, i) => {
    valores.push(caixaPdvUuid, l.origem, l.forma, l.valor, l.tef ? 1 : 0, l.referencia, agora);
    const b = i * 7;
    return `($${b + 1}, $${b + 2}, $${b + 3}, $${b + 4}, $${b + 5}, $${b + 6}, $${b + 7})`;
  });
  await ex.execute(`INSERT INTO "caixa_totais" ("caixa_pdv_uuid", "origem", "forma", "valor", "tef", "referencia", "datacriacao") VALUES ${grupos.join(', ')}`, valores);
}

/** A finished sale's liquidations, inside the sale's own atomic group. */
export function anotarVenda(ex: Executor, caixaPdvUuid: string, vendaPdvUuid: string, liquidacoes: readonly Reg[]): Promise<void> {
  return inserir(
    ex,
    caixaPdvUuid,
    liquidacoes.map((l) => ({ origem: 'venda' as const, forma: String(l.tipo_liquidacao ?? ''), valor: String(l.valor ?? '0'), tef: l.tef === true, referencia: vendaPdvUuid })),
  );
}

/** A withdrawal or deposit the server accepted for the register with that server id. */
export async function anotarMovimento(caixaId: number, tipo: 'sangria' | 'suprimento', valor: number, movimentoId: number): Promise<void> {
  try {
    const [c] = await bancoLocal.select<{ pdv_uuid: string | null }>('SELECT "pdv_uuid" FROM "financeiro_caixa" WHERE "id" = $1', [caixaId]);
    if (!c?.pdv_uuid) return;
    await inserir(bancoLocal, c.pdv_uuid, [{ origem: tipo, forma: '', valor: valor.toFixed(2), referencia: String(movimentoId) }]);
  } catch (e) {
    // the movement stands on the server; only the offline closing would miss it
    void logUi.general('caixa.totais', e);
  }
}

export async function lancamentosDoCaixa(caixaPdvUuid: string, ex: Executor = bancoLocal): Promise<LancamentoDoCaixa[]> {
  await ex.execute(TABELA);
  const linhas = await ex.select<Reg>('SELECT "origem", "forma", "valor", "tef" FROM "caixa_totais" WHERE "caixa_pdv_uuid" = $1 ORDER BY "id"', [caixaPdvUuid]);
  return linhas.map((l) => ({ origem: String(l.origem) as LancamentoDoCaixa['origem'], forma: String(l.forma ?? ''), valor: String(l.valor ?? '0'), tef: Number(l.tef) === 1 }));
}
