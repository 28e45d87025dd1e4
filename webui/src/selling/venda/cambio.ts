// The exchange table of the company currency: read from the local `moeda` rows, saved on
// the server (the local table follows at the next data download).
import { erpApi, rotasApi } from '../../api';
import { bancoLocal, lerOuVazio } from '../../data';
import { decOuNulo, texto } from '../../domain/decimais';
import { configDoTerminal } from './terminal';

type Linha = Record<string, unknown>;

export interface CambioDaMoeda {
  moeda_id: number;
  descricao: string;
  simbolo: string;
  /** "/" multiplies a foreign amount by the rate to reach the company currency; "*" divides. */
  operacao: '/' | '*';
  cambio: string;
}

export interface TabelaDeCambio {
  base: { id: number; descricao: string } | null;
  moedas: CambioDaMoeda[];
}

const select = (sql: string, v: unknown[]) => lerOuVazio(() => bancoLocal.select<Linha>(sql, v), []);

function lista(v: unknown): Linha[] {
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      return [];
    }
  }
  return Array.isArray(v) ? (v.filter((x) => x && typeof x === 'object') as Linha[]) : [];
}

/** The company currency and its foreign currencies (entries without a `moeda` row dropped), by description. */
export async function lerTabelaDeCambio(): Promise<TabelaDeCambio> {
  const t = await configDoTerminal();
  if (!t) return { base: null, moedas: [] };
  const emp = await select('SELECT "moeda_padrao_id" FROM "empresa" WHERE "id" = $1', [t.empresaId]);
  const baseId = Number(emp[0]?.moeda_padrao_id ?? NaN);
  if (!Number.isInteger(baseId)) return { base: null, moedas: [] };
  const b = (await select('SELECT "descricao", "transacoes" FROM "moeda" WHERE "id" = $1', [baseId]))[0];
  if (!b) return { base: null, moedas: [] };
  const moedas: CambioDaMoeda[] = [];
  for (const e of lista(b.transacoes)) {
    const id = Number(e.moeda_id);
    if (!Number.isInteger(id)) continue;
    const m = (await select('SELECT "descricao", "simbolo" FROM "moeda" WHERE "id" = $1', [id]))[0];
    if (!m) continue;
    const c = decOuNulo(e.cambio as string);
    moedas.push({
      moeda_id: id,
      descricao: String(m.descricao ?? ''),
      simbolo: String(m.simbolo ?? ''),
      operacao: String(e.operacao ?? '/').trim() === '/' ? '/' : '*',
      cambio: c ? texto(c) : '0',
    });
  }
  moedas.sort((x, y) => x.descricao.localeCompare(y.descricao));
  return { base: { id: baseId, descricao: String(b.descricao ?? '') }, moedas };
}

export type ResultadoDoCambio = { ok: true } | { ok: false; chave: string; texto: string };

/** Sends the rates; a rate that is not a number ≥ 0 is refused before anything is sent. */
export async function salvarCambio(baseId: number, taxas: Array<{ moeda_id: number; cambio: string }>): Promise<ResultadoDoCambio> {
  const transacoes: Array<{ moeda_id: number; cambio: string }> = [];
  for (const x of taxas) {
    const c = decOuNulo(x.cambio);
    if (!c || c.isNegative()) return { ok: false, chave: 'venda.cambio.erroSalvar', texto: 'Erro ao salvar' };
    transacoes.push({ moeda_id: x.moeda_id, cambio: texto(c) });
  }
  const r = await erpApi.put(rotasApi.GENERAL.COIN_CAMBIO_PUT(baseId), { transacoes });
  if (r.error) return r.msg ? { ok: false, chave: '', texto: r.msg } : { ok: false, chave: 'venda.cambio.erroSalvar', texto: 'Erro ao salvar' };
  return { ok: true };
}
