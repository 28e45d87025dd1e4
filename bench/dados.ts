// Data-layer figures against the real host (serve mode) and the stand-in ERP:
//   1. first download of a generated store, from the first request to the last confirmation,
//      next to its floor: the same batches through the sqlite3 program in one transaction,
//      on a copy of the database as it was before the download (text-index triggers on,
//      WAL journal as the terminal's);
//   2. draining an outbox of N rows (post, server accepts, row deleted), time, rows/s and
//      the host's CPU time over the wall time; the host is called over its WebSocket
//      channel, as the page in serve mode calls it.
// Run from the repository root after building build/zelvio-pdv:
//   node --import ./standins/erp/node_modules/tsx/dist/loader.mjs bench/dados.ts [produtos] [linhas]
// Defaults: 200000 products, 10000 outbox rows.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { createWriteStream, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { gunzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { UUID_V4_SQL } from '../webui/src/data/identidade';
import { erpDisponivel, escreverImplantacao, iniciarErp, NODE_TS, tokenDemo } from '../webui/src/data/teste/erpSubstituto';
import { binarioDoHost, iniciarHost, type HostRodando } from '../webui/src/data/teste/hostServir';

const produtos = Number(process.argv[2] ?? 200_000);
const linhas = Number(process.argv[3] ?? 10_000);
const corredor = new URL('../webui/src/data/teste/corredorFila.ts', import.meta.url).pathname;

function correr(h: HostRodando, erpUrl: string, env: Record<string, string>): Promise<any[]> {
  return new Promise((ok, falha) => {
    // a global WebSocket for the runs that call the host over its channel, as the page does
    const p = spawn(process.execPath, ['--experimental-websocket', '--no-warnings', ...NODE_TS, corredor], {
      env: { ...process.env, HOST_URL: h.url, HOST_TOKEN: h.token, ERP_URL: erpUrl, ...env },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    p.stdout.on('data', (d) => (out += d));
    p.on('exit', (c) => (c === 0 ? ok(out.split('\n').filter(Boolean).map((l) => JSON.parse(l))) : falha(new Error(`corredor saiu com ${c}`))));
  });
}

// CPU time (user + system) of a process so far, in ms.
function cpuDoProcesso(pid: number): number {
  const campos = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const tiques = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
  return ((Number(campos[11]) + Number(campos[12])) * 1000) / tiques;
}

// The same batches again (the terminal's cursor at the ERP set back), then applied by the
// sqlite3 program to the copy taken before the download, all in one transaction.
async function pisoDoDownload(pasta: string, host: HostRodando, erpUrl: string, copia: string): Promise<{ lotes: number; ms: number }> {
  const exigir = createRequire(new URL('../standins/erp/package.json', import.meta.url));
  const Database = exigir('better-sqlite3');
  const erpDb = new Database(join(pasta, 'erp', 'erp.db'));
  erpDb.prepare("DELETE FROM cursores WHERE fluxo = 'dados'").run();
  erpDb.close();
  const dir = join(pasta, 'lotes');
  mkdirSync(dir);
  const [{ arquivos }] = await correr(host, erpUrl, { LOTES: dir, PREPARAR: '', BAIXAR: '' });
  // one script: the batches' own transactions left out, one around them all
  const script = join(pasta, 'lotes.sql');
  const saida = createWriteStream(script);
  saida.write('BEGIN;\n');
  for (const a of arquivos as string[]) {
    const texto = gunzipSync(readFileSync(a)).toString('utf8').replace(/^BEGIN IMMEDIATE;\n/, '').replace(/COMMIT;\n$/, '');
    saida.write(texto);
  }
  saida.write('COMMIT;\n');
  await new Promise((ok) => saida.end(ok));
  // The copy is in the terminal's journal mode (WAL), as the database the download writes to.
  execFileSync('sqlite3', [copia, 'PRAGMA journal_mode=WAL'], { stdio: 'ignore' });
  const t = performance.now();
  const r = spawnSync('sh', ['-c', 'sqlite3 "$1" < "$2"', 'sh', copia, script], { stdio: ['ignore', 'ignore', 'inherit'] });
  const ms = performance.now() - t;
  if (r.status !== 0) throw new Error(`sqlite3 saiu com ${r.status}`);
  return { lotes: arquivos.length, ms };
}

async function principal() {
  if (!binarioDoHost() || !erpDisponivel()) throw new Error('compile build/zelvio-pdv e instale standins/erp antes');
  const pasta = mkdtempSync(join(tmpdir(), 'zelvio-bench-dados-'));
  const implantacao = escreverImplantacao(pasta);
  let t = performance.now();
  const erp = await iniciarErp(implantacao, join(pasta, 'erp'), ['--produtos', String(produtos), '--clientes', '1000']);
  console.log(`loja gerada pelo ERP substituto: ${produtos} produtos em ${((performance.now() - t) / 1000).toFixed(1)} s`);
  const host = await iniciarHost(join(pasta, 'terminal'), implantacao);
  try {
    const copia = join(pasta, 'antes-do-download.db');
    const [prep] = await correr(host, erp.url, { PREPARAR: await tokenDemo(), COPIA_VAZIA: copia });
    const registros = prep.lotes.reduce((s: number, l: { registros: number }) => s + l.registros, 0);
    console.log(`estrutura (full-ddl, ${prep.criadas} tabelas criadas): ${prep.ddlMs} ms`);
    console.log(
      `primeiro download: ${prep.produtos} produtos, ${registros} registros em ${prep.lotes.length} lote(s), ` +
        `pedido → confirmado em ${(prep.downloadMs / 1000).toFixed(2)} s (${Math.round(registros / (prep.downloadMs / 1000))} registros/s)`,
    );
    for (const [i, l] of prep.lotes.entries())
      console.log(`  lote ${i + 1}: ${l.registros} registros, ${l.ms} ms (à espera do servidor ${l.esperaMs} ms, recebido e aplicado ${l.aplicacaoMs} ms, dos quais a chamada execute_sql_gz ${l.hostMs} ms)`);
    const nosLotes = prep.lotes.reduce((s: number, l: { ms: number }) => s + l.ms, 0);
    console.log(`  depois do último lote (índices da busca): ${prep.downloadMs - nosLotes} ms`);
    const piso = await pisoDoDownload(pasta, host, erp.url, copia);
    console.log(
      `piso: os mesmos ${piso.lotes} lotes pelo sqlite3 em uma transação (gatilhos do índice de texto ligados, diário WAL): ${(piso.ms / 1000).toFixed(2)} s; ` +
        `razão download / piso: ${(prep.downloadMs / piso.ms).toFixed(2)}`,
    );

    const db = await host.invocar<string>('database_url');
    await host.plugin('sql', 'load', { db });
    t = performance.now();
    const doc = `json_object('pdv_uuid', ${UUID_V4_SQL}, 'status', 'F', 'total_nota', '9.90', 'itens', json_array(json_object('pdv_uuid', ${UUID_V4_SQL}, 'produto_id', 1)))`;
    await host.plugin('sql', 'execute', {
      db,
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
              INSERT INTO sincronizacao (tipo, referencia, json, usuario_id, datacriacao) SELECT 'venda', i, ${doc}, 2, strftime('%Y-%m-%dT%H:%M:%fZ') FROM n`,
      values: [linhas],
    });
    console.log(`fila preparada: ${linhas} linhas em ${Math.round(performance.now() - t)} ms`);
    const cpu0 = cpuDoProcesso(host.processo.pid!);
    const saida = await correr(host, erp.url, { ENVIAR: '1', CANAL: '1' });
    const cpu = cpuDoProcesso(host.processo.pid!) - cpu0;
    const env = saida.find((l) => l.fase === 'enviar');
    console.log(
      `fila esvaziada: ${env.linhas} documentos em ${(env.ms / 1000).toFixed(2)} s (${Math.round(env.linhas / (env.ms / 1000))} linhas/s); ` +
        `CPU do host ${(cpu / 1000).toFixed(2)} s = ${((100 * cpu) / env.ms).toFixed(1)} % do tempo`,
    );
  } finally {
    await host.parar();
    await erp.parar();
    rmSync(pasta, { recursive: true, force: true });
  }
}

principal().catch((e) => {
  console.error(e instanceof Error ? e.message : e);
  process.exit(1);
});
