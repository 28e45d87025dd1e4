// The home screen's "Upload de Dados" row against zelvio-pdv --servir and the stand-in
// ERP: synchronised after the operator's login document went up; while a pass is on the
// way ("Enviando…"); after the stand-in refused a document (with its reason); and
// synchronised again once the document is right. The request is only slowed down on
// its way, so the row can be read while it travels.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO } from '../apoio/sessao.ts';

describe('home upload row', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  const erros: string[] = [];
  const estado = async () => ((await p.getByTestId('sync-upload-estado').textContent().catch(() => '')) ?? '').trim();

  /** Opens the queue dialog, asks for a pass and closes it again. */
  async function tentarAgora() {
    await p.getByTestId('sync-upload').click();
    const botao = p.getByTestId('fila-tentar-agora');
    await botao.waitFor();
    await botao.focus();
    await p.keyboard.press('Enter');
    await p.keyboard.press('Escape');
    await botao.waitFor({ state: 'detached' });
  }

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '40', '--clientes', '10'] });
    p = await amb.novaPagina();
    p.on('pageerror', (e) => erros.push(String(e)));
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'operador@zelvio.demo', 'caixa123');
  });
  after(async () => {
    await amb?.parar();
  });

  test('after the login document went up: "Sincronizado · <time>"', async () => {
    const t = await esperar(estado, (s) => s.startsWith('Sincronizado'), 45000, 'linha de upload');
    assert.match(t, /^Sincronizado · \d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/);
    assert.doesNotMatch(await p.getByTestId('sync-upload').innerText(), /\{\{|pendente\(s\)/);
  });

  test('while sending, after a refusal with its reason, and synchronised once the document is right', async () => {
    // each upload takes a moment on its way to the stand-in
    await p.route('**/upload/v2', async (rota) => {
      await new Promise((r) => setTimeout(r, 2500));
      await rota.continue();
    });
    const venda = { pdv_uuid: randomUUID(), hibrido_id: 9001, pdv_id: 999, empresa_id: 1, status: 'salva', itens: [] };
    await hostSql(amb, `INSERT INTO sincronizacao (tipo, referencia, json, usuario_id, status, tentativas, datacriacao) VALUES ('venda', 9001, $1, 3, 'pendente', 0, $2)`, [
      JSON.stringify(venda),
      new Date().toISOString(),
    ]);
    await tentarAgora();
    await esperar(estado, (s) => s === 'Enviando… 1 na fila', 5000, 'enviando');
    await esperar(estado, (s) => s === '1 na fila · falhou · Documento de outro PDV: pdv_id não é deste terminal.', 15000, 'falhou');

    await hostSql(amb, 'UPDATE sincronizacao SET json = $1', [JSON.stringify({ ...venda, pdv_id: 1 })]);
    await tentarAgora();
    await esperar(estado, (s) => s.startsWith('Sincronizado · '), 20000, 'sincronizado');
    assert.deepEqual(await hostSql(amb, 'SELECT count(*) AS n FROM sincronizacao'), [{ n: 0 }]);
    await p.unroute('**/upload/v2');
    assert.deepEqual(erros, []);
  });
});
