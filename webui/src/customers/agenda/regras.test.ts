import { describe, expect, it } from 'vitest';
import { atrasado, conferirCompromisso, conferirExpediente, intervaloDosSlots, type Slot } from './regras';

const slot = (h: string, livre = true, extra: Partial<Slot> = {}): Slot => {
  const [hh, mm] = h.split(':').map(Number);
  const fim = `${String(hh + (mm === 30 ? 1 : 0)).padStart(2, '0')}:${mm === 30 ? '00' : '30'}`;
  return { inicio: `2026-03-10T${h}`, fim: `2026-03-10T${fim}`, livre, compromisso_id: livre ? null : 7, bloqueio_id: null, status: livre ? null : 'agendado', rotulo: null, ...extra };
};
const dia = [slot('08:00'), slot('08:30'), slot('09:00', false), slot('09:30'), slot('10:00')];

describe('selected slots', () => {
  it.each<[number[], ReturnType<typeof intervaloDosSlots>]>([
    [[], null],
    [[0], { inicio: '2026-03-10T08:00', fim: '2026-03-10T08:30' }],
    [[1, 0], { inicio: '2026-03-10T08:00', fim: '2026-03-10T09:00' }],
    [[3, 4], { inicio: '2026-03-10T09:30', fim: '2026-03-10T10:30' }],
    [[0, 4], 'ocupado'], // the busy 09:00 lies between them
    [[2], 'ocupado'],
  ])('%j → %j', (escolhidos, esperado) => expect(intervaloDosSlots(dia, escolhidos)).toEqual(esperado));

  it('marks past busy slots that were not finished', () => {
    expect(atrasado(dia[2], '2026-03-10T09:30')).toBe(true);
    expect(atrasado(dia[2], '2026-03-10T09:29')).toBe(false);
    expect(atrasado({ ...dia[2], status: 'concluido' }, '2026-03-11T00:00')).toBe(false);
    expect(atrasado(dia[0], '2026-03-11T00:00')).toBe(false);
  });
});

it.each([
  [{ pessoa_id: 5, tipo: 'VISITA', assunto: 'x', inicio: '2026-03-10T08:00', fim: '2026-03-10T09:00' }, null],
  [{ pessoa_id: null, tipo: 'VISITA', assunto: 'x', inicio: '2026-03-10T08:00', fim: '2026-03-10T09:00' }, 'agenda.obrigatorios'],
  [{ pessoa_id: 5, tipo: 'VISITA', assunto: ' ', inicio: '2026-03-10T08:00', fim: '2026-03-10T09:00' }, 'agenda.obrigatorios'],
  [{ pessoa_id: 5, tipo: 'VISITA', assunto: 'x', inicio: '2026-03-10T09:00', fim: '2026-03-10T09:00' }, 'agenda.fimAntesDoInicio'],
])('appointment %j → %s', (c, esperado) => expect(conferirCompromisso(c)).toBe(esperado));

it.each([
  [[[{ inicio: '08:00', fim: '12:00' }], []], null],
  [[[{ inicio: '08:00', fim: '' }]], 'expediente.preencha'],
  [[[], [{ inicio: '13:00', fim: '12:00' }]], 'expediente.fimAntes'],
])('working hours %j → %s', (dias, esperado) => expect(conferirExpediente(dias)).toBe(esperado));
