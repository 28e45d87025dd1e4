// The ERP calls of the purchase history: who bought a product, a customer's
// documents, one document with its lines, its printable data and its PDFs.
import { desembrulhar, erpApi, obterPdf, rotasApi, type ResultadoApi } from '../../api';
import type { CorpoDoHistoricoDoItem, ItemDoDocumento } from './regras';

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());
const num = (v: unknown): number | null => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
const lista = (v: unknown): Obj[] => (Array.isArray(v) ? v.map(obj) : Array.isArray(obj(v).data) ? (obj(v).data as unknown[]).map(obj) : []);

const dados = async <T>(p: Promise<ResultadoApi<T>>): Promise<T> => desembrulhar(await p);

export interface LinhaDoHistoricoDoItem {
  vendaId: number;
  emissao: string;
  documento: string;
  cliente: string;
  quantidade: string;
  unitario: string;
  total: string;
  loja: string;
  vendedor: string;
}

export async function historicoDoItem(corpo: CorpoDoHistoricoDoItem): Promise<LinhaDoHistoricoDoItem[]> {
  const r = await dados(erpApi.post<unknown>(rotasApi.SALES.ORDER_ITEM_HISTORIC, corpo));
  return lista(r).map((l) => ({
    vendaId: num(l.venda_id) ?? 0,
    emissao: txt(l.data_emissao),
    documento: [txt(l.modelo), txt(l.documento)].filter(Boolean).join(' '),
    cliente: txt(l.n_cliente),
    quantidade: txt(l.quantidade) || '0',
    unitario: txt(l.valor_unitario) || '0',
    total: txt(l.total) || '0',
    loja: txt(l.n_loja),
    vendedor: txt(l.n_vendedor),
  }));
}

export interface DocumentoDoCliente {
  id: number;
  documento: number;
  modelo: string;
  modeloId: number;
  status: string;
  statusOrcamento: string | null;
  emissao: string;
  validade: string | null;
  total: string;
  itens: number;
  vendedor: string;
  loja: string;
}

export async function documentosDoCliente(clienteId: number): Promise<DocumentoDoCliente[]> {
  const r = await dados(erpApi.get<unknown>(rotasApi.RELATIONSHIP.PERSON_SALES(clienteId)));
  return lista(r).map((d) => ({
    id: num(d.id) ?? 0,
    documento: num(d.documento) ?? 0,
    modelo: txt(d.modelo),
    modeloId: num(d.modelo_documento_id) ?? 0,
    status: txt(d.status),
    statusOrcamento: txt(d.status_orcamento) || null,
    emissao: txt(d.data_emissao),
    validade: txt(d.orcamento_validade) || null,
    total: txt(d.total) || '0',
    itens: num(d.itens) ?? 0,
    vendedor: txt(d.n_vendedor),
    loja: txt(d.n_loja),
  }));
}

export interface DetalheDoDocumento {
  id: number;
  documento: number;
  modelo_documento_id: number;
  status: string;
  status_orcamento: string | null;
  orcamento_validade: string | null;
  cliente_id: number | null;
  n_cliente: string;
  vendedor_id: number | null;
  pagamento: Obj | null;
  itens: ItemDoDocumento[];
}

export async function detalheDoDocumento(id: number): Promise<DetalheDoDocumento> {
  const d = obj(await dados(erpApi.get<unknown>(rotasApi.SALES.ORDER_DETAIL(id))));
  return {
    id: num(d.id) ?? id,
    documento: num(d.documento) ?? 0,
    modelo_documento_id: num(d.modelo_documento_id) ?? 0,
    status: txt(d.status),
    status_orcamento: txt(d.status_orcamento) || null,
    orcamento_validade: txt(d.orcamento_validade) || null,
    cliente_id: num(d.cliente_id),
    n_cliente: txt(d.n_cliente),
    vendedor_id: num(d.vendedor_id),
    pagamento: d.pagamento && typeof d.pagamento === 'object' ? obj(d.pagamento) : null,
    itens: lista(d.itens).map((i) => ({
      id: num(i.id) ?? 0,
      sequencia: num(i.sequencia) ?? 0,
      produto_id: num(i.produto_id) ?? 0,
      grade_id: num(i.grade_id),
      descricao: txt(i.descricao),
      quantidade: txt(i.quantidade) || '1',
      valor_unitario: txt(i.valor_unitario) || '0',
      valor_final: txt(i.valor_final) || '0',
      status: txt(i.status),
      hash_kit: txt(i.hash_kit) || null,
      dados: obj(typeof i.dados === 'string' ? safeJson(i.dados) : i.dados),
    })),
  };
}

function safeJson(t: string): unknown {
  try {
    return JSON.parse(t);
  } catch {
    return {};
  }
}

/** The sale's printable data as the server lays it out (read as-is by the sale view). */
export async function dadosImpressosDaVenda(id: number): Promise<Obj> {
  return obj(await dados(erpApi.get<unknown>(rotasApi.SALES.ORDER_PDF(id), { headers: { 'kind-report': 'json', modelo: 'padrao' } })));
}

export async function pdfDaVenda(id: number, tipo: 'pdf' | 'cupom', modelo: 'dav' | 'danfe'): Promise<Uint8Array> {
  const b = await obterPdf(rotasApi.SALES.ORDER_PDF(id), { headers: { 'kind-report': tipo, modelo } });
  return new Uint8Array(await b.arrayBuffer());
}
