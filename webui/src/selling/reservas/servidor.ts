// The ERP calls around a product outside this store: its stock in the other stores,
// the pieces of it out on pending conditionals, and reserving pieces at another store
// for a sale line (and cancelling that reservation).
import { desembrulhar, erpApi, rotasApi, type ResultadoApi } from '../../api';

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const lista = (v: unknown): Obj[] => (Array.isArray(v) ? v.map(obj) : Array.isArray(obj(v).data) ? (obj(v).data as unknown[]).map(obj) : []);
const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());
const num = (v: unknown): number | null => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));

/** An answer that never arrived (no connection, time-out). */
export class SemServidor extends Error {}

async function dados<T>(p: Promise<ResultadoApi<T>>): Promise<T> {
  const r = await p;
  if (r.error && r.statusCode === 0) throw new SemServidor(r.msg);
  return desembrulhar(r);
}

export interface SaldoNaLoja {
  armazenamentoId: number;
  empresaId: number | null;
  loja: string;
  saldo: string;
  grades: Array<{ gradeId: number; saldo: string }>;
}

export async function saldoNasLojas(produtoId: number): Promise<SaldoNaLoja[]> {
  const r = await dados(erpApi.get<unknown>(`${rotasApi.INVENTORY.PRODUCT_STOCK}?produto_id=${encodeURIComponent(String(produtoId))}`));
  return lista(r).map((l) => ({
    armazenamentoId: num(l.armazenamento_id) ?? 0,
    empresaId: num(l.empresa_id),
    loja: txt(l.loja),
    saldo: txt(l.saldo) || '0',
    grades: lista(l.grades).map((g) => ({ gradeId: num(g.grade_id) ?? 0, saldo: txt(g.saldo) || '0' })),
  }));
}

export interface CondicionalComPeca {
  id: number;
  cliente: string;
  vendedor: string;
  emissao: string;
  pecas: string;
  itens: Array<{ gradeId: number | null; quantidade: string }>;
}

export interface PecasEmCondicional {
  total: string;
  grades: Array<{ gradeId: number | null; quantidade: string }>;
  condicionais: CondicionalComPeca[];
}

export async function pecasEmCondicional(produtoId: number): Promise<PecasEmCondicional> {
  const r = obj(await dados(erpApi.get<unknown>(rotasApi.INVENTORY.PRODUCT_CONDITIONAL(produtoId))));
  const grade = (g: Obj) => ({ gradeId: num(g.grade_id), quantidade: txt(g.quantidade) || '0' });
  return {
    total: txt(r.total) || '0',
    grades: lista(r.grades).map(grade),
    condicionais: lista(r.condicionais).map((c) => ({
      id: num(c.id) ?? 0,
      cliente: txt(c.n_cliente),
      vendedor: txt(c.n_vendedor),
      emissao: txt(c.data_emissao),
      pecas: txt(c.pecas) || '0',
      itens: lista(c.itens).map(grade),
    })),
  };
}

export interface PedidoDeReserva {
  pdv_id: number;
  armazenamento_origem_id: number;
  produto_id: number;
  grade_id: number | null;
  quantidade: number;
  venda_hibrido_id: number;
  item_hibrido_id: number;
  dados: Record<string, unknown>;
}

/** Reserves the pieces; answers the shipment item id. */
export async function pedirReserva(pedido: PedidoDeReserva): Promise<number> {
  const r = obj(await dados(erpApi.post<unknown>(rotasApi.INVENTORY.SHIPPING_RESERVE, pedido)));
  const id = num(r.item_id);
  if (id === null || id <= 0) throw new Error('Não foi possível reservar.');
  return id;
}

export async function cancelarReserva(remessaItemId: number): Promise<void> {
  await dados(erpApi.put<unknown>(rotasApi.INVENTORY.SHIPPING_RESERVE_CANCEL(remessaItemId), {}));
}
