// The return service: everything lives on the server (the sale, the return, its
// voucher), so every call needs the connection; the terminal only reads its own
// company and the company's return period from the local tables.
import { desembrulhar, erpApi, obterPdf, rotasApi, type ResultadoApi } from '../../api';
import { bancoLocal, lerOuVazio } from '../../data';
import { t } from '../../i18n';
import { lerEntradasAuditoria, type EntradaAuditoria } from '../../shell/lista';
import { lerRespostaItens, lerVendaEncontrada, type RespostaItens, type VendaEncontrada } from './regras';

type Obj = Record<string, unknown>;

/** A failure with the text to show: the server's message, else ours. */
export class ErroDaDevolucao extends Error {
  constructor(mensagem: string) {
    super(mensagem);
    this.name = 'ErroDaDevolucao';
  }
}

const falha = (r: ResultadoApi<unknown>, padrao: string) => new ErroDaDevolucao(r.statusCode !== 0 && r.msg ? r.msg : padrao);

export interface FiltrosDescoberta {
  data_emissao_inicial: string;
  data_emissao_final?: string;
  cliente_id?: number | null;
  nome_cliente?: string;
  vendedor_id?: number | null;
  produto_id?: number | null;
  produto_descricao?: string;
  empresas?: number[];
}

export interface DetalheDevolucao {
  id: number;
  data_emissao: string;
  venda_id: number | null;
  data_venda: string | null;
  serie_venda: number | null;
  n_documento_venda: number | null;
  empresa_venda_id: number | null;
  empresa_devolucao_id: number | null;
  n_unidade_venda: string | null;
  vendedor_id: number | null;
  n_vendedor: string | null;
  cliente_id: number | null;
  n_cliente: string | null;
  cpf_cnpj: string | null;
  obs: string | null;
  meio_pagamento: string | null;
  total: string;
  desconto: string;
  itens: Array<{ produto_id: number; descricao: string; grade_tam: string | null; grade_cor: string | null; quantidade: string; n_unidade: string; valor_unitario: string; valor_final: string | null; sub_total: string | null }>;
  vale: { id: number; codigooff: string | null; valor: string; status: string } | null;
}

const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const nOuNulo = (v: unknown) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));

export function lerDetalhe(d: Obj): DetalheDevolucao {
  const vale = d.vale && typeof d.vale === 'object' ? (d.vale as Obj) : null;
  return {
    id: Number(d.id),
    data_emissao: txt(d.data_emissao),
    venda_id: nOuNulo(d.venda_id),
    data_venda: txt(d.data_venda) || null,
    serie_venda: nOuNulo(d.serie_venda),
    n_documento_venda: nOuNulo(d.n_documento_venda),
    empresa_venda_id: nOuNulo(d.empresa_venda_id),
    empresa_devolucao_id: nOuNulo(d.empresa_devolucao_id),
    n_unidade_venda: txt(d.n_unidade_venda) || null,
    vendedor_id: nOuNulo(d.vendedor_id),
    n_vendedor: txt(d.n_vendedor) || null,
    cliente_id: nOuNulo(d.cliente_id),
    n_cliente: txt(d.n_cliente) || null,
    cpf_cnpj: txt(d.cpf_cnpj) || null,
    obs: txt(d.obs) || null,
    meio_pagamento: txt(d.meio_pagamento) || null,
    total: txt(d.total) || '0',
    desconto: txt(d.desconto) || '0',
    itens: (Array.isArray(d.itens) ? d.itens : []).map((i: Obj) => ({
      produto_id: Number(i.produto_id),
      descricao: txt(i.descricao),
      grade_tam: txt(i.grade_tam) || null,
      grade_cor: txt(i.grade_cor) || null,
      quantidade: txt(i.quantidade) || '0',
      n_unidade: txt(i.n_unidade) || 'UN',
      valor_unitario: txt(i.valor_unitario) || '0',
      valor_final: txt(i.valor_final) || null,
      sub_total: txt(i.sub_total) || null,
    })),
    vale: vale ? { id: Number(vale.id), codigooff: txt(vale.codigooff) || null, valor: txt(vale.valor) || '0', status: txt(vale.status) } : null,
  };
}

async function pdfDe(caminho: string, headers: Record<string, string>, body?: unknown): Promise<Uint8Array> {
  const blob = await obterPdf(caminho, { headers, body });
  return new Uint8Array(await blob.arrayBuffer());
}

export const devolucaoService = {
  /** The terminal's company. */
  async empresaDoTerminal(): Promise<number | null> {
    const [l] = await lerOuVazio(() => bancoLocal.select<Obj>('SELECT empresa_id FROM "pdv" ORDER BY rowid DESC LIMIT 1'), []);
    return l ? Number(l.empresa_id) : null;
  },

  /** The company's return period in days; null when it has none. */
  async diasMaximoDevolucao(empresaId?: number | null): Promise<number | null> {
    const emp = empresaId ?? (await this.empresaDoTerminal());
    if (emp === null) return null;
    const [l] = await lerOuVazio(
      () =>
        bancoLocal.select<Obj>(
          'SELECT pd.dias_maximodevolucao AS dias FROM "empresa" e JOIN "parametros_devolucao" pd ON pd.id = e.parametros_devolucao_id WHERE e.id = $1',
          [emp],
        ),
      [],
    );
    const n = Number(l?.dias);
    return Number.isFinite(n) && n > 0 ? n : null;
  },

  /** The sale (or the sales) a code names; `fiscal` looks the number up as a fiscal note. */
  async itensDaVenda(codigo: string, o: { fiscal?: boolean; tipoCodigo?: 'documento' | 'venda_id' } = {}): Promise<RespostaItens> {
    const headers: Record<string, string> = { 'tipo-codigo': o.tipoCodigo ?? 'documento' };
    if (o.fiscal) headers['tipo-fiscal'] = 'fiscal';
    const r = await erpApi.get<unknown>(rotasApi.SALES.DEVOLUTION_VENDA_ITENS(encodeURIComponent(codigo.trim())), { headers });
    if (r.error) throw falha(r, t('devolucao.erros.carregarVenda'));
    return lerRespostaItens(r.data);
  },

  /**
   * A sale by its server id. When the id still matches several sales, the one whose id
   * is the number is loaded again by its code; null when they cannot be told apart.
   */
  async itensDaVendaPorId(id: number): Promise<RespostaItens & { tipo: 'venda' } | null> {
    const r = await this.itensDaVenda(String(id), { tipoCodigo: 'venda_id' });
    if (r.tipo === 'venda') return r;
    const mesma = r.vendas.find((v) => v.venda_id === id);
    if (!mesma || !mesma.codigo) return null;
    const de = await this.itensDaVenda(mesma.codigo, { tipoCodigo: 'documento' });
    return de.tipo === 'venda' ? de : null;
  },

  async descobrirVenda(f: FiltrosDescoberta): Promise<VendaEncontrada[]> {
    const r = await erpApi.post<unknown>(rotasApi.SALES.DEVOLUTION_DISCOVER_SALE, f);
    if (r.error) throw falha(r, t('devolucao.erros.buscarVendas'));
    return (Array.isArray(r.data) ? r.data : []).map((v) => lerVendaEncontrada(v as Obj));
  },

  async criar(pedido: Obj): Promise<number> {
    const r = await erpApi.post<Obj>(rotasApi.SALES.DEVOLUTION_CREATE, pedido);
    if (r.error) throw falha(r, t('devolucao.erros.criar'));
    const id = Number(r.data?.id);
    if (!Number.isFinite(id)) throw new ErroDaDevolucao(t('devolucao.erros.criar'));
    return id;
  },

  async getDetail(id: number | string): Promise<DetalheDevolucao> {
    const r = await erpApi.get<Obj>(rotasApi.SALES.DEVOLUTION_BY_ID(id));
    if (r.error) throw falha(r, t('devolucao.erros.carregar'));
    return lerDetalhe(r.data ?? {});
  },

  /** A customer's returns. */
  async list(clienteId: number, filtros: Obj = {}): Promise<Obj[]> {
    const d = desembrulhar(await erpApi.post<unknown>(rotasApi.RELATIONSHIP.PERSON_DEVOLUTION(clienteId), filtros));
    return Array.isArray(d) ? (d as Obj[]) : [];
  },

  crud: {
    listar: async (body: Obj): Promise<Obj[]> => {
      const d = desembrulhar(await erpApi.post<unknown>(rotasApi.SALES.DEVOLUTION_LIST, body));
      return Array.isArray(d) ? (d as Obj[]) : [];
    },
    detalhe: (id: number | string) => devolucaoService.getDetail(id),
    auditoria: async (id: number | string): Promise<EntradaAuditoria[]> => lerEntradasAuditoria(desembrulhar(await erpApi.get(rotasApi.SALES.DEVOLUTION_LOG(id)))),
  },

  /** The server's printable return: "a4" or the receipt-sized "cupom". */
  pdf: (id: number | string, tipo: 'a4' | 'cupom' = 'a4') => pdfDe(rotasApi.SALES.DEVOLUTION_PDF(id), { 'kind-report': tipo }),

  /** The list with its filters as a PDF. */
  pdfDaListagem: (body: Obj) => pdfDe(rotasApi.SALES.DEVOLUTION_LIST, { 'kind-report': 'pdf' }, body),
};
