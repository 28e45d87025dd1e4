// What the notification reader computes: day groups, ages, badge colours, the label
// and value of generic detail fields, and whether a notice belongs to this company.
import type { Notificacao } from './notificacoes';

type T = (chave: string, op?: Record<string, unknown>) => string;

const dois = (n: number) => String(n).padStart(2, '0');
export const dataBr = (d: Date) => `${dois(d.getDate())}/${dois(d.getMonth() + 1)}/${d.getFullYear()}`;
export const horaBr = (d: Date) => `${dois(d.getHours())}:${dois(d.getMinutes())}`;

export function lerData(iso: string | null | undefined): Date | undefined {
  if (!iso) return undefined;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? undefined : d;
}

const inicioDoDia = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
const diasDeCalendario = (d: Date, hoje: Date) => Math.round((inicioDoDia(hoje) - inicioDoDia(d)) / 86_400_000);

/** Header of a day group: "Hoje", "Ontem", "N dias atrás" within a week, else the date. */
export function cabecalhoDoDia(d: Date, hoje: Date, t: T): string {
  const dias = diasDeCalendario(d, hoje);
  if (dias === 0) return `${dataBr(d)} · ${t('notificacoes.hoje')}`;
  if (dias === 1) return `${dataBr(d)} · ${t('notificacoes.ontem')}`;
  if (dias > 1 && dias < 7) return `${dataBr(d)} · ${t('notificacoes.diasAtras', { dias })}`;
  return dataBr(d);
}

/** Age of an item: relative with "há" within 7 days, else "dd/MM/yyyy HH:mm". */
export function idade(d: Date, agora: Date, t: T): string {
  const ms = agora.getTime() - d.getTime();
  if (ms < 0 || ms >= 7 * 86_400_000) return `${dataBr(d)} ${horaBr(d)}`;
  const min = Math.floor(ms / 60_000);
  if (min < 1) return t('notificacoes.idade.agora');
  if (min < 60) return t('notificacoes.idade.minutos', { n: min });
  const h = Math.floor(min / 60);
  if (h < 24) return t('notificacoes.idade.horas', { n: h });
  return t('notificacoes.idade.dias', { n: Math.floor(h / 24) });
}

export type GrupoDeDia<I> = { chave: string; data: Date | undefined; itens: I[] };

/** Items grouped by creation day, in the order given. */
export function agruparPorDia(itens: Notificacao[]): GrupoDeDia<Notificacao>[] {
  const grupos: GrupoDeDia<Notificacao>[] = [];
  for (const n of itens) {
    const d = lerData(n.datacriacao);
    const chave = d ? `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}` : 'sem-data';
    const ultimo = grupos[grupos.length - 1];
    if (ultimo && ultimo.chave === chave) ultimo.itens.push(n);
    else grupos.push({ chave, data: d, itens: [n] });
  }
  return grupos;
}

export const PALETA = [
  'red', 'pink', 'grape', 'violet', 'indigo', 'blue', 'cyan', 'teal', 'green', 'lime', 'yellow',
  'orange', 'red.9', 'pink.9', 'grape.9', 'violet.9', 'indigo.9', 'blue.9', 'cyan.9', 'teal.9', 'green.9',
] as const;

/** Badge colour of a group code: "GRP<n>" picks from the 21-colour palette, anything else is neutral. */
export function corDoGrupo(grupo: string | null | undefined): string {
  const m = /^GRP(\d+)$/i.exec((grupo ?? '').trim());
  return m ? PALETA[Number(m[1]) % PALETA.length] : 'gray';
}

/** A field name as a label: separators as spaces, camel case split, the word "id" removed, capital first letter. */
export function rotuloDoCampo(campo: string): string {
  const t = campo
    .replace(/[_-]+/g, ' ')
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .split(/\s+/)
    .filter((p) => p && p.toLowerCase() !== 'id')
    .join(' ')
    .toLowerCase();
  return t ? t.charAt(0).toUpperCase() + t.slice(1) : campo;
}

export function formatarDocumento(v: string): string | undefined {
  if (/^\d{14}$/.test(v)) return `${v.slice(0, 2)}.${v.slice(2, 5)}.${v.slice(5, 8)}/${v.slice(8, 12)}-${v.slice(12)}`;
  if (/^\d{11}$/.test(v)) return `${v.slice(0, 3)}.${v.slice(3, 6)}.${v.slice(6, 9)}-${v.slice(9)}`;
  return undefined;
}

const ISO = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}))?/;

/** The value of a generic detail field as display lines. */
export function valorDoCampo(v: unknown, t: T): string[] {
  if (v === null || v === undefined || v === '') return ['—'];
  if (typeof v === 'boolean') return [v ? t('notificacoes.sim') : t('notificacoes.nao')];
  if (typeof v === 'number') return [String(v)];
  if (typeof v === 'string') {
    const doc = formatarDocumento(v.trim());
    if (doc) return [doc];
    const m = ISO.exec(v.trim());
    if (m) {
      if (m[4] !== undefined) {
        const d = lerData(v.trim());
        if (d && /[zZ]|[+-]\d{2}:?\d{2}$/.test(v.trim())) return [`${dataBr(d)} ${horaBr(d)}`];
        return [`${m[3]}/${m[2]}/${m[1]} ${m[4]}:${m[5]}`];
      }
      return [`${m[3]}/${m[2]}/${m[1]}`];
    }
    return [v];
  }
  if (Array.isArray(v)) {
    if (!v.length) return ['—'];
    return v.map((e) => {
      if (e && typeof e === 'object' && !Array.isArray(e))
        return `• ${Object.entries(e as Record<string, unknown>)
          .filter(([k]) => !/^id$|_id$|Id$/.test(k))
          .map(([, x]) => valorDoCampo(x, t).join(' '))
          .join(' · ')}`;
      return `• ${valorDoCampo(e, t).join(' ')}`;
    });
  }
  if (typeof v === 'object') {
    const linhas = Object.entries(v as Record<string, unknown>).map(([k, x]) => `${rotuloDoCampo(k)}: ${valorDoCampo(x, t).join(' ')}`);
    return linhas.length ? linhas : ['—'];
  }
  return [String(v)];
}

export type Pertenca =
  | { tipo: 'abrivel' }
  | { tipo: 'outraEmpresa'; empresa?: string }
  | { tipo: 'outroProduto'; produto: string };

/** Whether a notice belongs to this product and company (buttons show only for openable ones). */
export function pertenca(n: Notificacao, empresa: { grupo?: string; schemaInfoId?: number } | undefined): Pertenca {
  const mesmoProduto = !!n.grupo && !!empresa?.grupo && n.grupo.trim() === empresa.grupo.trim();
  if (!mesmoProduto) return { tipo: 'outroProduto', produto: (n.n_grupo ?? n.grupo ?? '').trim() };
  if (empresa?.schemaInfoId !== undefined && Number(n.schema_info_id) === empresa.schemaInfoId) return { tipo: 'abrivel' };
  const nome = (n.empresa?.nomeresumido ?? '').trim() || (n.empresa?.nome ?? '').trim();
  return nome ? { tipo: 'outraEmpresa', empresa: nome } : { tipo: 'outraEmpresa' };
}

/** Subject: `assunto`, else the type's catalogue description, else the type. */
export function assuntoDe(n: Notificacao, tipos: Map<string, string>): string {
  return (n.assunto ?? '').trim() || tipos.get(n.tipo ?? '') || (n.tipo ?? '');
}
