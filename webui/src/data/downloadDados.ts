// The data download: ask what changed for this terminal, apply the gzip script in the
// host, then confirm so that the server advances its cursor. A batch that was not
// applied is never confirmed; the server sends it again.
import { ambiente, textoDoErro } from './ambiente';
import { estruturaDdl, largarIndiceDeTextoAntesDoDownload, manterIndicesDeProdutos } from './estruturaDdl';
import { inteiroDoCabecalho, textoDaResposta } from './respostas';
import { caminhoDoTerminal, marcarPrimeiroDownloadFeito, tokenDoTerminal } from './terminalLocal';

export const TEMPO_DOWNLOAD_MS = 10 * 60_000;

const ouvintes = new Set<() => unknown>();
let concluiuNestaPagina = false;
let fila: Promise<unknown> = Promise.resolve();

/**
 * Most batches one download takes; a server that never runs out stops here and the rest
 * comes with the next cycle.
 */
export const LOTES_POR_DOWNLOAD = 500;

type Lote = 'aplicado' | 'nada novo';

/** One batch: asked, applied and confirmed. Throws (with its event added) on failure. */
async function baixarUmLote(token: string, primeiro: boolean): Promise<Lote> {
  const { http, log, motor, evento } = ambiente();
  evento({ chave: 'db.download', tipo: 'passo' });
  let r: Response;
  try {
    r = await http.fetchRaw(caminhoDoTerminal(token, 'download'), { auth: { tipo: 'sha256' }, timeoutMs: TEMPO_DOWNLOAD_MS });
  } catch (e) {
    evento({ chave: 'db.downloadFalha', tipo: 'erro', detalhe: textoDoErro(e) });
    throw e;
  }
  let lote: Lote;
  if (r.status === 204) {
    lote = 'nada novo';
    if (primeiro) evento({ chave: 'db.semNovidade', tipo: 'ok' });
  } else if (r.ok) {
    lote = 'aplicado';
    const registros = inteiroDoCabecalho(r, 'X-Pdv-Registros');
    evento({ chave: 'db.downloadAplicando', tipo: 'passo', registros });
    try {
      const bytes = new Uint8Array(await r.arrayBuffer());
      await motor.executeSqlGz(bytes);
    } catch (e) {
      evento({ chave: 'db.downloadFalha', tipo: 'erro', detalhe: textoDoErro(e) });
      log.boot('download/exec', e);
      throw e;
    }
  } else {
    const texto = `download: HTTP ${r.status} — ${await textoDaResposta(r)}`;
    evento({ chave: 'db.downloadFalha', tipo: 'erro', detalhe: texto });
    throw new Error(texto);
  }

  evento({ chave: 'db.downloadConfirmando', tipo: 'passo' });
  let falha: string | undefined;
  try {
    const c = await http.fetchRaw(caminhoDoTerminal(token, 'confirm-download'), { method: 'PUT', auth: { tipo: 'sha256' } });
    if (!c.ok) falha = `HTTP ${c.status} — ${await textoDaResposta(c)}`;
  } catch (e) {
    falha = textoDoErro(e);
  }
  if (falha !== undefined) {
    log.boot('download/confirm', falha);
    evento({ chave: 'db.confirmFalha', tipo: 'erro', detalhe: falha });
    throw new Error('Falha ao confirmar o download.');
  }
  return lote;
}

// A large store comes in several batches: the download goes on until the server has
// nothing new, so that whoever waits for it (the start-up gate, a `pdv_sync`) gets the
// whole of it, not its first part.
async function baixarUmaVez(): Promise<void> {
  const { log, evento } = ambiente();
  if (!estruturaDdl.sincronizada)
    await estruturaDdl.sincronizarEstrutura((a) => evento({ chave: `db.${a}`, tipo: 'passo' }));
  const token = await tokenDoTerminal();
  if (!token) throw new Error('PDV sem token — não é possível baixar dados.');

  // The text index follows every batch through its triggers and is laid out again, at
  // most once at the end, only when the store's size changed a lot. Into an empty store
  // it is not kept during the download at all: it is built once from what arrived.
  const largou = await largarIndiceDeTextoAntesDoDownload();
  let aplicados = 0;
  try {
    for (;;) {
      if ((await baixarUmLote(token, aplicados === 0)) === 'nada novo') break;
      if (++aplicados >= LOTES_POR_DOWNLOAD) {
        log.boot('download/lotes', `${aplicados} lotes nesta sincronização — o resto vem no próximo ciclo`);
        break;
      }
    }
  } finally {
    if (aplicados > 0 || largou) await manterIndicesDeProdutos();
  }

  await marcarPrimeiroDownloadFeito();
  concluiuNestaPagina = true;
  for (const o of [...ouvintes]) {
    try {
      await o();
    } catch (e) {
      log.general('download/depois', e);
    }
  }
  evento({ chave: 'db.downloadConcluido', tipo: 'ok' });
}

export const downloadDados = {
  /** One data download; resolves when every batch up to the server's 204 is applied and confirmed. Downloads never overlap. */
  sincronizar(): Promise<void> {
    const r = fila.then(baixarUmaVez, baixarUmaVez);
    fila = r.catch(() => undefined);
    return r;
  },
  /** Runs after every download that completes (store reloads, logo refresh). */
  aoConcluir(f: () => unknown): () => void {
    ouvintes.add(f);
    return () => ouvintes.delete(f);
  },
  get concluiuNestaPagina(): boolean {
    return concluiuNestaPagina;
  },
};
