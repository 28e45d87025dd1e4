// Conditional pieces brought into sales against zelvio-pdv --servir and the stand-in ERP
// with its demo conditionals: a late customer's pending pieces imported with Ctrl+I and
// the sale finished — after the upload the conditional shows them invoiced and nothing
// pending; a customer whose pieces come from two sellers gets one sale per seller; and a
// customer's rule file saved with its reason.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { digitarEm, esperar, esperarRota, focarPorTecla, irPara, temFoco } from '../apoio/pagina.ts';
import { hostSql, paginaLogada } from '../apoio/sessao.ts';
import { fecharEmDinheiro } from '../apoio/fechamento.ts';

describe('conditional pieces into sales', { skip: !erpDisponivel() ? 'stand-in ERP not installed' : false }, () => {
  let amb: Ambiente;
  let p: Page;
  const erros: string[] = [];
  let papeis: { atrasado: number; aberto: number; vendedores: number[] };

  const erp = async (caminho: string) => (await fetch(`${amb.erpUrl}${caminho}`)).json() as Promise<any>;
  const condicionaisDe = async (cliente: number) => ((await erp('/admin/condicionais')).condicionais as any[]).filter((c) => c.cliente_id === cliente);
  const nomeDe = async (id: number) => ((await hostSql(amb, 'SELECT nome FROM pessoas WHERE id = $1', [id]))[0]?.nome as string) ?? '';

  async function telaDeVenda() {
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
  }

  /** Ctrl+I, the customer by a word of the name, every pending piece. */
  async function importarDe(nome: string) {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('Control+i');
    const clientes = p.getByTestId('importar-clientes');
    await clientes.waitFor({ timeout: 15000 });
    await p.keyboard.type(nome.split(' ')[0]);
    await p.keyboard.type(` ${nome.split(' ').slice(-1)[0]}`);
    await esperar(() => clientes.locator('[data-testid^="importar-cliente-"]').count(), (n) => n >= 1, 5000, 'cliente filtrado');
    await p.keyboard.press('Enter');
    await p.getByTestId('importar-pecas').waitFor({ timeout: 15000 });
  }

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '200', '--clientes', '60'] });
    p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
    // A customer without a credit file answers 400 on its credit lookup, which the sale
    // reads as "no credit file"; the browser still logs the refused request.
    const semCrediario = (m: string) => /status of 400/.test(m) && /\/relationship\/person\/\d+\/credit-situation/.test(m);
    p.on('console', (m) => m.type() === 'error' && !semCrediario(`${m.text()} ${m.location().url}`) && erros.push(`${m.text()} ${m.location().url}`));
    p.on('pageerror', (e) => erros.push(e.message));
    // The register is opened by its own screen; here its row is put in place as that leaves it.
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('0c4f7a1e-2b3d-4e5f-8a9b-1c2d3e4f5a6b', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
    papeis = (await erp('/admin/condicionais')).clientes;
    assert.ok(papeis.atrasado && papeis.aberto, 'demo without conditionals');
  });
  afterEach(() => assert.deepEqual(erros.splice(0), []));
  after(() => amb?.parar());

  test("a late customer's pending pieces imported with Ctrl+I are invoiced on the conditional when the sale is uploaded", async () => {
    const [cond] = await condicionaisDe(papeis.atrasado);
    const pendentes = cond.itens.filter((i: any) => Number(i.quantidade) > 0);
    assert.ok(pendentes.length >= 2, 'the late demo conditional has pending pieces');
    const nome = await nomeDe(papeis.atrasado);
    const antes = ((await erp('/admin/documentos?tipo=venda')) as any[]).length;

    await telaDeVenda();
    await importarDe(nome);
    // every pending piece is offered with its whole pending quantity
    for (const i of pendentes) assert.equal(await p.getByTestId(`importar-qtd-${i.id}`).inputValue(), String(Number(i.quantidade)));
    await p.keyboard.press('F6');
    await p.getByText('Condicional importada na venda.').waitFor({ timeout: 20000 });
    await esperar(() => p.getByTestId('linha').count(), (n) => n === pendentes.length, 15000, 'linhas da condicional');
    assert.equal(await p.getByTestId('marca-condicional').count(), pendentes.length);
    assert.ok(((await p.getByTestId('cliente-nome').textContent()) ?? '').includes(nome));

    await fecharEmDinheiro(p);

    const docs = await esperar(() => erp('/admin/documentos?tipo=venda'), (d: any[]) => d.length > antes, 45000, 'venda no ERP');
    const venda = docs[docs.length - 1].json;
    assert.equal(venda.cliente_id, papeis.atrasado);
    assert.equal(venda.modalidade_id, 3);
    assert.deepEqual(
      venda.itens.map((i: any) => [i.condicional_item_id, Number(i.quantidade)]).sort(),
      pendentes.map((i: any) => [i.id, Number(i.quantidade)]).sort(),
    );
    const depois = await esperar(
      async () => (await condicionaisDe(papeis.atrasado)).find((c) => c.id === cond.id),
      (c) => c.itens.every((i: any) => Number(i.quantidade) === 0),
      30000,
      'peças faturadas na condicional',
    );
    for (const i of pendentes) {
      const agora = depois.itens.find((x: any) => x.id === i.id);
      assert.equal(Number(agora.faturado), Number(i.faturado) + Number(i.quantidade), i.descricao);
    }
    assert.equal(depois.status, 'faturado');
  });

  test("pieces of two sellers imported as one sale per seller open two tabs, each with its seller's pieces", async () => {
    const conds = await condicionaisDe(papeis.aberto);
    const vendedores = [...new Set(conds.filter((c) => c.status === 'pendente').map((c) => c.vendedor_id))];
    assert.equal(vendedores.length, 2, 'the demo customer has pieces of two sellers');
    const nome = await nomeDe(papeis.aberto);

    await telaDeVenda();
    await importarDe(nome);
    await p.keyboard.press('F6');
    const pergunta = p.getByTestId('importar-pergunta');
    await pergunta.getByText('Uma venda para cada vendedor').waitFor({ timeout: 10000 });
    // the first choice has the focus (a moment after the question shows, on a busy machine)
    await esperar(() => temFoco(pergunta.getByTestId('importar-opcao-0')), (x) => x, 5000, 'foco na primeira opção');
    await p.keyboard.press('Enter');
    await pergunta.waitFor({ state: 'detached' });
    await p.getByText('Condicional importada na venda.').waitFor({ timeout: 30000 });
    const abertas = async () => (await hostSql(amb, "SELECT cliente_id FROM vendas WHERE status = 'andamento'")) as Array<{ cliente_id: number }>;
    const emAndamento = await esperar(abertas, (l) => l.filter((v) => v.cliente_id === papeis.aberto).length === 2, 15000, 'duas vendas do cliente');
    // every open sale is a tab: the two new ones among them
    await esperar(() => p.getByTestId('aba').count(), (n) => n === emAndamento.length, 15000, 'abas');

    const pecas = conds.filter((c) => c.status === 'pendente').flatMap((c) => c.itens.filter((i: any) => Number(i.quantidade) > 0)).length;
    const linhasDas = (l: any[]) => l.reduce((n, v) => n + Number(v.n), 0);
    const vendas = await esperar(() => hostSql(
      amb,
      `SELECT v.vendedor_id, v.modalidade_id, count(i.hibrido_id) AS n, group_concat(i.condicional_id) AS conds
       FROM vendas v JOIN venda_itens i ON i.hibrido_venda_id = v.hibrido_id
       WHERE v.cliente_id = $1 AND v.status = 'andamento' GROUP BY v.hibrido_id ORDER BY v.hibrido_id`,
      [papeis.aberto],
    ), (l) => l.length === 2 && linhasDas(l) === pecas, 15000, 'as peças nas duas vendas');
    assert.deepEqual(vendas.map((v) => v.vendedor_id).sort(), [...vendedores].sort());
    for (const v of vendas) {
      const daVenda = conds.filter((c) => c.vendedor_id === v.vendedor_id);
      assert.deepEqual(new Set(String(v.conds).split(',').map(Number)), new Set(daVenda.map((c) => c.id)));
      assert.equal(v.modalidade_id, daVenda[0].tipo_operacao === 2 ? 4 : 3);
    }
  });

  test("a customer's rule file saved with its reason", async () => {
    const [cliente] = await hostSql(
      amb,
      'SELECT id, nome FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND ativo = 1 AND id > 1 AND id NOT IN ($1, $2) ORDER BY id DESC LIMIT 1',
      [papeis.aberto, papeis.atrasado],
    );
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F4');
    await esperarRota(p, '/condicional/clientes', 15000);
    await p.getByTestId('lista-condicionalClientes.lista').waitFor();
    // the list puts the cursor in its name filter once shown; F5 comes after that
    await esperar(() => p.evaluate(() => document.activeElement?.tagName === 'INPUT'), (f) => f, 5000, 'foco no filtro');
    await p.keyboard.press('F5');
    const dialogo = p.getByTestId('dialogo-ficha');
    await dialogo.waitFor();
    // the dialog opens on the customer field
    const campoCliente = dialogo.getByTestId('ficha-cliente');
    await esperar(() => temFoco(campoCliente), (f) => f, 5000, 'foco no cliente');
    await p.keyboard.type(cliente.nome);
    await esperar(() => campoCliente.inputValue(), (v) => v === cliente.nome, 5000, 'nome digitado');
    await p.getByRole('option', { name: new RegExp(`^${cliente.id} — `) }).waitFor({ timeout: 10000 });
    await p.keyboard.press('ArrowDown');
    await p.keyboard.press('Enter');

    const limite = dialogo.getByTestId('ficha-condicional-limite');
    await focarPorTecla(limite);
    await digitarEm(limite, '350');
    await p.keyboard.press('Tab');
    await p.keyboard.type('5');
    const motivo = dialogo.getByTestId('ficha-motivo');
    await focarPorTecla(motivo);
    await p.keyboard.type('Cliente nova');
    await dialogo.getByText('Faltam 3 caractere(s) e 1 palavra(s)').waitFor();
    assert.equal(await dialogo.getByTestId('ficha-salvar').isDisabled(), true);
    await p.keyboard.type(' indicada pela gerente');
    await p.keyboard.press('F6');
    await p.getByText('Ficha gravada').waitFor({ timeout: 15000 });
    await dialogo.waitFor({ state: 'detached' });

    const linha = p.getByRole('row').filter({ hasText: cliente.nome });
    await linha.first().waitFor({ timeout: 15000 });
    const texto = (await linha.first().textContent()) ?? '';
    assert.match(texto, /Permitida/);
    assert.match(texto, /Bloqueada/);
    assert.match(texto, /350,00/);
  });
});
