// Benchmark of the product lookup in the real web UI against the real host in serve mode.
//
//   standins/erp/node_modules/.bin/tsx bench/produtos/app-busca.ts [products=500000] [--base <file>]
//
// A generated store (bench/produtos/gerador.ts, kept in <file> when given) becomes the
// data.db of a copy of zelvio-pdv (build/zelvio-pdv, or ZELVIO_PDV=<file>) in a
// temporary folder, with a terminal record pointing at its company, stock location and
// tables. zelvio-pdv runs with --servir 0, headless Chromium (/usr/bin/chromium, or
// CHROMIUM=<file>) opens the page, and the benchmark puts its own small entry into the page
// (bench/produtos/app-entrada.ts, bundled here): the screens' lookup functions, timed in
// the page, every statement crossing the host's bridge to the host's SQLite. Prints:
//   - the schema step's lookup indexes (the text index built over the whole store);
//   - code-field resolution (barcode → priced row with campaigns and the line's taxes);
//   - counter suggestions, the search dialog's first 50 rows and its page of 1000 (contains,
//     starts with), p50 / p99.
// Figures are printed, never checked.
import { spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { abrirLoja, ADJ, Database, NOMES, sorteio, TERMINAL } from './gerador';
import { percentis } from '../tempos';

const AQUI = dirname(fileURLToPath(import.meta.url));
const RAIZ = resolve(AQUI, '..', '..');
const { chromium } = createRequire(join(RAIZ, 'tests', 'e2e', 'package.json'))('playwright-core') as typeof import('playwright-core');
const { rolldown } = createRequire(join(RAIZ, 'webui', 'package.json'))('rolldown') as typeof import('rolldown');

const args = process.argv.slice(2);
const iBase = args.indexOf('--base');
const arquivoBase = iBase >= 0 ? args[iBase + 1] : undefined;
const N = Number(args.find((a, i) => /^\d+$/.test(a) && (iBase < 0 || i !== iBase + 1)) ?? 500_000);
const SCANS = Number(process.env.BENCH_SCANS ?? 2000);
const BUSCAS = Number(process.env.BENCH_BUSCAS ?? 200);

function executavel(): string {
  const f = resolve(process.env.ZELVIO_PDV ?? join(RAIZ, 'build', 'zelvio-pdv'));
  if (!existsSync(f)) throw new Error(`zelvio-pdv não encontrado em ${f}: compile-o ou defina ZELVIO_PDV`);
  return f;
}

/** The in-page entry, bundled for the browser. */
async function entrada(): Promise<string> {
  const b = await rolldown({ input: join(AQUI, 'app-entrada.ts'), platform: 'browser', logLevel: 'silent' });
  const { output } = await b.generate({ format: 'iife' });
  await b.close();
  return output[0].code;
}

function esperarUrl(p: ChildProcess): Promise<string> {
  return new Promise((resolver, rejeitar) => {
    const erros: string[] = [];
    p.stderr?.on('data', (b: Buffer) => erros.push(b.toString()));
    const tempo = setTimeout(() => rejeitar(new Error(`zelvio-pdv sem resposta\n${erros.join('')}`)), 60_000);
    createInterface({ input: p.stdout! }).on('line', (l) => {
      if (/^http:\/\/127\.0\.0\.1:\d+\/\?token=/.test(l)) {
        clearTimeout(tempo);
        resolver(l.trim());
      }
    });
    p.once('exit', (c) => {
      clearTimeout(tempo);
      rejeitar(new Error(`zelvio-pdv terminou (código ${c})\n${erros.join('')}`));
    });
  });
}

async function main() {
  const pasta = mkdtempSync(join(tmpdir(), 'bench-app-produtos-'));
  let pdv: ChildProcess | undefined;
  let navegador: Awaited<ReturnType<typeof chromium.launch>> | undefined;
  try {
    // The store, as the terminal keeps it after its downloads, in the copy's data folder.
    const arquivo = arquivoBase ?? join(pasta, 'base.db');
    const { db, gerada } = abrirLoja(arquivo, N, (s) => process.stderr.write(s));
    db.pragma('wal_checkpoint(TRUNCATE)');
    db.close();
    console.log(`base: ${N} produtos ${gerada ? 'gerados' : 'reaproveitados'}`);
    mkdirSync(join(pasta, 'db'));
    const dados = join(pasta, 'db', 'data.db');
    copyFileSync(arquivo, dados);
    if (!arquivoBase) rmSync(arquivo, { force: true });
    const local = new Database(dados);
    local.prepare('INSERT INTO pdv (id, empresa_id, produtos_armazenamento_id, tabela_preco_id, tabela_acima_de, acima_de, status) VALUES (1, ?, ?, ?, ?, 1, ?)').run(
      TERMINAL.empresaId,
      TERMINAL.armazenamentoId,
      TERMINAL.tabelaId,
      TERMINAL.tabelaAtacadoId,
      'A',
    );
    const codigos = local.prepare('SELECT gtin FROM produtos WHERE gtin IS NOT NULL AND ativo = 1 UNION ALL SELECT gtin FROM produtos_gradeamento').pluck().all() as string[];
    local.close();

    const origem = executavel();
    cpSync(origem, join(pasta, 'zelvio-pdv'));
    if (existsSync(join(dirname(origem), 'bin'))) cpSync(join(dirname(origem), 'bin'), join(pasta, 'bin'), { recursive: true });
    pdv = spawn(join(pasta, 'zelvio-pdv'), ['--servir', '0'], { cwd: pasta, stdio: ['ignore', 'pipe', 'pipe'] });
    const url = await esperarUrl(pdv);

    navegador = await chromium.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const pagina = await (await navegador.newContext({ locale: 'pt-BR' })).newPage();
    await pagina.goto(url);
    await pagina.waitForLoadState('networkidle');
    await pagina.addScriptTag({ content: await entrada() });
    type Bancada = {
      idaEVolta(n: number): Promise<number[]>;
      indices(): Promise<{ ms: number; criados: string[]; texto: string }>;
      escanear(e: string[], tabela: number, coi: number, empresa: number): Promise<{ tempos: number[]; achados: number }>;
      sugestoes(t: string[]): Promise<number[]>;
      pesquisar(c: object[], pagina: { limite: number; pagina: number }): Promise<{ tempos: number[]; linhas: number }>;
    };
    const bancada = <R>(f: (b: Bancada, a: any) => Promise<R>, a?: unknown) =>
      pagina.evaluate(([fonte, arg]) => new Function('b', 'a', `return (${fonte})(b, a)`)((window as any).__bancada, arg), [f.toString(), a] as const) as Promise<R>;

    console.log(`ida e volta de uma consulta pela ponte (SELECT 1): ${percentis(await bancada((b, a) => b.idaEVolta(a), 300))}`);
    const ind = await bancada((b) => b.indices());
    console.log(`índices da busca pelo host: ${(ind.ms / 1000).toFixed(1)} s; criados: ${ind.criados.join(', ') || 'nenhum'}; índice de texto: ${ind.texto}`);

    const { aleatorio, escolher } = sorteio(11);
    const entradas = Array.from({ length: SCANS + 100 }, (_, i) => (i % 10 === 0 ? `3*${escolher(codigos)}` : escolher(codigos)));
    const { tempos, achados } = await bancada((b, a) => b.escanear(a, 1, 1, 1), entradas);
    console.log(`leitura do código na página (código de barras → linha com preço, campanhas e impostos): ${percentis(tempos.slice(100))}; ${achados} achados`);

    const termos = () => Array.from({ length: BUSCAS }, () => (aleatorio() < 0.5 ? escolher(NOMES) : `${escolher(NOMES)} ${escolher(ADJ)}`).toLowerCase());
    await bancada((b, a) => b.sugestoes(a), termos().slice(0, 20));
    console.log(`sugestões por descrição na página (8 linhas, contém): ${percentis(await bancada((b, a) => b.sugestoes(a), termos()))}`);
    // the dialog shows a new search's first 50 rows, then its page of 1000
    for (const limite of [50, 1000])
      for (const [nome, exata] of [
        ['contém', false],
        ['começa com', true],
      ] as const) {
        const r = await bancada((b, a) => b.pesquisar(a.c, a.p), { c: termos().map((descricao) => ({ descricao, exata })), p: { limite, pagina: 0 } });
        console.log(`busca do diálogo na página (${limite === 50 ? 'primeiras 50 linhas' : 'página de 1000'}, ${nome}): ${percentis(r.tempos)}; ${(r.linhas / r.tempos.length).toFixed(0)} linhas por busca`);
      }
    const raras = Array.from({ length: BUSCAS }, () => `zzz${Math.floor(aleatorio() * 1000)}`);
    console.log(`palavra rara na página (8 linhas, contém): ${percentis(await bancada((b, a) => b.sugestoes(a), raras))}`);
  } finally {
    await navegador?.close().catch(() => undefined);
    if (pdv && pdv.exitCode === null) {
      const fim = new Promise((r) => pdv!.once('exit', r));
      pdv.kill('SIGTERM');
      await fim;
    }
    rmSync(pasta, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
