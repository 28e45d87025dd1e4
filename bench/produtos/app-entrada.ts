// In-page side of the app benchmark (bench/produtos/app-busca.ts): bundled on the fly and
// put into the served page by the benchmark only, never part of the web UI build. It runs
// the sale screen's own lookup functions (the product service the screens use, on the
// data layer's shared handle, through the host's bridge) and times them in the page.
import { bancoLocal } from '../../webui/src/data/banco';
import { impostosDaOperacao } from '../../webui/src/selling/produtos/fontesFiscais';
import { criarIndicesDeProdutos } from '../../webui/src/selling/produtos/indices';
import type { CriteriosDePesquisa } from '../../webui/src/selling/produtos/pesquisa';
import { escanear, pesquisar, sugestoes } from '../../webui/src/selling/produtos/servico';

const select = (sql: string, valores?: unknown[]) => bancoLocal.select(sql, valores);

async function cronometrar<T>(itens: T[], f: (x: T) => Promise<unknown>): Promise<number[]> {
  const tempos: number[] = [];
  for (const x of itens) {
    const a = performance.now();
    await f(x);
    tempos.push(performance.now() - a);
  }
  return tempos;
}

const bancada = {
  /** One statement's round trip through the bridge, for scale. */
  idaEVolta(n: number) {
    return cronometrar(Array.from({ length: n }, (_, i) => i), () => select('SELECT 1 AS x'));
  },
  /** What the schema step does after building the tables: the lookup's indexes and text index. */
  async indices() {
    const a = performance.now();
    const r = await criarIndicesDeProdutos(select, (sql, valores) => bancoLocal.execute(sql, valores));
    return { ms: performance.now() - a, ...r };
  },
  /** Code field: read the field, find the product at the table, read the tax sources and compute the line. */
  escanear(entradas: string[], tabelaId: number, coiId: number, empresaId: number) {
    let achados = 0;
    return cronometrar(entradas, async (entrada) => {
      const { lido, resultado } = await escanear(entrada, tabelaId);
      if (resultado.tipo !== 'um') return;
      const p = resultado.produto;
      const impostos = await impostosDaOperacao(select, coiId, empresaId);
      impostos.calcular({ quantidade: lido.quantidade, valor_unitario: p.valor, valor_final: p.valor, sub_desconto: '0', ncm: p.ncm, custo_unitario: p.custo_unitario });
      achados++;
    }).then((tempos) => ({ tempos, achados }));
  },
  sugestoes(termos: string[]) {
    return cronometrar(termos, (t) => sugestoes(t));
  },
  pesquisar(criterios: CriteriosDePesquisa[], pagina: { limite: number; pagina: number }) {
    let linhas = 0;
    return cronometrar(criterios, async (c) => {
      linhas += (await pesquisar(c, undefined, pagina)).length;
    }).then((tempos) => ({ tempos, linhas }));
  },
};

(window as unknown as { __bancada: typeof bancada }).__bancada = bancada;
