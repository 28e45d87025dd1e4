// The sale screen against zelvio-pdv --servir and the stand-in ERP with its demo store:
// a sale is made on both layouts (scans by code, by scale label and with a multiplier,
// a quantity change, a removal, customer and receipt tax id, a second tab), the
// terminal is stopped and started again on the same folder, and both sales come back; the
// product search dialog fills its page and sells the chosen row.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, esperarTexto, irPara, digitarEm } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO } from '../apoio/sessao.ts';

type Produto = { id: number; gtin: string | null; descricao: string };

/** GS1 check digit over 12 digits. */
function comDigito(corpo: string): string {
  let soma = 0;
  for (let i = corpo.length - 1, peso = 3; i >= 0; i--, peso = peso === 3 ? 1 : 3) soma += Number(corpo[i]) * peso;
  return corpo + String((10 - (soma % 10)) % 10);
}

// Exact decimals as scaled integers (7 places is enough for every value here).
const ESCALA = 10n ** 8n;
function escalar(v: string | number | null): bigint {
  const t = String(v ?? '0');
  const neg = t.startsWith('-');
  const [i, d = ''] = (neg ? t.slice(1) : t).split('.');
  const n = BigInt(i || '0') * ESCALA + BigInt((d + '00000000').slice(0, 8));
  return neg ? -n : n;
}
function arred2(n: bigint): bigint {
  const passo = ESCALA / 100n;
  const r = n % passo;
  const base = n - r;
  return r * 2n >= passo ? base + passo : base;
}
/** "1234.5" → "R$ 1.234,50" as the screen writes totals. */
function moeda(n: bigint): string {
  const centavos = n / (ESCALA / 100n);
  const s = (centavos < 0n ? -centavos : centavos).toString().padStart(3, '0');
  const inteiro = s.slice(0, -2).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `R$ ${centavos < 0n ? '-' : ''}${inteiro},${s.slice(-2)}`;
}

const CPF_VALIDO = '529.982.247-25';

async function produtos(amb: Ambiente): Promise<{ comuns: Produto[]; balanca: Produto }> {
  const base = `SELECT p.id, p.gtin, p.descricao FROM produtos p
    JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
    JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
    WHERE p.ativo = 1 AND p.permitido_venda = 1 AND p.tipo_produto = 'P' AND coalesce(p.requisitar_referencia, 0) = 0
      AND NOT EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id AND g.ativo = 1)`;
  const comuns = await hostSql(amb, `${base} AND p.balanca = 0 AND p.gtin IS NOT NULL ORDER BY p.id LIMIT 4`);
  const [balanca] = await hostSql(amb, `${base} AND p.balanca = 1 AND p.id <= 99999 ORDER BY p.id LIMIT 1`);
  assert.ok(comuns.length >= 4 && balanca, 'demo store without the products the test needs');
  return { comuns, balanca };
}

async function escanear(p: Page, codigo: string, linhasDepois: number): Promise<void> {
  const campo = p.getByTestId('campo-codigo');
  await digitarEm(campo, codigo);
  await campo.press('Enter');
  await esperarLinhas(p, linhasDepois);
}

async function esperarLinhas(p: Page, n: number): Promise<void> {
  const inicio = Date.now();
  while ((await p.getByTestId('linha').count()) !== n) {
    if (Date.now() - inicio > 15000) throw new Error(`esperava ${n} linhas, há ${await p.getByTestId('linha').count()}`);
    await p.waitForTimeout(50);
  }
}

type Foto = { rotulo: string; cliente: string; cpf: string; linhas: string[][]; total: string };

/** What the screen shows of every tab, tab by tab. */
async function fotografar(p: Page): Promise<Foto[]> {
  const abas = p.getByTestId('aba');
  const n = await abas.count();
  const saida: Foto[] = [];
  for (let i = 0; i < n; i++) {
    await abas.nth(i).click();
    await esperarTexto(p, 'cabecalho-venda', '');
    const linhas: string[][] = [];
    const ls = p.getByTestId('linha');
    for (let j = 0; j < (await ls.count()); j++) {
      const l = ls.nth(j);
      linhas.push([
        (await l.getAttribute('data-sequencia')) ?? '',
        ((await l.getByTestId('linha-descricao').textContent()) ?? '').trim(),
        await l.getByTestId('celula-quantidade').inputValue(),
        ((await l.getByTestId('linha-total').textContent()) ?? '').trim(),
      ]);
    }
    saida.push({
      rotulo: ((await abas.nth(i).textContent()) ?? '').trim(),
      cliente: ((await p.getByTestId('cliente-nome').textContent()) ?? '').trim(),
      cpf: ((await p.getByTestId('cpf-nota').textContent()) ?? '').trim(),
      linhas,
      total: ((await p.getByTestId('total-venda').textContent()) ?? '').trim(),
    });
  }
  return saida;
}

/** Every line total in the database is the exact line arithmetic, and the shown total is their sum. */
async function conferirContas(amb: Ambiente, p: Page): Promise<void> {
  const vendas = await hostSql(amb, "SELECT hibrido_id FROM vendas WHERE status = 'andamento' ORDER BY hibrido_id");
  const abas = p.getByTestId('aba');
  for (let i = 0; i < vendas.length; i++) {
    const itens = await hostSql(amb, 'SELECT quantidade, valor_unitario, sub_desconto, vl_produtos FROM venda_itens WHERE hibrido_venda_id = $1 ORDER BY sequencia', [
      vendas[i].hibrido_id,
    ]);
    let soma = 0n;
    for (const it of itens) {
      const bruto = arred2((escalar(it.quantidade) * escalar(it.valor_unitario)) / ESCALA);
      assert.equal(escalar(it.vl_produtos), bruto - escalar(it.sub_desconto), JSON.stringify(it));
      soma += escalar(it.vl_produtos);
    }
    await abas.nth(i).click();
    await esperarTexto(p, 'total-venda', moeda(soma));
  }
}

async function abrirCaixaLocal(amb: Ambiente): Promise<void> {
  // The register opening is its own screen; here the open register row is put in place as it leaves it.
  await hostSql(
    amb,
    `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
     VALUES ('0b5c4f3e-9d1a-4c6b-8f2e-1a2b3c4d5e6f', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
  );
}

async function irParaVenda(p: Page, rota: '/checkout' | '/balcao'): Promise<void> {
  await p.keyboard.press('F1');
  await esperarRota(p, rota, 15000);
  await p.getByTestId(`tela-venda-${rota === '/checkout' ? 'pdv' : 'balcao'}`).waitFor();
}

describe('sale screen', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let prod: Awaited<ReturnType<typeof produtos>>;

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '300', '--clientes', '30'] });
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    prod = await produtos(amb);
    await abrirCaixaLocal(amb);
  });
  after(async () => {
    await amb?.parar();
  });

  const [cliente] = [{ nome: '' }];

  test('cashier layout: a sale with three scans, edits, customer, receipt CPF and a second tab', async () => {
    const [c] = await hostSql(amb, 'SELECT id, nome FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 1');
    cliente.nome = c.nome;
    await irParaVenda(p, '/checkout');
    await p.getByTestId('tela-ociosa').waitFor();

    // F5: the "Nova operação" asks the receipt tax id; an invalid one is refused
    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-nova-operacao').waitFor();
    await digitarEm(p.getByTestId('nova-operacao-cpf'), '529.982.247-26');
    await p.getByTestId('nova-operacao-ok').click();
    await p.getByText('CPF/CNPJ da nota inválido.').waitFor();
    await digitarEm(p.getByTestId('nova-operacao-cpf'), '');
    await p.getByTestId('nova-operacao-ok').click();
    await p.getByTestId('aba').first().waitFor();
    await esperarTexto(p, 'aba', /^\d{8}::DAV\/NFC-e$/);

    // three scans: a code, "3*" and a scale label (1,234 kg)
    const [a, b] = prod.comuns;
    await escanear(p, a.gtin!, 1);
    await escanear(p, `3*${b.gtin}`, 2);
    const etiqueta = comDigito(`2${String(prod.balanca.id).padStart(5, '0')}001234`);
    await escanear(p, etiqueta, 3);
    assert.equal(await p.getByTestId('celula-quantidade').nth(1).inputValue(), '3');
    assert.equal(await p.getByTestId('celula-quantidade').nth(2).inputValue(), '1,234');

    // a code that finds nothing: the message, the code back in the field, the sale as it was
    await digitarEm(p.getByTestId('campo-codigo'), '99999999999');
    await p.getByTestId('campo-codigo').press('Enter');
    await p.getByText('Produto não encontrado: 99999999999').waitFor();
    assert.equal(await p.getByTestId('campo-codigo').inputValue(), '99999999999');
    await digitarEm(p.getByTestId('campo-codigo'), '');
    await esperarLinhas(p, 3);

    // change a quantity; a bad one is refused and changes nothing
    const q1 = p.getByTestId('celula-quantidade').first();
    await digitarEm(q1, '2');
    await q1.press('Enter');
    await esperarTexto(p, 'total-itens', '6,234');
    await digitarEm(q1, '1,23456');
    await q1.press('Enter');
    await p.getByText('A quantidade aceita no máximo 4 casas decimais.').first().waitFor();
    assert.equal(await q1.inputValue(), '2');

    // F2 removes line 2; the rest is renumbered
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F2');
    await digitarEm(p.getByTestId('campo-sequencia'), '2');
    await p.getByTestId('campo-sequencia').press('Enter');
    await esperarLinhas(p, 2);
    assert.deepEqual(await p.getByTestId('linha').evaluateAll((ls) => ls.map((l) => l.getAttribute('data-sequencia'))), ['1', '2']);

    // F1: the customer; the question about the receipt tax id is answered "no"
    await p.keyboard.press('F1');
    await digitarEm(p.getByTestId('escolha-busca'), cliente.nome.split(' ')[0]);
    await p.getByTestId('escolha-opcao').nth(1).waitFor();
    await p.getByTestId('escolha-busca').press('Enter');
    await esperarTexto(p, 'cliente-nome', cliente.nome);
    // a customer with a valid document brings the question "Informar CPF/CNPJ na nota?"
    const [doc] = await hostSql(amb, 'SELECT cpf_cnpj FROM pessoas WHERE id = $1', [c.id]);
    if (/^\d{11}$|^\d{14}$/.test(doc.cpf_cnpj ?? '')) {
      await p.getByTestId('confirmacao').getByRole('button').first().waitFor();
      await p.keyboard.press('n');
      await p.getByTestId('confirmacao').waitFor({ state: 'detached' });
    }

    // Ctrl+F1: the receipt tax id, refused when invalid, then a valid one
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('Control+F1');
    await digitarEm(p.getByTestId('campo-cpf'), '111.111.111-11');
    await p.getByTestId('campo-cpf').press('Enter');
    await esperarTexto(p, 'erro-dialogo', 'CPF/CNPJ da nota inválido.');
    await digitarEm(p.getByTestId('campo-cpf'), CPF_VALIDO);
    await p.getByTestId('campo-cpf').press('Enter');
    await esperarTexto(p, 'cpf-nota', CPF_VALIDO);
    await esperarTexto(p, 'aba', new RegExp(`::DAV/NFC-e ${cliente.nome.split(' ')[0]}$`));
    await p.getByTestId('dialogo-campos').waitFor({ state: 'detached' });

    // a second tab with one line
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').click();
    await p.waitForFunction(() => document.querySelectorAll('[data-testid="aba"]').length === 2);
    await escanear(p, prod.comuns[2].gtin!, 1);
    await conferirContas(amb, p);

    const antes = await fotografar(p);
    assert.equal(antes.length, 2);
    assert.equal(antes[0].linhas.length, 2);

    // the terminal is stopped and started again on the same folder
    const url = await amb.reiniciarPdv();
    p = await amb.navegador.newPage();
    await p.goto(url);
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    await irParaVenda(p, '/checkout');
    await p.waitForFunction(() => document.querySelectorAll('[data-testid="aba"]').length === 2);
    assert.deepEqual(await fotografar(p), antes);
    await conferirContas(amb, p);
  });

  test('counter layout: the same sale on the grid, with quotes offered and both tabs back after a restart', async () => {
    // the open sales of the cashier test are voided first, through the screen
    await hostSql(amb, "UPDATE pdv SET layout = 'balcao'");
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await irParaVenda(p, '/balcao');
    await p.waitForFunction(() => document.querySelectorAll('[data-testid="aba"]').length === 2);
    while ((await p.getByTestId('aba').count()) > 0) {
      const n = await p.getByTestId('aba').count();
      await p.keyboard.press('F7');
      await digitarEm(p.getByTestId('campo-motivo'), 'teste do balcão encerra');
      await p.getByTestId('dialogo-ok').click();
      await p.waitForFunction((k) => document.querySelectorAll('[data-testid="aba"]').length === k - 1, n);
    }
    assert.deepEqual(await hostSql(amb, 'SELECT count(*) AS n FROM vendas'), [{ n: 0 }]);
    // the voided sales go up to the ERP with their motive
    const inicio = Date.now();
    let inutilizadas: any[] = [];
    while (Date.now() - inicio < 20000) {
      const docs = (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as any[];
      inutilizadas = docs.filter((d) => d.json?.status === 'inutilizada');
      if (inutilizadas.length >= 2) break;
      await p.waitForTimeout(250);
    }
    assert.equal(
      inutilizadas.length,
      2,
      `voided sales not uploaded: ${JSON.stringify(await hostSql(amb, 'SELECT tipo, status, tentativas, ultimo_erro FROM sincronizacao'))}`,
    );
    assert.equal(inutilizadas[0].json.log[0].text, 'teste do balcão encerra');

    // F5 asks the document kind (D = DAV), and no "Nova operação" on the counter
    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-documento').waitFor();
    await p.keyboard.press('d');
    await p.getByTestId('aba').first().waitFor();
    const [a, b, , d] = prod.comuns;
    await escanear(p, a.gtin!, 1);
    await escanear(p, `3*${b.gtin}`, 2);
    await escanear(p, comDigito(`2${String(prod.balanca.id).padStart(5, '0')}000500`), 3);
    // the same product again is refused with its line number
    await digitarEm(p.getByTestId('campo-codigo'), a.gtin!);
    await p.getByTestId('campo-codigo').press('Enter');
    await p.getByText('Este produto já está lançado na linha 1 — altere a quantidade nela.').waitFor();
    await digitarEm(p.getByTestId('campo-codigo'), '');
    await esperarLinhas(p, 3);
    await p.getByTestId('total-icms-st').waitFor();

    const q1 = p.getByTestId('celula-quantidade').first();
    await digitarEm(q1, '4');
    await q1.press('Enter');
    await esperarTexto(p, 'total-itens', '7,5');
    // a price typed as text is refused, the line stays
    const preco = p.getByTestId('celula-final').first();
    const precoAntes = await preco.inputValue();
    await digitarEm(preco, 'doze');
    await preco.press('Enter');
    await p.getByText('Informe um valor maior que zero.').first().waitFor();
    assert.equal(await preco.inputValue(), precoAntes);

    await p.getByTestId('remover-linha').nth(1).click();
    await esperarLinhas(p, 2);

    await p.getByTestId('trocar-cliente').click();
    await digitarEm(p.getByTestId('escolha-busca'), cliente.nome.split(' ')[0]);
    await p.getByTestId('escolha-opcao').nth(1).waitFor();
    await p.getByTestId('escolha-busca').press('Enter');
    await esperarTexto(p, 'cliente-nome', cliente.nome);
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('Control+F1');
    await digitarEm(p.getByTestId('campo-cpf'), '123.456.789-00');
    await p.getByTestId('campo-cpf').press('Enter');
    await esperarTexto(p, 'erro-dialogo', 'CPF/CNPJ da nota inválido.');
    await digitarEm(p.getByTestId('campo-cpf'), CPF_VALIDO);
    await p.getByTestId('campo-cpf').press('Enter');
    await esperarTexto(p, 'cpf-nota', CPF_VALIDO);
    // the header shows the tax id a moment before the dialog has gone; a shortcut pressed
    // while a dialog is still on screen belongs to the dialog
    await p.getByTestId('dialogo-campos').waitFor({ state: 'detached' });

    await p.keyboard.press('F5');
    await p.getByTestId('dialogo-documento').waitFor();
    await p.keyboard.press('o');
    await p.waitForFunction(() => document.querySelectorAll('[data-testid="aba"]').length === 2);
    await esperarTexto(p, 'aba', /^\d{8}::ORC$/, 1);
    await escanear(p, d.gtin!, 1);
    await conferirContas(amb, p);

    const antes = await fotografar(p);
    const url = await amb.reiniciarPdv();
    p = await amb.navegador.newPage();
    await p.goto(url);
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    await irParaVenda(p, '/balcao');
    await p.waitForFunction(() => document.querySelectorAll('[data-testid="aba"]').length === 2);
    assert.deepEqual(await fotografar(p), antes);
    await conferirContas(amb, p);
  });

  test('search dialog (F3): a screenful at once, then the whole page in description order; Enter sells the row', async () => {
    // a piece of description shared by more products than the first screenful
    const [{ armazenamento }] = await hostSql(amb, 'SELECT produtos_armazenamento_id AS armazenamento FROM pdv ORDER BY id DESC LIMIT 1');
    const contar = (texto: string) =>
      hostSql(
        amb,
        `SELECT count(DISTINCT p.id) AS n FROM produtos p
         JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
         JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id
           AND pv.tabela_id = (SELECT tabela_id FROM vendas WHERE status = 'andamento' ORDER BY hibrido_id LIMIT 1)
         WHERE p.ativo = 1 AND p.descricao LIKE $1
           AND (EXISTS (SELECT 1 FROM produtos_estoque es WHERE es.produto_id = p.id AND es.armazenamento_id = $2)
             OR EXISTS (SELECT 1 FROM produtos_estoque_grade eg WHERE eg.produto_id = p.id AND eg.armazenamento_id = $2))`,
        [`%${texto}%`, armazenamento],
      ).then((r) => Number(r[0].n));
    let palavra = '';
    let produtosAchados = 0;
    for (const texto of ['KG', 'G', 'L', 'A']) {
      const n = await contar(texto);
      if (n > produtosAchados) [palavra, produtosAchados] = [texto, n];
    }
    assert.ok(produtosAchados > 50, `demo store without 50 products sharing a piece of description (${produtosAchados})`);

    const linhasAntes = await p.getByTestId('linha').count();
    await p.keyboard.press('F3');
    await digitarEm(p.getByTestId('busca-descricao'), palavra.toLowerCase());
    // the list of the typed text (the one before it, of the empty search, may still be on screen)
    const lerDescricoes = () => p.getByTestId('busca-linha').evaluateAll((ls) => ls.map((l) => (l.children[1]?.textContent ?? '').replace(/[●◆]/g, '').trim()));
    const descricoes = await esperar(
      lerDescricoes,
      (ds) => ds.length >= produtosAchados && ds.every((d) => d.toUpperCase().includes(palavra)),
      15000,
      `${produtosAchados}+ linhas com "${palavra}"`,
    );
    assert.ok(descricoes.every((d) => d.toUpperCase().includes(palavra)), descricoes.join(' | '));
    assert.deepEqual(descricoes, [...descricoes].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
    await p.getByTestId('busca-descricao').press('Enter');
    await esperarLinhas(p, linhasAntes + 1);
    assert.ok(((await p.getByTestId('linha').last().getByTestId('linha-descricao').textContent()) ?? '').includes(descricoes[0].slice(0, 12)));
  });
});
