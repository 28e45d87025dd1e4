import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bancoLocal } from './banco';
import {
  aplicar,
  chaveDe,
  MOTIVO_EXPRESSAO,
  ondeArmazenado,
  sqlCriarTabela,
  tipoSqlite,
  traduzirCondicao,
  type TabelaDdl,
} from './estruturaDdl';
import { preparar, type Preparo } from './teste/preparo';

const col = (spec: string) =>
  spec
    .trim()
    .split(/\s+/)
    .map((p) => {
      const [column_name, t] = p.split(':');
      const tipos: Record<string, string> = {
        i: 'integer',
        b: 'bigint',
        bo: 'boolean',
        n: 'numeric(14,2)',
        v: 'character varying(255)',
        c: 'character(1)',
        ts: 'timestamp without time zone',
      };
      return { column_name, data_type: tipos[t ?? 'v'] ?? t };
    });

const def = (unico: boolean, nome: string, tabela: string, cols: string, onde?: string) =>
  `CREATE ${unico ? 'UNIQUE ' : ''}INDEX ${nome} ON public.${tabela} USING btree (${cols})${onde ? ` WHERE ${onde}` : ''}`;

function descricao(): TabelaDdl[] {
  return [
    {
      item: 'vendas',
      ddl: col('hibrido_id:i id:i pdv_uuid:uuid pdv_id:i caixa_id:i total:n status:v'),
      chaves: { pk: { colunas: ['id'] }, indices: [{ nome: 'vendas_pdv_idx', colunas: ['pdv_id'], definicao: def(false, 'vendas_pdv_idx', 'vendas', 'pdv_id') }] },
    },
    {
      item: 'produtos',
      ddl: col('id:i descricao gtin ativo:bo'),
      chaves: {
        pk: { colunas: ['id'] },
        unique: [
          { nome: 'produtos_id_uk', colunas: ['id'], definicao: def(true, 'produtos_id_uk', 'produtos', 'id') },
          { nome: 'produtos_gtin_uk', colunas: ['gtin'], definicao: def(true, 'produtos_gtin_uk', 'produtos', 'gtin', "((gtin)::text <> ''::text)") },
        ],
        indices: [
          { nome: 'produtos_pkey2', colunas: ['id'] },
          { nome: 'produtos_descricao_idx', colunas: ['descricao'], definicao: def(false, 'produtos_descricao_idx', 'produtos', 'descricao') },
          { nome: 'produtos_lower_idx', colunas: [], definicao: def(false, 'produtos_lower_idx', 'produtos', 'lower((descricao)::text)') },
          { nome: 'produtos_in_idx', colunas: ['gtin'], definicao: def(false, 'produtos_in_idx', 'produtos', 'gtin', "(gtin IN ('1', '2'))") },
          { nome: 'produtos_marca_idx', colunas: ['marca_id'] },
          { nome: 'produtos_vazio_idx', colunas: [] },
        ],
      },
    },
    {
      item: 'regra_ncm',
      ddl: col('id:i ncm ativo:bo'),
      chaves: { pk: { colunas: ['id'] }, indices: [{ nome: 'regra_ncm_ncm_idx', colunas: ['ncm'], definicao: def(false, 'regra_ncm_ncm_idx', 'regra_ncm', 'ncm', '(ativo = true)') }] },
    },
    { item: 'moeda_codigo', ddl: col('codigo descricao'), chaves: { pk: { colunas: ['codigo'] } } },
    { item: 'prazo_tabela', ddl: col('prazo_id:i tabela_id:i permitir:bo'), chaves: { pk: { colunas: ['prazo_id', 'tabela_id'] } } },
    { item: 'log_solto', ddl: col('texto quando:ts') },
    { item: 'sem_nada', ddl: [] },
    {
      item: 'financeiro_caixa',
      ddl: col('hibrido_id:i id:i pdv_uuid:uuid pdv_id:i operador_id:i status:c saldo_abertura:n saldo_fechamento:n'),
      chaves: { pk: { colunas: ['id'] } },
    },
  ];
}

let p: Preparo;
beforeEach(() => (p = preparar()));
afterEach(() => p.fim());

const sqlDe = async (tipo: string, nome: string) =>
  ((await bancoLocal.select<{ sql: string }>('SELECT sql FROM sqlite_master WHERE type = $1 AND name = $2', [tipo, nome]))[0]?.sql ?? null);

describe('type and key translation', () => {
  it.each([
    ['integer', 'INTEGER'],
    ['BIGINT', 'INTEGER'],
    ['smallint', 'INTEGER'],
    ['boolean', 'INTEGER'],
    ['bytea', 'BLOB'],
    ['numeric(12,2)', 'TEXT'],
    ['character varying(255)', 'TEXT'],
    ['timestamp with time zone', 'TEXT'],
    ['uuid', 'TEXT'],
    ['jsonb', 'TEXT'],
    ['integer[]', 'TEXT'],
  ])('%s → %s', (pg, lite) => expect(tipoSqlite(pg)).toBe(lite));

  it.each<[string, TabelaDdl, string[] | null, string]>([
    ['hybrid wins over the server key', { item: 'h', ddl: col('hibrido_id:i id:i x'), chaves: { pk: { colunas: ['id'] } } }, ['hibrido_id'], '"hibrido_id" INTEGER PRIMARY KEY AUTOINCREMENT'],
    ['server key, text column', { item: 'm', ddl: col('codigo descricao'), chaves: { pk: { colunas: ['codigo'] } } }, ['codigo'], '"codigo" TEXT PRIMARY KEY NOT NULL'],
    ['server key, integer column', { item: 'n', ddl: col('id:i descricao'), chaves: { pk: { colunas: ['id'] } } }, ['id'], '"id" INTEGER PRIMARY KEY,'],
    ['id without server key', { item: 'o', ddl: col('id:i descricao') }, ['id'], '"id" INTEGER PRIMARY KEY'],
    ['composite key', { item: 'c', ddl: col('a:i b:i'), chaves: { pk: { colunas: ['a', 'b'] } } }, ['a', 'b'], 'PRIMARY KEY ("a", "b")'],
    ['keyless', { item: 'k', ddl: col('x y') }, null, '"x" TEXT,\n  "y" TEXT\n)'],
  ])('%s', (_, t, chave, trecho) => {
    expect(chaveDe(t)).toEqual(chave);
    expect(sqlCriarTabela(t)).toContain(trecho);
  });

  it('refuses a table without columns', () => {
    expect(() => sqlCriarTabela({ item: 'x', ddl: [] })).toThrow('tabela "x" veio do servidor sem nenhuma coluna — não é criável');
  });
});

describe('index conditions', () => {
  const cols = ['ativo', 'gtin_grade', 'status', 'valor'];
  it.each<[string, string | null]>([
    ['(ativo = true)', '(ativo = 1)'],
    ['ativo = FALSE', 'ativo = 0'],
    ["((gtin_grade)::text <> ''::text)", "((gtin_grade) <> '')"],
    ["(status)::character varying(20) = 'A'::character varying", "(status) = 'A'"],
    ['valor::double precision >= 10.5 AND "status" IS NOT NULL', 'valor >= 10.5 AND "status" IS NOT NULL'],
    ['(valor)::numeric(14,2)[] > 0', '(valor) > 0'],
    ['lower(status) = \'a\'', null],
    ["status IN ('A', 'B')", null],
    ["status LIKE 'A%'", null],
    ['valor + 1 > 2', null],
    ['outra = 1', null],
    ['"outra" = 1', null],
  ])('%s', (entrada, saida) => expect(traduzirCondicao(entrada, cols)).toBe(saida));

  it('reads the WHERE clause back from stored SQL', () => {
    expect(ondeArmazenado('CREATE INDEX "x" ON "t" ("a", "b") WHERE (ativo   = 1)')).toBe('(ativo = 1)');
    expect(ondeArmazenado('CREATE UNIQUE INDEX IF NOT EXISTS "x" ON "t" ("a")')).toBe('');
  });
});

describe('applying a description', () => {
  it('creates tables, keys, id locks, translated indexes, protections and the outbox', async () => {
    const est = await aplicar(descricao());
    expect(est).toMatchObject({
      tabelas: 8,
      criadas: 7,
      colunasAdd: 0,
      semColuna: ['sem_nada'],
      semPk: ['log_solto'],
      pkDivergente: [],
      travasId: 2, // vendas and financeiro_caixa
      protecoes: 2,
      indicesCriados: 3, // produtos_gtin_uk, produtos_descricao_idx, regra_ncm_ncm_idx
      indicesFalharam: 0,
    });
    // vendas: 1 skipped without detail (hybrid); produtos: lower(), IN, missing column, no columns.
    expect(est.indicesPulados).toBe(5);
    expect(est.indicesPuladosDetalhe).toEqual([
      `produtos.produtos_lower_idx (${MOTIVO_EXPRESSAO}: ${def(false, 'produtos_lower_idx', 'produtos', 'lower((descricao)::text)')})`,
      `produtos.produtos_in_idx (${MOTIVO_EXPRESSAO}: ${def(false, 'produtos_in_idx', 'produtos', 'gtin', "(gtin IN ('1', '2'))")})`,
      'produtos.produtos_marca_idx (coluna que a tabela local não tem)',
      'produtos.produtos_vazio_idx (sem colunas)',
    ]);
    expect(await sqlDe('table', 'vendas')).toContain('"hibrido_id" INTEGER PRIMARY KEY AUTOINCREMENT');
    expect(await sqlDe('table', 'moeda_codigo')).toContain('"codigo" TEXT PRIMARY KEY NOT NULL');
    expect(await sqlDe('index', 'idx_local_vendas_id')).toContain('UNIQUE');
    expect(await sqlDe('index', 'vendas_pdv_idx')).toBeNull();
    expect(await sqlDe('index', 'regra_ncm_ncm_idx')).toContain('WHERE (ativo = 1)');
    expect(await sqlDe('index', 'produtos_gtin_uk')).toMatch(/^CREATE UNIQUE INDEX .*WHERE \(\(gtin\) <> ''\)$/);
    expect(await sqlDe('index', 'idx_local_sincronizacao_status')).not.toBeNull();
    const saida = await bancoLocal.select<{ name: string; notnull: number; dflt_value: string | null }>('PRAGMA table_info("sincronizacao")');
    expect(saida.map((c) => c.name)).toEqual(['id', 'tipo', 'referencia', 'json', 'usuario_id', 'status', 'tentativas', 'ultimo_erro', 'datacriacao', 'dataatualizacao', 'enviado_em', 'resposta']);
    expect(p.logs.filter((l) => l.nome === 'boot').map((l) => l.contexto)).toEqual(['ddl/indicesPulados', 'ddl/semColuna', 'ddl/semPk']);
  });

  it('changes nothing when the same description is applied again', async () => {
    await aplicar(descricao());
    const antes = await bancoLocal.select('SELECT type, name, sql FROM sqlite_master ORDER BY name');
    const est = await aplicar(descricao());
    expect(est).toMatchObject({ criadas: 0, colunasAdd: 0, indicesCriados: 0, indicesRecriados: 0, indicesFalharam: 0, protecoes: 2 });
    expect(await bancoLocal.select('SELECT type, name, sql FROM sqlite_master ORDER BY name')).toEqual(antes);
  });

  it('extends tables, rebuilds changed indexes and keeps the old one when the new cannot be built', async () => {
    await aplicar(descricao());
    // blank codes are outside the conditional unique index, but not outside an unconditional one
    await bancoLocal.execute(`INSERT INTO produtos (id, descricao, gtin) VALUES (1, 'A', ''), (2, 'A', '')`);
    const segunda = descricao();
    const produtos = segunda[1];
    produtos.ddl!.push(...col('referencia marca_id:i'));
    // descricao index now on (descricao, referencia); gtin made unique without its condition (duplicates exist).
    produtos.chaves!.indices![1] = { nome: 'produtos_descricao_idx', colunas: ['descricao', 'referencia'], definicao: def(false, 'produtos_descricao_idx', 'produtos', 'descricao, referencia') };
    produtos.chaves!.unique![1] = { nome: 'produtos_gtin_uk', colunas: ['gtin'], definicao: def(true, 'produtos_gtin_uk', 'produtos', 'gtin') };
    const est = await aplicar(segunda);
    expect(est.colunasAdd).toBe(2);
    expect(est.indicesRecriados).toBe(1);
    expect(est.indicesCriados).toBe(1); // produtos_marca_idx now possible
    expect(est.indicesFalharam).toBe(1);
    expect(await sqlDe('index', 'produtos_descricao_idx')).toContain('("descricao", "referencia")');
    expect(await sqlDe('index', 'produtos_gtin_uk')).toContain('WHERE');
    expect(await sqlDe('index', 'produtos_gtin_uk__novo')).toBeNull();
    expect(p.logs.some((l) => l.contexto === 'ddl/indice/produtos/produtos_gtin_uk')).toBe(true);
    expect((await bancoLocal.select('PRAGMA table_info("produtos")')).map((c) => c.name)).toContain('referencia');
  });

  it('reports a local key that differs and drops leftovers of an interrupted rebuild', async () => {
    await bancoLocal.execute('CREATE TABLE "moeda_codigo" ("codigo" TEXT, "descricao" TEXT, "id" INTEGER PRIMARY KEY)');
    await bancoLocal.execute('CREATE TABLE "regra_ncm" ("id" INTEGER PRIMARY KEY, "ncm" TEXT, "ativo" INTEGER)');
    await bancoLocal.execute('CREATE INDEX "regra_ncm_ncm_idx__novo" ON "regra_ncm" ("ncm")');
    const est = await aplicar(descricao());
    expect(est.pkDivergente).toEqual(['moeda_codigo']);
    expect(await sqlDe('index', 'regra_ncm_ncm_idx__novo')).toBeNull();
    expect(p.logs.find((l) => l.contexto === 'ddl/pkDivergente')?.mensagem).toBe('PK local difere do servidor (exige recriar a tabela): moeda_codigo');
  });

  it('stops with the statement when a table cannot be created', async () => {
    const ruim: TabelaDdl[] = [{ item: 'ruim', ddl: col('a b'), chaves: { pk: { colunas: ['nao_existe'] } } }];
    await expect(aplicar(ruim)).rejects.toThrow(/^CREATE TABLE de "ruim" falhou: .+\nSQL: CREATE TABLE IF NOT EXISTS "ruim"/);
    expect(p.logs.find((l) => l.contexto === 'ddl/sqlInvalido')).toBeTruthy();
  });

  it('adds missing outbox columns, dropping NOT NULL without a default', async () => {
    await bancoLocal.execute('CREATE TABLE "sincronizacao" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "tipo" TEXT NOT NULL)');
    await aplicar([]);
    const cols = await bancoLocal.select<{ name: string; notnull: number }>('PRAGMA table_info("sincronizacao")');
    const porNome = Object.fromEntries(cols.map((c) => [c.name, c.notnull]));
    expect(porNome).toMatchObject({ json: 0, datacriacao: 0, usuario_id: 1, status: 1, tentativas: 1 });
  });
});

describe('register protection', () => {
  beforeEach(async () => {
    await aplicar(descricao());
  });

  it('a closed register can neither reopen nor lose its closing balance', async () => {
    await bancoLocal.execute(`INSERT INTO financeiro_caixa (hibrido_id, pdv_id, status, saldo_fechamento) VALUES (1, 9, 'A', NULL), (2, 9, 'A', NULL)`);
    await bancoLocal.execute(`UPDATE financeiro_caixa SET status = 'F ', saldo_fechamento = '10.00' WHERE hibrido_id = 1`);
    await bancoLocal.execute(`UPDATE financeiro_caixa SET status = 'A' WHERE hibrido_id = 1`);
    await bancoLocal.execute(`UPDATE financeiro_caixa SET saldo_fechamento = NULL WHERE hibrido_id = 1`);
    await bancoLocal.execute(`UPDATE financeiro_caixa SET status = 'F', saldo_fechamento = '5.00' WHERE hibrido_id = 2`);
    expect(await bancoLocal.select('SELECT hibrido_id, status, saldo_fechamento FROM financeiro_caixa ORDER BY hibrido_id')).toEqual([
      { hibrido_id: 1, status: 'F ', saldo_fechamento: '10.00' },
      { hibrido_id: 2, status: 'F', saldo_fechamento: '5.00' },
    ]);
  });

  it('a server echo merges into the local register; a closed one removes it and unlinks its sales', async () => {
    await bancoLocal.execute(`INSERT INTO financeiro_caixa (hibrido_id, pdv_id, pdv_uuid, status, saldo_abertura) VALUES (5, 9, 'u5', 'A', '50.00'), (6, 9, 'u6', 'A', '0')`);
    await bancoLocal.execute(`INSERT INTO vendas (hibrido_id, pdv_id, caixa_id) VALUES (1, 9, 6), (2, 9, 5), (3, 8, 6)`);
    // echo of register 5, still open: merged (gets the server id), not duplicated
    await bancoLocal.execute(`INSERT INTO financeiro_caixa (hibrido_id, id, pdv_id, pdv_uuid, status, saldo_abertura) VALUES (5, 700, 9, 'u5', 'A', '50.00')`);
    // register 6 closed on the server: removed here, its sales unlinked
    await bancoLocal.execute(`INSERT INTO financeiro_caixa (hibrido_id, id, pdv_id, pdv_uuid, status, saldo_fechamento) VALUES (6, 701, 9, 'u6', 'F', '80.00')`);
    expect(await bancoLocal.select('SELECT hibrido_id, id, status FROM financeiro_caixa ORDER BY hibrido_id')).toEqual([{ hibrido_id: 5, id: 700, status: 'A' }]);
    expect(await bancoLocal.select('SELECT hibrido_id, caixa_id FROM vendas ORDER BY hibrido_id')).toEqual([
      { hibrido_id: 1, caixa_id: null },
      { hibrido_id: 2, caixa_id: 5 },
      { hibrido_id: 3, caixa_id: 6 },
    ]);
  });

  it('replaces a trigger whose text changed with a new column', async () => {
    const antes = await sqlDe('trigger', 'financeiro_caixa_casa_hibrido');
    const d = descricao();
    d[7].ddl!.push(...col('conferido:bo'));
    await aplicar(d);
    const depois = await sqlDe('trigger', 'financeiro_caixa_casa_hibrido');
    expect(antes).not.toContain('"conferido"');
    expect(depois).toContain('"conferido" = NEW."conferido"');
  });
});
