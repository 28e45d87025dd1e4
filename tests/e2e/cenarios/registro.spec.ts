// Registration of a fresh terminal against zelvio-pdv --servir and the stand-in ERP:
// the login screen offers the installation wizard, an ERP user with two companies
// registers the terminal for company 1, and the operator login form appears once the
// first download has filled the local base.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { entrarNoPdv, hostSql } from '../apoio/sessao.ts';
import { digitarEm } from '../apoio/pagina.ts';

const passo = (p: Page) => p.getByTestId('instalador-pdv').getAttribute('data-passo');

async function esperarPasso(p: Page, nome: string) {
  await p.locator(`[data-testid="instalador-pdv"][data-passo="${nome}"]`).waitFor({ timeout: 20000 });
}

async function proximo(p: Page, seguinte: string) {
  await p.getByTestId('instalador-proximo').click();
  await esperarPasso(p, seguinte);
}

describe('terminal registration', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '120', '--clientes', '20'] });
  });
  after(async () => {
    await amb?.parar();
  });

  test('a user with one company goes from the credentials straight to the name', async () => {
    const p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 90000 });
    await p.getByTestId('iniciar-instalacao').click();
    await digitarEm(p.getByTestId('instalador-usuario'), 'operador@zelvio.demo');
    await p.getByTestId('instalador-usuario').press('Enter');
    await digitarEm(p.getByTestId('instalador-senha'), 'caixa123');
    await proximo(p, 'nome');
    assert.equal(await p.getByTestId('instalador-titulo').textContent(), 'Como este terminal se chama?');
    assert.equal(await p.getByTestId('instalador-passo').textContent(), 'Passo 3 de 9');
    await p.getByTestId('instalador-proximo').click();
    assert.equal(await p.getByTestId('instalador-erro').textContent(), 'Dê um nome a este terminal (ex.: CAIXA 01).');
    assert.equal(await p.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'instalador-nome');
    // "Voltar" skips the company step this user never saw.
    await p.getByTestId('instalador-voltar').click();
    await esperarPasso(p, 'credenciais');
    await p.context().close();
  });

  test('a fresh terminal is registered through the wizard and reaches the login form', async () => {
    const p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 90000 });
    await p.getByTestId('iniciar-instalacao').click();
    await esperarPasso(p, 'credenciais');
    assert.equal(await p.getByTestId('instalador-titulo').textContent(), 'Entre com sua conta do ERP');
    assert.equal(await p.getByTestId('instalador-passo').textContent(), 'Passo 1 de 9');

    // Nothing typed: the step refuses to go on.
    await p.getByTestId('instalador-proximo').click();
    assert.equal(await p.getByTestId('instalador-erro').textContent(), 'Informe o usuário e a senha do ERP.');

    // A wrong password shows the server's text and stays.
    await digitarEm(p.getByTestId('instalador-usuario'), 'admin@zelvio.demo');
    await digitarEm(p.getByTestId('instalador-senha'), 'errada');
    await p.getByTestId('instalador-senha').press('Enter');
    await p.getByText('Usuário ou senha inválidos.').waitFor();
    assert.equal(await passo(p), 'credenciais');

    // Enter in the password field acts as "Próximo"; this user has two companies.
    await digitarEm(p.getByTestId('instalador-senha'), 'admin123');
    await p.getByTestId('instalador-senha').press('Enter');
    await esperarPasso(p, 'empresa');
    assert.equal(await p.getByTestId('instalador-titulo').textContent(), 'Em qual empresa este caixa opera?');
    await digitarEm(p.getByTestId('instalador-busca-empresa'), 'shop');
    assert.equal(await p.getByTestId('instalador-empresa-1').count(), 0);
    await digitarEm(p.getByTestId('instalador-busca-empresa'), '');
    await p.getByTestId('instalador-empresa-1').click();
    await proximo(p, 'nome');

    // A name already used in the company: refused by the server on the summary.
    await p.getByTestId('instalador-nome').pressSequentially('caixa 01');
    assert.equal(await p.getByTestId('instalador-nome').inputValue(), 'CAIXA 01');
    await p.getByTestId('instalador-nome').press('Enter');
    await esperarPasso(p, 'operacao');

    // The proposal for company 1: the token's storage and table, the physical-store
    // channel and the unit's cash account.
    assert.equal(await p.getByTestId('campo-armazem').inputValue(), 'LOJA CENTRO');
    assert.equal(await p.getByTestId('campo-tabela-padrao').inputValue(), 'VAREJO');
    assert.equal(await p.getByTestId('campo-canal').inputValue(), 'LOJA FISICA');
    assert.equal(await p.getByTestId('campo-conta').inputValue(), 'CAIXA (CENTRO)');

    await proximo(p, 'comportamento');
    await p.getByTestId('flag-requisitar_vendedor').check();
    await proximo(p, 'atacado');
    await proximo(p, 'expedicao');
    await proximo(p, 'documentos');
    // Company 1 is Brazilian: NFC-e is offered; DAV is forced on.
    await p.getByTestId('documento-2').waitFor();
    assert.equal(await p.getByTestId('documento-ativo-3').isDisabled(), true);
    await p.getByTestId('documento-ativo-2').check({ force: true });
    await proximo(p, 'resumo');

    const operacao = await p.getByTestId('resumo-operacao').textContent();
    for (const t of ['Frente de Caixa', 'LOJA CENTRO', 'VAREJO', 'LOJA FISICA', 'CAIXA (CENTRO)']) assert.ok(operacao?.includes(t), `${t} em ${operacao}`);
    const emite = await p.getByTestId('resumo-documentos').textContent();
    assert.ok(emite?.includes('DOCUMENTO AUXILIAR DE VENDA') && emite.includes('NOTA FISCAL DE CONSUMIDOR ELETRONICA'), emite ?? '');
    assert.ok((await p.getByTestId('resumo-flag-requisitar_vendedor').textContent())?.startsWith('✓'));
    assert.equal(await p.getByTestId('instalador-proximo').textContent(), 'Concluir instalação');

    await p.getByTestId('instalador-proximo').click();
    await p.getByText('Já existe um PDV chamado CAIXA 01 nesta empresa.').waitFor({ timeout: 20000 });
    assert.equal(await passo(p), 'resumo');

    // Back to the name, a new one, and straight on to the end again.
    while ((await passo(p)) !== 'nome') await p.getByTestId('instalador-voltar').click();
    await digitarEm(p.getByTestId('instalador-nome'), '');
    await p.getByTestId('instalador-nome').pressSequentially('caixa 09');
    for (const s of ['operacao', 'comportamento', 'atacado', 'expedicao', 'documentos', 'resumo']) await proximo(p, s);
    assert.ok((await p.getByTestId('resumo-empresa').textContent())?.includes('CAIXA 09'));
    await p.getByTestId('instalador-proximo').click();

    await p.getByTestId('formulario-login').waitFor({ timeout: 120000 });

    const noErp = (await (await fetch(`${amb.erpUrl}/admin/pdv`)).json()) as any[];
    const novo = noErp.find((x) => x.apelido === 'CAIXA 09');
    assert.ok(novo, JSON.stringify(noErp));
    assert.equal(novo.empresa_id, 1);
    assert.equal(novo.status, 'A');

    const [local] = await hostSql(amb, 'SELECT id, apelido, token, status, first_sinc, requisitar_vendedor, (SELECT count(*) FROM pdv) AS n FROM pdv');
    assert.equal(local.n, 1);
    assert.equal(local.id, novo.id);
    assert.equal(local.token, novo.token);
    assert.equal(local.status, 'A');
    assert.equal(Number(local.first_sinc), 0, 'the first download ran');
    assert.equal(Number(local.requisitar_vendedor), 1);
    const [{ n: produtos }] = await hostSql(amb, 'SELECT count(*) AS n FROM produtos');
    assert.ok(produtos > 0, 'the local base was filled');

    // in the same page load: a login and a logout bring the form back, not the wizard
    await entrarNoPdv(p, 'operador@zelvio.demo', 'caixa123');
    await p.getByTestId('menu-usuario').click();
    await p.getByTestId('menu-logout').click();
    await p.getByTestId('confirmacao').getByRole('button').first().waitFor();
    await p.keyboard.press('s');
    await p.getByTestId('formulario-login').waitFor({ timeout: 20000 });
    assert.equal(await p.getByTestId('assistente-instalacao').count(), 0);
  });
});
