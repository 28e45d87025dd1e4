// One test file's world: a fresh folder holding a copy of zelvio-pdv (so its data
// folder is new), a deployment file with random secrets shared with the stand-in ERP,
// the ERP itself, zelvio-pdv in serve mode, and a headless Chromium.
import { spawn, type ChildProcess } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

const AQUI = dirname(fileURLToPath(import.meta.url));
export const RAIZ = resolve(AQUI, '..', '..', '..');

export type Implantacao = {
  api_url: string;
  tempo_real_url: string;
  atualizacao_url: string;
  chave_assinatura: string;
  token_canal: string;
  senha_suporte_sha256: string;
  chave_mestra: string;
};

export type OpcoesAmbiente = {
  /** Start the stand-in ERP (default: when it is installed). */
  erp?: boolean;
  /** Extra arguments for the stand-in ERP (e.g. ["--produtos", "50"]). */
  argsErp?: string[];
  /** Extra environment for zelvio-pdv. */
  envPdv?: Record<string, string>;
  /** Extra deployment values (e.g. the updater's public key). */
  implantacaoExtra?: Record<string, string>;
};

export type Ambiente = {
  /** The page URL printed by zelvio-pdv (with its token). */
  url: string;
  /** Origin of the served page, e.g. http://127.0.0.1:41234 */
  origem: string;
  token: string;
  /** The copied executable's folder: also the terminal's data folder. */
  pasta: string;
  implantacao: Implantacao;
  arquivoImplantacao: string;
  erpUrl?: string;
  navegador: Browser;
  /** A new browser context (fresh storage) with one page at the app URL. */
  novaPagina(caminho?: string): Promise<Page>;
  /** Restarts zelvio-pdv on the same folder (same data), answering the new URL. */
  reiniciarPdv(): Promise<string>;
  /** Stops the stand-in ERP and, after `pausaMs`, starts it again on the same port and data. */
  reiniciarErp(pausaMs?: number): Promise<void>;
  /** The text of one log file of today (empty when missing). */
  lerLog(nome: string): string;
  /** Console errors this test expects (a server refusal it provokes…): they do not fail it. */
  tolerarConsole(padrao: RegExp): void;
  /** Page errors and console errors seen so far, not tolerated; emptied by the call. */
  errosDaPagina(): string[];
  /** Stops everything; fails when a page had an error or wrote one to the console. */
  parar(): Promise<void>;
};

// Every page of a test file is watched: an uncaught error or a console error fails the
// file when the world stops (or earlier, where a test asks `errosDaPagina`).
const errosVistos: string[] = [];
const tolerados: RegExp[] = [
  // the browser's own line for an HTTP answer >= 400 or a refused connection: the
  // screens show or log what they make of it
  /^Failed to load resource/,
];

/** Watches `pagina` for uncaught errors and console errors. */
export function vigiarPagina(pagina: Page): void {
  pagina.on('pageerror', (e) => errosVistos.push(`erro na página: ${e.message}\n${e.stack ?? ''}`));
  pagina.on('console', (m) => {
    if (m.type() !== 'error') return;
    const texto = m.text();
    if (!tolerados.some((r) => r.test(texto))) errosVistos.push(`console.error: ${texto}`);
  });
}

function tomarErros(): string[] {
  return errosVistos.splice(0).filter((e) => !tolerados.some((r) => r.test(e.replace(/^console\.error: /, ''))));
}

export function acharExecutavel(): string {
  const env = process.env.ZELVIO_PDV;
  if (env) {
    if (!existsSync(env)) throw new Error(`ZELVIO_PDV aponta para um arquivo inexistente: ${env}`);
    return resolve(env);
  }
  const candidatos = readdirSync(RAIZ)
    .filter((d) => d === 'build' || d.startsWith('build-'))
    .map((d) => join(RAIZ, d, 'zelvio-pdv'))
    .filter((f) => existsSync(f))
    .sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs);
  if (!candidatos.length) throw new Error('zelvio-pdv não encontrado: compile-o ou defina ZELVIO_PDV');
  return candidatos[0];
}

export function erpDisponivel(): boolean {
  return existsSync(join(RAIZ, 'standins', 'erp', 'node_modules', '.bin', 'tsx')) && existsSync(join(RAIZ, 'standins', 'erp', 'src', 'main.ts'));
}

/** Waits for the first stdout line that matches; fails when the process ends first. */
export function esperarLinha(p: ChildProcess, padrao: RegExp, nome: string, limiteMs = 60000): Promise<RegExpMatchArray> {
  return new Promise((resolver, rejeitar) => {
    const erros: string[] = [];
    p.stderr?.on('data', (b: Buffer) => {
      erros.push(b.toString());
      if (erros.length > 50) erros.shift();
    });
    const linhas = createInterface({ input: p.stdout! });
    const tempo = setTimeout(() => rejeitar(new Error(`${nome}: sem resposta em ${limiteMs} ms\n${erros.join('')}`)), limiteMs);
    linhas.on('line', (l) => {
      const m = padrao.exec(l);
      if (m) {
        clearTimeout(tempo);
        resolver(m);
      }
    });
    p.once('exit', (codigo) => {
      clearTimeout(tempo);
      rejeitar(new Error(`${nome} terminou (código ${codigo}) antes de ficar pronto\n${erros.join('')}`));
    });
  });
}

/** Stops a child process (SIGTERM, then SIGKILL after 5 s). */
export function pararProcesso(p: ChildProcess | undefined): Promise<void> {
  if (!p || p.exitCode !== null || p.signalCode !== null) return Promise.resolve();
  return new Promise((r) => {
    const forcar = setTimeout(() => p.kill('SIGKILL'), 5000);
    p.once('exit', () => {
      clearTimeout(forcar);
      r();
    });
    p.kill('SIGTERM');
  });
}

const dois = (n: number) => String(n).padStart(2, '0');
export function hoje(d = new Date()): string {
  return `${d.getFullYear()}-${dois(d.getMonth() + 1)}-${dois(d.getDate())}`;
}

export async function iniciarAmbiente(op: OpcoesAmbiente = {}): Promise<Ambiente> {
  const pasta = mkdtempSync(join(tmpdir(), 'zelvio-e2e-'));
  const origemExe = acharExecutavel();
  const exe = join(pasta, 'zelvio-pdv');
  cpSync(origemExe, exe);
  const bin = join(dirname(origemExe), 'bin');
  if (existsSync(bin)) cpSync(bin, join(pasta, 'bin'), { recursive: true });

  const implantacao: Implantacao = {
    api_url: '',
    tempo_real_url: '',
    atualizacao_url: '',
    chave_assinatura: randomUUID(),
    token_canal: randomBytes(16).toString('hex'),
    senha_suporte_sha256: createHash('sha256').update('suporte-e2e').digest('hex'),
    chave_mestra: randomBytes(32).toString('hex'),
    ...(op.implantacaoExtra ?? {}),
  };
  const arquivoImplantacao = join(pasta, 'implantacao-e2e.json');
  writeFileSync(arquivoImplantacao, JSON.stringify(implantacao, null, 2));

  let erp: ChildProcess | undefined;
  let pdv: ChildProcess | undefined;
  let navegador: Browser | undefined;
  const contextos: BrowserContext[] = [];
  const pararTudo = async () => {
    await Promise.all(contextos.map((c) => c.close().catch(() => undefined)));
    await navegador?.close().catch(() => undefined);
    await pararProcesso(pdv);
    await pararProcesso(erp);
    if (!process.env.E2E_MANTER) rmSync(pasta, { recursive: true, force: true });
  };
  const pararEConferir = async () => {
    await pararTudo();
    const erros = tomarErros();
    if (erros.length) throw new Error(`a página teve ${erros.length} erro(s):\n${erros.join('\n---\n')}`);
  };

  try {
    let erpUrl: string | undefined;
    const dirErp = join(RAIZ, 'standins', 'erp');
    const iniciarErp = async (porta: string) => {
      erp = spawn(
        join(dirErp, 'node_modules', '.bin', 'tsx'),
        ['src/main.ts', '--porta', porta, '--implantacao', arquivoImplantacao, '--dados', join(pasta, 'erp'), '--demo', '--silencioso', ...(op.argsErp ?? [])],
        { cwd: dirErp, stdio: ['ignore', 'pipe', 'pipe'] },
      );
      return (await esperarLinha(erp, /^ERP (http:\/\/127\.0\.0\.1:\d+)/, 'ERP substituto', 120000))[1];
    };
    if (op.erp ?? erpDisponivel()) {
      erpUrl = await iniciarErp('0');
      implantacao.api_url = erpUrl;
      implantacao.tempo_real_url = erpUrl;
      implantacao.atualizacao_url = erpUrl;
      writeFileSync(arquivoImplantacao, JSON.stringify(implantacao, null, 2));
    }

    const iniciarPdv = async () => {
      pdv = spawn(exe, ['--servir', '0'], {
        cwd: pasta,
        stdio: ['ignore', 'pipe', 'pipe'],
        env: { ...process.env, ZELVIO_IMPLANTACAO: arquivoImplantacao, ...(op.envPdv ?? {}) },
      });
      return (await esperarLinha(pdv, /^(http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-fA-F]+)/, 'zelvio-pdv'))[0];
    };
    let url = await iniciarPdv();

    navegador = await chromium.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    });

    const amb: Ambiente = {
      get url() {
        return url;
      },
      get origem() {
        return new URL(url).origin;
      },
      get token() {
        return new URL(url).searchParams.get('token') ?? '';
      },
      pasta,
      implantacao,
      arquivoImplantacao,
      erpUrl,
      navegador,
      async novaPagina(caminho = '') {
        const ctx = await navegador!.newContext({ locale: 'pt-BR', viewport: { width: 1366, height: 768 } });
        contextos.push(ctx);
        const pagina = await ctx.newPage();
        vigiarPagina(pagina);
        // a shared, busy machine can take long to hand out the first page
        await pagina.goto(url + caminho, { timeout: 90000 });
        return pagina;
      },
      async reiniciarPdv() {
        // pages of the stopped terminal cannot write their log lines any more, and say so
        tolerados.push(/^Falha ao gravar log/);
        await pararProcesso(pdv);
        url = await iniciarPdv();
        return url;
      },
      async reiniciarErp(pausaMs = 0) {
        if (!erpUrl) throw new Error('ambiente sem ERP substituto');
        // while it is down, the realtime channel's attempts are refused, and the browser says so
        tolerados.push(/^WebSocket connection to .* failed/);
        await pararProcesso(erp);
        if (pausaMs > 0) await new Promise((r) => setTimeout(r, pausaMs));
        await iniciarErp(new URL(erpUrl).port);
      },
      lerLog(nome: string) {
        const f = join(pasta, 'logs', hoje(), `${nome}.log`);
        return existsSync(f) ? readFileSync(f, 'utf8') : '';
      },
      tolerarConsole(padrao: RegExp) {
        tolerados.push(padrao);
      },
      errosDaPagina: tomarErros,
      parar: pararEConferir,
    };
    return amb;
  } catch (e) {
    await pararTudo();
    throw e;
  }
}
