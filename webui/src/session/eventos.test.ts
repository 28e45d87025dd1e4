import { describe, expect, test } from 'vitest';
import { comEvento, comProgresso, formatarTamanho, MAX_EVENTOS, textoDoEvento, textoDoProgresso, type Evento } from './eventos';

const t = (k: string, op?: Record<string, unknown>) => (op?.count !== undefined ? `${k}[${op.count}]` : k);
const somar = (eventos: Parameters<typeof comEvento>[1][]) => eventos.reduce<Evento[]>((l, e) => comEvento(l, e), []);

describe('start-up event list', () => {
  test('an equal step folds into the last one, taking the newer detail', () => {
    const l = somar([
      { chave: 'acesso.semConexao', tipo: 'erro', detalhe: 'a' },
      { chave: 'acesso.semConexao', tipo: 'erro', detalhe: 'b' },
      { chave: 'acesso.semConexao', tipo: 'erro', detalhe: 'c' },
    ]);
    expect(l).toEqual([{ chave: 'acesso.semConexao', tipo: 'erro', detalhe: 'c', vezes: 3 }]);
    expect(textoDoEvento(l[0], t)).toBe('acesso.semConexao (×3)');
  });

  test.each([
    ['another type', { chave: 'x', tipo: 'ok' as const }],
    ['another key', { chave: 'y', tipo: 'passo' as const }],
    ['a count on the new one', { chave: 'x', tipo: 'passo' as const, registros: 3 }],
  ])('%s appends', (_n, novo) => {
    expect(somar([{ chave: 'x', tipo: 'passo' }, novo])).toHaveLength(2);
  });

  test('a count on the last one appends, and the count is shown', () => {
    const l = somar([
      { chave: 'acesso.executou', tipo: 'ok', registros: 4 },
      { chave: 'acesso.executou', tipo: 'ok', registros: 4 },
    ]);
    expect(l).toHaveLength(2);
    expect(textoDoEvento(l[0], t)).toBe('acesso.executou[4]');
  });

  test('keeps only the last 200', () => {
    const l = somar(Array.from({ length: 250 }, (_, i) => ({ chave: `k${i}`, tipo: 'passo' as const })));
    expect(l).toHaveLength(MAX_EVENTOS);
    expect(l[0].chave).toBe('k50');
  });

  test('progress replaces its own step, otherwise appends a step', () => {
    let l = somar([{ chave: 'app.baixandoAtualizacao', tipo: 'passo' }]);
    l = comProgresso(l, 'app.baixandoAtualizacao', { baixado: 512, total: 2048 });
    l = comProgresso(l, 'app.baixandoAtualizacao', { baixado: 1536, total: 2048 });
    expect(l).toHaveLength(1);
    expect(textoDoEvento(l[0], t)).toBe('app.baixandoAtualizacao 75% — 1.5 KB de 2.0 KB');
    l = comEvento(l, { chave: 'app.reiniciando', tipo: 'passo' });
    l = comProgresso(l, 'app.baixandoAtualizacao', { baixado: 10 });
    expect(l).toHaveLength(3);
  });

  test.each([
    [{ baixado: 100 }, '100 B'],
    [{ baixado: 3 * 1024 * 1024, total: null }, '3.0 MB'],
    [{ baixado: 1023, total: 1000 }, '100% — 1023 B de 1000 B'],
    [{ baixado: 1, total: 3 }, '33% — 1 B de 3 B'],
    [{ baixado: 5 * 1024 ** 3, total: 10 * 1024 ** 3 }, '50% — 5.0 GB de 10.0 GB'],
  ])('progress %j reads %s', (p, texto) => expect(textoDoProgresso(p)).toBe(texto));

  test('sizes stop at GB', () => {
    expect(formatarTamanho(2048 * 1024 ** 3)).toBe('2048.0 GB');
  });
});
