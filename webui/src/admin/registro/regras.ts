// Field rules of the terminal record, shared by the installation wizard and the record
// screen: layout and pre-sale, disabled and dependent flags, allowed price tables,
// wholesale rule, document models and the normalisation before sending.
// Every operation returns a new record; none mutates its argument.

export type Registro = Record<string, unknown>;

export type DocumentoPdv = {
  modelo_documento_id: number;
  n_modelo: string;
  n_modelo_abreviacao: string;
  op_fiscal: boolean;
  serie_id: number | null;
  serie: string | null;
  ativo: boolean;
};

export type TabelaPermitida = { tabela_id: number; permissao: boolean };

export type Layout = 'pdv' | 'balcao';
export type CondicaoAtacado = 'Q' | 'P' | null;

/** Document models with a meaning of their own. */
export const MODELO_DAV = 3;
export const MODELO_PRE_VENDA = 5;
export const MODELO_CONDICIONAL = 7;

/** Behaviour flags in display order. */
export const FLAGS = [
  'permitir_busca_produtos',
  'exibir_saldo',
  'requisitar_vendedor',
  'requisitar_cpf_nota',
  'update_table_sell',
  'active_checkout',
  'gaveta_automatica',
  'solicitar_cadastro',
  'print_promissoria',
  'confissao_divida_venda',
  'confissao_divida_promissoria',
  'gerar_controle_entrega',
  'conferencia_pre_venda',
  'requisitar_tipo_entrega',
  'venda_somente_atraves_de_pre_venda',
  'enviar_separacao',
  'participa_sorteio',
  'bloquear_historico_empresa_consolidada',
  'perguntar_presente',
] as const;
export type Flag = (typeof FLAGS)[number];

const GRUPO_EXPEDICAO = new Set<Flag>(['gerar_controle_entrega', 'requisitar_tipo_entrega', 'enviar_separacao']);
export const FLAGS_EXPEDICAO: Flag[] = FLAGS.filter((f) => GRUPO_EXPEDICAO.has(f));
export const FLAGS_COMPORTAMENTO: Flag[] = FLAGS.filter((f) => !GRUPO_EXPEDICAO.has(f));

/** Flag → the flag it needs switched on. */
export const DEPENDENCIAS: Partial<Record<Flag, Flag>> = {
  requisitar_tipo_entrega: 'gerar_controle_entrega',
  enviar_separacao: 'gerar_controle_entrega',
  venda_somente_atraves_de_pre_venda: 'conferencia_pre_venda',
};

const DESATIVADAS_BALCAO: string[] = [
  'active_checkout',
  'requisitar_cpf_nota',
  'gaveta_automatica',
  'enviar_separacao',
  'gerar_controle_entrega',
  'requisitar_tipo_entrega',
  'venda_somente_atraves_de_pre_venda',
  'conferencia_pre_venda',
  'perguntar_presente',
];

const DESATIVADAS_PRE_VENDA: string[] = [
  'active_checkout',
  'permitir_vendas',
  'enviar_separacao',
  'gerar_controle_entrega',
  'requisitar_tipo_entrega',
  'venda_somente_atraves_de_pre_venda',
  'participa_sorteio',
  'gaveta_automatica',
  'solicitar_cadastro',
  'perguntar_presente',
  'print_promissoria',
  'confissao_divida_venda',
  'requisitar_cpf_nota',
  'conferencia_pre_venda',
];

/** Country id of Paraguay in the ERP's country table. */
export const PAIS_PARAGUAI = 5860;

/** Lenient boolean: the record may come from the local database (0/1, "t"/"f"…). */
export function lerFlag(v: unknown, padrao = false): boolean {
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return Number.isFinite(v) ? v !== 0 : padrao;
  if (typeof v === 'string') {
    const t = v.trim().toLowerCase();
    if (['0', 'false', 'f', 'no', 'n'].includes(t)) return false;
    if (['1', 'true', 't', 'yes', 'y'].includes(t)) return true;
  }
  return padrao;
}

/** A positive id, or nothing (missing, empty, 0 and garbage are all "no value"). */
export function idPositivo(v: unknown): number | undefined {
  if (v === null || v === undefined || v === '') return undefined;
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

const texto = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');

export function layoutDe(r: Registro): Layout {
  return texto(r.layout) === 'balcao' ? 'balcao' : 'pdv';
}

/** Layout "pdv" with a pre-sale model other than "nenhum" (blank counts as "nenhum"). */
export function ehSomentePreVenda(r: Registro): boolean {
  if (layoutDe(r) !== 'pdv') return false;
  const m = texto(r.modelo_pre_venda);
  return m !== '' && m !== 'nenhum';
}

/** Flags forced off and hidden for this record. */
export function flagsDesativadas(r: Registro, paraguai: boolean): Set<string> {
  const s = new Set<string>();
  if (layoutDe(r) === 'balcao') DESATIVADAS_BALCAO.forEach((f) => s.add(f));
  if (ehSomentePreVenda(r)) DESATIVADAS_PRE_VENDA.forEach((f) => s.add(f));
  if (paraguai) s.add('requisitar_cpf_nota');
  return s;
}

function limparDesativadas(r: Registro, paraguai: boolean): Registro {
  const out = { ...r };
  for (const f of flagsDesativadas(out, paraguai)) out[f] = false;
  return out;
}

/** Whether a dependent flag can be switched (its parent is on). */
export function dependenciaAtendida(r: Registro, flag: Flag): boolean {
  const pai = DEPENDENCIAS[flag];
  return !pai || lerFlag(r[pai]);
}

export function mudarLayout(r: Registro, layout: Layout, paraguai: boolean): Registro {
  const out: Registro = { ...r, layout };
  if (layout === 'pdv') out.modelo_pre_venda = texto(r.modelo_pre_venda) || 'nenhum';
  else out.modelo_pre_venda = null;
  return limparDesativadas(out, paraguai);
}

export function mudarSomentePreVenda(r: Registro, ligar: boolean, paraguai: boolean): Registro {
  const out: Registro = { ...r, modelo_pre_venda: ligar ? 'padrao' : 'nenhum' };
  if (!ligar) out.prevenda_commanda = false;
  return limparDesativadas(out, paraguai);
}

/** Sets one flag; switching a parent off switches its dependents off. */
export function mudarFlag(r: Registro, flag: Flag, valor: boolean): Registro {
  const out: Registro = { ...r, [flag]: valor };
  if (!valor)
    for (const [filho, pai] of Object.entries(DEPENDENCIAS)) if (pai === flag) out[filho] = false;
  return out;
}

export function tabelasDe(r: Registro): TabelaPermitida[] {
  if (!Array.isArray(r.tabelas)) return [];
  return (r.tabelas as unknown[])
    .filter((t): t is Record<string, unknown> => !!t && typeof t === 'object')
    .map((t) => ({ tabela_id: Number(t.tabela_id), permissao: lerFlag(t.permissao) }));
}

/** Ids of the price tables this terminal may sell with. */
export function tabelasPermitidas(r: Registro): number[] {
  return tabelasDe(r)
    .filter((t) => t.permissao && t.tabela_id > 0)
    .map((t) => t.tabela_id);
}

/**
 * New selection of allowed tables: known entries get `permissao` by membership, new ones
 * are appended allowed. The default and the wholesale target must stay among the allowed;
 * exactly one allowed table becomes the default.
 */
export function mudarTabelasPermitidas(r: Registro, ids: number[]): Registro {
  const marcadas = new Set(ids);
  const atuais = tabelasDe(r);
  const tabelas: TabelaPermitida[] = atuais.map((t) => ({ tabela_id: t.tabela_id, permissao: marcadas.has(t.tabela_id) }));
  for (const id of ids) if (!atuais.some((t) => t.tabela_id === id)) tabelas.push({ tabela_id: id, permissao: true });
  const out: Registro = { ...r, tabelas };
  const permitidas = tabelasPermitidas(out);
  const padrao = idPositivo(out.tabela_preco_id);
  if (padrao !== undefined && !permitidas.includes(padrao)) out.tabela_preco_id = null;
  if (permitidas.length === 1) out.tabela_preco_id = permitidas[0];
  const alvo = idPositivo(out.tabela_acima_de);
  if (alvo !== undefined && !permitidas.includes(alvo)) out.tabela_acima_de = null;
  return out;
}

export function condicaoAtacado(r: Registro): CondicaoAtacado {
  const t = texto(r.tipo_acima_de);
  return t === 'P' || t === 'Q' ? t : null;
}

export function mudarCondicaoAtacado(r: Registro, c: CondicaoAtacado): Registro {
  if (c === null) return { ...r, tipo_acima_de: null, acima_de: 0, tabela_acima_de: null };
  return { ...r, tipo_acima_de: c };
}

/** The wholesale rule is usable: no condition, or a positive threshold and a table. */
export function atacadoValido(r: Registro): boolean {
  if (condicaoAtacado(r) === null) return true;
  const limite = Number(r.acima_de);
  return Number.isFinite(limite) && limite > 0 && idPositivo(r.tabela_acima_de) !== undefined;
}

export function documentosDe(r: Registro): DocumentoPdv[] {
  if (!Array.isArray(r.documentos)) return [];
  return (r.documentos as unknown[])
    .filter((d): d is Record<string, unknown> => !!d && typeof d === 'object')
    .map((d) => ({
      modelo_documento_id: Number(d.modelo_documento_id),
      n_modelo: texto(d.n_modelo),
      n_modelo_abreviacao: texto(d.n_modelo_abreviacao),
      op_fiscal: lerFlag(d.op_fiscal),
      serie_id: idPositivo(d.serie_id) ?? null,
      serie: d.serie === null || d.serie === undefined || d.serie === '' ? null : String(d.serie),
      ativo: lerFlag(d.ativo),
    }));
}

/** The state a document model is held in by the other settings, or nothing. */
export function estadoForcado(d: Pick<DocumentoPdv, 'modelo_documento_id' | 'op_fiscal'>, preVenda: boolean): boolean | undefined {
  const id = d.modelo_documento_id;
  if (id === MODELO_PRE_VENDA) return preVenda;
  if (preVenda && (id === MODELO_DAV || id === MODELO_CONDICIONAL || d.op_fiscal)) return false;
  if (!preVenda && id === MODELO_DAV) return true;
  return undefined;
}

export type LinhaDocumento = DocumentoPdv & { forcado: boolean; ativoEfetivo: boolean };

/** Rows of the document section (model 5 only when pre-sale only) with their effective state. */
export function linhasDeDocumentos(r: Registro): LinhaDocumento[] {
  const preVenda = ehSomentePreVenda(r);
  return documentosDe(r)
    .filter((d) => d.modelo_documento_id !== MODELO_PRE_VENDA || preVenda)
    .map((d) => {
      const f = estadoForcado(d, preVenda);
      return { ...d, forcado: f !== undefined, ativoEfetivo: f ?? d.ativo };
    });
}

function ativoEfetivo(d: DocumentoPdv, preVenda: boolean): boolean {
  return estadoForcado(d, preVenda) ?? d.ativo;
}

/** The default model: 5 when pre-sale only, else the chosen one when active, else 3. */
export function modeloPadrao(r: Registro): number {
  const preVenda = ehSomentePreVenda(r);
  if (preVenda) return MODELO_PRE_VENDA;
  const escolhido = idPositivo(r.modelo_documento_default);
  if (escolhido !== undefined) {
    const d = documentosDe(r).find((x) => x.modelo_documento_id === escolhido);
    if (d && ativoEfetivo(d, preVenda)) return escolhido;
  }
  return MODELO_DAV;
}

export function mudarDocumentoAtivo(r: Registro, modeloId: number, ativo: boolean): Registro {
  const preVenda = ehSomentePreVenda(r);
  const documentos = documentosDe(r).map((d) =>
    d.modelo_documento_id === modeloId && estadoForcado(d, preVenda) === undefined ? { ...d, ativo } : d,
  );
  return { ...r, documentos };
}

export function mudarModeloPadrao(r: Registro, modeloId: number): Registro {
  if (ehSomentePreVenda(r)) return r;
  return { ...r, modelo_documento_default: modeloId };
}

/** The record as the ERP receives it (creation and update). */
export function normalizar(r: Registro, paraguai: boolean): Registro {
  const preVenda = ehSomentePreVenda(r);
  const layout = layoutDe(r);
  const out: Registro = { ...r, layout };
  out.modelo_pre_venda = layout === 'pdv' ? texto(r.modelo_pre_venda) || 'nenhum' : null;
  out.prevenda_commanda = preVenda ? lerFlag(r.prevenda_commanda) : false;
  out.permitir_vendas = true;
  for (const f of flagsDesativadas(out, paraguai)) out[f] = false;
  for (const [filho, pai] of Object.entries(DEPENDENCIAS)) if (!lerFlag(out[pai as string])) out[filho] = false;
  const c = condicaoAtacado(r);
  if (c === null) Object.assign(out, { tipo_acima_de: null, acima_de: 0, tabela_acima_de: null });
  out.tabelas = tabelasDe(r).filter((t) => t.tabela_id > 0);
  out.modelo_documento_default = modeloPadrao(r);
  delete out.tef_status;
  const tefId = idPositivo(r.tef_id);
  if (tefId !== undefined) {
    const tef = r.tef && typeof r.tef === 'object' ? (r.tef as Record<string, unknown>) : { id: tefId };
    out.tef = { ...tef, contaPix: Array.isArray(tef.contaPix) ? tef.contaPix : [] };
  } else out.tef = null;
  out.documentos = documentosDe(r).map((d) => ({ modelo_documento_id: d.modelo_documento_id, ativo: ativoEfetivo(d, preVenda) }));
  return out;
}

/** Names of the models this terminal issues: the active ones plus DAV, in list order. */
export function modelosEmitidos(r: Registro): string[] {
  const preVenda = ehSomentePreVenda(r);
  const docs = documentosDe(r);
  const nome = (d: DocumentoPdv) => d.n_modelo || d.n_modelo_abreviacao || `#${d.modelo_documento_id}`;
  const out = docs.filter((d) => ativoEfetivo(d, preVenda) || d.modelo_documento_id === MODELO_DAV).map(nome);
  if (!docs.some((d) => d.modelo_documento_id === MODELO_DAV)) out.unshift('DAV');
  return out;
}
