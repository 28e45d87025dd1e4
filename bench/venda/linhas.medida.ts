// Sale lines against a real SQLite file: one scan after another (look-up, pricing,
// taxes, the write) and a burst of quick scans queued at once, then reopening the
// sale as a restart does. Prints p50/p99 per line and the totals.
// From the repository root:  cd webui && npx vitest run --config ../bench/vitest.config.mjs venda
import Database from 'better-sqlite3';
import { preparar } from '../../webui/src/data/teste/preparo';
import { sessaoOperador } from '../../webui/src/shell/sessao';
import { criarTabelas, GTIN_ARROZ, inserir, popular, EMPRESA, LOJA, VAREJO } from '../../webui/src/selling/produtos/__testes__/fixtura';
import { recarregarProdutos, servicoDeProdutos } from '../../webui/src/selling/produtos/servico';
import { vendasAbertas } from '../../webui/src/selling/venda/estado';
import { vendaService } from '../../webui/src/selling/venda/servico';
import { recarregarTerminal } from '../../webui/src/selling/venda/terminal';
import { ms, quantil } from '../tempos';

const LINHAS = Number(process.env.BENCH_LINHAS ?? 200);
const RAJADA = Number(process.env.BENCH_RAJADA ?? 50);


test('sale lines', async () => {
  const p = preparar();
  const db = new Database(p.motor.arquivo);
  criarTabelas(db);
  popular(db, new Date().toISOString().slice(0, 10));
  inserir(db, 'pdv', { id: 7, empresa_id: EMPRESA, layout: 'pdv', modelo_pre_venda: 'nenhum', tabela_preco_id: VAREJO, produtos_armazenamento_id: LOJA, coid_saida_id: 1, active_checkout: 0 });
  inserir(db, 'serie_fiscal', { id: 1, pdv_id: 7, modelo_documento_id: 3, ultimo_documento: 0, ativo: 1 });
  recarregarTerminal();
  recarregarProdutos();
  sessaoOperador.definir({ email: 'bench@x', senha: '', usuarioId: 1, empresaId: EMPRESA, nome: 'BENCH', nivelId: 1, terminal: false });
  const codigos = [GTIN_ARROZ, '123', '124', '12345'];
  try {
    const v = (await vendasAbertas.nova({}))!;
    const tempos: number[] = [];
    const t0 = performance.now();
    for (let i = 0; i < LINHAS; i++) {
      const c = codigos[i % codigos.length];
      const a = performance.now();
      await vendasAbertas.mudarLinhas(v.numero, async (x) => {
        const r = await servicoDeProdutos.buscar(c, VAREJO);
        if (r.tipo !== 'um') throw new Error(c);
        return vendaService.registrar(x, r.produto, { quantidade: c === '12345' ? '0.5' : '1' });
      });
      tempos.push(performance.now() - a);
    }
    const total = performance.now() - t0;
    console.log(`scan → line written, ${LINHAS} lines: p50 ${ms(quantil(tempos, 0.5))}, p99 ${ms(quantil(tempos, 0.99))}, total ${ms(total)}`);

    const w = (await vendasAbertas.nova({}))!;
    const r0 = performance.now();
    await Promise.all(
      Array.from({ length: RAJADA }, (_, i) =>
        vendasAbertas.mudarLinhas(w.numero, async (x) => {
          const r = await servicoDeProdutos.buscar(codigos[i % 3], VAREJO);
          if (r.tipo !== 'um') throw new Error('x');
          return vendaService.registrar(x, r.produto);
        }),
      ),
    );
    console.log(`burst of ${RAJADA} queued scans: ${ms(performance.now() - r0)} (${ms((performance.now() - r0) / RAJADA)} per line)`);

    vendasAbertas.esquecer();
    const a = performance.now();
    await vendasAbertas.carregar();
    console.log(`reopening 2 sales (${LINHAS + RAJADA} lines): ${ms(performance.now() - a)}`);
  } finally {
    db.close();
    p.fim();
  }
});
