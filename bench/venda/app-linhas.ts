// Benchmark of the sale screen itself: from the Enter of a scanned code to the new line on
// screen, in Chromium, against zelvio-pdv in serve mode and the stand-in ERP's demo store
// grown to a large catalogue.
//
//   standins/erp/node_modules/.bin/tsx bench/venda/app-linhas.ts [products=500000] [--base <file>]
//
// The terminal is registered and logged in as in the end-to-end tests; then the generated
// store (bench/produtos/gerador.ts, kept in <file> when given) replaces the demo catalogue
// in the terminal's own database, and the sale screen is opened again so that nothing of
// the small catalogue stays in memory. 200 distinct products are scanned into one sale
// (cashier layout); the page itself times each one: Enter pressed in the code field →
// the new line in the document → the next animation frame (the line painted).
// Figures are printed, never checked.
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { iniciarAmbiente, type Ambiente } from '../../tests/e2e/apoio/ambiente.ts';
import { esperarRota } from '../../tests/e2e/apoio/pagina.ts';
import { chamar, entrarNoPdv, hostSql, paginaLogada } from '../../tests/e2e/apoio/sessao.ts';
import { cronometroNaPagina, esperarMedidas, medidasDaPagina, percentis, resumirPerfil } from '../tempos';
import { criarIndicesDeProdutos } from '../../webui/src/selling/produtos/indices';
import { executarDe, selecionarDe } from '../../webui/src/selling/produtos/__testes__/fixtura';
import { INDICE_DE_TEXTO } from '../../webui/src/selling/produtos/pesquisa';
import { abrirLoja, Database, sorteio } from '../produtos/gerador';

const args = process.argv.slice(2);
const iBase = args.indexOf('--base');
const N = Number(args.find((a, i) => /^\d+$/.test(a) && (iBase < 0 || i !== iBase + 1)) ?? 500_000);
const arquivoBase = iBase >= 0 ? resolve(args[iBase + 1]) : join(tmpdir(), `zelvio-bench-loja-${N}.db`);
const SCANS = Number(process.env.BENCH_SCANS ?? 200);

// The catalogue tables the generated store fills; the rest of the demo store stays.
const TABELAS = [
  'produtos', 'produtos_empresa', 'produtos_preco_custo', 'produtos_preco_venda', 'produtos_estoque',
  'produtos_gradeamento', 'produtos_estoque_grade', 'promocao', 'promocao_itens', 'promocao_tabelas',
  'promocao_empresas', 'regra_ncm',
];

/** Puts the generated catalogue in place of the demo one, in the terminal's database. */
function trocarCatalogo(arquivoDb: string, armazenamentoId: number): void {
  const db = new Database(arquivoDb);
  db.pragma('busy_timeout = 30000');
  db.prepare('ATTACH DATABASE ? AS loja').run(arquivoBase);
  const colunas = (esquema: string, t: string) =>
    (db.prepare(`SELECT name FROM ${esquema}.pragma_table_info(?)`).all(t) as { name: string }[]).map((c) => c.name);
  // The text index is built again afterwards; its triggers would only slow the copy down.
  for (const g of INDICE_DE_TEXTO.gatilhos) db.exec(`DROP TRIGGER IF EXISTS "${g}"`);
  db.transaction(() => {
    for (const t of TABELAS) {
      const daLoja = new Set(colunas('loja', t));
      const comuns = colunas('main', t).filter((c) => daLoja.has(c));
      if (comuns.length === 0) continue;
      const lista = comuns.map((c) => `"${c}"`).join(', ');
      db.exec(`DELETE FROM main."${t}"; INSERT INTO main."${t}" (${lista}) SELECT ${lista} FROM loja."${t}"`);
    }
    db.prepare('UPDATE produtos_estoque SET armazenamento_id = ?').run(armazenamentoId);
    db.prepare('UPDATE produtos_estoque_grade SET armazenamento_id = ?').run(armazenamentoId);
  })();
  db.exec('DETACH DATABASE loja');
  db.close();
}

/** What the terminal does after a download: the lookup's indexes and the text index, here built at once. */
async function indicesDaBusca(arquivoDb: string): Promise<string> {
  const db = new Database(arquivoDb);
  db.pragma('busy_timeout = 30000');
  const r = await criarIndicesDeProdutos(selecionarDe(db), executarDe(db));
  db.close();
  return r.texto;
}

/** Codes of active products with a price in the retail table and stock, without variations. */
function codigosParaEscanear(quantos: number): string[] {
  const db = new Database(arquivoBase, { readonly: true });
  const r = db
    .prepare(
      `SELECT p.gtin FROM produtos p JOIN produtos_preco_venda pv ON pv.produto_id = p.id AND pv.tabela_id = 1
       JOIN produtos_estoque e ON e.produto_id = p.id WHERE p.ativo = 1 AND p.gtin IS NOT NULL AND CAST(e.saldo_gerencial AS REAL) >= 1`,
    )
    .all() as { gtin: string }[];
  db.close();
  const { escolher } = sorteio(7);
  const vistos = new Set<string>();
  while (vistos.size < quantos) vistos.add(escolher(r).gtin);
  return [...vistos];
}

async function main(): Promise<void> {
  const { gerada } = abrirLoja(arquivoBase, N, (s) => process.stderr.write(s));
  console.log(`base: ${N} produtos ${gerada ? 'gerados' : 'reaproveitados'} (${arquivoBase})`);
  const codigos = codigosParaEscanear(SCANS);

  let amb: Ambiente | undefined;
  try {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '50', '--clientes', '10'] });
    const p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
    const [pdv] = await hostSql(amb, 'SELECT produtos_armazenamento_id FROM pdv');
    const db = String(await chamar(amb, '/__host/invoke/database_url', {})).replace(/^sqlite:/, '');
    const antes = performance.now();
    trocarCatalogo(db, Number(pdv?.produtos_armazenamento_id ?? 1));
    const texto = await indicesDaBusca(db);
    console.log(`catálogo trocado no banco do terminal, com os índices da busca (texto: ${texto}), em ${((performance.now() - antes) / 1000).toFixed(1)} s`);
    // The copy blocked this process for a while: let the HTTP client see the connections the host closed meanwhile.
    await new Promise((r) => setTimeout(r, 500));
    // The stock check would ask a supervisor for products short of stock: the bench sells what it has.
    await hostSql(amb, 'UPDATE parametros_venda SET venda_sem_estoque = 1');
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('5e7d0c2a-1b3f-4d5e-8a9b-0c1d2e3f4a5b', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
    await p.reload();
    // The start-up run brings the lookup's indexes up to the new catalogue before the login.
    await p.getByTestId('casa').or(p.getByTestId('formulario-login')).waitFor({ timeout: 300000 });
    if (await p.getByTestId('formulario-login').isVisible()) await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-ociosa').waitFor();
    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-nova-operacao').waitFor();
    await p.getByTestId('nova-operacao-ok').click();
    await p.getByTestId('aba').first().waitFor();
    await cronometroNaPagina(p, { tecla: 'Enter', testid: 'campo-codigo' }, { maisDe: '[data-testid="linha"]' });

    const campo = p.getByTestId('campo-codigo');
    // BENCH_PERFIL=<file>: a CPU profile of the page over the scans (open it in a browser's profiler).
    const perfil = process.env.BENCH_PERFIL ? await p.context().newCDPSession(p) : null;
    if (perfil) {
      await perfil.send('Profiler.enable');
      await perfil.send('Profiler.setSamplingInterval', { interval: 200 });
      await perfil.send('Profiler.start');
    }
    // BENCH_TRACO=<file>: the browser's timeline (style, layout, paint, scripts) over the scans.
    if (process.env.BENCH_TRACO) await amb.navegador.startTracing(p, { path: process.env.BENCH_TRACO, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
    for (let i = 0; i < codigos.length; i++) {
      await campo.fill(codigos[i]);
      await campo.press('Enter');
      await esperarMedidas(p, i + 1);
    }
    if (process.env.BENCH_TRACO) await amb.navegador.stopTracing();
    if (perfil) {
      const { profile } = await perfil.send('Profiler.stop');
      writeFileSync(process.env.BENCH_PERFIL!, JSON.stringify(profile));
      resumirPerfil(profile);
    }
    const medidas = await medidasDaPagina(p);
    if (process.env.BENCH_LINHA_DO_TEMPO) console.log(medidas.slice(-3).flatMap((m) => m.linhaDoTempo).join('\n'));
    // The first scans warm the page's code and the database's pages; the figures skip 10.
    const resto = medidas.slice(10);
    console.log(`Enter → linha no documento (${resto.length} leituras numa venda): ${percentis(resto.map((m) => m.dom))}`);
    console.log(`Enter → linha pintada: ${percentis(resto.map((m) => m.pintura))}`);
  } finally {
    await amb?.parar();
  }
}

void (async () => {
  try {
    await main();
  } catch (e) {
    console.error(e);
    process.exitCode = 1;
  }
})();
