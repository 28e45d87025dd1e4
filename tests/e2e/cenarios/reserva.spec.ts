// A reservation at another store made from a sale line on the counter layout: F10 opens
// the price lookup of the line, the other store's "Reservar" asks how many pieces, the
// line then carries the reservation badge, and removing the line cancels the
// reservation on the stand-in ERP (while the server is down the line stays).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { digitarEm, esperar, esperarRota, focarPorTecla, irPara } from '../apoio/pagina.ts';
import { hostSql, paginaLogada } from '../apoio/sessao.ts';

const reservas = async (amb: Ambiente) => (await (await fetch(`${amb.erpUrl}/admin/reservas`)).json()) as any[];

describe('reservation from a sale line', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '300', '--clientes', '30'] });
    p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('3f6e2b1a-8c4d-4e9f-a1b2-c3d4e5f6a7b8', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
    await hostSql(amb, "UPDATE pdv SET layout = 'balcao'");
  });
  after(async () => {
    await amb?.parar();
  });

  test('reserved on the line, shown as a badge, cancelled on the server when the line leaves', async () => {
    // a variation with stock at the shopping store (the stand-in's demo figure for a store without a row)
    const [g] = await hostSql(
      amb,
      `SELECT g.id, g.gtin, p.id AS produto_id, p.descricao FROM produtos_gradeamento g JOIN produtos p ON p.id = g.produto_id
       JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       WHERE g.ativo = 1 AND g.gtin IS NOT NULL AND p.ativo = 1 AND p.permitido_venda = 1 AND coalesce(p.requisitar_referencia, 0) = 0
         AND (g.id * 7 + 9) % 6 >= 2
       ORDER BY g.id LIMIT 1`,
    );
    assert.ok(g, 'demo store without a variation to reserve');

    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/balcao', 15000);
    await p.getByTestId('tela-venda-balcao').waitFor();
    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-documento').waitFor();
    await p.keyboard.press('d');
    await p.getByTestId('aba').first().waitFor();
    await digitarEm(p.getByTestId('campo-codigo'), g.gtin);
    await p.getByTestId('campo-codigo').press('Enter');
    await p.getByTestId('linha').first().waitFor();
    const [linha] = await hostSql(amb, 'SELECT hibrido_id, hibrido_venda_id FROM venda_itens WHERE produto_id = $1', [g.produto_id]);

    // F10: the lookup of the selected line, with "Reservar" at the other stores
    await p.keyboard.press('F10');
    await esperarRota(p, '/consultar-preco', 15000);
    await p.getByTestId('consulta-descricao').filter({ hasText: g.descricao }).waitFor();
    const reservar = p.locator('[data-testid="loja"][data-armazenamento="3"]').getByTestId('loja-reservar');
    await reservar.waitFor();
    assert.equal(await p.locator('[data-testid="loja"][data-armazenamento="1"]').getByTestId('loja-reservar').count(), 0, 'no reservation at this store');
    await focarPorTecla(reservar, 'Tab', 80);
    await p.keyboard.press('Enter');
    const quantidade = p.getByTestId('reserva-quantidade');
    await quantidade.waitFor();
    assert.equal(await p.getByTestId('reserva-na-venda').textContent(), '1');
    // zero is refused in the dialog; two pieces are asked for
    await digitarEm(quantidade, '0');
    await p.keyboard.press('Enter');
    await p.getByText('Informe quantas peças reservar.').first().waitFor();
    await digitarEm(quantidade, '2');
    await p.keyboard.press('Enter');
    await p.getByText('Reservado: 2 em LOJA SHOPPING.').first().waitFor();
    await quantidade.waitFor({ state: 'detached' });

    const [r] = await esperar(() => reservas(amb), (l) => l.length === 1, 10000, 'reserva no ERP');
    assert.deepEqual(
      [r.status, r.armazenamento_origem_id, r.produto_id, r.grade_id, Number(r.quantidade), r.venda_hibrido_id, r.item_hibrido_id, r.pdv_id],
      ['reservado', 3, g.produto_id, g.id, 2, linha.hibrido_venda_id, linha.hibrido_id, 1],
    );
    const [gravada] = await hostSql(amb, 'SELECT dados FROM venda_itens WHERE hibrido_id = $1', [linha.hibrido_id]);
    assert.deepEqual(JSON.parse(gravada.dados).reserva, { remessa_item_id: r.id, armazenamento_origem_id: 3, loja: 'LOJA SHOPPING', quantidade: '2' });
    assert.match(amb.lerLog('eventos'), new RegExp(`venda ${linha.hibrido_venda_id}, item ${linha.hibrido_id}: 2 de LOJA SHOPPING \\(remessa_item ${r.id}\\)`));

    // back on the sale: the badge; removing the line cancels the reservation first
    await p.keyboard.press('Escape');
    await esperarRota(p, '/balcao', 15000);
    await p.getByTestId('marca-reserva').filter({ hasText: 'Reservado 2 · LOJA SHOPPING' }).waitFor();
    // with the server down the cancellation fails and the line stays
    amb.tolerarConsole(/fetch|ERR_CONNECTION|Failed|reserva/i);
    const volta = amb.reiniciarErp(5000);
    await esperar(() => fetch(`${amb.erpUrl}/admin/estado`).then(() => false, () => true), (x) => x, 8000, 'stand-in parado');
    await p.getByTestId('remover-linha').first().click();
    await p.getByText(/^O item 1 tem peça reservada em LOJA SHOPPING e a reserva não pôde ser cancelada \(.+\) — ele não sai da venda agora\.$/).first().waitFor();
    assert.equal(await p.getByTestId('linha').count(), 1);
    await volta;
    await p.getByTestId('remover-linha').first().click();
    await p.getByTestId('linha').first().waitFor({ state: 'detached' });
    const [depois] = await esperar(() => reservas(amb), (l) => l[0]?.status === 'cancelado', 10000, 'reserva cancelada');
    assert.equal(depois.id, r.id);
  });
});
