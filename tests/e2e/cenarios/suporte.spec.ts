// Support tools against zelvio-pdv --servir and the stand-in ERP: the log screen lists
// today's files, finds a line and sends the day zipped to the stand-in, which stores a zip
// whose MD5 matches; the SQL console refuses a wrong support password, runs a select
// after the right one, and asks again once closed.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, hoje, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, esperarTexto } from '../apoio/pagina.ts';
import { paginaLogada } from '../apoio/sessao.ts';

const md5 = (b: Buffer) => createHash('md5').update(b).digest('hex');
const exibida = (dia: string) => dia.split('-').reverse().join('/');

describe('support tools', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  const errosDoConsole: string[] = [];
  afterEach(() => assert.deepEqual(errosDoConsole.splice(0), []));

  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '30', '--clientes', '5'] });
    p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
    p.on('console', (m) => m.type() === 'error' && errosDoConsole.push(m.text()));
    p.on('pageerror', (e) => errosDoConsole.push(e.message));
  });
  after(async () => {
    await amb?.parar();
  });

  test('the log screen lists today, finds a line with its text highlighted and sends the day to support', async () => {
    await p.getByTestId('menu-usuario').click();
    await p.getByTestId('menu-logs').click();
    await esperarRota(p, '/logs');
    await p.getByTestId('log-dia').first().waitFor({ timeout: 20000 });
    await esperarTexto(p, 'log-dia-data', exibida(hoje()));
    await p.getByTestId('logs-escolha').getByText('Escolha um arquivo à esquerda para ler.').waitFor();

    // today is open: its files are listed, and one is read with the keyboard
    const arquivo = p.getByTestId('log-arquivo').filter({ hasText: 'inicializacao.log' });
    await arquivo.focus();
    await p.keyboard.press('Enter');
    await esperarTexto(p, 'log-cabecalho', `${exibida(hoje())} · inicializacao.log`);
    await p.getByTestId('log-texto').waitFor();

    // a context written at start, searched in upper case
    const contexto = amb.lerLog('inicializacao').split('\n')[0].split(' | ')[2];
    assert.ok(contexto, 'o log de inicialização tem linhas');
    await p.getByTestId('log-busca').focus();
    await p.keyboard.type(contexto.toUpperCase());
    const linhas = p.getByTestId('log-linha');
    await linhas.first().waitFor();
    for (const l of await linhas.allTextContents()) assert.ok(l.toLowerCase().includes(contexto.toLowerCase()), l);
    assert.equal((await linhas.first().locator('mark').first().textContent())?.toLowerCase(), contexto.toLowerCase());
    await p.keyboard.type('§nada§');
    await p.getByTestId('log-sem-linhas').getByText('Nenhuma linha com o texto buscado.').waitFor();

    // the day goes to support
    await p.getByTestId('log-dia-enviar').first().focus();
    await p.keyboard.press('Enter');
    const pergunta = p.getByTestId('confirmacao');
    await pergunta.getByText(`Enviar os logs de ${exibida(hoje())} ao suporte?`).waitFor();
    await p.keyboard.press('s');
    const aviso = p.getByText(new RegExp(`^Logs de ${exibida(hoje())} enviados ao suporte \\(nº \\d+\\)\\.$`));
    await aviso.waitFor({ timeout: 30000 });

    const pasta = join(amb.pasta, 'erp', 'logs-recebidos', '1');
    const [nome] = await esperar(() => (existsSync(pasta) ? readdirSync(pasta) : []), (l) => l.length === 1, 10000, 'zip recebido');
    const m = /^(\d{4}-\d{2}-\d{2})-([0-9a-f]{32})\.zip$/.exec(nome);
    assert.ok(m, nome);
    assert.equal(m[1], hoje());
    const zip = readFileSync(join(pasta, nome));
    assert.equal(md5(zip), m[2]);
    assert.equal(zip.readUInt32LE(0), 0x04034b50);
    assert.ok(zip.includes(Buffer.from(`${hoje()}/inicializacao.log`)));
    assert.match(amb.lerLog('eventos'), new RegExp(`logs/envio \\| pasta ${hoje()} enviada ao suporte \\(nº \\d+\\)`));
  });

  test('the SQL console refuses a wrong password, runs a select after the right one and asks again once closed', async () => {
    await p.goto(amb.url + '#/');
    await p.getByTestId('casa').waitFor({ timeout: 30000 });

    await p.keyboard.press('Control+Shift+F12');
    const senha = p.getByTestId('sql-senha');
    await senha.waitFor();
    await p.getByText('Console SQL — Suporte').waitFor();
    await p.getByText('Acesso restrito. Informe a senha de suporte.').waitFor();
    assert.equal(await senha.evaluate((el) => el === document.activeElement), true);
    await p.keyboard.type('errada');
    await p.keyboard.press('Enter');
    await p.getByText('Senha incorreta.').waitFor();
    // typing again clears the message
    await p.keyboard.press('Backspace');
    await p.getByText('Senha incorreta.').waitFor({ state: 'detached' });
    await p.keyboard.press('Control+a');
    await p.keyboard.type('suporte-e2e');
    await p.keyboard.press('Enter');

    const editor = p.getByTestId('sql-editor');
    await editor.waitFor();
    assert.equal(await editor.evaluate((el) => el === document.activeElement), true);
    await p.keyboard.type('  select apelido, layout, tef_id from pdv');
    await p.keyboard.press('Control+Enter');
    await esperarTexto(p, 'sql-rodape', '1 linha(s) · duplo clique abre a linha inteira');
    await esperarTexto(p, 'sql-linha', 'CAIXA 01');

    await p.keyboard.press('Control+a');
    await p.keyboard.type('select * from tabela_que_nao_existe');
    await p.keyboard.press('Control+Enter');
    await esperarTexto(p, 'sql-erro', 'no such table');

    // a DELETE without WHERE asks first, with the warning; "no" leaves the rows alone
    await p.keyboard.press('Control+a');
    await p.keyboard.type('delete from pdv');
    await p.keyboard.press('Control+Enter');
    const pergunta = p.getByTestId('confirmacao');
    await pergunta.getByText('Executar mesmo assim?').waitFor();
    await pergunta.getByText('Sem WHERE — vai afetar TODAS as linhas da tabela!').waitFor();
    await p.keyboard.press('n');
    await pergunta.waitFor({ state: 'detached' });

    await editor.focus();
    await p.keyboard.press('Control+a');
    await p.keyboard.type('update pdv set apelido = apelido where id = 1');
    await p.keyboard.press('Control+Enter');
    await pergunta.getByText('Executar mesmo assim?').waitFor();
    assert.equal(await pergunta.getByTestId('sql-sem-where').count(), 0);
    await p.keyboard.press('s');
    await esperarTexto(p, 'sql-afetadas', '1 linha(s) afetada(s).');

    // closed and opened again from the user menu: the password is asked again
    await editor.focus();
    await p.keyboard.press('Escape');
    await p.getByTestId('sql-console').waitFor({ state: 'detached' });
    await p.getByTestId('menu-usuario').click();
    await p.getByTestId('menu-sql').click();
    await p.getByTestId('sql-senha').waitFor();
    assert.equal(await p.getByTestId('sql-editor').count(), 0);
  });
});
