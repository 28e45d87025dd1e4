import { describe, expect, it } from 'vitest';
import { desempenhoSemanal, faltaParaMeta, intervaloDoPeriodo, orcamentosGanhos, percentualDaMeta, situacaoDaVenda, ticketMedio, type Periodo } from './minhasVendas';

const dia = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')} ${d.toTimeString().slice(0, 8)}`;

describe('dashboard periods, from the start of the first day to the end of the last', () => {
  // Wednesday 2026-03-18, mid-afternoon
  const hoje = new Date(2026, 2, 18, 15, 42);
  it.each<[Periodo, string, string]>([
    ['hoje', '2026-03-18 00:00:00', '2026-03-18 23:59:59'],
    ['ontem', '2026-03-17 00:00:00', '2026-03-17 23:59:59'],
    ['semana', '2026-03-16 00:00:00', '2026-03-22 23:59:59'],
    ['ultimos30', '2026-02-16 00:00:00', '2026-03-18 23:59:59'],
    ['mes', '2026-03-01 00:00:00', '2026-03-31 23:59:59'],
  ])('%s', (p, inicio, fim) => {
    const i = intervaloDoPeriodo(p, hoje)!;
    expect([dia(i.inicio), dia(i.fim)]).toEqual([inicio, fim]);
    expect(i.fim.getMilliseconds()).toBe(999);
  });

  it('runs the week Monday to Sunday also when today is Sunday or Monday', () => {
    expect(dia(intervaloDoPeriodo('semana', new Date(2026, 2, 22, 9))!.inicio)).toBe('2026-03-16 00:00:00');
    expect(dia(intervaloDoPeriodo('semana', new Date(2026, 2, 23, 9))!.inicio)).toBe('2026-03-23 00:00:00');
  });

  it('takes February of a leap year to its last day and a custom period in either order', () => {
    expect(dia(intervaloDoPeriodo('mes', new Date(2028, 1, 10))!.fim)).toBe('2028-02-29 23:59:59');
    const p = intervaloDoPeriodo('personalizado', hoje, { de: new Date(2026, 2, 10, 13), ate: new Date(2026, 2, 2, 8) })!;
    expect([dia(p.inicio), dia(p.fim)]).toEqual(['2026-03-02 00:00:00', '2026-03-10 23:59:59']);
    expect(intervaloDoPeriodo('personalizado', hoje, { de: new Date(2026, 2, 2), ate: null })).toBeNull();
  });
});

describe('goal figures', () => {
  it.each([
    ['750.00', '1000.00', '75', '250'],
    ['1234.56', '1000', '123.46', '0'],
    ['0', '300', '0', '300'],
    ['1', '3', '33.33', '2'],
    ['2', '3', '66.67', '1'],
    ['500', '0', null, '0'],
    ['500', null, null, '0'],
  ])('sold %s of %s → %s%%, missing %s', (vendido, meta, pct, falta) => {
    expect(percentualDaMeta(vendido, meta)).toBe(pct);
    expect(faltaParaMeta(vendido, meta)).toBe(falta);
  });

  it('counts quotes out of the average ticket and the weekday totals', () => {
    const vendas = [
      { status: 'finalizada' as const, total: '100.00', data: new Date(2026, 2, 16, 10).toISOString() },
      { status: 'pendente' as const, total: '50.01', data: new Date(2026, 2, 16, 18).toISOString() },
      { status: 'orcamento' as const, total: '999.00', data: new Date(2026, 2, 17, 9).toISOString() },
      { status: 'finalizada' as const, total: '10.00', data: new Date(2026, 2, 22, 9).toISOString() },
    ];
    expect(ticketMedio(vendas)).toEqual({ total: '160.01', quantidade: 3, ticket: '53.34' });
    expect(ticketMedio([])).toEqual({ total: '0', quantidade: 0, ticket: null });
    expect(desempenhoSemanal(vendas)).toEqual(['150.01', '0', '0', '0', '0', '0', '10']);
    expect([orcamentosGanhos(1, 3), orcamentosGanhos(0, 0)]).toEqual(['33.33', null]);
  });

  it.each([
    ['finalizada', 'DAV', 'finalizada'],
    ['salva', 'NFC-e', 'finalizada'],
    ['pendente', 'DAV', 'pendente'],
    ['orcamento', 'ORC', 'orcamento'],
    ['salva', 'ORC', 'orcamento'],
  ])('status %s of a %s is shown as %s', (status, modelo, esperado) => {
    expect(situacaoDaVenda(status, modelo)).toBe(esperado);
  });
});
