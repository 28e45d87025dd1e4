// Date rules of the date field and the date-range filter. Pure functions: the clock
// comes in as an argument.

const dois = (n: number) => String(n).padStart(2, '0');

/** `YYYY-MM-DD` of a local date. */
export function isoLocal(d: Date): string {
  return `${d.getFullYear()}-${dois(d.getMonth() + 1)}-${dois(d.getDate())}`;
}

/** A local day taken at 12:00, so that time-zone shifts never move it to another day. */
export function diaAoMeioDia(ano: number, mes0: number, dia: number): Date {
  return new Date(ano, mes0, dia, 12, 0, 0, 0);
}

/** Local date at 12:00 of an ISO `YYYY-MM-DD` text, or null. */
export function dataDeIso(iso: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso ?? '');
  if (!m) return null;
  const [a, mes, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (!dataExiste(a, mes, d)) return null;
  return diaAoMeioDia(a, mes - 1, d);
}

export function bissexto(ano: number): boolean {
  return (ano % 4 === 0 && ano % 100 !== 0) || ano % 400 === 0;
}

export function diasNoMes(ano: number, mes: number): number {
  return [31, bissexto(ano) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][mes - 1] ?? 0;
}

export function dataExiste(ano: number, mes: number, dia: number): boolean {
  return mes >= 1 && mes <= 12 && dia >= 1 && dia <= diasNoMes(ano, mes);
}

// ---------------------------------------------------------------------------------
// Date field

/** Typing mask: digits only, at most 8, "/" after the second and the fourth. */
export function mascararData(texto: string): string {
  const d = texto.replace(/\D/g, '').slice(0, 8);
  if (d.length <= 2) return d;
  if (d.length <= 4) return `${d.slice(0, 2)}/${d.slice(2)}`;
  return `${d.slice(0, 2)}/${d.slice(2, 4)}/${d.slice(4)}`;
}

/** "dd/mm/aaaa" of an ISO date ("" when it is not one). */
export function exibirDataIso(iso: string | null | undefined): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso ?? '');
  return m ? `${m[3]}/${m[2]}/${m[1]}` : '';
}

/** ISO date of a "dd/mm/yyyy" text that names a real day, else null. */
export function lerDataDigitada(texto: string): string | null {
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(texto);
  if (!m) return null;
  const [d, mes, a] = [Number(m[1]), Number(m[2]), Number(m[3])];
  return dataExiste(a, mes, d) ? `${m[3]}-${m[2]}-${m[1]}` : null;
}

export type ErroData = 'futuro' | 'ano' | 'incompleta';

export interface AvaliacaoData {
  /** ISO date handed out: valid and not refused, else "". */
  iso: string;
  /** A refusal shown at once (future date, year before 1850). */
  recusa: 'futuro' | 'ano' | null;
  /** The text is incomplete or names no real day (shown after the field loses focus). */
  incompleta: boolean;
}

export const ANO_MINIMO = 1850;

export function avaliarData(texto: string, somentePassado: boolean, hoje: Date): AvaliacaoData {
  const iso = lerDataDigitada(texto);
  if (iso === null) return { iso: '', recusa: null, incompleta: texto.trim() !== '' };
  if (somentePassado) {
    if (iso > isoLocal(hoje)) return { iso: '', recusa: 'futuro', incompleta: false };
    if (Number(iso.slice(0, 4)) < ANO_MINIMO) return { iso: '', recusa: 'ano', incompleta: false };
  }
  return { iso, recusa: null, incompleta: false };
}

/** Age in whole years on `hoje`, or null when the date lies ahead. */
export function idadeEmAnos(iso: string, hoje: Date): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  if (!m) return null;
  const [a, mes, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  let idade = hoje.getFullYear() - a;
  const mesHoje = hoje.getMonth() + 1;
  if (mesHoje < mes || (mesHoje === mes && hoje.getDate() < d)) idade--;
  return idade < 0 ? null : idade;
}

// ---------------------------------------------------------------------------------
// Date-range filter

export const PRESETS_PERIODO = [
  'hoje',
  'esta_semana',
  'este_mes',
  'mes_anterior',
  'ultimos_2_meses',
  'ultimos_3_meses',
  'personalizado',
] as const;

export type PresetPeriodo = (typeof PRESETS_PERIODO)[number] | 'none';

export interface Periodo {
  dataInicio: Date | null;
  dataFinal: Date | null;
}

/** The range a preset covers on `hoje` (days at 12:00); null for "personalizado". */
export function periodoDoPreset(preset: PresetPeriodo, hoje: Date): Periodo | null {
  const a = hoje.getFullYear();
  const m = hoje.getMonth();
  const d = hoje.getDate();
  const fimDoMes = (ano: number, mes0: number) => diaAoMeioDia(ano, mes0 + 1, 0);
  switch (preset) {
    case 'none':
      return { dataInicio: null, dataFinal: null };
    case 'hoje':
      return { dataInicio: diaAoMeioDia(a, m, d), dataFinal: diaAoMeioDia(a, m, d) };
    case 'esta_semana': {
      const dom = d - hoje.getDay();
      return { dataInicio: diaAoMeioDia(a, m, dom), dataFinal: diaAoMeioDia(a, m, dom + 6) };
    }
    case 'este_mes':
      return { dataInicio: diaAoMeioDia(a, m, 1), dataFinal: fimDoMes(a, m) };
    case 'mes_anterior':
      return { dataInicio: diaAoMeioDia(a, m - 1, 1), dataFinal: fimDoMes(a, m - 1) };
    case 'ultimos_2_meses':
      return { dataInicio: diaAoMeioDia(a, m - 2, 1), dataFinal: fimDoMes(a, m) };
    case 'ultimos_3_meses':
      return { dataInicio: diaAoMeioDia(a, m - 3, 1), dataFinal: fimDoMes(a, m) };
    case 'personalizado':
      return null;
  }
}

/** "dd/MM/yy" of a date. */
export function dataCurta(d: Date): string {
  return `${dois(d.getDate())}/${dois(d.getMonth() + 1)}/${dois(d.getFullYear() % 100)}`;
}

/** "dd/MM/yy - dd/MM/yy" (a missing side stays blank). */
export function textoDoPeriodo(p: Periodo): string {
  if (!p.dataInicio && !p.dataFinal) return '';
  return `${p.dataInicio ? dataCurta(p.dataInicio) : ''} - ${p.dataFinal ? dataCurta(p.dataFinal) : ''}`;
}

/** A custom range is refused when both ends are set and the end precedes the start. */
export function periodoInvertido(p: Periodo): boolean {
  return !!p.dataInicio && !!p.dataFinal && isoLocal(p.dataFinal) < isoLocal(p.dataInicio);
}

/** The preset whose range equals `p` on `hoje` (for the button label), if any. */
export function presetQueCobre(p: Periodo, hoje: Date): PresetPeriodo | null {
  const chave = (x: Periodo) => `${x.dataInicio ? isoLocal(x.dataInicio) : ''}|${x.dataFinal ? isoLocal(x.dataFinal) : ''}`;
  for (const pr of PRESETS_PERIODO) {
    const r = periodoDoPreset(pr, hoje);
    if (r && chave(r) === chave(p)) return pr;
  }
  return null;
}
