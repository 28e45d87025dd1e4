import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  converterMensagem,
  definirEscritorDeLog,
  dobrarPilha,
  ehColunaInexistente,
  ehTabelaInexistente,
  linhaDeLog,
  logUi,
  mensagemDeErro,
  tratarErro,
} from './log';
import { versaoDeExibicao } from './versao';

afterEach(() => definirEscritorDeLog(undefined));

test.each([
  ['1.26.818-beta.8', 'v1.26.08.18-beta.8'],
  ['1.26.5', 'v1.26.00.05'],
  ['2.0.1234', 'v2.0.12.34'],
  ['1.27.100-rc.1', 'v1.27.01.00-rc.1'],
])('display version of %s', (v, esperado) => {
  expect(versaoDeExibicao(v)).toBe(esperado);
});

test('log line: local date and time, display version, context, message', () => {
  const d = new Date(2026, 0, 5, 7, 8, 9);
  expect(linhaDeLog('sync/dados', 'ok', d, 'v1.26.08.18-beta.8')).toBe('2026-01-05 07:08:09 | v1.26.08.18-beta.8 | sync/dados | ok');
});

describe('message conversion', () => {
  test('a stack with 12 library lines is folded', () => {
    const pilha = [
      'TypeError: x is undefined',
      '    at salvar (src/selling/venda.ts:10:5)',
      ...Array.from({ length: 12 }, (_, i) => `    at f${i} (node_modules/react-dom/cjs/react-dom.js:${i}:1)`),
      '    at clicar (src/shell/casa/Casa.tsx:3:1)',
    ].join('\n');
    expect(converterMensagem(pilha)).toBe(
      [
        'TypeError: x is undefined',
        '    at salvar (src/selling/venda.ts:10:5)',
        '    at clicar (src/shell/casa/Casa.tsx:3:1)',
        '  (+12 linhas de biblioteca omitidas)',
      ].join('\n'),
    );
    expect(dobrarPilha('sem biblioteca\nlinha 2')).toBe('sem biblioteca\nlinha 2');
  });

  test.each([
    [new Error('falhou'), 'falhou'],
    [{ a: 1, b: [true] }, '{"a":1,"b":[true]}'],
    [42, '42'],
    [null, 'null'],
    [undefined, 'undefined'],
    [10n, '10'],
  ])('%o', (v, esperado) => {
    expect(converterMensagem(v)).toBe(esperado);
  });

  test('a circular object is written as plain text', () => {
    const o: Record<string, unknown> = {};
    o.eu = o;
    expect(converterMensagem(o)).toBe('[object Object]');
  });
});

describe('logUi', () => {
  test('each operation goes to its log; evento and tef are written as given', async () => {
    const linhas: [string, string, string][] = [];
    definirEscritorDeLog(async (data, nome, linha) => {
      linhas.push([data, nome, linha]);
    });
    const pilha = 'Erro\n at x (node_modules/a.js:1:1)';
    await logUi.boot('init/db', pilha);
    await logUi.general('g', new Error('e'));
    await logUi.request('GET /x', { status: 500 });
    await logUi.evento('rede/voltou', pilha);
    await logUi.tef('tef/envio', '000-000 = ATV');
    expect(linhas.map(([, n]) => n)).toEqual(['inicializacao', 'geral', 'requisicao', 'eventos', 'tef']);
    expect(linhas[0][2]).toMatch(/\| init\/db \| Erro\n  \(\+1 linhas de biblioteca omitidas\)$/);
    expect(linhas[1][2]).toMatch(/\| g \| e$/);
    expect(linhas[2][2]).toMatch(/\| GET \/x \| \{"status":500\}$/);
    expect(linhas[3][2].endsWith(`| rede/voltou | ${pilha}`)).toBe(true);
    expect(linhas[0][0]).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(linhas[0][2].startsWith(linhas[0][0] + ' ')).toBe(true);
  });

  test('a failing host never reaches the caller', async () => {
    const erro = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    definirEscritorDeLog(() => Promise.reject(new Error('disco cheio')));
    await expect(logUi.general('x', 'y')).resolves.toBeUndefined();
    definirEscritorDeLog(() => {
      throw new Error('síncrono');
    });
    await expect(logUi.general('x', 'y')).resolves.toBeUndefined();
    expect(erro).toHaveBeenCalledTimes(2);
    expect(erro.mock.calls[0][0]).toBe('Falha ao gravar log:');
    expect(String(erro.mock.calls[0][2])).toMatch(/\| x \| y$/);
    erro.mockRestore();
  });

  test('outside the host the console receives "[name] line"', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await logUi.tef('ctx', 'msg');
    expect(log.mock.calls[0][0]).toMatch(/^\[tef\] \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \| v[^|]+ \| ctx \| msg$/);
    log.mockRestore();
  });

  test('the handler factory logs under its context and answers the fallback', async () => {
    const linhas: string[] = [];
    definirEscritorDeLog(async (_d, n, l) => {
      linhas.push(`${n} ${l}`);
    });
    expect(tratarErro('empresaHelper.obter', () => [])(new Error('disco'))).toEqual([]);
    expect(tratarErro('x')(new Error('y'))).toBeUndefined();
    await new Promise((r) => setTimeout(r, 0));
    expect(linhas[0]).toMatch(/^geral .*\| empresaHelper\.obter \| disco$/);
  });
});

test.each([
  ['  texto  ', undefined, 'texto'],
  [new Error('  falhou '), undefined, 'falhou'],
  [{ message: '', msg: ' m ', error: 'e' }, undefined, 'm'],
  [{ error: 'só error' }, undefined, 'só error'],
  [{ outro: 1 }, 'Padrão', 'Padrão'],
  ['   ', undefined, 'Não foi possível concluir a operação.'],
  [null, undefined, 'Não foi possível concluir a operação.'],
  [new Error(''), 'Falha', 'Falha'],
])('mensagemDeErro(%o)', (v, padrao, esperado) => {
  expect(mensagemDeErro(v, padrao)).toBe(esperado);
});

test('missing table and column recognisers', () => {
  expect(ehTabelaInexistente(new Error('SQLITE_ERROR: No such table: pdv'))).toBe(true);
  expect(ehTabelaInexistente('no such column: x')).toBe(false);
  expect(ehColunaInexistente({ message: 'no such column: apelido' })).toBe(true);
  expect(ehColunaInexistente(new Error('database is locked'))).toBe(false);
});
