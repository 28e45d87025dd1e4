// The data download: ask what changed for this terminal, apply the gzip script in the
// host, then confirm so that the server advances its cursor. A batch that was not
// applied is never confirmed; the server sends it again.
import { ambiente, textoDoErro } from './ambiente';
import { estruturaDdl, manterIndicesDeProdutos } from './estruturaDdl';
import { inteiroDoCabecalho, textoDaResposta } from './respostas';
import { caminhoDoTerminal, marcarPrimeiroDownloadFeito, tokenDoTerminal } from './terminalLocal';

export const TEMPO_DOWNLOAD_MS = 10 * 60_000;

const ouvintes = new Set<() => unknown>();
let concluiuNestaPagina = false;
let fila: Promise<unknown> = Promise.resolve();

async function baixarUmaVez(): Promise<void> {
  const { http, log, motor, evento } = ambiente();
  if (!estruturaDdl.sincronizada)
    await estruturaDdl.sincronizarEstrutura((a) => evento({ chave: `db.${a}`, tipo: 'passo' }));
  const token = await tokenDoTerminal();
  if (!token) throw new Error('PDV sem token — não é possível baixar dados.');

  evento({ chave: 'db.download', tipo: 'passo' });
  let r: Response;
  try {
    r = await http.fetchRaw(caminhoDoTerminal(token, 'download'), { auth: { tipo: 'sha256' }, timeoutMs: TEMPO_DOWNLOAD_MS });
  } catch (e) {
    evento({ chave: 'db.downloadFalha', tipo: 'erro', detalhe: textoDoErro(e) });
    throw e;
  }
  if (r.status === 204) {
    evento({ chave: 'db.semNovidade', tipo: 'ok' });
  } else if (r.ok) {
    const registros = inteiroDoCabecalho(r, 'X-Pdv-Registros');
    evento({ chave: 'db.downloadAplicando', tipo: 'passo', registros });
    try {
      const bytes = new Uint8Array(await r.arrayBuffer());
      await motor.executeSqlGz(bytes);
      // a first download fills an empty store: the search's text index is laid out again
      await manterIndicesDeProdutos();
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
  /** One data download; resolves when the batch is applied and confirmed. Downloads never overlap. */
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
