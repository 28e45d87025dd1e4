// Finishing a 100-line sale in the page itself: Chromium against zelvio-pdv in serve mode
// and the stand-in ERP's demo store. Each round opens a sale, scans 100 distinct products,
// opens the closing panel (F6), launches three payments (PIX, cash, cash with change) and
// finishes. The page times the finish: the click on "finalizar" → "Venda finalizada." in
// the document (the atomic group committed and the panel told so). Its floor, measured in
// the same run: the statements of that atomic group, as the page sent them, run by SQLite
// alone in one transaction on a copy of the database taken just before the click.
//
//   standins/erp/node_modules/.bin/tsx bench/fechamento/app-fechamento.ts [rounds=12]
//
// Figures are printed, never checked. BENCH_LINHA_DO_TEMPO=1 prints the last finish's
// bridge calls with their times; BENCH_PERFIL=1 where the page's time went in each finish;
// BENCH_TRACO=1 the main thread's work by kind (script, style, layout, paint…) in each finish.
import type { Page } from 'playwright-core';
import { iniciarAmbiente, type Ambiente } from '../../tests/e2e/apoio/ambiente.ts';
import { esperarRota } from '../../tests/e2e/apoio/pagina.ts';
import { entrarNoPdv, hostSql, paginaLogada, produtosVendaveis } from '../../tests/e2e/apoio/sessao.ts';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cronometroNaPagina, esperarMedidas, medidasDaPagina, percentis, quantil, resumirPerfil, resumirTraco } from '../tempos';
import { instrucoesDoGrupo, medirPiso } from './piso';

const RODADAS = Number(process.argv[2] ?? 12);
const LINHAS = 100;

function centavos(texto: string): bigint {
  const t = texto.replace(/[^\d,-]/g, '').replace(',', '.');
  const [i, d = ''] = t.split('.');
  return BigInt(i || '0') * 100n + BigInt((d + '00').slice(0, 2));
}
const digitado = (c: bigint) => `${c / 100n},${String(c % 100n).padStart(2, '0')}`;

async function semPergunta(p: Page, ms: number): Promise<void> {
  const pergunta = p.getByTestId('confirmacao');
  if (await pergunta.waitFor({ state: 'attached', timeout: ms }).then(() => true, () => false)) {
    await pergunta.getByRole('button').first().waitFor();
    await p.keyboard.press('n');
    await pergunta.waitFor({ state: 'detached' });
  }
}

async function lancar(p: Page, opcao: string, valor: bigint, antes?: (painel: ReturnType<Page['getByTestId']>) => Promise<void>) {
  await p.getByTestId(`opcao-${opcao}`).click();
  const painel = p.getByTestId('painel-fechamento');
  await painel.getByTestId('fechamento-lancar').waitFor();
  if (antes) await antes(painel);
  const campo = painel.getByTestId('campo-valor');
  await campo.click();
  await campo.fill('');
  await campo.fill(digitado(valor));
  await painel.getByTestId('fechamento-lancar').click();
}

async function main(): Promise<void> {
  let amb: Ambiente | undefined;
  try {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '400', '--clientes', '10'] });
    const p = await paginaLogada(amb, 'admin@zelvio.demo', 'admin123');
    const codigos = (
      await produtosVendaveis(amb, { limite: LINHAS, precoMinimo: 1 })
    ).map((x) => String(x.gtin));
    if (codigos.length < LINHAS) throw new Error(`a loja só tem ${codigos.length} produtos para vender`);
    await hostSql(amb, 'UPDATE parametros_venda SET venda_sem_estoque = 1');
    await hostSql(
      amb,
      `INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status)
       VALUES ('5e7d0c2a-1b3f-4d5e-8a9b-0c1d2e3f4a5b', 1, 1, 1, '2026-03-10T08:00:00Z', '100', 0, 'A')`,
    );
    await p.reload();
    await p.getByTestId('casa').or(p.getByTestId('formulario-login')).waitFor({ timeout: 120000 });
    if (await p.getByTestId('formulario-login').isVisible()) await entrarNoPdv(p, 'admin@zelvio.demo', 'admin123');
    await p.keyboard.press('F1');
    await esperarRota(p, '/checkout', 15000);
    await cronometroNaPagina(p, { clique: 'fechamento-finalizar' }, { texto: 'Venda finalizada.' });
    const [{ journal_mode: diario }] = await hostSql(amb, 'SELECT * FROM pragma_journal_mode');
    const [{ synchronous: sincronia }] = await hostSql(amb, 'SELECT * FROM pragma_synchronous');
    const pasta = mkdtempSync(join(tmpdir(), 'zelvio-bench-piso-'));
    const copias: string[] = [];

    const campo = p.getByTestId('campo-codigo');
    for (let r = 0; r < RODADAS; r++) {
      await p.getByTestId('tela-ociosa').waitFor({ timeout: 30000 });
      await p.keyboard.press('F5');
      await p.getByTestId('nova-operacao-ok').click();
      await p.getByTestId('aba').first().waitFor();
      for (let i = 0; i < codigos.length; i++) {
        await campo.fill(codigos[i]);
        await campo.press('Enter');
        await p.waitForFunction((n) => document.querySelectorAll('[data-testid="linha"]').length >= n, i + 1, { timeout: 30000 });
      }
      await campo.focus();
      await p.keyboard.press('F6');
      await p.getByTestId('total-a-pagar').waitFor({ timeout: 30000 });
      await semPergunta(p, 5000);
      const total = centavos((await p.getByTestId('total-a-pagar').textContent()) ?? '');
      await lancar(p, 'pix', 1000n, (painel) => painel.getByLabel('PIX ITAU CENTRO').check());
      await lancar(p, 'dinheiro', 2000n);
      await lancar(p, 'dinheiro', total - 3000n + 1000n);
      const copia = join(pasta, `antes-${r}.db`);
      await hostSql(amb, 'VACUUM INTO $1', [copia]);
      copias.push(copia);
      // BENCH_PERFIL=1: a CPU profile of the page over the finishes after the first two.
      const perfil = process.env.BENCH_PERFIL && r >= 2 ? await p.context().newCDPSession(p) : null;
      if (perfil) {
        await perfil.send('Profiler.enable');
        await perfil.send('Profiler.setSamplingInterval', { interval: 200 });
        await perfil.send('Profiler.start');
      }
      const tracar = !!process.env.BENCH_TRACO && r >= 2;
      if (tracar) await amb.navegador.startTracing(p, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8'] });
      await p.getByTestId('fechamento-finalizar').click();
      await esperarMedidas(p, r + 1, 60000);
      if (perfil) resumirPerfil((await perfil.send('Profiler.stop')).profile);
      if (tracar) resumirTraco(await amb.navegador.stopTracing());
      await p.getByTestId('painel-fechamento').waitFor({ state: 'detached', timeout: 30000 });
      process.stderr.write('.');
    }
    process.stderr.write('\n');
    // The first two rounds warm the page and are skipped.
    const medidas = (await medidasDaPagina(p)).slice(2);
    const pisos = medidas.map((m, i) => medirPiso(copias[i + 2], instrucoesDoGrupo(m.chamadas), diario, Number(sincronia)));
    rmSync(pasta, { recursive: true, force: true });
    const fim = medidas.map((m) => m.dom);
    const n = await hostSql(amb, "SELECT count(*) AS n FROM vendas WHERE status = 'andamento'");
    const grupo = instrucoesDoGrupo(medidas.at(-1)?.chamadas ?? []);
    console.log(`${RODADAS} vendas de ${LINHAS} linhas, 3 pagamentos (vendas abertas depois: ${n[0].n}); grupo atômico: ${grupo.length} instruções`);
    console.log(`na página: clique em finalizar → "Venda finalizada." (${fim.length} vendas): ${percentis(fim)}`);
    console.log(`piso: as mesmas instruções pelo SQLite em processo, uma transação: ${percentis(pisos)}`);
    console.log(
      `razão página / piso: p50 ${(quantil(fim, 0.5) / quantil(pisos, 0.5)).toFixed(2)}×, p99 ${(quantil(fim, 0.99) / quantil(pisos, 0.99)).toFixed(2)}×; ` +
        `chamadas à ponte no fechamento (última venda): ${medidas.at(-1)?.chamadas.length ?? 0}`,
    );
    if (process.env.BENCH_LINHA_DO_TEMPO) console.log(medidas.at(-1)?.linhaDoTempo.join('\n'));
  } finally {
    await amb?.parar();
  }
}

void (async () => {
  try {
    await main();
  } catch (e) {
    console.error(e);
    process.exitCode = 1;
  }
})();
