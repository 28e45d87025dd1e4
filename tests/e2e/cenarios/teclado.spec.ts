// A cashier's day by keyboard on the sale screen, against zelvio-pdv --servir and the
// stand-in ERP: codes read at an idle register become the new sale's lines, the
// "Nova operação" dialog answered by arrows and Enter, the sale's dialogs typed into one
// key at a time (none of them may take the page down), and a sale closed with F6, the
// arrows, Enter, the amount and F6 again. The mouse is used only where the screen offers
// no key (a cell of the line list, the actions menu button).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, esperarTexto, irPara, temFoco } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, produtosVendaveis } from '../apoio/sessao.ts';

type Produto = { gtin: string; descricao: string };

describe('the sale screen by keyboard', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let prods: Produto[];
  let cliente: { id: number; nome: string };

  const linhas = () => p.getByTestId('linha').count();
  const esperarLinhas = (n: number) => esperar(linhas, (x) => x === n, 15000, `${n} linhas`);
  const descricoes = () => p.getByTestId('linha-descricao').evaluateAll((ls) => ls.map((l) => (l.textContent ?? '').trim()));
  const focado = () => p.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? document.activeElement?.tagName ?? '');

  async function irParaCaixa(caixaAberto = true) {
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
    // the code field takes the focus once the register's situation is known
    if (caixaAberto) await esperar(focado, (f) => f === 'campo-codigo', 10000, 'foco no campo do código');
  }

  /** The "Nova operação" dialog answered with Enter on each question (consumer, no tax id). */
  async function responderNovaOperacao() {
    const d = p.getByTestId('dialogo-nova-operacao');
    await d.waitFor();
    while (await d.isVisible()) {
      await p.keyboard.press('Enter');
      await p.waitForTimeout(150);
    }
  }

  /** Empties the terminal of open sales, as voiding them on screen would. */
  async function semVendasAbertas() {
    await hostSql(amb, "DELETE FROM venda_itens WHERE hibrido_venda_id IN (SELECT hibrido_id FROM vendas WHERE status = 'andamento')");
    await hostSql(amb, "DELETE FROM vendas WHERE status = 'andamento'");
  }

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '200', '--clientes', '30'] });
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    prods = await produtosVendaveis(amb, { limite: 4, precoMinimo: 5, gtin13: true });
    assert.equal(prods.length, 4, 'demo store without the products the test needs');
    [cliente] = await hostSql(amb, 'SELECT id, nome FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY nome LIMIT 1');
    // The register is opened by its own dialog; here its row is put in place as that leaves it.
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('3f1d2c4b-5a69-4e7f-8b1c-2d3e4f5a6b7c', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
    // "Para quem é a venda?" is asked at every new sale, as on the terminal the fault was met
    await hostSql(amb, 'UPDATE pdv SET solicitar_cadastro = 1');
  });
  after(async () => {
    await amb?.parar();
  });

  test('three codes read in a row on an idle register become the first three lines, in order', async () => {
    await irParaCaixa();
    await p.getByTestId('tela-ociosa').waitFor();
    // a scanner sends the digits and Enter as fast as it can, three times
    await p.keyboard.type(`${prods[0].gtin}\n${prods[1].gtin}\n${prods[2].gtin}\n`);
    await p.getByTestId('dialogo-nova-operacao').waitFor();
    // none of the codes went into the customer search
    assert.equal(await p.getByTestId('nova-operacao-busca').inputValue(), '');
    await responderNovaOperacao();
    await esperarLinhas(3);
    assert.deepEqual(await descricoes(), prods.slice(0, 3).map((x) => x.descricao));
    assert.equal(await p.getByTestId('campo-codigo').inputValue(), '');
  });

  test('"Nova operação" by arrows and Enter: the highlighted customer is taken and the sale starts', async () => {
    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-nova-operacao').waitFor();
    assert.equal(await focado(), 'nova-operacao-busca');
    await p.keyboard.type(cliente.nome.split(' ')[0]);
    await esperar(() => p.getByTestId('nova-operacao-cliente').count(), (n) => n >= 2, 10000, 'clientes achados');
    // the first match is highlighted; up (to the consumer) and down again come back to it
    await p.keyboard.press('ArrowUp');
    await p.keyboard.press('ArrowDown');
    await esperarTexto(p, 'nova-operacao-cliente', cliente.nome.split(' ')[0], 1);
    await responderNovaOperacao();
    await esperarTexto(p, 'cliente-nome', cliente.nome);
    assert.equal(await p.getByTestId('aba').count(), 2);
  });

  test('the sale dialogs take typing key by key: tax id, price, removal, void reason', async () => {
    await p.getByTestId('campo-codigo').focus();
    for (const [i, x] of prods.slice(0, 2).entries()) {
      await p.keyboard.type(`${x.gtin}\n`);
      await esperarLinhas(i + 1);
    }

    // Ctrl+F1: the receipt tax id typed one digit at a time
    await p.keyboard.press('Control+F1');
    await p.getByTestId('campo-cpf').waitFor();
    assert.equal(await focado(), 'campo-cpf');
    await p.keyboard.type('52998224725');
    assert.equal(await p.getByTestId('campo-cpf').inputValue(), '52998224725');
    await p.keyboard.press('Enter');
    await esperarTexto(p, 'cpf-nota', '529.982.247-25');
    await p.getByTestId('dialogo-campos').waitFor({ state: 'detached' });

    // Ctrl+A "Alterar Preço": the line proposed is selected, "50" typed in the price
    await p.keyboard.press('Control+A');
    await p.getByTestId('campo-sequencia').waitFor();
    await p.keyboard.type('1');
    assert.equal(await p.getByTestId('campo-sequencia').inputValue(), '1');
    await p.keyboard.press('Enter');
    assert.equal(await focado(), 'campo-preco');
    await p.keyboard.type('50');
    assert.equal(await p.getByTestId('campo-preco').inputValue(), '50');
    await p.keyboard.press('Escape');
    await p.getByTestId('dialogo-campos').waitFor({ state: 'detached' });

    // F2: the selected line (the last one) is proposed selected, so "1" replaces it
    await p.keyboard.press('F2');
    await p.getByTestId('campo-sequencia').waitFor();
    assert.equal(await p.getByTestId('campo-sequencia').inputValue(), '2');
    await p.keyboard.type('1');
    assert.equal(await p.getByTestId('campo-sequencia').inputValue(), '1');
    await p.keyboard.press('Enter');
    await esperarLinhas(1);
    assert.deepEqual(await descricoes(), [prods[1].descricao]);

    // Ctrl+A inside the quantity cell selects its text; no price dialog
    const qtd = p.getByTestId('celula-quantidade').first();
    await qtd.click(); // no key leads into a cell of the list
    await p.keyboard.press('End');
    await p.keyboard.press('Control+A');
    await p.waitForTimeout(300);
    assert.equal(await p.getByTestId('dialogo-campos').count(), 0);
    assert.deepEqual(await qtd.evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd, el.value.length]), [0, 1, 1]);
    await p.keyboard.press('Escape');

    // Escape with the sale open and the code empty keeps the cashier on the sale
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('Escape');
    await p.waitForTimeout(500);
    await esperarRota(p, '/checkout');

    // F3: the line added from the search is the one the last-item card shows, selected
    await p.keyboard.press('F3');
    await p.getByTestId('busca-descricao').waitFor();
    await p.keyboard.type(prods[3].descricao.slice(0, 14).toLowerCase());
    await esperar(() => p.getByTestId('busca-linha').count(), (n) => n >= 1, 15000, 'resultado da busca');
    await p.keyboard.press('Enter');
    await esperarLinhas(2);
    const ultima = ((await p.getByTestId('linha-descricao').last().textContent()) ?? '').trim();
    await esperarTexto(p, 'ultimo-item', ultima);
    assert.equal(await p.getByTestId('linha').last().getAttribute('data-sequencia'), '2');
    assert.match((await p.getByTestId('linha').last().getAttribute('style')) ?? '', /indigo/);

    // F7: the void reason typed key by key; the tab goes
    const abas = await p.getByTestId('aba').count();
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F7');
    await p.getByTestId('campo-motivo').waitFor();
    assert.equal(await focado(), 'campo-motivo');
    await p.keyboard.type('cliente desistiu da compra no caixa');
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('aba').count(), (n) => n === abas - 1, 20000, 'aba inutilizada');
    assert.equal(await p.getByTestId('erro-de-tela').count(), 0);
  });

  test('F6, arrows, Enter, the amount, Enter and F6 close a sale without the mouse', async () => {
    await semVendasAbertas();
    await irParaCaixa();
    await p.keyboard.type(`${prods[0].gtin}\n`);
    await responderNovaOperacao();
    await esperarLinhas(1);
    const salvas = async () =>
      ((await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as Array<{ json: { status?: string } }>).filter((d) => d.json?.status === 'salva').length;
    const salvasAntes = await salvas();

    await p.keyboard.press('F6');
    await p.getByTestId('total-a-pagar').waitFor({ timeout: 15000 });
    // the gift question of a receiving terminal, answered by its key
    if (await p.getByTestId('confirmacao').waitFor({ state: 'attached', timeout: 5000 }).then(() => true, () => false)) {
      await p.getByTestId('confirmacao').getByRole('button').first().waitFor();
      await p.keyboard.press('n');
      await p.getByTestId('confirmacao').waitFor({ state: 'detached' });
    }
    await esperar(() => temFoco(p.getByTestId('lista-opcoes')), Boolean, 5000, 'foco na lista de formas');
    await p.keyboard.press('ArrowDown');
    await p.keyboard.press('ArrowUp');
    await p.keyboard.press('Enter');
    await p.getByTestId('painel-dinheiro').waitFor();
    await esperar(() => temFoco(p.getByTestId('campo-valor')), Boolean, 5000, 'foco no valor');
    const total = ((await p.getByTestId('total-a-pagar').textContent()) ?? '').replace(/[^\d,]/g, '');
    const [inteiro] = total.split(',');
    const pago = `${Number(inteiro) + 10},00`;
    await p.keyboard.type(pago);
    await p.keyboard.press('Enter');
    await p.getByTestId('painel-dinheiro').waitFor({ state: 'detached' });
    await p.getByTestId('troco').waitFor();
    await esperar(() => temFoco(p.getByTestId('lista-opcoes')), Boolean, 5000, 'foco de volta na lista');
    await p.keyboard.press('F6');
    await p.getByText('Venda finalizada.').waitFor({ timeout: 20000 });
    await p.getByTestId('painel-fechamento').waitFor({ state: 'detached' });
    await esperar(salvas, (n) => n === salvasAntes + 1, 45000, 'venda no ERP');
  });

  test('the actions menu offers "Abrir Caixa" only with the register closed and "Fechar Caixa" only with it open', async () => {
    await p.getByTestId('abrir-menu').click(); // the menu has a button, no key
    await p.getByTestId('menu-do-caixa').waitFor();
    assert.equal(await p.getByTestId('acao-abrirCaixa').isDisabled(), true);
    assert.equal(await p.getByTestId('acao-fecharCaixa').isDisabled(), false);
    await p.keyboard.press('Escape');
    await p.getByTestId('menu-do-caixa').waitFor({ state: 'detached' });
    await hostSql(amb, "UPDATE financeiro_caixa SET status = 'F'");
    await irParaCaixa(false);
    await p.getByTestId('abrir-menu').click();
    assert.equal(await p.getByTestId('acao-abrirCaixa').isDisabled(), false);
    assert.equal(await p.getByTestId('acao-fecharCaixa').isDisabled(), true);
    // "Abrir Caixa" opens on its field or its confirmation, never on the close button
    await p.getByTestId('acao-abrirCaixa').click();
    await p.getByTestId('dialogo-abrir-caixa').waitFor({ state: 'attached' });
    await esperar(focado, (f) => ['abrir-saldo', 'abrir-confirmar', 'abrir-sincronizar'].includes(f), 15000, 'foco no saldo ou na ação do diálogo');
    await p.keyboard.press('Escape');
    await hostSql(amb, "UPDATE financeiro_caixa SET status = 'A'");
  });
});
