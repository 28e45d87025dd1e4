// Customers against zelvio-pdv --servir and the stand-in ERP: the sale's chooser finds a
// customer by phone digits in the middle of the number and by a CPF fragment; the quick
// registration from the sale puts the new customer on the sale, which is finished for
// them; the customer form refuses a phone with a wrong area code, changes the credit
// limit and saves; a document already registered shows its registrations; the agenda,
// the working hours and the interest queue show the stand-in's data.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { fecharEmDinheiro, responderSeAparecer } from '../apoio/fechamento.ts';
import { digitarEm, esperar, esperarRota, esperarTexto, irPara } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO, produtosVendaveis } from '../apoio/sessao.ts';

const formatarCpf = (d: string) => `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`;

describe('customers', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  let gtin: string;
  let novoId = 0;
  const errosDoConsole: string[] = [];

  const documentos = async () => (await (await fetch(`${amb.erpUrl}/admin/documentos?tipo=venda`)).json()) as Array<{ json: any }>;

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '200', '--clientes', '60'] });
    p = await amb.novaPagina();
    p.on('console', (m) => {
      if (m.type() !== 'error') return;
      const url = m.location().url;
      // An answer the screens expect: a customer without a credit file answers 400 to the
      // closing panel's credit look-up.
      if (/Failed to load resource/.test(m.text()) && /\/credit-situation$/.test(url)) return;
      errosDoConsole.push(`${m.text()} (${url})`);
    });
    p.on('pageerror', (e) => errosDoConsole.push(String(e)));
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 60000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    const [prod] = await produtosVendaveis(amb, { limite: 1 });
    assert.ok(prod, 'demo store without a product to sell');
    gtin = prod.gtin;
    // The register is opened by its own screen; here its row is put in place as that leaves it.
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('4c1d7e2a-5b3f-4e8a-9c6d-2f1e0a9b8c7d', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
  });
  after(async () => {
    await amb?.parar();
  });

  async function irParaVenda() {
    await irPara(p, '/');
    await p.getByTestId('casa').waitFor();
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
    if ((await p.getByTestId('aba').count()) === 0) {
      await p.keyboard.press('F5');
      await p.getByTestId('nova-operacao-ok').click();
      await p.getByTestId('aba').first().waitFor();
    }
  }

  /** Opens the customer chooser (F1) and types the term key by key. */
  async function buscarNoEscolhedor(termo: string) {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('F1');
    // Type once the cursor is in the search field, as a person would.
    await p.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'escolha-busca');
    await p.keyboard.type(termo);
  }
  const opcoes = () => p.getByTestId('escolha-opcao').allTextContents();

  /** Answers "no" to a confirmation when one shows up within a moment. */
  const naoSeAparecer = (ms = 3000) => responderSeAparecer(p, 'n', ms);

  test('the chooser finds a customer by phone digits in the middle of the number and by a CPF fragment', async () => {
    const [c] = await hostSql(
      amb,
      `SELECT p.id, p.nome, p.cpf_cnpj, f.numero FROM pessoas p JOIN pessoas_fone f ON f.pessoa_id = p.id
       WHERE p.ativo = 1 AND p.cliente = 1 AND p.colaborador = 0 AND p.id > 1 AND length(p.cpf_cnpj) = 11 ORDER BY p.id LIMIT 1`,
    );
    assert.ok(c, 'demo store without a customer with CPF and phone');
    await irParaVenda();
    // Digits 3 to 9 of the phone: past the area code, before the end.
    await buscarNoEscolhedor(String(c.numero).slice(3, 9));
    await esperar(opcoes, (o) => o.some((x) => x.includes(c.nome)), 10000, 'cliente pelo telefone');
    await p.keyboard.press('Escape');
    await p.getByTestId('dialogo-escolha').waitFor({ state: 'detached' });

    // A fragment of the CPF as it is written, dots and dash included.
    const fragmento = formatarCpf(c.cpf_cnpj).slice(4, 11);
    await buscarNoEscolhedor(fragmento);
    await esperar(opcoes, (o) => o.some((x) => x.includes(c.nome)), 10000, 'cliente pelo CPF');
    const o = await opcoes();
    for (let i = 1; i < o.findIndex((x) => x.includes(c.nome)); i++) await p.keyboard.press('ArrowDown');
    await p.keyboard.press('Enter');
    await esperarTexto(p, 'cliente-nome', c.nome);
    await naoSeAparecer();
  });

  test('the quick registration from the sale sets the new customer, and the sale is finished for them', async () => {
    const antes = (await documentos()).length;
    await irParaVenda();
    await buscarNoEscolhedor('41 98877-6655');
    await p.keyboard.press('F2');
    const assistente = p.getByTestId('novo-cliente');
    await assistente.waitFor();
    await esperarTexto(p, 'novo-cliente-etapa', 'Etapa 1 de 4');
    // The typed phone came along; a name without surname is refused.
    assert.equal(await p.getByTestId('novo-cliente-fone').inputValue(), '41 98877-6655');
    await p.keyboard.press('Enter');
    await p.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'novo-cliente-nome');
    await p.keyboard.type('Helena');
    await p.keyboard.press('Enter');
    await esperarTexto(p, 'novo-cliente-erro', 'Informe nome e sobrenome.');
    await p.keyboard.type(' Duarte Prado');
    await p.keyboard.press('Enter');
    await esperarTexto(p, 'novo-cliente-etapa', 'Etapa 3 de 4');
    await p.keyboard.press('f');
    await esperarTexto(p, 'novo-cliente-etapa', 'Etapa 4 de 4');
    await assistente.getByText('O cliente sem documento é o caso comum').waitFor();
    await p.keyboard.press('n');
    await assistente.waitFor({ state: 'detached', timeout: 15000 });
    await esperarTexto(p, 'cliente-nome', 'HELENA DUARTE PRADO');
    await naoSeAparecer(1500);

    const [local] = await hostSql(amb, "SELECT p.id, p.sexo, f.numero FROM pessoas p JOIN pessoas_fone f ON f.pessoa_id = p.id WHERE p.nome = 'HELENA DUARTE PRADO'");
    assert.ok(local, 'the new customer is in the local tables at once');
    assert.equal(local.numero, '41988776655');
    assert.equal(local.sexo, 'F');
    novoId = local.id;

    await digitarEm(p.getByTestId('campo-codigo'), gtin);
    await p.keyboard.press('Enter');
    await esperar(() => p.getByTestId('linha').count(), (n) => n === 1, 15000, 'linha');
    await fecharEmDinheiro(p);
    const docs = await esperar(documentos, (d) => d.length > antes, 45000, 'documento no ERP');
    assert.equal(docs[docs.length - 1].json.cliente_id, novoId);
  });

  test('the form refuses a second phone with a wrong area code, changes the credit limit and saves', async () => {
    assert.ok(novoId, 'needs the customer of the previous test');
    await irPara(p, `/pessoas/${novoId}`);
    await p.getByTestId('tela-pessoa').waitFor();
    await p.getByTestId('campo-nome').waitFor();
    assert.equal(await p.getByTestId('campo-nome').inputValue(), 'HELENA DUARTE PRADO');

    await p.getByTestId('aba-pessoa-contatos').click();
    await p.getByTestId('adicionar-fone').click();
    await p.getByTestId('campo-fone').nth(1).focus();
    await p.keyboard.type('20987654321');
    await p.keyboard.press('Tab');
    await p.getByText('DDD inválido.').waitFor();
    await p.keyboard.press('F6');
    await esperarTexto(p, 'erro-formulario', 'Há telefone inválido — confira o DDD e se é fixo ou celular.');
    assert.equal(await p.getByTestId('aba-pessoa-contatos').getAttribute('aria-selected'), 'true');

    await p.getByTestId('campo-fone').nth(1).focus();
    await p.keyboard.press('Control+a');
    await p.keyboard.type('(41) 3322-1100');

    await p.getByTestId('aba-pessoa-dados').click();
    await p.getByTestId('abrir-limite').click();
    const limite = p.getByTestId('dialogo-limite');
    await limite.waitFor();
    await esperarTexto(p, 'limite-atual', 'R$ 0,00');
    await p.keyboard.type('1500');
    await p.keyboard.press('Tab');
    await p.keyboard.type('cliente pediu');
    await limite.getByText('Faltam 2 caractere(s) e 1 palavra(s)').waitFor();
    await p.keyboard.type(' aumento do limite');
    await p.getByTestId('limite-salvar').click();
    await p.getByText('Limite atualizado com sucesso.').waitFor();
    await limite.waitFor({ state: 'detached' });

    await p.keyboard.press('F6');
    await p.getByText('Cliente salvo.').waitFor();
    await p.getByTestId('aba-pessoa-contatos').click();
    assert.deepEqual(await p.getByTestId('campo-fone').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value)), ['41988776655', '4133221100']);
    await p.getByTestId('aba-pessoa-log').click();
    await p.getByTestId('entrada-log').filter({ hasText: 'editou limite de crédito' }).filter({ hasText: 'cliente pediu aumento do limite' }).waitFor();
    await p.getByTestId('entrada-log').filter({ hasText: 'editou cliente' }).first().waitFor();
  });

  test('a document already registered shows its registrations; the default customer is read-only', async () => {
    const [c] = await hostSql(amb, 'SELECT id, nome, cpf_cnpj FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND length(cpf_cnpj) = 11 AND id > 1 ORDER BY id DESC LIMIT 1');
    await irPara(p, '/pessoas/novo');
    await p.getByTestId('tela-pessoa').waitFor();
    await p.getByTestId('campo-cpf_cnpj').focus();
    await p.keyboard.type(formatarCpf(c.cpf_cnpj));
    await p.keyboard.press('Tab');
    const dialogo = p.getByTestId('dialogo-duplicados');
    await dialogo.getByText('Escolha um cadastro para usá-lo, ou grave o novo mesmo assim (outra unidade do mesmo cliente).').waitFor();
    await dialogo.getByTestId('duplicado').filter({ hasText: `#${c.id} ${c.nome}` }).waitFor();
    await dialogo.getByText('Cadastrar mesmo assim').waitFor();
    // The first registration has the focus: Enter opens it.
    await p.keyboard.press('Enter');
    await esperarRota(p, `/pessoas/${c.id}`);
    await esperar(() => p.getByTestId('campo-nome').inputValue(), (v) => v === c.nome, 10000, 'cadastro escolhido');

    await irPara(p, '/pessoas/1');
    await p.getByTestId('aviso-consumidor').waitFor();
    assert.equal(await p.getByTestId('campo-nome').isDisabled(), true);
    assert.equal(await p.getByTestId('pessoa-salvar').count(), 0);
  });

  test("the agenda, the working hours and the interest queue show the stand-in's data", async () => {
    await irPara(p, '/agenda');
    await p.getByTestId('tela-agenda').waitFor();
    await p.getByTestId('compromisso').filter({ hasText: 'Apresentar a coleção de verão' }).waitFor();
    await p.getByTestId('compromisso').filter({ hasText: 'Prova do vestido de festa' }).waitFor();
    assert.ok((await p.getByTestId('slot').count()) > 0);

    await irPara(p, '/expediente');
    await p.getByTestId('tela-expediente').waitFor();
    assert.equal(await p.getByTestId('dia-0').getByTestId('periodo-inicio').first().inputValue(), '08:00');
    await p.getByTestId('dia-6').getByText('Sem expediente').waitFor();

    await irPara(p, '/interesses');
    await p.getByTestId('lista-interesses').waitFor();
    assert.ok((await p.getByTestId('interesse').count()) >= 3);
    await p.getByTestId('interesse').first().getByText('Vendedor: MARCOS').waitFor();
  });

  test("a title from the customer's history opens with its statement, settlements and a settlement's receipt", async () => {
    // The stand-in seeds the titles of its first customers: the first has a paid instalment
    // (after a reversed settlement), the second an overdue instalment partly paid.
    const [primeiro, segundo] = await hostSql(amb, 'SELECT id FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 ORDER BY id LIMIT 2');
    const focarEApertar = async (testid: string, tecla = 'Enter') => {
      await p.getByTestId(testid).first().focus();
      await p.keyboard.press(tecla);
    };
    const abrirTitulo = async (pessoa: number, aba: 'pagos' | 'abertos') => {
      await irPara(p, `/pessoas/${pessoa}`);
      await p.getByTestId('tela-pessoa').waitFor();
      await focarEApertar('aba-pessoa-historico');
      await focarEApertar(`historico-${aba}`);
      await p.getByText('Enter ou duplo clique abre o título.').waitFor();
      await focarEApertar('linha-historico');
      await p.getByTestId('detalhe-titulo').waitFor();
      // The first tab has the focus.
      await p.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'titulo-aba-dados');
    };

    await abrirTitulo(primeiro.id, 'pagos');
    await esperarTexto(p, 'titulo-estado', 'Liquidado');
    assert.equal(await p.getByTestId('titulo-prazo').count(), 0);
    await esperarTexto(p, 'titulo-obs', 'Parcela combinada no balcão.');
    await p.keyboard.press('ArrowRight');
    await p.getByTestId('titulo-extrato').waitFor();
    // The reversed settlement stays hidden until asked for.
    assert.equal(await p.getByTestId('movimento').count(), 1);
    await esperarTexto(p, 'extrato-saldo-devedor', 'R$ 0,00');
    await focarEApertar('ver-estornadas', 'Space');
    await esperar(() => p.getByTestId('movimento').count(), (n) => n === 2, 5000, 'baixa estornada');
    await p.locator('[data-testid="movimento"][data-estornada="true"]').getByText('ESTORNADA').waitFor();
    await esperarTexto(p, 'extrato-saldo-devedor', 'R$ 0,00');

    await focarEApertar('titulo-aba-anexos');
    await p.getByTestId('anexo').filter({ hasText: 'contrato-crediario.pdf' }).waitFor();
    await focarEApertar('titulo-aba-baixas');
    assert.equal(await p.getByTestId('baixa').count(), 2);
    const ativa = p.getByTestId('baixa').filter({ hasText: 'Ativa' });
    await ativa.getByTestId('visualizar-baixa').focus();
    await p.keyboard.press('Enter');
    const detalhe = p.getByTestId('detalhe-baixa');
    await detalhe.getByTestId('baixa-forma').filter({ hasText: 'PIX BANCO DO BRASIL' }).waitFor();
    await esperarTexto(p, 'baixa-situacao', 'Ativa');
    assert.equal(await detalhe.getByTestId('baixa-titulo').count(), 1);
    await detalhe.getByTestId('anexo').filter({ hasText: 'comprovante-pix.pdf' }).waitFor();
    // No receipt printer here: the receipt comes from the server in the model chosen.
    await p.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'baixa-imprimir');
    await p.keyboard.press('Enter');
    await p.getByText('Escolha como o comprovante desta baixa sai.').waitFor();
    await p.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'modelo-a4');
    await p.keyboard.press('Tab');
    await p.keyboard.press('Enter');
    const visor = p.getByTestId('visualizar-pdf');
    await visor.getByText('Recebimento').waitFor();
    await p.keyboard.press('Escape');
    await visor.waitFor({ state: 'detached' });
    await p.keyboard.press('Escape');
    await detalhe.waitFor({ state: 'detached' });
    await p.keyboard.press('Escape');
    await p.getByTestId('detalhe-titulo').waitFor({ state: 'detached' });

    await abrirTitulo(segundo.id, 'abertos');
    await esperarTexto(p, 'titulo-estado', 'Parcial');
    await esperarTexto(p, 'titulo-prazo', 'vencido há 12 dias');
    await p.keyboard.press('ArrowRight');
    await esperarTexto(p, 'extrato-total-pago', 'R$ 20,00');
    await esperarTexto(p, 'extrato-saldo-devedor', 'R$ 47,85');
    await p.getByTestId('extrato-aviso-saldo').getByText('O saldo devedor não inclui correção nem juros até a data de um novo pagamento.').waitFor();
    await p.keyboard.press('Escape');
    await p.getByTestId('detalhe-titulo').waitFor({ state: 'detached' });
  });

  test('no console errors along the way', () => {
    assert.deepEqual(errosDoConsole, []);
  });
});
