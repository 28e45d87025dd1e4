// The printer service against the real host in serve mode and a private CUPS whose raw
// queue "recibo" hands every job's bytes to a capture file.
import { execFileSync, spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { randomBytes, randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { CONFIG_PADRAO } from '../../domain/confIni';
import { cupomVenda } from './cupomVenda';
import { criarImpressao, type ConfigImpressao, type HostDeImpressao } from './impressao';
import { imprimirComPerguntas } from './perguntas';
import { imprimirComprovantesTef, imprimirCuponsSorteio, imprimirDocumentoDaVenda } from './posVenda';
import { lerEscPos } from './__testes__/leitorEscPos';
import { empresaExemplo, vendaExemplo } from './__testes__/vendaExemplo';

const RAIZ = resolve(__dirname, '../../../..');
const SCRIPT = join(RAIZ, 'scripts/cups-test-env');

function binario(): string | undefined {
  const candidatos = [process.env.ZELVIO_PDV_BIN, join(RAIZ, 'build/zelvio-pdv'), join(RAIZ, 'build-rec/zelvio-pdv')].filter(Boolean) as string[];
  const achado = candidatos.find((c) => existsSync(c));
  if (achado) return achado;
  // Not built yet: build the host alone in a folder of our own.
  const cfg = spawnSync('cmake', ['-S', '.', '-B', 'build-rec', '-DCMAKE_BUILD_TYPE=RelWithDebInfo'], { cwd: RAIZ, stdio: 'ignore' });
  if (cfg.status !== 0) return undefined;
  const b = spawnSync('cmake', ['--build', 'build-rec', '-j8', '--target', 'zelvio-pdv'], { cwd: RAIZ, stdio: 'ignore' });
  return b.status === 0 && existsSync(join(RAIZ, 'build-rec/zelvio-pdv')) ? join(RAIZ, 'build-rec/zelvio-pdv') : undefined;
}

const temCups = (() => {
  try {
    execFileSync('which', ['cupsd', 'socat', 'lp']);
    return process.getuid?.() === 0;
  } catch {
    return false;
  }
})();

const exe = temCups ? binario() : undefined;

describe.skipIf(!exe)('printing through the real host and a private CUPS', () => {
  let pasta = '';
  let cupsDir = '';
  let captura = '';
  let processo: ChildProcess | undefined;
  let ponte: HostDeImpressao;
  const registro: string[] = [];
  const agora = new Date(2026, 1, 10, 14, 40);
  let config: ConfigImpressao = { ...CONFIG_PADRAO, impressoraEscPos: 'recibo', impressoraModelo: 'epson', impressoraColunas: 48 };

  const servico = criarImpressao({
    config: () => config,
    operador: () => 'ANA',
    host: {
      imprimirBytes: (i, b) => ponte.imprimirBytes(i, b),
      imprimirPdf: (i, b) => ponte.imprimirPdf(i, b),
      listPrinters: () => ponte.listPrinters(),
      listPorts: () => ponte.listPorts(),
      cupsUsb: () => ponte.cupsUsb(),
    },
    dentroDoHost: () => true,
    log: (c, m) => registro.push(`${c} | ${m}`),
    agora: () => agora,
  });

  beforeAll(async () => {
    const saida = execFileSync(SCRIPT, ['start', '--dono', String(process.pid)], { encoding: 'utf8' });
    const env: Record<string, string> = {};
    for (const m of saida.matchAll(/^export (\w+)=(.*)$/gm)) env[m[1]] = m[2].replace(/^'(.*)'$/, '$1');
    cupsDir = env.ZELVIO_CUPS_DIR;
    captura = env.ZELVIO_CUPS_CAPTURA;

    pasta = mkdtempSync(join(tmpdir(), 'recibo-host-'));
    mkdirSync(pasta, { recursive: true });
    copyFileSync(exe!, join(pasta, 'zelvio-pdv'));
    const implantacao = join(pasta, 'implantacao.json');
    writeFileSync(
      implantacao,
      JSON.stringify({
        api_url: 'http://127.0.0.1:9',
        tempo_real_url: 'http://127.0.0.1:9',
        chave_assinatura: randomUUID(),
        token_canal: randomBytes(16).toString('hex'),
        chave_mestra: randomBytes(32).toString('hex'),
      }),
    );
    const token = randomBytes(16).toString('hex');
    processo = spawn(join(pasta, 'zelvio-pdv'), ['--servir', '0'], {
      cwd: pasta,
      env: { ...process.env, CUPS_SERVER: env.CUPS_SERVER, ZELVIO_IMPLANTACAO: implantacao, ZELVIO_SERVIR_TOKEN: token },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const linha = await new Promise<string>((ok, falha) => {
      createInterface({ input: processo!.stdout! }).once('line', ok);
      processo!.once('exit', (c) => falha(new Error(`zelvio-pdv saiu com ${c}`)));
    });
    const url = linha.trim().replace(/\/\?token=.*$/, '');
    const invocar = async <T,>(comando: string, args: object): Promise<T> => {
      const r = await fetch(`${url}/__host/invoke/${comando}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      const corpo = (await r.json().catch(() => null)) as { erro?: string } | null;
      if (!r.ok) throw new Error(corpo?.erro ?? `HTTP ${r.status}`);
      return corpo as T;
    };
    ponte = {
      imprimirBytes: (impressora, bytes) => invocar('imprimir_bytes', { impressora, bytes: Array.from(bytes) }),
      imprimirPdf: (impressora, bytes) => invocar('imprimir_pdf', { impressora, bytes: Array.from(bytes) }),
      listPrinters: () => invocar('list_printers', {}),
      listPorts: () => invocar('list_ports', {}),
      cupsUsb: () => invocar('cups_usb', {}),
    };
  }, 120_000);

  afterAll(async () => {
    if (processo && processo.exitCode === null) {
      await new Promise<void>((ok) => {
        processo!.once('exit', () => ok());
        processo!.kill('SIGTERM');
      });
    }
    if (cupsDir) execFileSync(SCRIPT, ['stop', cupsDir]);
    if (pasta) rmSync(pasta, { recursive: true, force: true });
  }, 30_000);

  const tamanho = () => (existsSync(captura) ? statSync(captura).size : 0);

  /** Waits until `n` more bytes have reached the printer and answers them. */
  async function capturar(desde: number, n: number): Promise<Buffer> {
    const limite = Date.now() + 20_000;
    while (tamanho() < desde + n && Date.now() < limite) await new Promise((r) => setTimeout(r, 100));
    return readFileSync(captura).subarray(desde);
  }

  /** Waits until something arrived and the capture stopped growing, then answers it. */
  async function capturarTudo(desde: number): Promise<Buffer> {
    const limite = Date.now() + 20_000;
    let ultimo = -1;
    let estavelDesde = Date.now();
    while (Date.now() < limite) {
      const agoraTam = tamanho();
      if (agoraTam !== ultimo) {
        ultimo = agoraTam;
        estavelDesde = Date.now();
      } else if (agoraTam > desde && Date.now() - estavelDesde > 800) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    return readFileSync(captura).subarray(desde);
  }

  test('the sale receipt reaches the printer byte for byte', async () => {
    config = { ...config, impressoraEscPos: 'recibo' };
    const doc = cupomVenda(vendaExemplo, { colunas: servico.colunas(), empresa: empresaExemplo });
    const esperado = servico.bytes(doc);
    const antes = tamanho();
    const r = await servico.imprimir(doc);
    expect(r).toEqual({ ok: true, impressora: 'recibo', bytes: esperado.length });
    expect(Buffer.from(await capturar(antes, esperado.length)).equals(Buffer.from(esperado))).toBe(true);
    expect(registro).toContain(`impressao | cupom venda 123 → recibo (${esperado.length} bytes)`);
  }, 30_000);

  test('the drawer kick goes out alone, without stamp or cut', async () => {
    const antes = tamanho();
    expect((await servico.abrirGaveta()).ok).toBe(true);
    expect([...(await capturar(antes, 13))]).toEqual([27, 64, 27, 116, 2, 27, 112, 0, 50, 200, 10, 10, 10]);
  }, 30_000);

  test('print prompts: printed at once, then the second copy when the operator says yes', async () => {
    const doc = { titulo: 'sangria 9', blocos: [{ tipo: 'linha' as const, texto: 'SANGRIA' }] };
    const uma = servico.bytes(doc);
    const perguntas: string[] = [];
    const antes = tamanho();
    const desfecho = await imprimirComPerguntas(servico, doc, {
      tipo: 'sangria',
      perguntar: async (p) => {
        perguntas.push(p);
        return true;
      },
    });
    expect(desfecho).toBe('impresso');
    expect(perguntas).toEqual(['Imprimir a segunda via?']);
    const recebido = await capturar(antes, uma.length * 2);
    expect(Buffer.from(recebido).equals(Buffer.concat([Buffer.from(uma), Buffer.from(uma)]))).toBe(true);
  }, 30_000);

  test('a quote after finishing: asked about unit values, printed at once, second copy declined', async () => {
    const antes = tamanho();
    const perguntas: string[] = [];
    const desfecho = await imprimirDocumentoDaVenda(
      { ...vendaExemplo, tipo: 'orcamento', validade: '2026-02-17', pagamentos: [], parcelas: [] },
      { impressao: servico, contexto: { empresa: empresaExemplo }, perguntar: async (p) => (perguntas.push(p), false), log: (c, m) => registro.push(`${c} | ${m}`) },
    );
    expect(desfecho).toBe('impresso');
    expect(perguntas).toEqual(['Imprimir os valores unitários?', 'Imprimir a segunda via?']);
    const texto = lerEscPos(await capturarTudo(antes)).join('\n');
    expect(texto).toContain('ORÇAMENTO');
    expect(texto).toContain('Total do Orçamento');
    expect(texto).not.toContain('299,90');
    expect(texto).toContain('Impresso em 10/02/2026 14:40 por ANA');
  }, 30_000);

  test('card receipts one per copy with a cut; raffle coupons one copy per coupon', async () => {
    const antes = tamanho();
    const rs = await imprimirComprovantesTef(['VIA CLIENTE\nAPROVADO', 'VIA LOJA\nAPROVADO'], { impressao: servico });
    expect(rs.map((r) => r.ok)).toEqual([true, true]);
    const r = await imprimirCuponsSorteio(
      { sorteio: 'NATAL', cliente: { codigo: 1, nome: 'ANA' }, documento: 55, dataCompra: '2026-02-10', cupons: 2 },
      { impressao: servico },
    );
    expect(r?.ok).toBe(true);
    const linhas = lerEscPos(await capturarTudo(antes));
    expect(linhas.filter((l) => l === '[CORTE]')).toHaveLength(4);
    expect(linhas.filter((l) => l.endsWith('|VIA CLIENTE') || l.endsWith('|VIA LOJA'))).toHaveLength(2);
    expect(linhas.filter((l) => l.endsWith('SORTEIO NATAL'))).toHaveLength(2);
  }, 30_000);

  test('a conditional sale is never printed directly: a "no" ends the prompt without printing', async () => {
    const antes = tamanho();
    const perguntas: string[] = [];
    const doc = { titulo: 'condicional 5', blocos: [{ tipo: 'linha' as const, texto: 'X' }] };
    const desfecho = await imprimirComPerguntas(servico, doc, { tipo: 'condicional', perguntar: async (p) => (perguntas.push(p), false) });
    expect(desfecho).toBe('recusado');
    expect(perguntas).toEqual(['Imprimir a condicional?']);
    await new Promise((r) => setTimeout(r, 500));
    expect(tamanho()).toBe(antes);
  }, 30_000);

  test('a printer that refuses: the host text comes back as a result, logged, nothing thrown', async () => {
    config = { ...config, impressoraEscPos: 'naoexiste' };
    try {
      const doc = { titulo: 'cupom venda 7', blocos: [{ tipo: 'linha' as const, texto: 'X' }] };
      const r = await servico.imprimir(doc);
      expect(r.ok).toBe(false);
      if (r.ok) return;
      expect(r.motivo).toBe('falha');
      expect(r.mensagem).toMatch(/^impressora recusou: /);
      expect(servico.mensagem(r)).toBe(r.mensagem);
      expect(registro.at(-1)).toBe(`impressao | cupom venda 7 FALHOU — ${r.mensagem}`);
      // the prompts show the failure and end there
      const falhas: string[] = [];
      const perguntas: string[] = [];
      const desfecho = await imprimirComPerguntas(servico, doc, {
        tipo: 'dav',
        direto: true,
        perguntar: async (p) => (perguntas.push(p), true),
        mostrarFalha: (f) => falhas.push(f.mensagem),
      });
      expect(desfecho).toBe('falhou');
      expect(perguntas).toEqual([]);
      expect(falhas[0]).toMatch(/^impressora recusou: /);
    } finally {
      config = { ...config, impressoraEscPos: 'recibo' };
    }
  }, 30_000);

  test('no receipt printer configured: nothing is sent and the prompts only log', async () => {
    config = { ...config, impressoraEscPos: '   ' };
    try {
      const antes = tamanho();
      const doc = { titulo: 'cupom venda 8', blocos: [{ tipo: 'linha' as const, texto: 'X' }] };
      const r = await servico.imprimir(doc);
      expect(r).toEqual({ ok: false, motivo: 'semImpressora', mensagem: 'Nenhuma impressora configurada.' });
      expect(servico.mensagem(r)).toBe('Nenhuma porta ou impressora definida neste terminal — configure em Configuração › Impressora.');
      const logs: string[] = [];
      const desfecho = await imprimirComPerguntas(servico, doc, { tipo: 'dav', perguntar: async () => true, log: (c, m) => logs.push(`${c} | ${m}`) });
      expect(desfecho).toBe('semImpressora');
      expect(logs).toEqual(['impressao | cupom venda 8: não impresso — sem impressora no conf.ini']);
      await servico.aoConcluir('venda', true);
      await new Promise((r2) => setTimeout(r2, 500));
      expect(tamanho()).toBe(antes);
    } finally {
      config = { ...config, impressoraEscPos: 'recibo' };
    }
  }, 30_000);

  test('A4: a device port and an empty name are refused with their messages', async () => {
    const pdf = Uint8Array.from(Buffer.from('%PDF-1.3\n'));
    expect(await servico.imprimirPdf(pdf, '')).toEqual({ ok: false, motivo: 'semImpressora', mensagem: 'Escolha a impressora A4.' });
    expect(await servico.imprimirPdfCrediario(pdf, 'Carnê 123')).toEqual({
      ok: false,
      motivo: 'semImpressora',
      mensagem: 'Carnê 123: nenhuma impressora A4 definida neste terminal — configure em Configuração › Carnê, promissória e confissão.',
    });
    const r = await servico.imprimirPdf(pdf, '/dev/cu.usbserial-10');
    expect(r).toEqual({
      ok: false,
      motivo: 'falha',
      mensagem: '/dev/cu.usbserial-10 é uma porta de impressora térmica — o A4 precisa de uma impressora do sistema',
    });
  }, 30_000);

  test('printer lists: the private queue is listed', async () => {
    const d = await servico.disponiveis();
    expect(d.impressoras).toContain('recibo');
    expect(Array.isArray(d.portas)).toBe(true);
    expect(d.usb).toHaveLength(2);
  }, 30_000);
});

describe('outside the application window', () => {
  test('printing answers "Impressão só dentro do app." without touching the host', async () => {
    const s = criarImpressao({ config: () => ({ ...CONFIG_PADRAO, impressoraEscPos: 'recibo' }), dentroDoHost: () => false });
    expect(await s.imprimir({ titulo: 't', blocos: [] })).toEqual({ ok: false, motivo: 'foraDoApp', mensagem: 'Impressão só dentro do app.' });
    expect(await s.imprimirPdf(new Uint8Array([1]), 'x')).toEqual({ ok: false, motivo: 'foraDoApp', mensagem: 'Impressão só dentro do app.' });
  });

  test('a settings source that throws counts as no printer', async () => {
    const s = criarImpressao({
      config: () => {
        throw new Error('conf.ini');
      },
      dentroDoHost: () => true,
    });
    expect((await s.imprimir({ titulo: 't', blocos: [] })).ok).toBe(false);
  });
});
