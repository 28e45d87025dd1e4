// Starts the stand-in ERP (standins/erp) as a child process for tests and benchmarks.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { randomBytes, randomUUID } from 'node:crypto';

const raiz = resolve(dirname(fileURLToPath(import.meta.url)), '../../../..');
export const PASTA_ERP = join(raiz, 'standins/erp');
export const TSX = join(PASTA_ERP, 'node_modules/.bin/tsx');
/** Arguments that make plain `node` run a TypeScript file in this very process (no wrapper to outlive a kill). */
export const NODE_TS = ['--import', pathToFileURL(join(PASTA_ERP, 'node_modules/tsx/dist/loader.mjs')).href];
export const erpDisponivel = () => existsSync(join(PASTA_ERP, 'src/main.ts')) && existsSync(TSX);

/** Deployment settings shared by the host and the stand-in (fresh secrets each time). */
export function escreverImplantacao(pasta: string, apiUrl = 'http://127.0.0.1:9'): string {
  mkdirSync(pasta, { recursive: true });
  const arquivo = join(pasta, 'implantacao.json');
  writeFileSync(
    arquivo,
    JSON.stringify({
      api_url: apiUrl,
      tempo_real_url: apiUrl,
      chave_assinatura: randomUUID(),
      token_canal: randomBytes(16).toString('hex'),
      chave_mestra: randomBytes(32).toString('hex'),
    }),
  );
  return arquivo;
}

export interface ErpRodando {
  url: string;
  processo: ChildProcess;
  parar(): Promise<void>;
}

export async function iniciarErp(implantacao: string, dados: string, extras: string[] = []): Promise<ErpRodando> {
  const processo = spawn(TSX, ['src/main.ts', '--porta', '0', '--implantacao', implantacao, '--dados', dados, '--demo', '--silencioso', ...extras], {
    cwd: PASTA_ERP,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const linha = await new Promise<string>((ok, falha) => {
    const rl = createInterface({ input: processo.stdout! });
    rl.on('line', (l) => l.startsWith('ERP ') && ok(l));
    processo.once('exit', (c) => falha(new Error(`ERP substituto saiu com ${c}`)));
  });
  return {
    url: linha.slice(4).trim(),
    processo,
    parar: () =>
      new Promise((ok) => {
        if (processo.exitCode !== null || processo.signalCode !== null) return ok();
        processo.once('exit', () => ok());
        processo.kill('SIGTERM');
      }),
  };
}

/** Token of the stand-in's demo terminal (status A). */
export async function tokenDemo(): Promise<string> {
  const { createHash } = await import('node:crypto');
  return createHash('sha256').update('zelvio-demo-pdv-1').digest('hex').slice(0, 32);
}
