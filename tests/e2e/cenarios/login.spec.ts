// Start-up and login against zelvio-pdv --servir and the stand-in ERP: a fresh terminal
// shows the installation slot, a registered one downloads its base before offering the
// form, operators log in and out, and a terminal awaiting release opens by itself.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperarRota, rotaDe, digitarEm } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, TOKEN_PENDENTE } from '../apoio/sessao.ts';

describe('start-up and login', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let pagina: Page;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '200', '--clientes', '30'] });
  });
  after(async () => {
    await amb?.parar();
  });

  test('a fresh terminal builds its schema and shows the installation slot', async () => {
    pagina = await amb.novaPagina();
    await pagina.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await pagina.getByText('Instalação do terminal').waitFor();
    const tabelas = await hostSql(amb, "SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name IN ('pdv', 'usuarios', 'empresa')");
    assert.equal(tabelas[0].n, 3);
    assert.match(amb.lerLog('inicializacao'), /\| init\/fim \| status do PDV: \(sem registro\)/);
  });

  test('registered with its first download due, the terminal downloads and then offers the form', async () => {
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await pagina.reload();
    await pagina.getByTestId('formulario-login').waitFor({ timeout: 90000 });
    assert.equal(await pagina.getByTestId('unidade-login').textContent(), 'CENTRO');
    const [pdv] = await hostSql(amb, 'SELECT first_sinc, apelido FROM pdv');
    assert.deepEqual(pdv, { first_sinc: 0, apelido: 'CAIXA 01' });
    const usuarios = await hostSql(amb, 'SELECT count(*) AS n FROM usuarios');
    assert.ok(usuarios[0].n >= 5);
    // the version was reported to the ERP
    const inicio = Date.now();
    let versao: string | null = null;
    while (Date.now() - inicio < 10000) {
      const pdvs = (await (await fetch(`${amb.erpUrl}/admin/pdv`)).json()) as { token: string; versao: string | null }[];
      versao = pdvs.find((p) => p.token === TOKEN_DEMO)?.versao ?? null;
      if (versao) break;
      await pagina.waitForTimeout(200);
    }
    assert.match(versao ?? '', /^v\d+\.\d+\.\d{2}\.\d{2}/);
  });

  test('a wrong password shows "Senha inválida." and leaves the form filled', async () => {
    await digitarEm(pagina.getByTestId('campo-usuario'), 'operador@zelvio.demo');
    await digitarEm(pagina.getByTestId('campo-senha'), 'errada');
    await pagina.getByTestId('campo-senha').press('Enter');
    await pagina.getByText('Senha inválida.').waitFor();
    assert.equal(rotaDe(pagina), '/login');
    assert.equal(await pagina.getByTestId('campo-usuario').inputValue(), 'operador@zelvio.demo');
    // "Esqueci minha senha" tells where the password is reset
    await pagina.getByTestId('esqueci-senha').click();
    await pagina.getByText('peça ao administrador da loja para redefini-la', { exact: false }).waitFor();
  });

  test('an inactive user and an unknown user get their own texts', async () => {
    for (const [u, s, texto] of [
      ['inativo@zelvio.demo', 'inativo123', 'Usuário inativo.'],
      ['ninguem@zelvio.demo', 'x', 'Usuário inválido ou sem permissão para a empresa.'],
    ]) {
      await digitarEm(pagina.getByTestId('campo-usuario'), u);
      await digitarEm(pagina.getByTestId('campo-senha'), s);
      await pagina.getByTestId('botao-entrar').click();
      await pagina.getByText(texto).waitFor();
    }
  });

  test('an operator logs in with "Lembrar senha", logs out, and is remembered encrypted', async () => {
    // the refusals of the tests before left error toasts: a successful login clears them
    assert.ok((await pagina.getByTestId('aviso-erro').count()) > 0);
    await entrarNoPdv(pagina, 'Operador@Zelvio.demo', 'caixa123', true);
    // the old toasts leave with their closing transition
    await pagina.getByTestId('aviso-erro').first().waitFor({ state: 'detached', timeout: 5000 });
    assert.equal(await pagina.getByTestId('nome-usuario').textContent(), 'JULIANA');
    const marcador = JSON.parse((await pagina.evaluate(() => localStorage.getItem('zelvio.auth'))) ?? 'null');
    assert.deepEqual(marcador, { name: 'JULIANA', user: 'operador@zelvio.demo' });
    const conf = readFileSync(join(amb.pasta, 'conf.ini'), 'utf8');
    assert.match(conf, /^LOGIN_1_EMAIL=operador@zelvio\.demo$/m);
    assert.match(conf, /^LOGIN_1_SENHA=enc:v1:\S+$/m);
    assert.doesNotMatch(conf, /caixa123/);
    // the login record went up to the ERP
    const inicio = Date.now();
    let logins: unknown[] = [];
    while (Date.now() - inicio < 15000) {
      logins = (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=login`)).json()) as unknown[];
      if (logins.length) break;
      await pagina.waitForTimeout(250);
    }
    assert.ok(logins.length >= 1);

    await pagina.getByTestId('menu-usuario').click();
    await pagina.getByTestId('menu-logout').click();
    await pagina.getByTestId('confirmacao').getByRole('button', { name: /^Sim/ }).click();
    await esperarRota(pagina, '/login');
    await pagina.getByTestId('formulario-login').waitFor();
    assert.equal(await pagina.evaluate(() => localStorage.getItem('zelvio.auth')), null);
    // the remembered login fills the form; its password cannot be revealed
    assert.equal(await pagina.getByTestId('campo-usuario').inputValue(), 'operador@zelvio.demo');
    assert.equal(await pagina.getByTestId('campo-senha').inputValue(), 'caixa123');
    assert.equal(await pagina.getByTestId('lembrar-senha').isChecked(), true);
    const bloqueio = pagina.getByTestId('senha-bloqueada');
    await bloqueio.waitFor();
    assert.equal(await bloqueio.getByRole('button').isDisabled(), true);
    await bloqueio.hover();
    await pagina.getByText('Senha lembrada de outro operador. Limpe o campo e digite a sua para poder vê-la.').waitFor();
    // typing a password of one's own gives the button back
    await digitarEm(pagina.getByTestId('campo-senha'), 'outra');
    await bloqueio.waitFor({ state: 'detached' });
  });

  test('typing the shared alias logs in as the terminal user', async () => {
    await digitarEm(pagina.getByTestId('campo-usuario'), '');
    await digitarEm(pagina.getByTestId('campo-usuario'), 'terminal');
    await digitarEm(pagina.getByTestId('campo-senha'), 'vendas123');
    await pagina.getByTestId('lembrar-senha').uncheck();
    await pagina.getByTestId('botao-entrar').click();
    await esperarRota(pagina, '/', 15000);
    await pagina.getByTestId('casa').waitFor();
    const marcador = JSON.parse((await pagina.evaluate(() => localStorage.getItem('zelvio.auth'))) ?? 'null');
    assert.equal(marcador.user, 'vendas@1001');
  });
});

describe('a terminal awaiting release', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '100', '--clientes', '10'] });
  });
  after(async () => {
    await amb?.parar();
  });

  test('shows "Aguardando Liberação", and the form appears once released, without a restart', async () => {
    const p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_PENDENTE, 'P');
    await p.reload();
    await p.getByTestId('banner-status').waitFor({ timeout: 60000 });
    await p.getByText('Aguardando Liberação').waitFor();
    await p.getByText(/Nenhuma atualização|Atualização recebida/).waitFor({ timeout: 20000 });

    const r = await fetch(`${amb.erpUrl}/admin/pdv/${TOKEN_PENDENTE}/liberar`, { method: 'POST' });
    assert.equal(r.status, 200);
    await p.getByTestId('formulario-login').waitFor({ timeout: 90000 });
    const [pdv] = await hostSql(amb, 'SELECT status, first_sinc FROM pdv');
    assert.deepEqual(pdv, { status: 'A', first_sinc: 0 });
  });

  test('a cancelled terminal shows "PDV Cancelado"', async () => {
    await fetch(`${amb.erpUrl}/admin/pdv/${TOKEN_PENDENTE}/status`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ status: 'C' }),
    });
    // the ERP refuses a cancelled terminal's download: set the local record as the access refresh would
    await hostSql(amb, "UPDATE pdv SET status = 'C'");
    const p = await amb.novaPagina();
    await p.getByText('PDV Cancelado').waitFor({ timeout: 60000 });
  });
});
