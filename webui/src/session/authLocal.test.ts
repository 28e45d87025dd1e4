import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { bancoLocal } from '../data';
import { preparar, type Preparo } from '../data/teste/preparo';
import { authLocal, FALHAS, loginCompleto, urlDoAvatar, usarMd5 } from './authLocal';
import { lerBooleano } from './terminal';

const md5 = (t: string) => createHash('md5').update(t, 'utf8').digest('hex');

let p: Preparo;

async function base(comSchema = true) {
  const sql = [
    'CREATE TABLE pdv (id INTEGER PRIMARY KEY, empresa_id INTEGER, token TEXT, status TEXT, first_sinc INTEGER)',
    'CREATE TABLE usuarios (id INTEGER PRIMARY KEY, usuario TEXT, senha TEXT, apelido TEXT, nome_completo TEXT, idioma TEXT, avatar TEXT, chavecartao TEXT, nivel_id INTEGER, ativo INTEGER)',
    'CREATE TABLE usuario_schema (id INTEGER PRIMARY KEY, usuario_id INTEGER, schema_info_id INTEGER, nivel_id INTEGER, terminal INTEGER, ativo INTEGER)',
    'CREATE TABLE usuarios_empresas_acesso (id INTEGER PRIMARY KEY, usuario_schema_id INTEGER, empresa_id INTEGER, acesso INTEGER)',
    'CREATE TABLE nivel (id INTEGER PRIMARY KEY, descricao TEXT)',
    "INSERT INTO pdv VALUES (1, 7, 'TK', 'A', 0)",
    "INSERT INTO nivel VALUES (3, ' OPERADOR DE CAIXA ')",
  ];
  for (const s of sql) await bancoLocal.execute(s);
  const usuarios: [number, string, string, string | null, string, number, string | null][] = [
    [1, 'ana@loja.com', md5('segredo'), 'ANA', 'Ana Souza', 1, '{"id":3,"url":"https://arq/3.png"}'],
    [2, 'MAIUSCULA@loja.com', md5('abc').toUpperCase(), ' ', 'Bruno Maia', 1, null],
    [3, 'inativo@loja.com', md5('x'), null, '', 0, null],
    [4, 'semacesso@loja.com', md5('x'), 'S', '', 1, null],
    [5, 'vendas@1001', md5('vendas'), 'TERMINAL', '', 1, null],
    [6, 'outra@loja.com', md5('x'), 'O', '', 1, null],
  ];
  for (const [id, u, s, a, n, at, av] of usuarios)
    await bancoLocal.execute('INSERT INTO usuarios VALUES ($1,$2,$3,$4,$5,$6,$7,$8,3,$9)', [id, u, s, a, n, 'pt_BR', av, null, at]);
  // usuario_schema: one per user; user 6 only has access to another company
  for (const id of [1, 2, 3, 4, 5, 6])
    await bancoLocal.execute('INSERT INTO usuario_schema VALUES ($1,$1,$2,3,$3,1)', [id, comSchema ? 1001 : null, id === 5 ? 0 : 0]);
  for (const id of [1, 2, 3, 4, 5])
    await bancoLocal.execute('INSERT INTO usuarios_empresas_acesso VALUES ($1,$1,7,$2)', [id, id === 4 ? 0 : 1]);
  await bancoLocal.execute('INSERT INTO usuarios_empresas_acesso VALUES (6,6,8,1)');
}

beforeEach(() => {
  p = preparar();
  usarMd5(async (t) => md5(t));
});
afterEach(() => {
  usarMd5(undefined);
  p.fim();
});

describe('loginCompleto', () => {
  test.each([
    ['vendas', 'vendas@1001'],
    [' Terminal@ ', 'vendas@1001'],
    ['VENDAS@', 'vendas@1001'],
    ['TERMINAL', 'vendas@1001'],
    [' Ana@Loja.COM ', 'ana@loja.com'],
    ['vendas@1001', 'vendas@1001'],
    ['terminal.1001', 'terminal.1001'],
  ])('%j → %s', async (l, r) => {
    await base();
    expect(await loginCompleto(l)).toBe(r);
  });

  test('without a schema id, or without the tables, the alias stays as typed', async () => {
    expect(await loginCompleto(' Vendas ')).toBe('Vendas');
    await base(false);
    expect(await loginCompleto('terminal@')).toBe('terminal@');
  });
});

describe('autenticar', () => {
  test('an own user: identity with nickname, level, language and avatar URL', async () => {
    await base();
    expect(await authLocal.autenticar(' ANA@loja.com', 'segredo')).toEqual({
      login: 'ana@loja.com',
      usuarioId: 1,
      empresaId: 7,
      nome: 'ANA',
      nivelId: 3,
      nivelNome: 'OPERADOR DE CAIXA',
      idioma: 'pt_BR',
      avatarUrl: 'https://arq/3.png',
      schemaInfoId: 1001,
      terminal: false,
    });
  });

  test('an upper-case hash still matches, and a blank nickname falls to the full name', async () => {
    await base();
    const id = await authLocal.autenticar('maiuscula@loja.com', 'abc');
    expect(id.nome).toBe('Bruno Maia');
  });

  test('typing "terminal" logs in as the shared login, flagged as terminal', async () => {
    await base();
    const id = await authLocal.autenticar('TERMINAL', 'vendas');
    expect(id).toMatchObject({ login: 'vendas@1001', terminal: true });
  });

  test.each([
    ['nobody@loja.com', 'x', FALHAS.naoEncontrado],
    ['outra@loja.com', 'x', FALHAS.naoEncontrado],
    ['inativo@loja.com', 'x', FALHAS.inativo],
    ['semacesso@loja.com', 'x', FALHAS.semAcesso],
    ['ana@loja.com', 'errada', FALHAS.senha],
  ])('%s fails with %j', async (l, s, erro) => {
    await base();
    await expect(authLocal.autenticar(l, s)).rejects.toThrow(erro);
  });

  test('before the first download there is no user to find', async () => {
    await expect(authLocal.autenticar('ana@loja.com', 'segredo')).rejects.toThrow(FALHAS.naoEncontrado);
  });

  test('card: the swipe text is trimmed and compared as base64', async () => {
    await base();
    await bancoLocal.execute('UPDATE usuarios SET chavecartao = $1 WHERE id = 1', [' ' + Buffer.from('CARTÃO-1', 'utf8').toString('base64') + ' ']);
    expect((await authLocal.autenticarPorCartao('  CARTÃO-1 \n')).usuarioId).toBe(1);
    await expect(authLocal.autenticarPorCartao('   ')).rejects.toThrow(FALHAS.semCartao);
    await expect(authLocal.autenticarPorCartao('OUTRO')).rejects.toThrow(FALHAS.naoEncontrado);
  });
});

describe('small readers', () => {
  test.each([
    [true, false, true],
    [0, true, false],
    [2, false, true],
    [' YES ', false, true],
    ['f', true, false],
    ['talvez', true, true],
    [null, false, false],
  ])('lerBooleano(%j, %j) = %j', (v, d, r) => expect(lerBooleano(v, d)).toBe(r));

  test.each([
    ['https://x/a.png', 'https://x/a.png'],
    ['{"url":"http://x/b.jpg"}', 'http://x/b.jpg'],
    ['{"url":"ftp://x"}', null],
    ['avatar.png', null],
    [null, null],
  ])('avatar %j → %j', (v, r) => expect(urlDoAvatar(v)).toBe(r));
});
