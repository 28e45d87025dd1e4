// What the installation wizard proposes before the operator touches anything: the
// record with its defaults, the document models of the company's country, and the
// choices guessed from the short lists and the operator's token. Pure functions.
import { MODELO_DAV, idPositivo, lerFlag, type DocumentoPdv, type Registro } from './regras';

export type ItemDeLista = { id: number; descricao?: unknown; ativo?: unknown } & Record<string, unknown>;

export const NOMES_DAS_LISTAS = [
  'tabela_preco',
  'canal_venda',
  'produto_armazenamento',
  'conta_corrente',
  'modelo_documento',
  'pix_full',
] as const;
export type NomeDeLista = (typeof NOMES_DAS_LISTAS)[number];
export type ListasPdv = Record<NomeDeLista, ItemDeLista[]>;

export const listasVazias = (): ListasPdv =>
  Object.fromEntries(NOMES_DAS_LISTAS.map((n) => [n, []])) as unknown as ListasPdv;

/** What the operator's token says about the chosen company. */
export type PadroesDoToken = { unidade: string; armazenamentoId?: number; tabelaPrecoId?: number };

/** The record before any choice: every field the ERP expects, with its starting value. */
export function registroProposto(empresaId: number): Registro {
  const r: Registro = {
    apelido: '',
    token: '',
    status: '',
    datacriacao: '',
    dataatualizacao: '',
    schema_name: '',
    origem: 'D',
    id: 0,
    schema_info_id: 0,
    acima_de: 0,
    modelo_default: 0,
    empresa_id: empresaId,
    layout: 'pdv',
    modelo_pre_venda: 'nenhum',
    coid_saida_id: 1,
    modelo_documento_default: MODELO_DAV,
    documentos: [],
    tabelas: [],
  };
  for (const c of [
    'produtos_armazenamento_id',
    'tabela_preco_id',
    'canal_venda_id',
    'conta_corrente_id',
    'conta_digital_id',
    'armazenamento_fiscal_id',
    'tabela_acima_de',
    'tipo_acima_de',
    'coid_entrada_id',
    'sorteio_id',
    'ultimo_download',
    'ultimo_download_temp',
    'ultimo_protocolo',
    'ultimo_sinc_imagem',
  ])
    r[c] = null;
  for (const c of ['permitir_vendas', 'permitir_busca_produtos', 'exibir_saldo', 'active_checkout', 'solicitar_cadastro', 'first_sinc'])
    r[c] = true;
  for (const c of [
    'operar_caixa',
    'atacado',
    'requisitar_vendedor',
    'requisitar_cpf_nota',
    'gerar_controle_entrega',
    'requisitar_tipo_entrega',
    'enviar_separacao',
    'conferencia_pre_venda',
    'venda_somente_atraves_de_pre_venda',
    'permitir_entrada',
    'participa_sorteio',
    'perguntar_presente',
    'fecha_facil',
    'gaveta_automatica',
    'nfc_cartao',
    'update_table_sell',
    'print_promissoria',
    'print_carne',
    'confissao_divida_venda',
    'confissao_divida_promissoria',
    'prevenda_commanda',
    'show_all_stock',
    'bloquear_historico_empresa_consolidada',
  ])
    r[c] = false;
  return r;
}

const textoDe = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

/** Entries of a list that are active (a missing flag counts as active). */
export const ativos = (l: ItemDeLista[]): ItemDeLista[] => l.filter((i) => lerFlag(i.ativo, true) && idPositivo(i.id) !== undefined);

/** Document models for the company's fiscal country; model 3 (DAV) always present and active. */
export function documentosPropostos(modelos: ItemDeLista[], pais: number | undefined): DocumentoPdv[] {
  const doPais = (m: ItemDeLista) => {
    const p = idPositivo(m.pais_id);
    return p === undefined || (pais !== undefined && p === pais);
  };
  const docs: DocumentoPdv[] = modelos
    .filter((m) => lerFlag(m.uso_pdv) && doPais(m) && idPositivo(m.id) !== undefined)
    .map((m) => ({
      modelo_documento_id: Number(m.id),
      n_modelo: textoDe(m.descricao),
      n_modelo_abreviacao: textoDe(m.abreviacao),
      op_fiscal: lerFlag(m.op_fiscal),
      serie_id: null,
      serie: null,
      ativo: Number(m.id) === MODELO_DAV,
    }));
  if (!docs.some((d) => d.modelo_documento_id === MODELO_DAV))
    docs.unshift({
      modelo_documento_id: MODELO_DAV,
      n_modelo: 'DAV',
      n_modelo_abreviacao: 'DAV',
      op_fiscal: false,
      serie_id: null,
      serie: null,
      ativo: true,
    });
  return docs;
}

/** Accents removed, upper-case, runs of spaces made one, trimmed. */
export function normalizarDescricao(v: unknown): string {
  return textoDe(v)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toUpperCase()
    .replace(/\s+/g, ' ')
    .trim();
}

/** A description read as a name and an optional unit in parentheses at its end. */
export function lerDescricao(v: unknown): { nome: string; unidade?: string } {
  const n = normalizarDescricao(v);
  const m = /^(.*?)\s*\(([^()]*)\)$/.exec(n);
  if (!m) return { nome: n };
  const unidade = m[2].trim();
  return unidade ? { nome: m[1].trim(), unidade } : { nome: m[1].trim() };
}

const menorId = (l: ItemDeLista[]): number | undefined => {
  const ids = l.map((i) => Number(i.id)).filter((n) => n > 0);
  return ids.length ? Math.min(...ids) : undefined;
};

const unicoId = (l: ItemDeLista[]): number | undefined => (l.length === 1 ? Number(l[0].id) : undefined);

export function canalProposto(canais: ItemDeLista[]): number | undefined {
  const a = ativos(canais);
  return menorId(a.filter((c) => lerDescricao(c.descricao).nome === 'LOJA FISICA')) ?? unicoId(a);
}

export function contaProposta(contas: ItemDeLista[], unidade: string): number | undefined {
  const a = ativos(contas);
  const u = normalizarDescricao(unidade);
  const lidas = a.map((c) => ({ c, d: lerDescricao(c.descricao) }));
  const caixa = (l: typeof lidas) => l.filter((x) => x.d.nome === 'CAIXA').map((x) => x.c);
  let id: number | undefined;
  if (u) {
    const daUnidade = lidas.filter((x) => x.d.unidade === u);
    id = menorId(caixa(daUnidade)) ?? menorId(daUnidade.map((x) => x.c));
  } else id = menorId(caixa(lidas));
  return id ?? unicoId(a);
}

function preferidoOuUnico(lista: ItemDeLista[], preferido: number | undefined): number | undefined {
  const a = ativos(lista);
  if (preferido !== undefined && a.some((i) => Number(i.id) === preferido)) return preferido;
  return unicoId(a);
}

/** The record with the choices guessed from the lists and the token. */
export function aplicarPadroes(r: Registro, listas: ListasPdv, token: PadroesDoToken): Registro {
  const out: Registro = { ...r };
  const canal = canalProposto(listas.canal_venda);
  if (canal !== undefined) out.canal_venda_id = canal;
  const conta = contaProposta(listas.conta_corrente, token.unidade);
  if (conta !== undefined) out.conta_corrente_id = conta;
  const armazem = preferidoOuUnico(listas.produto_armazenamento, token.armazenamentoId);
  if (armazem !== undefined) out.produtos_armazenamento_id = armazem;
  const tabela = preferidoOuUnico(listas.tabela_preco, token.tabelaPrecoId);
  if (tabela !== undefined) {
    out.tabela_preco_id = tabela;
    out.tabelas = [{ tabela_id: tabela, permissao: true }];
  }
  return out;
}

/** The complete proposal for a company whose lists just arrived. */
export function proporRegistro(empresaId: number, listas: ListasPdv, token: PadroesDoToken, pais: number | undefined): Registro {
  const r = registroProposto(empresaId);
  r.documentos = documentosPropostos(listas.modelo_documento, pais);
  return aplicarPadroes(r, listas, token);
}

/** Label of a company offered by the server. */
export function rotuloDaEmpresa(e: { empresa_id: number; empresa?: unknown; razao?: unknown; nomeresumido?: unknown }): string {
  const nome = (textoDe(e.empresa) || textoDe(e.razao)).toUpperCase();
  const curto = textoDe(e.nomeresumido).toUpperCase();
  if (nome && curto && nome !== curto) return `${nome} — ${curto}`;
  return nome || curto || `#${e.empresa_id}`;
}

/** Description of a list entry by id: "#id" without a description, "—" without an id. */
export function descricaoDe(lista: ItemDeLista[], id: unknown): string {
  const n = idPositivo(id);
  if (n === undefined) return '—';
  const d = textoDe(lista.find((i) => Number(i.id) === n)?.descricao);
  return d || `#${n}`;
}
