// Conditional sales against zelvio-pdv --servir and the stand-in ERP's demo store, as the
// cashier (who may not release anything): F9 on the sale screen opens "Nova Condicional";
// a customer with a late conditional needs the ERP's release, granted by the supervisor's
// password and the creation repeated with the protocol; three pieces are scanned into the
// editor, one is given back by scanning, and the editor closes with two pieces out (the
// liability acknowledgement is asked for); reopened, the two pieces are marked with F3 and
// taken to a sale, which is finished in cash — after the upload the stand-in shows them
// invoiced and nothing pending. A customer the ERP refuses gets the reason and nothing is
// created.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { fecharEmDinheiro } from '../apoio/fechamento.ts';
import { esperar, esperarRota, irPara } from '../apoio/pagina.ts';
import { hostSql, paginaLogada, produtosVendaveis } from '../apoio/sessao.ts';

const OPERADOR = { email: 'operador@zelvio.demo', senha: 'caixa123' };
const SUPERVISOR = { email: 'supervisor@zelvio.demo', senha: 'super123' };

describe('conditional sales', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let demo: { clientes: Record<string, any>; nomes: Record<string, string>; condicionais: any[] };

  const erp = async (caminho: string) => (await fetch(`${amb.erpUrl}${caminho}`)).json() as Promise<any>;
  const condicionaisDe = async (cliente: number) => ((await erp('/admin/condicionais')).condicionais as any[]).filter((c) => c.cliente_id === cliente);
  const dialogo = () => p.getByTestId('dialogo-nova-condicional');

  /** The sale screen, then F9: "Nova Condicional" with the customer typed and chosen by Enter. */
  async function novaCondicionalPara(nome: string) {
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
    await p.keyboard.press('F9');
    await dialogo().waitFor();
    assert.equal(await p.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'nova-condicional-tipo');
    await p.keyboard.press('Tab');
    await p.keyboard.type(nome);
    await dialogo().getByTestId('nova-condicional-clientes').getByText(nome).first().waitFor({ timeout: 15000 });
    await p.keyboard.press('Enter');
    await esperar(() => p.evaluate(() => document.activeElement?.closest('[data-testid]')?.getAttribute('data-testid') ?? document.activeElement?.getAttribute('data-testid')), (x) => x === 'nova-condicional-vendedor', 5000, 'foco no vendedor');
  }

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '120', '--clientes', '60'] });
    p = await paginaLogada(amb, OPERADOR.email, OPERADOR.senha);
    demo = await erp('/admin/condicionais');
    // The register is opened by its own screen; here its row is put in place as that leaves it.
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       SELECT '5d1e2f3a-4b5c-4d6e-8f70-8192a3b4c5d6', 1, 1, id, '2026-03-10T08:00:00Z', '100', 0, 'A' FROM usuarios WHERE email = $1`,
      [OPERADOR.email],
    );
  });
  after(async () => {
    await amb?.parar();
  });

  test('a customer with a late conditional: released by the ERP rule, three pieces in, one given back, closed, the other two invoiced through a sale', async () => {
    const cliente: number = demo.clientes.atrasado;
    const nome = demo.nomes[cliente];
    const jaComEle = new Set((await condicionaisDe(cliente)).flatMap((c) => c.itens.map((i: any) => i.produto_id)));
    const prods = (
      await produtosVendaveis(amb, { limite: 20, precoMinimo: 10, estoqueMinimo: 5 })
    ).filter((x) => !jaComEle.has(Number(x.id)));
    assert.ok(prods.length >= 3, 'three products with stock');
    const antes = (await condicionaisDe(cliente)).length;

    await novaCondicionalPara(nome);
    await dialogo().getByTestId('nova-condicional-liberacoes').getByText('Condicional/Reserva: remessa com prazo vencido').waitFor({ timeout: 15000 });
    await p.keyboard.type('MARCOS');
    await p.keyboard.press('Enter');
    await esperar(() => dialogo().getByTestId('nova-condicional-vendedor').inputValue(), (v) => /MARCOS/.test(v), 5000, 'vendedor');
    await p.keyboard.press('F6');

    // the ERP asks its rule's release; the supervisor's password answers it and the creation is repeated
    await p.getByTestId('liberacao-motivo').getByText(/remessa com prazo vencido/).waitFor();
    await p.getByTestId('liberacao-usuario').waitFor();
    await p.keyboard.type(SUPERVISOR.email);
    await p.keyboard.press('Enter');
    await p.keyboard.type(SUPERVISOR.senha);
    await p.keyboard.press('Enter');
    await p.getByTestId('tela-condicional').waitFor({ timeout: 15000 });
    const criadas = await condicionaisDe(cliente);
    assert.equal(criadas.length, antes + 1);
    const nova = criadas[criadas.length - 1];
    assert.equal(nova.status, 'pendente');
    assert.equal(nova.n_vendedor, 'MARCOS VINICIUS LIMA');
    await esperarRota(p, `/condicional/${nova.id}`);
    const log = (await (await fetch(`${amb.erpUrl}/admin/condicionais`)).json()) as any;
    assert.ok(log.condicionais.some((c: any) => c.id === nova.id));

    // three pieces by their codes
    for (let i = 0; i < 3; i++) {
      await p.getByTestId('condicional-peca').focus();
      await p.keyboard.type(prods[i].gtin);
      await p.keyboard.press('Enter');
      await esperar(() => p.getByTestId('condicional-item').count(), (n) => n === i + 1, 15000, `peça ${i + 1}`);
    }

    // one given back by scanning it in the give-back dialog
    await p.keyboard.press('F2');
    await p.getByTestId('dialogo-devolver').waitFor();
    await p.keyboard.type(prods[1].gtin);
    await p.keyboard.press('Enter');
    await p.locator('[data-testid="condicional-peca-pendente"][data-marcada]').waitFor();
    await p.keyboard.press('F6');
    await p.getByTestId('dialogo-devolver').waitFor({ state: 'detached' });
    await p.getByText('Item devolvido').first().waitFor();
    const det = (await condicionaisDe(cliente)).find((c) => c.id === nova.id);
    assert.deepEqual(
      det.itens.map((i: any) => [i.produto_id, i.quantidade, i.devolvido, i.faturado]),
      [[Number(prods[0].id), '1', '0', '0'], [Number(prods[1].id), '0', '1', '0'], [Number(prods[2].id), '1', '0', '0']],
    );
    assert.deepEqual(await p.getByTestId('item-devolvido').allTextContents(), ['0', '1', '0']);

    // closing with two pieces out: the demo terminal asks for the liability acknowledgement,
    // which says there is no printer; then back to the sale
    await p.keyboard.press('F6');
    await p.getByText('Nenhuma porta ou impressora definida neste terminal', { exact: false }).first().waitFor();
    await esperarRota(p, '/checkout', 10000);

    // reopened: F3 marks the two pieces out by scanning them and takes them to a sale
    await irPara(p, `/condicional/${nova.id}`);
    await p.getByTestId('tela-condicional').waitFor({ timeout: 15000 });
    await p.getByTestId('condicional-item').first().waitFor();
    await p.getByTestId('condicional-peca').focus();
    await p.keyboard.press('F3');
    await p.getByTestId('dialogo-faturar').waitFor();
    for (const i of [0, 2]) {
      await p.keyboard.type(prods[i].gtin);
      await p.keyboard.press('Enter');
    }
    await esperar(() => p.locator('[data-testid="condicional-peca-pendente"][data-marcada]').count(), (n) => n === 2, 5000, 'duas peças marcadas');
    await p.keyboard.press('F6');
    // the cashier may not import: the supervisor releases it
    await p.getByTestId('liberacao-usuario').waitFor({ timeout: 15000 });
    await p.keyboard.type(SUPERVISOR.email);
    await p.keyboard.press('Enter');
    await p.keyboard.type(SUPERVISOR.senha);
    await p.keyboard.press('Enter');
    await p.getByTestId('importar-pecas').waitFor({ timeout: 15000 });
    await p.keyboard.press('F6');
    await p.getByText('Condicional importada na venda.').waitFor({ timeout: 20000 });
    await esperar(() => p.getByTestId('marca-condicional').count(), (n) => n === 2, 15000, 'linhas da condicional');
    const antesDaVenda = ((await erp('/admin/documentos?tipo=venda')) as any[]).length;
    await fecharEmDinheiro(p);
    await esperar(() => erp('/admin/documentos?tipo=venda'), (d: any[]) => d.length > antesDaVenda, 45000, 'venda no ERP');
    const faturada = await esperar(
      async () => (await condicionaisDe(cliente)).find((c) => c.id === nova.id),
      (c) => c.itens.every((i: any) => Number(i.quantidade) === 0),
      30000,
      'peças faturadas na condicional',
    );
    assert.deepEqual(
      faturada.itens.map((i: any) => [i.produto_id, i.quantidade, i.devolvido, i.faturado]),
      [[Number(prods[0].id), '0', '0', '1'], [Number(prods[1].id), '0', '1', '0'], [Number(prods[2].id), '0', '0', '1']],
    );
  });

  test('a customer the ERP refuses gets the reason and nothing is created', async () => {
    const cliente: number = demo.clientes.recusado;
    const antes = (await erp('/admin/condicionais')).condicionais.length;
    await novaCondicionalPara(demo.nomes[cliente]);
    await dialogo().getByTestId('nova-condicional-recusa').getByText(/sem permissão para condicional/).waitFor({ timeout: 15000 });
    await p.keyboard.type('MARCOS');
    await p.keyboard.press('Enter');
    await p.keyboard.press('F6');
    await dialogo().getByTestId('nova-condicional-erro').getByText(/sem permissão para condicional/).waitFor();
    assert.equal((await erp('/admin/condicionais')).condicionais.length, antes);
    await p.keyboard.press('Escape');
    await dialogo().waitFor({ state: 'detached' });
  });
});
