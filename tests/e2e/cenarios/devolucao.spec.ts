// Returns and store credit against zelvio-pdv --servir, the stand-in ERP and a private
// CUPS: three pieces sold to a customer and uploaded; two of them returned by scanning
// from the sale screen (Ctrl+D), the return receipt reaching the raw queue and the
// voucher issued on the server; that voucher spent in a new sale of the same customer
// with the change given as a new voucher; the first voucher then shows as used in that
// sale.
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { iniciarCups, pararCups, temCups, type Cups } from '../apoio/cups.ts';
import { abrirFechamento, centavos, fecharEmDinheiro, finalizarVenda, responderSeAparecer as responderAPergunta } from '../apoio/fechamento.ts';
import { esperar, esperarRota, irPara } from '../apoio/pagina.ts';
import { hostSql, paginaLogada, produtosVendaveis } from '../apoio/sessao.ts';
import { lerEscPos } from '../../../webui/src/selling/recibos/__testes__/leitorEscPos.ts';

/** A decimal text of the documents ("16.46") → cents. */
const decimal = (v: unknown) => Math.round(Number(v) * 100);

describe('returns and store credit', { skip: !erpDisponivel() ? 'stand-in ERP not installed' : !temCups ? 'CUPS tools or root missing' : false }, () => {
  let amb: Ambiente;
  let p: Page;
  let cups: Cups | undefined;
  let cliente: { id: number; nome: string };
  let produto: { gtin: string };
  /** Cents the customer paid per piece (the line total over the quantity: campaigns included). */
  let unitarioPago = 0;
  let vendaId = 0;
  let documento = 0;
  let valeId = 0;
  let valeValor = 0;
  const erros: string[] = [];

  const erp = async (caminho: string) => (await fetch(`${amb.erpUrl}${caminho}`)).json() as Promise<any>;
  const vendasEnviadas = () => erp('/admin/documentos?tipo=venda') as Promise<Array<{ registro_id: number; json: any }>>;

  async function abrirPagina() {
    p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
    p.on('console', (m) => m.type() === 'error' && erros.push(`${m.text()} ${m.location().url}`));
    p.on('pageerror', (e) => erros.push(e.message));
  }

  /** Writes conf.ini and restarts the terminal on it, logging in again. */
  async function configurar(linhas: string[]) {
    writeFileSync(join(amb.pasta, 'conf.ini'), [...linhas, ''].join('\n'));
    await p.context().close();
    await amb.reiniciarPdv();
    await abrirPagina();
  }

  /** Answers "no" to a confirmation when one shows up within a moment. */
  const responderSeAparecer = (tecla: 's' | 'n', ms = 3000) => responderAPergunta(p, tecla, ms);

  async function novaVendaDoCliente() {
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').waitFor();
    await p.keyboard.press('Enter');
    await p.getByTestId('aba').first().waitFor();
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F1');
    await p.getByTestId('escolha-busca').waitFor();
    await p.keyboard.type(cliente.nome);
    await p.getByTestId('escolha-opcao').filter({ hasText: cliente.nome }).first().click();
    await esperar(async () => (await p.getByTestId('cliente-nome').textContent()) ?? '', (t) => t.includes(cliente.nome), 10000, 'cliente');
    await responderSeAparecer('n', 2000);
  }

  async function escanear(texto: string) {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.type(texto);
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 1, 15000, 'linha');
  }

  // the gift question of a receiving terminal comes within a moment
  const abrirPainel = () => abrirFechamento(p, { pergunta: 8000 });
  const finalizar = () => finalizarVenda(p);

  async function novaVendaEnviada(antes: number) {
    const docs = await esperar(vendasEnviadas, (d) => d.length === antes + 1, 45000, 'venda no ERP');
    return docs[antes];
  }

  before(async () => {
    cups = iniciarCups();
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '200', '--clientes', '60'], envPdv: { CUPS_SERVER: cups.servidor } });
    writeFileSync(join(amb.pasta, 'conf.ini'), 'IMPRESSORA_ESC_POS=\n');
    await amb.reiniciarPdv();
    await abrirPagina();
    // The register is opened by its own screen; here its row is put in place as that leaves it.
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('6a1f0c2e-5b7d-4e8a-9c3f-2d4e6f8a0b1c', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
    // a customer with a credit file, so the sale's credit lookup answers without an error
    const [c] = await hostSql(
      amb,
      `SELECT p.id, p.nome FROM pessoas p JOIN crediario_cliente c ON c.pessoa_id = p.id
       WHERE p.ativo = 1 AND p.cliente = 1 AND c.ativo = 1 ORDER BY p.id DESC LIMIT 1`,
    );
    cliente = c;
    const [prod] = await produtosVendaveis(amb, { limite: 1, precoMinimo: 5 });
    produto = { gtin: prod.gtin };
  });
  afterEach(() => assert.deepEqual(erros.splice(0), []));
  after(async () => {
    await amb?.parar();
    pararCups(cups);
  });

  test('three pieces sold to the customer reach the server', async () => {
    const antes = (await vendasEnviadas()).length;
    await novaVendaDoCliente();
    await escanear(`3*${produto.gtin}`);
    await fecharEmDinheiro(p, { pergunta: 8000 });
    const doc = await novaVendaEnviada(antes);
    assert.equal(doc.json.cliente_id, cliente.id);
    assert.equal(doc.json.itens[0].quantidade, '3');
    unitarioPago = Math.round(decimal(doc.json.itens[0].vl_produtos) / 3);
    vendaId = doc.registro_id;
    documento = Number(doc.json.documento);
    assert.ok(vendaId > 0 && documento > 0);
  });

  test('two pieces returned by scanning: the receipt reaches the queue and the server issues the voucher', async () => {
    await configurar(['IMPRESSORA_ESC_POS=recibo', 'IMPRESSORA_MODELO=epson', 'IMPRESSORA_PAGINA_CODIGO=pc850', 'IMPRESSORA_COLUNAS=48', 'IMPRESSORA_CORTAR_PAPEL=true', 'IMPRIMIR_DEVOLUCAO_DIRETO=true']);
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
    await p.keyboard.press('Control+d');
    await p.getByTestId('devolucao-numero').waitFor();
    await p.keyboard.type(String(documento));
    await p.keyboard.press('Enter');
    await p.getByTestId('tela-nova-devolucao').waitFor({ timeout: 15000 });
    assert.match((await p.getByTestId('devolucao-prazo').textContent()) ?? '', /no prazo · até/);

    // a code that is not on the sale changes nothing
    await p.getByTestId('devolucao-leitura').focus();
    await p.keyboard.type('7890000000000');
    await p.keyboard.press('Enter');
    await p.getByText('Produto não está nesta venda').waitFor();
    await p.keyboard.press('Escape');
    await p.keyboard.type(`2*${produto.gtin}`);
    await p.keyboard.press('Enter');
    await esperar(async () => (await p.getByTestId('devolucao-unidades').textContent()) ?? '', (t) => t.trim() === '2', 5000, 'unidades');
    assert.equal(centavos((await p.getByTestId('devolucao-total').textContent()) ?? ''), 2 * unitarioPago);

    const inicio = statSync(cups!.captura).size;
    await p.keyboard.press('F6');
    await p.getByText('Devolução criada com sucesso').waitFor({ timeout: 20000 });
    await responderSeAparecer('n', 15000); // no second copy
    await esperarRota(p, '/checkout', 15000);

    const [dev] = await esperar(() => erp('/admin/devolucoes'), (l: any[]) => l.some((d) => d.venda_id === vendaId), 10000, 'devolução no ERP').then((l: any[]) => l.filter((d) => d.venda_id === vendaId));
    assert.equal(decimal(dev.total), 2 * unitarioPago);
    assert.equal(dev.vale.status, 'P');
    valeId = dev.vale.id;
    valeValor = decimal(dev.vale.valor);
    const vale = (await erp('/admin/vales-credito')).find((v: any) => v.id === valeId);
    assert.deepEqual([vale.pessoa_id, vale.devolucao_id], [cliente.id, dev.id]);

    const linhas = await esperar(
      () => {
        const bytes = new Uint8Array(readFileSync(cups!.captura).subarray(inicio));
        return lerEscPos(bytes).map((l) => l.replace(/^[ECD?][-B][-2]\|/, '').replace(/\{[^}]*\}/g, ''));
      },
      (l) => l.some((x) => x.includes('SEM VALOR FISCAL') || x.includes('COMPROVANTE')) && l.some((x) => x.startsWith('[CODE128')),
      30000,
      'comprovante na fila',
    );
    const texto = linhas.join('\n');
    assert.ok(texto.includes('COMPROVANTE DE DEVOLUÇÃO'), texto);
    assert.ok(linhas.some((l) => /^DOCUMENTO +Nº \d+$/.test(l)), texto);
    assert.ok(texto.includes(`[CODE128 ${String(valeId).padStart(12, '0')}]`), texto);
    assert.ok(texto.includes('Apresente este cupom para utilizar o crédito'), texto);
  });

  test("the voucher pays a new sale of the same customer, the change becomes a new voucher, and the first one shows as used", async () => {
    await configurar(['IMPRESSORA_ESC_POS=']);
    const antes = (await vendasEnviadas()).length;
    await novaVendaDoCliente();
    await escanear(produto.gtin);
    const total = await abrirPainel();
    assert.ok(valeValor > total, `vale ${valeValor} should pass the total ${total}`);
    await p.getByTestId('opcao-vale').click();
    const disponivel = p.getByTestId('vale-disponivel');
    await disponivel.waitFor({ timeout: 15000 });
    assert.equal(await disponivel.count(), 1);
    await disponivel.focus();
    await p.keyboard.press('Enter');
    await responderSeAparecer('s', 5000); // the excess can only go back as a new voucher
    await p.getByTestId('opcao-trocoContraVale').click();
    await finalizar();
    const doc = await novaVendaEnviada(antes);
    assert.ok(doc.json.pagamento.some((x: any) => x.vale_credito_id === valeId));
    assert.equal(decimal(doc.json.valeCredito.valor), valeValor - total);

    const vales = await esperar(() => erp('/admin/vales-credito'), (l: any[]) => l.some((v) => v.origem === 'venda' && v.origem_id === doc.registro_id), 10000, 'contra-vale');
    const usado = vales.find((v: any) => v.id === valeId);
    assert.deepEqual([usado.status, usado.destino, usado.destino_id], ['U', 'NF', doc.registro_id]);
    const novo = vales.find((v: any) => v.origem === 'venda' && v.origem_id === doc.registro_id);
    assert.deepEqual([novo.status, decimal(novo.valor), novo.pessoa_id], ['P', valeValor - total, cliente.id]);

    // on the terminal: the return's detail opens its voucher, now used in that sale
    const dev = (await erp('/admin/devolucoes')).find((d: any) => d.vale?.id === valeId);
    await irPara(p, `/devolucao/${dev.id}`);
    await p.getByTestId('tela-devolucao').waitFor({ timeout: 15000 });
    await p.getByTestId('devolucao-ver-vale').focus();
    await p.keyboard.press('Enter');
    const dialogo = p.getByTestId('dialogo-vale');
    await dialogo.getByTestId('vale-situacao').waitFor({ timeout: 15000 });
    assert.equal((await dialogo.getByTestId('vale-situacao').textContent())?.trim(), 'Utilizado');
    assert.equal((await dialogo.getByTestId('vale-destino').textContent())?.trim(), `Usado na venda #${doc.registro_id}`);
    assert.match((await dialogo.getByTestId('vale-origem').textContent()) ?? '', new RegExp(`Gerado por devolução #${dev.id}`));
  });
});
