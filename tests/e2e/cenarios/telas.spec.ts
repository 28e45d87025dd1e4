// Every route of the web UI and every dialog the sale screen opens by its keys, visited
// once: no screen may fall into "Esta página não carregou", and no page error or console
// error may appear on the way (the harness fails the file on those). Each dialog also
// gets a few keys typed into it before it is closed, as a cashier would.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, RAIZ, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, irPara, rotaDe } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, produtosVendaveis } from '../apoio/sessao.ts';
import { acoesVisiveis } from '../../../webui/src/domain/venda.ts';

/** The paths of the route table, with their parameters filled. */
function rotasDaTabela(): string[] {
  const fonte = readFileSync(join(RAIZ, 'webui', 'src', 'shell', 'rotas.tsx'), 'utf8');
  const caminhos = [...fonte.matchAll(/(?:rota\(|path:\s*)'(\/[^']*)'/g)].map((m) => m[1]);
  assert.ok(caminhos.length > 20, `route table not read: ${caminhos.join(' ')}`);
  return [...new Set(caminhos)].map((c) => c.replace(/\$\w+/g, '1'));
}

describe('every screen and every sale dialog', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;

  /** Fails naming `onde` when the screen broke or the page reported an error. */
  async function semFalha(onde: string) {
    await p.waitForTimeout(400);
    assert.equal(await p.getByTestId('erro-de-tela').count(), 0, `${onde}: "Esta página não carregou"`);
    const erros = amb.errosDaPagina();
    assert.deepEqual(erros, [], `${onde}: erros na página`);
  }

  const dialogoAberto = () => p.evaluate(() => [...document.querySelectorAll('[role="dialog"]')].some((d) => (d as HTMLElement).getClientRects().length > 0));

  /** Closes whatever the key opened: "no" to questions, Escape to dialogs (after typing a little). */
  async function fecharTudo(onde: string) {
    let digitou = false;
    for (let i = 0; i < 8 && (await dialogoAberto()); i++) {
      if ((await p.getByTestId('confirmacao').count()) > 0) await p.keyboard.press('n');
      else {
        if (!digitou) {
          digitou = true;
          await p.keyboard.type('ab1');
          await semFalha(`${onde}, ao digitar`);
        }
        await p.keyboard.press('Escape');
      }
      await p.waitForTimeout(300);
    }
    assert.equal(await dialogoAberto(), false, `${onde}: o diálogo não fechou com Escape`);
  }

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '80', '--clientes', '20'] });
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('6a7b8c9d-0e1f-4a2b-9c3d-4e5f6a7b8c9d', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
  });
  after(async () => {
    await amb?.parar();
  });

  test('every route draws without error', async () => {
    for (const rota of rotasDaTabela()) {
      await irPara(p, rota);
      await p.waitForTimeout(800);
      await semFalha(rota);
      await fecharTudo(rota);
    }
  });

  test('every dialog the sale screen opens by a key', async () => {
    const [prod] = await produtosVendaveis(amb, { limite: 1 });
    const entrar = async () => {
      await irPara(p, '/');
      await p.getByTestId('casa').waitFor();
      await p.keyboard.press('F1');
      await esperarRota(p, '/checkout', 15000);
      await p.getByTestId('tela-venda-pdv').waitFor();
      await esperar(() => p.getByTestId('tela-ociosa').or(p.getByTestId('linha')).count(), (n) => n > 0, 15000, 'tela de venda pronta');
    };
    await entrar();
    // a sale with one line, so every action that needs one can open
    await p.keyboard.type(`${prod.gtin}\n`);
    const d = p.getByTestId('dialogo-nova-operacao');
    await d.waitFor();
    while (await d.isVisible()) {
      await p.keyboard.press('Enter');
      await p.waitForTimeout(150);
    }
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 1, 15000, 'linha');

    const atalhos = acoesVisiveis({ layout: 'pdv', paraguai: false, operaCaixa: true })
      .filter((a) => a.ativa && a.atalho && a.acao !== 'cancelamento')
      .map((a) => [a.acao, a.atalho!.replace(/Ctrl/g, 'Control')] as const);
    // voiding last: it takes the sale away
    atalhos.push(['cancelamento', 'F7']);
    for (const [acao, tecla] of atalhos) {
      if (rotaDe(p) !== '/checkout') await entrar();
      await p.getByTestId('campo-codigo').focus();
      await p.keyboard.press(tecla);
      await p.waitForTimeout(900);
      await semFalha(`${acao} (${tecla})`);
      await fecharTudo(`${acao} (${tecla})`);
      await semFalha(`${acao} (${tecla}), fechado`);
    }
    // the actions menu has a button and no key
    if (rotaDe(p) !== '/checkout') await entrar();
    await p.getByTestId('abrir-menu').click();
    await p.getByTestId('menu-do-caixa').waitFor();
    await fecharTudo('menu do caixa');
    await semFalha('menu do caixa');
  });
});
