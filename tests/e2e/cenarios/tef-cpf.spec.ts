// The receipt tax id typed by the customer on the PIN pad, through the stand-in TEF client
// (standins/tef) on a loopback address of its own at the TEF port, with TEF_HOST in
// conf.ini pointing at it and the demo terminal's TEF registration active. Ctrl+F1 →
// PIN pad fills the sale's CPF; a CPF that fails the check is refused like a typed one;
// a cancel on the PIN pad shows why and leaves typing available.
import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, esperarLinha, iniciarAmbiente, pararProcesso, RAIZ, type Ambiente } from '../apoio/ambiente.ts';
import { esperar, esperarRota, esperarTexto, digitarEm } from '../apoio/pagina.ts';
import { entrarNoPdv, hostSql, registrarTerminal, TOKEN_DEMO } from '../apoio/sessao.ts';

const ENDERECO_TEF = '127.0.0.23';
const TSX = join(RAIZ, 'tests', 'e2e', 'node_modules', '.bin', 'tsx');
const MAIN_TEF = join(RAIZ, 'standins', 'tef', 'src', 'main.ts');

type EventoTef = { recebido?: Record<string, string>; falha?: string };

async function iniciarTef(roteiro: string): Promise<{ eventos: EventoTef[]; parar(): Promise<void> }> {
  const p: ChildProcess = spawn(TSX, [MAIN_TEF, '--endereco', ENDERECO_TEF, '--roteiro', roteiro, '--diario'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const eventos: EventoTef[] = [];
  createInterface({ input: p.stdout! }).on('line', (l) => {
    if (l.startsWith('{')) eventos.push(JSON.parse(l) as EventoTef);
  });
  await esperarLinha(p, /^TEF /, 'TEF substituto', 30000);
  return { eventos, parar: () => pararProcesso(p) };
}

describe('receipt CPF on the PIN pad', { skip: (!erpDisponivel() || !existsSync(TSX)) && 'stand-in ERP or e2e tsx not installed' }, () => {
  let amb: Ambiente;
  let tef: Awaited<ReturnType<typeof iniciarTef>>;
  let p: Page;
  let pasta: string;
  let roteiro: string;
  const roteirizar = (r: object) => writeFileSync(roteiro, JSON.stringify(r));
  const vendaAberta = async () => (await hostSql(amb, "SELECT cpf FROM vendas WHERE status = 'andamento' ORDER BY hibrido_id DESC LIMIT 1"))[0];

  before(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'zelvio-tef-'));
    roteiro = join(pasta, 'roteiro.json');
    roteirizar({ coleta: 'digitar', dado: '52998224725', demoraMs: 800 });
    tef = await iniciarTef(roteiro);
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '50', '--clientes', '10'] });
    writeFileSync(join(amb.pasta, 'conf.ini'), `TEF_HOST=${ENDERECO_TEF}\n`);
    p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').or(p.getByTestId('formulario-login')).waitFor({ timeout: 90000 });
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
    await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    // the login checks the TEF client in a session of its own; the cases start after it
    await esperar(() => tef.eventos.some((e) => e.recebido?.servico === 'finalizar'), (ok) => ok, 30000, 'teste do client no login');
    tef.eventos.length = 0;
    // the demo terminal's record comes down with its TEF registration active
    const [pdv] = await hostSql(amb, 'SELECT tef_id, tef FROM pdv');
    assert.equal(Number(pdv.tef_id), 1);
    assert.equal(JSON.parse(pdv.tef).status, 'ativo');
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('6f1c2b7a-3e4d-4a5b-9c8d-7e6f5a4b3c2d', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await p.getByTestId('tela-venda-pdv').waitFor();
    await p.keyboard.press('F5');
    await p.getByTestId('nova-operacao-ok').click();
    await p.getByTestId('aba').first().waitFor();
  });
  after(async () => {
    try {
      await amb?.parar();
    } finally {
      await tef?.parar();
      if (pasta) rmSync(pasta, { recursive: true, force: true });
    }
  });

  async function abrirCpf(): Promise<void> {
    await p.getByTestId('campo-codigo').focus();
    await p.keyboard.press('Control+F1');
    await p.getByTestId('campo-cpf').waitFor();
  }

  test('Ctrl+F1 → PIN pad: the customer types and the sale gets the CPF', async () => {
    await abrirCpf();
    await p.getByTestId('cpf-pinpad').click();
    await esperarTexto(p, 'cpf-pinpad-esperando', 'Cliente digitando o CPF no pinpad…', 0, 20000);
    await p.getByTestId('dialogo-campos').waitFor({ state: 'detached', timeout: 20000 });
    await esperarTexto(p, 'cpf-nota', '529.982.247-25', 0, 20000);
    assert.equal((await vendaAberta()).cpf, '52998224725');
    const recebidos = tef.eventos.filter((e) => e.recebido).map((e) => e.recebido!);
    assert.deepEqual(
      recebidos.map((r) => r.servico ?? 'coleta'),
      ['iniciar', 'coletar', 'coleta', 'finalizar'],
    );
    assert.equal(recebidos[1].mensagem, '7;0;;60');
    assert.equal(recebidos[1].coleta_pinpad_formato, '1');
    // the customer's CPF is logged as its length only
    const log = amb.lerLog('tef');
    assert.match(log, /coletar/);
    assert.doesNotMatch(log, /52998224725/);
  });

  test('a CPF from the PIN pad that fails the check is refused like a typed one', async () => {
    roteirizar({ coleta: 'digitar', dado: '11111111111', demoraMs: 100 });
    await abrirCpf();
    await p.getByTestId('cpf-pinpad').click();
    await esperarTexto(p, 'erro-dialogo', 'CPF/CNPJ da nota inválido.', 0, 20000);
    assert.equal(await p.getByTestId('campo-cpf').inputValue(), '11111111111');
    assert.equal((await vendaAberta()).cpf, '52998224725');
    await p.keyboard.press('Escape');
    await p.getByTestId('dialogo-campos').waitFor({ state: 'detached' });
  });

  test('the customer cancels on the PIN pad: the reason is shown and typing still works', async () => {
    roteirizar({ coleta: 'cancelar', demoraMs: 300 });
    await abrirCpf();
    await p.getByTestId('cpf-pinpad').click();
    await esperarTexto(p, 'cpf-pinpad-falhou', 'O pinpad não trouxe o CPF (Cancelada pelo cliente) — digite aqui.', 0, 20000);
    await digitarEm(p.getByTestId('campo-cpf'), '111.444.777-35');
    await p.getByTestId('campo-cpf').press('Enter');
    await p.getByTestId('dialogo-campos').waitFor({ state: 'detached' });
    await esperarTexto(p, 'cpf-nota', '111.444.777-35', 0, 20000);
    assert.equal((await vendaAberta()).cpf, '11144477735');
    assert.deepEqual(tef.eventos.filter((e) => e.falha), []);
  });
});
