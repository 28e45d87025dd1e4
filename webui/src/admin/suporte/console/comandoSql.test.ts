import { describe, expect, test } from 'vitest';
import { classificar, linhasVisiveis, textoDaCelula, textoDetalhado, type Classificacao } from './comandoSql';

describe('statement kinds', () => {
  const q: Classificacao = { consulta: true, destrutivo: false, semWhere: false };
  const cmd: Classificacao = { consulta: false, destrutivo: false, semWhere: false };
  test.each<[string, Classificacao]>([
    ['SELECT * FROM pdv;', q],
    ['   with x as (select 1) select * from x', q],
    ['\n\tPRAGMA table_info(vendas)', q],
    ['explain query plan select 1', q],
    ['insert into t values (1)', cmd],
    ['create index i on t(a)', cmd],
    ['delete from vendas', { consulta: false, destrutivo: true, semWhere: true }],
    ['DELETE FROM vendas WHERE id = 1', { consulta: false, destrutivo: true, semWhere: false }],
    ["update vendas set status = 'x'", { consulta: false, destrutivo: true, semWhere: true }],
    ['Update vendas set a = 1\nwhere id = 2', { consulta: false, destrutivo: true, semWhere: false }],
    // "somewhere" is not a WHERE clause
    ["update t set nota = 'somewhere'", { consulta: false, destrutivo: true, semWhere: true }],
    ['drop table t', { consulta: false, destrutivo: true, semWhere: false }],
    ['  replace into t values (1)', { consulta: false, destrutivo: true, semWhere: false }],
    ['alter table t add column c', { consulta: false, destrutivo: true, semWhere: false }],
  ])('%s', (sql, esperado) => {
    expect(classificar(sql)).toEqual(esperado);
  });
});

test.each<[unknown, string, string]>([
  [null, '∅', '∅'],
  [12.5, '12.5', '12.5'],
  [{ a: 1 }, '{"a":1}', '{\n  "a": 1\n}'],
  ['{"contaPix":[1,2]}', '{"contaPix":[1,2]}', '{\n  "contaPix": [\n    1,\n    2\n  ]\n}'],
  ['{não é json}', '{não é json}', '{não é json}'],
  ['texto', 'texto', 'texto'],
])('value %j shows as cell %j and in the row view as %j', (v, celula, detalhe) => {
  expect(textoDaCelula(v)).toBe(celula);
  expect(textoDetalhado(v)).toBe(detalhe);
});

test('grid rows: filters per column ignoring case, then sorted with NULLs first', () => {
  const linhas = [
    { id: 10, nome: 'Caixa 2' },
    { id: 9, nome: null },
    { id: 2, nome: 'caixa 10' },
    { id: 3, nome: 'Balcão' },
  ];
  expect(linhasVisiveis(linhas, { nome: 'CAIXA' }, { coluna: 'id', desc: false }).map((l) => l.id)).toEqual([2, 10]);
  expect(linhasVisiveis(linhas, {}, { coluna: 'nome', desc: false }).map((l) => l.id)).toEqual([9, 3, 10, 2]);
  expect(linhasVisiveis(linhas, { nome: ' ' }, { coluna: 'id', desc: true }).map((l) => l.id)).toEqual([10, 9, 3, 2]);
  expect(linhasVisiveis(linhas, {}, null)).toEqual(linhas);
});
