import Database from 'better-sqlite3';
import { beforeEach, describe, expect, it } from 'vitest';
import { reprecificarVenda, type LinhaPrecificavel } from '../../domain/precos';
import { criarServicoDeProdutos, SQL_POR_GTIN, type ProdutoDaVenda, type ResultadoBusca } from './busca';
import { lerFontesFiscais, prepararImpostosDaVenda } from './fontesFiscais';
import { criarIndicesDeProdutos } from './indices';
import { digitoGtin } from './leituraCodigo';
import { pesquisarProdutos, sugestoesDeProdutos } from './pesquisa';
import {
  ATACADO,
  criarTabelas,
  EMPRESA,
  executarDe,
  GTIN_ARROZ,
  GTIN_CAMISA,
  GTIN_CAMISA_M,
  GTIN_FORA,
  GTIN_INATIVO,
  LOJA,
  novoBanco,
  selecionarDe,
  VAREJO,
  type Banco,
} from './__testes__/fixtura';

const AGORA = new Date(2026, 2, 10, 12, 0);
const HOJE = '2026-03-10';
const com = (corpo12: string) => corpo12 + digitoGtin(corpo12);
const terminal = { empresaId: EMPRESA, armazenamentoId: LOJA, tabelaId: VAREJO, tabelaAtacadoId: ATACADO };

let db: Banco;
let select: ReturnType<typeof selecionarDe>;
let servico: ReturnType<typeof criarServicoDeProdutos>;

beforeEach(async () => {
  db = novoBanco(HOJE);
  select = selecionarDe(db);
  await criarIndicesDeProdutos(select, executarDe(db));
  servico = criarServicoDeProdutos({ select, terminal: () => terminal, agora: () => AGORA });
});

function um(r: ResultadoBusca): ProdutoDaVenda {
  if (r.tipo !== 'um') throw new Error(`esperava um produto, veio ${r.tipo}: ${JSON.stringify(r)}`);
  return r.produto;
}

/** Reads the field and looks the code up, as the sale screen does. */
async function escanear(entrada: string) {
  const lido = await servico.interpretar(entrada);
  return { lido, resultado: await servico.buscar(lido.codigo, VAREJO) };
}

describe('scanning', () => {
  it('an EAN-13 gives one row priced at the sale table, with wholesale price, taxes data and campaigns', async () => {
    select.consultas.length = 0;
    const p = um(await servico.buscar(GTIN_ARROZ, VAREJO));
    expect(p).toMatchObject({
      produto_id: 1,
      grade_id: null,
      descricao: 'ARROZ TIPO 1 5KG NATIVA',
      valor: '25.9',
      unidade: 'UN',
      fracionavel: false,
      saldo: '10',
      ncm: '10063021',
      origem_mercadoria: '0',
      custo_unitario: '4.5',
      tabela_id: VAREJO,
    });
    expect(p.precoTabela).toMatchObject({ valor: '25.9', atacarejo: '23.5', permitir_desconto: true, clube: null, cashback: '2', cashback_permitido: true });
    // the inactive campaign and the wholesale table's campaign stay out
    expect(p.precoTabela.promocoes!.map((c) => c.id)).toEqual([4, 1]);
    // one product query, then the campaigns and their items for the product found
    const produtoQueries = select.consultas.filter((s) => s.includes('FROM produtos p'));
    expect(produtoQueries).toEqual([SQL_POR_GTIN]);
  });

  it('the lookup feeds the pricing rules: the campaign takes 10 % off and cashback applies', async () => {
    const p = um(await servico.buscar(GTIN_ARROZ, VAREJO));
    const linha: LinhaPrecificavel = {
      quantidade: '2',
      valor_unitario: p.valor!,
      valor_final: p.valor!,
      sub_desconto: '0',
      total: '51.8',
      promocional: false,
      produto_id: p.produto_id,
      grade_id: p.grade_id,
      dados: { precoTabela: p.precoTabela },
    };
    const [r] = reprecificarVenda([linha], { membroClube: false, atacarejo: null, semCashback: false });
    expect([r.valor_final, r.total, r.dados.promocao?.id, r.dados.descontoAplicado?.origem]).toEqual(['23.31', '46.62', 1, 'promocao']);
  });

  it('3*code adds three units of the product', async () => {
    const { lido, resultado } = await escanear(`3*${GTIN_ARROZ}`);
    expect([lido.quantidade, um(resultado).produto_id]).toEqual(['3', 1]);
  });

  it('a code shared by several variations offers the active ones', async () => {
    const r = await servico.buscar(GTIN_CAMISA, VAREJO);
    expect(r.tipo).toBe('varios');
    if (r.tipo !== 'varios') return;
    expect(r.produtos.map((p) => [p.grade_id, p.grade, p.saldo])).toEqual([
      [31, 'G · AZUL', '4'],
      [32, 'P · AZUL', '0'],
      [33, 'M · AZUL', '4'],
    ]);
  });

  it("a variation's own code keeps only that variation", async () => {
    expect(um(await servico.buscar(GTIN_CAMISA_M, VAREJO))).toMatchObject({ produto_id: 3, grade_id: 33, gtin: GTIN_CAMISA_M, referencia: 'REF-3' });
  });

  it.each([
    // weight label: product 12345, 1.500 kg
    [com('212345001500'), 12345, '1.5'],
    [`2*${com('212345001500')}`, 12345, '3'],
    ['80001237', 123, '1'], // internal label of product 123
    ['123', 123, '1'],
    ['X9', 123, '1'], // previous code
    ['0123', 124, '1'], // leading zero: never a product id, still a previous code
  ])('%s finds product %i, quantity %s', async (entrada, produto, quantidade) => {
    const { lido, resultado } = await escanear(entrada);
    expect([um(resultado).produto_id, lido.quantidade]).toEqual([produto, quantidade]);
  });

  it('an internal variation label finds that variation', async () => {
    expect(um(await servico.buscar('90000330', VAREJO))).toMatchObject({ produto_id: 3, grade_id: 33 });
  });

  it.each([
    ['999', 'nenhum', 'Produto não encontrado: 999'],
    ['-3*123', 'nenhum', 'Produto não encontrado: -3*123'],
    [GTIN_INATIVO, 'foraDeVenda', '4 PRODUTO INATIVO está INATIVO no cadastro — não pode ser vendido.'],
    ['4', 'foraDeVenda', '4 PRODUTO INATIVO está INATIVO no cadastro — não pode ser vendido.'],
    [GTIN_FORA, 'foraDeVenda', '5 SO PARA E-COMMERCE não está liberado para venda no cadastro ("Permitido para venda" desmarcado).'],
  ])('%s is refused: %s', async (codigo, tipo, mensagem) => {
    const r = await servico.buscar(codigo, VAREJO);
    expect(r.tipo).toBe(tipo);
    if (r.tipo === 'nenhum' || r.tipo === 'foraDeVenda') expect(r.erro.message).toBe(mensagem);
  });

  it('by-value labels: quantity from the price, or the label message for a product without price', async () => {
    db.prepare("UPDATE parametros_venda SET codigo_balanca = '2CCCCCTTTTTTD'").run();
    servico.recarregar();
    const banana = await escanear(com('212345001198'));
    expect(banana.lido.totalEtiqueta).toBe('11.98');
    expect(servico.quantidadeDoItem(um(banana.resultado), banana.lido.quantidade, banana.lido.totalEtiqueta)).toBe('2');
    const queijo = await escanear(com('200006001234'));
    const p = um(queijo.resultado);
    // A product without price is still found (the sale adds it with a warning) but a
    // by-value label cannot tell its quantity.
    expect([p.produto_id, p.valor]).toEqual([6, null]);
    expect(() => servico.quantidadeDoItem(p, queijo.lido.quantidade, queijo.lido.totalEtiqueta)).toThrow(
      'A etiqueta da balança traz o VALOR, e este produto está sem preço — não dá para calcular a quantidade.',
    );
  });

  it('the scale mask is cached until reloaded', async () => {
    await servico.interpretar('1');
    db.prepare("UPDATE parametros_venda SET codigo_balanca = 'X'").run();
    expect((await servico.interpretar(com('212345001500'))).codigo).toBe('12345');
    servico.recarregar();
    expect((await servico.interpretar(com('212345001500'))).codigo).toBe(com('212345001500'));
  });

  it('the chosen variation at the table, or nothing for an inactive one', async () => {
    expect(await servico.escolhido(3, 32, VAREJO)).toMatchObject({ grade_id: 32, grade: 'P · AZUL', valor: '79.9' });
    expect(await servico.escolhido(3, 34, VAREJO)).toBeNull();
  });

  it('club price only for club products, and the terminal wholesale table', async () => {
    const cerveja = um(await servico.buscar('124', VAREJO));
    // the whole-store cashback campaign excludes the beer
    expect(cerveja.precoTabela).toMatchObject({ clube: '3.99', cashback: '5', promocoes: [] });
    db.prepare('UPDATE produtos SET clube_desconto = 0 WHERE id = 124').run();
    expect(um(await servico.buscar('124', VAREJO)).precoTabela.clube).toBeNull();
  });

  it('without synchronised tables the lookup finds nothing instead of failing', async () => {
    const vazio = new Database(':memory:');
    const s = criarServicoDeProdutos({ select: selecionarDe(vazio), terminal: () => terminal });
    expect((await s.buscar(GTIN_ARROZ, VAREJO)).tipo).toBe('nenhum');
    expect((await s.interpretar(com('212345001500'))).quantidade).toBe('1');
  });

  it('a scan by barcode is an indexed query, not a table scan', () => {
    const plano = db.prepare(`EXPLAIN QUERY PLAN ${SQL_POR_GTIN}`).all({ 1: EMPRESA, 2: VAREJO, 3: ATACADO, 4: LOJA, 5: GTIN_ARROZ }) as Array<{ detail: string }>;
    const varreduras = plano.map((p) => p.detail).filter((d) => /^SCAN /.test(d) && !/USING/.test(d));
    expect(varreduras).toEqual([]);
  });
});

describe('local product search', () => {
  const ctx = { empresaId: EMPRESA, tabelaId: VAREJO, armazenamentoId: LOJA };
  const busca = (c: Parameters<typeof pesquisarProdutos>[1], pagina = { limite: 1000, pagina: 0 }) =>
    pesquisarProdutos(select, c, ctx, pagina).then((r) => r.map((l) => [l.id, l.grade_item1]));

  it.each<[string, Parameters<typeof pesquisarProdutos>[1], Array<[number, string | null]>]>([
    ['words in order, any case, anything between', { descricao: 'camisa azul' }, [[123, null], [3, 'G'], [3, 'M'], [3, 'P']]],
    ['exact: starts with the text', { descricao: 'camisa azul', exata: true }, [[123, null]]],
    ['words out of order find nothing', { descricao: 'azul camisa' }, []],
    ['a product id', { id: '123' }, [[123, null]]],
    ['a leading zero is a previous code only', { id: '0123' }, [[124, null]]],
    ['the code criterion ignores the others', { id: '123', descricao: 'arroz' }, [[123, null]]],
    ["a variation's GTIN", { gtin: GTIN_CAMISA_M }, [[3, 'M']]],
    ['brand', { marca: 'nat', descricao: 'arroz' }, [[1, null]]],
    ['without price in the table: not found', { descricao: 'queijo' }, []],
    ['inactive only on request', { descricao: 'inativo' }, []],
  ])('%s', async (_n, criterios, esperado) => {
    expect(await busca(criterios)).toEqual(esperado);
  });

  it('needs a price table and a stock location; pages by limit', async () => {
    expect(await pesquisarProdutos(select, { descricao: 'camisa' }, { ...ctx, tabelaId: null }, { limite: 10, pagina: 0 })).toEqual([]);
    expect(await pesquisarProdutos(select, { descricao: 'camisa' }, { ...ctx, armazenamentoId: null }, { limite: 10, pagina: 0 })).toEqual([]);
    expect(await busca({ descricao: 'camisa' }, { limite: 2, pagina: 1 })).toEqual([[3, 'M'], [3, 'P']]);
    const s = await sugestoesDeProdutos(select, 'a', ctx);
    expect(s.length).toBeLessThanOrEqual(8);
    expect(s.map((l) => [l.id, l.grade_item1])).toEqual((await busca({ descricao: 'a' })).slice(0, 8));
    expect(s[0]).toMatchObject({ valor: '25.9000000', tabela: 'VAREJO', armazenamento: 'LOJA CENTRO', saldo_gerencial: '10', marca: 'NATIVA', unidade: 'UN' });
  });

  it('suggestions give the same first 8 rows as the dialog, also with shared descriptions', async () => {
    const ins = db.prepare('INSERT INTO produtos (id, descricao, ativo, permitido_venda) VALUES (?, ?, 1, 1)');
    for (let i = 0; i < 12; i++) {
      const id = 500 + i;
      // ids 500..511; 505..509 share one description, so the 8th product ties with later ones
      ins.run(id, i >= 5 && i <= 9 ? 'LUVA MESMA' : `LUVA ${String.fromCharCode(65 + i)}`);
      db.prepare('INSERT INTO produtos_empresa (id, produto_id, empresa_id) VALUES (?, ?, 1)').run(id, id);
      db.prepare("INSERT INTO produtos_preco_venda (id, produtos_empresa_id, produto_id, tabela_id, valor) VALUES (?, ?, ?, 1, '9')").run(id, id, id);
      db.prepare("INSERT INTO produtos_estoque (id, produto_id, armazenamento_id, saldo_gerencial) VALUES (?, ?, 1, '1')").run(id, id);
    }
    // the shared-description products have variations; the last one's item (G) sorts before the others' (P)
    for (let id = 505; id <= 509; id++)
      db.prepare('INSERT INTO produtos_gradeamento (id, produto_id, grade_item1_id, ativo) VALUES (?, ?, ?, 1)').run(id + 100, id, id === 509 ? 3 : 1);
    const dialogo = (await busca({ descricao: 'luva' })).slice(0, 8);
    const sugeridas = (await sugestoesDeProdutos(select, 'luva', ctx)).map((l) => [l.id, l.grade_item1]);
    expect(sugeridas).toEqual(dialogo);
    expect(sugeridas.map((x) => x[0])).toContain(509);
  });
});

describe('fiscal sources', () => {
  it('reads the operation, single active NCM rules and the company defaults, and computes a line', async () => {
    const f = await lerFontesFiscais(select, 1, EMPRESA);
    expect([f.regras.map((r) => r.id), f.regimeId, f.operacao?.operacao, f.padroes?.cfop_estadual]).toEqual([[1], 3, 'venda', '5102']);
    const calc = await prepararImpostosDaVenda(select, 1, EMPRESA);
    // beer under its NCM rule: no own ICMS, ST base 4.50 + 70 % = 7.65, 25 % = 1.91
    expect(calc.calcular({ quantidade: '1', valor_unitario: '4.5', valor_final: '4.5', sub_desconto: '0', ncm: '22030000' })).toMatchObject({
      cst_icms: '60',
      cfop: '5405',
      bc_icms_st: '7.65',
      vl_icms_st: '1.91',
      vl_pis: '0.07',
    });
  });

  it('missing tables leave empty sources', async () => {
    const vazio = new Database(':memory:');
    criarTabelas(vazio, ['empresa']);
    const f = await lerFontesFiscais(selecionarDe(vazio), 1, EMPRESA);
    expect(f).toEqual({ operacao: null, regras: [], excecoes: [], padroes: null, regimeId: null });
  });
});

describe('extra local indexes', () => {
  it('creates what is missing once, and respects an equivalent server index', async () => {
    const novo = new Database(':memory:');
    criarTabelas(novo, ['produtos', 'produtos_gradeamento']);
    novo.exec('CREATE INDEX produtos_gtin_idx ON produtos (gtin)');
    novo.exec("CREATE INDEX produtos_gradeamento_gtin_grade_idx ON produtos_gradeamento (gtin_grade) WHERE gtin_grade <> ''");
    const s = selecionarDe(novo);
    const primeira = await criarIndicesDeProdutos(s, executarDe(novo));
    expect(primeira.criados).toEqual([
      'idx_busca_produtos_codigo_anterior',
      'idx_busca_produtos_descricao',
      'idx_busca_produtos_descricao_nocase',
      'idx_busca_gradeamento_gtin',
      'idx_busca_gradeamento_gtin_grade',
      'idx_busca_gradeamento_produto',
    ]);
    expect(primeira.pulados).toContain('idx_busca_preco_venda');
    expect((await criarIndicesDeProdutos(s, executarDe(novo))).criados).toEqual([]);
    // the NOCASE index serves the exact (prefix) description search
    const plano = novo.prepare("EXPLAIN QUERY PLAN SELECT id FROM produtos WHERE descricao LIKE 'CAMISA AZUL%'").all() as Array<{ detail: string }>;
    expect(plano.map((p) => p.detail).join()).toMatch(/idx_busca_produtos_descricao_nocase/);
  });
});
