// Benchmark of the product lookup on a generated local database (better-sqlite3).
//
//   standins/erp/node_modules/.bin/tsx bench/produtos/busca.ts [products=500000] [--base <file>]
//
// Builds a SQLite file (in a temporary folder, or kept in <file> for the next run) with the
// terminal's product tables (the stand-in ERP's catalogue, the server's indexes as the
// terminal translates them), creates the lookup's own indexes as the terminal does after
// building its schema, then prints:
//   - code-field resolution (read the field, barcode → priced row with campaigns,
//     tax sources read and the line's taxes computed): p50 / p99 over 10 000 scans;
//   - description search: counter suggestions (8 rows) and the search dialog
//     (1000-row page), contains and starts-with, a rare word, a short word, the
//     dialog opened without criteria, p50 / p99;
//   - how many searches gave the same rows as the plain query (the reference);
//   - what the triggers that keep the text index in step cost a download.
// Figures are printed, never checked.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { executarDe, selecionarDe } from '../../webui/src/selling/produtos/__testes__/fixtura';
import { criarServicoDeProdutos } from '../../webui/src/selling/produtos/busca';
import { prepararImpostosDaVenda } from '../../webui/src/selling/produtos/fontesFiscais';
import { criarIndicesDeProdutos } from '../../webui/src/selling/produtos/indices';
import { pesquisarProdutos, sqlDePesquisa, sugestoesDeProdutos, type CriteriosDePesquisa } from '../../webui/src/selling/produtos/pesquisa';
import { percentis } from '../tempos';
import { abrirLoja, ADJ, NOMES, sorteio, TERMINAL } from './gerador';

const args = process.argv.slice(2);
const iBase = args.indexOf('--base');
const arquivoBase = iBase >= 0 ? args[iBase + 1] : undefined;
const N = Number(args.find((a, i) => /^\d+$/.test(a) && (iBase < 0 || i !== iBase + 1)) ?? 500_000);
const SCANS = 10_000;
const BUSCAS = Number(process.env.BENCH_BUSCAS ?? 300);

const { aleatorio, escolher } = sorteio(7);

async function main() {
  const pasta = arquivoBase ? undefined : mkdtempSync(join(tmpdir(), 'bench-produtos-'));
  const t0 = performance.now();
  const { db, gerada } = abrirLoja(arquivoBase ?? join(pasta!, 'data.db'), N, (s) => process.stderr.write(s));
  console.log(`base: ${N} produtos ${gerada ? `gerados em ${((performance.now() - t0) / 1000).toFixed(1)} s` : 'reaproveitados'}`);
  const select = selecionarDe(db);
  // the recorded statements are not needed here
  (select as { consultas: string[] }).consultas = { push: () => 0, length: 0 } as unknown as string[];

  const t1 = performance.now();
  const indices = await criarIndicesDeProdutos(select, executarDe(db));
  console.log(
    `índices da busca: ${((performance.now() - t1) / 1000).toFixed(1)} s; criados: ${indices.criados.join(', ') || 'nenhum'}; ` +
      `índice de texto: ${indices.texto ?? '—'}`,
  );

  const terminal = TERMINAL;
  const servico = criarServicoDeProdutos({ select, terminal: () => terminal });
  const codigos = db.prepare('SELECT gtin FROM produtos WHERE gtin IS NOT NULL AND ativo = 1 UNION ALL SELECT gtin FROM produtos_gradeamento').pluck().all() as string[];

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
  const medir = async (nome: string, gerarTermo: () => string, f: (t: string) => Promise<unknown>) => {
    const ts: number[] = [];
    for (let i = 0; i < BUSCAS; i++) {
      const t = gerarTermo();
      const a = performance.now();
      await f(t);
      ts.push(performance.now() - a);
    }
    console.log(`${nome}: ${percentis(ts)}`);
  };
  const pagina = { limite: 1000, pagina: 0 };
  await medir('sugestões por descrição (8 linhas, contém as palavras)', termos, (t) => sugestoesDeProdutos(select, t, ctx));
  await medir('busca do diálogo (página de 1000, contém as palavras)', termos, (t) => pesquisarProdutos(select, { descricao: t }, ctx, pagina));
  await medir('busca do diálogo (página de 1000, começa com)', termos, (t) => pesquisarProdutos(select, { descricao: t, exata: true }, ctx, pagina));
  await medir('busca do diálogo (segunda página, contém)', termos, (t) => pesquisarProdutos(select, { descricao: t }, ctx, { limite: 1000, pagina: 1 }));
  const rara = () => `zzz${Math.floor(aleatorio() * 1000)}`;
  await medir('palavra rara (8 linhas, contém)', rara, (t) => sugestoesDeProdutos(select, t, ctx));
  await medir('palavra rara (diálogo, começa com)', () => `${escolher(NOMES)} zz`.toLowerCase(), (t) => pesquisarProdutos(select, { descricao: t, exata: true }, ctx, pagina));
  await medir('id na descrição (8 linhas, contém: "camisa 12345")', () => `${escolher(NOMES)} ${Math.floor(aleatorio() * N)}`.toLowerCase(), (t) => sugestoesDeProdutos(select, t, ctx));
  await medir('duas letras (8 linhas, contém: sem trigrama)', () => escolher(['ca', 'zu', 'ei', 'xq', 'oo']), (t) => sugestoesDeProdutos(select, t, ctx));
  await medir('diálogo aberto sem filtro (página de 1000)', () => '', () => pesquisarProdutos(select, {}, ctx, pagina));
  await medir('diálogo por marca (página de 1000)', () => 'vida', (t) => pesquisarProdutos(select, { marca: t }, ctx, pagina));

  // The same rows as the plain query, which walks no index of its own (the reference).
  const referencia = async (c: CriteriosDePesquisa, pg: { limite: number; pagina: number }) => {
    const { sql, valores } = sqlDePesquisa(c, ctx, pg);
    return (await select(sql, valores)).map((l) => `${l.id}/${l.grade_id}`).join(',');
  };
  let iguais = 0;
  const casos: Array<[CriteriosDePesquisa, { limite: number; pagina: number }]> = [];
  for (let i = 0; i < 40; i++) casos.push([{ descricao: termos(), exata: i % 2 === 1 }, { limite: 1000, pagina: i % 3 === 0 ? 1 : 0 }]);
  for (let i = 0; i < 20; i++) casos.push([{ descricao: i % 2 ? rara() : `${escolher(NOMES)} ${Math.floor(aleatorio() * N)}` }, { limite: 8, pagina: 0 }]);
  casos.push([{ descricao: 'camisa azul', marca: 'nat' }, pagina], [{ descricao: 'Lisa' }, pagina], [{ descricao: 'cAmIsA aZ', exata: true }, pagina], [{ descricao: 'a_u' }, pagina]);
  for (const [c, pg] of casos) {
    const rapida = (await pesquisarProdutos(select, c, ctx, pg)).map((l) => `${l.id}/${l.grade_id}`).join(',');
    if (rapida === (await referencia(c, pg))) iguais++;
    else console.log(`  diferente: ${JSON.stringify(c)} ${JSON.stringify(pg)}`);
  }
  console.log(`conferência com a consulta simples: ${iguais} de ${casos.length} buscas com as mesmas linhas na mesma ordem`);

  // A download touching 10 000 products: upserts as the download script writes them.
  const ids = Array.from({ length: 10_000 }, () => 1 + Math.floor(aleatorio() * N));
  const upsert = db.prepare(
    `INSERT INTO produtos (id, descricao, ativo, permitido_venda) VALUES (?, ?, 1, 1)
     ON CONFLICT ("id") DO UPDATE SET descricao = excluded.descricao, ativo = excluded.ativo, permitido_venda = excluded.permitido_venda`,
  );
  // both rolled back, so that a kept file stays as generated
  db.exec('BEGIN');
  const t2 = performance.now();
  for (const id of ids) upsert.run(id, `${escolher(NOMES)} ${escolher(ADJ)} RENOMEADO ${id}`);
  const comTexto = performance.now() - t2;
  db.exec('ROLLBACK');
  db.exec('BEGIN');
  const mesmo = db.prepare('UPDATE produtos SET ativo = ativo WHERE id = ?');
  const t3 = performance.now();
  for (const id of ids) mesmo.run(id);
  const semTexto = performance.now() - t3;
  db.exec('ROLLBACK');
  console.log(
    `download de 10 000 produtos com descrição nova (gatilhos do índice de texto): ${comTexto.toFixed(0)} ms; ` +
      `sem mudar a descrição: ${semTexto.toFixed(0)} ms`,
  );
  db.close();
  if (pasta) rmSync(pasta, { recursive: true, force: true });
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
