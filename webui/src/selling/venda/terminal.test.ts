// The terminal record as the sale reads it, against a real SQLite file.
import type Database from 'better-sqlite3';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { inserir } from '../produtos/__testes__/fixtura';
import { lerConfigDoTerminal, terminalFiscal } from './terminal';
import { limparEstadoDaVenda, semearTerminal } from './__testes__/apoio';

let p: Preparo;
let db: Database.Database;

beforeEach(() => {
  p = preparar();
  limparEstadoDaVenda();
});
afterEach(() => {
  db?.close();
  p.fim();
});

it('a sale converts with the newest active NFC-e series of the terminal; other models keep their first series', async () => {
  db = semearTerminal(p.motor.arquivo);
  for (const [id, modelo, ativo] of [
    [1, 3, 1],
    [2, 2, 1],
    [4, 3, 1],
    [5, 2, 1],
    [6, 2, 0],
  ])
    inserir(db, 'serie_fiscal', { id, pdv_id: 7, modelo_documento_id: modelo, ultimo_documento: 0, ativo });
  inserir(db, 'serie_fiscal', { id: 9, pdv_id: 8, modelo_documento_id: 2, ultimo_documento: 0, ativo: 1 });
  const t = (await lerConfigDoTerminal())!;
  expect(t.series[3]?.id).toBe(1);
  expect(terminalFiscal(t)).toEqual({ modeloDocumentoDefault: 3, paraguai: false, serieNfceId: 5 });
});
