import { describe, expect, test } from 'vitest';
import { agruparPorDia, cabecalhoDoDia, corDoGrupo, idade, pertenca, rotuloDoCampo, valorDoCampo } from './leitura';
import { corpoDaLista, lerPagina, type Notificacao } from './notificacoes';

const t = (k: string, op?: Record<string, unknown>) => (op ? `${k}${JSON.stringify(op)}` : k);

describe('notification pages', () => {
  test.each([
    ['a plain list is one page', [{ id: 1 }, { id: 2 }], { pagina: 1, limite: 0, total: 2, paginas: 1, fim: true }],
    ['missing fields take defaults', { itens: [{ id: 1 }] }, { pagina: 1, limite: 0, total: 1, paginas: 1, fim: true }],
    ['a full page', { itens: [{ id: 3 }], pagina: 2, limite: 50, total: 120, paginas: 3, fim: false }, { pagina: 2, limite: 50, total: 120, paginas: 3, fim: false }],
    ['garbage', 'oops', { pagina: 1, total: 0, fim: true }],
  ])('%s', (_n, data, esperado) => {
    expect(lerPagina(data)).toMatchObject(esperado);
  });

  test('the body drops null and empty fields and defaults to 20 per page', () => {
    expect(corpoDaLista({ grupo: '', data_inicial: null, apenas_nao_lidas: true })).toEqual({ limite: 20, apenas_nao_lidas: true });
    expect(corpoDaLista({ limite: 50, pagina: 2, grupo: 'GRP2' })).toEqual({ limite: 50, pagina: 2, grupo: 'GRP2' });
  });
});

describe('reader helpers', () => {
  const hoje = new Date(2026, 2, 15, 14, 0);

  test('day headers', () => {
    expect(cabecalhoDoDia(new Date(2026, 2, 15, 1), hoje, t)).toBe('15/03/2026 · notificacoes.hoje');
    expect(cabecalhoDoDia(new Date(2026, 2, 14, 23), hoje, t)).toBe('14/03/2026 · notificacoes.ontem');
    expect(cabecalhoDoDia(new Date(2026, 2, 9), hoje, t)).toBe('09/03/2026 · notificacoes.diasAtras{"dias":6}');
    expect(cabecalhoDoDia(new Date(2026, 2, 8), hoje, t)).toBe('08/03/2026');
  });

  test('ages', () => {
    expect(idade(new Date(2026, 2, 15, 13, 50), hoje, t)).toBe('notificacoes.idade.minutos{"n":10}');
    expect(idade(new Date(2026, 2, 13, 14, 0), hoje, t)).toBe('notificacoes.idade.dias{"n":2}');
    expect(idade(new Date(2026, 2, 1, 9, 5), hoje, t)).toBe('01/03/2026 09:05');
  });

  test('grouping keeps order and splits by day', () => {
    const g = agruparPorDia([
      { id: 1, datacriacao: new Date(2026, 2, 15, 10).toISOString() },
      { id: 2, datacriacao: new Date(2026, 2, 15, 8).toISOString() },
      { id: 3, datacriacao: new Date(2026, 2, 14, 8).toISOString() },
    ]);
    expect(g.map((x) => x.itens.map((n) => n.id))).toEqual([[1, 2], [3]]);
  });

  test.each([
    ['GRP3', 'violet'],
    ['grp21', 'red'],
    ['GRP20', 'green.9'],
    ['OUTRO', 'gray'],
    [null, 'gray'],
  ])('group %j colour %s', (g, c) => expect(corDoGrupo(g)).toBe(c));

  test.each([
    ['valor_total', 'Valor total'],
    ['usuarioId', 'Usuario'],
    ['data-limite', 'Data limite'],
    ['id_pessoa', 'Pessoa'],
  ])('label of %s', (c, r) => expect(rotuloDoCampo(c)).toBe(r));

  test.each([
    [true, ['notificacoes.sim']],
    ['12345678000190', ['12.345.678/0001-90']],
    ['12345678901', ['123.456.789-01']],
    ['2026-03-01', ['01/03/2026']],
    ['2026-03-01 08:30:00', ['01/03/2026 08:30']],
    [[{ id: 4, nome: 'A', qtd: 2 }, 'x'], ['• A · 2', '• x']],
    [{ cidade: 'Curitiba', uf: null }, ['Cidade: Curitiba', 'Uf: —']],
    ['', ['—']],
  ])('value %j', (v, r) => expect(valorDoCampo(v, t)).toEqual(r));

  test('belonging: same product and schema opens; same product other schema names it; other product says which', () => {
    const empresa = { grupo: 'GRP2', schemaInfoId: 1001 };
    const base: Notificacao = { id: 1, grupo: 'GRP2', n_grupo: 'Zelvio GO', schema_info_id: 1001 };
    expect(pertenca(base, empresa)).toEqual({ tipo: 'abrivel' });
    expect(pertenca({ ...base, schema_info_id: 9, empresa: { nome: 'LOJA X' } }, empresa)).toEqual({ tipo: 'outraEmpresa', empresa: 'LOJA X' });
    expect(pertenca({ ...base, schema_info_id: 9 }, empresa)).toEqual({ tipo: 'outraEmpresa' });
    expect(pertenca({ ...base, grupo: 'GRP3', n_grupo: 'Zelvio Workspace' }, empresa)).toEqual({ tipo: 'outroProduto', produto: 'Zelvio Workspace' });
  });
});
