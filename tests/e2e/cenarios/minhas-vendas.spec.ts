// The seller's dashboard for the current month against the stand-in ERP's goals and
// demo sales; another period by the keyboard; a failed load while the stand-in is
// down and its retry.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, focarPorTecla, irPara } from '../apoio/pagina.ts';
import { paginaLogada } from '../apoio/sessao.ts';

const reais = (v: string | number) => `R$ ${Number(v).toLocaleString('pt-BR', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
const pct = (v: number) => `${(Math.round(v * 100) / 100).toLocaleString('pt-BR', { maximumFractionDigits: 2 })}%`;
const texto = async (p: Page, id: string) => ((await p.getByTestId(id).textContent()) ?? '').replace(/\s+/g, ' ').trim();

describe('seller dashboard', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '100', '--clientes', '30'] });
    p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
  });
  after(async () => {
    await amb?.parar();
  });

  test("a failed load and its retry, the current month against the seller's goals, and today by the keyboard", async () => {
    const meta = (await (await fetch(`${amb.erpUrl}/admin/minhas-vendas?usuario=1`)).json()) as Record<string, string>;

    // the stand-in is down when the screen opens: the failure, then the retry once it is back
    amb.tolerarConsole(/carregar|fetch|ERR_CONNECTION|Failed/i);
    const volta = amb.reiniciarErp(6000);
    const foraDoAr = () => fetch(`${amb.erpUrl}/admin/estado`).then(() => false, () => true);
    await esperar(foraDoAr, (x) => x, 8000, 'stand-in parado');
    await irPara(p, '/minhas-vendas');
    await esperarRota(p, '/minhas-vendas', 10000);
    await p.getByTestId('minhas-vendas-erro').getByText('Não foi possível carregar suas vendas.').waitFor({ timeout: 20000 });
    await volta;
    await focarPorTecla(p.getByTestId('minhas-vendas-tentar'), 'Tab', 20);
    await p.keyboard.press('Enter');
    await p.getByTestId('minhas-vendas-erro').waitFor({ state: 'detached', timeout: 20000 });
    await p.getByTestId('card-mes').waitFor({ timeout: 15000 });

    assert.equal(await texto(p, 'card-mes-valor'), reais(meta.vendaMes));
    assert.equal(await texto(p, 'card-mes-meta'), `Meta mensal: ${reais(meta.metaMes)}`);
    assert.equal(await texto(p, 'card-mes-pct'), pct((Number(meta.vendaMes) * 100) / Number(meta.metaMes)));
    assert.equal(await texto(p, 'card-mes-faltam'), `Faltam ${reais(Math.max(Number(meta.metaMes) - Number(meta.vendaMes), 0))}`);
    assert.equal(await texto(p, 'card-dia-valor'), reais(meta.vendaDia));
    assert.equal(await texto(p, 'card-dia-pct'), pct((Number(meta.vendaDia) * 100) / Number(meta.metaDia)));
    if (Number(meta.vendaMes) < Number(meta.metaMes))
      assert.equal(await texto(p, 'card-gauge-frase'), `Você está a ${reais(Number(meta.metaMes) - Number(meta.vendaMes))} da sua meta mensal.`);
    const doMes = await p.getByTestId('venda-recente').count();
    assert.ok(doMes > 0 && doMes <= 50, `${doMes} vendas recentes`);
    assert.match(await texto(p, 'card-orcamentos-texto'), /^\d+ de \d+ orçamentos$/);

    // "Hoje" is four places before "Este mês" in the period choice: the demo's two sales of today
    await focarPorTecla(p.locator('[data-testid="minhas-vendas-periodo"] input[value="mes"]'), 'Tab', 20);
    for (let i = 0; i < 4; i++) await p.keyboard.press('ArrowLeft');
    await esperar(() => p.getByTestId('venda-recente').count(), (n) => n === 2, 10000, 'vendas de hoje');
    assert.equal(await texto(p, 'card-mes-valor'), reais(meta.vendaMes));

    await p.keyboard.press('Escape');
    await esperarRota(p, '/', 10000);
  });
});
