// The real host in serve mode, for tests and tools run from Node: a fresh copy of
// zelvio-pdv in its own folder (its data folder), started with `--servir 0`, and the
// database and file primitives reached through its HTTP bridge.
import { spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import type { ArquivosHost, Linha, MotorSql, RespostaDoLote, ResultadoExecucao } from '../ambiente';
import { argumentosEmJson } from '../../shell/argumentosJson';
import { conexaoFechadaAntes, type Assinar } from './clienteNode';
import type { AssinarLote } from '../../api/assinaturasAntecipadas';

/** Where the built host is, if it was built. */
export function binarioDoHost(): string | undefined {
  const candidatos = [process.env.ZELVIO_PDV_BIN, resolve(dirname(fileURLToPath(import.meta.url)), '../../../../build/zelvio-pdv')].filter(Boolean) as string[];
  return candidatos.find((c) => existsSync(c));
}

export interface PonteServir {
  url: string;
  token: string;
  invocar<T = unknown>(comando: string, args?: object): Promise<T>;
  plugin<T = unknown>(plugin: string, comando: string, args?: object): Promise<T>;
}

export function ponteServir(url: string, token: string): PonteServir {
  const chamar = async (caminho: string, args: object) => {
    const pedido = {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: argumentosEmJson(args),
    };
    const r = await fetch(url + caminho, pedido).catch((e) => {
      if (conexaoFechadaAntes(e)) return fetch(url + caminho, pedido);
      throw e;
    });
    const corpo = (await r.json().catch(() => null)) as any;
    if (r.ok) return corpo;
    throw new Error(corpo && typeof corpo.erro === 'string' ? corpo.erro : `HTTP ${r.status}`);
  };
  return {
    url,
    token,
    invocar: (c, a = {}) => chamar(`/__host/invoke/${c}`, a),
    plugin: (p, c, a = {}) => chamar(`/__host/plugin/${p}/${c}`, a),
  };
}

/**
 * The same bridge over the host's WebSocket channel, as the page reaches it in serve mode
 * once the channel is open (HTTP only for asking where it is). Needs a global WebSocket
 * (Node's --experimental-websocket).
 */
export function ponteCanal(url: string, token: string): PonteServir {
  const pendentes = new Map<number, { ok: (v: unknown) => void; falha: (e: Error) => void }>();
  let proximo = 1;
  const aberto = (async () => {
    const r = await fetch(`${url}/__host/canal`, { headers: { Authorization: `Bearer ${token}` } });
    if (!r.ok) throw new Error(`canal: HTTP ${r.status}`);
    const { porta } = (await r.json()) as { porta: number };
    const ws = new WebSocket(`ws://${new URL(url).hostname}:${porta}/__host/canal?token=${encodeURIComponent(token)}`);
    await new Promise<void>((ok, falha) => {
      ws.onopen = () => ok();
      ws.onerror = () => falha(new Error('canal: não abriu'));
    });
    ws.onmessage = (e: MessageEvent<string>) => {
      const env = JSON.parse(e.data) as { id: number | null; ok?: unknown; erro?: string };
      const p = env.id === null ? undefined : pendentes.get(env.id);
      if (!p) return;
      pendentes.delete(env.id!);
      if (env.erro !== undefined) p.falha(new Error(env.erro));
      else p.ok(env.ok ?? null);
    };
    ws.onclose = () => {
      for (const p of pendentes.values()) p.falha(new Error('canal fechado'));
      pendentes.clear();
    };
    return ws;
  })();
  const chamar = async (comando: string, args: object) => {
    const ws = await aberto;
    const id = proximo++;
    return new Promise<any>((ok, falha) => {
      pendentes.set(id, { ok, falha });
      ws.send(`{"id":${id},"comando":${JSON.stringify(comando)},"argumentos":${argumentosEmJson(args)}}`);
    });
  };
  return {
    url,
    token,
    invocar: (c, a = {}) => chamar(c, a),
    plugin: (p, c, a = {}) => chamar(`plugin:${p}|${c}`, a),
  };
}

export function motorServir(h: PonteServir): MotorSql {
  return {
    dentroDoHost: true,
    databaseUrl: () => h.invocar<string>('database_url'),
    carregar: (db) => h.plugin('sql', 'load', { db }),
    select: (db, query, values) => h.plugin<Linha[]>('sql', 'select', { db, query, values }),
    execute: (db, query, values) => h.plugin<ResultadoExecucao>('sql', 'execute', { db, query, values }),
    transacaoIniciar: () => h.invocar('transacao_iniciar'),
    transacaoExecutar: (sql, params) => h.invocar<ResultadoExecucao>('transacao_executar', { sql, params }),
    transacaoConsultar: (sql, params) => h.invocar<Linha[]>('transacao_consultar', { sql, params }),
    transacaoConfirmar: () => h.invocar('transacao_confirmar'),
    transacaoDesfazer: () => h.invocar('transacao_desfazer'),
    transacaoLote: (instrucoes, iniciar, confirmar) => h.invocar<RespostaDoLote[]>('transacao_lote', { instrucoes, iniciar, confirmar }),
    executeSqlGz: (gz) => h.invocar('execute_sql_gz', { gz: gz instanceof Uint8Array ? gz : Uint8Array.from(gz) }),
  };
}

export function arquivosServir(h: PonteServir): ArquivosHost {
  return {
    imgListar: (produtoId) => h.invocar('img_listar', { produtoId }),
    imgLer: (produtoId, arquivo) => h.invocar('img_ler', { produtoId, arquivo }),
    imgBaixar: (produtoId, arquivo, url) => h.invocar('img_baixar', { produtoId, arquivo, url }),
    imgRenomear: (produtoId, de, para) => h.invocar('img_renomear', { produtoId, de, para }),
    imgRemover: (produtoId, arquivo) => h.invocar('img_remover', { produtoId, arquivo }),
    imgRemoverProduto: (produtoId) => h.invocar('img_remover_produto', { produtoId }),
    imgProdutosComPasta: () => h.invocar('img_produtos_com_pasta'),
    logoBaixar: (url) => h.invocar('logo_baixar', { url }),
    logoLer: () => h.invocar('logo_ler'),
  };
}

export const assinaturaDoHost = (h: PonteServir): Assinar => (metodo, caminho, corpo) =>
  h.invocar<string>('passaporte_auth', { metodo, caminho, corpo });

/** Several requests signed by the host in one call, as the page signs the outbox's rows. */
export const assinaturaDoHostEmLote = (h: PonteServir): AssinarLote => (pedidos) => h.invocar<string[]>('passaporte_auth_lote', { pedidos });

export interface HostRodando extends PonteServir {
  pasta: string;
  processo: ChildProcess;
  parar(sinal?: NodeJS.Signals): Promise<void>;
}

/** Starts the host on `pasta` (copying the binary there once); the folder survives restarts. */
export async function iniciarHost(pasta: string, implantacao: string, binario = binarioDoHost()): Promise<HostRodando> {
  if (!binario) throw new Error('zelvio-pdv não foi compilado');
  mkdirSync(pasta, { recursive: true });
  const exe = join(pasta, 'zelvio-pdv');
  if (!existsSync(exe)) copyFileSync(binario, exe);
  const token = 'a'.repeat(8) + Math.random().toString(16).slice(2).padEnd(24, '0');
  const processo = spawn(exe, ['--servir', '0'], {
    cwd: pasta,
    env: { ...process.env, ZELVIO_IMPLANTACAO: implantacao, ZELVIO_SERVIR_TOKEN: token },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const linha = await new Promise<string>((ok, falha) => {
    const rl = createInterface({ input: processo.stdout! });
    rl.once('line', ok);
    processo.once('exit', (c) => falha(new Error(`zelvio-pdv saiu com ${c} antes de servir`)));
  });
  const url = linha.trim().replace(/\/\?token=.*$/, '');
  const ponte = ponteServir(url, token);
  return {
    ...ponte,
    pasta,
    processo,
    parar: (sinal = 'SIGTERM') =>
      new Promise((ok) => {
        if (processo.exitCode !== null || processo.signalCode !== null) return ok();
        processo.once('exit', () => ok());
        processo.kill(sinal);
      }),
  };
}
