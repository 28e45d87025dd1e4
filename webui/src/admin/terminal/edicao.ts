// What the terminal record screen adds to the shared field rules: the defaults put on a
// record read from the ERP, the checks before saving, the TEF registration choice with
// its Pix accounts, and the identification texts. Pure functions over plain records.
import { ativos, type ItemDeLista, type ListasPdv } from '../registro/proposta';
import { MODELO_DAV, atacadoValido, documentosDe, idPositivo, layoutDe, lerFlag, type Registro } from '../registro/regras';

/** The four references every terminal needs, in the order their labels are listed. */
export const REFERENCIAS = ['tabela_preco_id', 'produtos_armazenamento_id', 'canal_venda_id', 'conta_corrente_id'] as const;
export type Referencia = (typeof REFERENCIAS)[number];

const faltando = (v: unknown) => v === null || v === undefined || v === '' || idPositivo(v) === undefined;
const texto = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

/** Defaults of a record as read: missing ids, layout, checkout and the DAV model always on. */
export function aplicarPadroes(r: Registro, listas: ListasPdv): Registro {
  const out: Registro = { ...r };
  if (faltando(out.canal_venda_id)) out.canal_venda_id = 1;
  if (faltando(out.coid_saida_id)) out.coid_saida_id = 1;
  if (faltando(out.conta_corrente_id) && listas.conta_corrente.some((c) => Number(c.id) === 1)) out.conta_corrente_id = 1;
  if (faltando(out.produtos_armazenamento_id)) {
    const a = ativos(listas.produto_armazenamento);
    if (a.length === 1) out.produtos_armazenamento_id = Number(a[0].id);
  }
  if (!texto(out.layout)) out.layout = 'pdv';
  if ((out.active_checkout === null || out.active_checkout === undefined) && layoutDe(out) === 'pdv') out.active_checkout = true;
  if (faltando(out.modelo_documento_default)) out.modelo_documento_default = MODELO_DAV;
  if (out.fecha_facil === null || out.fecha_facil === undefined) out.fecha_facil = true;
  out.documentos = documentosDe(out).map((d) => (d.modelo_documento_id === MODELO_DAV ? { ...d, ativo: true } : d));
  return out;
}

export function referenciasFaltando(r: Registro): Referencia[] {
  return REFERENCIAS.filter((c) => faltando(r[c]));
}

/** Why a record cannot be saved yet, or nothing. */
export type Recusa =
  | { tipo: 'cancelado' }
  | { tipo: 'apelido' }
  | { tipo: 'obrigatorios'; campos: Referencia[] }
  | { tipo: 'contasPix' }
  | { tipo: 'atacado' };

export function recusaAoSalvar(r: Registro): Recusa | undefined {
  if (estaCancelado(r)) return { tipo: 'cancelado' };
  if (!texto(r.apelido)) return { tipo: 'apelido' };
  const campos = referenciasFaltando(r);
  if (campos.length) return { tipo: 'obrigatorios', campos };
  if (idPositivo(r.tef_id) !== undefined && contasPixDe(r).length === 0) return { tipo: 'contasPix' };
  if (!atacadoValido(r)) return { tipo: 'atacado' };
  return undefined;
}

export const estaCancelado = (r: Registro) => texto(r.status) === 'C';

/** Stock origin changes only on a new terminal or one still pending. */
export const armazemEditavel = (r: Registro) => idPositivo(r.id) === undefined || texto(r.status) === 'P';

// --- identification ------------------------------------------------------------------

export type StatusExibido = { chave: 'ativo' | 'pendente' | 'cancelado'; cor: string } | { bruto: string };

export function statusExibido(status: unknown): StatusExibido {
  const s = texto(status);
  if (s === 'A') return { chave: 'ativo', cor: 'green' };
  if (s === 'P') return { chave: 'pendente', cor: 'yellow' };
  if (s === 'C') return { chave: 'cancelado', cor: 'red' };
  return { bruto: s };
}

/** "000001 - CENTRO": the company id padded to 6 digits and the unit's name. */
export function empresaExibida(r: Registro): string {
  const id = texto(r.empresa_id);
  const unidade = texto(r.n_unidade);
  return `${id.padStart(6, '0')} - ${unidade}`;
}

// --- TEF registration and Pix accounts ---------------------------------------------

/** One TEF registration of the company, as the ERP lists it. */
export type TefDaEmpresa = { id: number; descricao: string; codigo_pdv: string; status: string; ligado: boolean; pdv_id: number | null };

/** The ERP's list read leniently: anything that is not a list of objects is no registration. */
export function lerTefs(v: unknown): TefDaEmpresa[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((t): t is Record<string, unknown> => !!t && typeof t === 'object' && idPositivo((t as Record<string, unknown>).id) !== undefined)
    .map((t) => ({
      id: Number(t.id),
      descricao: texto(t.descricao) || `#${texto(t.id)}`,
      codigo_pdv: texto(t.codigo_pdv),
      status: texto(t.status).toLowerCase(),
      ligado: lerFlag(t.ligado) || idPositivo(t.pdv_id) !== undefined,
      pdv_id: idPositivo(t.pdv_id) ?? null,
    }));
}

export type OpcaoTef = { id: number; rotulo: string; pendente: boolean };

/** Registrations this terminal may take: free ones, its own, and the one already chosen. */
export function opcoesDeTef(tefs: TefDaEmpresa[], r: Registro): OpcaoTef[] {
  const proprio = idPositivo(r.id);
  const escolhido = idPositivo(r.tef_id);
  return tefs
    .filter((t) => !t.ligado || (proprio !== undefined && t.pdv_id === proprio) || t.id === escolhido)
    .map((t) => ({
      id: t.id,
      rotulo: t.codigo_pdv ? `${t.descricao} · PDV ${t.codigo_pdv}` : t.descricao,
      pendente: t.status === 'pendente',
    }));
}

function tefDe(r: Registro): Record<string, unknown> | undefined {
  let v = r.tef;
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v) as unknown;
    } catch {
      return undefined;
    }
  }
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : undefined;
}

/** The chosen registration's Pix accounts, in order (the first is the main one). */
export function contasPixDe(r: Registro): number[] {
  const l = tefDe(r)?.contaPix;
  return Array.isArray(l) ? l.map((x) => idPositivo(x)).filter((x): x is number => x !== undefined) : [];
}

/** The chosen registration's state: from the company's list when known, else the record's. */
export function situacaoDoTef(r: Registro, tefs: TefDaEmpresa[]): string | undefined {
  const id = idPositivo(r.tef_id);
  if (id === undefined) return undefined;
  const daLista = tefs.find((t) => t.id === id)?.status;
  return daLista || texto(tefDe(r)?.status).toLowerCase() || undefined;
}

/** Choosing another registration (or none) starts its Pix list empty. */
export function escolherTef(r: Registro, id: number | null, tefs: TefDaEmpresa[]): Registro {
  if (id === null) return { ...r, tef_id: null, tef: null };
  if (id === idPositivo(r.tef_id)) return r;
  const t = tefs.find((x) => x.id === id);
  return { ...r, tef_id: id, tef: { id, status: t?.status ?? '', contaPix: [] } };
}

export function mudarContasPix(r: Registro, ids: number[]): Registro {
  const id = idPositivo(r.tef_id);
  if (id === undefined) return r;
  return { ...r, tef: { ...(tefDe(r) ?? { id }), contaPix: ids } };
}

/** The list with the entry at `i` moved one place up (-1) or down (+1). */
export function moverConta(ids: number[], i: number, passo: -1 | 1): number[] {
  const j = i + passo;
  if (i < 0 || i >= ids.length || j < 0 || j >= ids.length) return ids;
  const out = [...ids];
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}

/** "PIX ITAU CENTRO (CENTRO)": the account and its company's short name (or name). */
export function rotuloContaPix(c: ItemDeLista | undefined, id: number): string {
  if (!c) return `#${id}`;
  const empresa = texto(c.nomeresumido) || texto(c.empresa);
  const descricao = texto(c.descricao) || `#${id}`;
  return empresa ? `${descricao} (${empresa})` : descricao;
}

/** Active accounts not yet in the list, to add. */
export function contasParaAdicionar(pix: ItemDeLista[], escolhidas: number[]): ItemDeLista[] {
  return ativos(pix).filter((c) => !escolhidas.includes(Number(c.id)));
}
