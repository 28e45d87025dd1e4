// Receivables at the register against zelvio-pdv --servir, the stand-in ERP's demo titles
// and a private cupsd whose raw queue "recibo" captures what is printed. The operator
// opens a register, presses Ctrl+R (released by a supervisor), picks a customer by the
// document digits, waives the interest of one overdue title (a supervisor releases the
// waiver at "Baixar"), pays another in full, and settles with PIX and cash with change.
// The payment reaches the stand-in once, and the payment receipt reaches the queue.
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { iniciarCups, pararCups, temCups, type Cups } from '../apoio/cups.ts';
import { digitarEm, esperar, esperarRota } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO } from '../apoio/sessao.ts';
import { lerEscPos } from '../../../webui/src/selling/recibos/__testes__/leitorEscPos.ts';

const motivoDePular = !erpDisponivel() ? 'stand-in ERP not installed' : !temCups ? 'CUPS tools or root missing' : false;
const SUPERVISOR = { email: 'supervisor@zelvio.demo', senha: 'super123' };

/** "R$ 1.234,56" → cents. */
function centavos(texto: string): number {
  const t = texto.replace(/[^\d,-]/g, '').replace(',', '.');
  return Math.round(Number(t) * 100);
}

describe('receivables payment', { skip: motivoDePular }, () => {
  let amb: Ambiente;
  let p: Page;
  let cups: Cups | undefined;
  let captura = '';

  before(async () => {
    cups = iniciarCups();
    captura = cups.captura;
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '40', '--clientes', '20'], envPdv: { CUPS_SERVER: cups.servidor } });
    writeFileSync(
      join(amb.pasta, 'conf.ini'),
      ['IMPRESSORA_ESC_POS=recibo', 'IMPRESSORA_MODELO=epson', 'IMPRESSORA_PAGINA_CODIGO=pc850', 'IMPRESSORA_COLUNAS=48', 'IMPRESSORA_PULAR=3', 'IMPRESSORA_CORTAR_PAPEL=true', ''].join('\n'),
    );
    await amb.reiniciarPdv();
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'operador@zelvio.demo', 'caixa123');
  });
  after(async () => {
    try {
      await amb?.parar();
    } finally {
      pararCups(cups);
    }
  });

  /** The supervisor's login and password typed into the release dialog. */
  async function liberarComSenha() {
    await p.getByTestId('liberacao-usuario').waitFor({ timeout: 15000 });
    await esperar(() => p.evaluate(() => document.activeElement?.getAttribute('data-testid')), (x) => x === 'liberacao-usuario', 5000, 'foco no usuário');
    await p.keyboard.type(SUPERVISOR.email);
    await p.keyboard.press('Enter');
    await p.keyboard.type(SUPERVISOR.senha);
    await p.keyboard.press('Enter');
    await p.getByTestId('dialogo-liberacao').waitFor({ state: 'detached' });
  }

  const focado = () => p.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? document.activeElement?.tagName ?? '');

  test('a register is opened from the sale screen', async () => {
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('situacao-caixa').waitFor({ timeout: 20000 });
    await esperar(async () => (await p.getByTestId('situacao-caixa').textContent())?.trim(), (t) => t === 'Caixa fechado', 15000, 'selo');
    await p.getByTestId('abrir-menu').click();
    await p.getByTestId('acao-abrirCaixa').click();
    await p.getByTestId('abrir-saldo').waitFor({ timeout: 20000 });
    await digitarEm(p.getByTestId('abrir-saldo'), '50');
    await p.getByTestId('abrir-confirmar').click();
    await p.getByText('Caixa aberto.').waitFor();
    const [local] = await hostSql(amb, 'SELECT hibrido_id FROM financeiro_caixa');
    await esperar(() => hostSql(amb, 'SELECT id FROM financeiro_caixa WHERE hibrido_id = $1', [local.hibrido_id]), (r) => r[0]?.id != null, 45000, 'id do servidor');
  });

  test('two titles, one with the interest waived, paid with PIX and cash with change', async () => {
    const [cliente] = await hostSql(amb, 'SELECT id, nome, cpf_cnpj FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 1');
    assert.ok(cliente?.cpf_cnpj, 'demo store without the customer the test needs');

    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('Control+r');
    // the operator's level has no receivables: a supervisor releases the opening
    await liberarComSenha();
    await p.getByTestId('dialogo-recebimento').waitFor();
    await esperar(focado, (x) => x === 'recebimento-cliente', 5000, 'foco no cliente');
    await p.keyboard.type(String(cliente.cpf_cnpj).replace(/\D/g, ''));
    await p.getByTestId('recebimento-cliente-opcao').first().waitFor({ timeout: 15000 });
    await p.keyboard.press('Enter');

    // oldest first: the service order (95 days), then the booklet's 1/3 (45) and 2/3 (15)
    const linhas = p.getByTestId('recebimento-titulo');
    await esperar(() => linhas.count(), (n) => n === 4, 15000, 'títulos');
    await esperar(focado, (x) => x === 'recebimento-titulo', 5000, 'foco na primeira linha');
    assert.match((await p.getByTestId('recebimento-rodape').textContent()) ?? '', /Títulos: 4/);
    const devido = async (i: number) => centavos((await linhas.nth(i).getByTestId('titulo-apagar').textContent()) ?? '');
    const segundo = await devido(2);
    assert.ok(segundo > 10000, 'the 15-day title carries fine and interest');

    // 1/3: interest and fine waived, the whole amount paid
    await p.keyboard.press('ArrowDown');
    await p.keyboard.press('Enter');
    await p.getByTestId('dialogo-titulo').waitFor();
    await esperar(focado, (x) => x === 'titulo-dispensar', 5000, 'foco no interruptor');
    await p.keyboard.press('Space');
    await esperar(async () => centavos((await p.getByTestId('titulo-total').textContent()) ?? ''), (v) => v === 10000, 5000, 'total sem juros');
    await p.keyboard.press('Enter');
    await p.getByTestId('dialogo-titulo').waitFor({ state: 'detached' });

    // the focus moved to 2/3: paid in full with its charges
    await esperar(focado, (x) => x === 'recebimento-titulo', 5000, 'foco no próximo título');
    await p.keyboard.press('Enter');
    await p.getByTestId('dialogo-titulo').waitFor();
    await p.keyboard.press('Enter');
    await p.getByTestId('dialogo-titulo').waitFor({ state: 'detached' });

    const total = 10000 + segundo;
    await esperar(async () => centavos((await p.getByTestId('recebimento-total-selecionado').textContent()) ?? ''), (v) => v === total, 5000, 'total selecionado');
    assert.equal(await p.getByTestId('titulo-situacao').count(), 2);

    // the open titles on the receipt printer (released once; the screen offers no key for it)
    const antesPendencias = statSync(captura).size;
    await p.getByTestId('recebimento-imprimir-pendencias').click();
    await liberarComSenha();
    await p.getByTestId('recebimento-formato').waitFor();
    await p.keyboard.press('1');
    await p.getByTestId('recebimento-formato').waitFor({ state: 'detached' });
    await esperar(() => statSync(captura).size - antesPendencias, (n) => n > 500, 30000, 'pendências na fila');
    await new Promise((r) => setTimeout(r, 1000));
    const pendencias = lerEscPos(new Uint8Array(readFileSync(captura).subarray(antesPendencias))).join('\n');
    for (const esperado of ['PENDÊNCIAS DO CLIENTE', 'DOCUMENTO      VENCTO ATRASO     VALOR   A PAGAR', 'OS-77', 'Nº TÍTULOS'])
      assert.ok(pendencias.includes(esperado), `${esperado} nas pendências:\n${pendencias}`);

    // F6: the waiver is released by the supervisor, then the settlement opens
    await esperar(focado, (x) => x === 'recebimento-titulo', 5000, 'foco de volta na linha');
    await p.keyboard.press('F6');
    await liberarComSenha();
    await p.getByTestId('painel-liquidacao').waitFor();
    await esperar(focado, (x) => x === 'liquidacao-forma-efetivo', 5000, 'foco em Dinheiro');

    // PIX 100,00: the key by arrows, then the amount
    await p.keyboard.press('ArrowRight');
    await esperar(focado, (x) => x === 'liquidacao-forma-pix', 5000, 'foco em PIX');
    await p.keyboard.press('Enter');
    await p.getByTestId('liquidacao-pix').waitFor();
    await esperar(() => p.evaluate(() => (document.activeElement as HTMLInputElement | null)?.type), (x) => x === 'radio', 5000, 'foco na chave PIX');
    await p.keyboard.press('Space');
    await p.keyboard.press('Tab');
    await digitarEm(p.getByTestId('liquidacao-valor'), '100');
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('liquidacao-entrada').count(), (n) => n === 1, 5000, 'PIX lançado');

    // cash: 50,00 more than what is missing
    await esperar(focado, (x) => x === 'liquidacao-forma-efetivo', 5000, 'foco em Dinheiro');
    await p.keyboard.press('Enter');
    const dinheiro = total - 10000 + 5000;
    await digitarEm(p.getByTestId('liquidacao-valor'), `${Math.floor(dinheiro / 100)},${String(dinheiro % 100).padStart(2, '0')}`);
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('liquidacao-entrada').count(), (n) => n === 2, 5000, 'dinheiro lançado');
    assert.equal(centavos((await p.getByTestId('liquidacao-troco').textContent()) ?? ''), 5000);

    const antes = statSync(captura).size;
    await esperar(focado, (x) => x === 'liquidacao-forma-efetivo', 5000, 'foco em Dinheiro');
    await p.keyboard.press('F6');
    await p.getByText('Recebimento efetuado com sucesso.').waitFor({ timeout: 20000 });
    const pergunta = p.getByTestId('confirmacao');
    await pergunta.getByText('Imprimir a segunda via?').waitFor({ timeout: 20000 });
    await p.keyboard.press('n');
    await pergunta.waitFor({ state: 'detached' });
    await p.getByTestId('dialogo-recebimento').waitFor({ state: 'detached' });

    // one payment on the stand-in, with the waiver, the two titles and the change
    const pagos = (await (await fetch(`${amb.erpUrl}/admin/recebimentos`)).json()) as any[];
    assert.equal(pagos.length, 1);
    const corpo = pagos[0].corpo;
    assert.equal(corpo.tipo_registro, 'recebimento');
    assert.deepEqual(
      corpo.itens.map((t: any) => [t.dispensa_juros, t.valor_pago]),
      [
        [true, '100.00'],
        [false, (segundo / 100).toFixed(2)],
      ],
    );
    assert.deepEqual(
      corpo.liquidacoes.map((l: any) => [l.tipo_liquidacao, l.valor]),
      [
        ['pix', '100.00'],
        ['efetivo', (dinheiro / 100).toFixed(2)],
        ['troco', '-50.00'],
      ],
    );

    // the releases reach the stand-in tied to the payment
    const daBaixa = async () =>
      ((await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=liberacao`)).json()) as any[]).map((d) => d.json).filter((l) => l.origem?.tabela === 'financeiro_baixa');
    const lista = await esperar(daBaixa, (l) => l.length === 3, 30000, 'liberações enviadas');
    assert.deepEqual(
      lista.map((r: any) => [r.tipo, r.origem.pdv_uuid]).sort(),
      [
        ['dispensarJuros', corpo.pdv_uuid],
        ['pdvCrediarioCliente.imprimirPendencia', corpo.pdv_uuid],
        ['pdvCrediarioCliente.receberCrediario', corpo.pdv_uuid],
      ],
    );

    // the receipt's bytes on the queue: drawer kick and the payment receipt
    await esperar(() => statSync(captura).size - antes, (n) => n > 500, 30000, 'bytes na fila');
    await new Promise((r) => setTimeout(r, 1500));
    const texto = lerEscPos(new Uint8Array(readFileSync(captura).subarray(antes))).join('\n');
    for (const esperado of ['COMPROVANTE DE PAGAMENTO', `Protocolo # ${pagos[0].id}`, 'TÍTULOS LIQUIDADOS', 'CR-1001 - 1/3', 'CR-1001 - 2/3', 'PIX PIX ITAU CENTRO', 'Troco'])
      assert.ok(texto.includes(esperado), `${esperado} no comprovante:\n${texto}`);
    assert.match(texto, /TOTAL PAGO\s+R\$ /);
  });
});
