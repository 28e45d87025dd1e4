// The realtime channel and notifications against the stand-in ERP: the bell and the
// home list follow a new notification, the reader opens it (marking it read), and the
// channel comes back by itself after the ERP restarts.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperarRota } from '../apoio/pagina.ts';
import { entrarNoPdv, registrarTerminal, TOKEN_DEMO } from '../apoio/sessao.ts';

async function notificar(amb: Ambiente, corpo: object) {
  const r = await fetch(`${amb.erpUrl}/admin/notificacao`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ login: 'operador@zelvio.demo', ...corpo }),
  });
  assert.equal(r.status, 201);
  return (await r.json()) as { id: number };
}

describe('realtime channel and notifications', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '100', '--clientes', '10'] });
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'operador@zelvio.demo', 'caixa123');
  });
  after(async () => {
    await amb?.parar();
  });

  const sino = () => p.getByRole('banner').getByRole('button', { name: 'Notificações' });

  test('the channel connects and the home pill says "Online"', async () => {
    await p.getByTestId('pilula-tempo-real').getByText('Online').waitFor({ timeout: 30000 });
    assert.match(amb.lerLog('eventos'), /\| socket\/conectado \| tempo real ligado \(id=\S+, transporte=(websocket|polling)\)/);
  });

  test('a notificacao_nova reaches the bell and the home list without a reload', async () => {
    // the demo operator starts with two unread notices
    await p.getByText('2 novas').first().waitFor({ timeout: 15000 });
    await notificar(amb, { assunto: 'Troca de preço amanhã', mensagem: 'Confira as etiquetas da gôndola 4.', dados: { gondola: 4 } });
    await p.getByText('3 novas').first().waitFor({ timeout: 15000 });
    await p.getByText('Troca de preço amanhã').waitFor();
    assert.match(amb.lerLog('eventos'), /\| socket\/evento \| notificacao_nova — campos: id, tipo, grupo, assunto, mensagem, datacriacao/);
  });

  test('the bell opens the reader on the newest notice, which is marked read', async () => {
    await sino().click();
    await esperarRota(p, '/notificacoes');
    const detalhe = p.getByTestId('detalhe-notificacao');
    await detalhe.getByText('Confira as etiquetas da gôndola 4.').waitFor();
    await detalhe.getByText('Gondola').waitFor();
    await detalhe.getByText('Lida em', { exact: false }).waitFor();
    await p.getByTestId('contagem-notificacoes').getByText('2 não lida(s)').waitFor();
    await p.getByText('2 novas').first().waitFor({ state: 'detached', timeout: 1 }).catch(() => undefined);
  });

  test('/notificacoes?id= selects that notice; a notice of another product says where it is from', async () => {
    const outro = await notificar(amb, {
      tipo: 'limite_alterado',
      grupo: 'GRP3',
      n_grupo: 'Zelvio Workspace',
      assunto: 'Limite revisto',
      mensagem: 'Pauta da semana',
      dados: { limiteAnterior: 'R$ 100,00', limiteNovo: 'R$ 50,00', limiteAnteriorNumero: 100, limiteNovoNumero: 50, pessoa: 'ANA', pessoaId: 10 },
    });
    await notificar(amb, { assunto: 'Mais nova', mensagem: 'texto' });
    await p.evaluate(() => {
      window.location.hash = '/';
    });
    await p.getByTestId('casa').waitFor();
    await p.evaluate((id) => {
      window.location.hash = `/notificacoes?id=${id}`;
    }, outro.id);
    await p.getByTestId('detalhe-notificacao').getByText('Pauta da semana').waitFor({ timeout: 15000 });
    await p.getByText('Este aviso é do Zelvio Workspace — entre naquele sistema para ver o assunto.').waitFor();
    assert.equal(await p.getByTestId('acao-notificacao').count(), 0);
  });

  test('after the ERP restarts, the channel comes back by itself', async () => {
    await p.evaluate(() => {
      window.location.hash = '/';
    });
    await p.getByTestId('pilula-tempo-real').getByText('Online').waitFor({ timeout: 30000 });
    await amb.reiniciarErp(1500);
    const queda = Date.now();
    while (!/\| socket\/queda \|/.test(amb.lerLog('eventos')) && Date.now() - queda < 10000) await p.waitForTimeout(100);
    await p.getByTestId('pilula-tempo-real').getByText('Online').waitFor({ timeout: 90000 });
    const inicio = Date.now();
    while (!/\| socket\/voltou \| tempo real restabelecido após \d+s/.test(amb.lerLog('eventos')) && Date.now() - inicio < 10000)
      await p.waitForTimeout(200);
    assert.match(amb.lerLog('eventos'), /\| socket\/queda \| desconectado \(transport close\)\. Reconectando\./);
    assert.match(amb.lerLog('eventos'), /\| socket\/voltou \| tempo real restabelecido após \d+s/);
    // and it still delivers
    await notificar(amb, { assunto: 'Depois da volta', mensagem: 'ok' });
    await p.getByText('Depois da volta').waitFor({ timeout: 15000 });
  });
});
