// The scan service wired to the local database and the terminal record, plus the
// busy mark of lookups in flight. The sale, returns, conditional and price-lookup
// screens use this one instance.
import { bancoLocal } from '../../data/banco';
import { ambiente } from '../../data/ambiente';
import { criarLoja } from '../../shell/loja';
import { criarServicoDeProdutos, type ResultadoBusca, type Selecionar, type TerminalDaBusca } from './busca';
import { pesquisarProdutos, sugestoesDeProdutos, type ContextoDePesquisa, type CriteriosDePesquisa } from './pesquisa';
import { ErroDeProduto } from './leituraCodigo';
import { esquecerFontesFiscais } from './fontesFiscais';
import { lojaStatusSync } from '../../data/sincronizador';

const select: Selecionar = (sql, valores) => bancoLocal.select(sql, valores);

const semSincronia = (e: unknown) => /no such (table|column)/i.test(e instanceof Error ? e.message : String(e));
const numero = (v: unknown) => (v === null || v === undefined || String(v).trim() === '' ? null : Number(v));

let terminal: Promise<TerminalDaBusca> | null = null;

/** The terminal record (newest `pdv` row) as the lookup needs it; cached until `recarregarProdutos`. */
export function terminalDaBusca(): Promise<TerminalDaBusca> {
  if (!terminal) {
    const t = (async () => {
      let r: Record<string, unknown>[] = [];
      try {
        r = await select(
          `SELECT empresa_id, produtos_armazenamento_id, tabela_preco_id, tabela_acima_de, acima_de FROM pdv
           ORDER BY COALESCE(dataatualizacao, datacriacao, '') DESC, id DESC LIMIT 1`,
        );
      } catch (e) {
        if (!semSincronia(e)) throw e;
      }
      const p = r[0] ?? {};
      const acima = Number(p.acima_de ?? 0);
      return {
        empresaId: numero(p.empresa_id) ?? 0,
        armazenamentoId: numero(p.produtos_armazenamento_id),
        tabelaId: numero(p.tabela_preco_id),
        tabelaAtacadoId: acima > 0 ? numero(p.tabela_acima_de) : null,
      };
    })();
    terminal = t;
    t.catch(() => {
      if (terminal === t) terminal = null;
    });
  }
  return terminal;
}

export const servicoDeProdutos = criarServicoDeProdutos({
  select,
  terminal: terminalDaBusca,
  imagens: {
    imgListar: (id) => ambiente().arquivos.imgListar(id),
    imgLer: (id, arquivo) => ambiente().arquivos.imgLer(id, arquivo),
  },
});

/** Forgets the cached terminal settings and scale mask; call after every data download. */
export function recarregarProdutos(): void {
  terminal = null;
  servicoDeProdutos.recarregar();
  esquecerFontesFiscais();
}

// Every finished data download may have changed the settings, campaigns and tax rules.
let ultimoDownload = lojaStatusSync.obter().dados.em;
lojaStatusSync.subscribe(() => {
  const em = lojaStatusSync.obter().dados.em;
  if (em === ultimoDownload) return;
  ultimoDownload = em;
  recarregarProdutos();
});

/** Number of lookups in flight (the screen shows a busy mark while it is above zero). */
export const buscasEmAndamento = criarLoja(0);

async function contando<T>(f: () => Promise<T>): Promise<T> {
  buscasEmAndamento.definir((n) => n + 1);
  try {
    return await f();
  } finally {
    buscasEmAndamento.definir((n) => n - 1);
  }
}

/**
 * Reads the code field and finds the product at the sale's table. A failure that
 * is not a refusal becomes "Não foi possível buscar o produto" with the error.
 */
export async function escanear(entrada: string, tabelaId: number) {
  return contando(async () => {
    const lido = await servicoDeProdutos.interpretar(entrada);
    let resultado: ResultadoBusca;
    try {
      resultado = await servicoDeProdutos.buscar(lido.codigo, tabelaId);
    } catch (e) {
      ambiente().log.general('checkoutHelper.buscarProduto', e);
      const detalhe = e instanceof Error ? e.message : String(e);
      throw new ErroDeProduto('produto.erros.falhaBusca', `Não foi possível buscar o produto: ${detalhe}`, { erro: detalhe });
    }
    return { lido, resultado };
  });
}

/** Context of the search dialog and the suggestions: the terminal's stock location and a table. */
export async function contextoDePesquisa(tabelaId?: number | null): Promise<ContextoDePesquisa> {
  const t = await terminalDaBusca();
  return { empresaId: t.empresaId, armazenamentoId: t.armazenamentoId, tabelaId: tabelaId === undefined ? t.tabelaId : tabelaId };
}

export async function pesquisar(criterios: CriteriosDePesquisa, tabelaId: number | null | undefined, pagina: { limite: number; pagina: number }) {
  return pesquisarProdutos(select, criterios, await contextoDePesquisa(tabelaId), pagina);
}

export async function sugestoes(texto: string, tabelaId?: number | null) {
  return sugestoesDeProdutos(select, texto, await contextoDePesquisa(tabelaId));
}
