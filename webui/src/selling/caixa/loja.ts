// The register store: the last situation read, loaded once and then re-read after every
// data download and after every local opening or closing. Only the newest of
// overlapping reads is kept; a failed read counts as "fechado".
import { downloadDados } from '../../data';
import { criarLoja } from '../../shell/loja';
import { logUi } from '../../shell/log';
import { lojaCaixa } from '../../shell/servicos';
import { lojaOperador } from '../../shell/sessao';
import { lerSituacao, type SituacaoCaixa } from './situacao';

export const lojaSituacaoCaixa = criarLoja<SituacaoCaixa | null>(null);

const FECHADO: SituacaoCaixa = { estado: 'fechado', aberto: null, deOutroUsuario: null, terminal: null };

let leituras = 0;
let carga: Promise<SituacaoCaixa> | null = null;
let ligado = false;

function publicar(s: SituacaoCaixa): void {
  lojaSituacaoCaixa.definir(s);
  const a = s.aberto;
  lojaCaixa.definir(
    a
      ? { id: a.id ?? a.hibridoId, idServidor: a.id, abertura: a.dataAbertura, operadorNome: a.operadorNome, operadorAvatar: a.operadorAvatar }
      : null,
  );
}

function ler(): Promise<SituacaoCaixa> {
  const minha = ++leituras;
  const p = lerSituacao().catch((e) => {
    void logUi.general('caixaStore', e);
    return FECHADO;
  });
  return p.then((s) => {
    // An older read that ends after a newer one started is dropped.
    if (minha === leituras) publicar(s);
    return minha === leituras ? s : (lojaSituacaoCaixa.obter() ?? s);
  });
}

function ligar(): void {
  if (ligado) return;
  ligado = true;
  downloadDados.aoConcluir(() => caixaStore.recarregar());
  // Whose register it is depends on who is logged in.
  let usuario = lojaOperador.obter()?.usuarioId;
  lojaOperador.subscribe(() => {
    const agora = lojaOperador.obter()?.usuarioId;
    if (agora === usuario) return;
    usuario = agora;
    void caixaStore.recarregar();
  });
}

export const caixaStore = {
  obter: (): SituacaoCaixa | null => lojaSituacaoCaixa.obter(),
  /** The situation, read once; later calls answer the stored one. */
  garantirCarga(): Promise<SituacaoCaixa> {
    ligar();
    const atual = lojaSituacaoCaixa.obter();
    if (atual) return Promise.resolve(atual);
    carga ??= ler().finally(() => (carga = null));
    return carga;
  },
  /** Reads the situation again (after an opening, a closing, a download). */
  recarregar(): Promise<SituacaoCaixa> {
    ligar();
    return ler();
  },
  subscribe: lojaSituacaoCaixa.subscribe,
  /** Forgets the stored situation (tests; session end). */
  esquecer(): void {
    leituras++;
    lojaSituacaoCaixa.definir(null);
    lojaCaixa.definir(null);
  },
};
