// The stand-in TEF client (standins/tef) as a child process on a loopback address of
// its own, and the host's four TEF commands played over a plain socket with the host's
// semantics (terminator search over a pending buffer, reads that give nothing on
// time-out, "o TEF fechou a conexão").
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { connect, type Socket } from 'node:net';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { erpDisponivel, NODE_TS, PASTA_ERP } from '../../../data/teste/erpSubstituto';
import type { SituacaoTef } from '../../../domain/tef';
import type { PortaTef } from '../dialogo';
import { criarClienteTef, type DependenciasTef } from '../sessao';

// The stand-in runs on the stand-in ERP's TypeScript loader (it has no packages of its own).
export const MAIN_TEF = join(PASTA_ERP, '../tef/src/main.ts');
export const disponivel = erpDisponivel() && existsSync(MAIN_TEF);

export type Evento = { recebido?: Record<string, string>; falha?: string; desconectou?: boolean; roteiro?: unknown };
export type Substituto = { endereco: string; eventos: Evento[]; parar(): Promise<void> };

export async function iniciarSubstituto(endereco: string, extras: string[] = []): Promise<Substituto> {
  const p: ChildProcess = spawn(process.execPath, [...NODE_TS, MAIN_TEF, '--endereco', endereco, '--diario', ...extras], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  // a hook that times out never gets the handle to stop it: the test process does
  const matar = () => p.kill('SIGTERM');
  process.once('exit', matar);
  p.once('exit', () => process.off('exit', matar));
  const eventos: Evento[] = [];
  await new Promise<void>((ok, falha) => {
    const linhas = createInterface({ input: p.stdout! });
    linhas.on('line', (l) => {
      if (l.startsWith('TEF ')) ok();
      else if (l.startsWith('{')) eventos.push(JSON.parse(l) as Evento);
    });
    p.once('exit', (c) => falha(new Error(`TEF substituto saiu com ${c}`)));
  });
  return {
    endereco,
    eventos,
    parar: () =>
      new Promise((ok) => {
        if (p.exitCode !== null || p.signalCode !== null) return ok();
        p.once('exit', () => ok());
        p.kill('SIGTERM');
      }),
  };
}

/** The host's TEF commands over a plain socket. */
export function portaDeSocket(): PortaTef & { conexoes: string[] } {
  let sock: Socket | null = null;
  let pendente = Buffer.alloc(0);
  let fechou = false;
  let acordar: (() => void) | null = null;
  const conexoes: string[] = [];
  const latin1 = (t: string) => Buffer.from(t.replace(/[^\x00-\xff]/g, '?'), 'latin1');
  const desconectar = async () => {
    sock?.destroy();
    sock = null;
    pendente = Buffer.alloc(0);
    return null;
  };
  return {
    conexoes,
    async conectar(host, porta, timeoutMs) {
      await desconectar();
      conexoes.push(`${host}:${porta}`);
      return new Promise((ok, falha) => {
        const s = connect({ host, port: porta });
        const tempo = setTimeout(() => {
          s.destroy();
          falha(new Error(`não conectou ao TEF em ${host}:${porta}: tempo esgotado`));
        }, Math.max(timeoutMs, 1));
        s.once('error', (e) => {
          clearTimeout(tempo);
          falha(new Error(`não conectou ao TEF em ${host}:${porta}: ${e.message}`));
        });
        s.once('connect', () => {
          clearTimeout(tempo);
          s.setNoDelay(true);
          fechou = false;
          sock = s;
          s.on('data', (b: Buffer) => {
            pendente = Buffer.concat([pendente, b]);
            acordar?.();
          });
          s.on('close', () => {
            fechou = true;
            acordar?.();
          });
          ok(null);
        });
      });
    },
    async enviar(texto) {
      if (!sock) throw new Error('o TEF não está conectado');
      sock.write(latin1(texto));
      return null;
    },
    async receber(terminador, timeoutMs) {
      if (!sock) throw new Error('o TEF não está conectado');
      const fim = latin1(terminador);
      const limite = Date.now() + Math.max(timeoutMs, 1);
      for (;;) {
        const i = fim.length ? pendente.indexOf(fim) : -1;
        if (i >= 0) {
          const msg = pendente.subarray(0, i).toString('latin1');
          pendente = Buffer.from(pendente.subarray(i + fim.length));
          return msg;
        }
        if (fechou) throw new Error('o TEF fechou a conexão');
        const resta = limite - Date.now();
        if (resta <= 0) return null;
        await new Promise<void>((r) => {
          const h = setTimeout(r, resta);
          acordar = () => {
            clearTimeout(h);
            r();
          };
        });
        acordar = null;
      }
    },
    desconectar,
  };
}

export const ATIVO: SituacaoTef = {
  tipo: 'ativo',
  registro: { id: '1', status: 'ativo', codigoPDV: '001', codigoAssinaturaTerminal: 'T-77', contaPix: [] },
};

export function cliente(porta: PortaTef, endereco: string, extras: Partial<DependenciasTef> = {}) {
  const logs: string[] = [];
  const c = criarClienteTef({
    porta,
    hostTef: () => endereco,
    situacao: async () => ATIVO,
    cnpj: () => '12.345.678/0001-95',
    versaoApp: 'v1.26.08.18-beta.8',
    log: (contexto, m) => logs.push(`${contexto} ${m}`),
    ...extras,
  });
  return { c, logs };
}

export const recebidos = (s: Substituto) => s.eventos.filter((e) => e.recebido).map((e) => e.recebido!);
export const falhas = (s: Substituto) => s.eventos.filter((e) => e.falha).map((e) => e.falha);
export async function esperarDesconexao(s: Substituto): Promise<void> {
  for (let i = 0; i < 100 && !s.eventos.some((e) => e.desconectou); i++) await new Promise((r) => setTimeout(r, 20));
}

