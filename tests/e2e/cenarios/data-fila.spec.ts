// The data layer against zelvio-pdv --servir and the stand-in ERP: first download,
// a download with nothing new, the outbox drained in order, and the terminal killed
// at chosen moments of an upload. The page's data layer runs in a Node process
// (webui/src/data/teste/corredorFila.ts) that talks to the host bridge exactly as the
// page does, so it can be killed with SIGKILL at a precise point.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { erpDisponivel, iniciarAmbiente, RAIZ, type Ambiente } from '../apoio/ambiente.ts';
import { hostSql, TOKEN_DEMO } from '../apoio/sessao.ts';

const CORREDOR = join(RAIZ, 'webui/src/data/teste/corredorFila.ts');

type Saida = { codigo: number | null; sinal: string | null; linhas: any[]; erro: string };

function correr(amb: Ambiente, env: Record<string, string>, matarEmMs?: number): Promise<Saida> {
  return new Promise((ok) => {
    const p = spawn(process.execPath, ['--import', 'tsx', CORREDOR], {
      env: { ...process.env, HOST_URL: amb.origem, HOST_TOKEN: amb.token, ERP_URL: amb.erpUrl!, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    p.stdout.on('data', (d) => (out += d));
    p.stderr.on('data', (d) => (err += d));
    const t = matarEmMs === undefined ? undefined : setTimeout(() => p.kill('SIGKILL'), matarEmMs);
    p.on('exit', (codigo, sinal) => {
      if (t) clearTimeout(t);
      ok({ codigo, sinal, erro: err, linhas: out.split('\n').filter(Boolean).map((l) => JSON.parse(l)) });
    });
  });
}

describe('data download and upload', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  before(async () => {
    // small batches: the store comes in several of them
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '300', '--clientes', '50', '--lote', '1500'] });
  });
  after(async () => {
    await amb?.parar();
  });

  const documentos = async () =>
    (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as Array<{ pdv_uuid: string; registro_id: number }>;

  test('the first download takes every batch of the store; the next one has nothing new', async () => {
    const r = await correr(amb, { PREPARAR: TOKEN_DEMO });
    assert.equal(r.codigo, 0, r.erro);
    const prep = r.linhas[0];
    assert.ok(prep.produtos >= 300, JSON.stringify(prep));
    assert.ok(prep.lotes.length > 1, JSON.stringify(prep.lotes));
    const s = await correr(amb, { BAIXAR: '1' });
    assert.equal(s.codigo, 0, s.erro);
    assert.deepEqual(s.linhas[0].eventos.slice(-4), ['passo:db.download', 'ok:db.semNovidade', 'passo:db.downloadConfirmando', 'ok:db.downloadConcluido']);
    const [pdv] = await hostSql(amb, 'SELECT first_sinc FROM pdv');
    assert.equal(pdv.first_sinc, 0);
  });

  test('the outbox is drained in creation order', async () => {
    const r = await correr(amb, { CRIAR: '5', ENVIAR: '1' });
    assert.equal(r.codigo, 0, r.erro);
    const criados = r.linhas.find((l) => l.fase === 'criar').uuids;
    assert.deepEqual((await documentos()).slice(-5).map((d) => d.pdv_uuid), criados);
    assert.deepEqual(await hostSql(amb, 'SELECT count(*) AS n FROM sincronizacao'), [{ n: 0 }]);
  });

  for (const ponto of ['antes:1', 'depois:1', 'antes:4', 'depois:4', 'tempo:300', 'tempo:800', 'tempo:1500']) {
    test(`killed at ${ponto} and restarted: each document on the server exactly once`, async () => {
      const [tipo, n] = ponto.split(':');
      const morte = await correr(amb, { CRIAR: '6', ENVIAR: '1', ...(tipo === 'tempo' ? {} : { MATAR: ponto }) }, tipo === 'tempo' ? Number(n) : undefined);
      if (!(tipo === 'tempo' && morte.codigo === 0)) assert.equal(morte.sinal, 'SIGKILL', morte.erro);
      await amb.reiniciarPdv();
      const volta = await correr(amb, { ENVIAR: '1' });
      assert.equal(volta.codigo, 0, volta.erro);
      const docs = await documentos();
      const servidor = docs.map((d) => d.pdv_uuid);
      assert.equal(new Set(servidor).size, servidor.length);
      assert.equal(new Set(docs.map((d) => d.registro_id)).size, docs.length);
      const locais = (await hostSql(amb, 'SELECT pdv_uuid FROM vendas')).map((l) => l.pdv_uuid);
      assert.deepEqual([...servidor].sort(), [...locais].sort());
      assert.deepEqual(await hostSql(amb, 'SELECT count(*) AS n FROM sincronizacao'), [{ n: 0 }]);
    });
  }
});
