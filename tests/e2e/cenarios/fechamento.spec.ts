// Closing a sale (F6) against zelvio-pdv --servir and the stand-in ERP: a cash sale
// with change, a sale split over PIX, cheque and crediário, a quote that records
// nothing received and an agreed payment on the counter layout. After each, the sale
// is gone from the terminal and the stand-in holds exactly the expected document, once.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, irPara, digitarEm } from '../apoio/pagina.ts';
import { abrirFechamento, digitado, finalizarVenda, lancarPagamento, responderSeAparecer } from '../apoio/fechamento.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, produtosVendaveis } from '../apoio/sessao.ts';

/** "R$ 1.234,56" → cents. */
function centavos(texto: string): bigint {
  const t = texto.replace(/[^\d,-]/g, '').replace(',', '.');
  const [i, d = ''] = t.split('.');
  return BigInt(i || '0') * 100n + BigInt((d + '00').slice(0, 2));
}
/** cents → the decimal text of the documents ("12.3", "12"). */
const decimal = (c: bigint) => {
  const neg = c < 0n;
  const a = neg ? -c : c;
  const s = `${a / 100n}.${String(a % 100n).padStart(2, '0')}`.replace(/\.?0+$/, '');
  return (neg ? '-' : '') + (s === '' ? '0' : s);
};

/** Types into a number field: the field rewrites its text when it gains focus, so clear it first. */
async function digitar(campo: ReturnType<Page['getByTestId']>, texto: string): Promise<void> {
  await campo.click();
  await digitarEm(campo, '');
  await digitarEm(campo, texto);
}

describe('closing a sale', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let gtins: string[];
  let cliente: { id: number; nome: string };

  const documentos = async () => (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as Array<{ pdv_uuid: string; versoes: number; json: any }>;

  /** Waits for exactly one new sale document and answers it. */
  async function novoDocumento(antes: number): Promise<any> {
    const docs = await esperar(documentos, (d) => d.length >= antes + 1, 45000, 'documento no ERP');
    // nothing more arrives: the upload sent it once
    await new Promise((r) => setTimeout(r, 1500));
    const depois = await documentos();
    assert.equal(depois.length, antes + 1);
    assert.equal(new Set(depois.map((d) => d.pdv_uuid)).size, depois.length);
    const doc = docs[antes];
    assert.equal(doc.versoes, 1);
    assert.deepEqual(await hostSql(amb, "SELECT count(*) AS n FROM sincronizacao WHERE tipo = 'venda'"), [{ n: 0 }]);
    return doc.json;
  }

  async function irParaVenda(rota: '/checkout' | '/balcao') {
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, rota, 15000);
    await p.getByTestId(`tela-venda-${rota === '/checkout' ? 'pdv' : 'balcao'}`).waitFor();
  }

  async function escanear(codigo: string, linhas: number) {
    await digitarEm(p.getByTestId('campo-codigo'), codigo);
    await p.getByTestId('campo-codigo').press('Enter');
    await esperar(() => p.getByTestId('linha').count(), (n) => n === linhas, 15000, 'linhas');
  }

  async function escolherCliente() {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F1');
    await digitarEm(p.getByTestId('escolha-busca'), cliente.nome);
    await p.getByTestId('escolha-opcao').filter({ hasText: cliente.nome }).first().click();
    await esperar(async () => (await p.getByTestId('cliente-nome').textContent()) ?? '', (t) => t.includes(cliente.nome), 10000, 'cliente');
    await naoSeAparecer(2000);
  }

  /** Answers "no" to a confirmation when one shows up within a moment. */
  const naoSeAparecer = (ms = 3000) => responderSeAparecer(p, 'n', ms);

  /** F6 opens the panel; the gift question of a receiving terminal is answered "no". */
  const abrirPainel = async (perguntaPresente: boolean): Promise<bigint> => BigInt(await abrirFechamento(p, { pergunta: perguntaPresente ? 10000 : 0 }));

  const lancar = (opcao: string, valor: bigint, preencher?: (painel: ReturnType<Page['getByTestId']>) => Promise<void>) =>
    lancarPagamento(p, opcao, digitado(valor), preencher && (() => preencher(p.getByTestId('painel-fechamento'))));

  async function finalizar() {
    await finalizarVenda(p);
    assert.deepEqual(await hostSql(amb, "SELECT count(*) AS n FROM vendas WHERE status = 'andamento'"), [{ n: 0 }]);
    assert.deepEqual(await hostSql(amb, 'SELECT count(*) AS n FROM venda_itens'), [{ n: 0 }]);
  }

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '200', '--clientes', '60'] });
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    const prods = await produtosVendaveis(amb, { limite: 4, precoMinimo: 5 });
    assert.ok(prods.length === 4, 'demo store without the products the test needs');
    gtins = prods.map((x) => x.gtin);
    const [c] = await hostSql(
      amb,
      `SELECT p.id, p.nome FROM pessoas p JOIN crediario_cliente c ON c.pessoa_id = p.id
       WHERE p.ativo = 1 AND p.cliente = 1 AND c.ativo = 1 AND c.status = 'liberado' ORDER BY p.id LIMIT 1`,
    );
    assert.ok(c, 'demo store without a customer with store credit');
    cliente = c;
    // The customer's credit file lets cheques and the store-credit means through.
    await hostSql(amb, `UPDATE crediario_cliente SET dados = '{"meios_pagamento":[1,3,51],"max_parcelas":6}' WHERE pessoa_id = $1`, [c.id]);
    // The register is opened by its own screen; here its row is put in place as that leaves it.
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('0b5c4f3e-9d1a-4c6b-8f2e-1a2b3c4d5e6f', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
  });
  after(async () => {
    await amb?.parar();
  });

  test('a cash sale with change', async () => {
    const antes = (await documentos()).length;
    await irParaVenda('/checkout');
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').click();
    await p.getByTestId('aba').first().waitFor();
    await escanear(`2*${gtins[0]}`, 1);
    const total = await abrirPainel(true);
    await assert.doesNotReject(async () => p.getByTestId('modo-fechamento').filter({ hasText: 'Recebimento' }).waitFor());
    const pago = total + 1000n; // 10,00 of change
    await lancar('dinheiro', pago);
    await esperar(async () => (await p.getByTestId('troco').textContent()) ?? '', (t) => centavos(t) === 1000n, 5000, 'troco');
    await finalizar();

    const doc = await novoDocumento(antes);
    assert.equal(doc.status, 'salva');
    assert.equal(doc.total_nota, decimal(total));
    assert.equal(doc.total_entrada, decimal(total));
    assert.equal(doc.caixa_pdv_uuid, '0b5c4f3e-9d1a-4c6b-8f2e-1a2b3c4d5e6f');
    assert.equal('meio_pagamento_id' in doc, false);
    assert.deepEqual(
      doc.financeiroLiquidacao.map((l: any) => [l.tipo_liquidacao, l.valor]),
      [
        ['efetivo', decimal(pago)],
        ['troco', decimal(-1000n)],
      ],
    );
    assert.deepEqual(
      doc.financeiro.map((f: any) => [f.status, f.meio_pagamento_id, f.valor, f.parcela, f.parcelas]),
      [['P', 19, decimal(total), 1, 1]],
    );
    assert.equal(doc.financeiroBaixa.length, 1);
    assert.equal(doc.financeiroBaixaItens[0].valor_pago, decimal(total));
    assert.deepEqual(doc.meio_pagamentos, [{ meio_pagamento_id: 19, valor: decimal(total) }]);
    assert.equal(doc.itens.length, 1);
    assert.equal(doc.itens[0].quantidade, '2');
  });

  test('a sale split over PIX, cheque and crediário', async () => {
    const antes = (await documentos()).length;
    await irParaVenda('/checkout');
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').click();
    await p.getByTestId('aba').first().waitFor();
    await escanear(`10*${gtins[1]}`, 1);
    await escolherCliente();
    const total = await abrirPainel(true);
    assert.ok(total >= 10000n, `total ${total} too small for the split`);
    await lancar('pix', 1000n, async (painel) => {
      await painel.getByLabel('PIX ITAU CENTRO').check();
    });
    await lancar('cheque', 2000n, async (painel) => {
      await painel.getByTestId('campo-banco').click();
      await p.getByRole('option', { name: /^341/ }).click();
      await digitarEm(painel.getByTestId('campo-agencia'), '1234');
      await digitarEm(painel.getByTestId('campo-conta'), '99887');
      await digitarEm(painel.getByTestId('campo-emitente'), cliente.nome);
      await digitarEm(painel.getByTestId('campo-documento'), '529.982.247-25');
      await digitarEm(painel.getByTestId('campo-numero'), '000321');
    });
    await naoSeAparecer(); // do not keep the cheque's details
    const resto = total - 3000n;
    await p.getByTestId('opcao-crediario').click();
    const cred = p.getByTestId('painel-crediario');
    await cred.waitFor();
    assert.equal(centavos(await cred.getByTestId('campo-valor').inputValue()), resto);
    await cred.getByTestId('opcao-3').click();
    await cred.getByTestId('tabela-parcelas').waitFor();
    await cred.getByTestId('fechamento-lancar').click();
    await esperar(async () => (await p.getByTestId('lancamentos').locator('tr').count()), (n) => n === 3, 5000, 'lançamentos');
    await finalizar();

    const doc = await novoDocumento(antes);
    assert.equal(doc.cliente_id, cliente.id);
    assert.equal(doc.prazo_id, 2);
    assert.equal(doc.total_entrada, decimal(3000n));
    assert.deepEqual(
      doc.financeiroLiquidacao.map((l: any) => [l.tipo_liquidacao, l.valor, l.cheque_numero, l.cheque_pessoa_id]),
      [
        ['pix', '10', null, null],
        ['cheque', '20', '000321', cliente.id],
      ],
    );
    const titulos = doc.financeiro.map((f: any) => [f.status, f.meio_pagamento_id, f.parcela, f.parcelas]);
    assert.deepEqual(titulos, [
      ['P', 3, 1, 1],
      ['A', 1, 1, 3],
      ['A', 1, 2, 3],
      ['A', 1, 3, 3],
    ]);
    const parcelas = doc.desdobramento.map((d: any) => centavos(String(d.valor).replace('.', ',')));
    assert.equal(parcelas.reduce((s: bigint, x: bigint) => s + x, 0n), resto);
    assert.ok(parcelas[2] >= parcelas[0] && parcelas[2] - parcelas[0] <= 2n);
    assert.deepEqual(doc.pagamento.map((x: any) => x.tipo_liquidacao), ['pix', 'cheque', 'crediario']);
  });

  test('a quote records nothing received', async () => {
    const antes = (await documentos()).length;
    await hostSql(amb, "UPDATE pdv SET layout = 'balcao', active_checkout = 0");
    await irParaVenda('/balcao');
    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-documento').waitFor();
    await p.keyboard.press('o');
    await p.getByTestId('aba').first().waitFor();
    await escanear(gtins[2], 1);
    await escolherCliente();
    const total = await abrirPainel(false);
    await p.getByTestId('modo-fechamento').filter({ hasText: 'Orçamento' }).waitFor();
    await p.getByTestId('opcao-intencao').click();
    await p.getByTestId('painel-intencao').getByTestId('forma-pix').click();
    await digitar(p.getByTestId('painel-intencao').getByTestId('campo-valor'), digitado(total));
    await p.getByTestId('painel-intencao').getByTestId('fechamento-lancar').click();
    await finalizar();

    const doc = await novoDocumento(antes);
    assert.equal(doc.total_entrada, '0');
    assert.equal(doc.meio_pagamento_id, undefined);
    assert.equal(doc.prazo_id, 1);
    assert.match(doc.orcamento_validade, /^\d{4}-\d{2}-\d{2}$/);
    assert.deepEqual(doc.dados.orcamento, { acordado: [{ tipo: 'pix', valor: Number(decimal(total)) }] });
    for (const k of ['financeiro', 'financeiroBaixa', 'financeiroBaixaItens', 'financeiroLiquidacao', 'pagamento', 'desdobramento']) assert.deepEqual(doc[k], [], k);
    assert.equal(doc.caixaBalcao, null);
    assert.equal(doc.modelo, 4);
  });

  test('an agreed payment on the counter layout: nothing received, the cashier record holds it', async () => {
    const antes = (await documentos()).length;
    await irParaVenda('/balcao');
    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-documento').waitFor();
    await p.keyboard.press('d');
    await p.getByTestId('aba').first().waitFor();
    await escanear(gtins[3], 1);
    const total = await abrirPainel(false);
    await p.getByTestId('modo-fechamento').filter({ hasText: 'Combinado' }).waitFor();
    await p.getByTestId('opcao-intencao').click();
    const painel = p.getByTestId('painel-intencao');
    await painel.getByTestId('forma-credito').click();
    await digitarEm(painel.getByLabel('Vezes'), '3');
    await digitar(painel.getByTestId('campo-valor'), digitado(total));
    await painel.getByTestId('fechamento-lancar').click();
    await finalizar();

    const doc = await novoDocumento(antes);
    assert.equal(doc.total_entrada, '0');
    assert.equal(doc.caixa_pdv_uuid, null);
    assert.deepEqual(doc.financeiro, []);
    assert.deepEqual(doc.financeiroLiquidacao, []);
    assert.equal(doc.caixaBalcao.valor, decimal(total));
    assert.deepEqual(doc.caixaBalcao.dados, { acordado: [{ tipo: 'credito', valor: Number(decimal(total)), vezes: 3 }] });
    assert.equal(doc.modelo, 3);
  });
});
