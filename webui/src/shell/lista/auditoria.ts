// Reading audit entries: normalising what the server answers, the badge colour of an
// action, the user, and the values of changed fields.
import type { EntradaAuditoria } from './tipos';

export type CorAuditoria = 'green' | 'blue' | 'red' | 'yellow';

/** Badge colour by the action's first word (lower case). */
export function corDaAcao(acao: string | null | undefined): CorAuditoria {
  const a = (acao ?? '').trim().toLowerCase();
  if (a.startsWith('inseriu') || a.startsWith('reativou')) return 'green';
  if (a.startsWith('editou')) return 'blue';
  if (a.startsWith('cancelou') || a.startsWith('excluiu') || a.startsWith('inativou')) return 'red';
  return 'yellow';
}

export function usuarioDaEntrada(e: EntradaAuditoria): string {
  const n = typeof e.n_usuario === 'string' ? e.n_usuario.trim() : '';
  if (n) return n;
  return e.usuario === null || e.usuario === undefined ? '' : String(e.usuario);
}

/** A changed value as shown: empty as "—", objects as their JSON text. */
export function valorAuditado(v: unknown): string {
  if (v === null || v === undefined || v === '') return '—';
  if (typeof v === 'object') {
    try {
      return JSON.stringify(v);
    } catch {
      return String(v);
    }
  }
  return String(v);
}

export function entradaExpansivel(e: EntradaAuditoria): boolean {
  return (Array.isArray(e.itens) && e.itens.length > 0) || (typeof e.obs === 'string' && e.obs.trim() !== '');
}

const dois = (n: number) => String(n).padStart(2, '0');

/** "dd/mm/aaaa hh:mm" in local time; the text itself when it is not a date. */
export function dataHoraAuditoria(texto: string | null | undefined): string {
  if (!texto) return '';
  // "YYYY-MM-DD HH:MM:SS" without a zone is already local time.
  const semZona = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::\d{2}(?:\.\d+)?)?$/.exec(texto);
  if (semZona) return `${semZona[3]}/${semZona[2]}/${semZona[1]} ${semZona[4]}:${semZona[5]}`;
  const d = new Date(texto);
  if (Number.isNaN(d.getTime())) return texto;
  return `${dois(d.getDate())}/${dois(d.getMonth() + 1)}/${d.getFullYear()} ${dois(d.getHours())}:${dois(d.getMinutes())}`;
}

function itensDe(v: unknown): EntradaAuditoria['itens'] {
  let lista = v;
  if (typeof lista === 'string') {
    try {
      lista = JSON.parse(lista);
    } catch {
      return [];
    }
  }
  if (!Array.isArray(lista)) return [];
  return lista
    .filter((i): i is Record<string, unknown> => !!i && typeof i === 'object')
    .map((i) => ({ campo: String(i.campo ?? ''), de: i.de, para: i.para }));
}

/** The entries of an audit answer: the list itself, or under `itens`/`data`. */
export function lerEntradasAuditoria(resposta: unknown): EntradaAuditoria[] {
  let lista: unknown = resposta;
  if (lista && typeof lista === 'object' && !Array.isArray(lista)) {
    const o = lista as Record<string, unknown>;
    lista = Array.isArray(o.itens) ? o.itens : Array.isArray(o.data) ? o.data : [];
  }
  if (!Array.isArray(lista)) return [];
  return lista
    .filter((e): e is Record<string, unknown> => !!e && typeof e === 'object')
    .map((e, i) => ({
      id: (e.id as number | string | undefined) ?? i,
      acao: typeof e.acao === 'string' ? e.acao : String(e.acao ?? ''),
      n_usuario: typeof e.n_usuario === 'string' ? e.n_usuario : null,
      usuario: (e.usuario as string | number | null | undefined) ?? null,
      motivo: typeof e.motivo === 'string' && e.motivo.trim() ? e.motivo : null,
      data_request: typeof e.data_request === 'string' ? e.data_request : null,
      itens: itensDe(e.itens),
      obs: typeof e.obs === 'string' && e.obs.trim() ? e.obs : null,
    }));
}
