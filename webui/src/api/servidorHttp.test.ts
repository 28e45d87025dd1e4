import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { servidorHttp, definirAssinador, montarUrl, textoDeFalhaDeRede } from './servidorHttp';
import { definirImplantacao } from './implantacao';
import { desembrulhar, encurtarUuids, limparCabecalho, textoDeErro } from './resultado';
import { definirEscritorDeLog } from '../shell/log';
import { servidorDeTeste, type ServidorDeTeste } from './teste/servidor';

let srv: ServidorDeTeste;
const assinados: { metodo: string; caminho: string; corpo: string }[] = [];
const logs: { nome: string; linha: string }[] = [];

beforeAll(async () => {
  srv = await servidorDeTeste();
  definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
  definirAssinador({
    passaporteAuth: async (metodo, caminho, corpo) => {
      assinados.push({ metodo, caminho, corpo });
      return `HMAC key_id=pdv, sig=${metodo}:${caminho}`;
    },
    wbSignature: async (d) => `assinado(${d})`,
    canalToken: async () => 'canal123',
  });
  definirEscritorDeLog(async (_data, nome, linha) => {
    logs.push({ nome, linha });
  });
});
afterAll(async () => {
  definirEscritorDeLog(undefined);
  await srv.fechar();
});
beforeEach(() => {
  srv.pedidos.length = 0;
  assinados.length = 0;
  logs.length = 0;
  srv.tratar(() => ({ json: { ok: true } }));
});

describe('authorisation headers', () => {
  test('sha256 signs method, path and the exact JSON body text', async () => {
    await servidorHttp.fetch('/general/pdv/T/upload/v2', { method: 'POST', body: { a: 1 }, auth: { tipo: 'sha256' } });
    expect(assinados).toEqual([{ metodo: 'POST', caminho: '/general/pdv/T/upload/v2', corpo: '{"a":1}' }]);
    const p = srv.pedidos[0];
    expect(p.corpo).toBe('{"a":1}');
    expect(p.cabecalhos.authorization).toBe('HMAC key_id=pdv, sig=POST:/general/pdv/T/upload/v2');
    expect(p.cabecalhos['content-type']).toBe('application/json');
  });

  test('a signed GET covers the query string and signs the empty body', async () => {
    await servidorHttp.fetch('/general/pdv/abc/download', { auth: { tipo: 'sha256' }, params: { desde: '2024-01-02 10:00', n: 5 } });
    expect(assinados).toEqual([{ metodo: 'GET', caminho: '/general/pdv/abc/download?desde=2024-01-02+10%3A00&n=5', corpo: '' }]);
    expect(srv.pedidos[0].caminho).toBe('/general/pdv/abc/download?desde=2024-01-02+10%3A00&n=5');
  });

  test('requests signed ahead in one call use those signatures; others are signed on their own', async () => {
    const lotes: Array<Array<{ metodo: string; caminho: string; corpo: string }>> = [];
    const simples = {
      passaporteAuth: async (metodo: string, caminho: string, corpo: string) => {
        assinados.push({ metodo, caminho, corpo });
        return `HMAC key_id=pdv, sig=${metodo}:${caminho}`;
      },
      wbSignature: async (d: string) => `assinado(${d})`,
      canalToken: async () => 'canal123',
    };
    definirAssinador({ ...simples, passaporteAuthLote: async (p) => (lotes.push(p), p.map((_, i) => `HMAC lote ${i}`)) });
    try {
      const op = (a: number) => ({ method: 'POST', body: { a }, auth: { tipo: 'sha256' as const } });
      await servidorHttp.anteciparAssinaturas([
        { caminho: '/general/pdv/T/upload/v2', opcoes: op(1) },
        { caminho: '/general/pdv/T/upload/v2', opcoes: op(2) },
        { caminho: '/x', opcoes: { auth: { tipo: 'sha256', dataAuth: 'd' } } },
        { caminho: '/y', opcoes: { auth: { tipo: 'nenhum' } } },
      ]);
      expect(lotes).toEqual([
        [
          { metodo: 'POST', caminho: '/general/pdv/T/upload/v2', corpo: '{"a":1}' },
          { metodo: 'POST', caminho: '/general/pdv/T/upload/v2', corpo: '{"a":2}' },
        ],
      ]);
      await servidorHttp.fetch('/general/pdv/T/upload/v2', op(2));
      await servidorHttp.fetch('/general/pdv/T/upload/v2', op(3));
      await servidorHttp.fetch('/general/pdv/T/upload/v2', op(2));
      expect(srv.pedidos.map((p) => p.cabecalhos.authorization)).toEqual([
        'HMAC lote 1',
        'HMAC key_id=pdv, sig=POST:/general/pdv/T/upload/v2',
        'HMAC key_id=pdv, sig=POST:/general/pdv/T/upload/v2',
      ]);
      expect(assinados.map((a) => a.corpo)).toEqual(['{"a":3}', '{"a":2}']);
    } finally {
      definirAssinador(simples);
    }
  });

  test('sha256 with dataAuth sends the wb-signature pair instead', async () => {
    await servidorHttp.fetch('/x', { auth: { tipo: 'sha256', dataAuth: 'ts=1;n=2' } });
    const h = srv.pedidos[0].cabecalhos;
    expect(h['wb-signature']).toBe('assinado(ts=1;n=2)');
    expect(h['data-auth']).toBe('ts=1;n=2');
    expect(h.authorization).toBeUndefined();
    expect(assinados).toEqual([]);
  });

  test.each([
    [{ tipo: 'bearer', token: 'abc.def.ghi' } as const, 'Bearer abc.def.ghi'],
    [{ tipo: 'basic', user: 'josé@loja', senha: 'ç:1' } as const, `Basic ${Buffer.from('josé@loja:ç:1', 'utf8').toString('base64')}`],
    [{ tipo: 'nenhum' } as const, undefined],
  ])('%o', async (auth, esperado) => {
    await servidorHttp.fetch('/y', { auth });
    expect(srv.pedidos[0].cabecalhos.authorization).toBe(esperado);
  });

  test('a caller header wins over the authorisation header; fetch always marks JSON', async () => {
    await servidorHttp.fetch('/z', { auth: { tipo: 'bearer', token: 't' }, headers: { Authorization: 'Outro x', 'X-Extra': '1' } });
    const h = srv.pedidos[0].cabecalhos;
    expect(h.authorization).toBe('Outro x');
    expect(h['x-extra']).toBe('1');
    expect(h['content-type']).toBe('application/json');
  });

  test('fetchRaw without a body sends no content type; multipart goes as is', async () => {
    await servidorHttp.fetchRaw('/a', { auth: { tipo: 'nenhum' } });
    expect(srv.pedidos[0].cabecalhos['content-type']).toBeUndefined();
    const form = new FormData();
    form.append('file', new Blob(['conteudo']), 'log.zip');
    await servidorHttp.fetch('/b', { method: 'POST', body: form, auth: { tipo: 'sha256' } });
    expect(String(srv.pedidos[1].cabecalhos['content-type'])).toMatch(/^multipart\/form-data; boundary=/);
    expect(srv.pedidos[1].corpo).toContain('conteudo');
    expect(assinados[0].corpo).toBe('');
  });
});

describe('URL building', () => {
  test.each([
    ['https://erp', '/p', { a: 'x y', b: 'ç&=' }, 'https://erp/p?a=x+y&b=%C3%A7%26%3D'],
    ['https://erp', '/p?k=1', { a: 2 }, 'https://erp/p?k=1&a=2'],
    ['https://erp', '/p', { a: undefined, b: null, c: false }, 'https://erp/p?c=false'],
    ['', 'https://cdn/x.jpg', undefined, 'https://cdn/x.jpg'],
  ])('%s + %s', (base, caminho, params, esperado) => {
    expect(montarUrl(base, caminho, params)).toBe(esperado);
  });
});

describe('result record', () => {
  test('success: data and typeData', async () => {
    srv.tratar(() => ({ json: [1, 2] }));
    expect(await servidorHttp.fetch('/l', { auth: { tipo: 'nenhum' } })).toEqual({ error: false, msg: '', statusCode: 200, data: [1, 2], typeData: 'array' });
  });

  test('204 is a success with empty data', async () => {
    srv.tratar(() => ({ status: 204 }));
    expect(await servidorHttp.fetch('/n', { auth: { tipo: 'nenhum' } })).toEqual({ error: false, msg: '', statusCode: 204, data: {}, typeData: 'object' });
  });

  test.each([
    [400, { json: { error: 'CPF inválido', msg: 'outro' } }, 'CPF inválido', { error: 'CPF inválido', msg: 'outro' }],
    [409, { json: { msg: 'Já existe' } }, 'Já existe', { msg: 'Já existe' }],
    [500, { texto: '<html>falhou</html>' }, 'Erro 500', undefined],
    [404, { json: ['x'] }, 'Erro 404', undefined],
  ])('HTTP %i gives its text and body', async (status, r, msg, corpo) => {
    srv.tratar(() => ({ status, ...r }));
    const res = await servidorHttp.fetch('/erro/123e4567-e89b-12d3-a456-426614174000', { method: 'PUT', auth: { tipo: 'nenhum' } });
    expect(res).toMatchObject({ error: true, msg, statusCode: status });
    expect(res.corpo).toEqual(corpo);
    expect(logs).toEqual([{ nome: 'requisicao', linha: expect.stringMatching(new RegExp(`\\| PUT /erro/123e4567… \\| ${status} — ${msg}$`)) }]);
  });

  test('an unreadable success body', async () => {
    srv.tratar(() => ({ texto: 'não é json' }));
    const r = await servidorHttp.fetch('/ruim', { auth: { tipo: 'nenhum' } });
    expect(r).toMatchObject({ error: true, statusCode: 200, msg: 'O servidor respondeu num formato inesperado.' });
    expect(logs[0].linha).toMatch(/\| GET \/ruim \| resposta ilegível — /);
  });

  test('time-out gives status 0 and the time-out text, logged', async () => {
    srv.tratar(() => ({ nunca: true }));
    const r = await servidorHttp.fetch('/lento', { auth: { tipo: 'nenhum' }, timeoutMs: 1000 });
    expect(r).toMatchObject({
      error: true,
      statusCode: 0,
      msg: 'O servidor não respondeu em 1 s. Confira se a operação já não foi registrada antes de tentar de novo.',
    });
    expect(logs).toHaveLength(1);
    expect(logs[0].nome).toBe('requisicao');
    expect(logs[0].linha).toContain('| GET /lento |');
  });

  test('no server gives the no-connection text; fetchRaw throws', async () => {
    const fora = { auth: { tipo: 'nenhum' } as const, baseUrl: 'http://127.0.0.1:1' };
    expect((await servidorHttp.fetch('/x', fora)).msg).toBe('Sem conexão com o servidor. Verifique a internet e tente de novo.');
    await expect(servidorHttp.fetchRaw('/x', fora)).rejects.toThrow();
  });

  test('failure texts', () => {
    const tempo = Object.assign(new Error('signal timed out'), { name: 'TimeoutError' });
    expect(textoDeFalhaDeRede(tempo, 120000)).toBe(
      'O servidor não respondeu em 120 s. Confira se a operação já não foi registrada antes de tentar de novo.',
    );
    expect(textoDeFalhaDeRede(new TypeError('Load failed'), 15000)).toBe('Sem conexão com o servidor. Verifique a internet e tente de novo.');
    expect(textoDeFalhaDeRede(new Error('outra coisa'), 15000)).toBe('outra coisa');
  });
});

describe('helpers', () => {
  test('unwrapping', () => {
    expect(desembrulhar({ error: false, msg: '', statusCode: 200, data: 5, typeData: 'object' })).toBe(5);
    expect(() => desembrulhar({ error: true, msg: 'x', statusCode: 400, data: {}, typeData: 'object' })).toThrow('x');
    expect(() => desembrulhar({ error: true, msg: '', statusCode: 503, data: {}, typeData: 'object' })).toThrow('Erro 503');
  });

  test.each([
    [{ error: 'a' }, 'a'],
    [{ error: '', msg: 'b' }, 'b'],
    [{}, 'Erro 418'],
    ['texto', 'Erro 418'],
  ])('error text of %o', (corpo, esperado) => {
    expect(textoDeErro(418, corpo)).toBe(esperado);
  });

  test('header cleaning and UUID shortening', () => {
    expect(limparCabecalho('  troca\tde\n tamanho — ok ✓ ção ')).toBe('troca de tamanho ok ção');
    expect(encurtarUuids('venda 0b9d7c1e-1111-4222-8333-444455556666 ok')).toBe('venda 0b9d7c1e… ok');
  });
});
