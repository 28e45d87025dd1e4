// The shared list screen on the customer list (/pessoas) against zelvio-pdv --servir and
// the stand-in ERP: pages loaded while scrolling, only the newest load kept, column
// preferences kept on the server across a reload, inactivation with a reason and the
// record's audit history.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page, Request } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { irPara, digitarEm, esperar } from '../apoio/pagina.ts';
import { entrarNoPdv, paginaLogada } from '../apoio/sessao.ts';

const OPERADOR = { email: 'operador@zelvio.demo', senha: 'caixa123' };

describe('customer list on the shared list screen', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '50', '--clientes', '700'] });
  });
  after(async () => {
    await amb?.parar();
  });

  /** Requests the page makes to the customer list route, with their bodies. */
  function observarListas(p: Page): Array<Record<string, unknown>> {
    const corpos: Array<Record<string, unknown>> = [];
    p.on('request', (r: Request) => {
      if (r.method() === 'POST' && r.url().endsWith('/relationship/person/list')) corpos.push(JSON.parse(r.postData() ?? '{}'));
    });
    return corpos;
  }

  /** Logs in (on a new page, or again on `p` after a reload ended its session) and opens /pessoas. */
  async function abrirLista(p?: Page): Promise<Page> {
    let pagina: Page;
    if (p) {
      pagina = p;
      await entrarNoPdv(pagina, OPERADOR.email, OPERADOR.senha);
    } else pagina = await paginaLogada(amb, OPERADOR.email, OPERADOR.senha);
    await irPara(pagina, '/pessoas');
    await pagina.getByTestId('lista-pessoas').waitFor();
    return pagina;
  }

  const registros = async (p: Page) => Number(/\d+/.exec((await p.getByTestId('lista-registros').textContent()) ?? '')?.[0] ?? NaN);

  async function esperarRegistros(p: Page, n: number, limiteMs = 15000) {
    const inicio = Date.now();
    while ((await registros(p)) !== n) {
      if (Date.now() - inicio > limiteMs) throw new Error(`esperava ${n} registros, há ${await registros(p)}`);
      await p.waitForTimeout(50);
    }
  }

  const cabecalhos = (p: Page) => p.locator('[data-testid="lista-grade"] [role="columnheader"]').evaluateAll((els) => els.map((e) => e.getAttribute('data-coluna')));
  const nomesVisiveis = (p: Page) =>
    p.locator('[data-testid="lista-grade"] [role="row"][data-linha] [role="gridcell"][data-coluna="nome"]').allTextContents();

  test('loads the next page as the grid scrolls near the end, and stops at a short page', async () => {
    const p = await paginaLogada(amb, OPERADOR.email, OPERADOR.senha);
    const corpos = observarListas(p);
    await irPara(p, '/pessoas');
    await p.getByTestId('lista-pessoas').waitFor();
    await esperarRegistros(p, 200);
    assert.deepEqual(corpos[0], { ativo: 'true', pagina: 0, limite: 200 });
    // Nothing more is asked before scrolling.
    await p.waitForTimeout(300);
    assert.equal(corpos.length, 1);
    const grade = p.getByTestId('lista-grade');
    for (let esperado = 400; esperado <= 600; esperado += 200) {
      await grade.evaluate((el) => (el.scrollTop = el.scrollHeight));
      await esperarRegistros(p, esperado);
    }
    assert.deepEqual(
      corpos.map((c) => c.pagina),
      [0, 1, 2],
    );
    await grade.evaluate((el) => (el.scrollTop = el.scrollHeight));
    // The fourth page holds fewer than 200 rows: paging ends there.
    const inicio = Date.now();
    while (corpos.length < 4 && Date.now() - inicio < 10000) await p.waitForTimeout(50);
    assert.equal(corpos[3].pagina, 3);
    await p.waitForFunction(() => !document.querySelector('[data-testid="lista-carregando"]'));
    const total = await registros(p);
    assert.ok(total > 600 && total < 800, String(total));
    await grade.evaluate((el) => (el.scrollTop = 0));
    await grade.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await p.waitForTimeout(500);
    assert.equal(corpos.length, 4);
    // Every row is unique (no page appended twice).
    const ids = await p.evaluate(() => document.querySelector('[data-testid="lista-grade"]')!.getAttribute('data-total-linhas'));
    assert.equal(Number(ids), total);
  });

  test('an answer that arrives after a newer load is dropped', async () => {
    const p = await abrirLista();
    await esperarRegistros(p, 200);
    await p.route(`${amb.erpUrl}/relationship/person/list`, async (rota) => {
      const corpo = JSON.parse(rota.request().postData() ?? '{}');
      if (corpo.busca === 'PEDRO') await new Promise((r) => setTimeout(r, 1500));
      await rota.continue();
    });
    const busca = p.locator('[data-filtro="busca"]');
    await digitarEm(busca, 'PEDRO');
    await busca.press('Enter');
    await digitarEm(busca, 'LAURA');
    await busca.press('Enter');
    await p.waitForFunction(() => !document.querySelector('[data-testid="lista-carregando"]'));
    // Wait beyond the delayed answer: it must not replace the newer rows.
    await p.waitForTimeout(2000);
    const nomes = await nomesVisiveis(p);
    assert.ok(nomes.length > 0);
    assert.ok(nomes.every((n) => n.includes('LAURA')), nomes.join(', '));
  });

  test('column choice and order are saved on the server and come back after a reload', async () => {
    const p = await abrirLista();
    await esperarRegistros(p, 200);
    assert.deepEqual(await cabecalhos(p), ['id', 'nome', 'cpf_cnpj', 'fone', 'cidade', 'uf', 'ativo']);
    await p.getByTestId('lista-config-grid').click();
    const dialogo = p.getByTestId('dialogo-colunas');
    await dialogo.getByText('Escolha quais colunas exibir na listagem.').waitFor();
    // Hide the phone; move the city up twice with Alt+↑ on its switch.
    await dialogo.getByRole('switch', { name: 'Telefone' }).click({ force: true });
    const cidade = dialogo.getByRole('switch', { name: 'Cidade' });
    await cidade.focus();
    await cidade.press('Alt+ArrowUp');
    await cidade.press('Alt+ArrowUp');
    await p.keyboard.press('F6');
    await p.getByText('Configuração salva com sucesso!').waitFor();
    assert.deepEqual(await cabecalhos(p), ['id', 'nome', 'cidade', 'cpf_cnpj', 'uf', 'ativo']);

    await p.reload();
    await abrirLista(p);
    await esperarRegistros(p, 200);
    assert.deepEqual(await cabecalhos(p), ['id', 'nome', 'cidade', 'cpf_cnpj', 'uf', 'ativo']);

    // Back to the starting layout for the other tests.
    await p.getByTestId('lista-config-grid').click();
    await dialogo.getByRole('switch', { name: 'Telefone' }).click({ force: true });
    const c2 = dialogo.getByRole('switch', { name: 'Cidade' });
    await c2.focus();
    await c2.press('Alt+ArrowDown');
    await c2.press('Alt+ArrowDown');
    await p.getByTestId('colunas-salvar').click();
    await p.getByText('Configuração salva com sucesso!').first().waitFor();
  });

  test('filters the list by a credit score class chosen in the advanced filters', async () => {
    const p = await abrirLista();
    const corpos = observarListas(p);
    await esperarRegistros(p, 200);
    await p.getByTestId('lista-filtros-avancados').focus();
    await p.keyboard.press('Enter');
    const credito = p.locator('[data-filtro="score"]');
    await credito.waitFor();
    await credito.focus();
    // Down the options until the wanted class is the highlighted one, then Enter.
    await p.keyboard.press('ArrowDown');
    for (let i = 0; i < 12; i++) {
      const marcada = p.locator('[data-combobox-option][data-combobox-selected]');
      if ((await marcada.count()) && (await marcada.textContent()) === 'Premium (>900)') break;
      await p.keyboard.press('ArrowDown');
    }
    await p.keyboard.press('Enter');
    assert.equal(await credito.inputValue(), 'Premium (>900)');
    await p.getByRole('button', { name: 'Aplicar' }).focus();
    await p.keyboard.press('Enter');
    await esperar(() => Promise.resolve(corpos.at(-1)?.score), (s) => s === 'premium', 10000, 'lista com o filtro de crédito');
    await p.waitForFunction(() => !document.querySelector('[data-testid="lista-carregando"]'));
    const ids = await p.locator('[data-testid="lista-grade"] [role="row"][data-linha]').evaluateAll((els) => els.map((e) => Number(e.getAttribute('data-linha'))));
    assert.ok(ids.length > 0);
    // The stand-in's score of a customer is (id × 137) mod 1000.
    assert.deepEqual(ids.filter((id) => (id * 137) % 1000 <= 900), []);
    await p.getByTestId('lista-limpar-filtros').focus();
    await p.keyboard.press('Enter');
    await esperarRegistros(p, 200);
  });

  test('inactivates a customer with a reason, then shows it in the audit history', async () => {
    const p = await abrirLista();
    await esperarRegistros(p, 200);
    const linha = p.locator('[data-testid="lista-grade"] [role="row"][data-linha]').nth(2);
    const id = await linha.getAttribute('data-linha');
    const nome = (await linha.locator('[data-coluna="nome"]').textContent())!.trim();
    await linha.click();
    await p.getByTestId('lista-inativar').click();
    const dialogo = p.getByTestId('dialogo-motivo');
    await dialogo.getByText(`Inativar Clientes #${id}`).waitFor();
    const texto = (await dialogo.locator('p').first().textContent()) ?? '';
    assert.equal(texto, `Tem certeza que deseja inativar ${nome}? Você poderá reativá-la posteriormente.`);
    const confirmar = dialogo.getByTestId('motivo-confirmar');
    assert.equal(await confirmar.isDisabled(), true);
    await digitarEm(dialogo.locator('textarea'), '   ');
    assert.equal(await confirmar.isDisabled(), true);
    await digitarEm(dialogo.locator('textarea'), '  cadastro duplicado no balcão  ');
    await dialogo.locator('textarea').press('Control+Enter');
    await p.getByText('Inativado com sucesso!').waitFor();
    await dialogo.locator('textarea').waitFor({ state: 'detached' });
    // The active list no longer holds it.
    await p.waitForFunction((i) => !document.querySelector(`[data-testid="lista-grade"] [data-linha="${i}"]`), id);

    // By its code (which disables the other filters) it is found, inactive.
    const codigo = p.locator('[data-filtro="id"]');
    await digitarEm(codigo, id!);
    await codigo.press('Enter');
    assert.equal(await p.locator('[data-filtro="busca"]').isDisabled(), true);
    await esperarRegistros(p, 1);
    const unica = p.locator(`[data-testid="lista-grade"] [data-linha="${id}"]`);
    assert.equal(await unica.getAttribute('data-inativa'), 'true');
    await unica.click();
    await p.getByTestId('lista-opcoes').click();
    await p.getByTestId('lista-auditoria').click();
    const aud = p.getByTestId('dialogo-auditoria');
    await aud.getByText(`Auditoria — Clientes #${id}`).waitFor();
    await aud.getByText('Histórico de alterações do registro.').waitFor();
    const entrada = aud.getByTestId('auditoria-entrada').first();
    await entrada.getByText('inativou cliente').waitFor();
    assert.equal(await entrada.locator('[data-cor]').getAttribute('data-cor'), 'red');
    assert.equal(await entrada.getByTestId('auditoria-motivo').textContent(), '— cadastro duplicado no balcão');
    await entrada.getByRole('button').click();
    await entrada.getByText('Valor Anterior').waitFor();
    await entrada.getByRole('cell', { name: 'true' }).waitFor();
  });
});
