// Finishing a 100-line sale paid with three payments (cash, PIX, card), 50 times:
// from F6 (the panel loads the sale, the options and the draft) to the atomic group
// committed. Prints p50/p99 of the whole, of the loading and of the finish, first
// with better-sqlite3 (the data layer's injectable database), then through the real
// host in serve mode when BENCH_SERVIR=1 and a built zelvio-pdv is found.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes, randomUUID } from 'node:crypto';
import { bancoLocal, configurarDados, type ClienteHttp } from '../../webui/src/data';
import { preparar as prepararBanco } from '../../webui/src/data/teste/preparo';
import { binarioDoHost, iniciarHost, motorServir } from '../../webui/src/data/teste/hostServir';
import { sessaoOperador } from '../../webui/src/shell/sessao';
import { fechar, lerRascunho, preparar } from '../../webui/src/selling/fechamento/servico';
import { criarEsquema, criarVenda, semearLoja } from '../../webui/src/selling/fechamento/teste/base';
import { ms, quantil } from '../tempos';

const RODADAS = Number(process.env.BENCH_RODADAS ?? 50);
const LINHAS = 100;

// The upload never answers here: the bench measures the local finish only.
const semRede: ClienteHttp = { fetchRaw: () => new Promise(() => {}), fetch: () => new Promise(() => {}) };


// The in-process run's finish, the floor the serve-mode run is set against.
let piso: { p50: number; p99: number } | null = null;

async function medir(rotulo: string): Promise<{ p50: number; p99: number }> {
  sessaoOperador.definir({ email: 'bench@x', senha: '', usuarioId: 2, empresaId: 1, nome: 'BENCH', nivelId: 1, terminal: false });
  const totais = Array.from({ length: LINHAS }, (_, i) => (10 + (i % 37) + (i % 7) / 10).toFixed(2));
  const soma = totais.reduce((s, t) => s + Math.round(Number(t) * 100), 0); // integer cents, only to size the payments
  const desconto = '7.77';
  const aPagar = soma - 777;
  const pix = Math.floor(aPagar / 3);
  const cartao = Math.floor(aPagar / 3);
  const dinheiro = aPagar - pix - cartao + 1000; // 10.00 of change
  const c = (n: number) => `${Math.floor(n / 100)}.${String(n % 100).padStart(2, '0')}`;
  const tudo: number[] = [];
  const carga: number[] = [];
  const fim: number[] = [];
  for (let i = 0; i < RODADAS; i++) {
    const id = await criarVenda(totais, { documento: 1000 + i });
    const t0 = performance.now();
    const prep = await preparar(id);
    await lerRascunho(id);
    const t1 = performance.now();
    await fechar(
      {
        hibridoId: id,
        pagamentos: [
          { tipo: 'dinheiro', valor: c(dinheiro) },
          { tipo: 'pix', valor: c(pix), pixId: 2, conta: 'PIX SICOOB' },
          { tipo: 'cartao', valor: c(cartao), modalidade: 'credito', bandeiraId: 1, bandeira: 'VISA', parcelas: 1 },
        ],
        ajustes: { desconto, acrescimo: '0', frete: '3.50' },
        receberNaEntrega: false,
        observacao: '',
        trocoContraVale: false,
        presente: false,
        liberacoes: [],
      },
      { preparo: prep },
    ).catch((e) => {
      throw new Error(`rodada ${i}: ${e instanceof Error ? e.message : e}`);
    });
    const t2 = performance.now();
    tudo.push(t2 - t0);
    carga.push(t1 - t0);
    fim.push(t2 - t1);
  }
  const n = (await bancoLocal.select<{ n: number }>('SELECT count(*) AS n FROM sincronizacao'))[0].n;
  console.log(
    `${rotulo}: ${RODADAS} vendas de ${LINHAS} linhas, 3 pagamentos (${n} documentos na fila)\n` +
      `  F6 → grupo confirmado  p50 ${ms(quantil(tudo, 0.5))}  p99 ${ms(quantil(tudo, 0.99))}\n` +
      `  carga do painel        p50 ${ms(quantil(carga, 0.5))}  p99 ${ms(quantil(carga, 0.99))}\n` +
      `  fechar (grupo atômico) p50 ${ms(quantil(fim, 0.5))}  p99 ${ms(quantil(fim, 0.99))}`,
  );
  return { p50: quantil(fim, 0.5), p99: quantil(fim, 0.99) };
}

test('closing a 100-line sale: better-sqlite3', async () => {
  const db = prepararBanco();
  try {
    configurarDados({ http: semRede });
    await criarEsquema();
    await semearLoja();
    piso = await medir('better-sqlite3');
  } finally {
    db.fim();
  }
});

test.skipIf(!process.env.BENCH_SERVIR || !binarioDoHost())('closing a 100-line sale: serve mode', async () => {
  const pasta = mkdtempSync(join(tmpdir(), 'zelvio-bench-fechamento-'));
  const implantacao = join(pasta, 'implantacao.json');
  writeFileSync(implantacao, JSON.stringify({ api_url: 'http://127.0.0.1:9', tempo_real_url: 'http://127.0.0.1:9', chave_assinatura: randomUUID(), token_canal: randomBytes(16).toString('hex'), chave_mestra: randomBytes(32).toString('hex') }));
  const host = await iniciarHost(join(pasta, 'pdv'), implantacao);
  const db = prepararBanco();
  try {
    bancoLocal.esquecer();
    configurarDados({ motor: motorServir(host), http: semRede });
    await criarEsquema();
    await semearLoja();
    const r = await medir('modo servir (host real)');
    if (piso)
      console.log(
        `  fechar, modo servir / em processo (piso): p50 ${ms(r.p50)} / ${ms(piso.p50)} = ${(r.p50 / piso.p50).toFixed(2)}×, ` +
          `p99 ${ms(r.p99)} / ${ms(piso.p99)} = ${(r.p99 / piso.p99).toFixed(2)}×`,
      );
  } finally {
    await host.parar();
    db.fim();
    rmSync(pasta, { recursive: true, force: true });
  }
});
