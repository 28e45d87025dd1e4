// Atomic groups over the real host (serve mode): statements issued together reach the
// host in one call, each answer goes to its own statement, and the group still commits
// whole or not at all.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { configurarDados, type MotorSql } from './ambiente';
import { bancoLocal, emTransacao } from './banco';
import { escreverImplantacao } from './teste/erpSubstituto';
import { binarioDoHost, iniciarHost, motorServir, type HostRodando } from './teste/hostServir';

describe.skipIf(!binarioDoHost())('atomic groups in batches, real host', () => {
  let pasta: string;
  let host: HostRodando;
  let chamadas: string[];

  beforeAll(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'zelvio-lote-'));
    host = await iniciarHost(join(pasta, 'terminal'), escreverImplantacao(pasta));
    const real = motorServir(host);
    // the real motor, with a note of each session call it makes
    const anotado: MotorSql = {
      ...real,
      transacaoIniciar: () => (chamadas.push('iniciar'), real.transacaoIniciar()),
      transacaoExecutar: (s, p) => (chamadas.push('executar'), real.transacaoExecutar(s, p)),
      transacaoConsultar: (s, p) => (chamadas.push('consultar'), real.transacaoConsultar(s, p)),
      transacaoConfirmar: () => (chamadas.push('confirmar'), real.transacaoConfirmar()),
      transacaoDesfazer: () => (chamadas.push('desfazer'), real.transacaoDesfazer()),
      transacaoLote: (i, ini, conf) => (chamadas.push(`lote(${i.length}${ini ? ',iniciar' : ''}${conf ? ',confirmar' : ''})`), real.transacaoLote!(i, ini, conf)),
    };
    configurarDados({ motor: anotado });
    bancoLocal.esquecer();
    await bancoLocal.execute('CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)');
  });
  afterAll(async () => {
    await host?.parar();
    rmSync(pasta, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await bancoLocal.execute('DELETE FROM t');
    chamadas = [];
  });
  const valores = async () => (await bancoLocal.select<{ v: string }>('SELECT v FROM t ORDER BY id')).map((r) => r.v);

  it('sends what was issued together in one call, starts with the first and commits with the last', async () => {
    const r = await emTransacao(async (t) => {
      const [a, b, linhas] = await Promise.all([
        t.execute('INSERT INTO t (v) VALUES ($1)', ['a']),
        t.execute('INSERT INTO t (v) VALUES ($1)', ['b']),
        t.select<{ v: string }>('SELECT v FROM t ORDER BY id'),
      ]);
      const c = await t.execute('INSERT INTO t (v) VALUES ($1)', ['c']);
      return { a: a.lastInsertId, b: b.lastInsertId, linhas, c: c.rowsAffected };
    });
    expect(r.linhas).toEqual([{ v: 'a' }, { v: 'b' }]);
    expect(r.b).toBe(r.a + 1);
    expect(r.c).toBe(1);
    expect(chamadas).toEqual(['lote(3,iniciar)', 'lote(1)', 'lote(0,confirmar)']);
    expect(await valores()).toEqual(['a', 'b', 'c']);
  });

  it('a failing statement fails only its own promise; the group decides', async () => {
    const r = await emTransacao(async (t) => {
      const [ok, falha] = await Promise.allSettled([
        t.execute('INSERT INTO t (v) VALUES ($1)', ['a']),
        t.execute('INSERT INTO t (v) VALUES ($1)', ['a']),
        t.execute('INSERT INTO t (v) VALUES ($1)', ['b']),
      ]);
      return [ok.status, falha.status === 'rejected' ? String(falha.reason.message) : ''];
    });
    expect(r).toEqual(['fulfilled', 'UNIQUE constraint failed: t.v']);
    expect(await valores()).toEqual(['a', 'b']);
  });

  it('rolls back everything when the group throws, and the next group starts afresh', async () => {
    await expect(
      emTransacao(async (t) => {
        await Promise.all([t.execute('INSERT INTO t (v) VALUES ($1)', ['x']), t.execute('INSERT INTO t (v) VALUES ($1)', ['y'])]);
        await t.execute('INSERT INTO nada VALUES (1)');
      }),
    ).rejects.toThrow('no such table: nada');
    expect(chamadas).toEqual(['lote(2,iniciar)', 'lote(1)', 'desfazer']);
    expect(await valores()).toEqual([]);
    await emTransacao((t) => t.execute('INSERT INTO t (v) VALUES ($1)', ['z']));
    expect(await valores()).toEqual(['z']);
  });

  it('ends a session left open by an earlier page and runs the group', async () => {
    await host.invocar('transacao_iniciar');
    await host.invocar('transacao_executar', { sql: "INSERT INTO t (v) VALUES ('órfã')", params: [] });
    await emTransacao((t) => t.execute('INSERT INTO t (v) VALUES ($1)', ['nova']));
    expect(await valores()).toEqual(['nova']);
  });
});
