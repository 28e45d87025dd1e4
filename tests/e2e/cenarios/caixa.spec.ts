// The cash register against zelvio-pdv --servir and the stand-in ERP: opened from the
// sale screen's menu (row and upload document), a withdrawal and a deposit on the
// server, counted balances typed badly, the closing against the stand-in with its
// summary, and the receipts' fate on a terminal without a receipt printer.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, digitarEm, temFoco } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO } from '../apoio/sessao.ts';

describe('cash register', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let caixaId: number;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '60', '--clientes', '20'] });
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    // The supervisor's level holds the withdrawal and deposit actions: no release dialog.
    await entrarNoPdv(p, 'supervisor@zelvio.demo', 'super123');
  });
  after(async () => {
    await amb?.parar();
  });

  /** A GET on the ERP as the supervisor. */
  async function erp(caminho: string): Promise<any> {
    const basic = Buffer.from('supervisor@zelvio.demo:super123').toString('base64');
    const tk = await fetch(`${amb.erpUrl}/auth/token`, { headers: { Authorization: `Basic ${basic}`, 'canal-token': amb.implantacao.token_canal, 'pdv-token': TOKEN_DEMO } });
    const { jwt_token } = (await tk.json()) as { jwt_token: string };
    return (await fetch(amb.erpUrl + caminho, { headers: { Authorization: `Bearer ${jwt_token}` } })).json();
  }

  async function menu(acao: string, sub?: 'Nova' | 'Ver lançamentos') {
    await p.getByTestId('abrir-menu').click();
    await p.getByTestId(`acao-${acao}`).click();
    // the action's own choice replaces the grid inside the same menu dialog
    if (sub) await p.getByRole('dialog').getByRole('button', { name: sub, exact: true }).click();
  }

  test('the sale screen of a closed register asks for an opening; "-10" is refused and "50" opens it', async () => {
    await p.keyboard.press('F1');
    await p.getByTestId('situacao-caixa').waitFor({ timeout: 20000 });
    await esperar(async () => (await p.getByTestId('situacao-caixa').textContent())?.trim(), (t) => t === 'Caixa fechado', 15000, 'selo');
    await menu('abrirCaixa');
    await p.getByTestId('abrir-saldo').waitFor({ timeout: 20000 });
    // the dialog opens on its field, not on its close button
    await esperar(() => temFoco(p.getByTestId('abrir-saldo')), Boolean, 5000, 'foco no saldo');
    await digitarEm(p.getByTestId('abrir-saldo'), '-10');
    await p.getByTestId('abrir-confirmar').click();
    await p.getByText('O saldo de abertura não pode ser negativo.').waitFor();
    assert.deepEqual(await hostSql(amb, 'SELECT count(*) AS n FROM financeiro_caixa'), [{ n: 0 }]);

    await digitarEm(p.getByTestId('abrir-saldo'), '50');
    await p.getByTestId('abrir-confirmar').click();
    await p.getByText('Caixa aberto.').waitFor();
    const [local] = await hostSql(amb, "SELECT hibrido_id, pdv_uuid, status, saldo_abertura, operador_id FROM financeiro_caixa");
    assert.deepEqual({ ...local, pdv_uuid: typeof local.pdv_uuid }, { hibrido_id: local.hibrido_id, pdv_uuid: 'string', status: 'A', saldo_abertura: '50.00', operador_id: 2 });
    // The upload reaches the ERP, which echoes the register back by download with its id.
    const [comId] = await esperar(() => hostSql(amb, 'SELECT id FROM financeiro_caixa WHERE hibrido_id = $1', [local.hibrido_id]), (r) => r[0]?.id != null, 45000, 'id do servidor');
    caixaId = comId.id;
    const docs = (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=financeiro_caixa`)).json()) as Array<{ pdv_uuid: string }>;
    assert.ok(docs.some((d) => d.pdv_uuid === local.pdv_uuid));
    await esperar(async () => (await p.getByTestId('situacao-caixa').textContent())?.trim(), (t) => t === 'Caixa Livre', 10000, 'selo');
  });

  test('a withdrawal and a deposit go to the server; without a receipt printer the server receipt is shown', async () => {
    for (const [acao, valor, obs, sucesso] of [
      ['sangria', '30', 'depósito no banco', 'Sangria realizada com sucesso.'],
      ['suprimento', '12,50', 'troco da manhã', 'Suprimento realizado com sucesso.'],
    ] as const) {
      await menu(acao, 'Nova');
      const d = p.getByTestId(`dialogo-${acao}`);
      // by keys only: the form opens on "Relacionado", Ctrl+Enter confirms, Tab moves on
      await esperar(() => temFoco(d.getByTestId('movimento-pessoa')), Boolean, 5000, 'foco em "Relacionado"');
      await p.keyboard.press('Control+Enter');
      await d.getByText('Selecione a pessoa relacionada.').waitFor();
      await p.keyboard.type('CONSUMIDOR');
      await p.getByRole('option', { name: /CONSUMIDOR FINAL/ }).waitFor();
      await p.keyboard.press('ArrowDown');
      await p.keyboard.press('Enter');
      await esperar(() => d.getByTestId('movimento-pessoa').inputValue(), (v) => /CONSUMIDOR FINAL/.test(v), 5000, 'pessoa escolhida');
      await p.keyboard.press('Tab');
      await esperar(() => temFoco(d.getByTestId('movimento-valor')), Boolean, 5000, 'foco no valor');
      await p.keyboard.type('0');
      await p.keyboard.press('Control+Enter');
      await d.getByText('Informe um valor válido.').waitFor();
      await digitarEm(d.getByTestId('movimento-valor'), valor);
      await p.keyboard.press('Control+Enter');
      await d.getByText('Informe a observação — o motivo do movimento.').waitFor();
      await p.keyboard.press('Tab');
      await esperar(() => temFoco(d.getByTestId('movimento-obs')), Boolean, 5000, 'foco na observação');
      await p.keyboard.type(obs);
      await p.keyboard.press('Control+Enter');
      await p.getByText(sucesso).waitFor();
      await p.getByTestId('visualizador-pdf').locator('iframe').waitFor();
      await p.keyboard.press('Escape');
      await p.getByTestId('visualizador-pdf').waitFor({ state: 'detached' });
    }
    await menu('sangria', 'Ver lançamentos');
    await p.getByTestId('movimento-tabela').getByText('depósito no banco').waitFor();
    await p.keyboard.press('Escape');
  });

  test('counted balances typed badly are refused; the closing against the stand-in shows its summary', async () => {
    await menu('fecharCaixa');
    const d = p.getByTestId('dialogo-fechamento');
    await d.getByTestId('fechamento-digitado').waitFor({ timeout: 20000 });
    await esperar(() => temFoco(d.getByTestId('fechamento-digitado')), Boolean, 5000, 'foco no valor contado');
    await digitarEm(d.getByTestId('fechamento-digitado'), '1,2,3');
    await d.getByTestId('fechamento-adicionar').click();
    await d.getByText('Informe um valor válido.').waitFor();
    for (const v of ['20', '10']) {
      await digitarEm(d.getByTestId('fechamento-digitado'), v);
      await d.getByTestId('fechamento-digitado').press('Enter');
    }
    await esperar(() => d.getByTestId('fechamento-lancamento').count(), (n) => n === 2, 5000, 'lançamentos');
    assert.equal((await d.getByTestId('fechamento-total').textContent())?.replace(/\s/g, ' '), 'R$ 30,00');
    // The count is kept as a server draft while the dialog is open.
    await esperar(() => erp(`/finance/cashier/${caixaId}/pre-closing`), (j) => j?.rascunho?.lancamentos?.length === 2, 10000, 'rascunho');
    await digitarEm(d.getByTestId('fechamento-pix'), 'abc');
    await digitarEm(d.getByTestId('fechamento-digitado'), '5');
    await d.getByTestId('fechamento-confirmar').click();
    await d.getByText('Há um valor digitado que não foi adicionado à contagem. Adicione ou apague antes de fechar.').waitFor();
    await digitarEm(d.getByTestId('fechamento-digitado'), '');
    await d.getByTestId('fechamento-confirmar').click();
    await d.getByText('Informe um valor válido em PIX.').waitFor();
    await digitarEm(d.getByTestId('fechamento-pix'), '');
    await digitarEm(d.getByTestId('fechamento-obs'), 'turno da tarde');
    await d.getByTestId('fechamento-confirmar').click();

    const r = p.getByTestId('dialogo-resumo');
    await r.getByTestId('resumo-salvar').waitFor({ timeout: 20000 });
    // 50 opening − 30 withdrawal + 12.50 deposit = 32.50 expected; 30.00 counted.
    const linha = r.getByTestId('resumo-dinheiro');
    assert.match((await linha.textContent()) ?? '', /R\$\s32,50.*R\$\s30,00.*Falta R\$\s2,50/);
    await digitarEm(r.getByTestId('resumo-obs'), 'conferido com a gerente');
    await r.getByTestId('resumo-salvar').click();
    await r.waitFor({ state: 'detached' });

    const [local] = await esperar(() => hostSql(amb, 'SELECT status FROM financeiro_caixa'), (l) => l.length === 0 || l[0].status === 'F', 20000, 'caixa local');
    assert.ok(!local || local.status === 'F');
    const resumo = await erp(`/finance/cashier/${caixaId}/summary`);
    assert.equal(resumo.status, 'F');
    assert.equal(resumo.inf_caixa, 'turno da tarde\nconferido com a gerente');
    assert.deepEqual(resumo.dinheiro, { saldo_abertura: '50.00', vendas: '0.00', recebimentos: '0.00', suprimentos: '12.50', sangrias: '30.00', esperado: '32.50', informado: '30.00' });
    await esperar(async () => (await p.getByTestId('situacao-caixa').textContent())?.trim(), (t) => t === 'Caixa fechado', 10000, 'selo');
    // No receipt printer in conf.ini: nothing was sent, the event is in the log, and the
    // cash records are intact on the server.
    assert.match(amb.lerLog('eventos'), new RegExp(`fechamento caixa ${caixaId}: não impresso — sem impressora no conf\\.ini`));
  });
});
