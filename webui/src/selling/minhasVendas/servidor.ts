// The seller's dashboard from the ERP: goals, quotes and latest sales of a period
// (POST /sales/order/my) and the customers served in it (POST /sales/order/inf).
import { desembrulhar, erpApi, rotasApi } from '../../api';
import { situacaoDaVenda, type Intervalo, type VendaDoVendedor } from '../../domain/minhasVendas';

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const lista = (v: unknown): Obj[] => (Array.isArray(v) ? v.map(obj) : []);
const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());
const num = (v: unknown): number => (Number.isFinite(Number(v)) ? Number(v) : 0);

/** Only the first sales of the answer are shown. */
export const VENDAS_MOSTRADAS = 50;

export interface PainelDoVendedor {
  meta: { vendaMes: string; metaMes: string; vendaDia: string; metaDia: string };
  orcamento: { ganho: number; gerado: number; totalGanho: string };
  vendas: VendaDoVendedor[];
}

export async function painelDoVendedor(i: Intervalo): Promise<PainelDoVendedor> {
  const r = obj(
    desembrulhar(
      await erpApi.post<unknown>(rotasApi.SALES.ORDER_MY, {
        dataInicial: i.inicio.toISOString(),
        dataFinal: i.fim.toISOString(),
        tipo: 'vendas',
        status: 'salva',
        length: 75,
      }),
    ),
  );
  const m = obj(r.meta);
  const o = obj(r.orcamento);
  return {
    meta: { vendaMes: txt(m.vendaMes) || '0', metaMes: txt(m.metaMes) || '0', vendaDia: txt(m.vendaDia) || '0', metaDia: txt(m.metaDia) || '0' },
    orcamento: { ganho: num(o.q_ganho), gerado: num(o.q_gerado), totalGanho: txt(o.total_ganho) || '0' },
    vendas: lista(r.vendas).map((v) => ({
      id: num(v.id),
      documento: [txt(v.modelo), txt(v.documento)].filter(Boolean).join(' '),
      status: situacaoDaVenda(v.status, v.modelo),
      data: txt(v.data_emissao),
      cliente: txt(v.n_cliente),
      total: txt(v.total) || '0',
    })),
  };
}

export interface ClientesAtendidos {
  pessoas: Array<{ id: number | null; nome: string; segmento: string; compras: number; total: string }>;
  segmentos: Array<{ descricao: string; quantidade: number }>;
}

export async function clientesAtendidos(i: Intervalo): Promise<ClientesAtendidos> {
  const r = obj(
    desembrulhar(await erpApi.post<unknown>(rotasApi.SALES.ORDER_INF, { data_venda_inicial: i.inicio.toISOString(), data_venda_final: i.fim.toISOString() })),
  );
  return {
    pessoas: lista(r.pessoas).map((p) => ({
      id: p.id === null || p.id === undefined ? null : num(p.id),
      nome: txt(p.nome),
      segmento: txt(p.segmento),
      compras: num(p.compras),
      total: txt(p.total) || '0',
    })),
    segmentos: lista(r.segmentos)
      .map((s) => ({ descricao: txt(s.descricao), quantidade: num(s.quantidade) }))
      .filter((s) => s.quantidade > 0),
  };
}
