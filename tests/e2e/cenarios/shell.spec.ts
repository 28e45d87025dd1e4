// The shell in a real browser against zelvio-pdv --servir: start-up, guards, frame,
// keyboard and languages.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { montarComponente } from '../apoio/componente.ts';
import { entrarComo, esperarRota, irPara, rotaDe, digitarEm } from '../apoio/pagina.ts';
import { paginaLogada as paginaDoOperador } from '../apoio/sessao.ts';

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

describe('leave guard and F6 on the profile', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let ambErp: Ambiente;
  before(async () => {
    ambErp = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '20', '--clientes', '5'] });
  });
  after(async () => {
    await ambErp?.parar();
  });

  test('Escape with unfinished work asks before leaving; F6 concludes', async () => {
    const p = await paginaDoOperador(ambErp, 'operador@zelvio.demo', 'caixa123');
    await irPara(p, '/perfil');
    const apelido = p.getByTestId('campo-apelido');
    await apelido.waitFor();
    await digitarEm(apelido, 'troca de etiqueta');

    await p.keyboard.press('Escape');
    await p.getByText('Sair sem concluir?').waitFor();
    await p.getByText('O que você fez nesta tela ainda não foi concluído e será perdido. Deseja sair mesmo?').waitFor();
    await p.keyboard.press('n');
    await p.getByText('Sair sem concluir?').waitFor({ state: 'detached' });
    assert.equal(rotaDe(p), '/perfil');
    assert.equal(await apelido.inputValue(), 'TROCA DE ETIQUETA');

    const salvo = p.waitForRequest((r) => r.method() === 'PUT' && r.url().endsWith('/workspace/perfil'));
    await apelido.focus();
    await p.keyboard.press('F6');
    assert.equal(JSON.parse((await salvo).postData() ?? '{}').apelido, 'TROCA DE ETIQUETA');
    await p.getByText('Perfil salvo').waitFor();

    // Nothing unfinished now: Escape leaves without asking.
    await p.keyboard.press('Escape');
    await esperarRota(p, '/');
    assert.equal(await p.getByText('Sair sem concluir?').count(), 0);

    // Leaving anyway drops the change: the saved nickname is what comes back.
    await irPara(p, '/perfil');
    await apelido.waitFor();
    assert.equal(await apelido.inputValue(), 'TROCA DE ETIQUETA');
    await digitarEm(apelido, 'x');
    await p.keyboard.press('Escape');
    await p.getByText('Sair sem concluir?').waitFor();
    await p.keyboard.press('s');
    await esperarRota(p, '/');
    await irPara(p, '/perfil');
    await apelido.waitFor();
    assert.equal(await apelido.inputValue(), 'TROCA DE ETIQUETA');
  });
});

describe('Enter moves to the next field', () => {
  // No screen takes useEnterComoTab yet: the hook runs alone on a small form.
  const FORM = `
    import { useRef } from 'react';
    import { createRoot } from 'react-dom/client';
    import { useEnterComoTab } from './shell/teclado';
    function Formulario() {
      const ref = useRef<HTMLFormElement>(null);
      useEnterComoTab(ref);
      return (
        <form ref={ref} onSubmit={(e) => e.preventDefault()}>
          <input data-testid="campo-a" autoFocus />
          <input data-testid="campo-b" defaultValue="troca" />
          <input data-testid="campo-desligado" disabled />
          <input data-testid="campo-escondido" style={{ display: 'none' }} />
          <input type="hidden" />
          <input data-testid="campo-fora" tabIndex={-1} />
          <textarea data-testid="campo-obs" />
          <input data-testid="campo-c" />
          <input type="submit" data-testid="enviar" value="ok" />
        </form>
      );
    }
    createRoot(document.getElementById('raiz')!).render(<Formulario />);
  `;
  const focado = (p: Page) => p.evaluate(() => document.activeElement?.getAttribute('data-testid'));

  test('Enter goes to the next enabled, visible field and selects its text; not from text areas, buttons or under a popup', async () => {
    const p = await montarComponente(amb.navegador, FORM);
    await p.getByTestId('campo-a').waitFor();
    await p.getByTestId('campo-a').focus();
    await p.keyboard.press('Enter');
    assert.equal(await focado(p), 'campo-b');
    assert.deepEqual(await p.getByTestId('campo-b').evaluate((e: HTMLInputElement) => [e.selectionStart, e.selectionEnd]), [0, 5]);
    // Disabled, hidden and negative tab index fields are passed over.
    await p.keyboard.press('Enter');
    assert.equal(await focado(p), 'campo-obs');
    // A text area keeps its Enter.
    await p.keyboard.press('Enter');
    assert.equal(await focado(p), 'campo-obs');
    assert.equal(await p.getByTestId('campo-obs').inputValue(), '\n');
    await p.getByTestId('campo-c').focus();
    await p.keyboard.press('Enter');
    assert.equal(await focado(p), 'enviar');
    // With a modifier, or with a dialog open over the form, Enter stays put.
    await p.getByTestId('campo-a').focus();
    await p.keyboard.press('Shift+Enter');
    assert.equal(await focado(p), 'campo-a');
    await p.evaluate(() => {
      const d = document.createElement('div');
      d.setAttribute('role', 'dialog');
      d.textContent = 'aberto';
      document.body.append(d);
    });
    await p.keyboard.press('Enter');
    assert.equal(await focado(p), 'campo-a');
    await p.close();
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
