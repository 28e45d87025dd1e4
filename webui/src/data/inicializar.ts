// Wires the data layer into the page: the API client and UI log, the operator, and
// the status records and queue dialog the home screen shows.
import { servidorHttp } from '../api/servidorHttp';
import { logUi } from '../shell/log';
import { criarLoja } from '../shell/loja';
import { definirAcao, lojaSync, montarNaRaiz } from '../shell/servicos';
import { sessaoOperador } from '../shell/sessao';
import { configurarDados } from './ambiente';
import { abrirFilaDeUpload, FilaUploadDialogo } from './FilaUploadDialogo';
import { filaUpload, lojaFila, type ResumoFila } from './filaUpload';
import { lojaStatusSync, type StatusPasso } from './sincronizador';

configurarDados({
  http: servidorHttp,
  log: logUi,
  usuarioLogado: () => sessaoOperador.obter()?.usuarioId,
});

const comoPasso = (s: StatusPasso) => ({
  sincronizando: s.estado === 'rodando',
  baixado: s.progresso?.feitas ?? null,
  total: s.progresso?.total ?? null,
  ultimoSucesso: s.em ?? null,
});

lojaStatusSync.subscribe(() => {
  const s = lojaStatusSync.obter();
  lojaSync.definir((a) => ({ ...a, dados: comoPasso(s.dados), imagens: comoPasso(s.imagens) }));
});

/** Queue summary as last read, for the home screen's upload row. */
export const lojaResumoFila = criarLoja<ResumoFila>({ pendentes: 0, comErro: 0 });

let lendo = false;
let deNovo = false;
async function lerResumo(): Promise<void> {
  if (lendo) {
    deNovo = true;
    return;
  }
  lendo = true;
  try {
    const r = await filaUpload.resumo();
    lojaResumoFila.definir(r);
    const e = lojaFila.obter();
    lojaSync.definir((a) => ({ ...a, uploadPendentes: r.pendentes, upload: { ...r, rodando: e.rodando, ultimoEnvioEm: e.ultimoEnvioEm } }));
  } catch {
    // the database is not open yet: the next notification reads again
  } finally {
    lendo = false;
    if (deNovo) {
      deNovo = false;
      void lerResumo();
    }
  }
}
filaUpload.observar(() => void lerResumo());
lojaFila.subscribe(() => void lerResumo());

definirAcao('abrirFilaDeUpload', abrirFilaDeUpload);
montarNaRaiz('filaUpload', FilaUploadDialogo);
