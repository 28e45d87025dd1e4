// Receipts on a real CUPS raw queue: zelvio-pdv --servir, the stand-in ERP and a private
// cupsd whose queue "recibo" appends every job's bytes to a capture file. conf.ini names
// "recibo" as the receipt printer with direct DAV printing; a register is opened, a cash
// sale is finished, a withdrawal and a deposit are taken and the register is closed
// against the stand-in. Each step's bytes are read back from the capture file, decoded
// as ESC/POS and checked against what the page's encoder reported sending.
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { iniciarCups, pararCups, temCups, type Cups } from '../apoio/cups.ts';
import { esperar, esperarRota, irPara, digitarEm } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, produtosVendaveis } from '../apoio/sessao.ts';
import { lerEscPos } from '../../../webui/src/selling/recibos/__testes__/leitorEscPos.ts';


const motivoDePular = !erpDisponivel() ? 'stand-in ERP not installed' : !temCups ? 'CUPS tools or root missing' : false;

/** "R$ 1.234,56" → cents. */
function centavos(texto: string): bigint {
  const t = texto.replace(/[^\d,-]/g, '').replace(',', '.');
  const [i, d = ''] = t.split('.');
  return BigInt(i || '0') * 100n + BigInt((d + '00').slice(0, 2));
}
/** cents → "1.234,56" as printed and typed. */
function brl(c: bigint): string {
  const i = (c / 100n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${i},${String(c % 100n).padStart(2, '0')}`;
}

describe('receipts on a CUPS raw queue', { skip: motivoDePular }, () => {
  let amb: Ambiente;
  let p: Page;
  let cups: Cups | undefined;
  let captura = '';
  let caixaId: number;

  before(async () => {
    cups = iniciarCups();
    captura = cups.captura;
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '60', '--clientes', '20'], envPdv: { CUPS_SERVER: cups.servidor } });
    writeFileSync(
      join(amb.pasta, 'conf.ini'),
      [
        'IMPRESSORA_ESC_POS=recibo',
        'IMPRESSORA_MODELO=epson',
        'IMPRESSORA_PAGINA_CODIGO=pc850',
        'IMPRESSORA_COLUNAS=48',
        'IMPRESSORA_PULAR=3',
        'IMPRESSORA_CORTAR_PAPEL=true',
        'IMPRIMIR_DAV_DIRETO=true',
        '',
      ].join('\n'),
    );
    await amb.reiniciarPdv();
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    // The supervisor's level holds the withdrawal and deposit actions: no release dialog.
    await entrarNoPdv(p, 'supervisor@zelvio.demo', 'super123');
  });
  after(async () => {
    try {
      await amb?.parar();
    } finally {
      pararCups(cups);
    }
  });

  const tamanho = () => statSync(captura).size;
  /** Byte counts the page's printer service logged as sent to "recibo", in order. */
  const enviados = () => [...amb.lerLog('geral').matchAll(/→ recibo \((\d+) bytes\)/g)].map((m) => Number(m[1]));

  /**
   * Runs `acao` and answers the bytes that reached the queue because of it: as many as
   * the page's printer service logged for the jobs it sent meanwhile, and nothing else.
   */
  async function capturar(acao: () => Promise<void>): Promise<Uint8Array> {
    const inicio = tamanho();
    const jaEnviados = enviados().length;
    await acao();
    await esperar(() => enviados().length - jaEnviados, (n) => n >= 1, 30000, 'impressão registrada');
    // the log is written asynchronously: let a drawer kick or a late line settle
    await new Promise((r) => setTimeout(r, 1500));
    const esperado = enviados().slice(jaEnviados).reduce((s, n) => s + n, 0);
    await esperar(() => tamanho() - inicio, (n) => n >= esperado, 30000, 'bytes na fila');
    await new Promise((r) => setTimeout(r, 500));
    // every byte the encoder produced arrived, and nothing else
    assert.equal(tamanho() - inicio, esperado);
    return new Uint8Array(readFileSync(captura).subarray(inicio));
  }

  /** Answers "no" to the second-copy question. */
  async function semSegundaVia() {
    const pergunta = p.getByTestId('confirmacao');
    await pergunta.getByText('Imprimir a segunda via?').waitFor({ timeout: 20000 });
    await pergunta.getByRole('button', { name: /^Não/ }).click();
    await pergunta.waitFor({ state: 'detached' });
  }

  async function menu(acao: string, sub?: 'Nova' | 'Ver lançamentos') {
    await p.getByTestId('abrir-menu').click();
    await p.getByTestId(`acao-${acao}`).click();
    // the action's own choice replaces the grid inside the same menu dialog
    if (sub) await p.getByRole('dialog').getByRole('button', { name: sub, exact: true }).click();
  }

  test('a register is opened from the sale screen', async () => {
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('situacao-caixa').waitFor({ timeout: 20000 });
    await esperar(async () => (await p.getByTestId('situacao-caixa').textContent())?.trim(), (t) => t === 'Caixa fechado', 15000, 'selo');
    await menu('abrirCaixa');
    await p.getByTestId('abrir-saldo').waitFor({ timeout: 20000 });
    await digitarEm(p.getByTestId('abrir-saldo'), '50');
    await p.getByTestId('abrir-confirmar').click();
    await p.getByText('Caixa aberto.').waitFor();
    const [local] = await hostSql(amb, 'SELECT hibrido_id FROM financeiro_caixa');
    const [comId] = await esperar(() => hostSql(amb, 'SELECT id FROM financeiro_caixa WHERE hibrido_id = $1', [local.hibrido_id]), (r) => r[0]?.id != null, 45000, 'id do servidor');
    caixaId = comId.id;
    await esperar(async () => (await p.getByTestId('situacao-caixa').textContent())?.trim(), (t) => t === 'Caixa Livre', 10000, 'selo');
  });

  test('the DAV of a finished cash sale reaches the queue', async () => {
    const [prod] = await produtosVendaveis(amb, { limite: 1, precoMinimo: 5 });
    assert.ok(prod, 'demo store without a product the test needs');
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').click();
    await p.getByTestId('aba').first().waitFor();
    await digitarEm(p.getByTestId('campo-codigo'), `2*${prod.gtin}`);
    await p.getByTestId('campo-codigo').press('Enter');
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 1, 15000, 'linhas');
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F6');
    await p.getByTestId('total-a-pagar').waitFor({ timeout: 15000 });
    // the gift question of a receiving terminal
    const pergunta = p.getByTestId('confirmacao');
    if (await pergunta.waitFor({ state: 'attached', timeout: 10000 }).then(() => true, () => false)) {
      await pergunta.getByRole('button').first().waitFor();
      await p.keyboard.press('n');
      await pergunta.waitFor({ state: 'detached' });
    }
    const total = centavos((await p.getByTestId('total-a-pagar').textContent()) ?? '');
    const pago = total + 1000n;
    await p.getByTestId('opcao-dinheiro').click();
    const painel = p.getByTestId('painel-fechamento');
    await painel.getByTestId('fechamento-lancar').waitFor();
    const campo = painel.getByTestId('campo-valor');
    await campo.click();
    await digitarEm(campo, '');
    await digitarEm(campo, brl(pago).replace(/\./g, ''));
    await painel.getByTestId('fechamento-lancar').click();
    await esperar(async () => centavos((await p.getByTestId('troco').textContent()) ?? ''), (t) => t === 1000n, 5000, 'troco');

    const bytes = await capturar(async () => {
      await p.getByTestId('fechamento-finalizar').click();
      await p.getByText('Venda finalizada.').waitFor({ timeout: 20000 });
      await semSegundaVia();
    });
    const linhas = lerEscPos(bytes);
    const texto = linhas.join('\n');
    const contem = (re: RegExp, o: string) => assert.ok(linhas.some((l) => re.test(l)), `${o} ausente do cupom:\n${texto}`);
    contem(/DOCUMENTO AUXILIAR DE VENDA/, 'título');
    contem(new RegExp(String(prod.descricao).slice(0, 12).replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'i'), 'item');
    contem(new RegExp(`Total da Venda.*${brl(total).replace('.', '\\.')}`), 'total');
    contem(new RegExp(`^E--\\|Dinheiro +R\\$ ${brl(pago).replace('.', '\\.')}$`), 'valor recebido');
    contem(/^E--\|Troco +R\$ -10,00$/, 'troco');
    contem(/^.{3}\|Impresso em /, 'carimbo');
    assert.equal(linhas.at(-1), '[CORTE]');
  });

  test('a withdrawal and a deposit print their receipts; the closing against the stand-in prints its receipt', async () => {
    for (const [acao, valor, obs, titulo] of [
      ['sangria', '30', 'depósito no banco', /SANGRIA/],
      ['suprimento', '12,50', 'troco da manhã', /SUPRIMENTO/],
    ] as const) {
      const bytes = await capturar(async () => {
        await menu(acao, 'Nova');
        const d = p.getByTestId(`dialogo-${acao}`);
        await d.getByTestId('movimento-pessoa').click();
        await p.getByRole('option', { name: /CONSUMIDOR FINAL/ }).click();
        await digitarEm(d.getByTestId('movimento-valor'), valor);
        await digitarEm(d.getByTestId('movimento-obs'), obs);
        await d.getByTestId('movimento-confirmar').click();
        await semSegundaVia();
        await d.waitFor({ state: 'detached' });
      });
      const linhas = lerEscPos(bytes);
      const texto = linhas.join('\n');
      assert.ok(linhas.some((l) => titulo.test(l)), `${acao}: título ausente:\n${texto}`);
      assert.ok(linhas.some((l) => l.includes(brl(centavos(valor)))), `${acao}: valor ausente:\n${texto}`);
    }

    await menu('fecharCaixa');
    const d = p.getByTestId('dialogo-fechamento');
    await d.getByTestId('fechamento-digitado').waitFor({ timeout: 20000 });
    await digitarEm(d.getByTestId('fechamento-digitado'), '30');
    await d.getByTestId('fechamento-digitado').press('Enter');
    await esperar(() => d.getByTestId('fechamento-lancamento').count(), (n) => n === 1, 5000, 'lançamentos');
    await d.getByTestId('fechamento-confirmar').click();
    const r = p.getByTestId('dialogo-resumo');
    await r.getByTestId('resumo-salvar').waitFor({ timeout: 20000 });
    const bytes = await capturar(async () => {
      await r.getByTestId('resumo-salvar').click();
      await semSegundaVia();
      await r.waitFor({ state: 'detached' });
    });
    const resumo = (await (async () => {
      const basic = Buffer.from('supervisor@zelvio.demo:super123').toString('base64');
      const tk = await fetch(`${amb.erpUrl}/auth/token`, { headers: { Authorization: `Basic ${basic}`, 'canal-token': amb.implantacao.token_canal, 'pdv-token': TOKEN_DEMO } });
      const { jwt_token } = (await tk.json()) as { jwt_token: string };
      return (await fetch(`${amb.erpUrl}/finance/cashier/${caixaId}/summary`, { headers: { Authorization: `Bearer ${jwt_token}` } })).json();
    })()) as any;
    assert.equal(resumo.status, 'F');
    const linhas = lerEscPos(bytes);
    const texto = linhas.join('\n');
    const valor = (rotulo: string, decimal: string) => {
      const c = centavos(decimal.replace('.', ','));
      assert.ok(
        linhas.some((l) => l.includes(rotulo) && l.includes(brl(c))),
        `${rotulo} ${brl(c)} ausente do fechamento:\n${texto}`,
      );
    };
    assert.ok(linhas.some((l) => l.includes('FECHAMENTO DE CAIXA')), `título ausente:\n${texto}`);
    assert.ok(linhas.some((l) => l.includes(`Caixa nº ${caixaId}`)), `número do caixa ausente:\n${texto}`);
    valor('Saldo de abertura', resumo.dinheiro.saldo_abertura);
    valor('Vendas à vista', resumo.dinheiro.vendas);
    valor('Suprimentos', resumo.dinheiro.suprimentos);
    valor('Sangrias', resumo.dinheiro.sangrias);
    valor('Esperado', resumo.dinheiro.esperado);
    valor('Informado', resumo.dinheiro.informado);
    assert.equal(resumo.dinheiro.sangrias, '30.00');
    assert.equal(resumo.dinheiro.suprimentos, '12.50');
    assert.equal(resumo.dinheiro.informado, '30.00');
    assert.equal(linhas.at(-1), '[CORTE]');
  });
});
