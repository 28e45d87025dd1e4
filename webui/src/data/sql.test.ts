import { describe, expect, it } from 'vitest';
import Database from 'better-sqlite3';
import { sqlUpdate, sqlUpdateVarios, type ComandoSql } from './sql';
import { traduzirParametros } from './teste/motorSqlite';

const COLUNAS = ['id', 'pdv_uuid', 'total', 'qtd', 'obs', 'dados'];

function banco(): Database.Database {
  const db = new Database(':memory:');
  db.exec('CREATE TABLE itens (id INTEGER PRIMARY KEY, pdv_uuid TEXT, total NUMERIC, qtd REAL, obs TEXT, dados TEXT)');
  const ins = db.prepare('INSERT INTO itens VALUES (?, ?, ?, ?, ?, ?)');
  for (let i = 1; i <= 6; i++) ins.run(i, `u${i}`, '1.00', 1, 'x', '{}');
  return db;
}

function rodar(db: Database.Database, cmds: ComandoSql[]): void {
  for (const c of cmds) {
    const t = traduzirParametros(c.sql, c.valores);
    db.prepare(t.sql).run(...(t.valores as unknown[]));
  }
}

const ler = (db: Database.Database) => db.prepare('SELECT id, typeof(total) AS tt, total, qtd, obs, dados, pdv_uuid FROM itens ORDER BY id').all();

describe('sqlUpdateVarios', () => {
  // Different column sets, a row with nothing to write, ignored columns, objects,
  // booleans and trailing spaces: the joined statements write what one UPDATE per row writes.
  const objetos = [
    { id: 1, total: '12.50', qtd: 2, obs: 'com espaço   ', pdv_uuid: 'nao-muda' },
    { id: 2, total: '3', dados: { a: 1 } },
    { id: 3, qtd: 0.5, obs: null },
    { id: 4, inexistente: 9 },
    { id: 5, total: '7.10', qtd: 3, obs: true },
    { id: 6, total: '0.01', qtd: 1, obs: "aspas ' e \" e $1" },
  ];

  it('writes the same rows and values as one UPDATE per row', () => {
    const um = banco();
    const varios = banco();
    rodar(um, objetos.map((o) => sqlUpdate('itens', o, COLUNAS, { ignorar: ['pdv_uuid'] })).filter((c): c is ComandoSql => c !== null));
    const cmds = sqlUpdateVarios('itens', objetos, COLUNAS, { ignorar: ['pdv_uuid'] });
    rodar(varios, cmds);
    expect(ler(varios)).toEqual(ler(um));
    // one statement per column set, values never in the text
    expect(cmds).toHaveLength(3);
    expect(cmds.every((c) => !c.sql.includes('12.50') && !c.sql.includes('aspas'))).toBe(true);
  });

  it('splits a large batch under the parameter ceiling, and refuses an object without its key', () => {
    const muitos = Array.from({ length: 20000 }, (_, i) => ({ id: i + 1, total: '2', qtd: i }));
    const cmds = sqlUpdateVarios('itens', muitos, COLUNAS);
    expect(cmds.length).toBeGreaterThan(1);
    expect(cmds.every((c) => c.valores.length <= 32766)).toBe(true);
    expect(cmds.reduce((n, c) => n + c.valores.length, 0)).toBe(20000 * 3);
    expect(sqlUpdateVarios('itens', [], COLUNAS)).toEqual([]);
    expect(() => sqlUpdateVarios('itens', [{ total: '1' }], COLUNAS)).toThrow(/sem "id"/);
  });
});
