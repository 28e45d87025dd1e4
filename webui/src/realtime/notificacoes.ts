// Notifications: the API calls (shared while identical ones are in flight), the page
// reader, and the summary (5 newest and the unread count) the header and home show.
import { erpApi } from '../api/erpApi';
import { criarLoja } from '../shell/loja';
import { tempoReal } from './tempoReal';

export type EmpresaDaNotificacao = { nomeresumido?: string | null; nome?: string | null; cnpj?: string | null };
export type Notificacao = {
  id: number;
  tipo?: string | null;
  grupo?: string | null;
  n_grupo?: string | null;
  assunto?: string | null;
  mensagem?: string | null;
  lida?: boolean | null;
  datacriacao?: string | null;
  data_leitura?: string | null;
  schema_info_id?: number | null;
  empresa?: EmpresaDaNotificacao | null;
  dados?: Record<string, unknown> | null;
};
export type PaginaDeNotificacoes = { itens: Notificacao[]; pagina: number; limite: number; total: number; paginas: number; fim: boolean };
export type Filtros = {
  apenas_nao_lidas?: true;
  grupo?: string | null;
  data_inicial?: string | null;
  data_final?: string | null;
  limite?: number;
  pagina?: number;
};
export type ItemDeCatalogo = { codigo: string; descricao: string };

const ehObjeto = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const numeroOu = (v: unknown, padrao: number) => (typeof v === 'number' && Number.isFinite(v) ? v : padrao);

/** A list answer: a plain list is one page; missing fields take the obvious value. */
export function lerPagina(data: unknown): PaginaDeNotificacoes {
  if (Array.isArray(data)) {
    const itens = data.filter(ehObjeto) as Notificacao[];
    return { itens, pagina: 1, limite: 0, total: itens.length, paginas: 1, fim: true };
  }
  if (!ehObjeto(data)) return { itens: [], pagina: 1, limite: 0, total: 0, paginas: 1, fim: true };
  const itens = (Array.isArray(data.itens) ? data.itens.filter(ehObjeto) : []) as Notificacao[];
  return {
    itens,
    pagina: numeroOu(data.pagina, 1),
    limite: numeroOu(data.limite, 0),
    total: numeroOu(data.total, itens.length),
    paginas: numeroOu(data.paginas, 1),
    fim: typeof data.fim === 'boolean' ? data.fim : true,
  };
}

/** The request body: 20 per page unless asked, without null or empty fields. */
export function corpoDaLista(filtros: Filtros): Record<string, unknown> {
  const corpo: Record<string, unknown> = { limite: 20 };
  for (const [k, v] of Object.entries(filtros)) {
    if (v === null || v === undefined || v === '') continue;
    corpo[k] = v;
  }
  return corpo;
}

const emCurso = new Map<string, Promise<unknown>>();
function compartilhar<T>(chave: string, f: () => Promise<T>): Promise<T> {
  const atual = emCurso.get(chave);
  if (atual) return atual as Promise<T>;
  const p = f().finally(() => {
    if (emCurso.get(chave) === p) emCurso.delete(chave);
  });
  emCurso.set(chave, p);
  return p;
}

const chegadas = new Set<(payload?: unknown) => void>();
let pararDeOuvir: (() => void) | undefined;

export const notificacaoService = {
  listar(filtros: Filtros = {}): Promise<PaginaDeNotificacoes> {
    const corpo = corpoDaLista(filtros);
    return compartilhar(`listar:${JSON.stringify(corpo)}`, async () => {
      const r = await erpApi.post('/workspace/notificacao/list', corpo);
      return r.error ? lerPagina([]) : lerPagina(r.data);
    });
  },

  naoLidas(): Promise<number> {
    return compartilhar('naoLidas', async () => {
      const r = await erpApi.get<{ nao_lidas?: unknown }>('/workspace/notificacao/unread');
      if (r.error || !ehObjeto(r.data)) return 0;
      const n = Number(r.data.nao_lidas);
      return Number.isFinite(n) && n > 0 ? n : 0;
    });
  },

  async abrir(id: number): Promise<Notificacao | undefined> {
    const r = await erpApi.get<Notificacao>(`/workspace/notificacao/${encodeURIComponent(String(id))}`);
    return !r.error && ehObjeto(r.data) ? (r.data as Notificacao) : undefined;
  },

  async catalogos(): Promise<{ grupos: ItemDeCatalogo[]; tipos: ItemDeCatalogo[] }> {
    try {
      const r = await erpApi.post<Record<string, unknown>>('/general/short-list', { get: ['grupo_termos', 'tipo_notificacao'] });
      if (r.error || !ehObjeto(r.data)) return { grupos: [], tipos: [] };
      const lista = (v: unknown): ItemDeCatalogo[] =>
        Array.isArray(v)
          ? v.filter(ehObjeto).map((e) => ({ codigo: String(e.codigo ?? ''), descricao: String(e.descricao ?? '') })).filter((e) => e.codigo)
          : [];
      return { grupos: lista(r.data.grupo_termos), tipos: lista(r.data.tipo_notificacao) };
    } catch {
      return { grupos: [], tipos: [] };
    }
  },

  /** Starts listening to `notificacao_nova` on the realtime channel. */
  conectar(): void {
    pararDeOuvir ??= tempoReal.ouvir('notificacao_nova', (payload) => {
      for (const f of [...chegadas]) f(payload);
    });
  },

  /** Stops listening, disconnects the channel and drops shared calls. */
  desconectar(): void {
    pararDeOuvir?.();
    pararDeOuvir = undefined;
    tempoReal.desconectar();
    notificacaoService.limpar();
  },

  limpar(): void {
    emCurso.clear();
  },

  aoChegar(f: (payload?: unknown) => void): () => void {
    chegadas.add(f);
    return () => chegadas.delete(f);
  },
};

// --- summary ------------------------------------------------------------------------

export type ResumoNotificacoes = { itens: Notificacao[]; naoLidas: number; carregando: boolean };
const VAZIO: ResumoNotificacoes = { itens: [], naoLidas: 0, carregando: false };
export const lojaResumoNotificacoes = criarLoja<ResumoNotificacoes>(VAZIO);

let carregado = false;
let pararChegada: (() => void) | undefined;
let versao = 0;

export const notificacaoStore = {
  garantirCarga(): void {
    if (carregado) return;
    carregado = true;
    pararChegada = notificacaoService.aoChegar(() => void notificacaoStore.recarregar());
    void notificacaoStore.recarregar();
  },

  async recarregar(): Promise<void> {
    const v = ++versao;
    lojaResumoNotificacoes.definir((e) => ({ ...e, carregando: true }));
    const [pagina, naoLidas] = await Promise.all([notificacaoService.listar({ limite: 5 }), notificacaoService.naoLidas()]);
    if (v !== versao) return;
    lojaResumoNotificacoes.definir({ itens: pagina.itens.slice(0, 5), naoLidas, carregando: false });
  },

  async abrir(id: number): Promise<Notificacao | undefined> {
    const n = await notificacaoService.abrir(id);
    await notificacaoStore.recarregar();
    return n;
  },

  limpar(): void {
    versao++;
    carregado = false;
    pararChegada?.();
    pararChegada = undefined;
    lojaResumoNotificacoes.definir(VAZIO);
  },

  estado: (): ResumoNotificacoes => lojaResumoNotificacoes.obter(),
  observar: (f: (e: ResumoNotificacoes) => void) => lojaResumoNotificacoes.subscribe(() => f(lojaResumoNotificacoes.obter())),
};
