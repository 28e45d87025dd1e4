// The terminal record screen against zelvio-pdv --servir and the stand-in ERP: the layout
// changed to "balcao" and a behaviour flag switched on are saved to the ERP and come back
// with the data download, after which F1 opens the counter sale screen; "Salvar e testar"
// writes TEF_HOST and tests stand-in TEF clients (with and without PIN pad, and none).
import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, esperarLinha, iniciarAmbiente, pararProcesso, RAIZ, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, esperarTexto } from '../apoio/pagina.ts';
import { hostSql, paginaLogada } from '../apoio/sessao.ts';

const TSX = join(RAIZ, 'tests', 'e2e', 'node_modules', '.bin', 'tsx');
const MAIN_TEF = join(RAIZ, 'standins', 'tef', 'src', 'main.ts');
const TEF_COM_PINPAD = '127.0.0.50';
const TEF_SEM_PINPAD = '127.0.0.51';
const SEM_CLIENT = '127.0.0.52';

async function iniciarTef(endereco: string, args: string[]): Promise<ChildProcess> {
  const p = spawn(TSX, [MAIN_TEF, '--endereco', endereco, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  await esperarLinha(p, /^TEF /, 'TEF substituto', 30000);
  return p;
}

async function abrirTela(p: Page): Promise<void> {
  await p.getByTestId('menu-usuario').click();
  await p.getByTestId('menu-configuracaoPdv').click();
  await esperarRota(p, '/configuracao-pdv');
  await p.getByRole('menu').waitFor({ state: 'hidden' });
  await p.getByTestId('tela-configuracao-pdv').waitFor({ timeout: 20000 });
}

describe('terminal record screen', { skip: (!erpDisponivel() || !existsSync(TSX)) && 'stand-in ERP or e2e tsx not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  const errosDoConsole: string[] = [];
  afterEach(() => assert.deepEqual(errosDoConsole.splice(0), []));
  const tefs: ChildProcess[] = [];
  const pdvLocal = async () => (await hostSql(amb, 'SELECT layout, modelo_pre_venda, requisitar_vendedor, active_checkout, tef FROM pdv'))[0];

  before(async () => {
    tefs.push(await iniciarTef(TEF_COM_PINPAD, ['--versao', '9.1.0']));
    tefs.push(await iniciarTef(TEF_SEM_PINPAD, ['--versao', '8.0', '--sem-pinpad']));
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '30', '--clientes', '5'] });
    p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
    p.on('console', (m) => m.type() === 'error' && errosDoConsole.push(m.text()));
    p.on('pageerror', (e) => errosDoConsole.push(e.message));
    // the first download brought the demo terminal's record
    await esperar(pdvLocal, (r) => r?.layout === 'pdv', 60000, 'registro do terminal baixado');
  });
  after(async () => {
    await amb?.parar();
    await Promise.all(tefs.map((t) => pararProcesso(t)));
  });

  test('layout "balcao" and a behaviour flag saved to the ERP come back with the download; F1 opens the counter screen', async () => {
    await abrirTela(p);
    assert.equal(await p.getByTestId('pdv-apelido').inputValue(), 'CAIXA 01');
    await esperarTexto(p, 'pdv-empresa', '000001 - CENTRO');
    await esperarTexto(p, 'pdv-status', 'Ativo');
    assert.equal(await p.getByTestId('flag-active_checkout').isChecked(), true);

    // the layout radios move with the arrow keys
    await p.getByTestId('layout-pdv').focus();
    await p.keyboard.press('ArrowRight');
    assert.equal(await p.getByTestId('layout-balcao').isChecked(), true);
    // the balcão-disabled flags are gone from the screen
    await p.getByTestId('flag-active_checkout').waitFor({ state: 'detached' });
    await p.getByTestId('flag-requisitar_vendedor').focus();
    await p.keyboard.press('Space');
    assert.equal(await p.getByTestId('flag-requisitar_vendedor').isChecked(), true);

    // the second Pix account becomes the main one
    const contas = p.getByTestId('conta-pix');
    assert.deepEqual(await contas.allTextContents(), ['PIX ITAU CENTRO (CENTRO)Principal↑↓×', 'PIX SICOOB (CENTRO)↑↓×']);
    await contas.nth(1).getByRole('button', { name: 'Subir' }).focus();
    await p.keyboard.press('Enter');
    assert.deepEqual(await contas.allTextContents(), ['PIX SICOOB (CENTRO)Principal↑↓×', 'PIX ITAU CENTRO (CENTRO)↑↓×']);

    await p.keyboard.press('F6');
    await p.getByText('Salvo com sucesso!').waitFor();
    await esperarRota(p, '/', 15000);

    const r = await esperar(pdvLocal, (x) => x?.layout === 'balcao', 60000, 'registro novo baixado');
    assert.equal(r.modelo_pre_venda, null);
    assert.equal(Number(r.requisitar_vendedor), 1);
    assert.equal(Number(r.active_checkout), 0);
    assert.deepEqual(JSON.parse(r.tef), { id: 1, status: 'ativo', codigoPDV: '001', codigoAssinaturaTerminal: 'T0010001', contaPix: [2, 1] });

    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/balcao', 15000);
    await p.getByTestId('tela-venda-balcao').waitFor();
  });

  test('"Salvar e testar" writes TEF_HOST and shows the client found, with and without PIN pad, and none', async () => {
    await p.goto(amb.url + '#/');
    await p.getByTestId('casa').waitFor({ timeout: 30000 });
    await abrirTela(p);
    await p.getByTestId('tef-situacao').getByText('Cadastro do TEF no ERP: ativo (completo — este PDV cobra pelo TEF).').waitFor();
    const campo = p.getByTestId('campo-tef-host');

    const testar = async (endereco: string) => {
      await campo.focus();
      await p.keyboard.press('Control+a');
      await p.keyboard.press('Backspace');
      // spaces typed are dropped
      await p.keyboard.type(` ${endereco} `);
      assert.equal(await campo.inputValue(), endereco);
      await p.keyboard.press('Tab');
      await p.keyboard.press('Enter');
    };

    await testar(TEF_COM_PINPAD);
    await esperarTexto(p, 'tef-teste', 'Conectado ao client TEF 9.1.0, com o pinpad.', 0, 30000);
    assert.match(readFileSync(join(amb.pasta, 'conf.ini'), 'utf8'), new RegExp(`^TEF_HOST=${TEF_COM_PINPAD.replace(/\./g, '\\.')}$`, 'm'));

    await testar(TEF_SEM_PINPAD);
    await esperarTexto(
      p,
      'tef-teste',
      'Conectado ao client TEF 8.0, mas ele NÃO encontrou o pinpad — confira o cabo do pinpad na máquina do client e reinicie o client TEF.',
      0,
      30000,
    );
    assert.match(amb.lerLog('tef'), /tef\.conexao \| client 8\.0 sem pinpad encontrado/);

    await testar(SEM_CLIENT);
    const falha = await esperar(
      async () => (await p.getByTestId('tef-teste').textContent()) ?? '',
      (t) => t !== '' && !t.startsWith('Conectado') && !t.startsWith('Testando'),
      30000,
      'falha do teste sem client',
    );
    // the client's error text is shown as it is and logged
    assert.ok(amb.lerLog('tef').includes(`tef.conexao | ${falha}`), falha);
    assert.match(readFileSync(join(amb.pasta, 'conf.ini'), 'utf8'), /^TEF_HOST=127\.0\.0\.52$/m);
  });
});
