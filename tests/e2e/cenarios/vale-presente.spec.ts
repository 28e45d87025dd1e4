// The gift-card statement from the sale screen's menu, against zelvio-pdv --servir and
// the stand-in ERP: an unknown code shows the empty text, the demo card shows its
// movements newest first with its balance, the server's A4 statement opens in the PDF
// viewer, and the thermal statement reaches a private CUPS raw queue at 42 columns.
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Locator, Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { iniciarCups, pararCups, temCups, type Cups } from '../apoio/cups.ts';
import { esperar, esperarRota, digitarEm } from '../apoio/pagina.ts';
import { paginaLogada } from '../apoio/sessao.ts';
import { lerEscPos } from '../../../webui/src/selling/recibos/__testes__/leitorEscPos.ts';

const CARTAO = 'GC-DEMO-100';

describe('gift-card statement', { skip: erpDisponivel() ? false : 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let dialogo: Locator;
  let cups: Cups | undefined;
  let captura = '';

  before(async () => {
    const envPdv: Record<string, string> = {};
    if (temCups) {
      cups = iniciarCups();
      captura = cups.captura;
      envPdv.CUPS_SERVER = cups.servidor;
    }
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '40', '--clientes', '10'], envPdv });
    writeFileSync(
      join(amb.pasta, 'conf.ini'),
      ['IMPRESSORA_ESC_POS=recibo', 'IMPRESSORA_MODELO=epson', 'IMPRESSORA_PAGINA_CODIGO=pc850', 'IMPRESSORA_COLUNAS=42', 'IMPRESSORA_PULAR=3', 'IMPRESSORA_CORTAR_PAPEL=true', ''].join('\n'),
    );
    await amb.reiniciarPdv();
    p = await paginaLogada(amb, 'operador@zelvio.demo', 'caixa123');
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('abrir-menu').click();
    await p.getByTestId('acao-consultaValePresente').click();
    // the modal's root has no box of its own: wait for its field
    dialogo = p.getByTestId('dialogo-extrato-vale-presente');
    await dialogo.getByTestId('extrato-codigo').waitFor({ timeout: 10000 });
  });
  after(async () => {
    try {
      await amb?.parar();
    } finally {
      pararCups(cups);
    }
  });

  async function consultar(codigo: string) {
    const campo = dialogo.getByTestId('extrato-codigo');
    await digitarEm(campo, codigo);
    await campo.press('Enter');
  }

  test('an unknown code shows that nothing was found and no balance', async () => {
    await consultar('NAO-EXISTE-123');
    await dialogo.getByTestId('extrato-vazio').waitFor({ timeout: 15000 });
    assert.equal(
      (await dialogo.getByTestId('extrato-vazio').textContent())?.trim(),
      'Nenhum movimento encontrado — o cartão pode não ter uso ou o código não existe.',
    );
    assert.equal(await dialogo.getByTestId('extrato-saldo').count(), 0);
  });

  test("the demo card's movements come newest first with the card's balance", async () => {
    await consultar(CARTAO);
    const tabela = dialogo.getByTestId('extrato-movimentos');
    await tabela.waitFor({ timeout: 15000 });
    const linhas = await tabela.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent?.trim() ?? '')));
    assert.deepEqual(
      linhas.map((l) => [l[0], l[1], l[2], l[4], l[5]]),
      [
        ['02/02/2026 11:20', 'Venda cancelada', '1301', '+R$ 25,00', 'R$ 100,00'],
        ['02/02/2026 11:05', 'Compra', '1301', 'R$ -25,00', 'R$ 75,00'],
        ['21/01/2026 09:03', 'Estorno', '1234', '+R$ 30,00', 'R$ 100,00'],
        ['20/01/2026 16:40', 'Compra', '1234', 'R$ -80,00', 'R$ 70,00'],
        ['05/01/2026 10:12', 'Recarga', '', '+R$ 150,00', 'R$ 150,00'],
      ],
    );
    assert.equal((await dialogo.getByTestId('extrato-saldo').textContent())?.trim(), 'Saldo: R$ 100,00');
  });

  test("the server's A4 statement opens in the PDF viewer", async () => {
    await dialogo.getByTestId('extrato-pdf').click();
    const visor = p.getByTestId('visualizar-pdf');
    await visor.locator('iframe').waitFor({ timeout: 15000 });
    await visor.getByRole('button', { name: 'Fechar' }).click();
    await visor.locator('iframe').waitFor({ state: 'detached' });
  });

  test('the thermal statement reaches the raw queue with its 42-column layout', { skip: temCups ? false : 'CUPS tools or root missing' }, async () => {
    const enviados = () => [...amb.lerLog('geral').matchAll(/extrato vale-presente GC-DEMO-100 → recibo \((\d+) bytes\)/g)].map((m) => Number(m[1]));
    const inicio = statSync(captura).size;
    await dialogo.getByTestId('extrato-imprimir').click();
    await p.getByText('Enviado para a impressora.').waitFor({ timeout: 20000 });
    const [n] = await esperar(enviados, (l) => l.length === 1, 20000, 'impressão registrada');
    await esperar(() => statSync(captura).size - inicio, (t) => t >= n, 30000, 'bytes na fila');
    const bytes = new Uint8Array(readFileSync(captura).subarray(inicio));
    assert.equal(bytes.length, n);
    const linhas = lerEscPos(bytes).map((l) => l.replace(/^[ECD?][-B][-2]\|/, '').replace(/\{[^}]*\}/g, ''));
    const texto = linhas.join('\n');
    const indice = (l: string) => {
      const i = linhas.indexOf(l);
      assert.ok(i >= 0, `"${l}" ausente:\n${texto}`);
      return i;
    };
    indice('EXTRATO VALE-PRESENTE');
    assert.ok(linhas.some((l) => /^CARTÃO +GC-DEMO-100$/.test(l)), texto);
    const cabecalho = indice('DATA     OPERAÇÃO       VALOR      SALDO');
    // oldest first on paper, each followed by its detail line
    assert.deepEqual(linhas.slice(cabecalho + 1, cabecalho + 11), [
      '05/01/26 RECARGA      +150,00     150,00',
      '  05/01/2026 10:12 · MARIA SOUZA',
      '20/01/26 COMPRA        -80,00      70,00',
      '  20/01/2026 16:40 · MARIA SOUZA',
      '21/01/26 ESTORNO       +30,00     100,00',
      '  21/01/2026 09:03 · MARIA SOUZA',
      '02/02/26 COMPRA        -25,00      75,00',
      '  02/02/2026 11:05 · JOAO PEREIRA',
      '02/02/26 CANCELADA     +25,00     100,00',
      '  02/02/2026 11:20 · JOAO PEREIRA',
    ]);
    for (const [rotulo, valor] of [
      ['Nº MOVIMENTOS', '5'],
      ['TOTAL CREDITADO', 'R$ 205,00'],
      ['TOTAL DEBITADO', 'R$ -105,00'],
      ['SALDO DO EXTRATO', 'R$ 100,00'],
    ])
      assert.ok(linhas.some((l) => l.startsWith(rotulo) && l.endsWith(valor) && [...l].length === 42), `${rotulo} ${valor}:\n${texto}`);
  });
});
