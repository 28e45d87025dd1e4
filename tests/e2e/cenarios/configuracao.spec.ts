// The local settings screen against zelvio-pdv --servir, the stand-in ERP and a private
// CUPS whose raw queue "recibo" is listed by the host: the receipt printer is chosen,
// saved to conf.ini and still there after the terminal restarts; an unreadable conf.ini
// is never overwritten.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { iniciarCups, pararCups, temCups, type Cups } from '../apoio/cups.ts';
import { esperarRota, rotaDe, digitarEm } from '../apoio/pagina.ts';
import { entrarNoPdv, registrarTerminal, TOKEN_DEMO } from '../apoio/sessao.ts';


const motivoDePular = !erpDisponivel() ? 'stand-in ERP not installed' : !temCups ? 'CUPS tools or root missing' : false;

async function abrirConfiguracao(p: Page): Promise<void> {
  await p.getByTestId('menu-usuario').click();
  await p.getByTestId('menu-configuracao').click();
  await esperarRota(p, '/configuracao');
  // F6 belongs to a popup while one is open: wait for the user menu to be gone
  await p.getByRole('menu').waitFor({ state: 'hidden' });
  await p.getByTestId('tela-configuracao').waitFor();
  // the printer lists have settled
  await p.getByTestId('cfg-procurando').waitFor({ state: 'detached', timeout: 30000 });
}

describe('local settings screen', { skip: motivoDePular }, () => {
  let amb: Ambiente;
  let p: Page;
  let cups: Cups | undefined;
  const conf = () => join(amb.pasta, 'conf.ini');

  before(async () => {
    cups = iniciarCups();
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '30', '--clientes', '5'], envPdv: { CUPS_SERVER: cups.servidor } });
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'operador@zelvio.demo', 'caixa123', true);
  });
  after(async () => {
    try {
      await amb?.parar();
    } finally {
      pararCups(cups);
    }
  });

  test('a newcomer picks the queue "recibo" as receipt printer; it is in conf.ini and survives a restart', async () => {
    await abrirConfiguracao(p);
    assert.equal(await p.getByTestId('cfg-impressora-escpos').inputValue(), 'Nenhuma');
    await p.getByTestId('cfg-impressora-escpos').click();
    const grupo = p.getByRole('listbox').getByText('Impressoras do sistema');
    await grupo.waitFor();
    await p.getByRole('option', { name: 'recibo', exact: true }).click();
    assert.equal(await p.getByTestId('cfg-impressora-escpos').inputValue(), 'recibo');
    await digitarEm(p.getByTestId('cfg-colunas'), '42');
    await p.getByTestId('cfg-cortar-papel').uncheck({ force: true });

    await p.getByTestId('cfg-salvar').click();
    const pergunta = p.getByTestId('confirmacao');
    await pergunta.getByText('Configurações salvas').waitFor();
    await pergunta.getByText('Deseja fechar a tela de configuração?').waitFor();
    await pergunta.getByRole('button', { name: /^Não/ }).click();
    assert.equal(rotaDe(p), '/configuracao');

    const texto = readFileSync(conf(), 'utf8');
    assert.match(texto, /^; Impressora ESC-POS\nIMPRESSORA_ESC_POS=recibo\nIMPRESSORA_MODELO=epson\nIMPRESSORA_PAGINA_CODIGO=pc850\nIMPRESSORA_COLUNAS=42\nIMPRESSORA_PULAR=3\nIMPRESSORA_CORTAR_PAPEL=false$/m);
    // the remembered login written at login is kept by the screen's save
    assert.match(texto, /^LOGIN_1_EMAIL=operador@zelvio\.demo$/m);
    assert.match(texto, /^LOGIN_1_SENHA=enc:v1:\S+$/m);
    assert.ok(texto.startsWith('; Configuração do PDV Zelvio — lido em runtime, ao lado do executável.\n'));
    assert.ok(texto.endsWith('\n'));

    await amb.reiniciarPdv();
    p = await amb.novaPagina();
    await entrarNoPdv(p, 'operador@zelvio.demo', 'caixa123', true);
    await abrirConfiguracao(p);
    assert.equal(await p.getByTestId('cfg-impressora-escpos').inputValue(), 'recibo');
    assert.equal(await p.getByTestId('cfg-colunas').inputValue(), '42');
    assert.equal(await p.getByTestId('cfg-cortar-papel').isChecked(), false);
    assert.match(readFileSync(conf(), 'utf8'), /^IMPRESSORA_ESC_POS=recibo$/m);
  });

  test('F6 saves, and answering yes goes home', async () => {
    await abrirConfiguracao(p);
    await p.getByTestId('cfg-requisitar-delivery').check({ force: true });
    await p.keyboard.press('F6');
    const pergunta = p.getByTestId('confirmacao');
    await pergunta.getByText('Configurações salvas').waitFor();
    await pergunta.getByRole('button', { name: /^Sim/ }).click();
    await esperarRota(p, '/');
    assert.match(readFileSync(conf(), 'utf8'), /^REQUISITAR_DELIVERY=true$/m);
  });

  test('an unreadable conf.ini is left untouched: saving is refused', async () => {
    // Invalid UTF-8 makes the host's read fail (not the same as no file).
    const estragado = Buffer.concat([Buffer.from('IMPRESSORA_ESC_POS=recibo\nTEF_HOST='), Buffer.from([0xff, 0xfe]), Buffer.from('\n')]);
    writeFileSync(conf(), estragado);
    await amb.reiniciarPdv();
    p = await amb.novaPagina();
    await entrarNoPdv(p, 'operador@zelvio.demo', 'caixa123');
    await abrirConfiguracao(p);
    await p.getByTestId('cfg-impressora-escpos').click();
    await p.getByRole('option', { name: 'recibo', exact: true }).click();
    await p.getByTestId('cfg-salvar').click();
    const aviso = p.getByTestId('aviso-erro');
    await aviso.getByText('Não foi possível salvar').waitFor();
    await aviso.getByText(/O conf\.ini não pôde ser lido nesta sessão; a gravação foi recusada/).waitFor();
    assert.deepEqual(readFileSync(conf()), estragado);
    assert.match(amb.lerLog('inicializacao'), /\| config\/load \| /);
  });
});
