// Local customer queries (tables `pessoas`, `pessoas_fone`, `pessoas_endereco`): they work
// offline and never fail a screen — a table not synchronised yet reads as empty, any other
// error is logged and reads as empty too.
import { bancoLocal, comoBooleano, ehNaoSincronizado, lerOuVazio, type Executor } from '../../data';
import { classificarTermo } from '../../domain/pessoas';
import { ambiente } from '../../data/ambiente';

type Linha = Record<string, unknown>;
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const nulo = (v: unknown) => txt(v) || null;

export interface FiltroPessoas {
  /** The typed term: a name, a document or a phone (see `classificarTermo`). */
  termo?: string;
  id?: number;
  nome?: string;
  fantasia?: string;
  /** Digits of the CPF/CNPJ, anywhere in it. */
  documento?: string;
  ativo?: boolean;
  /** 1–12: the month of `nascimento_fundacao`. */
  mesAniversario?: number;
  cliente?: boolean;
  fornecedor?: boolean;
  fone?: string;
  rua?: string;
  bairro?: string;
  cidade?: string;
  segmentos?: Array<number | string>;
  classificacoes?: Array<number | string>;
  limite?: number;
}

export interface PessoaLocal {
  id: number;
  nome: string;
  fantasia: string | null;
  cpf_cnpj: string | null;
  cliente: boolean;
  fornecedor: boolean;
  colaborador: boolean;
  ativo: boolean;
  fone: string | null;
  codigo_pais: string | null;
  cep: string | null;
  endereco: string | null;
  numero: string | null;
  complemento: string | null;
  bairro: string | null;
  cidade: string | null;
  uf: string | null;
  emails: string[];
}

/** The WHERE clause and values of a search; pure so it can be read in one place. */
export function condicoesDaBusca(f: FiltroPessoas): { onde: string[]; valores: unknown[] } {
  const onde: string[] = [];
  const valores: unknown[] = [];
  const v = (x: unknown) => {
    valores.push(x);
    return `$${valores.length}`;
  };
  // A typed % or _ is searched for itself.
  const like = (t: string) => `%${t.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
  const termo = classificarTermo(f.termo);
  if (termo.tipo === 'texto') {
    const p = v(like(termo.texto));
    onde.push(`(p."nome" LIKE ${p} ESCAPE '\\' OR p."fantasia" LIKE ${p} ESCAPE '\\')`);
  } else if (termo.tipo === 'digitos') {
    const p = v(`%${termo.digitos}%`);
    onde.push(`(p."cpf_cnpj" LIKE ${p} OR EXISTS (SELECT 1 FROM "pessoas_fone" f WHERE f."pessoa_id" = p."id" AND f."numero" LIKE ${p}))`);
  }
  if (f.id !== undefined) onde.push(`p."id" = ${v(f.id)}`);
  if (f.nome?.trim()) onde.push(`p."nome" LIKE ${v(like(f.nome.trim()))} ESCAPE '\\'`);
  if (f.fantasia?.trim()) onde.push(`p."fantasia" LIKE ${v(like(f.fantasia.trim()))} ESCAPE '\\'`);
  const doc = (f.documento ?? '').replace(/\D/g, '');
  if (doc) onde.push(`p."cpf_cnpj" LIKE ${v(`%${doc}%`)}`);
  if (f.ativo !== undefined) onde.push(`coalesce(p."ativo", 1) = ${v(f.ativo ? 1 : 0)}`);
  if (f.mesAniversario !== undefined) onde.push(`substr(p."nascimento_fundacao", 6, 2) = ${v(String(f.mesAniversario).padStart(2, '0'))}`);
  const relacoes = [f.cliente && 'p."cliente" = 1', f.fornecedor && 'p."fornecedor" = 1'].filter(Boolean);
  if (relacoes.length) onde.push(`(${relacoes.join(' OR ')})`);
  const fone = (f.fone ?? '').replace(/\D/g, '');
  if (fone) onde.push(`EXISTS (SELECT 1 FROM "pessoas_fone" f WHERE f."pessoa_id" = p."id" AND f."numero" LIKE ${v(`%${fone}%`)})`);
  for (const [campo, col] of [
    [f.rua, 'endereco'],
    [f.bairro, 'bairro'],
    [f.cidade, 'cidade'],
  ] as const)
    if (campo?.trim()) onde.push(`EXISTS (SELECT 1 FROM "pessoas_endereco" e WHERE e."pessoa_id" = p."id" AND e."${col}" LIKE ${v(like(campo.trim()))} ESCAPE '\\')`);
  for (const [lista, col] of [
    [f.segmentos, 'segmentos'],
    [f.classificacoes, 'classificacoes'],
  ] as const)
    if (lista?.length)
      onde.push(
        `EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(p."${col}") THEN p."${col}" ELSE '[]' END) j WHERE CAST(j.value AS TEXT) IN (SELECT CAST(value AS TEXT) FROM json_each(${v(JSON.stringify(lista))})))`,
      );
  return { onde, valores };
}

const PRIMEIRO_FONE = `SELECT f2."id" FROM "pessoas_fone" f2 WHERE f2."pessoa_id" = p."id" ORDER BY CASE WHEN f2."principal" = 1 THEN 0 ELSE 1 END, f2."id" LIMIT 1`;
const PRIMEIRO_ENDERECO = `SELECT e2."id" FROM "pessoas_endereco" e2 WHERE e2."pessoa_id" = p."id" ORDER BY CASE WHEN e2."principal" = 1 THEN 0 ELSE 1 END, e2."id" LIMIT 1`;

function paraPessoa(l: Linha): PessoaLocal {
  return {
    id: Number(l.id),
    nome: txt(l.nome),
    fantasia: nulo(l.fantasia),
    cpf_cnpj: nulo(l.cpf_cnpj),
    cliente: comoBooleano(l.cliente),
    fornecedor: comoBooleano(l.fornecedor),
    colaborador: comoBooleano(l.colaborador),
    ativo: comoBooleano(l.ativo, true),
    fone: nulo(l.fone),
    codigo_pais: nulo(l.codigo_pais),
    cep: nulo(l.cep),
    endereco: nulo(l.endereco),
    numero: nulo(l.numero),
    complemento: nulo(l.complemento),
    bairro: nulo(l.bairro),
    cidade: nulo(l.cidade),
    uf: nulo(l.uf),
    emails: txt(l.email) ? [txt(l.email)] : [],
  };
}

async function protegido<T>(contexto: string, f: () => Promise<T>, vazio: T): Promise<T> {
  try {
    return await f();
  } catch (e) {
    if (ehNaoSincronizado(e)) return vazio;
    ambiente().log.general(contexto, e);
    return vazio;
  }
}

export const pessoaHelper = {
  async listar(filtro: FiltroPessoas = {}, ex: Executor = bancoLocal): Promise<PessoaLocal[]> {
    const { onde, valores } = condicoesDaBusca(filtro);
    const limite = filtro.limite !== undefined ? Math.max(1, Math.trunc(filtro.limite)) : null;
    const sql = `SELECT p."id", p."nome", p."fantasia", p."cpf_cnpj", p."cliente", p."fornecedor", p."colaborador", p."ativo", p."email",
        f."numero" AS "fone", f."codigo_pais", e."cep", e."endereco", e."numero", e."complemento", e."bairro", e."cidade", e."uf"
      FROM "pessoas" p
      LEFT JOIN "pessoas_fone" f ON f."id" = (${PRIMEIRO_FONE})
      LEFT JOIN "pessoas_endereco" e ON e."id" = (${PRIMEIRO_ENDERECO})
      ${onde.length ? `WHERE ${onde.join(' AND ')}` : ''}
      ORDER BY p."nome", p."id"${limite ? ` LIMIT ${limite}` : ''}`;
    return protegido('pessoaHelper.listar', async () => (await ex.select<Linha>(sql, valores)).map(paraPessoa), []);
  },

  async nomeDe(id: number, ex: Executor = bancoLocal): Promise<string> {
    const r = await protegido('pessoaHelper.nomeDe', () => ex.select<Linha>('SELECT "nome" FROM "pessoas" WHERE "id" = $1', [id]), []);
    return txt(r[0]?.nome);
  },

  async participacao(id: number, ex: Executor = bancoLocal): Promise<{ clube: boolean; cashback: boolean }> {
    const r = await protegido('pessoaHelper.participacao', () => ex.select<Linha>('SELECT "clube_ativacao", "programa_cashback" FROM "pessoas" WHERE "id" = $1', [id]), []);
    return { clube: comoBooleano(r[0]?.clube_ativacao), cashback: comoBooleano(r[0]?.programa_cashback) };
  },

  async cashbackAtivoNaEmpresa(ex: Executor = bancoLocal): Promise<boolean> {
    const r = await protegido('pessoaHelper.cashback', () => ex.select<Linha>('SELECT "cashback_ativo" FROM "parametros_venda" LIMIT 1'), []);
    return comoBooleano(r[0]?.cashback_ativo);
  },

  async enderecos(id: number, ex: Executor = bancoLocal): Promise<Linha[]> {
    return protegido(
      'pessoaHelper.enderecos',
      () =>
        ex.select<Linha>(
          `SELECT * FROM "pessoas_endereco" WHERE "pessoa_id" = $1 AND coalesce("ativo", 1) = 1 AND trim(coalesce("cep", '')) <> ''
           ORDER BY CASE WHEN "principal" = 1 THEN 0 ELSE 1 END, "id"`,
          [id],
        ),
      [],
    );
  },

  async crediario(id: number, ex: Executor = bancoLocal): Promise<Linha | null> {
    const r = await protegido(
      'pessoaHelper.crediario',
      () => ex.select<Linha>('SELECT * FROM "crediario_cliente" WHERE "pessoa_id" = $1 AND coalesce("ativo", 1) = 1 ORDER BY "id" DESC LIMIT 1', [id]),
      [],
    );
    return r[0] ?? null;
  },

  async segmentos(ex: Executor = bancoLocal): Promise<Array<{ id: number; descricao: string }>> {
    const r = await lerOuVazio(() => ex.select<Linha>('SELECT "id", "descricao" FROM "pessoas_segmentos" WHERE coalesce("ativo", 1) = 1 ORDER BY "descricao"'), []).catch(() => []);
    return r.map((l) => ({ id: Number(l.id), descricao: txt(l.descricao) }));
  },

  async carteiras(ex: Executor = bancoLocal): Promise<Array<{ id: number; descricao: string }>> {
    const r = await lerOuVazio(() => ex.select<Linha>('SELECT "id", "descricao" FROM "pessoas_carteira" WHERE coalesce("ativo", 1) = 1 ORDER BY "descricao"'), []).catch(() => []);
    return r.map((l) => ({ id: Number(l.id), descricao: txt(l.descricao) }));
  },

  async ddis(ex: Executor = bancoLocal): Promise<Array<{ pais: string; codigo: string }>> {
    const r = await lerOuVazio(
      () => ex.select<Linha>(`SELECT "pais", "codigo" FROM "codigo_fone_pais" WHERE trim(coalesce("codigo", '')) <> '' ORDER BY "pais"`),
      [],
    ).catch(() => []);
    return r.map((l) => ({ pais: txt(l.pais), codigo: txt(l.codigo) }));
  },
};
