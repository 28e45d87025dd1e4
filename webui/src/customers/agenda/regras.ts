// Rules of the seller's screens without I/O: a run of selected slots becoming an
// appointment's time, the checks of a new appointment and of the working hours.

export interface Slot {
  inicio: string; // "YYYY-MM-DDTHH:MM"
  fim: string;
  livre: boolean;
  compromisso_id: number | null;
  bloqueio_id: number | null;
  status: string | null;
  rotulo: string | null;
}

/**
 * The time covered from the first to the last chosen slot (in the day's order). Any busy
 * slot inside the run refuses it, so an appointment never covers another one.
 */
export function intervaloDosSlots(slots: Slot[], escolhidos: number[]): { inicio: string; fim: string } | 'ocupado' | null {
  if (!escolhidos.length) return null;
  const de = Math.min(...escolhidos);
  const ate = Math.max(...escolhidos);
  if (slots.slice(de, ate + 1).some((s) => !s.livre)) return 'ocupado';
  return { inicio: slots[de].inicio, fim: slots[ate].fim };
}

/** A busy slot whose appointment was not finished and whose time has passed. */
export function atrasado(s: Slot, agora: string): boolean {
  return s.compromisso_id !== null && s.status === 'agendado' && s.fim <= agora;
}

export interface NovoCompromisso {
  pessoa_id: number | null;
  tipo: string;
  assunto: string;
  inicio: string;
  fim: string;
}

/** Dictionary key of the first problem of an appointment, or null. */
export function conferirCompromisso(c: NovoCompromisso): string | null {
  if (!c.pessoa_id || !c.tipo.trim() || !c.assunto.trim() || !c.inicio || !c.fim) return 'agenda.obrigatorios';
  if (c.fim <= c.inicio) return 'agenda.fimAntesDoInicio';
  return null;
}

export type Periodo = { inicio: string; fim: string };

/** Dictionary key of the first problem of the working hours, or null. */
export function conferirExpediente(dias: Periodo[][]): string | null {
  const periodos = dias.flat();
  if (periodos.some((p) => !/^\d{2}:\d{2}$/.test(p.inicio) || !/^\d{2}:\d{2}$/.test(p.fim))) return 'expediente.preencha';
  if (periodos.some((p) => p.fim <= p.inicio)) return 'expediente.fimAntes';
  return null;
}

/** "YYYY-MM-DDTHH:MM" of a local date. */
export function dataHoraLocal(d: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}
