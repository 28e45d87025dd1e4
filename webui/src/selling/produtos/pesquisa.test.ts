import Database from 'better-sqlite3';
import { beforeAll, describe, expect, it } from 'vitest';
import { criarIndicesDeProdutos } from './indices';
import { consultaDeTrigramas, pesquisarProdutos, sqlDePesquisa, sugestoesDeProdutos, type CriteriosDePesquisa } from './pesquisa';
import { criarTabelas, executarDe, inserir, selecionarDe, type Banco } from './__testes__/fixtura';

const ctx = { empresaId: 1, tabelaId: 1, armazenamentoId: 1 };
const NOMES = ['CAMISA', 'CAMISETA', 'Calça', 'BLUSA', 'AÇÚCAR', 'CAFÉ', 'SABAO', 'MEIA'];
const ADJ = ['AZUL', 'GOLA V', 'LISA', 'PRETA', '100%', 'TAM_G', 'A"B'];

/**
 * A store large enough for every walk of the search: 3000 products named
 * "PRODUTO <name> <adjective> <n>" (so "produto" matches them all and "camisa" an eighth),
 * some in lower case, some sharing a description, a tenth with sizes (some without
 * stock), and products left out by price, stock or activity.
 */
function loja(): Banco {
  const db = new Database(':memory:');
  criarTabelas(db);
  const ins = (t: string, l: Record<string, unknown>) => inserir(db, t, l);
  ins('tabela_preco', { id: 1, descricao: 'VAREJO', ativo: 1 });
  ins('produtos_armazenamento', { id: 1, descricao: 'LOJA', ativo: 1 });
  ins('produtos_marcas', { id: 1, descricao: 'NATIVA', ativo: 1 });
  ins('produtos_marcas', { id: 2, descricao: 'OUTRA', ativo: 1 });
  ['G', 'P', 'M'].forEach((d, i) => ins('produtos_grades_itens', { id: i + 1, descricao: d, ativo: 1 }));
  let g = 1;
  db.transaction(() => {
    for (let id = 1; id <= 3000; id++) {
      let descricao = `PRODUTO ${NOMES[id % NOMES.length]} ${ADJ[(id * 7) % ADJ.length]} ${id % 50 === 0 ? 'IGUAL' : id}`;
      if (id % 9 === 0) descricao = descricao.toLowerCase();
      ins('produtos', { id, descricao, ativo: id % 31 === 0 ? 0 : 1, permitido_venda: 1, marca_id: 1 + (id % 2), referencia: `R${id}` });
      ins('produtos_empresa', { id, produto_id: id, empresa_id: 1 });
      if (id % 37 !== 0) ins('produtos_preco_venda', { id, produtos_empresa_id: id, produto_id: id, tabela_id: 1, valor: '10' });
      if (id % 10 === 0) {
        // sizes sort G, M, P: the item order differs from the id order
        for (const item of [2, 1, 3]) {
          ins('produtos_gradeamento', { id: g, produto_id: id, grade_item1_id: item, ativo: g % 13 === 0 ? 0 : 1 });
          if (id % 40 !== 0 || item === 1) ins('produtos_estoque_grade', { id: g, produto_id: id, grade_id: g, armazenamento_id: 1, saldo_gerencial: '1' });
          g++;
        }
      } else if (id % 41 !== 0) ins('produtos_estoque', { id, produto_id: id, armazenamento_id: 1, saldo_gerencial: '2' });
    }
  })();
  return db;
}

// The walks a page can take: the trigram index by bands, the NOCASE prefix range, the
// description index between the prefix's case forms, the description index alone.
const TRIGRAMAS = /MATCH/;
const FAIXA = /FROM produtos f CROSS JOIN produtos c ON c\.id = f\.id/;
const ENTRE_CASOS = /UPPER\(/;
const ORDEM = /^WITH primeiras AS MATERIALIZED \(SELECT p\.id(?![^]*(MATCH|UPPER\(|produtos f))/;

const chave = (r: Array<{ id: number; grade_id: number | null }>) => r.map((l) => `${l.id}/${l.grade_id ?? 0}`);

describe('search on a larger store: the same rows as the plain query, whatever walk finds them', () => {
  let db: Banco;
  let select: ReturnType<typeof selecionarDe>;
  beforeAll(async () => {
    db = loja();
    select = selecionarDe(db);
    expect((await criarIndicesDeProdutos(select, executarDe(db))).texto).toBe('criado');
  });

  const referencia = async (c: CriteriosDePesquisa, pagina: { limite: number; pagina: number }) => {
    const { sql, valores } = sqlDePesquisa(c, ctx, pagina);
    return chave((await select(sql, valores)) as Array<{ id: number; grade_id: number | null }>);
  };

  // [criteria, page size, page, the walk expected]
  it.each<[CriteriosDePesquisa, number, number, RegExp]>([
    [{ descricao: 'camisa azul' }, 1000, 0, TRIGRAMAS],
    [{ descricao: 'CAMISA' }, 8, 0, TRIGRAMAS],
    [{ descricao: 'camisa' }, 50, 2, TRIGRAMAS],
    [{ descricao: 'produto' }, 1000, 0, TRIGRAMAS],
    [{ descricao: 'produto' }, 8, 0, TRIGRAMAS],
    [{ descricao: 'produto' }, 100, 3, TRIGRAMAS],
    [{ descricao: 'produto' }, 20, 3, TRIGRAMAS],
    [{ descricao: 'igual' }, 8, 0, TRIGRAMAS],
    [{ descricao: 'ç' }, 8, 0, ORDEM],
    [{ descricao: 'calça' }, 20, 0, TRIGRAMAS],
    [{ descricao: 'açúcar' }, 20, 0, TRIGRAMAS],
    [{ descricao: 'CAFÉ lisa' }, 1000, 0, TRIGRAMAS],
    [{ descricao: '100%' }, 30, 0, TRIGRAMAS],
    [{ descricao: 'tam_g' }, 30, 1, TRIGRAMAS],
    [{ descricao: 'a"b' }, 30, 0, TRIGRAMAS],
    [{ descricao: '"b 12' }, 30, 0, ORDEM],
    [{ descricao: 'ab"b' }, 30, 0, TRIGRAMAS],
    [{ descricao: 'zzzz' }, 8, 0, TRIGRAMAS],
    [{ descricao: 'pr' }, 8, 0, ORDEM],
    [{ descricao: 'produto camisa', exata: true }, 1000, 0, FAIXA],
    [{ descricao: 'PRODUTO', exata: true }, 8, 0, ENTRE_CASOS],
    [{ descricao: 'produto', exata: true }, 1000, 1, FAIXA],
    [{ descricao: 'produto', exata: true }, 30, 1, ENTRE_CASOS],
    [{ descricao: 'produto calça', exata: true }, 8, 0, ENTRE_CASOS],
    [{ descricao: 'produto calça 1', exata: true }, 8, 0, FAIXA],
    [{ descricao: '%camisa', exata: true }, 8, 0, ORDEM],
    [{ descricao: 'camisa azul', marca: 'nat' }, 1000, 0, TRIGRAMAS],
    [{ descricao: 'camisa', ativo: null }, 1000, 0, TRIGRAMAS],
    [{ descricao: 'camisa', ativo: false }, 1000, 0, TRIGRAMAS],
    [{ descricao: 'produto', referencia: 'R1' }, 1000, 0, TRIGRAMAS],
    [{ descricao: 'produto', referencia: 'R1' }, 8, 0, TRIGRAMAS],
    [{}, 1000, 0, ORDEM],
    [{}, 8, 5, ORDEM],
  ])('%j, %i rows, page %i', async (c, limite, pagina, caminho) => {
    select.consultas.length = 0;
    const linhas = chave(await pesquisarProdutos(select, c, ctx, { limite, pagina }));
    expect(select.consultas.some((s) => caminho.test(s))).toBe(true);
    expect(linhas).toEqual(await referencia(c, { limite, pagina }));
  });

  // a page is one statement: codes the plain query, filters the description index walked first
  it.each<[CriteriosDePesquisa, RegExp]>([
    [{ id: '12' }, /^\s*SELECT p\.id/],
    [{ id: '0012', descricao: 'camisa' }, /^\s*SELECT p\.id/],
    [{ gtin: '789' }, /^\s*SELECT p\.id/],
    [{ marca: 'outra' }, ORDEM],
    [{ referencia: 'R12', descricao: '' }, ORDEM],
  ])('codes keep the plain query, filters walk the description index: %j', async (c, forma) => {
    select.consultas.length = 0;
    const linhas = chave(await pesquisarProdutos(select, c, ctx, { limite: 100, pagina: 0 }));
    expect(select.consultas).toHaveLength(1);
    expect(select.consultas[0]).toMatch(forma);
    expect(linhas).toEqual(await referencia(c, { limite: 100, pagina: 0 }));
  });

  it('suggestions are the first 8 rows of the dialog, ties included', async () => {
    for (const texto of ['igual', 'produto', 'camisa', 'lisa 1']) {
      const sugeridas = chave(await sugestoesDeProdutos(select, texto, ctx));
      expect(sugeridas).toEqual((await referencia({ descricao: texto }, { limite: 1000, pagina: 0 })).slice(0, 8));
    }
  });
});

describe('text index of descriptions', () => {
  const buscar = (db: Banco, texto: string) => pesquisarProdutos(selecionarDe(db), { descricao: texto }, ctx, { limite: 100, pagina: 0 }).then((r) => r.map((l) => l.id));
  const linhasDoIndice = (db: Banco) => db.prepare('SELECT rowid % 4294967296 AS rowid, descricao FROM produtos_busca ORDER BY 1').all() as Array<{ rowid: number; descricao: string }>;

  function pequena(): Banco {
    const db = new Database(':memory:');
    criarTabelas(db);
    for (const [id, descricao] of [
      [1, 'CAMISA AZUL'],
      [2, 'CALCA PRETA'],
    ] as const) {
      inserir(db, 'produtos', { id, descricao, ativo: 1 });
      inserir(db, 'produtos_empresa', { id, produto_id: id, empresa_id: 1 });
      inserir(db, 'produtos_preco_venda', { id, produtos_empresa_id: id, tabela_id: 1, valor: '1' });
      inserir(db, 'produtos_estoque', { id, produto_id: id, armazenamento_id: 1 });
    }
    return db;
  }

  it('is built from the products present, then kept in step by downloads that insert, upsert, rename and delete', async () => {
    const db = pequena();
    const ex = executarDe(db);
    expect((await criarIndicesDeProdutos(selecionarDe(db), ex)).texto).toBe('criado');
    expect((await criarIndicesDeProdutos(selecionarDe(db), ex)).texto).toBe('em dia');
    expect(linhasDoIndice(db)).toEqual([
      { rowid: 1, descricao: 'CAMISA AZUL' },
      { rowid: 2, descricao: 'CALCA PRETA' },
    ]);

    db.exec(`INSERT INTO produtos_empresa (id, produto_id, empresa_id) VALUES (3, 3, 1);
      INSERT INTO produtos_preco_venda (id, produtos_empresa_id, tabela_id, valor) VALUES (3, 3, 1, '1');
      INSERT INTO produtos_estoque (id, produto_id, armazenamento_id) VALUES (3, 3, 1);
      INSERT INTO produtos (id, descricao, ativo) VALUES (3, 'BLUSA AZUL', 1)
        ON CONFLICT ("id") DO UPDATE SET descricao = excluded.descricao;
      INSERT INTO produtos (id, descricao, ativo) VALUES (1, 'CAMISETA VERDE', 1)
        ON CONFLICT ("id") DO UPDATE SET descricao = excluded.descricao, ativo = excluded.ativo;
      INSERT OR REPLACE INTO produtos (id, descricao, ativo) VALUES (2, 'CALCA AZUL', 1);
      UPDATE produtos SET ativo = 1 WHERE id = 3;`);
    expect(await buscar(db, 'azul')).toEqual([3, 2]);
    expect(await buscar(db, 'camiseta')).toEqual([1]);
    expect(await buscar(db, 'camisa azul')).toEqual([]);
    db.exec('DELETE FROM produtos WHERE id = 3');
    // A REPLACE without delete triggers (recursive triggers off) may leave the old entry
    // behind: harmless, the search tests the product's own description.
    expect(linhasDoIndice(db)).toEqual(expect.arrayContaining([
      { rowid: 1, descricao: 'CAMISETA VERDE' },
      { rowid: 2, descricao: 'CALCA AZUL' },
    ]));
    expect(linhasDoIndice(db).filter((l) => l.rowid === 3 || l.rowid === 1)).toHaveLength(1);
    expect(await buscar(db, 'preta')).toEqual([]);
  });

  it('a build cut short (no version mark) is redone; lost triggers too', async () => {
    const db = pequena();
    const ex = executarDe(db);
    await criarIndicesDeProdutos(selecionarDe(db), ex);
    db.exec("DROP TABLE produtos_busca_versao; DELETE FROM produtos_busca WHERE rowid = 2");
    expect((await criarIndicesDeProdutos(selecionarDe(db), ex)).texto).toBe('criado');
    expect(linhasDoIndice(db)).toHaveLength(2);
    db.exec('DROP TRIGGER produtos_busca_ai');
    expect((await criarIndicesDeProdutos(selecionarDe(db), ex)).texto).toBe('criado');
    db.exec("INSERT INTO produtos (id, descricao) VALUES (9, 'NOVO')");
    expect(linhasDoIndice(db)).toHaveLength(3);
  });

  it('a stale or missing index never hides a product: the search walks the description index instead', async () => {
    const db = pequena();
    await criarIndicesDeProdutos(selecionarDe(db), executarDe(db));
    db.exec('DROP TRIGGER produtos_busca_ai');
    db.exec(`INSERT INTO produtos_empresa (id, produto_id, empresa_id) VALUES (4, 4, 1);
      INSERT INTO produtos_preco_venda (id, produtos_empresa_id, tabela_id, valor) VALUES (4, 4, 1, '1');
      INSERT INTO produtos_estoque (id, produto_id, armazenamento_id) VALUES (4, 4, 1);
      INSERT INTO produtos (id, descricao, ativo) VALUES (4, 'CAMISA NOVA', 1);`);
    expect(await buscar(db, 'camisa')).toEqual([1, 4]);
    db.exec('DROP TABLE produtos_busca');
    expect(await buscar(db, 'camisa')).toEqual([1, 4]);
  });

  it('is built again with new bands once a download has filled the store', async () => {
    const db = pequena();
    const ex = executarDe(db);
    await criarIndicesDeProdutos(selecionarDe(db), ex);
    const ins = db.prepare('INSERT INTO produtos (id, descricao, ativo) VALUES (?, ?, 1)');
    db.transaction(() => {
      for (let id = 10; id < 3010; id++) ins.run(id, `ITEM ${id}`);
    })();
    expect(db.prepare('SELECT count(DISTINCT rowid / 4294967296) AS n FROM produtos_busca').get()).toEqual({ n: 1 });
    expect((await criarIndicesDeProdutos(selecionarDe(db), ex)).texto).toBe('criado');
    expect(db.prepare('SELECT count(DISTINCT rowid / 4294967296) AS n FROM produtos_busca').get()).toEqual({ n: 12 });
    expect((await criarIndicesDeProdutos(selecionarDe(db), ex)).texto).toBe('em dia');
  });

  it('is not made before the products table exists with an integer key', async () => {
    const db = new Database(':memory:');
    expect((await criarIndicesDeProdutos(selecionarDe(db), executarDe(db))).texto).toBe('sem tabela');
    db.exec('CREATE TABLE produtos (id TEXT PRIMARY KEY, descricao TEXT)');
    expect((await criarIndicesDeProdutos(selecionarDe(db), executarDe(db))).texto).toBe('sem tabela');
  });

  it.each([
    ['%camisa%azul%', '"camisa" "azul"'],
    ['%ca%azul%', '"azul"'],
    ['%a_b%', null],
    ['%"x"y%', '"""x""y"'],
    ['%açú%', '"açú"'],
    ['%ab%', null],
  ])('the pattern %s asks the index for %s', (padrao, consulta) => {
    expect(consultaDeTrigramas(padrao)).toBe(consulta);
  });
});
