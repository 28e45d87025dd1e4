// Supervisor release against zelvio-pdv --servir and the stand-in ERP's demo store. The
// operator (level "OPERADOR DE CAIXA": 5 % of autonomy on table 1, no line removal, no
// void) asks; a supervisor answers by password or card on the terminal, or a manager
// answers from the stand-in's page and the answer arrives by the realtime event. A
// salesperson's customer inactivation is a route the ERP guards: its 403 is released by
// password and the call retried with the protocol.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { centavos, digitado, fecharEmDinheiro } from '../apoio/fechamento.ts';
import { esperar, esperarRota, irPara } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, paginaLogada, produtosVendaveis } from '../apoio/sessao.ts';

const OPERADOR = { email: 'operador@zelvio.demo', senha: 'caixa123', id: 3 };
const VENDEDOR = { email: 'vendedor@zelvio.demo', senha: 'venda123' };
const SUPERVISOR = { email: 'supervisor@zelvio.demo', senha: 'super123', cartao: 'SUP-0001', nome: 'RICARDO' };

/** Console errors of a page, except the refusals the test provokes on purpose. */
function errosDoConsole(p: Page): string[] {
  const erros: string[] = [];
  p.on('console', (m) => {
    if (m.type() === 'error' && !/status of 403/.test(m.text())) erros.push(m.text());
  });
  p.on('pageerror', (e) => erros.push(e.message));
  return erros;
}

describe('supervisor release', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let erros: string[];
  let gtins: string[];

  const dialogo = () => p.getByTestId('dialogo-liberacao');
  const liberacoesDaVenda = async (): Promise<any[]> => {
    const [v] = await hostSql(amb, "SELECT dados FROM vendas WHERE status = 'andamento' ORDER BY hibrido_id DESC LIMIT 1");
    return JSON.parse(v?.dados ?? '{}').liberacoes ?? [];
  };
  const abertasNoErp = async (): Promise<any[]> => (await fetch(`${amb.erpUrl}/admin/liberacoes`)).json() as Promise<any[]>;

  async function novaVenda(linhas: number) {
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').waitFor();
    await p.keyboard.press('Enter');
    await p.getByTestId('aba').first().waitFor();
    for (let i = 0; i < linhas; i++) {
      await p.getByTestId('campo-codigo').focus();
      await p.keyboard.type(gtins[i]);
      await p.keyboard.press('Enter');
      await esperar(() => p.getByTestId('linha').count(), (n) => n === i + 1, 15000, 'linhas');
    }
  }

  /** The dialog's field or button that must hold the focus; it takes it a moment after it shows. */
  const focoEm = (testid: string) =>
    esperar(() => p.evaluate(() => document.activeElement?.getAttribute('data-testid')), (x) => x === testid, 5000, `foco em ${testid}`);

  /** F2 on the sale screen: the line to remove. */
  async function pedirRemocao(sequencia: number) {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F2');
    await p.getByTestId('campo-sequencia').waitFor();
    await p.keyboard.press('Control+a');
    await p.keyboard.type(String(sequencia));
    await p.keyboard.press('Enter');
    await p.getByTestId('liberacao-motivo').waitFor();
  }

  /** F2 until the manager mode shows (the starting mode is the remembered one). */
  async function modoGestor() {
    for (let i = 0; i < 3 && !(await p.getByTestId('liberacao-enviar-gestor').isVisible()); i++) await p.keyboard.press('F2');
    await p.getByTestId('liberacao-enviar-gestor').waitFor();
  }

  /** The manager's page of the stand-in answers the only open request. */
  async function gestorResponde(acao: 'autorizar' | 'negar') {
    const g = await amb.navegador.newPage();
    try {
      await g.goto(`${amb.erpUrl}/gestor/liberacoes`);
      await g.locator('tbody tr').first().waitFor();
      await g.locator('tbody tr').first().getByRole('button', { name: acao }).click();
      await g.getByText('Nenhum pedido aberto.').waitFor();
    } finally {
      await g.close();
    }
  }

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '120', '--clientes', '30'] });
    p = await paginaLogada(amb, OPERADOR.email, OPERADOR.senha);
    erros = errosDoConsole(p);
    const prods = await produtosVendaveis(amb, { limite: 3, precoMinimo: 10 });
    assert.equal(prods.length, 3, 'demo store without the products the test needs');
    gtins = prods.map((x) => x.gtin);
    // The register is opened by its own screen; here its row is put in place as that leaves it.
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('7d0c1e52-3b7a-4f4e-9a51-2c3d4e5f6a7b', 1, 1, $1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
      [OPERADOR.id],
    );
  });
  after(async () => {
    await amb?.parar();
  });

  test('a discount beyond the autonomy, released by password, goes with the sale to the ERP', async () => {
    await novaVenda(1);
    const preco = centavos((await p.getByTestId('linha-total').first().textContent()) ?? '');
    const novo = Math.trunc((preco * 80) / 100);
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('Control+a');
    await p.getByTestId('campo-sequencia').waitFor();
    await p.getByTestId('campo-sequencia').press('Control+a');
    await p.keyboard.type('1');
    await p.keyboard.press('Enter');
    await p.keyboard.type(digitado(novo));
    await p.keyboard.press('Enter');

    await p.getByTestId('liberacao-motivo').waitFor();
    const motivo = (await p.getByTestId('liberacao-motivo').textContent()) ?? '';
    assert.match(motivo, /^Desconto de \d+,\d{2}% acima da sua autonomia — 1 · .+ \(desconto da venda na tabela\)$/);
    await dialogo().getByText('Autonomia do operador nesta tabela').waitFor();
    await focoEm('liberacao-usuario');

    // a wrong password: the text, the password cleared, nothing recorded
    await p.keyboard.type(SUPERVISOR.email);
    await p.keyboard.press('Enter');
    await p.keyboard.type('errada');
    await p.keyboard.press('Enter');
    await p.getByTestId('liberacao-erro').getByText('Senha inválida.').waitFor();
    assert.equal(await p.getByTestId('liberacao-senha').inputValue(), '');
    assert.deepEqual(await liberacoesDaVenda(), []);

    await p.keyboard.type(SUPERVISOR.senha);
    await p.keyboard.press('Enter');
    await dialogo().waitFor({ state: 'detached' });
    await esperar(async () => centavos((await p.getByTestId('linha-total').first().textContent()) ?? ''), (v) => v === novo, 10000, 'novo preço');
    const [r] = await liberacoesDaVenda();
    assert.equal(r.tipo, 'pdvItem.aplicarDesconto');
    assert.equal(r.flag, 'desconto');
    assert.equal(r.meio, 'senha');
    assert.equal(r.autorizador, SUPERVISOR.nome);
    assert.equal(r.requerenteId, OPERADOR.id);
    assert.match(r.detalhe, /^Desconto de \d+,\d{2}% — 1 · /);

    // closing: cash for the total, and the uploaded sale carries the record
    const docs = async () => (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as any[];
    const antes = (await docs()).length;
    await fecharEmDinheiro(p);
    const [doc] = (await esperar(docs, (d) => d.length > antes, 45000, 'documento da venda')).slice(antes);
    const noDoc = JSON.stringify(doc.json);
    assert.ok(noDoc.includes('"meio":"senha"') && noDoc.includes('pdvItem.aplicarDesconto') && noDoc.includes(`"autorizador":"${SUPERVISOR.nome}"`), noDoc.slice(0, 2000));
  });

  test('a line removal released by card (F2 switches the mode, which is remembered)', async () => {
    await novaVenda(2);
    await pedirRemocao(2);
    await p.getByTestId('liberacao-motivo').getByText(/^Remover 2 · .+ da venda$/).waitFor();
    await p.keyboard.press('F2');
    await p.getByTestId('liberacao-cartao').waitFor();
    await focoEm('liberacao-cartao');
    // a card of nobody: the text, the field cleared
    await p.keyboard.type('XXX-9999');
    await p.keyboard.press('Enter');
    await p.getByTestId('liberacao-erro').getByText('Usuário inválido ou sem permissão para a empresa.').waitFor();
    assert.equal(await p.getByTestId('liberacao-cartao').inputValue(), '');
    await p.keyboard.type(SUPERVISOR.cartao);
    await p.keyboard.press('Enter');
    await dialogo().waitFor({ state: 'detached' });
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 1, 10000, 'linha removida');
    const [r] = await liberacoesDaVenda();
    assert.equal(r.tipo, 'pdvItem.removerItem');
    assert.equal(r.meio, 'cartao');
    assert.equal(r.autorizador, SUPERVISOR.nome);
    assert.equal(await p.evaluate(() => localStorage.getItem('zelvio.liberacao.modo')), 'cartao');
  });

  test('a removal asked of the manager: answered on the stand-in, the answer arrives by the realtime event', async () => {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.type(gtins[2]);
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 2, 15000, 'linhas');
    await pedirRemocao(2);
    await p.getByTestId('liberacao-cartao').waitFor(); // the remembered mode
    await p.keyboard.press('F2');
    await p.getByTestId('liberacao-enviar-gestor').waitFor();
    await focoEm('liberacao-enviar-gestor');
    await p.keyboard.press('Enter');
    const enviado = Date.now();
    await p.getByTestId('liberacao-rede-aguardando').waitFor();
    await p.getByText('Cancelar pedido').waitFor();
    const [aberto] = await abertasNoErp();
    assert.deepEqual(aberto.alvo.permissao, 'pdvItem.removerItem');
    assert.match(aberto.alvo.motivo, /^Remoção de item — 2 · /);

    await gestorResponde('autorizar');
    await dialogo().waitFor({ state: 'detached', timeout: 20000 });
    // well before the 30 s consult: it was the realtime event
    assert.ok(Date.now() - enviado < 25000);
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 1, 10000, 'linha removida');
    const [, r] = await liberacoesDaVenda();
    assert.equal(r.meio, 'rede');
    assert.equal(r.tipo, 'pdvItem.removerItem');
    assert.equal(r.pdv_uuid.length, 36);
    assert.notEqual(r.autorizador, 'gestor');
  });

  test('a void denied by the manager; a request left by Esc is cancelled in the ERP', async () => {
    await novaVenda(1);
    const vendas = () => hostSql(amb, "SELECT count(*) AS n FROM vendas WHERE status = 'andamento'");
    const antes = await vendas();
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F7');
    await p.getByTestId('campo-motivo').waitFor();
    await p.keyboard.type('cliente desistiu da compra');
    await p.keyboard.press('Enter');
    await p.getByTestId('liberacao-motivo').waitFor();
    await p.getByTestId('liberacao-motivo').getByText('Inutilizar a venda em andamento').waitFor();
    await modoGestor();
    await focoEm('liberacao-enviar-gestor');
    await p.keyboard.press('Enter');
    await p.getByTestId('liberacao-rede-aguardando').waitFor();
    await gestorResponde('negar');
    await p.getByText('O gestor NEGOU a liberação.').waitFor({ timeout: 20000 });
    await p.getByText('Pedir de novo').waitFor();

    // asked again, then abandoned with Esc: the ERP sees it cancelled
    await p.getByTestId('liberacao-enviar-gestor').focus();
    await p.keyboard.press('Enter');
    await p.getByTestId('liberacao-rede-aguardando').waitFor();
    const [aberto] = await abertasNoErp();
    await p.keyboard.press('Escape');
    await dialogo().waitFor({ state: 'detached' });
    await esperar(abertasNoErp, (l) => l.length === 0, 10000, 'pedido cancelado');
    assert.ok(aberto.id > 0);
    // the sale is still there
    assert.deepEqual(await vendas(), antes);
    assert.deepEqual(erros, []);
  });

  test('a guarded route answered 403 is released by password and retried with the protocol', async () => {
    const v = await amb.navegador.newPage();
    const errosV = errosDoConsole(v);
    const refusals: number[] = [];
    const protocolos: string[] = [];
    v.on('response', (r) => {
      if (r.request().method() === 'PUT' && r.url().includes('/inactive')) {
        refusals.push(r.status());
        protocolos.push(r.request().headers()['liberacao'] ?? '');
      }
    });
    await v.goto(p.url().split('#')[0]);
    p = v;
    await entrarNoPdv(v, VENDEDOR.email, VENDEDOR.senha);
    await irPara(v, '/pessoas');
    await v.getByTestId('lista-pessoas').waitFor();
    const linha = v.locator('[data-testid="lista-grade"] [role="row"][data-linha]').nth(3);
    await linha.waitFor();
    const id = await linha.getAttribute('data-linha');
    await linha.click();
    await v.getByTestId('lista-inativar').click();
    const motivo = v.getByTestId('dialogo-motivo').locator('textarea');
    await motivo.focus();
    await v.keyboard.type('cadastro em duplicidade');
    await v.keyboard.press('Control+Enter');

    await v.getByTestId('liberacao-motivo').waitFor();
    await v.getByTestId('liberacao-motivo').getByText('Inativar cliente exige liberação do supervisor').waitFor();
    // this browser remembered the card: back to the password
    if (await v.getByTestId('liberacao-cartao').isVisible()) {
      await v.keyboard.press('F2');
      await v.keyboard.press('F2');
    }
    await v.getByTestId('liberacao-usuario').waitFor();
    await v.keyboard.type(SUPERVISOR.email);
    await v.keyboard.press('Enter');
    await v.keyboard.type(SUPERVISOR.senha);
    await v.keyboard.press('Enter');
    await v.getByText('Inativado com sucesso!').waitFor({ timeout: 15000 });
    assert.deepEqual(refusals, [403, 200]);
    assert.equal(protocolos[0], '');
    assert.match(protocolos[1], /^LIB-[0-9A-F]{12}$/);
    assert.ok(id);
    assert.deepEqual(errosV, []);
  });
});
