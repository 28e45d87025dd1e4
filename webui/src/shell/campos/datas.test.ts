import { describe, expect, it } from 'vitest';
import {
  avaliarData,
  idadeEmAnos,
  isoLocal,
  lerDataDigitada,
  mascararData,
  periodoDoPreset,
  periodoInvertido,
  textoDoPeriodo,
  type PresetPeriodo,
} from './datas';

// Wednesday 15 May 2024, mid-afternoon local time.
const HOJE = new Date(2024, 4, 15, 15, 30);

describe('date field', () => {
  it.each([
    ['1', '1'],
    ['12', '12'],
    ['123', '12/3'],
    ['1203', '12/03'],
    ['12032', '12/03/2'],
    ['12/03/20245', '12/03/2024'],
    ['ab1c2-3', '12/3'],
  ])('typing %j shows %j', (texto, esperado) => {
    expect(mascararData(texto)).toBe(esperado);
  });

  it.each([
    ['29/02/2024', '2024-02-29'],
    ['29/02/2000', '2000-02-29'],
    ['29/02/2023', null],
    ['29/02/1900', null],
    ['31/02/2024', null],
    ['31/04/2024', null],
    ['00/01/2024', null],
    ['01/13/2024', null],
    ['1/1/2024', null],
    ['31/12/1999', '1999-12-31'],
  ])('%s reads %s', (texto, esperado) => {
    expect(lerDataDigitada(texto)).toBe(esperado);
  });

  it.each([
    ['15/05/2024', true, { iso: '2024-05-15', recusa: null, incompleta: false }],
    ['16/05/2024', true, { iso: '', recusa: 'futuro', incompleta: false }],
    ['16/05/2024', false, { iso: '2024-05-16', recusa: null, incompleta: false }],
    ['01/01/1849', true, { iso: '', recusa: 'ano', incompleta: false }],
    ['01/01/1849', false, { iso: '1849-01-01', recusa: null, incompleta: false }],
    ['31/02/2024', true, { iso: '', recusa: null, incompleta: true }],
    ['12/3', true, { iso: '', recusa: null, incompleta: true }],
    ['', true, { iso: '', recusa: null, incompleta: false }],
  ] as const)('%s (past only: %s)', (texto, passado, esperado) => {
    expect(avaliarData(texto, passado, HOJE)).toEqual(esperado);
  });

  it.each([
    ['2014-05-15', 10],
    ['2014-05-16', 9],
    ['2014-06-01', 9],
    ['2014-04-30', 10],
    ['2024-05-15', 0],
    ['2024-05-16', null],
  ])('born %s is %s years old', (iso, anos) => {
    expect(idadeEmAnos(iso, HOJE)).toBe(anos);
  });
  it('a birthday on 29 February counts from 1 March in common years', () => {
    expect(idadeEmAnos('2020-02-29', new Date(2021, 1, 28, 12))).toBe(0);
    expect(idadeEmAnos('2020-02-29', new Date(2021, 2, 1, 12))).toBe(1);
  });
});

describe('date-range presets', () => {
  const faixa = (p: PresetPeriodo, hoje = HOJE) => {
    const r = periodoDoPreset(p, hoje);
    return r && [r.dataInicio && isoLocal(r.dataInicio), r.dataFinal && isoLocal(r.dataFinal)];
  };
  it.each([
    ['hoje', ['2024-05-15', '2024-05-15']],
    ['esta_semana', ['2024-05-12', '2024-05-18']],
    ['este_mes', ['2024-05-01', '2024-05-31']],
    ['mes_anterior', ['2024-04-01', '2024-04-30']],
    ['ultimos_2_meses', ['2024-03-01', '2024-05-31']],
    ['ultimos_3_meses', ['2024-02-01', '2024-05-31']],
    ['none', [null, null]],
    ['personalizado', null],
  ] as const)('%s on 15 May 2024', (preset, esperado) => {
    expect(faixa(preset)).toEqual(esperado);
  });
  it('crosses years and month lengths', () => {
    const janeiro = new Date(2024, 0, 2, 9);
    expect(faixa('mes_anterior', janeiro)).toEqual(['2023-12-01', '2023-12-31']);
    expect(faixa('ultimos_3_meses', janeiro)).toEqual(['2023-10-01', '2024-01-31']);
    expect(faixa('esta_semana', janeiro)).toEqual(['2023-12-31', '2024-01-06']);
    expect(faixa('mes_anterior', new Date(2024, 2, 31, 23))).toEqual(['2024-02-01', '2024-02-29']);
  });
  it('dates are taken at noon', () => {
    const r = periodoDoPreset('hoje', HOJE)!;
    expect(r.dataInicio!.getHours()).toBe(12);
  });
  it('range text and inverted ranges', () => {
    const r = periodoDoPreset('este_mes', HOJE)!;
    expect(textoDoPeriodo(r)).toBe('01/05/24 - 31/05/24');
    expect(periodoInvertido({ dataInicio: r.dataFinal, dataFinal: r.dataInicio })).toBe(true);
    expect(periodoInvertido({ dataInicio: r.dataInicio, dataFinal: r.dataInicio })).toBe(false);
    expect(periodoInvertido({ dataInicio: null, dataFinal: r.dataInicio })).toBe(false);
  });
});
