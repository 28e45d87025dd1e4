// A crediário sale's papers on a real CUPS A4 queue: zelvio-pdv --servir, the stand-in
// ERP and a private cupsd with a raw queue "a4" whose jobs land on a loopback listener of
// this test. conf.ini names "a4" as the A4 printer and asks for the debt acknowledgement
// in A4; the demo terminal prints promissory notes and the acknowledgement. A sale of
// 300,00 to a customer in 3 instalments on the "Carnê" means, typed key by key, sends
// the booklet, the notes and the acknowledgement, read back with pdftotext.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { iniciarCups, pararCups, temCups, type Cups } from '../apoio/cups.ts';
import { esperar, esperarRota, focarPorTecla, temFoco } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, produtosVendaveis } from '../apoio/sessao.ts';

const motivoDePular = !erpDisponivel() ? 'stand-in ERP not installed' : !temCups ? 'CUPS tools or root missing' : false;

/** "2026-03-10" → "10/03/2026". */
const br = (d: string) => d.slice(0, 10).split('-').reverse().join('/');

describe('crediário papers on a CUPS A4 queue', { skip: motivoDePular }, () => {
  let amb: Ambiente;
  let p: Page;
  let cups: Cups | undefined;
  let ouvinte: Server | undefined;
  let pasta = '';
  /** Every job the "a4" queue delivered, whole, in arrival order. */
  const trabalhos: Buffer[] = [];
  let gtin = '';
  let cliente: { id: number; nome: string; cpf_cnpj: string | null };

  const documentos = async () => (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as Array<{ pdv_uuid: string; json: any }>;

  function texto(pdf: Buffer): string {
    const arquivo = join(pasta, `job-${Math.random().toString(16).slice(2)}.pdf`);
    writeFileSync(arquivo, pdf);
    return execFileSync('pdftotext', ['-layout', arquivo, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
  }
  /** The text in reading order with every white space dropped: for sentences that wrap. */
  function corrido(pdf: Buffer): string {
    const arquivo = join(pasta, `job-${Math.random().toString(16).slice(2)}.pdf`);
    writeFileSync(arquivo, pdf);
    return execFileSync('pdftotext', [arquivo, '-'], { encoding: 'utf8' }).replace(/\s+/g, '');
  }
  const sem = (t: string) => t.replace(/\s+/g, '');

  /** Answers "no" to a question that shows up within a moment. */
  async function naoSeAparecer(ms: number) {
    const pergunta = p.getByTestId('confirmacao');
    if (await pergunta.waitFor({ state: 'attached', timeout: ms }).then(() => true, () => false)) {
      await pergunta.getByRole('button').first().waitFor();
      await p.keyboard.press('n');
      await pergunta.waitFor({ state: 'detached' });
    }
  }

  before(async () => {
    cups = iniciarCups();
    pasta = mkdtempSync(join(tmpdir(), 'papeis-crediario-'));
    // the A4 queue: raw, so the PDF reaches the listener as the terminal sent it
    ouvinte = createServer((s) => {
      const partes: Buffer[] = [];
      s.on('data', (d) => partes.push(d));
      s.on('end', () => {
        const job = Buffer.concat(partes);
        if (job.length > 0) trabalhos.push(job);
      });
    });
    await new Promise<void>((ok) => ouvinte!.listen(0, '127.0.0.1', ok));
    const porta = (ouvinte.address() as { port: number }).port;
    execFileSync('lpadmin', ['-p', 'a4', '-E', '-v', `socket://127.0.0.1:${porta}`, '-m', 'raw'], { env: { ...process.env, CUPS_SERVER: cups.servidor }, stdio: 'ignore' });

    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '60', '--clientes', '60'], envPdv: { CUPS_SERVER: cups.servidor } });
    // no receipt printer: the sale document is not printed, the papers all go to A4
    writeFileSync(join(amb.pasta, 'conf.ini'), ['IMPRESSORA_ESC_POS=', 'IMPRESSORA_A4=a4', 'CONFISSAO_FORMATO=a4', ''].join('\n'));
    await amb.reiniciarPdv();
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');

    const [prod] = await produtosVendaveis(amb, { limite: 1 });
    assert.ok(prod, 'demo store without a product the test needs');
    gtin = prod.gtin;
    // a price put in the local table as a download would leave it: 3 × 100,00
    await hostSql(
      amb,
      `UPDATE produtos_preco_venda SET valor = '100.00' WHERE tabela_id = 1 AND produtos_empresa_id IN
         (SELECT pe.id FROM produtos_empresa pe JOIN produtos p ON p.id = pe.produto_id WHERE p.gtin = $1 AND pe.empresa_id = 1)`,
      [gtin],
    );
    const [c] = await hostSql(
      amb,
      `SELECT p.id, p.nome, p.cpf_cnpj FROM pessoas p JOIN crediario_cliente c ON c.pessoa_id = p.id
       WHERE p.ativo = 1 AND p.cliente = 1 AND c.ativo = 1 AND c.status = 'liberado' ORDER BY p.id LIMIT 1`,
    );
    assert.ok(c, 'demo store without a customer with store credit');
    cliente = c;
    // the customer's credit file lets the booklet means through
    await hostSql(amb, `UPDATE crediario_cliente SET dados = '{"meios_pagamento":[1,51],"max_parcelas":6}' WHERE pessoa_id = $1`, [c.id]);
    // the register is opened by its own screen; its row is put in place as that leaves it
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('3c9e1f4a-7b2d-4e8f-9a1c-5d6e7f8a9b0c', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
  });

  after(async () => {
    try {
      await amb?.parar();
    } finally {
      pararCups(cups);
      ouvinte?.close();
      if (pasta) rmSync(pasta, { recursive: true, force: true });
    }
  });

  test('a sale in 3 instalments on the booklet means prints the booklet, the notes and the acknowledgement', async () => {
    const antes = (await documentos()).length;
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();

    // F5 and Enter through the new-operation questions
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').waitFor();
    for (let i = 0; i < 6 && (await p.getByTestId('aba').count()) === 0; i++) {
      await p.keyboard.press('Enter');
      await p.getByTestId('aba').first().waitFor({ timeout: 1500 }).catch(() => undefined);
    }
    await p.getByTestId('aba').first().waitFor();

    // three of the product, typed with the quantity
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.type(`3*${gtin}`);
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 1, 15000, 'linha');

    // F1: the customer searched by name, Enter takes the match
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F1');
    await p.getByTestId('escolha-busca').waitFor();
    await p.keyboard.type(cliente.nome);
    await esperar(() => p.getByTestId('escolha-opcao').filter({ hasText: cliente.nome }).count(), (n) => n > 0, 10000, 'cliente na lista');
    await p.keyboard.press('Enter');
    await esperar(async () => (await p.getByTestId('cliente-nome').textContent()) ?? '', (t) => t.includes(cliente.nome), 10000, 'cliente');
    await naoSeAparecer(2500);

    // F6: the closing panel; the gift question answered "no"
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F6');
    await p.getByTestId('total-a-pagar').waitFor({ timeout: 15000 });
    await naoSeAparecer(15000);
    assert.match((await p.getByTestId('total-a-pagar').textContent()) ?? '', /300,00/);

    // the crediário chosen with the arrows
    const lista = p.getByTestId('lista-opcoes');
    const crediario = p.getByTestId('opcao-crediario');
    await crediario.waitFor();
    await lista.focus();
    for (let i = 0; i < 8; i++) await p.keyboard.press('ArrowUp');
    for (let i = 0; i < 12 && (await crediario.getAttribute('data-active')) === null; i++) {
      await lista.focus();
      await p.keyboard.press('ArrowDown');
    }
    await p.keyboard.press('Enter');
    const painel = p.getByTestId('painel-crediario');
    await painel.waitFor();

    // 3 instalments: Tab to the options, the arrows to the third
    const tres = painel.getByTestId('opcao-3');
    await tres.waitFor();
    await focarPorTecla(painel.getByTestId('opcao-1'));
    await p.keyboard.press('Space');
    for (let i = 0; i < 4 && !(await tres.isChecked()); i++) await p.keyboard.press('ArrowDown');
    assert.ok(await tres.isChecked(), '3x chosen with the arrows');
    await painel.getByTestId('tabela-parcelas').waitFor();

    // the means: Tab to its list, the arrows to "Carnê", Enter
    const meio = painel.getByLabel('Meio de pagamento', { exact: true });
    await meio.waitFor({ timeout: 5000 });
    await focarPorTecla(meio);
    await p.keyboard.press('ArrowDown');
    const carne = p.getByRole('option', { name: 'Carnê' });
    await carne.waitFor();
    for (let i = 0; i < 4 && (await carne.getAttribute('data-combobox-selected')) === null; i++) await p.keyboard.press('ArrowDown');
    await p.keyboard.press('Enter');
    await esperar(() => meio.inputValue(), (v) => v === 'Carnê', 5000, 'meio Carnê');

    // Tab to "Lançar" and Enter
    const lancar = painel.getByTestId('fechamento-lancar');
    await lancar.waitFor({ timeout: 5000 });
    await focarPorTecla(lancar, 'Tab', 30);
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('lancamentos').locator('tr').count(), (n) => n === 1, 5000, 'lançamento');

    // F6 closes the sale
    await esperar(() => p.getByTestId('fechamento-finalizar').isEnabled(), (ok) => ok, 10000, 'finalizar habilitado');
    if (await temFoco(lancar)) await lista.focus();
    await p.keyboard.press('F6');
    await p.getByTestId('venda-concluida').waitFor({ timeout: 20000 });

    // the sale reached the ERP with its three instalments on the booklet means
    const docs = await esperar(documentos, (d) => d.length >= antes + 1, 45000, 'documento no ERP');
    const doc = docs[antes].json;
    assert.deepEqual(
      doc.financeiro.map((f: any) => [f.status, f.meio_pagamento_id, f.parcela, f.parcelas]),
      [
        ['A', 51, 1, 3],
        ['A', 51, 2, 3],
        ['A', 51, 3, 3],
      ],
    );
    const parcelas = doc.desdobramento as Array<{ parcela: number; documento: string; vencimento: string; valor: string }>;
    assert.deepEqual(parcelas.map((x) => Number(x.valor)), [100, 100, 100]);
    const [serie] = await hostSql(amb, 'SELECT serie FROM serie_fiscal WHERE id = $1', [doc.serie_id]);
    const numeroVenda = serie?.serie ? `${serie.serie} / ${doc.documento}` : String(doc.documento);

    // three A4 jobs: the booklet, the notes, the acknowledgement
    await esperar(() => trabalhos.length, (n) => n >= 3, 60000, 'trabalhos na fila A4');
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(trabalhos.length, 3);
    for (const t of trabalhos) assert.equal(t.subarray(0, 5).toString('latin1'), '%PDF-');
    const [carneTexto, notasTexto, confissaoTexto] = trabalhos.map(texto);
    const nome = cliente.nome;

    // booklet: a leaf per instalment with the customer, the amount and the due date
    assert.match(carneTexto, /CANHOTO · LOJA/);
    for (const x of parcelas) {
      assert.ok(carneTexto.includes(`PARCELA ${x.parcela} DE 3`), `leaf ${x.parcela}`);
      assert.ok(carneTexto.includes(`${x.documento}-${x.parcela}`), `label ${x.parcela}`);
      assert.ok(carneTexto.includes(br(x.vencimento)), `due date ${x.parcela}`);
    }
    assert.equal(carneTexto.split('R$ 100,00').length - 1, 6);
    const carneCorrido = corrido(trabalhos[0]);
    assert.equal(carneCorrido.split(sem(`CLIENTE: ${nome}`)).length - 1, 6);
    assert.equal(carneCorrido.split(sem('ZELVIO COMERCIO DE MODAS E UTILIDADES LTDA')).length - 1, 3);

    // notes: one per instalment, the amount in figures and in words, the due date
    assert.equal(notasTexto.split('NOTA PROMISSÓRIA').length - 1, 3);
    const notas = corrido(trabalhos[1]);
    for (const x of parcelas) {
      assert.ok(notasTexto.includes(br(x.vencimento)), `note due date ${x.parcela}`);
      assert.ok(
        notas.includes(sem(`a importância de R$ 100,00 (cem reais), referente à venda nº ${numeroVenda}, parcela ${x.parcela}/3.`)),
        `promise of note ${x.parcela}`,
      );
    }
    assert.equal(notas.split(sem(`Assinatura do emitente (devedor) — ${nome}`)).length - 1, 3);
    assert.ok(notas.includes(sem('Após o vencimento: multa de 2,00% e juros de 1,00% ao mês.')));

    // the acknowledgement: the total in words and the instalment table
    assert.match(confissaoTexto, /INSTRUMENTO PARTICULAR DE CONFISSÃO DE DÍVIDA/);
    assert.ok(corrido(trabalhos[2]).includes(sem('exigível de R$ 300,00 (trezentos reais)')));
    for (const x of parcelas) assert.ok(confissaoTexto.includes(`${x.parcela}/3 ${br(x.vencimento)} ${x.documento}-${x.parcela} R$ 100,00`), `row ${x.parcela}`);
    assert.ok(corrido(trabalhos[2]).includes(sem(`DEVEDOR — ${nome}`)));

    // each send logged with its size, in order
    const log = amb.lerLog('geral');
    const envios = [...log.matchAll(/(carnê|notas promissórias|confissão de dívida) venda .* → a4 \((\d+) bytes\)/g)];
    assert.deepEqual(
      envios.map((m) => [m[1], Number(m[2])]),
      [
        ['carnê', trabalhos[0].length],
        ['notas promissórias', trabalhos[1].length],
        ['confissão de dívida', trabalhos[2].length],
      ],
    );
  });
});
