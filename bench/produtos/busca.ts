// Benchmark of the product lookup on a generated local database.
//
//   standins/erp/node_modules/.bin/tsx bench/produtos/busca.ts [products=500000]
//
// Builds a SQLite file in a temporary folder with the terminal's product tables
// (the stand-in ERP's catalogue, the server's indexes as the terminal translates
// them, plus the lookup's own indexes), then prints:
//   - code-field resolution (read the field, barcode → priced row with campaigns,
//     tax sources read and the line's taxes computed): p50 / p99 over 10 000 scans;
//   - description search: counter suggestions (8 rows) and the search dialog
//     (1000-row page), contains and starts-with, p50 / p99.
// Figures are printed, never checked.
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { TABELAS } from '../../standins/erp/src/schema';
import { criarTabelas, executarDe, selecionarDe } from '../../webui/src/selling/produtos/__testes__/fixtura';
import { criarServicoDeProdutos } from '../../webui/src/selling/produtos/busca';
import { prepararImpostosDaVenda } from '../../webui/src/selling/produtos/fontesFiscais';
import { criarIndicesDeProdutos } from '../../webui/src/selling/produtos/indices';
import { digitoGtin } from '../../webui/src/selling/produtos/leituraCodigo';
import { pesquisarProdutos, sugestoesDeProdutos } from '../../webui/src/selling/produtos/pesquisa';

const exigir = createRequire(new URL('../../webui/package.json', import.meta.url));
const Database = exigir('better-sqlite3') as typeof import('better-sqlite3');

const N = Number(process.argv[2] ?? 500_000);
const SCANS = 10_000;
const BUSCAS = 300;

let semente = 20260310;
const aleatorio = () => {
  semente = (semente * 1103515245 + 12345) >>> 0;
  return semente / 2 ** 32;
};
const escolher = <T>(l: readonly T[]) => l[Math.floor(aleatorio() * l.length)];

const NOMES = ['ARROZ', 'FEIJAO', 'MACARRAO', 'OLEO', 'ACUCAR', 'CAFE', 'FARINHA', 'MOLHO', 'SARDINHA', 'BISCOITO', 'LEITE', 'REFRIGERANTE', 'SUCO', 'AGUA', 'CERVEJA', 'DETERGENTE', 'SABAO', 'AMACIANTE', 'SHAMPOO', 'SABONETE', 'CAMISETA', 'CAMISA', 'CALCA', 'BLUSA', 'BERMUDA', 'VESTIDO', 'TENIS', 'SANDALIA', 'BOTA', 'BOLSA', 'CINTO', 'BONE'];
const ADJ = ['TIPO 1', 'INTEGRAL', 'LIGHT', 'ZERO', 'TRADICIONAL', 'GOLA V', 'SLIM', 'BASICA', 'ESTAMPADA', 'LISA', 'AZUL', 'PRETO', 'BRANCO', 'VERDE', 'CINZA', 'PREMIUM', 'FAMILIA', 'KIDS'];
const MARCAS = ['NATIVA', 'BOM DIA', 'SUL FRESCO', 'CAMPO VERDE', 'PRIMAVERA', 'URBAN STYLE', 'PASSO FIRME', 'CASA LIMPA', 'VIDA PURA', 'ESTRELA'];
const TAMANHOS = ['P', 'M', 'G', 'GG'];

const pasta = mkdtempSync(join(tmpdir(), 'bench-produtos-'));
const db = new Database(join(pasta, 'data.db'));
db.pragma('journal_mode = WAL');

function gerar() {
  criarTabelas(db);
  // The server's indexes, as the terminal's schema builder creates them.
  for (const t of TABELAS)
    for (const i of t.indices) {
      if (i.expressao || i.colunas.length === 0) continue;
      const onde = i.onde ? ` WHERE ${i.onde.replace(/::text/g, '').replace(/\btrue\b/g, '1').replace(/''\s*$/, "''")}` : '';
      db.exec(`CREATE ${i.unico ? 'UNIQUE ' : ''}INDEX IF NOT EXISTS "${i.nome}" ON "${t.nome}" (${i.colunas.map((c) => `"${c}"`).join(', ')})${onde}`);
    }
  const ins = (sql: string) => db.prepare(sql);
  const pInsert = ins(`INSERT INTO produtos (id, descricao, referencia, gtin, codigo_anterior, tipo_produto, grupo_id, marca_id, unidade_id, ncm_id, origemmercadoria,
    clube_desconto, cashback, cashback_permitido, ignorar_campanhas, requisitar_referencia, permitido_venda, ativo) VALUES (?, ?, ?, ?, ?, 'P', 1, ?, 1, ?, 0, ?, '0', 1, 0, 0, 1, 1)`);
  const peInsert = ins('INSERT INTO produtos_empresa (id, produto_id, empresa_id, preco_custo_id, ativo) VALUES (?, ?, 1, ?, 1)');
  const pcInsert = ins('INSERT INTO produtos_preco_custo (id, produto_id, empresa_id, custo_markup) VALUES (?, ?, 1, ?)');
  const pvInsert = ins('INSERT INTO produtos_preco_venda (id, produtos_empresa_id, produto_id, tabela_id, valor, permitir_desconto, acima_de, valor_acima, clube, ativo) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, 1)');
  const esInsert = ins("INSERT INTO produtos_estoque (id, produto_id, armazenamento_id, saldo_gerencial, saldo_contabil) VALUES (?, ?, 1, ?, ?)");
  const gInsert = ins('INSERT INTO produtos_gradeamento (id, produto_id, grade_item1_id, grade_item2_id, gtin, gtin_grade, ativo) VALUES (?, ?, ?, NULL, ?, ?, 1)');
  const egInsert = ins('INSERT INTO produtos_estoque_grade (id, produto_id, grade_id, armazenamento_id, saldo_gerencial, saldo_contabil) VALUES (?, ?, ?, 1, ?, ?)');
  const piInsert = ins('INSERT INTO promocao_itens (id, promocao_id, produto_id, grade_id, ativo) VALUES (?, ?, ?, NULL, 1)');
  db.transaction(() => {
    db.exec(`INSERT INTO empresa (id, regime_id, parametros_fiscal_id, ativo) VALUES (1, 3, 1, 1);
      INSERT INTO parametros_fiscal (id, empresa_id, regime_id, csosn, cst_icms, aliq_icms, cst_pis, aliq_pis, cst_cofins, aliq_cofins, cst_ipi, aliq_ipi, cfop_estadual, cfop_interestadual)
        VALUES (1, 1, 3, '102', '00', '18', '01', '1.65', '01', '7.6', '53', '0', '5102', '6102');
      INSERT INTO parametros_venda (id, empresa_id, codigo_balanca, cashback_ativo, cashback_aliquota) VALUES (1, 1, '2CCCCCPPPPPPD', 1, '2');
      INSERT INTO coi (id, operacao, destino_operacao, aplicar_coi, ativo) VALUES (1, 'venda', 'interna', 0, 1);
      INSERT INTO tabela_preco (id, empresa_id, descricao, ativo) VALUES (1, 1, 'VAREJO', 1), (2, 1, 'ATACADO', 1);
      INSERT INTO produtos_armazenamento (id, empresa_id, descricao, ativo) VALUES (1, 1, 'LOJA', 1);
      INSERT INTO produtos_unidades (id, sigla, tipovalor, ativo) VALUES (1, 'UN', 'I', 1);
      INSERT INTO produtos_grades_itens (id, descricao, ativo) VALUES (1, 'P', 1), (2, 'M', 1), (3, 'G', 1), (4, 'GG', 1);`);
    MARCAS.forEach((m, i) => db.prepare('INSERT INTO produtos_marcas (id, descricao, ativo) VALUES (?, ?, 1)').run(i + 1, m));
    for (let r = 0; r < 200; r++) db.prepare('INSERT INTO regra_ncm (id, ncm, regra, unica, ativo) VALUES (?, ?, ?, 1, 1)').run(r + 1, String(22030000 + r), JSON.stringify({ icms_cst: '60', icms_st_mva: '70', icms_st_icms_uf_destino: '25', cfop_interno: '5405' }));
    const hoje = new Date().toISOString().slice(0, 10);
    for (let c = 1; c <= 20; c++) {
      const dados = { versao: 2, beneficio: 'preco', regra: c % 2 ? { tipo: 'percentual', percentual: 10 } : { tipo: 'leve_pague', pares: [{ leve: 3, pague: 2 }] }, vigencia: { tipo: 'sem_fim', inicio: hoje }, abrangencia: { tipo: 'itens' } };
      db.prepare('INSERT INTO promocao (id, descricao, versao, dados, ativo) VALUES (?, ?, 2, ?, 1)').run(c, `CAMPANHA ${c}`, JSON.stringify(dados));
      db.prepare('INSERT INTO promocao_tabelas (id, promocao_id, tabela_id, ativo) VALUES (?, ?, 1, 1)').run(c, c);
      db.prepare('INSERT INTO promocao_empresas (id, promocao_id, empresa_id, ativo) VALUES (?, ?, 1, 1)').run(c, c);
    }
  })();
  let g = 1;
  let pv = 1;
  let pi = 1;
  const lote = 20_000;
  for (let inicio = 1; inicio <= N; inicio += lote) {
    db.transaction(() => {
      for (let id = inicio; id < Math.min(inicio + lote, N + 1); id++) {
        const descricao = `${escolher(NOMES)} ${escolher(ADJ)} ${escolher(MARCAS)} ${id}`;
        const variacoes = id % 10 === 0;
        const corpo = `789${String(id).padStart(9, '0')}`;
        const ncm = id % 50 === 0 ? String(22030000 + (id % 200)) : '21069090';
        pInsert.run(id, descricao, variacoes ? `REF-${id}` : null, variacoes ? null : corpo + digitoGtin(corpo), id % 7 === 0 ? `A${id}` : null, 1 + (id % MARCAS.length), ncm, id % 9 === 0 ? 1 : 0);
        peInsert.run(id, id, id);
        const valor = (1 + aleatorio() * 300).toFixed(2);
        pcInsert.run(id, id, (Number(valor) * 0.6).toFixed(7));
        pvInsert.run(pv++, id, id, 1, valor, id % 23 === 0 ? '6' : null, id % 23 === 0 ? (Number(valor) * 0.92).toFixed(7) : null, id % 9 === 0 ? (Number(valor) * 0.9).toFixed(7) : null);
        pvInsert.run(pv++, id, id, 2, (Number(valor) * 0.9).toFixed(7), null, null, null);
        esInsert.run(id, id, String(Math.floor(aleatorio() * 100)), '10');
        if (variacoes)
          for (let t = 0; t < TAMANHOS.length; t++) {
            const gc = `780${String(g).padStart(9, '0')}`;
            const gtin = gc + digitoGtin(gc);
            gInsert.run(g, id, t + 1, gtin, gtin);
            egInsert.run(g, id, g, String(Math.floor(aleatorio() * 10)), '5');
            g++;
          }
        if (id % 20 === 0) piInsert.run(pi++, 1 + (id % 20 === 0 ? (id / 20) % 20 : 0), id);
      }
    })();
    process.stderr.write(`\rgerando produtos: ${Math.min(inicio + lote - 1, N)} / ${N}`);
  }
  process.stderr.write('\n');
  db.exec('ANALYZE');
}

function percentis(ms: number[]) {
  const s = [...ms].sort((a, b) => a - b);
  const p = (x: number) => s[Math.min(s.length - 1, Math.floor((x / 100) * s.length))];
  return `p50 ${p(50).toFixed(3)} ms  p99 ${p(99).toFixed(3)} ms  max ${s.at(-1)!.toFixed(3)} ms  (n=${s.length})`;
}

async function main() {
  const t0 = performance.now();
  gerar();
  const select = selecionarDe(db);
  const indices = await criarIndicesDeProdutos(select, executarDe(db));
  console.log(`base: ${N} produtos gerados em ${((performance.now() - t0) / 1000).toFixed(1)} s; índices da busca criados: ${indices.criados.join(', ') || 'nenhum'}`);
  select.consultas.length = 0;
  (select as { consultas: string[] }).consultas = { push: () => 0, length: 0 } as unknown as string[];

  const terminal = { empresaId: 1, armazenamentoId: 1, tabelaId: 1, tabelaAtacadoId: 2 };
  const servico = criarServicoDeProdutos({ select, terminal: () => terminal });
  const codigos = db.prepare('SELECT gtin FROM produtos WHERE gtin IS NOT NULL UNION ALL SELECT gtin FROM produtos_gradeamento').pluck().all() as string[];

  // warm-up
  for (let i = 0; i < 200; i++) await servico.buscar(escolher(codigos), 1);

  const tempos: number[] = [];
  let encontrados = 0;
  for (let i = 0; i < SCANS; i++) {
    const entrada = i % 10 === 0 ? `3*${escolher(codigos)}` : escolher(codigos);
    const a = performance.now();
    const lido = await servico.interpretar(entrada);
    const r = await servico.buscar(lido.codigo, 1);
    if (r.tipo === 'um') {
      const impostos = await prepararImpostosDaVenda(select, 1, 1);
      const p = r.produto;
      impostos.calcular({ quantidade: lido.quantidade, valor_unitario: p.valor, valor_final: p.valor, sub_desconto: '0', ncm: p.ncm, custo_unitario: p.custo_unitario });
      encontrados++;
    }
    tempos.push(performance.now() - a);
  }
  console.log(`leitura do código (código de barras → linha com preço, campanhas e impostos): ${percentis(tempos)}; ${encontrados} achados`);

  const ctx = { empresaId: 1, tabelaId: 1, armazenamentoId: 1 };
  const termos = () => (aleatorio() < 0.5 ? escolher(NOMES) : `${escolher(NOMES)} ${escolher(ADJ)}`).toLowerCase();
  const medir = async (nome: string, f: (t: string) => Promise<unknown>) => {
    const ts: number[] = [];
    for (let i = 0; i < BUSCAS; i++) {
      const t = termos();
      const a = performance.now();
      await f(t);
      ts.push(performance.now() - a);
    }
    console.log(`${nome}: ${percentis(ts)}`);
  };
  await medir('sugestões por descrição (8 linhas, contém as palavras)', (t) => sugestoesDeProdutos(select, t, ctx));
  await medir('busca do diálogo (página de 1000, contém as palavras)', (t) => pesquisarProdutos(select, { descricao: t }, ctx, { limite: 1000, pagina: 0 }));
  await medir('busca do diálogo (página de 1000, começa com)', (t) => pesquisarProdutos(select, { descricao: t, exata: true }, ctx, { limite: 1000, pagina: 0 }));
  await medir('busca por palavra rara (8 linhas, contém; varre a tabela)', () => sugestoesDeProdutos(select, `zzz${Math.floor(aleatorio() * 1000)}`, ctx));
  db.close();
  rmSync(pasta, { recursive: true, force: true });
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
