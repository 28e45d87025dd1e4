import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { TokenRecusado } from '../api/erpAuth';
import { definirEscritorDeLog } from '../shell/log';
import { criarTempoReal, esperaDeReconexao, resumoDoPayload } from './tempoReal';

describe('back-off table', () => {
  test.each([
    [0, 1000],
    [1, 2000],
    [2, 4000],
    [3, 8000],
    [4, 16000],
    [5, 30000],
    [6, 60000],
    [10, 60000],
    [11, 300000],
    [40, 300000],
  ])('failure %i waits %i ms', (n, ms) => expect(esperaDeReconexao(n)).toBe(ms));
});

describe('event summary', () => {
  test.each([
    [undefined, 'sem payload'],
    [[1, 2, 3], 'array(3)'],
    [42, 'number'],
    ['x', 'string'],
    [{}, 'objeto vazio'],
    [{ dados: true, imagem: false, tabela: 'pdv', extra: 'z' }, 'campos: dados=true, imagem=false, tabela=pdv, extra'],
    [{ em: 'x'.repeat(80), alvo: { a: 1 } }, `campos: em=${'x'.repeat(60)}, alvo`],
  ])('%j → %s', (p, r) => expect(resumoDoPayload(p)).toBe(r));
});

// A loopback server that refuses every handshake: each attempt ends in connect_error.
describe('reconnection against a server that refuses', () => {
  let servidor: Server;
  let url: string;
  let logs: string[];
  beforeEach(async () => {
    logs = [];
    definirEscritorDeLog(async (_d, nome, linha) => void logs.push(`${nome}|${linha.split(' | ').slice(2).join(' | ')}`));
    servidor = createServer((_req, res) => {
      res.writeHead(400, { 'Content-Type': 'application/json' });
      res.end('{"code":3,"message":"Bad request"}');
    });
    servidor.on('upgrade', (_req, sock) => sock.destroy());
    await new Promise<void>((r) => servidor.listen(0, '127.0.0.1', r));
    url = `http://127.0.0.1:${(servidor.address() as AddressInfo).port}`;
  });
  afterEach(async () => {
    definirEscritorDeLog(undefined);
    await new Promise((r) => servidor.close(r));
  });

  function montar() {
    const esperas: number[] = [];
    let pendente: (() => void) | undefined;
    const tr = criarTempoReal({
      url: async () => url,
      relogio: () => Date.now(),
      esperar: (ms, f) => {
        esperas.push(ms);
        pendente = f;
        return () => {
          pendente = undefined;
        };
      },
    });
    const proxima = () => {
      const f = pendente;
      pendente = undefined;
      f?.();
    };
    return { tr, esperas, proxima, temPendente: () => pendente !== undefined };
  }

  const ate = async (cond: () => boolean, ms = 5000) => {
    const inicio = Date.now();
    while (!cond()) {
      if (Date.now() - inicio > ms) throw new Error('tempo esgotado');
      await new Promise((r) => setTimeout(r, 10));
    }
  };

  test('a connect_error asks for a new token and retries on the table, saying once that it went to 5 minutes', async () => {
    const { tr, esperas, proxima } = montar();
    let pedidos = 0;
    tr.conectar(async () => `token-${++pedidos}`);
    for (let i = 0; i < 13; i++) {
      await ate(() => esperas.length === i + 1);
      expect(pedidos).toBe(i + 1);
      proxima();
    }
    await ate(() => esperas.length === 14);
    expect(esperas).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 60000, 60000, 60000, 60000, 60000, 300000, 300000, 300000]);
    expect(logs.filter((l) => l.includes('11 tentativas seguidas sem sucesso — seguindo a cada 5 min.'))).toHaveLength(1);
    expect(tr.conectado).toBe(false);
    tr.desconectar();
  });

  test('a refused token becomes the refusal reason; a later token clears it', async () => {
    const { tr, esperas, proxima } = montar();
    let recusar = true;
    const mudancas: (string | undefined)[] = [];
    tr.observarConexao(() => mudancas.push(tr.recusa));
    tr.conectar(async () => {
      if (recusar) throw new TokenRecusado('Usuário bloqueado no ERP.');
      return 'ok';
    });
    await ate(() => esperas.length === 1);
    expect(tr.recusa).toBe('Usuário bloqueado no ERP.');
    recusar = false;
    proxima();
    await ate(() => esperas.length === 2);
    expect(tr.recusa).toBeUndefined();
    expect(mudancas).toContain('Usuário bloqueado no ERP.');
    tr.desconectar();
  });

  test('a token arriving after desconectar is dropped, and nothing is scheduled', async () => {
    const { tr, esperas, temPendente } = montar();
    let soltar!: (t: string) => void;
    tr.conectar(() => new Promise<string>((r) => (soltar = r)));
    tr.desconectar();
    soltar('tarde');
    await new Promise((r) => setTimeout(r, 300));
    expect(esperas).toEqual([]);
    expect(temPendente()).toBe(false);
    expect(tr.conectado).toBe(false);
  });

  test('acordar reconnects only with a provider', async () => {
    const { tr, esperas } = montar();
    tr.acordar();
    await new Promise((r) => setTimeout(r, 100));
    expect(esperas).toEqual([]);
    let pedidos = 0;
    tr.conectar(async () => `t${++pedidos}`);
    await ate(() => esperas.length === 1);
    tr.acordar();
    await ate(() => pedidos === 2);
    tr.desconectar();
  });
});
