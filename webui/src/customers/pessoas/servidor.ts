// The customer registry on the server: the record, its look-ups, notes, credit limit and
// history lists. Saving answers the duplicate registrations when the document is taken.
import { desembrulhar, erpApi } from '../../api';
import { colunasDe, emTransacao, sqlInsert, type Transacao } from '../../data';
import {
  PAIS_BRASIL,
  pessoaVazia,
  type AnexoForm,
  type EmailForm,
  type EnderecoForm,
  type FoneForm,
  type PessoaForm,
  type RedeForm,
  type ResponsavelForm,
} from '../../domain/pessoas';

type Obj = Record<string, unknown>;
const enc = (v: number | string) => encodeURIComponent(String(v));
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const lista = (v: unknown): Obj[] => (Array.isArray(v) ? (v.filter((x) => x && typeof x === 'object') as Obj[]) : []);

export const ROTAS_PESSOA = {
  DETALHE: (id: number | string) => `/relationship/person/${enc(id)}`,
  CRIAR: '/relationship/person',
  OPCOES: '/relationship/person/options',
  DOCUMENTO: (doc: string) => `/relationship/person/${enc(doc)}/document`,
  CEP: (cep: string) => `/relationship/person/cep/${enc(cep)}`,
  NOTAS: (id: number) => `/relationship/person/${enc(id)}/notes`,
  LIMITE: (id: number) => `/relationship/person/${enc(id)}/limit`,
  PERFIL: (id: number) => `/relationship/person/${enc(id)}/perfil`,
  LOG: (id: number) => `/relationship/person/${enc(id)}/log`,
  VENDAS: (id: number) => `/relationship/person/${enc(id)}/sales`,
  CONDICIONAIS: (id: number) => `/relationship/person/${enc(id)}/consigned`,
  VALES: (id: number) => `/relationship/person/${enc(id)}/voucher-credit`,
  TITULOS_ABERTOS: (id: number) => `/relationship/person/${enc(id)}/bills`,
  TITULOS_PAGOS: (id: number) => `/relationship/person/${enc(id)}/paid`,
  DEVOLUCOES: (id: number) => `/relationship/person/${enc(id)}/devolution`,
} as const;

export interface Cadastro {
  id: number;
  nome: string;
  fantasia?: string | null;
  cpf_cnpj: string | null;
  ativo: boolean;
}

/** Saving found the document on other registrations. */
export class DocumentoJaCadastrado extends Error {
  constructor(public cadastros: Cadastro[]) {
    super('Documento já cadastrado');
  }
}

export interface Opcoes {
  departamentos: Array<{ id: number; descricao: string }>;
  cargos: Array<{ id: number; descricao: string }>;
  midias: Array<{ id: number; descricao: string }>;
  paises: Array<{ id: number; nome: string; ddi: string }>;
}

export interface PessoaDoServidor extends PessoaForm {
  limite: string | null;
}

/** The server's record → the form's record (blank texts instead of nulls). */
export function paraFormulario(d: Obj): PessoaDoServidor {
  const base = pessoaVazia();
  const dados = (d.dados && typeof d.dados === 'object' ? d.dados : {}) as Obj;
  const py = (dados.paraguai ?? {}) as Obj;
  const br = (dados.brasil ?? {}) as Obj;
  return {
    ...base,
    id: Number(d.id),
    tipo_pessoa: d.tipo_pessoa === 'J' ? 'J' : d.tipo_pessoa === 'F' ? 'F' : '',
    cpf_cnpj: txt(d.cpf_cnpj),
    nome: txt(d.nome),
    fantasia: txt(d.fantasia),
    apelido: txt(d.apelido),
    produtor_rural: d.produtor_rural === 'S' ? 'S' : 'N',
    cnh: txt(d.cnh),
    pais_id: Number(d.pais_id) || PAIS_BRASIL,
    rg_ie: txt(d.rg_ie),
    nascimento_fundacao: txt(d.nascimento_fundacao).slice(0, 10),
    nome_mae: txt(d.nome_mae),
    sexo: d.sexo === 'M' || d.sexo === 'F' ? d.sexo : null,
    cliente: d.cliente !== false,
    fornecedor: d.fornecedor === true,
    lead: d.lead === true,
    ativo: d.ativo !== false,
    natureza: py.natureza === 'C' || py.natureza === 'N' ? py.natureza : '',
    ruc: txt(py.ruc),
    tipo_documento: txt(py.tipo_documento),
    numero_documento: txt(py.numero_documento),
    contribuinte_icms: br.contribuinte_icms === true,
    fones: lista(d.fones).map<FoneForm>((f) => ({ id: Number(f.id), fone: txt(f.fone), codigo_pais: txt(f.codigo_pais) || '55', principal: f.principal === true, ativo: f.ativo !== false })),
    emails: lista(d.emails).map<EmailForm>((e) => ({
      id: Number(e.id),
      email: txt(e.email),
      departamento_id: e.departamento_id === null || e.departamento_id === undefined ? null : Number(e.departamento_id),
      principal: e.principal === true,
      ativo: e.ativo !== false,
    })),
    enderecos: lista(d.enderecos).map<EnderecoForm>((e) => ({
      id: Number(e.id),
      cep: txt(e.cep),
      endereco: txt(e.endereco),
      numero: txt(e.numero),
      complemento: txt(e.complemento),
      bairro: txt(e.bairro),
      cidade: txt(e.cidade),
      uf: txt(e.uf),
      ibge: txt(e.ibge),
      principal: e.principal === true,
      ativo: e.ativo !== false,
    })),
    responsaveis: lista(d.responsaveis).map<ResponsavelForm>((r) => ({ nome: txt(r.nome), cargo_id: r.cargo_id ? Number(r.cargo_id) : null })),
    redes: lista(d.redes).map<RedeForm>((r) => ({ midia_id: r.midia_id ? Number(r.midia_id) : null, link: txt(r.link) })),
    anexos: lista(d.anexos).map<AnexoForm>((a) => ({ id: a.id ? Number(a.id) : undefined, nome: txt(a.nome), url: txt(a.url) })),
    limite: d.limite === null || d.limite === undefined ? null : txt(d.limite),
  };
}

/** The form's record → the body the server takes. */
export function paraServidor(p: PessoaForm, permitirDuplicado = false): Obj {
  return {
    tipo_pessoa: p.tipo_pessoa,
    cpf_cnpj: p.cpf_cnpj.replace(/\D/g, '') || null,
    nome: p.nome.trim(),
    fantasia: p.fantasia.trim() || null,
    apelido: p.apelido.trim() || null,
    produtor_rural: p.produtor_rural,
    cnh: p.cnh.trim() || null,
    pais_id: p.pais_id,
    rg_ie: p.rg_ie.trim() || null,
    nascimento_fundacao: p.nascimento_fundacao || null,
    nome_mae: p.nome_mae.trim() || null,
    sexo: p.sexo,
    cliente: p.cliente,
    fornecedor: p.fornecedor,
    lead: p.lead,
    dados:
      p.pais_id === PAIS_BRASIL
        ? { brasil: { insc_estadual: p.tipo_pessoa === 'J' ? p.rg_ie.trim() : '', identidade: p.tipo_pessoa === 'F' ? p.rg_ie.trim() : '', produtor_rural: p.produtor_rural, contribuinte_icms: p.contribuinte_icms } }
        : { paraguai: { natureza: p.natureza, ruc: p.ruc.trim(), tipo_documento: p.tipo_documento.trim(), numero_documento: p.numero_documento.trim() } },
    fones: p.fones.map((f) => ({ id: f.id, fone: f.fone.replace(/\D/g, ''), codigo_pais: f.codigo_pais.replace(/\D/g, ''), principal: f.principal, ativo: f.ativo })),
    emails: p.emails.map((e) => ({ ...e, email: e.email.trim() })),
    enderecos: p.enderecos.map((e) => ({ ...e, cep: e.cep.replace(/\D/g, '') })),
    responsaveis: p.responsaveis,
    redes: p.redes,
    anexos: p.anexos.filter((a) => !a.enviando).map((a) => ({ id: a.id, nome: a.nome, url: a.url })),
    ...(permitirDuplicado ? { permitir_duplicado: true } : {}),
  };
}

const cadastros = (v: unknown): Cadastro[] =>
  lista(v).map((c) => ({ id: Number(c.id), nome: txt(c.nome), fantasia: (c.fantasia as string) ?? null, cpf_cnpj: (c.cpf_cnpj as string) ?? null, ativo: c.ativo !== false }));

export const pessoaServidor = {
  async ler(id: number): Promise<PessoaDoServidor> {
    return paraFormulario(desembrulhar(await erpApi.get<Obj>(ROTAS_PESSOA.DETALHE(id))));
  },

  /** Creates or updates; a taken document throws `DocumentoJaCadastrado` unless allowed. */
  async salvar(p: PessoaForm, permitirDuplicado = false): Promise<PessoaDoServidor> {
    const corpo = paraServidor(p, permitirDuplicado);
    const r = p.id ? await erpApi.put<Obj>(ROTAS_PESSOA.DETALHE(p.id), corpo) : await erpApi.post<Obj>(ROTAS_PESSOA.CRIAR, corpo);
    if (r.error && r.statusCode === 409 && Array.isArray(r.corpo?.duplicados)) throw new DocumentoJaCadastrado(cadastros(r.corpo.duplicados));
    return paraFormulario(desembrulhar(r));
  },

  async opcoes(): Promise<Opcoes> {
    const d = desembrulhar(await erpApi.get<Opcoes>(ROTAS_PESSOA.OPCOES));
    return { departamentos: d?.departamentos ?? [], cargos: d?.cargos ?? [], midias: d?.midias ?? [], paises: d?.paises ?? [] };
  },

  /** Other registrations with the document, and what the registry knows of a company. */
  async consultarDocumento(doc: string, proprioId?: number): Promise<{ cadastros: Cadastro[]; dados: Obj | null }> {
    const d = desembrulhar(await erpApi.get<Obj>(ROTAS_PESSOA.DOCUMENTO(doc.replace(/\D/g, '')), proprioId ? { params: { id: proprioId } } : undefined));
    return { cadastros: cadastros(d?.cadastros), dados: (d?.dados as Obj) ?? null };
  },

  async consultarCep(cep: string): Promise<Partial<EnderecoForm>> {
    const d = desembrulhar(await erpApi.get<Obj>(ROTAS_PESSOA.CEP(cep.replace(/\D/g, ''))));
    return { endereco: txt(d.endereco), bairro: txt(d.bairro), cidade: txt(d.cidade), uf: txt(d.uf), ibge: txt(d.ibge) };
  },

  async notas(id: number): Promise<Obj[]> {
    return lista(desembrulhar(await erpApi.get(ROTAS_PESSOA.NOTAS(id))));
  },
  async anotar(id: number, texto: string): Promise<void> {
    desembrulhar(await erpApi.post(ROTAS_PESSOA.NOTAS(id), { texto }));
  },

  async limite(id: number): Promise<string> {
    return txt(desembrulhar(await erpApi.get<Obj>(ROTAS_PESSOA.LIMITE(id)))?.limite) || '0';
  },
  /** The reason goes in the `motivo` header (encoded: headers carry ASCII only). */
  async alterarLimite(id: number, limite: number, motivo: string): Promise<void> {
    desembrulhar(await erpApi.put(ROTAS_PESSOA.LIMITE(id), { limite }, { headers: { motivo: encodeURIComponent(motivo.trim()) } }));
  },

  async perfil(id: number): Promise<Obj> {
    return (desembrulhar(await erpApi.get<Obj>(ROTAS_PESSOA.PERFIL(id))) ?? {}) as Obj;
  },

  async historico(aba: 'vendas' | 'condicionais' | 'vales' | 'abertos' | 'pagos' | 'devolucoes', id: number): Promise<Obj[]> {
    switch (aba) {
      case 'vendas':
        return lista(desembrulhar(await erpApi.get(ROTAS_PESSOA.VENDAS(id))));
      case 'condicionais':
        return lista(desembrulhar(await erpApi.get(ROTAS_PESSOA.CONDICIONAIS(id))));
      case 'vales':
        return lista(desembrulhar(await erpApi.post(ROTAS_PESSOA.VALES(id), {})));
      case 'abertos':
        return lista(desembrulhar(await erpApi.get(ROTAS_PESSOA.TITULOS_ABERTOS(id))));
      case 'pagos':
        return lista(desembrulhar(await erpApi.get(ROTAS_PESSOA.TITULOS_PAGOS(id))));
      case 'devolucoes':
        return lista(desembrulhar(await erpApi.post(ROTAS_PESSOA.DEVOLUCOES(id), {})));
    }
  },
};

/**
 * A customer just created on the server goes into the local tables at once, so the sale
 * and the local searches have it before the next data download brings the same rows.
 */
export async function guardarLocalmente(p: PessoaDoServidor): Promise<void> {
  const agora = new Date().toISOString();
  const tabelas = ['pessoas', 'pessoas_fone', 'pessoas_endereco'] as const;
  const colunas = Object.fromEntries(await Promise.all(tabelas.map(async (t) => [t, await colunasDe(t)] as const))) as Record<(typeof tabelas)[number], string[]>;
  // Tables not synchronised yet: the download will bring the customer with everything else.
  if (tabelas.some((t) => colunas[t].length === 0)) return;
  const linhas: Array<[(typeof tabelas)[number], Obj]> = [
    [
      'pessoas',
      {
        id: p.id,
        nome: p.nome,
        fantasia: p.fantasia || null,
        cpf_cnpj: p.cpf_cnpj || null,
        tipo_pessoa: p.tipo_pessoa,
        sexo: p.sexo,
        nascimento_fundacao: p.nascimento_fundacao || null,
        email: p.emails.find((e) => e.principal)?.email ?? null,
        cliente: p.cliente,
        fornecedor: p.fornecedor,
        colaborador: false,
        segmentos: [],
        classificacoes: [],
        ativo: true,
        datacriacao: agora,
        dataatualizacao: agora,
      },
    ],
    ...p.fones.map((f): ['pessoas_fone', Obj] => ['pessoas_fone', { id: f.id, pessoa_id: p.id, codigo_pais: f.codigo_pais, numero: f.fone, whatsapp: true, principal: f.principal, ativo: f.ativo }]),
    ...p.enderecos.map((e): ['pessoas_endereco', Obj] => [
      'pessoas_endereco',
      {
        id: e.id,
        pessoa_id: p.id,
        principal: e.principal,
        cep: e.cep,
        endereco: e.endereco,
        numero: e.numero,
        complemento: e.complemento || null,
        bairro: e.bairro,
        cidade: e.cidade,
        uf: e.uf,
        codigo_municipio: e.ibge || null,
        ativo: e.ativo,
      },
    ]),
  ];
  await emTransacao(async (t: Transacao) => {
    for (const [tabela, linha] of linhas) {
      const c = sqlInsert(tabela, linha, colunas[tabela]);
      if (c) await t.execute(c.sql.replace(/^INSERT INTO/, 'INSERT OR REPLACE INTO'), c.valores);
    }
  });
}
