// The customer registry's rules without I/O: how a typed search term is read, the
// checks of the customer form (first failing rule wins and names its tab), the
// duplicate-document list and the reason a credit limit change needs.
import { formatarTelefone, validarTelefone } from './telefones';

// --- search term ----------------------------------------------------------------------

export type Termo = { tipo: 'nenhum' } | { tipo: 'texto'; texto: string } | { tipo: 'digitos'; digitos: string };

/**
 * A term with anything besides digits, spaces and ( ) + - . / is a text (2 characters at
 * least); otherwise its digits count from 3 on. Shorter terms search nothing.
 */
export function classificarTermo(bruto: string | null | undefined): Termo {
  const t = (bruto ?? '').trim();
  if (!t) return { tipo: 'nenhum' };
  if (/[^\d\s()+\-./]/.test(t)) return t.length >= 2 ? { tipo: 'texto', texto: t } : { tipo: 'nenhum' };
  const digitos = t.replace(/\D/g, '');
  return digitos.length >= 3 ? { tipo: 'digitos', digitos } : { tipo: 'nenhum' };
}

// --- the form ------------------------------------------------------------------------

export const PAIS_BRASIL = 1058;
export const PAIS_PARAGUAI = 5860;
export const CONSUMIDOR_ID = 1;

export type AbaPessoa = 'dados' | 'contatos' | 'enderecos' | 'responsaveis' | 'redes' | 'anexos' | 'observacoes' | 'historico' | 'log';

export interface FoneForm {
  id?: number;
  fone: string;
  codigo_pais: string;
  principal: boolean;
  ativo: boolean;
}
export interface EmailForm {
  id?: number;
  email: string;
  departamento_id: number | null;
  principal: boolean;
  ativo: boolean;
}
export interface EnderecoForm {
  id?: number;
  cep: string;
  endereco: string;
  numero: string;
  complemento: string;
  bairro: string;
  cidade: string;
  uf: string;
  ibge: string;
  principal: boolean;
  ativo: boolean;
}
export interface ResponsavelForm {
  nome: string;
  cargo_id: number | null;
}
export interface RedeForm {
  midia_id: number | null;
  link: string;
}
export interface AnexoForm {
  id?: number;
  nome: string;
  url?: string;
  /** True while the file is still being sent. */
  enviando?: boolean;
}

export interface PessoaForm {
  id?: number;
  tipo_pessoa: '' | 'F' | 'J';
  cpf_cnpj: string;
  nome: string;
  fantasia: string;
  apelido: string;
  produtor_rural: 'S' | 'N';
  cnh: string;
  pais_id: number;
  rg_ie: string;
  nascimento_fundacao: string;
  nome_mae: string;
  sexo: 'M' | 'F' | null;
  cliente: boolean;
  fornecedor: boolean;
  lead: boolean;
  ativo: boolean;
  /** Paraguay: "C" contributor, "N" not a contributor. */
  natureza: '' | 'C' | 'N';
  ruc: string;
  tipo_documento: string;
  numero_documento: string;
  contribuinte_icms: boolean;
  fones: FoneForm[];
  emails: EmailForm[];
  enderecos: EnderecoForm[];
  responsaveis: ResponsavelForm[];
  redes: RedeForm[];
  anexos: AnexoForm[];
}

export function pessoaVazia(): PessoaForm {
  return {
    tipo_pessoa: 'F',
    cpf_cnpj: '',
    nome: '',
    fantasia: '',
    apelido: '',
    produtor_rural: 'N',
    cnh: '',
    pais_id: PAIS_BRASIL,
    rg_ie: '',
    nascimento_fundacao: '',
    nome_mae: '',
    sexo: null,
    cliente: true,
    fornecedor: false,
    lead: false,
    ativo: true,
    natureza: '',
    ruc: '',
    tipo_documento: '',
    numero_documento: '',
    contribuinte_icms: false,
    fones: [],
    emails: [],
    enderecos: [],
    responsaveis: [],
    redes: [],
    anexos: [],
  };
}

export const foneVazio = (ddi = '55'): FoneForm => ({ fone: '', codigo_pais: ddi, principal: false, ativo: true });
export const emailVazio = (): EmailForm => ({ email: '', departamento_id: null, principal: false, ativo: true });
export const enderecoVazio = (): EnderecoForm => ({ cep: '', endereco: '', numero: '', complemento: '', bairro: '', cidade: '', uf: '', ibge: '', principal: false, ativo: true });

/** A refusal: the dictionary key under `pessoa.validacao`, its values and the tab to show. */
export interface FalhaDoFormulario {
  chave: string;
  aba: AbaPessoa;
  valores?: Record<string, string>;
}

const vazio = (s: string | null | undefined) => !(s ?? '').trim();
const digitos = (s: string | null | undefined) => (s ?? '').replace(/\D/g, '');
/** A full name has a second word. */
export const temSobrenome = (nome: string) => nome.trim().split(/\s+/).filter(Boolean).length >= 2;

const enderecoEmBranco = (e: EnderecoForm) => [e.cep, e.endereco, e.numero, e.complemento, e.bairro, e.cidade, e.uf].every(vazio);
const textoEndereco = (e: EnderecoForm) => [e.endereco.trim(), e.numero.trim(), digitos(e.cep)].filter(Boolean).join(', ');
const chaveEndereco = (e: EnderecoForm) =>
  [digitos(e.cep), e.endereco, e.numero, e.complemento].map((x) => (x ?? '').trim().toUpperCase()).join('|');

/** The duplicates among the active phones, e-mails and addresses, as shown to the operator. */
export function duplicatas(p: PessoaForm): Array<{ tipo: 'telefone' | 'email' | 'endereco'; valor: string; aba: AbaPessoa }> {
  const saida: Array<{ tipo: 'telefone' | 'email' | 'endereco'; valor: string; aba: AbaPessoa }> = [];
  const ver = <T>(lista: T[], chave: (x: T) => string, tipo: 'telefone' | 'email' | 'endereco', valor: (x: T) => string, aba: AbaPessoa) => {
    const vistos = new Set<string>();
    const ja = new Set<string>();
    for (const x of lista) {
      const k = chave(x);
      if (!k) continue;
      if (vistos.has(k) && !ja.has(k)) {
        saida.push({ tipo, valor: valor(x), aba });
        ja.add(k);
      }
      vistos.add(k);
    }
  };
  ver(p.fones.filter((f) => f.ativo), (f) => (digitos(f.fone) ? `${digitos(f.codigo_pais)}:${digitos(f.fone)}` : ''), 'telefone', (f) => formatarTelefone(f.fone, f.codigo_pais), 'contatos');
  ver(p.emails.filter((e) => e.ativo), (e) => e.email.trim().toLowerCase(), 'email', (e) => e.email.trim(), 'contatos');
  ver(p.enderecos.filter((e) => e.ativo && !enderecoEmBranco(e)), chaveEndereco, 'endereco', textoEndereco, 'enderecos');
  return saida;
}

/** "telefone (11) 98765-4321 · e-mail a@b.com" — the prefixes come from the dictionary. */
export function textoDuplicatas(lista: ReturnType<typeof duplicatas>, prefixo: (tipo: 'telefone' | 'email' | 'endereco') => string): string {
  return lista.map((d) => `${prefixo(d.tipo)}${d.valor}`).join(' · ');
}

/**
 * One e-mail or one address becomes the main one by itself; otherwise the lists are
 * kept as typed. Runs before the checks and before saving.
 */
export function normalizarPessoa(p: PessoaForm): PessoaForm {
  const umSo = <T extends { principal: boolean; ativo: boolean }>(l: T[]) => {
    const ativos = l.filter((x) => x.ativo);
    return ativos.length === 1 && !ativos[0].principal ? l.map((x) => (x === ativos[0] ? { ...x, principal: true } : x)) : l;
  };
  return { ...p, emails: umSo(p.emails), enderecos: umSo(p.enderecos), fones: umSo(p.fones) };
}

/**
 * The checks of the customer form in their order; the first failing one is answered.
 * `fonesNovos` tells which phones were added or changed in this edit (kept phones are
 * not checked again against the numbering plan).
 */
export function validarPessoa(p: PessoaForm, fonesNovos: (f: FoneForm, i: number) => boolean = () => true): FalhaDoFormulario | null {
  const f = (chave: string, aba: AbaPessoa = 'dados', valores?: Record<string, string>): FalhaDoFormulario => ({ chave, aba, valores });
  const paraguai = p.pais_id === PAIS_PARAGUAI;
  const nome = p.nome.trim();
  if (nome.length < 3) return f('razaoSocial');
  if (p.tipo_pessoa === 'F' && !p.lead && !temSobrenome(nome)) return f('sobrenome');
  if (p.tipo_pessoa !== 'F' && p.tipo_pessoa !== 'J') return f('tipoPessoa');
  if (paraguai && (nome.length < 4 || nome.length > 255)) return f('nomeParaguai');
  if (!paraguai && p.produtor_rural === 'S' && vazio(p.rg_ie)) return f('produtorRural');
  if (!paraguai && p.tipo_pessoa === 'J' && p.rg_ie.trim().toUpperCase() === 'ISENTO') return f('isento');
  if (paraguai) {
    if (p.natureza !== 'C' && p.natureza !== 'N') return f('natureza');
    if (p.natureza === 'C' && vazio(p.ruc)) return f('ruc');
    if (vazio(p.tipo_documento)) return f('tipoDocumento');
    if (vazio(p.numero_documento)) return f('numeroDocumento');
  }
  if (!p.cliente && !p.fornecedor) return f('relacao');

  if (p.responsaveis.some((r) => vazio(r.nome))) return f('responsaveisVazios', 'responsaveis');
  if (p.responsaveis.some((r) => r.cargo_id === null)) return f('responsaveisCargo', 'responsaveis');

  if (p.fones.some((x) => vazio(x.fone) && vazio(x.codigo_pais))) return f('fonesVazios', 'contatos');
  if (p.fones.some((x) => vazio(x.fone))) return f('foneObrigatorio', 'contatos');
  if (p.fones.some((x) => vazio(x.codigo_pais))) return f('fonePais', 'contatos');
  if (p.fones.some((x, i) => x.ativo && fonesNovos(x, i) && validarTelefone(x.fone, x.codigo_pais) !== null)) return f('foneInvalido', 'contatos');
  if (!p.fones.some((x) => x.ativo)) return f('foneAtivo', 'contatos');

  if (p.emails.some((e) => vazio(e.email) && e.departamento_id === null)) return f('emailsVazios', 'contatos');
  if (p.emails.some((e) => vazio(e.email))) return f('emailObrigatorio', 'contatos');
  if (p.emails.some((e) => e.departamento_id === null)) return f('emailDepartamento', 'contatos');

  if (p.redes.some((r) => vazio(r.link))) return f('redeLink', 'redes');
  if (p.anexos.some((a) => a.enviando)) return f('anexoPendente', 'anexos');

  const emailsAtivos = p.emails.filter((e) => e.ativo);
  if (emailsAtivos.length > 1 && !emailsAtivos.some((e) => e.principal)) return f('emailPrincipal', 'contatos');
  if (p.enderecos.some((e) => e.id === undefined && enderecoEmBranco(e))) return f('enderecosVazios', 'enderecos');

  const dup = duplicatas(p);
  if (dup.length) return { chave: 'duplicata', aba: dup[0].aba, valores: {} };

  const enderecosAtivos = p.enderecos.filter((e) => e.ativo);
  if (enderecosAtivos.length > 1 && !enderecosAtivos.some((e) => e.principal)) return f('enderecoPrincipal', 'enderecos');
  return null;
}

// --- credit limit --------------------------------------------------------------------

export const MOTIVO_MIN_CARACTERES = 15;
export const MOTIVO_MIN_PALAVRAS = 3;

/** What the reason still lacks (zeros when it is enough). */
export function faltaNoMotivo(motivo: string): { caracteres: number; palavras: number } {
  const t = motivo.trim();
  const palavras = t ? t.split(/\s+/).length : 0;
  return { caracteres: Math.max(0, MOTIVO_MIN_CARACTERES - t.length), palavras: Math.max(0, MOTIVO_MIN_PALAVRAS - palavras) };
}

// --- credit score --------------------------------------------------------------------

/** The class of a credit score: the key under `pessoa.score` of its label. */
export function classeDoScore(score: number): 'bloqueado' | 'inseguro' | 'observacao' | 'regular' | 'confiavel' | 'vip' | 'premium' {
  if (score <= 100) return 'bloqueado';
  if (score <= 200) return 'inseguro';
  if (score <= 400) return 'observacao';
  if (score <= 500) return 'regular';
  if (score <= 700) return 'confiavel';
  if (score <= 900) return 'vip';
  return 'premium';
}
