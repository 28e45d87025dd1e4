// A cashier's register from opening to "CONFERE", by keyboard at 1366×768, against
// zelvio-pdv --servir and the stand-in ERP: opened with 200,00; a sale split 50,00 cash
// + 75,43 PIX and a 2,77 cash sale; the split sale reaches the ERP with both payments
// and "Visualizar Venda" shows them as two; no receipt printer, so the cashier is told
// and the change stays on screen; the closing counted 252,77 cash and 75,43 PIX agrees.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota } from '../apoio/pagina.ts';
import { abrirFechamento, finalizarVenda, lancarPagamento, responderSeAparecer } from '../apoio/fechamento.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, produtosVendaveis } from '../apoio/sessao.ts';

describe('register from opening to CONFERE', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let caro: string;
  let barato: string;
  let caixaId: number;
  let cliente: { id: number; nome: string };
  const erros: string[] = [];

  const documentos = async () => (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as Array<{ pdv_uuid: string; json: any }>;
  const selo = async () => (await p.getByTestId('situacao-caixa').textContent())?.trim();

  /** A price put in the local table as a download would leave it. */
  async function preco(gtin: string, valor: string) {
    await hostSql(
      amb,
      `UPDATE produtos_preco_venda SET valor = $1 WHERE tabela_id = 1 AND produtos_empresa_id IN
         (SELECT pe.id FROM produtos_empresa pe JOIN produtos p ON p.id = pe.produto_id WHERE p.gtin = $2 AND pe.empresa_id = 1)`,
      [valor, gtin],
    );
  }

  async function menu(acao: string) {
    // the register menu has no key of its own
    await p.getByTestId('abrir-menu').click();
    await p.getByTestId(`acao-${acao}`).click();
  }

  /** Clears a focused field and types the text key by key. */
  async function digitar(texto: string) {
    await p.keyboard.press('Control+a');
    await p.keyboard.press('Backspace');
    await p.keyboard.type(texto);
  }

  /** F5 starts a sale for the default customer; the code is typed and Enter adds the line. */
  async function venderComCodigo(gtin: string) {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').click();
    await p.getByTestId('aba').first().waitFor();
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.type(gtin);
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 1, 15000, 'linha');
  }

  /** F6 in the panel once the payments cover the total; the sale's summary shows. */
  async function finalizar() {
    await finalizarVenda(p);
    await p.getByTestId('venda-concluida').waitFor({ timeout: 20000 });
  }

  /** F1 in the sale: the customer searched by name and picked. */
  async function escolherCliente(nome: string) {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F1');
    await p.getByTestId('escolha-busca').waitFor();
    await p.keyboard.type(nome.slice(0, 14));
    await p.getByTestId('escolha-opcao').filter({ hasText: nome }).first().click();
    await esperar(async () => (await p.getByTestId('cliente-nome').textContent()) ?? '', (t) => t.includes(nome), 10000, 'cliente');
    await naoSeAparecer(2500);
  }

  const naoSeAparecer = (ms: number) => responderSeAparecer(p, 'n', ms);
  // the gift question comes once the panel has read its draft (later on a busy machine)
  const abrirPainel = () => abrirFechamento(p, { pergunta: 15000 });
  const lancar = (opcao: string, valor: string, antes?: () => Promise<void>) => lancarPagamento(p, opcao, valor, antes);

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '80', '--clientes', '20'] });
    p = await amb.novaPagina();
    p.on('pageerror', (e) => erros.push(String(e)));
    p.on('console', (m) => void (m.type() === 'error' && erros.push(`${m.text()} ${m.location().url}`)));
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'supervisor@zelvio.demo', 'super123');
    const prods = await produtosVendaveis(amb, { limite: 2 });
    assert.equal(prods.length, 2, 'demo store without the products the test needs');
    [caro, barato] = prods.map((x) => String(x.gtin));
    [cliente] = await hostSql(amb, 'SELECT id, nome FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 1');
    await preco(caro, '125.43');
    await preco(barato, '2.77');
  });
  after(async () => {
    await amb?.parar();
  });

  test('opened with 200,00: the upload reaches the ERP and the register gets its server id', async () => {
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await esperar(selo, (t) => t === 'Caixa fechado', 20000, 'selo');
    await menu('abrirCaixa');
    await p.getByTestId('abrir-saldo').waitFor({ timeout: 20000 });
    await p.getByTestId('abrir-saldo').focus();
    await digitar('200,00');
    await p.getByTestId('abrir-confirmar').focus();
    await p.keyboard.press('Enter');
    await p.getByText('Caixa aberto.').waitFor();
    const [comId] = await esperar(() => hostSql(amb, 'SELECT id FROM financeiro_caixa'), (r) => r[0]?.id != null, 45000, 'id do servidor');
    caixaId = comId.id;
    await esperar(selo, (t) => t === 'Caixa Livre', 10000, 'selo');
  });

  test('a sale paid 50,00 cash + 75,43 PIX reaches the ERP with both payments; no printer: the cashier is told', async () => {
    const antes = (await documentos()).length;
    await venderComCodigo(caro);
    await escolherCliente(cliente.nome);
    await abrirPainel();
    await lancar('dinheiro', '50,00');
    await lancar('pix', '75,43', async () => {
      // the account is chosen with the arrow keys of its radio group
      const conta = p.getByTestId('painel-pix').getByRole('radio').first();
      await conta.focus();
      await p.keyboard.press('Space');
    });
    await finalizar();
    // no receipt printer in conf.ini: said on screen, not only in the log
    await p.getByTestId('venda-concluida-sem-impressora').waitFor();
    assert.equal(await p.getByTestId('venda-concluida-troco').count(), 0, 'no change on an exact payment');
    await p.keyboard.press('Escape');
    await p.getByTestId('venda-concluida').waitFor({ state: 'detached' });

    const [doc] = (await esperar(documentos, (d) => d.length === antes + 1, 45000, 'documento no ERP')).slice(antes);
    assert.deepEqual(
      doc.json.pagamento.map((x: any) => [x.tipo_liquidacao, x.valor]),
      [
        ['efetivo', '50'],
        ['pix', '75.43'],
      ],
    );
  });

  test('"Visualizar Venda" lists the split payment as two rows', async () => {
    const [venda] = await esperar(
      async () => (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as Array<{ registro_id: number | null }>,
      (d) => d[0]?.registro_id != null,
      20000,
      'venda no ERP',
    );
    const basic = Buffer.from('supervisor@zelvio.demo:super123').toString('base64');
    const tk = await fetch(`${amb.erpUrl}/auth/token`, { headers: { Authorization: `Basic ${basic}`, 'canal-token': amb.implantacao.token_canal, 'pdv-token': TOKEN_DEMO } });
    const { jwt_token } = (await tk.json()) as { jwt_token: string };
    const dados = await (await fetch(`${amb.erpUrl}/sales/order/${venda.registro_id}/pdf`, { headers: { Authorization: `Bearer ${jwt_token}`, 'kind-report': 'json' } })).json();
    assert.deepEqual(
      dados.pagamentos.map((x: any) => [x.forma, x.valor]),
      [
        ['Dinheiro', '50.00'],
        ['PIX', '75.43'],
      ],
    );
    // F8 with no sale open: the customer's documents, newest first; the split sale on top
    assert.equal(dados.cliente.id, cliente.id);
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F8');
    await p.getByTestId('escolha-busca').waitFor();
    await p.keyboard.type(cliente.nome.slice(0, 14));
    await p.getByTestId('escolha-opcao').filter({ hasText: cliente.nome }).first().click();
    await p.getByTestId('historico-cliente').waitFor();
    await p.getByTestId('historico-documento').first().getByTestId('documento-ver').click();
    await p.getByTestId('visualizar-venda').waitFor();
    const linhas = p.getByTestId('venda-pagamento');
    await esperar(() => linhas.count(), (n) => n === 2, 20000, 'pagamentos na tela');
    assert.match((await linhas.nth(0).textContent()) ?? '', /Dinheiro.*R\$\s50,00/);
    assert.match((await linhas.nth(1).textContent()) ?? '', /PIX.*R\$\s75,43/);
    await p.keyboard.press('Escape');
    await p.getByTestId('visualizar-venda').waitFor({ state: 'detached' });
    await p.keyboard.press('Escape');
    await p.getByTestId('historico-cliente').waitFor({ state: 'detached' });
  });

  test('a 2,77 sale paid with 10,00: the change stays on screen until the next key', async () => {
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await venderComCodigo(barato);
    await abrirPainel();
    await lancar('dinheiro', '10,00');
    await finalizar();
    const troco = p.getByTestId('venda-concluida-troco');
    await troco.waitFor();
    assert.match((await troco.textContent()) ?? '', /R\$\s7,23/);
    await p.waitForTimeout(6000);
    assert.equal(await troco.count(), 1, 'the change is still there after a while');
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('Shift');
    assert.equal(await troco.count(), 1, 'a modifier alone is no action');
    await p.keyboard.press('F4');
    await troco.waitFor({ state: 'detached' });
    await p.keyboard.press('Escape');
  });

  test('the closing with 252,77 cash and 75,43 PIX agrees: CONFERE on both', async () => {
    await esperar(
      async () => (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`).then((r) => r.json())).length,
      (n) => n === 2,
      45000,
      'as duas vendas no ERP',
    );
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await menu('fecharCaixa');
    const d = p.getByTestId('dialogo-fechamento');
    await d.getByTestId('fechamento-digitado').waitFor({ timeout: 20000 });
    await d.getByTestId('fechamento-digitado').focus();
    await p.keyboard.type('252,77');
    await p.keyboard.press('Enter');
    await esperar(() => d.getByTestId('fechamento-lancamento').count(), (n) => n === 1, 5000, 'lançamento');
    await d.getByTestId('fechamento-pix').focus();
    await p.keyboard.type('75,43');
    await p.keyboard.press('F6');

    const r = p.getByTestId('dialogo-resumo');
    await r.getByTestId('resumo-salvar').waitFor({ timeout: 20000 });
    const dinheiro = (await r.getByTestId('resumo-dinheiro').textContent()) ?? '';
    // 200,00 opening + 50,00 + 2,77 cash sales
    assert.match(dinheiro, /R\$\s252,77.*R\$\s252,77.*CONFERE/i);
    const pix = (await r.getByRole('row').filter({ hasText: 'PIX' }).textContent()) ?? '';
    assert.match(pix, /R\$\s75,43.*R\$\s75,43.*CONFERE/i);
    await r.getByTestId('resumo-salvar').focus();
    await p.keyboard.press('Enter');
    await r.waitFor({ state: 'detached' });

    const basic = Buffer.from('supervisor@zelvio.demo:super123').toString('base64');
    const tk = await fetch(`${amb.erpUrl}/auth/token`, { headers: { Authorization: `Basic ${basic}`, 'canal-token': amb.implantacao.token_canal, 'pdv-token': TOKEN_DEMO } });
    const { jwt_token } = (await tk.json()) as { jwt_token: string };
    const resumo = await (await fetch(`${amb.erpUrl}/finance/cashier/${caixaId}/summary`, { headers: { Authorization: `Bearer ${jwt_token}` } })).json();
    assert.deepEqual(resumo.dinheiro, { saldo_abertura: '200.00', vendas: '52.77', recebimentos: '0.00', suprimentos: '0.00', sangrias: '0.00', esperado: '252.77', informado: '252.77' });
    assert.deepEqual(
      resumo.formas.filter((f: any) => f.forma === 'pix').map((f: any) => [f.esperado, f.informado]),
      [['75.43', '75.43']],
    );
    assert.deepEqual(erros, [], 'no page error on the way');
  });
});
