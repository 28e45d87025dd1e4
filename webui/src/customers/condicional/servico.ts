// The conditional service: conditionals live on the ERP, so every call needs the
// connection; the terminal reads from its own tables only the session's defaults, the
// sellers, channels and tables to choose from, and the fiscal series and COIs.
import { desembrulhar, erpApi, obterPdf, rotasApi, type ResultadoApi } from '../../api';
import { bancoLocal, lerOuVazio } from '../../data';
import { t } from '../../i18n';
import { lerEntradasAuditoria, type EntradaAuditoria } from '../../shell/lista';
import { lerCondicional, lerItem, type Condicional, type ItemCondicional, type Obj } from './regras';

/** A failure with the text to show: the server's message, else ours. */
export class ErroDaCondicional extends Error {
  constructor(mensagem: string) {
    super(mensagem);
    this.name = 'ErroDaCondicional';
  }
}

const falha = (r: ResultadoApi<unknown>, chave: string) => new ErroDaCondicional(r.statusCode !== 0 && r.msg ? r.msg : t(chave));
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const V2 = { versao: 'v2' };

export interface RegraDoServidor {
  codigo: string;
  descricao: string;
}
export interface LimiteDoCliente {
  limite: string;
  uso: string;
}

const lerRegras = (v: unknown): RegraDoServidor[] =>
  (Array.isArray(v) ? v : []).map((r) => (typeof r === 'string' ? { codigo: r, descricao: r } : { codigo: txt((r as Obj).codigo), descricao: txt((r as Obj).descricao) || txt((r as Obj).codigo) }));
const lerLimite = (v: unknown): LimiteDoCliente | null => (v && typeof v === 'object' ? { limite: txt((v as Obj).limite), uso: txt((v as Obj).uso) } : null);

export interface PreChecagem {
  recusa: string | null;
  regras: RegraDoServidor[];
  limite: LimiteDoCliente | null;
}

export interface PedidoDeCriacao {
  cliente_id: number | null;
  vendedor_id: number | null;
  empresa_id: number | null;
  estoque_id: number | null;
  tabela_preco_id: number | null;
  canal_venda_id: number | null;
  tipo_operacao: 1 | 2;
}

export type RespostaDeCriacao =
  | { tipo: 'criada'; condicional: Condicional }
  | { tipo: 'liberacao'; regras: RegraDoServidor[]; limite: LimiteDoCliente | null }
  | { tipo: 'recusa'; motivo: string };

export type RespostaDoItem =
  | { tipo: 'registrado'; condicional: Condicional }
  | { tipo: 'ambiguo'; quantidade: string; opcoes: OpcaoDeItem[] }
  | { tipo: 'jaEnviado'; mensagem: string }
  | { tipo: 'liberacao'; mensagem: string; regras: RegraDoServidor[]; limite: LimiteDoCliente | null };

export interface OpcaoDeItem {
  produto_id: number;
  grade_id: number | null;
  descricao: string;
  grade_1: string | null;
  grade_2: string | null;
  gtin: string | null;
  valor_venda: string | null;
  estoque: string | null;
}

export interface ProdutoDaCondicional extends OpcaoDeItem {
  quantidade: string;
}

const lerOpcao = (o: Obj): OpcaoDeItem => ({
  produto_id: Number(o.produto_id),
  grade_id: o.grade_id === null || o.grade_id === undefined ? null : Number(o.grade_id),
  descricao: txt(o.descricao),
  grade_1: txt(o.grade_1) || null,
  grade_2: txt(o.grade_2) || null,
  gtin: txt(o.gtin) || null,
  valor_venda: txt(o.valor_venda) || null,
  estoque: txt(o.estoque) || null,
});

function cabecalhosDoItem(produtoId: number, gradeId: number | null, extra: Record<string, string> = {}): Record<string, string> {
  const h: Record<string, string> = { 'produto-id': String(produtoId), ...extra };
  if (gradeId !== null) h['grade-id'] = String(gradeId);
  return h;
}

export interface Nota {
  id: number;
  mensagem: string;
  n_usuario: string | null;
  datacriacao: string;
  dataatualizacao: string | null;
}

export interface SerieDeConversao {
  id: number;
  descricao: string;
  empresa_id: number;
}

async function pdfDe(caminho: string, headers: Record<string, string>, body?: unknown): Promise<Uint8Array> {
  const blob = await obterPdf(caminho, { headers, body });
  return new Uint8Array(await blob.arrayBuffer());
}

const sel = (sql: string, args: unknown[] = []) => lerOuVazio(() => bancoLocal.select<Obj>(sql, args), [] as Obj[]);

export const condicionalService = {
  async preChecar(clienteId: number, tipo: 1 | 2, empresaId: number | null): Promise<PreChecagem> {
    const r = await erpApi.post<Obj>(rotasApi.SALES.CONDITIONAL_RELEASE_CHECK, { cliente_id: clienteId, tipo_operacao: tipo, empresa_id: empresaId }, { headers: V2 });
    if (r.error) throw falha(r, 'condicional.erros.preChecagem');
    const d = r.data ?? {};
    const recusa = d.recusa && typeof d.recusa === 'object' ? txt((d.recusa as Obj).motivo) || txt((d.recusa as Obj).key) || t('condicional.nova.recusado') : null;
    return { recusa, regras: d.dispensa_liberacao === true ? [] : lerRegras(d.liberacoes_necessarias), limite: lerLimite(d.limite) };
  },

  /** The creation; `protocolos` repeat it after a release. */
  async criar(pedido: PedidoDeCriacao, protocolos: string[] = []): Promise<RespostaDeCriacao> {
    const headers: Record<string, string> = { ...V2 };
    if (protocolos.length) headers.liberacao = protocolos.join(',');
    const r = await erpApi.post<Obj>(rotasApi.SALES.CONDITIONAL_CREATE, pedido, { headers });
    if (r.error) throw falha(r, 'condicional.erros.criar');
    const d = r.data ?? {};
    if (r.statusCode === 203) {
      const rec = (d.recusa ?? {}) as Obj;
      return { tipo: 'recusa', motivo: txt(rec.motivo) || txt(rec.key) || t('condicional.nova.recusado') };
    }
    if (r.statusCode === 202) {
      const l = (d.liberacao ?? {}) as Obj;
      return { tipo: 'liberacao', regras: lerRegras(l.necessarias), limite: lerLimite(l.limite) };
    }
    return { tipo: 'criada', condicional: lerCondicional(d) };
  },

  async detalhe(id: number | string): Promise<Condicional> {
    const r = await erpApi.get<Obj>(rotasApi.SALES.CONSIGNED_DETAIL(id));
    if (r.error) throw falha(r, 'condicional.erros.carregar');
    return lerCondicional(r.data ?? {});
  },

  /** The printable data (standard model); its customer block tells whether phone and address are known. */
  async dadosImpressao(id: number | string): Promise<Obj> {
    const r = await erpApi.get<Obj>(rotasApi.SALES.CONDITIONAL_PDF(id), { headers: { 'kind-report': 'json', modelo: 'padrao' } });
    if (r.error) throw falha(r, 'condicional.erros.carregar');
    return r.data ?? {};
  },

  /** The product on this conditional: its price at the conditional's table, or the variations to choose. */
  async produto(id: number, produtoId: number, gradeId: number | null): Promise<{ tipo: 'produto'; produto: ProdutoDaCondicional } | { tipo: 'ambiguo'; opcoes: OpcaoDeItem[] }> {
    const r = await erpApi.get<Obj>(rotasApi.SALES.CONDITIONAL_ITEM_GET(id), { headers: cabecalhosDoItem(produtoId, gradeId) });
    if (r.error) throw falha(r, 'condicional.erros.localizar');
    const d = r.data ?? {};
    if (r.statusCode === 202) return { tipo: 'ambiguo', opcoes: (Array.isArray(d.itens) ? d.itens : []).map((o) => lerOpcao(o as Obj)) };
    return { tipo: 'produto', produto: { ...lerOpcao(d), quantidade: txt(d.quantidade) || '1' } };
  },

  async registrarItem(
    id: number,
    p: { produtoId: number; gradeId: number | null; quantidade: string; preco: string; reenviar?: boolean; protocolos?: string[] },
  ): Promise<RespostaDoItem> {
    const extra: Record<string, string> = {};
    if (p.reenviar) extra.reenviar = 'true';
    if (p.protocolos?.length) extra.liberacao = p.protocolos.join(',');
    const r = await erpApi.post<Obj>(rotasApi.SALES.CONDITIONAL_ITEM_REGISTER(id), { quantidade: p.quantidade, ...(p.preco ? { preco_venda: p.preco } : {}) }, { headers: cabecalhosDoItem(p.produtoId, p.gradeId, extra) });
    if (r.error) throw falha(r, 'condicional.erros.registrar');
    const d = r.data ?? {};
    if (r.statusCode === 202) return { tipo: 'ambiguo', quantidade: txt(d.quantidade) || p.quantidade, opcoes: (Array.isArray(d.itens) ? d.itens : []).map((o) => lerOpcao(o as Obj)) };
    if (r.statusCode === 203) return { tipo: 'jaEnviado', mensagem: txt(d.message) || txt(d.msg) || t('condicional.editor.jaEnviadoServidor') };
    if (d.liberacao && typeof d.liberacao === 'object') {
      const l = d.liberacao as Obj;
      return { tipo: 'liberacao', mensagem: txt(d.message) || t('condicional.editor.pecaPrecisaLiberacao'), regras: lerRegras(l.necessarias), limite: lerLimite(l.limite) };
    }
    return { tipo: 'registrado', condicional: lerCondicional(d) };
  },

  async devolver(id: number, itens: Array<{ id: number; produto_id: number; grade_id: number | null; quantidade: string }>, concluir: boolean): Promise<Condicional> {
    const r = await erpApi.post<Obj>(rotasApi.SALES.CONDITIONAL_ITEM_GIVEBACK(id), { itens, concluir });
    if (r.error) throw falha(r, 'condicional.erros.devolver');
    return lerCondicional(r.data ?? {});
  },

  /** The customer's pending pieces across conditionals and reservations. */
  async pendentesDoCliente(clienteId: number): Promise<Array<ItemCondicional & { vendedor_id: number | null; n_vendedor: string | null }>> {
    const r = await erpApi.get<unknown>(rotasApi.SALES.CONDITIONAL_PENDING_GIVEBACK(clienteId));
    if (r.error) throw falha(r, 'condicional.erros.carregar');
    return (Array.isArray(r.data) ? r.data : []).map((i) => ({ ...lerItem(i as Obj), vendedor_id: (i as Obj).vendedor_id == null ? null : Number((i as Obj).vendedor_id), n_vendedor: txt((i as Obj).n_vendedor) || null }));
  },

  notas: {
    async listar(id: number): Promise<Nota[]> {
      const d = desembrulhar(await erpApi.get<unknown>(rotasApi.SALES.CONDITIONAL_INTERACTION(id)));
      return (Array.isArray(d) ? d : []).map((n) => ({
        id: Number((n as Obj).id),
        mensagem: txt((n as Obj).mensagem),
        n_usuario: txt((n as Obj).n_usuario) || null,
        datacriacao: txt((n as Obj).datacriacao),
        dataatualizacao: txt((n as Obj).dataatualizacao) || null,
      }));
    },
    async criar(id: number, mensagem: string): Promise<void> {
      const r = await erpApi.post(rotasApi.SALES.CONDITIONAL_INTERACTION(id), { mensagem });
      if (r.error) throw falha(r, 'condicional.erros.nota');
    },
    async editar(id: number, nota: number, mensagem: string): Promise<void> {
      const r = await erpApi.put(rotasApi.SALES.CONDITIONAL_INTERACTION_BY_ID(id, nota), { mensagem });
      if (r.error) throw falha(r, 'condicional.erros.nota');
    },
    async excluir(id: number, nota: number): Promise<void> {
      const r = await erpApi.delete(rotasApi.SALES.CONDITIONAL_INTERACTION_BY_ID(id, nota));
      if (r.error) throw falha(r, 'condicional.erros.nota');
    },
  },

  auditoria: async (id: number | string): Promise<EntradaAuditoria[]> => lerEntradasAuditoria(desembrulhar(await erpApi.get(rotasApi.SALES.CONDITIONAL_LOG(id)))),

  pdf: (id: number | string, tipo: 'a4' | 'cupom') => pdfDe(rotasApi.SALES.CONDITIONAL_PDF(id), { 'kind-report': tipo }),

  pdfDePendencias: (clienteId: number, o: { faturados: boolean; devolvidos: boolean }) =>
    pdfDe(rotasApi.SALES.CONDITIONAL_CLIENT_PENDING_PDF(clienteId), { 'incluir-faturados': String(o.faturados), 'incluir-devolvidos': String(o.devolvidos) }),

  async listar(body: Obj): Promise<Obj[]> {
    const r = await erpApi.post<unknown>(rotasApi.SALES.CONDITIONAL_LIST, body);
    if (r.error) throw falha(r, 'condicional.erros.lista');
    return Array.isArray(r.data) ? (r.data as Obj[]) : [];
  },

  pdfDaLista: (body: Obj) => pdfDe(rotasApi.SALES.CONDITIONAL_LIST, { 'kind-report': 'pdf' }, body),

  /** The fiscal document issued on the server; answers the sale's id. */
  async gerarDocumentoFiscal(id: number, serieId: number, coiId: number): Promise<number> {
    const r = await erpApi.post<Obj>(rotasApi.SALES.ORDER_IMPORT_CONDITIONAL(id), { serie_id: serieId, coi_id: coiId });
    if (r.error) throw falha(r, 'condicional.erros.fiscal');
    return Number(r.data?.id);
  },

  /** The conversion series of the company (own company first, then by description). */
  async seriesDeConversao(empresaId: number): Promise<SerieDeConversao[]> {
    const linhas = await sel(
      `SELECT s."id", s."empresa_id", s."serie", s."modelo_documento_id", m."descricao" AS modelo, m."abreviacao"
       FROM "serie_fiscal" s LEFT JOIN "modelo_documento" m ON m."id" = s."modelo_documento_id"
       WHERE s."ativo" = 1 AND s."pdv_id" IS NULL`,
    );
    const todas = linhas.map((s) => ({
      id: Number(s.id),
      empresa_id: Number(s.empresa_id),
      descricao: [txt(s.abreviacao) || txt(s.modelo), txt(s.serie) && `série ${txt(s.serie)}`].filter(Boolean).join(' · ') || `#${txt(s.id)}`,
    }));
    return todas.sort((a, b) => Number(b.empresa_id === empresaId) - Number(a.empresa_id === empresaId) || a.descricao.localeCompare(b.descricao));
  },

  async cois(): Promise<Array<{ id: number; descricao: string }>> {
    return (await sel('SELECT "id", "descricao" FROM "coi" WHERE "ativo" = 1 ORDER BY "descricao"')).map((c) => ({ id: Number(c.id), descricao: txt(c.descricao) }));
  },

  async tabelas(): Promise<Array<{ id: number; descricao: string }>> {
    return (await sel('SELECT "id", "descricao" FROM "tabela_preco" WHERE "ativo" = 1 ORDER BY "prioridade", "id"')).map((c) => ({ id: Number(c.id), descricao: txt(c.descricao) }));
  },

  /** The terminal flag that adds the liability acknowledgement when closing with pending pieces. */
  async pedeConfissao(): Promise<boolean> {
    const [l] = await sel('SELECT "confissao_divida_promissoria" AS f FROM "pdv" ORDER BY rowid DESC LIMIT 1');
    const f = l?.f;
    return f === 1 || f === true || f === '1' || f === 'true';
  },
};
