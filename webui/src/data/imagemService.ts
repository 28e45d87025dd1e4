// Product pictures: the image list from the server, the files kept by the host one
// folder per product, and the pruning of folders of products that left the base.
import { ambiente, textoDoErro } from './ambiente';
import { bancoLocal, colunasDe, emTransacao, tabelaExiste } from './banco';
import { emParalelo, textoDaResposta } from './respostas';
import { sqlInsert } from './sql';
import { caminhoDoTerminal, tokenDoTerminal } from './terminalLocal';

export interface EntradaImagem {
  produto_id?: unknown;
  arquivo_id?: unknown;
  filename?: unknown;
  file?: unknown;
  sequencia?: unknown;
  url?: unknown;
  img_ativa?: unknown;
  grade_item_id?: unknown;
}

export type AcaoImagem =
  | { tipo: 'baixar'; produtoId: number; arquivo: string; url: string }
  | { tipo: 'renomear'; produtoId: number; de: string; para: string }
  | { tipo: 'remover'; produtoId: number; arquivo: string };

export interface Plano {
  acoes: AcaoImagem[];
  semAcao: number;
  invalidas: string[];
}

export const TRABALHADORES = 12;

/** `NNN_<filename>`: the display order, at least three digits. */
export function nomeDoArquivo(sequencia: unknown, arquivo: string): string {
  const n = typeof sequencia === 'number' ? sequencia : typeof sequencia === 'string' && sequencia.trim() ? Number(sequencia) : NaN;
  const s = Number.isFinite(n) ? Math.max(0, Math.trunc(n)) : 0;
  return `${String(s).padStart(3, '0')}_${arquivo}`;
}

const nomeDaEntrada = (e: EntradaImagem) => {
  const v = typeof e.filename === 'string' && e.filename ? e.filename : typeof e.file === 'string' ? e.file : '';
  return v;
};
const produtoDe = (e: EntradaImagem) => Number(e.produto_id);

/** What to do for each entry, given the files each product already has. */
export function planejar(entradas: EntradaImagem[], arquivos: Map<number, string[]>): Plano {
  const plano: Plano = { acoes: [], semAcao: 0, invalidas: [] };
  for (const e of entradas) {
    const produtoId = produtoDe(e);
    const arquivo = nomeDaEntrada(e);
    if (!(Number.isInteger(produtoId) && produtoId > 0)) {
      plano.invalidas.push(`produto_id inválido: ${String(e.produto_id)}`);
      continue;
    }
    if (!arquivo) {
      plano.invalidas.push(`sem filename — produto ${produtoId}, arquivo ${String(e.arquivo_id)}`);
      continue;
    }
    const desejado = nomeDoArquivo(e.sequencia, arquivo);
    const existentes = arquivos.get(produtoId) ?? [];
    const deste = existentes.filter((a) => a === desejado || a.endsWith(`_${arquivo}`));
    if (e.img_ativa === false) {
      plano.acoes.push({ tipo: 'remover', produtoId, arquivo: deste[0] ?? desejado });
    } else if (existentes.includes(desejado)) {
      plano.semAcao++;
    } else if (deste.length > 0) {
      plano.acoes.push({ tipo: 'renomear', produtoId, de: deste[0], para: desejado });
    } else {
      plano.acoes.push({ tipo: 'baixar', produtoId, arquivo: desejado, url: typeof e.url === 'string' ? e.url : '' });
    }
  }
  return plano;
}

export interface ResultadoImagens {
  tipo: 'semToken' | 'semNovidade' | 'aplicado';
  baixadas: number;
  removidas: number;
  falhas: number;
}

export type Progresso = { feitas: number; total: number };

interface Lote {
  protocolo?: string;
  resultado?: { produtos_imagem?: EntradaImagem[] };
}

async function registrar(entradas: EntradaImagem[]): Promise<void> {
  if (!(await tabelaExiste('produtos_imagem'))) return;
  const colunas = await colunasDe('produtos_imagem');
  await emTransacao(async (t) => {
    for (const e of entradas) {
      if (!(produtoDe(e) > 0)) continue;
      await t.execute('DELETE FROM "produtos_imagem" WHERE "produto_id" = $1 AND "arquivo_id" IS $2', [produtoDe(e), e.arquivo_id ?? null]);
      const ins = sqlInsert(
        'produtos_imagem',
        {
          produto_id: produtoDe(e),
          arquivo_id: e.arquivo_id ?? null,
          sequencia: e.sequencia ?? null,
          ativo: e.img_ativa !== false,
          url: e.url ?? null,
          grade_item_id: e.grade_item_id ?? null,
        },
        colunas,
      );
      if (ins) await t.execute(ins.sql, ins.valores);
    }
  });
}

async function sincronizar(progresso: (p: Progresso) => void = () => {}): Promise<ResultadoImagens> {
  const { http, log, arquivos } = ambiente();
  const res: ResultadoImagens = { tipo: 'semToken', baixadas: 0, removidas: 0, falhas: 0 };
  const token = await tokenDoTerminal();
  if (!token) return res;
  const r = await http.fetchRaw(caminhoDoTerminal(token, 'download-img'), { auth: { tipo: 'sha256' } });
  if (r.status === 204) return { ...res, tipo: 'semNovidade' };
  if (!r.ok) throw new Error(`download-img: ${await textoDaResposta(r)}`);
  const lote = (await r.json()) as Lote;
  const entradas = Array.isArray(lote?.resultado?.produtos_imagem) ? lote.resultado!.produtos_imagem! : [];
  res.tipo = 'aplicado';

  const produtos = [...new Set(entradas.map(produtoDe).filter((p) => Number.isInteger(p) && p > 0))];
  const existentes = new Map<number, string[]>();
  await emParalelo(produtos, TRABALHADORES, async (p) => {
    try {
      existentes.set(p, await arquivos.imgListar(p));
    } catch (e) {
      log.general('imagem/listar', `produto ${p}: ${textoDoErro(e)}`);
      existentes.set(p, []);
    }
  });
  const plano = planejar(entradas, existentes);
  for (const inv of plano.invalidas) log.general('imagem/linha', inv);
  res.falhas += plano.invalidas.length;

  const total = plano.acoes.length + plano.semAcao + plano.invalidas.length;
  let feitas = plano.semAcao + plano.invalidas.length;
  progresso({ feitas, total });
  await emParalelo(plano.acoes, TRABALHADORES, async (a) => {
    try {
      try {
        if (a.tipo === 'baixar') {
          await arquivos.imgBaixar(a.produtoId, a.arquivo, a.url);
          res.baixadas++;
        } else if (a.tipo === 'renomear') {
          await arquivos.imgRenomear(a.produtoId, a.de, a.para);
        } else {
          await arquivos.imgRemover(a.produtoId, a.arquivo);
          res.removidas++;
        }
      } catch (e) {
        res.falhas++;
        if (a.tipo === 'baixar') log.general('imagem/baixar', `${a.url} — ${textoDoErro(e)}`);
        else if (a.tipo === 'renomear') log.general('imagem/renomear', `produto ${a.produtoId}: ${a.de} → ${a.para}: ${textoDoErro(e)}`);
        else log.general('imagem/remover', `produto ${a.produtoId}: ${a.arquivo}: ${textoDoErro(e)}`);
      }
      feitas++;
      progresso({ feitas, total });
    } catch (e) {
      log.general('imagem/tarefa', e);
    }
  });

  try {
    await registrar(entradas);
  } catch (e) {
    log.general('imagem/registrar', e);
  }

  if (res.falhas > 0) {
    log.general('imagem/sync', `${res.falhas} imagem(ns) falharam — lote não confirmado`);
    return res;
  }
  try {
    const c = await http.fetchRaw(caminhoDoTerminal(token, 'confirm-download-img'), { method: 'PUT', auth: { tipo: 'sha256' } });
    if (!c.ok)
      log.general('imagem/confirm', `lote ${lote.protocolo ?? '?'}: HTTP ${c.status} — cursor não avançou`);
  } catch (e) {
    log.general('imagem/confirm', `lote ${lote.protocolo ?? '?'}: ${textoDoErro(e)} — cursor não avançou`);
  }
  return res;
}

function tipoDaImagem(arquivo: string): string {
  const a = arquivo.toLowerCase();
  if (a.endsWith('.png')) return 'image/png';
  if (a.endsWith('.webp')) return 'image/webp';
  return 'image/jpeg';
}

async function fotos(produtoId: number, maximo = Infinity): Promise<Array<{ arquivo: string; url: string }>> {
  const { motor, arquivos, log } = ambiente();
  if (!motor.dentroDoHost) return [];
  try {
    const nomes = (await arquivos.imgListar(produtoId)).sort().slice(0, maximo);
    const saida: Array<{ arquivo: string; url: string }> = [];
    for (const arquivo of nomes)
      saida.push({ arquivo, url: `data:${tipoDaImagem(arquivo)};base64,${await arquivos.imgLer(produtoId, arquivo)}` });
    return saida;
  } catch (e) {
    log.general('imagemService.fotos', `produto ${produtoId}: ${textoDoErro(e)}`);
    return [];
  }
}

async function podarOrfas(): Promise<number> {
  const { log, arquivos } = ambiente();
  let ids: number[];
  try {
    ids = (await bancoLocal.select<{ id: unknown }>('SELECT "id" FROM "produtos"')).map((r) => Number(r.id));
  } catch (e) {
    // Without the product list nothing can be called an orphan.
    log.general('produtoHelper.todosOsIds', e);
    return 0;
  }
  let comPasta: number[];
  try {
    comPasta = await arquivos.imgProdutosComPasta();
  } catch (e) {
    log.general('imagem/podar.comPasta', e);
    comPasta = [];
  }
  if (ids.length === 0) {
    log.general('imagem/podar', 'base sem produtos — poda ignorada por segurança');
    return 0;
  }
  const existem = new Set(ids);
  const orfas = comPasta.filter((p) => !existem.has(p));
  let removidas = 0;
  await emParalelo(orfas, TRABALHADORES, async (p) => {
    try {
      await arquivos.imgRemoverProduto(p);
      removidas++;
    } catch (e) {
      log.general('imagem/podar', `produto ${p}: ${textoDoErro(e)}`);
    }
  });
  if (removidas > 0) log.evento('imagem/podar', `${removidas} pasta(s) de produto que saiu da base`);
  return removidas;
}

export const imagemService = { sincronizar, fotos, podarOrfas };
