// A terminal without a window, for the crash tests and the benchmarks: the real data
// layer (schema builder, download, outbox) driven from Node against the real host in
// serve mode and an ERP. Settings come from the environment:
//   HOST_URL, HOST_TOKEN, ERP_URL    where the host bridge and the ERP are
//   PREPARAR=TOKEN                   build the schema, register the terminal, first download
//   BAIXAR=1                         one data download
//   COPIA_VAZIA=file                 with PREPARAR: a copy of the database before the download
//                                    (schema, empty text index with its triggers)
//   LOTES=dir                        download and confirm every batch, saving each as it came
//                                    (<dir>/NN.sql.gz), without applying anything
//   CRIAR=n                          close n sales (sale + outbox row in one atomic group)
//   ENVIAR=1                         drain the outbox
//   CANAL=1                          host calls over the WebSocket channel, as the page makes them
//   MATAR=antes:k | depois:k         SIGKILL itself just before the k-th post, or just after
//                                    the server accepted it (before the row is deleted)
// It prints one JSON line per phase on standard output.
import { randomUUID } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ambiente, configurarDados, type EventoInicializacao } from '../ambiente';
import { bancoLocal, emTransacao } from '../banco';
import { downloadDados } from '../downloadDados';
import { estruturaDdl } from '../estruturaDdl';
import { definirGanchosDaFila, filaUpload, lojaFila } from '../filaUpload';
import { clienteNode } from './clienteNode';
import { arquivosServir, assinaturaDoHost, assinaturaDoHostEmLote, motorServir, ponteCanal, ponteServir } from './hostServir';

const env = process.env;
const eventos: EventoInicializacao[] = [];
const quando = new WeakMap<EventoInicializacao, number>();
// CANAL=1: over the WebSocket channel, as the page in serve mode (needs a global WebSocket)
const ponte = env.CANAL && typeof WebSocket !== 'undefined' ? ponteCanal(env.HOST_URL!, env.HOST_TOKEN!) : ponteServir(env.HOST_URL!, env.HOST_TOKEN!);
const log = (nome: string) => (c: string, m: unknown) =>
  process.stderr.write(`[${nome}] ${c} | ${m instanceof Error ? m.message : typeof m === 'string' ? m : JSON.stringify(m)}\n`);
// The batches' host calls (bytes encoded, sent, unpacked and applied), timed for the benchmark.
const chamadasGz: number[] = [];
const motor = motorServir(ponte);
const executarGz = motor.executeSqlGz;
motor.executeSqlGz = async (gz) => {
  const t = performance.now();
  const r = await executarGz(gz);
  chamadasGz.push(Math.round(performance.now() - t));
  return r;
};
configurarDados({
  motor,
  arquivos: arquivosServir(ponte),
  http: clienteNode(env.ERP_URL!, assinaturaDoHost(ponte), assinaturaDoHostEmLote(ponte)),
  log: { boot: log('inicializacao'), general: log('geral'), request: log('requisicao'), evento: log('eventos') },
  evento: (e) => {
    quando.set(e, performance.now());
    eventos.push(e);
  },
  usuarioLogado: () => 2,
});

const dizer = (o: object) => process.stdout.write(`${JSON.stringify(o)}\n`);

async function preparar(token: string) {
  const t0 = performance.now();
  const est = await estruturaDdl.sincronizarEstrutura();
  await bancoLocal.execute(`INSERT INTO "pdv" ("id", "empresa_id", "token", "status", "first_sinc") VALUES (1, 1, $1, 'A', 1)`, [token]);
  if (env.COPIA_VAZIA) await bancoLocal.execute('VACUUM INTO $1', [env.COPIA_VAZIA]);
  const t1 = performance.now();
  const gz0 = chamadasGz.length;
  // A large store comes in several batches, all in one download (until the server answers 204).
  const antes = eventos.length;
  await downloadDados.sincronizar();
  // Per batch: waiting for the server's answer (its headers), receiving and applying it,
  // and the confirmation up to the next request.
  const lotes: Array<{ registros: number; ms: number; esperaMs: number; aplicacaoMs: number; hostMs: number }> = [];
  let inicio = t1;
  let pedido = t1;
  let aplicando = t1;
  for (const e of eventos.slice(antes)) {
    const t = quando.get(e)!;
    if (e.chave === 'db.download') pedido = t;
    if (e.chave === 'db.downloadAplicando') {
      aplicando = t;
      lotes.push({ registros: e.registros ?? 0, ms: 0, esperaMs: Math.round(t - pedido), aplicacaoMs: 0, hostMs: chamadasGz[gz0 + lotes.length] ?? 0 });
    }
    if (e.chave === 'db.downloadConfirmando' && lotes.length && !lotes[lotes.length - 1].ms) {
      lotes[lotes.length - 1].aplicacaoMs = Math.round(t - aplicando);
      lotes[lotes.length - 1].ms = Math.round(t - inicio);
      inicio = t;
    }
  }
  const t2 = performance.now();
  const produtos = await bancoLocal.select<{ n: number }>('SELECT count(*) AS n FROM "produtos"');
  dizer({ fase: 'preparar', criadas: est.criadas, ddlMs: Math.round(t1 - t0), downloadMs: Math.round(t2 - t1), lotes, produtos: produtos[0].n });
}

async function criar(n: number) {
  const uuids: string[] = [];
  for (let i = 0; i < n; i++) {
    const pdv_uuid = randomUUID();
    const itens = [{ pdv_uuid: randomUUID(), produto_id: 1, quantidade: '1', valor_unitario: '9.9000000' }];
    await emTransacao(async (t) => {
      const r = await t.execute(`INSERT INTO "vendas" ("pdv_uuid", "pdv_id", "status", "total_nota") VALUES ($1, 1, 'F', '9.90')`, [pdv_uuid]);
      await t.execute(`INSERT INTO "venda_itens" ("pdv_uuid", "hibrido_venda_id", "produto_id") VALUES ($1, $2, 1)`, [itens[0].pdv_uuid, r.lastInsertId]);
      await filaUpload.enfileirar('venda', r.lastInsertId, { pdv_uuid, hibrido_id: r.lastInsertId, status: 'F', total_nota: '9.90', itens }, t);
    });
    uuids.push(pdv_uuid);
  }
  dizer({ fase: 'criar', uuids });
}

async function enviar() {
  const [quando, k] = (env.MATAR ?? '').split(':');
  let posts = 0;
  let aceitos = 0;
  const morrer = () => process.kill(process.pid, 'SIGKILL');
  definirGanchosDaFila({
    antesDoEnvio: () => {
      posts++;
      if (quando === 'antes' && posts === Number(k)) morrer();
    },
    depoisDoAceite: () => {
      aceitos++;
      if (quando === 'depois' && aceitos === Number(k)) morrer();
    },
  });
  const t0 = performance.now();
  const inicial = await filaUpload.quantidadePendente();
  for (;;) {
    await filaUpload.enviarPendentes();
    while (lojaFila.obter().rodando) await new Promise((r) => setTimeout(r, 5));
    const resta = await filaUpload.quantidadePendente();
    if (resta === 0) break;
    const r = await filaUpload.resumo();
    if (r.comErro > 0) throw new Error(`fila parou: ${r.ultimoErro}`);
  }
  dizer({ fase: 'enviar', linhas: inicial, ms: Math.round(performance.now() - t0), posts });
}

async function baixar() {
  const antes = eventos.length;
  await downloadDados.sincronizar();
  dizer({ fase: 'baixar', eventos: eventos.slice(antes).map((e) => `${e.tipo}:${e.chave}`) });
}

async function guardarLotes(pasta: string) {
  const { http } = ambiente();
  const token = env.PREPARAR || (await bancoLocal.select<{ token: string }>('SELECT token FROM pdv'))[0].token;
  const arquivos: string[] = [];
  for (;;) {
    const r = await http.fetchRaw(`/general/pdv/${token}/download`, { auth: { tipo: 'sha256' }, timeoutMs: 600_000 });
    if (r.status === 204) break;
    if (!r.ok) throw new Error(`download: HTTP ${r.status}`);
    const arquivo = join(pasta, `${String(arquivos.length + 1).padStart(2, '0')}.sql.gz`);
    writeFileSync(arquivo, new Uint8Array(await r.arrayBuffer()));
    arquivos.push(arquivo);
    const c = await http.fetchRaw(`/general/pdv/${token}/confirm-download`, { method: 'PUT', auth: { tipo: 'sha256' } });
    if (!c.ok) throw new Error(`confirm-download: HTTP ${c.status}`);
  }
  dizer({ fase: 'lotes', arquivos });
}

async function principal() {
  if (env.PREPARAR) await preparar(env.PREPARAR);
  if (env.BAIXAR) await baixar();
  if (env.LOTES) await guardarLotes(env.LOTES);
  if (env.CRIAR) await criar(Number(env.CRIAR));
  if (env.ENVIAR) await enviar();
  filaUpload.parar();
}

principal().then(
  () => process.exit(0),
  (e) => {
    process.stderr.write(`corredor: ${e instanceof Error ? `${e.stack}${e.cause ? `\ncausa: ${String((e.cause as Error).message ?? e.cause)}` : ''}` : e}\n`);
    process.exit(1);
  },
);
