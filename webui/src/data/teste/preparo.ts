// Shared set-up of the data-layer tests: a fresh SQLite file in a temp folder,
// the wiring pointed at it, and a log that remembers what was written.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { configurarDados, type EventoInicializacao } from '../ambiente';
import { bancoLocal } from '../banco';
import { motorSqlite, type MotorDeTeste } from './motorSqlite';

export interface LinhaDeLog {
  nome: 'boot' | 'general' | 'request' | 'evento';
  contexto: string;
  mensagem: string;
}

export interface Preparo {
  pasta: string;
  motor: MotorDeTeste;
  logs: LinhaDeLog[];
  eventos: EventoInicializacao[];
  memoria: Map<string, string>;
  fim(): void;
}

export function preparar(): Preparo {
  const pasta = mkdtempSync(join(tmpdir(), 'zelvio-dados-'));
  const motor = motorSqlite(join(pasta, 'data.db'));
  const logs: LinhaDeLog[] = [];
  const eventos: EventoInicializacao[] = [];
  const memoria = new Map<string, string>();
  const gravar = (nome: LinhaDeLog['nome']) => (contexto: string, m: unknown) =>
    void logs.push({ nome, contexto, mensagem: m instanceof Error ? m.message : typeof m === 'string' ? m : JSON.stringify(m) });
  bancoLocal.esquecer();
  configurarDados({
    motor,
    log: { boot: gravar('boot'), general: gravar('general'), request: gravar('request'), evento: gravar('evento') },
    evento: (e) => void eventos.push(e),
    usuarioLogado: () => undefined,
    armazenamento: { getItem: (k) => memoria.get(k) ?? null, setItem: (k, v) => void memoria.set(k, v) },
  });
  return {
    pasta,
    motor,
    logs,
    eventos,
    memoria,
    fim() {
      motor.fechar();
      bancoLocal.esquecer();
      rmSync(pasta, { recursive: true, force: true });
    },
  };
}
