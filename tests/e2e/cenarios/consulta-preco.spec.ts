// The price lookup against the stand-in ERP's demo store: a product with variations
// and a quantity tier at every table is typed from the home screen (F5), its tables,
// variations, conditional pieces and the other stores' stock (per variation) shown.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, focarPorTecla } from '../apoio/pagina.ts';
import { hostSql, paginaLogada, TOKEN_DEMO } from '../apoio/sessao.ts';

/** A unit price as the screen writes it: 2 to 7 places, "." between thousands. */
function unitario(v: string | number): string {
  const [i, d0] = Number(v).toFixed(7).split('.');
  let d = d0;
  while (d.length > 2 && d.endsWith('0')) d = d.slice(0, -1);
  return `${i.replace(/\B(?=(\d{3})+(?!\d))/g, '.')},${d}`;
}
/** "1.234,5" on screen → 1234.5 */
const numeroNaTela = (t: string | null) => Number((t ?? '').replace(/[^\d,-]/g, '').replace(',', '.'));

async function tokenDoErp(amb: Ambiente): Promise<string> {
  const basic = Buffer.from('admin@zelvio.demo:admin123').toString('base64');
  const r = await fetch(`${amb.erpUrl}/auth/token`, { headers: { Authorization: `Basic ${basic}`, 'canal-token': amb.implantacao.token_canal, 'pdv-token': TOKEN_DEMO } });
  return ((await r.json()) as { jwt_token: string }).jwt_token;
}

describe('price lookup', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '300', '--clientes', '30'] });
    p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
  });
  after(async () => {
    await amb?.parar();
  });

  test('a product with tiers, variations, conditional pieces and stock in another store', async () => {
    const [prod] = await hostSql(
      amb,
      `SELECT p.id, p.descricao, pv.valor, pv.acima_de, pv.valor_acima FROM produtos p
       JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       WHERE p.ativo = 1 AND p.permitido_venda = 1 AND pv.acima_de IS NOT NULL
         AND EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id AND g.ativo = 1)
       ORDER BY p.id LIMIT 1`,
    );
    assert.ok(prod, 'demo store without a product with variations and a quantity tier');
    const grades = await hostSql(amb, 'SELECT id FROM produtos_gradeamento WHERE produto_id = $1 AND ativo = 1 ORDER BY id', [prod.id]);

    // empty code, then a code that finds nothing, then the product
    await p.keyboard.press('F5');
    await esperarRota(p, '/consultar-preco', 15000);
    const campo = p.getByTestId('consulta-codigo');
    await campo.waitFor();
    await p.keyboard.press('Enter');
    await p.getByTestId('consulta-erro').filter({ hasText: 'Informe o código do produto.' }).waitFor();
    await p.keyboard.type('99999999');
    await p.keyboard.press('Enter');
    await p.getByTestId('consulta-erro').filter({ hasText: 'Produto não encontrado' }).waitFor();
    await focarPorTecla(campo, 'Shift+Tab');
    await p.keyboard.press('Control+a');
    await p.keyboard.type(String(prod.id));
    await p.keyboard.press('Enter');
    await p.getByTestId('consulta-descricao').filter({ hasText: prod.descricao }).waitFor();
    assert.match((await p.getByTestId('consulta-preco-valor').textContent()) ?? '', new RegExp(`R\\$ ${unitario(prod.valor).replace('.', '\\.')}$`));

    // every table of the company, each with its quantity tier
    await focarPorTecla(p.getByTestId('consulta-outros-precos'), 'Tab', 40);
    await p.keyboard.press('Enter');
    await p.getByTestId('consulta-tabelas').waitFor();
    const tabelas = await hostSql(
      amb,
      `SELECT t.descricao, pv.acima_de, pv.valor_acima FROM produtos_preco_venda pv JOIN produtos_empresa pe ON pe.id = pv.produtos_empresa_id
       JOIN tabela_preco t ON t.id = pv.tabela_id WHERE pe.produto_id = $1 AND pe.empresa_id = 1 AND t.ativo = 1 ORDER BY t.prioridade, t.id`,
      [prod.id],
    );
    assert.equal(await p.getByTestId('consulta-tabela').count(), tabelas.length);
    const faixas = await p.getByTestId('consulta-faixa').allTextContents();
    assert.deepEqual(
      faixas.map((f) => f.replace(/\s+/g, ' ')),
      tabelas.map((x) => `A partir de ${Number(x.acima_de)}: R$ ${unitario(x.valor_acima)}`),
    );

    // variations here; pieces out on conditionals with who has them (read only)
    assert.equal(await p.getByTestId('consulta-variacao').count(), grades.length);
    await p.getByTestId('condicionais-total').waitFor();
    await focarPorTecla(p.getByTestId('condicionais-ver'), 'Tab', 60);
    await p.keyboard.press('Enter');
    await p.getByTestId('condicional-com-peca').first().waitFor();
    assert.equal(await p.getByTestId('condicional-com-peca').count(), 2);
    await p.keyboard.press('Enter');
    await p.getByTestId('condicional-somente-leitura').getByText('Somente leitura — para lançar ou devolver, abra a condicional pelo menu.').waitFor();
    await p.keyboard.press('Escape');
    await p.getByTestId('condicional-somente-leitura').waitFor({ state: 'detached' });
    // the dialog's closing transition still holds the popup layer for a moment
    await esperar(() => p.locator('[role="dialog"]').count(), (n) => n === 0, 5000, 'diálogo fechado');

    // the other stores, as the server counts them, for the product and for one variation
    const token = await tokenDoErp(amb);
    const doServidor = (await (await fetch(`${amb.erpUrl}/inventory/product/stock?produto_id=${prod.id}`, { headers: { Authorization: `Bearer ${token}` } })).json()) as any[];
    await esperar(() => p.getByTestId('loja').count(), (n) => n === doServidor.length, 15000, 'lojas');
    const shopping = doServidor.find((l) => l.armazenamento_id === 3);
    const linhaShopping = p.locator('[data-testid="loja"][data-armazenamento="3"]');
    assert.equal(numeroNaTela(await linhaShopping.getByTestId('loja-saldo').textContent()), Number(shopping.saldo));
    assert.equal(await p.locator('[data-testid="loja"][data-armazenamento="1"]').getByText('Esta loja').count(), 1);
    // the variation rows have no key of their own: a tap, as the screen says
    await p.locator(`[data-testid="consulta-variacao"][data-grade="${grades[1].id}"]`).click();
    const daGrade = shopping.grades.find((g: any) => g.grade_id === grades[1].id);
    await esperar(async () => numeroNaTela(await linhaShopping.getByTestId('loja-saldo').textContent()), (v) => v === Number(daGrade.saldo), 5000, 'saldo da variação');

    await p.keyboard.press('Escape');
    await esperarRota(p, '/', 10000);
  });
});
