// Short catalogue lists for pickers and per-user grid preferences kept on the server.
import { erpApi } from './erpApi';
import { rotasApi } from './rotasApi';
import { ehObjeto } from './resultado';

export type ItemDeLista = { id: number; descricao: string } & Record<string, unknown>;

/** POST /general/short-list: each requested name maps to its list (missing = empty). */
export async function listasCurtas(nomes: string[], headers?: Record<string, string>): Promise<Record<string, ItemDeLista[]>> {
  const r = await erpApi.post<Record<string, unknown>>(rotasApi.GENERAL.SHORT_LIST, { get: nomes }, { headers });
  if (r.error) throw new Error(r.msg || `Erro ${r.statusCode}`);
  const dados = ehObjeto(r.data) ? r.data : {};
  return Object.fromEntries(nomes.map((n) => [n, Array.isArray(dados[n]) ? (dados[n] as ItemDeLista[]) : []]));
}

export type PreferenciasDeGrade = { ativas: Record<string, boolean>; ordem: string[] };
export type EstadoDeColuna = {
  colId: string;
  width: number;
  hide: boolean;
  pinned?: string | null;
  sort?: string | null;
  sortIndex?: number | null;
  aggFunc?: string | null;
  rowGroup: boolean;
  rowGroupIndex?: number | null;
  pivot: boolean;
  pivotIndex?: number | null;
  flex?: number | null;
};

/** A saved column state with its defaults. */
export function estadoDeColuna(v: Partial<EstadoDeColuna> & { colId: string }): EstadoDeColuna {
  return {
    ...v,
    width: typeof v.width === 'number' ? v.width : 150,
    hide: v.hide === true,
    aggFunc: typeof v.aggFunc === 'string' ? v.aggFunc : undefined,
    rowGroup: v.rowGroup === true,
    pivot: v.pivot === true,
  };
}

const cacheDeGrade = new Map<string, PreferenciasDeGrade>();

export const preferenciasDeGrade = {
  async ler(grade: string): Promise<PreferenciasDeGrade> {
    const guardada = cacheDeGrade.get(grade);
    if (guardada) return guardada;
    const r = await erpApi.get<{ itens?: unknown[] }>(rotasApi.RELATIONSHIP.USER_PREFERENCE_CONFIG, { headers: { Gridname: grade } });
    if (r.error) return { ativas: {}, ordem: [] };
    const itens = ehObjeto(r.data) && Array.isArray(r.data.itens) ? r.data.itens : [];
    const a = ehObjeto(itens[0]) && ehObjeto(itens[0].ativas) ? (itens[0].ativas as Record<string, boolean>) : {};
    const o = ehObjeto(itens[1]) && Array.isArray(itens[1].ordem) ? (itens[1].ordem as string[]) : [];
    const p = { ativas: a, ordem: o };
    cacheDeGrade.set(grade, p);
    return p;
  },

  async salvar(grade: string, p: PreferenciasDeGrade) {
    cacheDeGrade.set(grade, p);
    return erpApi.post(rotasApi.RELATIONSHIP.USER_PREFERENCE_CONFIG, {
      gridName: grade,
      config: { itens: [{ ativas: p.ativas }, { ordem: p.ordem }] },
    });
  },

  /** Forgets every grid (logout). */
  limpar(): void {
    cacheDeGrade.clear();
  },
};
