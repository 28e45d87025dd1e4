// Purchase history on the sale screen against the stand-in ERP's demo store: the first
// demo customers have a sale, quotes and a cancelled quote of the first sellable
// products. Ctrl+F8 on a line lists who bought it, F8 lists the customer's documents,
// "Ver venda" opens the sale view, and a copy opens a new tab with the document's items.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperarRota, digitarEm } from '../apoio/pagina.ts';
import { hostSql, paginaLogada } from '../apoio/sessao.ts';

async function esperarContagem(p: Page, testid: string, n: number | ((x: number) => boolean)): Promise<number> {
  const inicio = Date.now();
  for (;;) {
    const atual = await p.getByTestId(testid).count();
    if (typeof n === 'number' ? atual === n : n(atual)) return atual;
    if (Date.now() - inicio > 20000) throw new Error(`${testid}: ${atual} elementos`);
    await p.waitForTimeout(50);
  }
}

describe('purchase history', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let cliente: { id: number; nome: string; cpf_cnpj: string | null };
  let produto: { id: number; gtin: string; descricao: string };

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '300', '--clientes', '30'] });
    p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
    // the same choice the stand-in makes for its demo history
    [cliente] = await hostSql(amb, 'SELECT id, nome, cpf_cnpj FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 1');
    [produto] = await hostSql(
      amb,
      `SELECT p.id, p.gtin, p.descricao FROM produtos p
       JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       WHERE p.ativo = 1 AND p.permitido_venda = 1 AND p.tipo_produto = 'P' AND coalesce(p.requisitar_referencia, 0) = 0
         AND p.balanca = 0 AND p.gtin IS NOT NULL
         AND NOT EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id AND g.ativo = 1)
       ORDER BY p.id LIMIT 1`,
    );
    assert.ok(cliente && produto, 'demo store without the customer or product the test needs');
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('5e2a9c1d-7b3f-4d8e-9a6c-2f1e0d9c8b7a', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
  });
  after(async () => {
    await amb?.parar();
  });

  test('item history, customer documents, the sale view, a copy into a new tab and a quote conversion', async () => {
    // a sale with the customer and one line
    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-nova-operacao').waitFor();
    await p.getByTestId('nova-operacao-ok').click();
    await esperarContagem(p, 'aba', 1);
    await p.keyboard.press('F1');
    await digitarEm(p.getByTestId('escolha-busca'), cliente.nome.split(' ')[0]);
    await p.getByTestId('escolha-opcao').filter({ hasText: cliente.nome }).first().click();
    if (/^\d{11}$|^\d{14}$/.test(cliente.cpf_cnpj ?? '')) {
      await p.getByTestId('confirmacao').getByRole('button').first().waitFor();
      await p.keyboard.press('n');
      await p.getByTestId('confirmacao').waitFor({ state: 'detached' });
    }
    await p.getByTestId('cliente-nome').filter({ hasText: cliente.nome }).waitFor();
    await digitarEm(p.getByTestId('campo-codigo'), produto.gtin);
    await p.getByTestId('campo-codigo').press('Enter');
    await esperarContagem(p, 'linha', 1);

    // Ctrl+F8: the customer's purchases of the line's product (the demo DAV), then everyone's
    await p.keyboard.press('Control+F8');
    await p.getByTestId('historico-item').waitFor();
    assert.match((await p.getByTestId('historico-item-produto').textContent()) ?? '', new RegExp(`^${produto.id} · `));
    await esperarContagem(p, 'historico-item-linha', 1);
    assert.match((await p.getByTestId('historico-item-linha').first().textContent()) ?? '', new RegExp(cliente.nome));
    assert.equal(((await p.getByTestId('historico-item-contagem').textContent()) ?? '').trim(), '1 vendas');
    await p.getByTestId('historico-item-segmento').getByText('Todos os clientes').click();
    const todos = await esperarContagem(p, 'historico-item-linha', (n) => n > 1);
    assert.ok(todos >= 2, 'the other demo customers bought it too');
    // "Ver venda" from the item history opens the sale view over it
    await p.getByTestId('historico-ver-venda').first().click();
    await p.getByTestId('visualizar-venda').waitFor();
    await p.getByTestId('venda-item').first().waitFor();
    assert.match((await p.getByTestId('visualizar-venda-titulo').textContent()) ?? '', /^Visualizar Venda — #\d+$/);
    await p.keyboard.press('Escape');
    await p.getByTestId('visualizar-venda').waitFor({ state: 'detached' });
    // Escape closes only the dialog on top: the item history is still there
    assert.ok(await p.getByTestId('historico-item').isVisible());
    await p.keyboard.press('Escape');
    await p.getByTestId('historico-item').waitFor({ state: 'detached' });

    // F8: the customer's documents from the server
    await p.keyboard.press('F8');
    await p.getByTestId('historico-cliente').waitFor();
    await esperarContagem(p, 'historico-documento', 4);
    const situacoes = await p.getByTestId('historico-documento').evaluateAll((ls) => ls.map((l) => `${l.getAttribute('data-modelo')}:${l.getAttribute('data-situacao')}`));
    assert.deepEqual([...situacoes].sort(), ['DAV:salva', 'ORC:aberto', 'ORC:cancelado', 'ORC:ganho']);

    // the won quote's view: sold state of each line and the sale made from it
    const ganho = p.locator('[data-testid="historico-documento"][data-situacao="ganho"]');
    await ganho.getByTestId('documento-ver').click();
    await p.getByTestId('visualizar-venda').waitFor();
    await p.getByTestId('venda-item').first().waitFor();
    assert.match((await p.getByTestId('visualizar-venda-titulo').textContent()) ?? '', /^Visualizar Orçamento — #\d+$/);
    await p.getByText('Vendas geradas deste orçamento (1)').waitFor();
    assert.deepEqual(
      await p.getByTestId('venda-item').evaluateAll((ls) => ls.map((l) => (/Vendido|Não vendido/.exec(l.textContent ?? '') ?? [''])[0])),
      ['Vendido', 'Vendido', 'Não vendido'],
    );
    await p.keyboard.press('Escape');
    await p.getByTestId('visualizar-venda').waitFor({ state: 'detached' });

    // a cancelled quote is not converted, but its active items are copied into a new tab
    const cancelado = p.locator('[data-testid="historico-documento"][data-situacao="cancelado"]');
    await cancelado.getByTestId('documento-copiar').click();
    await p.getByTestId('historico-copia').waitFor();
    assert.equal(((await p.getByTestId('copia-cliente').textContent()) ?? '').trim(), cliente.nome);
    await p.getByTestId('copia-confirmar').click();
    await p.getByText('Documento copiado numa aba nova.').waitFor();
    await esperarContagem(p, 'aba', 2);
    await esperarContagem(p, 'linha', 1);
    assert.equal(await p.locator('[data-testid="aba"][data-ativa="true"]').count(), 1);
    assert.equal(((await p.getByTestId('cliente-nome').textContent()) ?? '').trim(), cliente.nome);
    const [copia] = await hostSql(amb, "SELECT hibrido_id, copia_venda_id, cliente_id FROM vendas WHERE status = 'andamento' ORDER BY hibrido_id DESC LIMIT 1");
    assert.ok(Number(copia.copia_venda_id) > 0, 'the copy is linked to its original');
    assert.equal(Number(copia.cliente_id), Number(cliente.id));

    // converting the open quote: a new DAV with its active lines at today's prices, the manual
    // price re-applied, the line quoted below today's price marked, each line tied to its quote line
    await p.keyboard.press('F8');
    await esperarContagem(p, 'historico-documento', 4);
    await p.locator('[data-testid="historico-documento"][data-situacao="aberto"]').getByTestId('documento-converter').click();
    await p.getByTestId('confirmacao').getByText(/^Converter o orçamento \d+ em DAV\?$/).waitFor();
    await p.getByTestId('confirmacao').getByRole('button').last().click();
    await p.getByText('Orçamento convertido em DAV.').waitFor();
    await p.getByText('1 item mudou de preço desde o orçamento — veja a marcação na linha.').waitFor();
    await esperarContagem(p, 'aba', 3);
    await esperarContagem(p, 'linha', 3);
    const [dav] = await hostSql(amb, "SELECT hibrido_id, orcamento_id, copia_venda_id, modalidade_id FROM vendas WHERE status = 'andamento' ORDER BY hibrido_id DESC LIMIT 1");
    assert.ok(Number(dav.orcamento_id) > 0 && dav.orcamento_id === dav.copia_venda_id);
    assert.equal(Number(dav.modalidade_id), 2);
    const linhas = await hostSql(amb, 'SELECT origem_item_id, dados FROM venda_itens WHERE hibrido_venda_id = $1 ORDER BY sequencia', [dav.hibrido_id]);
    assert.ok(linhas.every((l) => Number(l.origem_item_id) > 0));
    const marcas = linhas.map((l) => JSON.parse(l.dados).orcamento?.motivo ?? null);
    assert.deepEqual(marcas, [null, 'preco', null]);
    // the marked line shows it on the screen, on line 2 only
    await p.getByTestId('linha').nth(1).getByTestId('marca-orcamento').waitFor();
    assert.match((await p.getByTestId('linha').nth(1).getByTestId('marca-orcamento').textContent()) ?? '', /^Preço mudou desde o orçamento: /);
    assert.equal(await p.getByTestId('marca-orcamento').count(), 1);
    assert.equal(JSON.parse(linhas[0].dados).descontoAplicado?.origem, 'ctrl+a', 'the quote\'s manual price is back on the line');
    // the same quote is not converted twice on this terminal
    await p.keyboard.press('F8');
    await esperarContagem(p, 'historico-documento', 4);
    await p.locator('[data-testid="historico-documento"][data-situacao="aberto"]').getByTestId('documento-converter').click();
    await p.getByTestId('confirmacao').getByRole('button').last().click();
    await p.getByText(/^Orçamento já convertido na DAV \d+ deste terminal\.$/).waitFor();
  });
});
