// Card and PIX payments through the stand-in TEF client (standins/tef, on 127.0.0.30 at
// the TEF port; TEF_HOST points at it), against zelvio-pdv --servir, the stand-in ERP and
// a private CUPS whose raw queue captures the receipt copies. Each case is scripted in the
// client's control file; the client's journal shows what the terminal sent. The PIN pad's
// idle screen needs a client on this machine: a second client on ::1 and a stand-in PIN
// pad (standins/pinpad) behind a socat pty named like a USB-serial port.
import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, esperarLinha, iniciarAmbiente, pararProcesso, RAIZ, type Ambiente } from '../apoio/ambiente.ts';
import { iniciarCups, pararCups, temCups, type Cups } from '../apoio/cups.ts';
import { abrirFechamento, finalizarVenda, lancarPagamento, responderSeAparecer } from '../apoio/fechamento.ts';
import { esperar, esperarRota, esperarTexto, irPara } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, produtosVendaveis } from '../apoio/sessao.ts';

const ENDERECO_TEF = '127.0.0.30';
const TSX = join(RAIZ, 'tests', 'e2e', 'node_modules', '.bin', 'tsx');
const MAIN_TEF = join(RAIZ, 'standins', 'tef', 'src', 'main.ts');
const MAIN_PINPAD = join(RAIZ, 'standins', 'pinpad', 'src', 'main.ts');
const PORTA_PINPAD = '/dev/ttyUSBzelvio30';

type EventoTef = { recebido?: Record<string, string>; falha?: string; desconectou?: boolean; transacao?: { id: number; estado: string } };

async function iniciarTef(endereco: string, roteiro: string): Promise<{ eventos: EventoTef[]; parar(): Promise<void> }> {
  const p: ChildProcess = spawn(TSX, [MAIN_TEF, '--endereco', endereco, '--roteiro', roteiro, '--diario'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const eventos: EventoTef[] = [];
  createInterface({ input: p.stdout! }).on('line', (l) => {
    if (l.startsWith('{')) eventos.push(JSON.parse(l) as EventoTef);
  });
  await esperarLinha(p, /^TEF /, 'TEF substituto', 30000);
  return { eventos, parar: () => pararProcesso(p) };
}

const disponivel = erpDisponivel() && existsSync(TSX);

describe('card and PIX through the TEF client', { skip: !disponivel && 'stand-in ERP or e2e tsx not installed' }, () => {
  let amb: Ambiente;
  let tef: Awaited<ReturnType<typeof iniciarTef>>;
  let p: Page;
  let pasta: string;
  let roteiro: string;
  let cups: Cups | undefined;
  let gtin: string;
  let gtinCaro: string;
  const roteirizar = (r: object) => writeFileSync(roteiro, JSON.stringify(r));
  const recebidos = () => tef.eventos.filter((e) => e.recebido).map((e) => e.recebido!);
  const falhas = () => tef.eventos.filter((e) => e.falha).map((e) => e.falha);
  const documentos = async (tipo: string) => (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=${tipo}`)).json()) as Array<{ pdv_uuid: string; versoes: number; json: any }>;
  const registros = () => hostSql(amb, 'SELECT id, status, nsu, transacao FROM tef_lancamento ORDER BY id');

  before(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'zelvio-tef-cartao-'));
    roteiro = join(pasta, 'roteiro.json');
    roteirizar({});
    tef = await iniciarTef(ENDERECO_TEF, roteiro);
    const envPdv: Record<string, string> = {};
    if (temCups) {
      cups = iniciarCups();
      envPdv.CUPS_SERVER = cups.servidor;
    }
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '50', '--clientes', '10'], envPdv });
    const impressora = cups ? ['IMPRESSORA_ESC_POS=recibo', 'IMPRESSORA_MODELO=epson', 'IMPRESSORA_COLUNAS=42', 'IMPRESSORA_CORTAR_PAPEL=true'] : [];
    writeFileSync(join(amb.pasta, 'conf.ini'), [`TEF_HOST=${ENDERECO_TEF}`, ...impressora, ''].join('\n'));
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').or(p.getByTestId('formulario-login')).waitFor({ timeout: 90000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    // the login checks the client in a session of its own
    await esperar(() => recebidos().some((r) => r.servico === 'finalizar'), (ok) => ok, 30000, 'teste do client no login');
    const [pdv] = await hostSql(amb, 'SELECT tef FROM pdv');
    // the demo registration names its store and terminal codes
    assert.deepEqual(
      [JSON.parse(pdv.tef).codigoPDV, JSON.parse(pdv.tef).codigoAssinaturaTerminal],
      ['001', 'T0010001'],
    );
    const [prod] = await produtosVendaveis(amb, { limite: 1, precoMinimo: 5 });
    gtin = prod.gtin;
    // a dearer one for the instalments (3x needs a purchase of 90,00 in the demo's cash term)
    const [caro] = await produtosVendaveis(amb, { limite: 1, precoMinimo: 50 });
    gtinCaro = caro.gtin;
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('5a1c2b7a-3e4d-4a5b-9c8d-7e6f5a4b3c30', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
  });
  after(async () => {
    await amb?.parar();
    await tef?.parar();
    pararCups(cups);
    if (pasta) rmSync(pasta, { recursive: true, force: true });
  });

  /** A new sale with one product, on the cashier screen. */
  async function novaVenda(quantidade = 1, codigo = gtin): Promise<void> {
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
    // the open sales come back as tabs a moment after the screen
    await p.waitForTimeout(1000);
    const abas = await p.getByTestId('aba').count();
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').click();
    await esperar(() => p.getByTestId('aba').count(), (n) => n === abas + 1, 10000, 'nova aba');
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.type(`${quantidade}*${codigo}`);
    await p.keyboard.press('Enter');
    await p.getByTestId('linha').first().waitFor({ timeout: 15000 });
  }

  /** F6; the gift question, when asked, is answered "no". */
  const abrirPainel = () => abrirFechamento(p, { pergunta: 3000 });

  /** The "TEF" option, then the modality by its number; the value proposed is the remaining one. */
  async function tef_(modalidade: '1' | '2' | '3'): Promise<void> {
    await p.getByTestId('opcao-tef').click();
    await p.getByTestId('tef-modalidade').waitFor();
    await p.keyboard.press(modalidade);
    await p.getByTestId('tef-valor').waitFor();
    await p.keyboard.press('Enter');
  }

  async function entradaTef(): Promise<void> {
    await esperar(async () => (await p.getByTestId('lancamentos').textContent()) ?? '', (t) => t.includes('TEF'), 20000, 'lançamento TEF');
  }

  async function finalizar(): Promise<void> {
    await finalizarVenda(p);
    // the sale's document goes to the printer, which then offers a second copy
    if (cups) assert.ok(await responderSeAparecer(p, 'n', 20000), 'second copy offered');
  }

  /** The documents of one kind reach the ERP and nothing more arrives. */
  async function noErp(tipo: string, n: number): Promise<Array<{ pdv_uuid: string; versoes: number; json: any }>> {
    await esperar(() => documentos(tipo), (d) => d.length >= n, 45000, `${tipo} no ERP`);
    await new Promise((r) => setTimeout(r, 1500));
    const d = await documentos(tipo);
    assert.equal(d.length, n, JSON.stringify(d.map((x) => x.json)));
    assert.ok(d.every((x) => x.versoes === 1));
    return d;
  }

  const capturado = () => (cups && existsSync(cups.captura) ? statSync(cups.captura).size : 0);

  test('debit approved: copies printed with a cut, then confirmed; the sale and its TEF records reach the ERP once', async () => {
    tef.eventos.length = 0;
    const impressoAntes = capturado();
    await novaVenda();
    await abrirPainel();
    await tef_('2');
    await entradaTef();
    const [reg] = await registros();
    assert.equal(reg.status, 'aprovada');
    await finalizar();
    await esperar(() => tef.eventos.some((e) => e.transacao?.estado === 'confirmada'), (ok) => ok, 20000, 'confirmação no client');
    const executar = recebidos().filter((r) => r.servico === 'executar');
    assert.deepEqual(
      executar.map((r) => [r.retorno, r.transacao, r.transacao_tipo_cartao, r.transacao_pagamento]),
      [
        ['1', 'Cartao Vender', 'Debito', 'A vista'],
        ['0', 'Cartao Vender', undefined, undefined],
      ],
    );
    const inicio = recebidos().find((r) => r.servico === 'iniciar')!;
    assert.deepEqual([inicio.loja, inicio.terminal, inicio.aplicacao], ['001', 'T0010001', 'Zelvio GO']);
    if (cups) {
      const bytes = await esperar(() => capturado() - impressoAntes, (n) => n > 0, 20000, 'comprovantes na fila');
      assert.ok(bytes > 0);
      const texto = readFileSync(cups.captura).subarray(impressoAntes).toString('latin1');
      assert.ok(texto.includes('VIA CLIENTE') && texto.includes('VIA ESTABELECIMENTO'), texto);
      // one cut per copy
      assert.ok((texto.match(/\x1dV/g) ?? []).length >= 2, 'corte por via');
    }
    const [venda] = await noErp('venda', 1);
    const liq = venda.json.financeiroLiquidacao.find((l: any) => l.tef);
    assert.equal(liq.tipo_liquidacao, 'debito');
    const lanc = await noErp('tef_lancamento', 1);
    assert.equal(lanc[0].json.venda_pdv_uuid, venda.pdv_uuid);
    assert.equal(lanc[0].json.status, 'aprovada');
    assert.equal(lanc[0].json.transacao.fornecedor, 'destaxa');
    assert.equal(liq.cartao_nsu, lanc[0].json.nsu);
    const eventos = await noErp('tef_evento', 2);
    assert.deepEqual(eventos.map((e) => e.json.evento).sort(), ['autorizacao', 'confirmacao']);
    assert.ok(eventos.every((e) => e.json.lancamento_pdv_uuid === lanc[0].pdv_uuid));
    // nothing of the charge stays on the terminal
    assert.deepEqual(await registros(), []);
    assert.deepEqual(await hostSql(amb, 'SELECT count(*) AS n FROM tef_eventos'), [{ n: 0 }]);
    assert.deepEqual(falhas(), []);
  });

  test('credit in 3 instalments with the customer paying the interest', async () => {
    tef.eventos.length = 0;
    await novaVenda(2, gtinCaro);
    await abrirPainel();
    await tef_('1');
    await p.getByTestId('tef-parcelas').waitFor();
    await p.keyboard.press('3');
    await p.getByTestId('tef-financiador').waitFor();
    await esperarTexto(p, 'tef-titulo-escolha', 'Parcelado — quem paga os juros?');
    await p.keyboard.press('2');
    await entradaTef();
    const cobranca = recebidos().find((r) => r.servico === 'executar')!;
    assert.deepEqual(
      [cobranca.transacao_tipo_cartao, cobranca.transacao_pagamento, cobranca.transacao_financiado, cobranca.transacao_parcela],
      ['Credito', 'Parcelado', 'Administradora', '3'],
    );
    assert.match((await p.getByTestId('lancamentos').textContent()) ?? '', /TEF VISA Crédito 3x · NSU \d+/);
    await finalizar();
    await esperar(() => tef.eventos.some((e) => e.transacao?.estado === 'confirmada'), (ok) => ok, 20000, 'confirmação');
    const docs = await noErp('venda', 2);
    const liq = docs[1].json.financeiroLiquidacao.find((l: any) => l.tef);
    assert.deepEqual([liq.tipo_liquidacao, liq.cartao_parcela], ['credito', 3]);
    assert.deepEqual(falhas(), []);
  });

  test('PIX: the QR code is on screen until the customer pays', async () => {
    tef.eventos.length = 0;
    roteirizar({ cobranca: { demoraMs: 2500 } });
    await novaVenda();
    await abrirPainel();
    await tef_('3');
    await p.getByTestId('tef-qrcode').waitFor({ timeout: 15000 });
    await esperarTexto(p, 'tef-qrcode-link', 'https://pix.exemplo/qr/0001');
    assert.equal(await p.getByTestId('tef-qrcode').getByRole('img').count(), 1);
    await entradaTef();
    assert.equal(await p.getByTestId('tef-qrcode').count(), 0);
    assert.equal(recebidos().find((r) => r.servico === 'executar')!.transacao, 'Digital Pagar');
    await finalizar();
    await esperar(() => tef.eventos.some((e) => e.transacao?.estado === 'confirmada'), (ok) => ok, 20000, 'confirmação');
    roteirizar({});
  });

  test('a denial shows the reason, keeps the record "negada", and the sale closes by other means', async () => {
    tef.eventos.length = 0;
    roteirizar({ cobranca: { resultado: 'negar' } });
    const lancamentosAntes = (await documentos('tef_lancamento')).length;
    await novaVenda();
    await abrirPainel();
    await tef_('2');
    await esperarTexto(p, 'tef-erro', 'NEGADA: SALDO INSUFICIENTE', 0, 20000);
    await p.getByTestId('tef-modalidade').waitFor();
    assert.deepEqual((await registros()).map((r) => r.status), ['negada']);
    // back to the option list, then cash
    await p.keyboard.press('Escape');
    await lancarPagamento(p, 'dinheiro');
    await esperar(async () => (await p.getByTestId('lancamentos').textContent()) ?? '', (t) => t.includes('Dinheiro'), 10000, 'dinheiro');
    await finalizar();
    const lanc = await noErp('tef_lancamento', lancamentosAntes + 1);
    assert.equal(lanc.at(-1)!.json.status, 'negada');
    assert.deepEqual(await registros(), []);
    assert.equal(recebidos().filter((r) => r.servico === 'executar').length, 1);
    roteirizar({});
  });

  test('Escape before any question from the client: abandoned after 5 s, record "erro"', async () => {
    tef.eventos.length = 0;
    roteirizar({ cobranca: { passos: [{ mensagem: 'tarde', demoraMs: 30000 }] } });
    await novaVenda();
    await abrirPainel();
    await tef_('2');
    await p.getByTestId('tef-andamento').waitFor();
    await p.keyboard.press('Escape');
    await esperarTexto(p, 'tef-estado', 'Cancelando no gerenciador TEF…');
    await esperarTexto(p, 'tef-erro', 'O client TEF não respondeu — a operação foi abandonada.', 0, 20000);
    assert.deepEqual((await registros()).map((r) => r.status), ['erro']);
    await esperar(() => recebidos().some((r) => r.servico === 'finalizar'), (ok) => ok, 10000, 'finalizar');
    roteirizar({});
    // the panel still closes: no entry was recorded
    await p.keyboard.press('Escape');
    await p.keyboard.press('Escape');
    await p.getByTestId('painel-fechamento').waitFor({ state: 'detached' });
  });

  test('an approved entry holds the panel open; removing it undoes the charge', async () => {
    tef.eventos.length = 0;
    await hostSql(amb, 'DELETE FROM tef_lancamento');
    await novaVenda();
    await abrirPainel();
    await tef_('2');
    await entradaTef();
    await p.keyboard.press('Escape');
    await p.getByText('Há TEF lançado: conclua a venda (F6) ou remova o lançamento — ele desfaz a cobrança.').waitFor();
    assert.equal(await p.getByTestId('painel-fechamento').count(), 1);
    await p.getByTestId('lancamentos').getByRole('button').first().click();
    await p.getByTestId('confirmacao').waitFor({ state: 'attached' });
    await p.keyboard.press('s');
    await esperar(() => tef.eventos.some((e) => e.transacao?.estado === 'desfeita'), (ok) => ok, 20000, 'desfeita no client');
    await esperar(async () => (await p.getByTestId('lancamentos').textContent()) ?? '', (t) => !t.includes('TEF'), 10000, 'entrada removida');
    assert.deepEqual((await registros()).map((r) => r.status), ['desfeita']);
    await p.keyboard.press('Escape');
    await p.getByTestId('painel-fechamento').waitFor({ state: 'detached' });
  });

  for (const caso of [
    { nome: 'undone', desfazer: 'aceitar', estado: 'desfeita', restam: 0 },
    { nome: 'refused: left "a_desfazer" for the TEF Menu', desfazer: 'recusar', estado: 'a_desfazer', restam: 1 },
  ]) {
    test(`voiding a sale with an approved charge: ${caso.nome}`, async () => {
      tef.eventos.length = 0;
      await hostSql(amb, 'DELETE FROM tef_lancamento');
      await hostSql(amb, 'DELETE FROM tef_eventos');
      // the sale with the charge is the only one open: after the restart it is the active tab
      await hostSql(amb, "DELETE FROM venda_itens WHERE hibrido_venda_id IN (SELECT hibrido_id FROM vendas WHERE status = 'andamento')");
      await hostSql(amb, "DELETE FROM vendas WHERE status = 'andamento'");
      await novaVenda();
      await abrirPainel();
      await tef_('2');
      await entradaTef();
      // the terminal restarts with the panel open: the sale comes back with its entry
      await p.reload();
      await p.getByTestId('formulario-login').or(p.getByTestId('casa')).waitFor({ timeout: 60000 });
      if (await p.getByTestId('formulario-login').count()) await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
      await irPara(p, '/');
      await p.getByTestId('casa').waitFor();
      await p.keyboard.press('F1');
      await esperarRota(p, '/checkout', 15000);
      await p.getByTestId('aba').first().waitFor();
      const abas = await p.getByTestId('aba').count();
      roteirizar({ desfazer: caso.desfazer });
      const lancamentosAntes = (await documentos('tef_lancamento')).length;
      await p.getByTestId('campo-codigo').focus();
      await p.keyboard.press('F7');
      await p.getByTestId('campo-motivo').waitFor();
      await p.keyboard.type('cliente desistiu da compra');
      await p.keyboard.press('Enter');
      await esperar(() => p.getByTestId('aba').count(), (n) => n === abas - 1, 20000, 'venda inutilizada');
      const undo = recebidos().filter((r) => r.servico === 'executar' && r.retorno === '9');
      assert.equal(undo.length, 1);
      // the record went up with the voided sale
      const lanc = await noErp('tef_lancamento', lancamentosAntes + 1);
      assert.equal(lanc.at(-1)!.json.status, caso.estado === 'desfeita' ? 'desfeita' : 'aprovada');
      assert.deepEqual(
        (await registros()).map((r) => r.status),
        caso.restam ? ['a_desfazer'] : [],
      );
      roteirizar({});
    });
  }

  test('TEF Menu: the pending charge undone, then the last receipt reprinted', async () => {
    tef.eventos.length = 0;
    const eventosAntes = (await documentos('tef_evento')).length;
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.getByTestId('menu-usuario').click();
    await p.getByTestId('menu-tef').click();
    await p.getByTestId('menu-tef-operacoes').waitFor({ timeout: 20000 });
    const rotulos = await p.getByTestId('menu-tef-operacoes').getByRole('button').allTextContents();
    assert.deepEqual(rotulos, [
      '1. Reimprimir o último comprovante',
      '2. Reimprimir outro comprovante',
      '3. Estornar um pagamento',
      '4. Pendente (Desfazer)',
      '5. Extrato de transações',
      '6. Teste Comunicacao',
    ]);
    await p.getByTestId('menu-tef-pendentes').waitFor();
    await p.getByTestId('menu-tef-desfazer').click();
    await esperarTexto(p, 'menu-tef-resultado', 'Cobrança desfeita.', 0, 20000);
    assert.deepEqual(await registros(), []);
    const ev = await noErp('tef_evento', eventosAntes + 1);
    assert.equal(ev.at(-1)!.json.evento, 'desfazimento');
    const impressoAntes = capturado();
    await p.getByTestId('menu-tef-operacoes').getByRole('button').first().focus();
    await p.keyboard.press('1');
    await esperarTexto(p, 'menu-tef-resultado', cups ? 'Operação concluída. 2 vias impressas.' : 'Operação concluída.', 0, 20000);
    const reimpressao = recebidos().filter((r) => r.servico === 'executar').at(-1)!;
    assert.deepEqual([reimpressao.transacao, reimpressao.transacao_nsu], ['Administracao Reimprimir', '0']);
    if (cups) await esperar(() => capturado() - impressoAntes, (n) => n > 0, 20000, 'reimpressão na fila');
    await p.keyboard.press('Escape');
    await p.getByTestId('menu-tef').waitFor({ state: 'detached' });
    assert.deepEqual(falhas(), []);
  });
});

describe('PIN pad idle screen after a session with a local client', { skip: (!disponivel || !existsSync('/usr/bin/socat') || process.getuid?.() !== 0) && 'stand-ins, socat or root missing' }, () => {
  let amb: Ambiente;
  let tef: Awaited<ReturnType<typeof iniciarTef>>;
  let socat: ChildProcess;
  let pasta: string;
  let diario: string;

  before(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'zelvio-pinpad-'));
    diario = join(pasta, 'pinpad.jsonl');
    writeFileSync(join(pasta, 'roteiro.json'), '{}');
    tef = await iniciarTef('::1', join(pasta, 'roteiro.json'));
    socat = spawn('socat', [`pty,raw,echo=0,link=${PORTA_PINPAD}`, `EXEC:${TSX} ${MAIN_PINPAD} --diario ${diario}`], { stdio: 'ignore' });
    await esperar(() => existsSync(PORTA_PINPAD), (ok) => ok, 10000, 'pty do pinpad');
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '10', '--clientes', '5'] });
    writeFileSync(join(amb.pasta, 'conf.ini'), 'TEF_HOST=::1\n');
  });
  after(async () => {
    await amb?.parar();
    await tef?.parar();
    await pararProcesso(socat);
    if (pasta) rmSync(pasta, { recursive: true, force: true });
  });

  test('the settings test of the client ends with the idle lines on the PIN pad', async () => {
    const p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').or(p.getByTestId('formulario-login')).waitFor({ timeout: 90000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    // the login runs the client check: one session with the local client
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    const linhas = () => (existsSync(diario) ? readFileSync(diario, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
    const visor = await esperar(() => linhas().filter((l) => l.visor), (v) => v.length > 0, 30000, 'tela de repouso');
    assert.equal(visor[0].visor[0], 'Zelvio Sistemas ');
    assert.match(visor[0].visor[1], /^ *v?\d+\.\d+/);
    assert.deepEqual(
      linhas().map((l) => l.comando).filter(Boolean).slice(0, 2),
      ['OPN', 'CLO'],
    );
    assert.ok(recebidos(tef).length >= 2);
  });
});

function recebidos(t: { eventos: EventoTef[] }) {
  return t.eventos.filter((e) => e.recebido).map((e) => e.recebido!);
}
