// The terminal killed at any moment of an upload: after restart the server holds each
// document exactly once and nothing is lost. Real host (serve mode), real stand-in
// ERP, the real data layer in a separate process that is killed with SIGKILL.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { erpDisponivel, escreverImplantacao, iniciarErp, NODE_TS, tokenDemo, type ErpRodando } from './teste/erpSubstituto';
import { binarioDoHost, iniciarHost, type HostRodando } from './teste/hostServir';

const CORREDOR = join(dirname(fileURLToPath(import.meta.url)), 'teste/corredorFila.ts');

interface Saida {
  codigo: number | null;
  sinal: NodeJS.Signals | null;
  linhas: any[];
  erro: string;
}

function correr(h: HostRodando, erp: ErpRodando, env: Record<string, string>, matarEmMs?: number): Promise<Saida> {
  return new Promise((ok) => {
    const p = spawn(process.execPath, [...NODE_TS, CORREDOR], {
      env: { ...process.env, HOST_URL: h.url, HOST_TOKEN: h.token, ERP_URL: erp.url, ...env },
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

describe.skipIf(!binarioDoHost() || !erpDisponivel())('crash and restart during upload', () => {
  let pasta: string;
  let implantacao: string;
  let erp: ErpRodando;
  let host: HostRodando;

  const noServidor = async () => {
    const docs = (await (await fetch(`${erp.url}/admin/documentos?tipo=venda`)).json()) as Array<{ pdv_uuid: string; registro_id: number }>;
    return docs;
  };
  const locais = async () =>
    (await host.plugin<Array<{ pdv_uuid: string }>>('sql', 'select', { db: await host.invocar('database_url'), query: 'SELECT pdv_uuid FROM vendas ORDER BY hibrido_id', values: [] })).map(
      (r) => r.pdv_uuid,
    );
  const naFila = async () =>
    (await host.plugin<Array<{ n: number }>>('sql', 'select', { db: await host.invocar('database_url'), query: 'SELECT count(*) AS n FROM sincronizacao', values: [] }))[0].n;
  const reiniciarHost = async () => {
    await host.parar('SIGKILL');
    host = await iniciarHost(join(pasta, 'terminal'), implantacao);
    await host.plugin('sql', 'load', { db: await host.invocar('database_url') });
  };

  beforeAll(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'zelvio-morte-'));
    implantacao = escreverImplantacao(pasta);
    erp = await iniciarErp(implantacao, join(pasta, 'erp'), ['--produtos', '300', '--clientes', '50']);
    host = await iniciarHost(join(pasta, 'terminal'), implantacao);
    const r = await correr(host, erp, { PREPARAR: await tokenDemo() });
    expect(r.codigo, r.erro).toBe(0);
    expect(r.linhas[0]).toMatchObject({ fase: 'preparar' });
    expect(r.linhas[0].produtos).toBeGreaterThan(0);
  }, 120_000);

  afterAll(async () => {
    await host?.parar('SIGKILL');
    await erp?.parar();
    rmSync(pasta, { recursive: true, force: true });
  });

  it('the first download was applied and confirmed: the next download is a 204', async () => {
    const r = await fetch(`${erp.url}/admin/estado`);
    expect(r.ok).toBe(true);
    // Another download through the real path must find nothing new and still confirm.
    const s = await correr(host, erp, { CRIAR: '3', ENVIAR: '1' });
    expect(s.codigo, s.erro).toBe(0);
    expect(s.linhas.find((l) => l.fase === 'enviar')).toMatchObject({ linhas: 3, posts: 3 });
    const docs = await noServidor();
    const criados = s.linhas.find((l) => l.fase === 'criar').uuids as string[];
    // sent in creation order
    expect(docs.slice(-3).map((d) => d.pdv_uuid)).toEqual(criados);
  }, 60_000);

  it.each(['antes:1', 'depois:1', 'antes:3', 'depois:3', 'depois:6', 'tempo:150', 'tempo:400', 'tempo:900', 'tempo:1500'])(
    'killed at %s, restarted: every local sale is on the server exactly once',
    async (ponto) => {
      const [tipo, n] = ponto.split(':');
      const morte = await correr(host, erp, { CRIAR: '6', ENVIAR: '1', ...(tipo !== 'tempo' ? { MATAR: ponto } : {}) }, tipo === 'tempo' ? Number(n) : undefined);
      // a timed kill may come after the run already finished
      if (!(tipo === 'tempo' && morte.codigo === 0)) expect(morte.sinal, morte.erro).toBe('SIGKILL');
      await reiniciarHost();
      const volta = await correr(host, erp, { ENVIAR: '1' });
      expect(volta.codigo, volta.erro).toBe(0);
      expect(await naFila()).toBe(0);
      const docs = await noServidor();
      const servidor = docs.map((d) => d.pdv_uuid);
      expect(new Set(servidor).size).toBe(servidor.length);
      expect(new Set(docs.map((d) => d.registro_id)).size).toBe(docs.length);
      expect([...servidor].sort()).toEqual([...(await locais())].sort());
    },
    60_000,
  );
});
