// The shell in a real browser against zelvio-pdv --servir: start-up, guards, frame,
// keyboard and languages.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { entrarComo, esperarRota, irPara, rotaDe } from '../apoio/pagina.ts';

let amb: Ambiente;

before(async () => {
  amb = await iniciarAmbiente({ erp: false });
});
after(async () => {
  await amb?.parar();
});

async function paginaLogada(user = 'maria@loja.com', name = 'Maria'): Promise<Page> {
  const p = await amb.novaPagina();
  await p.getByTestId('tela-login').waitFor();
  await entrarComo(p, user, name);
  await irPara(p, '/');
  await p.getByTestId('casa').waitFor();
  return p;
}

describe('start-up', () => {
  test('the page starts at /login and writes its first line through the host', async () => {
    const p = await amb.novaPagina();
    await p.getByTestId('tela-login').waitFor();
    assert.equal(rotaDe(p), '/login');
    assert.equal(await p.title(), 'Zelvio GO');
    assert.equal(await p.evaluate(() => document.documentElement.lang), 'pt-BR');
    const versao = (await p.getByTestId('versao').textContent()) ?? '';
    assert.match(versao, /^v\d+\.\d+\.\d{2}\.\d{2}/);
    // append_log went through shell/host.ts to the host, which wrote the day's file.
    const inicio = Date.now();
    while (!amb.lerLog('inicializacao').includes('| init/pagina |') && Date.now() - inicio < 5000) await p.waitForTimeout(100);
    const log = amb.lerLog('inicializacao');
    assert.match(log, new RegExp(`^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| ${versao.replace(/\./g, '\\.')} \\| init/pagina \\| página iniciada`, 'm'));
  });

  test('a stale session marker does not survive a restart of the page or of the program', async () => {
    const p = await paginaLogada();
    await p.reload();
    await p.getByTestId('tela-login').waitFor();
    assert.equal(rotaDe(p), '/login');
    assert.equal(await p.evaluate(() => localStorage.getItem('zelvio.auth')), null);

    await entrarComo(p, 'maria@loja.com', 'Maria');
    const url = await amb.reiniciarPdv();
    await p.goto(url + '#/');
    await p.getByTestId('tela-login').waitFor();
    assert.equal(rotaDe(p), '/login');
  });

  test('without the marker a guarded route goes to /login; with it, /login goes home', async () => {
    const p = await amb.novaPagina();
    await p.getByTestId('tela-login').waitFor();
    await irPara(p, '/pessoas');
    await esperarRota(p, '/login');
    await entrarComo(p, 'maria@loja.com', 'Maria');
    await irPara(p, '/venda');
    await esperarRota(p, '/venda');
    await irPara(p, '/login');
    await esperarRota(p, '/');
    await p.getByTestId('casa').waitFor();
  });
});

describe('home and frame', () => {
  test('a logged-in visitor reaches the home screen with the header and the menu', async () => {
    const p = await paginaLogada();
    assert.equal(await p.getByTestId('titulo').textContent(), 'Terminal de Vendas');
    assert.equal(await p.getByTestId('nome-usuario').textContent(), 'Maria');
    assert.equal(await p.getByTestId('cnpj').textContent(), '—');
    assert.match((await p.getByTestId('relogio').textContent()) ?? '', /\d{2}:\d{2}:\d{2}/);
    await p.getByText('Selecione a operação').waitFor();
    await p.getByText('Ainda não sincronizado').first().waitFor();
    await p.getByText('Nenhuma notificação por aqui.').waitFor();
  });

  test('F5 on the home screen opens the price lookup instead of reloading; F2 opens returns', async () => {
    const p = await paginaLogada();
    await p.evaluate(() => ((window as unknown as { marca: number }).marca = 42));
    await p.keyboard.press('F5');
    await esperarRota(p, '/consultar-preco');
    await p.getByTestId('titulo').filter({ hasText: 'Consulta de preço' }).waitFor();
    assert.equal(await p.evaluate(() => (window as unknown as { marca?: number }).marca), 42);
    await p.keyboard.press('Control+r');
    await p.waitForTimeout(300);
    assert.equal(await p.evaluate(() => (window as unknown as { marca?: number }).marca), 42);
    await p.keyboard.press('Escape');
    await esperarRota(p, '/');
    await p.keyboard.press('F2');
    await esperarRota(p, '/devolucao');
  });

  test('F1 without a sale layout tells the operator and stays home', async () => {
    const p = await paginaLogada();
    await p.keyboard.press('F1');
    await p.getByText('Rotina em desenvolvimento').waitFor();
    assert.equal(rotaDe(p), '/');
  });

  test('the /venda placeholder and an unknown route', async () => {
    const p = await paginaLogada();
    await irPara(p, '/venda');
    await p.getByText('Tela em construção. O fluxo de venda será implementado aqui.').waitFor();
    assert.equal(await p.getByTestId('subtitulo').textContent(), 'Terminal de Vendas — F1');
    await irPara(p, '/nao-existe');
    await p.getByText('Página não encontrada').waitFor();
  });

  test('Escape with unfinished work asks before leaving; F6 concludes', async () => {
    const p = await paginaLogada();
    await irPara(p, '/__teste/formulario');
    const campo = p.getByTestId('campo-a');
    await campo.waitFor();
    await campo.fill('troca de etiqueta');

    await p.keyboard.press('Escape');
    await p.getByText('Sair sem concluir?').waitFor();
    await p.getByText('O que você fez nesta tela ainda não foi concluído e será perdido. Deseja sair mesmo?').waitFor();
    await p.keyboard.press('n');
    await p.getByText('Sair sem concluir?').waitFor({ state: 'detached' });
    assert.equal(rotaDe(p), '/__teste/formulario');

    // Enter moves to the next field.
    await campo.focus();
    await p.keyboard.press('Enter');
    assert.equal(await p.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'campo-b');

    await p.keyboard.press('F6');
    await p.getByText('Concluído: troca de etiqueta').waitFor();
    assert.equal(await campo.inputValue(), '');

    // Nothing unfinished now: Escape leaves without asking.
    await p.keyboard.press('Escape');
    await esperarRota(p, '/');

    await irPara(p, '/__teste/formulario');
    await p.getByTestId('campo-a').fill('x');
    await p.keyboard.press('Escape');
    await p.getByText('Sair sem concluir?').waitFor();
    await p.keyboard.press('s');
    await esperarRota(p, '/');
  });

  test('logout from the user menu asks, closes the session and shows the login', async () => {
    const p = await paginaLogada();
    await p.getByTestId('menu-usuario').click();
    await p.getByTestId('menu-logout').click();
    await p.getByText('Sair da conta?').waitFor();
    await p.keyboard.press('s');
    await esperarRota(p, '/login');
    assert.equal(await p.evaluate(() => localStorage.getItem('zelvio.auth')), null);
  });
});

describe('own-user screens', () => {
  test('the shared terminal login sees the notice; a person sees the screen', async () => {
    const p = await paginaLogada('vendas@12', 'Terminal');
    await irPara(p, '/perfil');
    await p.getByText('Você está com o usuário Terminal').waitFor();
    await p.getByText('Disponível para o usuário de cada pessoa').waitFor();
    await p.getByText(/^Esta tela é pessoal — perfil, agenda, expediente, notificações e vendas são de cada um\./).waitFor();

    await entrarComo(p, 'maria@loja.com', 'Maria');
    await irPara(p, '/');
    await irPara(p, '/agenda');
    await p.getByTestId('titulo').filter({ hasText: 'Agenda' }).waitFor();
    assert.equal(await p.getByTestId('aviso-usuario-terminal').count(), 0);
  });
});

describe('languages', () => {
  for (const [lang, login, casa] of [
    ['es', 'Ingresar — Zelvio GO', 'Seleccione la operación'],
    ['en', 'Sign in — Zelvio GO', 'Select the operation'],
  ] as const) {
    test(`zelvio.lang = ${lang} changes the texts`, async () => {
      const p = await amb.novaPagina();
      await p.getByTestId('tela-login').waitFor();
      await p.evaluate((l) => localStorage.setItem('zelvio.lang', l), lang);
      await p.reload();
      await p.getByText(login).waitFor();
      assert.equal(await p.evaluate(() => document.documentElement.lang), lang);
      await entrarComo(p, 'maria@loja.com', 'Maria');
      await irPara(p, '/');
      await p.getByText(casa).waitFor();
    });
  }
});
