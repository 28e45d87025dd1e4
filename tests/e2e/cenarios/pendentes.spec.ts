// "Pendentes" against zelvio-pdv --servir and the stand-in ERP, whose demo store has
// counter sales closed as agreed payment: two of one customer (the fiscal authority
// rejects the second one's NFC-e) and, for another customer, a sale that already has
// its NFC-e and a service order. Rows of different customers are refused; the first
// customer's two sales are settled in cash with change and NFC-e, the rejection being
// reported for that sale alone; the other customer's rows keep the NFC-e locked and
// turn the change into a voucher printed on a private CUPS raw queue with the drawer.
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { iniciarCups, pararCups, temCups, type Cups } from '../apoio/cups.ts';
import { digitarEm, esperar, esperarRota, temFoco } from '../apoio/pagina.ts';
import { hostSql, paginaLogada } from '../apoio/sessao.ts';
import { lerEscPos } from '../../../webui/src/selling/recibos/__testes__/leitorEscPos.ts';

const PRIMEIRA = 810001;
const OS = 870001;
const REJEICAO = 'Rejeição 778: Informado NCM inexistente [nItem:1]';

/** "R$ 1.234,56" → cents. */
function centavos(texto: string): number {
  const t = texto.replace(/[^\d,-]/g, '').replace(',', '.');
  return Math.round(Number(t) * 100);
}
const digitado = (c: number) => `${Math.floor(c / 100)},${String(c % 100).padStart(2, '0')}`;

describe('pending sales at the register', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let cups: Cups | undefined;
  let captura = '';
  let clienteA = '';
  let clienteB = '';

  const quitacoes = async () => (await (await fetch(`${amb.erpUrl}/admin/quitacoes`)).json()) as Array<{ corpo: any; resposta: any }>;
  const linhas = () => p.getByTestId('pendente');
  const chaves = () => linhas().evaluateAll((ls) => ls.map((l) => l.getAttribute('data-chave')));

  before(async () => {
    const envPdv: Record<string, string> = {};
    if (temCups) {
      cups = iniciarCups();
      captura = cups.captura;
      envPdv.CUPS_SERVER = cups.servidor;
    }
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '60', '--clientes', '20'], envPdv });
    if (temCups) {
      writeFileSync(
        join(amb.pasta, 'conf.ini'),
        ['IMPRESSORA_ESC_POS=recibo', 'IMPRESSORA_MODELO=epson', 'IMPRESSORA_PAGINA_CODIGO=pc850', 'IMPRESSORA_COLUNAS=42', 'IMPRESSORA_PULAR=3', 'IMPRESSORA_CORTAR_PAPEL=true', ''].join('\n'),
      );
      await amb.reiniciarPdv();
    }
    // the supervisor's level holds the server action of the settlement: no release dialog
    p = await paginaLogada(amb, 'supervisor@zelvio.demo', 'super123');
    const nomes = await hostSql(
      amb,
      `SELECT coalesce(nullif(trim(fantasia), ''), nome) AS nome FROM pessoas
       WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 2 OFFSET 4`,
    );
    assert.equal(nomes.length, 2, 'demo store without the customers of the pending sales');
    [clienteA, clienteB] = nomes.map((n) => n.nome);

    // the register is opened from the sale screen and reaches the server
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('abrir-menu').click();
    await p.getByTestId('acao-abrirCaixa').click();
    await p.getByTestId('abrir-saldo').waitFor({ timeout: 20000 });
    await esperar(() => temFoco(p.getByTestId('abrir-saldo')), Boolean, 5000, 'foco no saldo');
    await digitarEm(p.getByTestId('abrir-saldo'), '100');
    await p.keyboard.press('Enter');
    await p.getByText('Caixa aberto.').waitFor({ timeout: 15000 });
    await esperar(() => hostSql(amb, "SELECT id FROM financeiro_caixa WHERE status = 'A'"), (r) => r[0]?.id != null, 45000, 'id do servidor');
  });
  after(async () => {
    try {
      await amb?.parar();
    } finally {
      pararCups(cups);
    }
  });

  async function abrirPendentes() {
    await p.getByTestId('campo-codigo').waitFor({ timeout: 15000 });
    await p.keyboard.press('Control+p');
    await esperarRota(p, '/pendentes', 10000);
    await p.getByTestId('pendentes-tabela').waitFor({ timeout: 20000 });
  }

  /** Types the filter, then marks the first `n` rows shown: the arrows take the focus to the list, Space marks. */
  async function marcar(filtro: string, n: number) {
    await digitarEm(p.getByTestId('pendentes-filtro'), filtro);
    await esperar(() => linhas().count(), (c) => c >= n, 5000, 'linhas filtradas');
    await p.keyboard.press('ArrowDown');
    for (let i = 0; i < n; i++) {
      if (i > 0) await p.keyboard.press('ArrowDown');
      await p.keyboard.press(' ');
    }
    await esperar(() => p.locator('[data-testid="pendente"][data-marcada]').count(), (c) => c === n, 5000, 'linhas marcadas');
  }

  /** Moves the option list of the settlement panel to `opcao` and opens it with Enter. */
  async function escolher(opcao: string) {
    const painel = p.getByTestId('painel-quitacao');
    await esperar(() => temFoco(painel.getByTestId('lista-opcoes')), Boolean, 5000, 'foco na lista de opções');
    const ordem = await painel.getByTestId('lista-opcoes').locator('[data-testid^="opcao-"]').evaluateAll((ls) => ls.map((l) => l.getAttribute('data-testid')));
    const alvo = ordem.indexOf(`opcao-${opcao}`);
    assert.ok(alvo >= 0, `${opcao} fora das opções ${ordem}`);
    for (let i = 0; i < ordem.length; i++) await p.keyboard.press('ArrowUp');
    for (let i = 0; i < alvo; i++) await p.keyboard.press('ArrowDown');
    await p.keyboard.press('Enter');
  }

  test('the list shows the waiting sales with the pinned total; rows of two customers are refused; a row prints its DAV or its DANFE and shows its sale', async () => {
    await abrirPendentes();
    assert.deepEqual((await chaves()).sort(), [`os-${OS}`, ...[0, 1, 2].map((k) => `venda-${PRIMEIRA + k}`)].sort());
    const valores = await linhas().evaluateAll((ls) => ls.map((l) => l.querySelectorAll('td')[7]?.textContent ?? ''));
    const soma = valores.reduce((s, v) => s + centavos(v), 0);
    assert.equal(centavos((await p.getByTestId('pendentes-total-valor').textContent()) ?? ''), soma);
    // the fiscal badge of the sale that already has its NFC-e carries the server's text
    const emitida = p.locator(`[data-chave="venda-${PRIMEIRA + 2}"] [data-testid="selo-fiscal"]`);
    assert.equal(await emitida.getAttribute('data-docfiscal'), 'sim');
    assert.equal((await emitida.textContent())?.trim(), 'NFC-e');

    // the screen opens on its filter
    await esperar(() => temFoco(p.getByTestId('pendentes-filtro')), Boolean, 5000, 'foco no filtro');
    await p.keyboard.press('F6');
    await p.getByText('Selecione um registro.').waitFor();
    await marcar('', 2);
    const marcadas = await p.locator('[data-testid="pendente"][data-marcada]').evaluateAll((ls) => ls.map((l) => l.querySelectorAll('td')[3]?.textContent));
    assert.equal(new Set(marcadas).size, 2, 'the first two rows belong to two customers');
    await p.keyboard.press('F6');
    await p.getByText('Todos os registros devem ser do mesmo cliente.').waitFor();
    assert.equal(await p.getByTestId('painel-quitacao').count(), 0);
    assert.deepEqual(await quitacoes(), []);
    // unmark both
    await p.keyboard.press(' ');
    await p.keyboard.press('ArrowUp');
    await p.keyboard.press(' ');
    await esperar(() => p.locator('[data-testid="pendente"][data-marcada]').count(), (c) => c === 0, 5000, 'nada marcado');

    const cursor = () => p.locator('[data-testid="pendente"][data-cursor]').getAttribute('data-chave');
    if (temCups) {
      // a sale without fiscal document prints its DAV from the server's data on the receipt printer
      await p.keyboard.press('ArrowDown');
      await esperar(cursor, (c) => c === `venda-${PRIMEIRA}`, 5000, 'cursor');
      const inicio = statSync(captura).size;
      await p.keyboard.press('F9');
      await p.getByText('Imprimir a segunda via?').waitFor({ timeout: 20000 });
      await p.keyboard.press('n');
      const [n] = await esperar(() => [...amb.lerLog('geral').matchAll(/cupom venda 6301 → recibo \((\d+) bytes\)/g)].map((m) => Number(m[1])), (l) => l.length === 1, 10000, 'DAV impresso');
      await esperar(() => statSync(captura).size - inicio, (t) => t >= n, 30000, 'bytes na fila');
      const dav = lerEscPos(new Uint8Array(readFileSync(captura).subarray(inicio))).join('\n');
      assert.match(dav, /DOCUMENTO AUXILIAR DE VENDA/);
      assert.match(dav, new RegExp(clienteA));
      await p.keyboard.press('ArrowUp');
    }
    // the sale that has its NFC-e prints the server's DANFE, shown in the PDF viewer first (F9)
    for (let i = 0; i < 3; i++) await p.keyboard.press('ArrowDown');
    await esperar(cursor, (c) => c === `venda-${PRIMEIRA + 2}`, 5000, 'cursor');
    await p.keyboard.press('F9');
    const visor = p.getByTestId('visualizar-pdf');
    await visor.locator('iframe').waitFor({ timeout: 15000 });
    assert.equal(await visor.locator('iframe').getAttribute('title'), `DANFE da venda ${PRIMEIRA + 2}`);
    await p.keyboard.press('Escape');
    await visor.locator('iframe').waitFor({ state: 'detached' });
    // Enter shows the sale
    await p.keyboard.press('Enter');
    await p.getByTestId('visualizar-venda').waitFor({ timeout: 15000 });
    await p.getByTestId('venda-item').first().waitFor({ timeout: 15000 });
    await p.keyboard.press('Escape');
    await p.getByTestId('visualizar-venda').waitFor({ state: 'detached' });
  });

  test("one customer's two sales in cash with change and NFC-e: only the rejected sale is reported", async () => {
    await marcar(clienteA, 2);
    await p.keyboard.press('F6');
    const painel = p.getByTestId('painel-quitacao');
    await painel.getByTestId('total-a-pagar').waitFor({ timeout: 15000 });
    assert.match((await p.getByText(/^Quitação — /).textContent()) ?? '', new RegExp(`Quitação — ${clienteA}`));
    assert.equal((await painel.getByTestId('total-a-pagar-rotulo').textContent())?.trim(), 'Total a pagar');
    assert.match((await painel.getByTestId('totais-quitacao').textContent()) ?? '', /2 vendas/);
    const total = centavos((await painel.getByTestId('total-a-pagar').textContent()) ?? '');
    await esperar(() => temFoco(painel.getByTestId('lista-opcoes')), Boolean, 5000, 'foco na lista');

    // F6 without a payment names what is missing
    await p.keyboard.press('F6');
    await esperar(async () => (await painel.getByTestId('quitacao-problema').textContent())?.trim(), (t) => t === 'Informe a forma de pagamento.', 5000, 'problema');

    // NFC-e with a tax id typed and applied with Ctrl+Enter
    await escolher('nfce');
    await painel.getByTestId('painel-nfce').waitFor();
    await esperar(() => temFoco(painel.getByTestId('nfce-gerar')), Boolean, 5000, 'foco na chave');
    await p.keyboard.press('Tab');
    await p.keyboard.type('111.111.111-11');
    await painel.getByText('CPF/CNPJ inválido.').waitFor();
    for (let i = 0; i < 14; i++) await p.keyboard.press('Backspace');
    await p.keyboard.type('529.982.247-25');
    await p.keyboard.press('Control+Enter');
    await painel.getByTestId('nfce-resumo').waitFor();

    // cash above the total: the change is shown and goes back in cash
    const pago = Math.ceil((total + 1) / 5000) * 5000;
    await esperar(() => temFoco(painel.getByTestId('lista-opcoes')), Boolean, 5000, 'foco na lista');
    await escolher('dinheiro');
    const valor = painel.getByTestId('campo-valor');
    await valor.waitFor();
    await esperar(() => temFoco(valor), Boolean, 5000, 'foco no valor');
    await digitarEm(valor, digitado(pago));
    await p.keyboard.press('Enter');
    await painel.getByTestId('lancamento').waitFor();
    assert.equal(centavos((await painel.getByTestId('troco').textContent()) ?? ''), pago - total);

    await esperar(() => temFoco(painel.getByTestId('lista-opcoes')), Boolean, 5000, 'foco na lista');
    await p.keyboard.press('F6');
    await p.getByText('Recebimento gravado, mas a NFC-e não saiu:').waitFor({ timeout: 20000 });
    const falhas = await p.getByTestId('falha-nfce').allTextContents();
    assert.deepEqual(falhas, [`Venda ${PRIMEIRA + 1}: ${REJEICAO}`]);
    await painel.waitFor({ state: 'detached' });

    const [q] = await quitacoes();
    assert.deepEqual([...q.corpo.vendas].sort(), [PRIMEIRA, PRIMEIRA + 1]);
    assert.equal(q.corpo.gerar_nfc, true);
    assert.equal(q.corpo.cpf, '52998224725');
    assert.deepEqual(
      q.corpo.liquidacoes.map((l: any) => [l.tipo_liquidacao, Math.round(l.valor * 100), l.complemento]),
      [
        ['efetivo', pago, null],
        ['troco', -(pago - total), 'Troco'],
      ],
    );
    assert.deepEqual(
      q.resposta.nfc.filter((n: any) => n.erro).map((n: any) => n.venda_id),
      [PRIMEIRA + 1],
    );
    // the settled sales leave the list
    await esperar(chaves, (c) => !c.includes(`venda-${PRIMEIRA}`) && !c.includes(`venda-${PRIMEIRA + 1}`), 15000, 'lista recarregada');
  });

  test("a sale with its NFC-e locks the option; the change of a PIX payment becomes a voucher, printed with the drawer", async () => {
    const inicio = temCups ? statSync(captura).size : 0;
    const enviados = () => [...amb.lerLog('geral').matchAll(/(abrir gaveta|vale [^ ]+) → recibo \((\d+) bytes\)/g)].map((m) => [m[1], Number(m[2])] as const);
    // the register's opening and the first settlement kicked the drawer already
    const antes = enviados().length;
    await marcar(clienteB, 2);
    await p.keyboard.press('F6');
    const painel = p.getByTestId('painel-quitacao');
    await painel.getByTestId('total-a-pagar').waitFor({ timeout: 15000 });
    assert.equal((await painel.getByTestId('nfce-travada').textContent())?.trim(), 'Alguma das vendas já tem documento fiscal — a NFC-e não pode ser gerada nesta quitação.');
    const total = centavos((await painel.getByTestId('total-a-pagar').textContent()) ?? '');
    await esperar(() => temFoco(painel.getByTestId('lista-opcoes')), Boolean, 5000, 'foco na lista');
    await escolher('nfce');
    assert.equal(await painel.getByTestId('nfce-gerar').isDisabled(), true);
    await p.keyboard.press('Escape');
    await painel.getByTestId('painel-nfce').waitFor({ state: 'detached' });

    await escolher('pix');
    const valor = painel.getByTestId('campo-valor');
    await valor.waitFor();
    await esperar(() => temFoco(valor), Boolean, 5000, 'foco no valor');
    await digitarEm(valor, digitado(total + 500));
    // the account: back to the radio group, Space picks the one reached
    await p.keyboard.press('Shift+Tab');
    await p.keyboard.press(' ');
    await esperar(() => painel.getByRole('radio', { checked: true }).count(), (n) => n === 1, 5000, 'conta PIX');
    await p.keyboard.press('Enter');
    await painel.getByTestId('lancamento').waitFor();
    await esperar(() => temFoco(painel.getByTestId('lista-opcoes')), Boolean, 5000, 'foco na lista');
    await p.keyboard.press('F6');
    await esperar(
      async () => (await painel.getByTestId('quitacao-problema').textContent())?.trim(),
      (t) => t === 'O troco passa do valor pago em dinheiro — cartão, pix e vale não viram troco. Marque "Troco em contra-vale" para continuar.',
      5000,
      'problema',
    );
    await escolher('trocoContraVale');
    await p.keyboard.press('F6');
    await p.getByText('Quitação concluída.').waitFor({ timeout: 20000 });
    await painel.waitFor({ state: 'detached' });

    const ultima = (await quitacoes()).at(-1)!;
    assert.equal(ultima.corpo.troco_contra_vale, true);
    assert.equal(ultima.corpo.gerar_nfc, false);
    assert.deepEqual(ultima.corpo.liquidacoes.map((l: any) => l.tipo_liquidacao), ['pix']);
    assert.ok(ultima.resposta.valeCreditoID > 0);
    await esperar(chaves, (c) => c.length === 0, 15000, 'lista vazia');
    await p.getByText('Nenhuma venda aguardando baixa — as vendas do PDV entram aqui sozinhas.').waitFor();

    if (!temCups) return;
    const docs = (await esperar(enviados, (l) => l.length >= antes + 2, 20000, 'gaveta e vale impressos')).slice(antes);
    assert.deepEqual(
      docs.map(([d]) => d.split(' ')[0]),
      ['abrir', 'vale'],
    );
    const bytes = docs.reduce((s, [, n]) => s + n, 0);
    await esperar(() => statSync(captura).size - inicio, (t) => t >= bytes, 30000, 'bytes na fila');
    const texto = lerEscPos(new Uint8Array(readFileSync(captura).subarray(inicio))).join('\n');
    assert.match(texto, /VALE-CRÉDITO Nº/);
    assert.match(texto, /5,00/);
  });
});
