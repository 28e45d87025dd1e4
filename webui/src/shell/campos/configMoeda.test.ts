import Database from 'better-sqlite3';
import { afterEach, describe, expect, it } from 'vitest';
import { definirEscritorDeLog } from '../log';
import { lerConfigMoeda, type LeitorSql } from './configMoeda';

function leitorDe(db: Database.Database): LeitorSql {
  return async (sql, valores) => db.prepare(sql).all(...(valores as never[])) as Record<string, unknown>[];
}

describe('lerConfigMoeda', () => {
  const linhas: string[] = [];
  afterEach(() => {
    definirEscritorDeLog(undefined);
    linhas.length = 0;
  });
  const capturar = () =>
    definirEscritorDeLog(async (_d, _n, l) => {
      linhas.push(l);
    });

  it('keeps the defaults silently while the tables do not exist', async () => {
    capturar();
    const c = await lerConfigMoeda(leitorDe(new Database(':memory:')));
    expect(c).toMatchObject({ simbolo: 'R$', casasTotal: 2, casasUnitario: 2, casasQuantidade: 2, moedaId: null });
    expect(linhas).toEqual([]);
  });

  it('reads the company currency and the first sale parameters row', async () => {
    const db = new Database(':memory:');
    db.exec(`
      CREATE TABLE empresa (id INTEGER, moeda_padrao_id INTEGER);
      CREATE TABLE moeda (id INTEGER, simbolo TEXT);
      CREATE TABLE parametros_venda (id INTEGER, casadecimal_totalizador TEXT, casadecimal_unitario TEXT, casadecimal_quantidade TEXT);
      INSERT INTO empresa VALUES (1, 3);
      INSERT INTO moeda VALUES (1, 'R$'), (3, '  Gs. ');
      INSERT INTO parametros_venda VALUES (2, '3', '5', '1'), (1, '0', '4', '3');`);
    expect(await lerConfigMoeda(leitorDe(db))).toEqual({
      moedaId: 3,
      simbolo: 'Gs.',
      casasTotal: 0,
      casasUnitario: 4,
      casasQuantidade: 3,
    });
  });

  it('logs other failures and keeps the defaults', async () => {
    capturar();
    const c = await lerConfigMoeda(async () => {
      throw new Error('database is locked');
    });
    expect(c.simbolo).toBe('R$');
    expect(linhas).toHaveLength(2);
    expect(linhas[0]).toContain('| parametrosHelper.moeda | database is locked');
  });

  it('a missing column is also silent; bad precisions fall back', async () => {
    capturar();
    const db = new Database(':memory:');
    db.exec(`CREATE TABLE empresa (id INTEGER); CREATE TABLE moeda (id INTEGER, simbolo TEXT);
      CREATE TABLE parametros_venda (id INTEGER, casadecimal_totalizador TEXT, casadecimal_unitario TEXT, casadecimal_quantidade TEXT);
      INSERT INTO parametros_venda VALUES (1, 'x', NULL, '-1');`);
    const c = await lerConfigMoeda(leitorDe(db));
    expect(c).toMatchObject({ simbolo: 'R$', casasTotal: 2, casasUnitario: 2, casasQuantidade: 2 });
    expect(linhas).toEqual([]);
  });
});
