// Readers of the terminal record (newest row of `pdv`) and of the company record, with
// the cached stores the screens observe.
import { bancoLocal, colunasDe, ehNaoSincronizado, emTransacao, tabelaExiste } from '../data';
import { logUi } from '../shell/log';
import { criarLoja } from '../shell/loja';

export type Linha = Record<string, unknown>;

/** Lenient boolean of the local database. */
export function lerBooleano(v: unknown, padrao: boolean): boolean {
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return Number.isFinite(v) ? v !== 0 : padrao;
  if (typeof v === 'bigint') return v !== 0n;
  if (typeof v === 'string') {
    const t = v.trim().toLowerCase();
    if (['0', 'false', 'f', 'no', 'n'].includes(t)) return false;
    if (['1', 'true', 't', 'yes', 'y'].includes(t)) return true;
  }
  return padrao;
}

const textoAparado = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

export type StatusTerminal = 'nenhum' | 'A' | 'P' | 'C' | 'LC' | 'ST' | 'outro';
export type Banner = { chave: 'aguardando' | 'cancelado' | 'suspensao' | 'naoRegistrado'; cor: 'yellow' | 'red' };

/** The record's status as the login screen reads it (trimmed; empty is none). */
export function statusDoRegistro(registro: Linha | undefined): string | undefined {
  const s = textoAparado(registro?.status);
  return s || undefined;
}

/** What the login screen offers for a status. */
export function ofertaDoStatus(status: string | undefined): { tipo: 'assistente' } | { tipo: 'formulario' } | { tipo: 'banner'; banner: Banner } {
  if (!status) return { tipo: 'assistente' };
  if (status === 'A') return { tipo: 'formulario' };
  if (status === 'P') return { tipo: 'banner', banner: { chave: 'aguardando', cor: 'yellow' } };
  if (status === 'C' || status === 'LC') return { tipo: 'banner', banner: { chave: 'cancelado', cor: 'red' } };
  if (status === 'ST') return { tipo: 'banner', banner: { chave: 'suspensao', cor: 'red' } };
  return { tipo: 'banner', banner: { chave: 'naoRegistrado', cor: 'yellow' } };
}

async function ler<T>(contexto: string, f: () => Promise<T>, vazio: T): Promise<T> {
  try {
    return await f();
  } catch (e) {
    if (!ehNaoSincronizado(e)) void logUi.general(contexto, e);
    return vazio;
  }
}

export const pdvHelper = {
  async obter(): Promise<Linha | undefined> {
    const r = await ler('pdvHelper.obter', () => bancoLocal.select<Linha>('SELECT * FROM "pdv" ORDER BY rowid DESC LIMIT 1'), []);
    return r[0];
  },
  async temEstrutura(): Promise<boolean> {
    try {
      return await tabelaExiste('pdv');
    } catch (e) {
      void logUi.general('pdvHelper.temEstrutura', e);
      return false;
    }
  },
  async existe(): Promise<boolean> {
    const r = await ler(
      'pdvHelper.existe',
      () => bancoLocal.select(`SELECT 1 AS ok FROM "pdv" WHERE trim(coalesce("token", '')) <> '' LIMIT 1`),
      [],
    );
    return r.length > 0;
  },
  async obterToken(): Promise<string | undefined> {
    return textoAparado((await pdvHelper.obter())?.token) || undefined;
  },
};

const lojaPdv = criarLoja<Linha | undefined>(undefined);

export const pdvStore = {
  async carregar(): Promise<Linha | undefined> {
    const r = await pdvHelper.obter();
    lojaPdv.definir(r);
    return r;
  },
  atual: (): Linha | undefined => lojaPdv.obter(),
  limpar: () => lojaPdv.definir(undefined),
  subscribe: (f: () => void) => lojaPdv.subscribe(f),

  /** Stores a terminal record: only fields that are columns, any case; the other rows go. */
  async inserir(registro: Linha): Promise<void> {
    if (!(await pdvHelper.temEstrutura()))
      throw new Error('Estrutura não sincronizada — não foi possível salvar o PDV. Verifique a conexão e tente novamente.');
    const colunas = await colunasDe('pdv');
    const porNome = new Map(colunas.map((c) => [c.toLowerCase(), c]));
    const campos: [string, unknown][] = [];
    for (const [k, v] of Object.entries(registro)) {
      const c = porNome.get(k.toLowerCase());
      if (c && !campos.some(([x]) => x === c)) campos.push([c, typeof v === 'object' && v !== null ? JSON.stringify(v) : v]);
    }
    if (!campos.length) throw new Error('Registro do PDV sem nenhum campo conhecido.');
    const nomes = campos.map(([c]) => `"${c.replace(/"/g, '""')}"`).join(', ');
    const marcas = campos.map((_, i) => `$${i + 1}`).join(', ');
    const id = registro.id;
    await emTransacao(async (t) => {
      const r = await t.execute(`INSERT OR REPLACE INTO "pdv" (${nomes}) VALUES (${marcas})`, campos.map(([, v]) => v as never));
      if (id === undefined || id === null || id === '') await t.execute('DELETE FROM "pdv" WHERE rowid <> $1', [r.lastInsertId]);
      else await t.execute('DELETE FROM "pdv" WHERE "id" IS NOT $1', [id]);
    });
    await pdvStore.carregar();
  },

  async marcarFirstSinc(flag: boolean): Promise<void> {
    await bancoLocal.execute('UPDATE "pdv" SET "first_sinc" = $1', [flag ? 1 : 0]);
    await pdvStore.carregar();
  },

  async verificarLiberacao(): Promise<{ status?: string; nomeUnidade?: string }> {
    const r = await pdvStore.carregar();
    const status = statusDoRegistro(r);
    if (status !== 'A') return { status };
    return { status, nomeUnidade: await empresaHelper.nomeUnidade() };
  },

  async precisaPrimeiroSync(): Promise<boolean> {
    const r = await pdvHelper.obter();
    if (!r) return false;
    return lerBooleano(r.first_sinc, true);
  },

  nomeExibicao(): string {
    return textoAparado(lojaPdv.obter()?.apelido) || '—';
  },
};

// --- company ----------------------------------------------------------------------

export type Empresa = {
  id: number;
  cnpj?: string;
  unidade?: string;
  nome?: string;
  endereco?: string;
  telefone?: string;
  grupo?: string;
  schemaInfoId?: number;
  pais?: number;
};
export type Fuso = { nome: string; deslocamento: string };

const semVazio = (v: unknown): string | undefined => textoAparado(v) || undefined;
const numero = (v: unknown): number | undefined => {
  const n = Number(v);
  return v !== null && v !== undefined && v !== '' && Number.isFinite(n) ? n : undefined;
};

/** The company row as the screens use it. */
export function empresaDaLinha(l: Linha): Empresa {
  let endereco = textoAparado(l.endereco);
  if (endereco) {
    if (semVazio(l.numero)) endereco += `, ${textoAparado(l.numero)}`;
    if (semVazio(l.cidade)) endereco += ` - ${textoAparado(l.cidade)}`;
    if (semVazio(l.uf)) endereco += `/${textoAparado(l.uf)}`;
  }
  return {
    id: Number(l.id),
    cnpj: semVazio(l.cnpj),
    unidade: semVazio(l.nomeresumido) ?? semVazio(l.fantasia),
    nome: semVazio(l.empresa),
    endereco: endereco || undefined,
    telefone: semVazio(l.telefone),
    grupo: semVazio(l.grupo),
    schemaInfoId: numero(l.schema_info_id),
    pais: numero(l.pais),
  };
}

export const empresaHelper = {
  async obter(): Promise<Empresa | undefined> {
    const r = await ler('empresaHelper.obter', () => bancoLocal.select<Linha>('SELECT * FROM "empresa" ORDER BY rowid LIMIT 1'), []);
    return r[0] ? empresaDaLinha(r[0]) : undefined;
  },
  async fusoHorario(): Promise<Fuso | undefined> {
    const r = await ler(
      'empresaHelper.fusoHorario',
      () =>
        bancoLocal.select<Linha>(
          `SELECT t."descricao" AS nome, t."utc" AS deslocamento FROM "empresa" e
           JOIN "time_zone" t ON t."id" = e."time_zone_id" ORDER BY e.rowid LIMIT 1`,
        ),
      [],
    );
    return r[0] ? { nome: textoAparado(r[0].nome), deslocamento: textoAparado(r[0].deslocamento) } : undefined;
  },
  async nomeUnidade(): Promise<string | undefined> {
    return (await empresaHelper.obter())?.unidade;
  },
  async logoArquivoId(): Promise<number | undefined> {
    const r = await ler('empresaHelper.logoArquivoId', () => bancoLocal.select<Linha>('SELECT "logo_arquivo_id" FROM "empresa" ORDER BY rowid LIMIT 1'), []);
    const n = Number(r[0]?.logo_arquivo_id);
    return n > 0 ? n : undefined;
  },
  async todas(): Promise<{ id: number; descricao: string }[]> {
    const r = await ler('empresaHelper.todas', () => bancoLocal.select<Linha>('SELECT "id", "nomeresumido", "fantasia", "empresa" FROM "empresa"'), []);
    return r
      .map((l) => ({ id: Number(l.id), descricao: semVazio(l.nomeresumido) ?? semVazio(l.fantasia) ?? semVazio(l.empresa) ?? `Empresa ${l.id}` }))
      .sort((a, b) => a.descricao.localeCompare(b.descricao));
  },
  async doOperador(usuarioId?: number): Promise<{ id: number; descricao: string }[]> {
    if (usuarioId === undefined) return empresaHelper.todas();
    const r = await ler(
      'empresaHelper.doOperador',
      () =>
        bancoLocal.select<Linha>(
          `SELECT DISTINCT e."id", e."nomeresumido", e."fantasia", e."empresa" FROM "empresa" e
           JOIN "usuarios_empresas_acesso" a ON a."empresa_id" = e."id"
           JOIN "usuario_schema" s ON s."id" = a."usuario_schema_id"
           WHERE s."usuario_id" = $1 AND a."acesso" IN (1, '1', 'true', 't')`,
          [usuarioId],
        ),
      [],
    );
    return r
      .map((l) => ({ id: Number(l.id), descricao: semVazio(l.nomeresumido) ?? semVazio(l.fantasia) ?? semVazio(l.empresa) ?? `Empresa ${l.id}` }))
      .sort((a, b) => a.descricao.localeCompare(b.descricao));
  },
};

const lojaEmpresaLocal = criarLoja<{ empresa?: Empresa; fuso?: Fuso }>({});

export const empresaStore = {
  async carregar(): Promise<Empresa | undefined> {
    const [empresa, fuso] = await Promise.all([empresaHelper.obter(), empresaHelper.fusoHorario()]);
    lojaEmpresaLocal.definir({ empresa, fuso });
    return empresa;
  },
  atual: (): Empresa | undefined => lojaEmpresaLocal.obter().empresa,
  idDaEmpresa: (): number | undefined => lojaEmpresaLocal.obter().empresa?.id,
  fuso: (): Fuso | undefined => lojaEmpresaLocal.obter().fuso,
  limpar: () => lojaEmpresaLocal.definir({}),
  subscribe: (f: () => void) => lojaEmpresaLocal.subscribe(f),
};
