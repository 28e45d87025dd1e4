import { describe, expect, test } from 'vitest';
import { criarTefConexao, registroTefDoTerminal, type ClienteTef, type EstadoTef, type RegistroTef } from './tefConexao';

const ATIVO: RegistroTef = { id: 7, status: 'ativo' };

function montar(registro: RegistroTef | undefined | Error, verificar?: (r: RegistroTef) => Promise<ClienteTef>) {
  const logs: string[] = [];
  const vistos: EstadoTef[] = [];
  const tef = criarTefConexao({
    lerRegistro: async () => {
      if (registro instanceof Error) throw registro;
      return registro;
    },
    verificar: verificar ? () => verificar : undefined,
    log: (c, m) => logs.push(`${c} | ${m}`),
  });
  tef.subscribe((e) => vistos.push(e));
  return { tef, logs, vistos };
}

describe('TEF connection test', () => {
  test.each<[string, RegistroTef | undefined, EstadoTef[]]>([
    ['no registration', undefined, [{ tipo: 'semTef' }]],
    ['pending registration', { id: 1, status: 'pendente' }, [{ tipo: 'inativo', status: 'pendente' }]],
    ['cancelled registration', { id: 1, status: 'cancelado' }, [{ tipo: 'inativo', status: 'cancelado' }]],
    ['registration without status reads as pending', { id: 1, status: '' }, [{ tipo: 'inativo', status: 'pendente' }]],
  ])('%s: the client is not asked', async (_caso, registro, esperados) => {
    let perguntou = false;
    const { tef, vistos } = montar(registro, async () => {
      perguntou = true;
      return { versao: '1', pinpad: true };
    });
    expect(tef.estado()).toEqual({ tipo: 'naoTestado' });
    expect(await tef.testar()).toEqual(esperados.at(-1));
    expect(vistos).toEqual(esperados);
    expect(perguntou).toBe(false);
  });

  test('an active registration goes through "testando" to "conectado" with the PIN pad', async () => {
    const { tef, vistos, logs } = montar({ id: 7, status: 'Ativo' }, async (r) => {
      expect(r.id).toBe(7);
      expect(tef.estado()).toEqual({ tipo: 'testando' });
      return { versao: ' 3.2.1 ', pinpad: true };
    });
    await tef.testar();
    expect(vistos).toEqual([{ tipo: 'testando' }, { tipo: 'conectado', versao: '3.2.1', pinpad: true }]);
    expect(logs).toEqual([]);
  });

  test('a client without PIN pad is connected, and logged', async () => {
    const { tef, logs } = montar(ATIVO, async () => ({ versao: '3.2.1', pinpad: false }));
    expect(await tef.testar()).toEqual({ tipo: 'conectado', versao: '3.2.1', pinpad: false });
    expect(logs).toEqual(['tef.conexao | client 3.2.1 sem pinpad encontrado']);
  });

  test.each<[string, unknown, string]>([
    ['an error', new Error('falha ao conectar ao TEF: Connection refused'), 'falha ao conectar ao TEF: Connection refused'],
    ['a bare text', 'O client TEF não respondeu a tempo.', 'O client TEF não respondeu a tempo.'],
    ['an error without text', new Error(''), 'Falha no TEF.'],
  ])('a client check that fails with %s gives "falhou" with its text, logged', async (_caso, erro, motivo) => {
    const { tef, vistos, logs } = montar(ATIVO, () => Promise.reject(erro));
    expect(await tef.testar()).toEqual({ tipo: 'falhou', motivo });
    expect(vistos.map((e) => e.tipo)).toEqual(['testando', 'falhou']);
    expect(logs).toEqual([`tef.conexao | ${motivo}`]);
  });

  test('without the TEF dialogue installed, the check refuses plainly', async () => {
    const { tef } = montar(ATIVO);
    expect(await tef.testar()).toEqual({ tipo: 'falhou', motivo: 'A verificação do client TEF não está disponível nesta versão.' });
  });

  test('a record that cannot be read fails the test', async () => {
    const { tef } = montar(new Error('database is locked'));
    expect(await tef.testar()).toEqual({ tipo: 'falhou', motivo: 'database is locked' });
  });

  test('a second call during a test joins it; a later call tests again', async () => {
    let vezes = 0;
    let soltar: (c: ClienteTef) => void = () => undefined;
    const { tef } = montar(ATIVO, () => {
      vezes++;
      return new Promise<ClienteTef>((r) => (soltar = r));
    });
    const a = tef.testar();
    const b = tef.testar();
    await new Promise((r) => setTimeout(r, 0));
    soltar({ versao: '9', pinpad: true });
    expect(await a).toBe(await b);
    expect(vezes).toBe(1);
    const c = tef.testar();
    await new Promise((r) => setTimeout(r, 0));
    soltar({ versao: '9', pinpad: true });
    await c;
    expect(vezes).toBe(2);
  });
});

describe('TEF registration of the terminal record', () => {
  test.each<[string, Record<string, unknown> | undefined, Partial<RegistroTef> | undefined]>([
    ['no record', undefined, undefined],
    ['no tef', { tef_id: 1, tef: null }, undefined],
    ['blank tef', { tef_id: 1, tef: '  ' }, undefined],
    ['broken JSON', { tef_id: 1, tef: '{id:1' }, undefined],
    ['a list is not a registration', { tef_id: 1, tef: '[1]' }, undefined],
    ['tef.id other than tef_id', { tef_id: 2, tef: '{"id":1,"status":"ativo"}' }, undefined],
    ['tef_id missing', { tef: { id: 1, status: 'ativo' } }, undefined],
    ['JSON text, numbers compared as text', { tef_id: '1', tef: '{"id":1,"status":" ativo ","codigoPDV":"12"}' }, { id: 1, status: 'ativo', codigoPDV: '12' }],
    ['object as stored by the download', { tef_id: 3, tef: { id: 3, status: 'pendente', contaPix: [1, 2] } }, { id: 3, status: 'pendente', contaPix: [1, 2] }],
    ['status missing', { tef_id: 3, tef: { id: 3 } }, { id: 3, status: '' }],
  ])('%s', (_caso, linha, esperado) => {
    const r = registroTefDoTerminal(linha);
    if (esperado === undefined) expect(r).toBeUndefined();
    else expect(r).toMatchObject(esperado);
  });
});
