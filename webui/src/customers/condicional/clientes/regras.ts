// A customer's own conditional rules as the editor holds them, and what saving checks
// and sends: only the fields the operator changed, with the reason.
import { decOuNulo, texto } from '../../../domain/decimais';

/** One line of the file ("condicional" or "reserva"). */
export interface LinhaDaFicha {
  permitida: boolean;
  /** Money text as typed ("" = not given). */
  limite: string;
  /** Digits only ("" = the store's parameter). */
  prazo: string;
}

export interface FichaEditavel {
  condicional: LinhaDaFicha;
  reserva: LinhaDaFicha;
}

export type Obj = Record<string, unknown>;

const linhaDe = (permitida: boolean, limite: unknown, prazo: unknown): LinhaDaFicha =>
  permitida
    ? { permitida, limite: limite === null || limite === undefined ? '' : String(limite), prazo: prazo === null || prazo === undefined ? '' : String(prazo) }
    : // a blocked line shows neither deadline nor limit
      { permitida, limite: '', prazo: '' };

/** The editor's starting point: the server's file, or a new one (conditional allowed, reservation blocked). */
export function fichaInicial(lida: Obj | null): FichaEditavel {
  if (!lida || lida.existe === false) return { condicional: linhaDe(true, null, null), reserva: linhaDe(false, null, null) };
  return {
    condicional: linhaDe(lida.permite_condicional !== false, lida.limite_condicional_valor, lida.prazo_condicional_dias),
    reserva: linhaDe(lida.permite_reserva !== false, lida.limite_reserva_valor, lida.prazo_reserva_dias),
  };
}

/** Switching a line: blocking clears its deadline and limit. */
export function alternar(l: LinhaDaFicha, permitida: boolean): LinhaDaFicha {
  return permitida ? { ...l, permitida } : { permitida, limite: '', prazo: '' };
}

export const MOTIVO_MIN_CARACTERES = 15;
export const MOTIVO_MIN_PALAVRAS = 3;

/** What the reason still lacks (both zero = valid). */
export function faltasDoMotivo(motivo: string): { caracteres: number; palavras: number } {
  const t = motivo.trim();
  const palavras = t ? t.split(/\s+/).length : 0;
  return { caracteres: Math.max(0, MOTIVO_MIN_CARACTERES - t.length), palavras: Math.max(0, MOTIVO_MIN_PALAVRAS - palavras) };
}

export const motivoValido = (m: string) => {
  const f = faltasDoMotivo(m);
  return f.caracteres === 0 && f.palavras === 0;
};

/** Limit as sent: a positive money value with 2 places, null when empty, undefined when unreadable. */
function limiteDe(t: string): string | null | undefined {
  if (!t.trim()) return null;
  const d = decOuNulo(t);
  if (!d || d.lte(0)) return undefined;
  return texto(d.toDecimalPlaces(2));
}

const prazoDe = (t: string): number | null => (/^\d+$/.test(t.trim()) && Number(t) > 0 ? Number(t) : null);

/** The fields as they go to the server. */
function campos(f: FichaEditavel): Obj {
  return {
    permite_condicional: f.condicional.permitida,
    permite_reserva: f.reserva.permitida,
    prazo_condicional_dias: f.condicional.permitida ? prazoDe(f.condicional.prazo) : null,
    prazo_reserva_dias: f.reserva.permitida ? prazoDe(f.reserva.prazo) : null,
    limite_condicional_valor: f.condicional.permitida ? (limiteDe(f.condicional.limite) ?? null) : null,
    limite_reserva_valor: f.reserva.permitida ? (limiteDe(f.reserva.limite) ?? null) : null,
  };
}

/** The changed fields only (a new file sends everything that differs from the new-file start). */
export function camposAlterados(original: FichaEditavel, atual: FichaEditavel): Obj {
  const a = campos(original);
  const b = campos(atual);
  return Object.fromEntries(Object.entries(b).filter(([k, v]) => a[k] !== v));
}

export type ErroDaFicha =
  | 'condicionalClientes.erros.escolhaCliente'
  | 'condicionalClientes.erros.nadaAlterado'
  | 'condicionalClientes.erros.limiteCondicional'
  | 'condicionalClientes.erros.limiteReserva'
  | 'condicionalClientes.erros.motivo';

/**
 * Checks, in order, what saving needs: a customer, a change, a positive limit on every
 * allowed line, a reason; then the request (changed fields plus the trimmed reason; a new
 * file sends all of its fields).
 */
export function conferirGravacao(
  clienteId: number | null,
  original: FichaEditavel,
  atual: FichaEditavel,
  motivo: string,
  /** No file on the server yet: everything goes, the server's defaults are not ours. */
  nova = false,
): { erro: ErroDaFicha } | { corpo: Obj } {
  if (!clienteId) return { erro: 'condicionalClientes.erros.escolhaCliente' };
  const alterados = camposAlterados(original, atual);
  if (Object.keys(alterados).length === 0) return { erro: 'condicionalClientes.erros.nadaAlterado' };
  if (atual.condicional.permitida && !limiteDe(atual.condicional.limite)) return { erro: 'condicionalClientes.erros.limiteCondicional' };
  if (atual.reserva.permitida && !limiteDe(atual.reserva.limite)) return { erro: 'condicionalClientes.erros.limiteReserva' };
  if (!motivoValido(motivo)) return { erro: 'condicionalClientes.erros.motivo' };
  return { corpo: { ...(nova ? campos(atual) : alterados), motivo: motivo.trim() } };
}

/** Score bands of the consignment score (0–1000), worst first. */
export const FAIXAS_DE_SCORE = [
  { chave: 'bloqueado', de: 0, ate: 100 },
  { chave: 'inseguro', de: 101, ate: 200 },
  { chave: 'observacao', de: 201, ate: 400 },
  { chave: 'regular', de: 401, ate: 500 },
  { chave: 'confiavel', de: 501, ate: 700 },
  { chave: 'vip', de: 701, ate: 900 },
  { chave: 'premium', de: 901, ate: 1000 },
] as const;

export type FaixaDeScore = (typeof FAIXAS_DE_SCORE)[number];

/** The band a score falls in (a fraction between bands goes to the lower one); null when there is no score. */
export function faixaDoScore(score: unknown): FaixaDeScore | null {
  if (score === null || score === undefined || score === '') return null;
  const n = Number(score);
  if (!Number.isFinite(n)) return null;
  const s = Math.min(1000, Math.max(0, Math.floor(n)));
  return FAIXAS_DE_SCORE.find((f) => s >= f.de && s <= f.ate) ?? null;
}
