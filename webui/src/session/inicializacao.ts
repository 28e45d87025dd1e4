// The terminal's start-up run, once per page load, while the login screen shows its
// event list: writable folder, mandatory update, database, schema, terminal status,
// access data, first download, identity repair, upload queue and the network signal.
import { erpAuth } from '../api/erpAuth';
import { servidorHttp } from '../api/servidorHttp';
import { rotasPdv } from '../api/rotasApi';
import { acessoSync, estruturaDdl, filaUpload, identidade, prepararBanco, sincronizador } from '../data';
import { host } from '../shell/comandosHost';
import { dentroDoHost } from '../shell/host';
import { logUi, mensagemDeErro } from '../shell/log';
import { versaoExibida } from '../shell/versao';
import { tempoReal } from '../realtime';
import { atualizador, ehWindows } from './atualizacao';
import { eventosDeInicializacao as eventos } from './eventos';
import { pdvHelper, pdvStore } from './terminal';

export type ResultadoInicio = { tipo: 'falhou' } | { tipo: 'bloqueado' } | { tipo: 'pronto'; status?: string; nomeUnidade?: string };

const TEXTO_WINDOWS = 'No Windows, reinstale numa pasta gravável (C:\\Zelvio\\PDV GO).';

async function verificarPasta(): Promise<boolean> {
  let descricao: string | null = null;
  try {
    descricao = await host.pastaNaoGravavel();
  } catch (e) {
    descricao = mensagemDeErro(e);
  }
  if (!descricao) return true;
  const texto = `A pasta de dados do PDV não permite gravação: ${descricao}. ${TEXTO_WINDOWS}`;
  eventos.adicionar({ chave: 'db.pastaSemEscrita', tipo: 'erro', detalhe: texto });
  void logUi.boot('init/pasta', texto);
  return false;
}

/** Answers false when the run must stop here (an update is being installed or failed). */
async function atualizacaoObrigatoria(): Promise<boolean> {
  let nova;
  try {
    nova = await atualizador.verificar();
  } catch (e) {
    void logUi.general('atualizacao/verificar', e);
    eventos.erro('app.atualizacaoNaoVerificada', e);
    void logUi.boot('init/atualizacao', e);
    return true;
  }
  if (!nova) return true;
  void logUi.boot('init/atualizacao', `versão ${nova.version} disponível (instalada ${nova.currentVersion ?? versaoExibida})`);
  eventos.passo('app.atualizacaoObrigatoria');
  eventos.passo('app.baixandoAtualizacao');
  try {
    await atualizador.baixar((baixado, total) => eventos.progresso('app.baixandoAtualizacao', { baixado, total }));
  } catch (e) {
    eventos.erro('app.atualizacaoFalhouBaixar', e);
    void logUi.boot('init/atualizacao', `download: ${mensagemDeErro(e)}`);
    return false;
  }
  if (ehWindows()) eventos.passo('app.confirmeNoWindows');
  try {
    await atualizador.instalar();
  } catch (e) {
    eventos.erro('app.atualizacaoFalhouInstalar', e);
    void logUi.boot('init/atualizacao', `instalação: ${mensagemDeErro(e)}`);
    return false;
  }
  eventos.passo('app.reiniciando');
  try {
    await atualizador.reiniciar();
  } catch (e) {
    void logUi.boot('init/atualizacao', `reinício: ${mensagemDeErro(e)}`);
  }
  return false;
}

/** Tells the ERP which version this terminal runs, when it changed. */
export async function relatarVersao(): Promise<void> {
  try {
    const r = await pdvHelper.obter();
    const token = typeof r?.token === 'string' ? r.token.trim() : '';
    if (!token) return;
    const antiga = typeof r?.versao === 'string' ? r.versao.trim() : '';
    if (antiga === versaoExibida) return;
    const res = await servidorHttp.fetch(rotasPdv.VERSION(token), { method: 'PUT', body: { versao: versaoExibida }, auth: { tipo: 'sha256' } });
    if (res.error) void logUi.general('pdv/versao', `não informou ${versaoExibida}: ${res.msg}`);
    else void logUi.evento('pdv/versao', `${antiga || '(sem versão)'} → ${versaoExibida}`);
  } catch (e) {
    void logUi.general('pdv/versao', `não informou ${versaoExibida}: ${mensagemDeErro(e)}`);
  }
}

let ouvindoRede = false;
function ouvirRedeDeVolta() {
  if (ouvindoRede || typeof window === 'undefined') return;
  ouvindoRede = true;
  window.addEventListener('online', () => {
    void logUi.evento('rede/voltou', 'o SO avisou que a rede voltou — tentando agora');
    tempoReal.acordar();
    void sincronizador.agora('tudo');
    filaUpload.despachar();
    void erpAuth.renovarEmSegundoPlano();
  });
}

async function rodar(): Promise<ResultadoInicio> {
  eventos.limpar();
  void logUi.boot('init/inicio', `inicialização ${versaoExibida}`);

  if (dentroDoHost) {
    if (!(await verificarPasta())) return { tipo: 'falhou' };
    if (!(await atualizacaoObrigatoria())) return { tipo: 'bloqueado' };
  }

  try {
    await prepararBanco((a) => eventos.adicionar({ chave: `db.${a}`, tipo: a === 'connecting' ? 'passo' : 'ok' }));
  } catch (e) {
    eventos.erro('db.error', e);
    void logUi.boot('init/db', e);
    return { tipo: 'falhou' };
  }
  if (!dentroDoHost) return { tipo: 'pronto' };

  try {
    await estruturaDdl.sincronizarEstrutura((a) => eventos.passo(`db.${a}`));
    estruturaDdl.marcarSincronizada(true);
  } catch (e) {
    estruturaDdl.marcarSincronizada(false);
    eventos.erro('db.ddlFalha', e);
    void logUi.boot('init/estrutura', e);
  }

  eventos.passo('db.verificandoPdv');
  let { status, nomeUnidade } = await pdvStore.verificarLiberacao();

  if (status === 'A' || status === 'ST' || status === 'P') {
    eventos.passo('db.acessoDownload');
    try {
      await acessoSync.sincronizar();
    } catch (e) {
      void logUi.boot('init/acesso', e);
    }
    ({ status, nomeUnidade } = await pdvStore.verificarLiberacao());
    void relatarVersao();
  }

  if (status === 'A') {
    if (await pdvStore.precisaPrimeiroSync()) {
      try {
        await sincronizador.noBoot(true);
      } catch (e) {
        void logUi.boot('init/download', e);
      }
    } else void sincronizador.noBoot();
  }

  try {
    const reparadas = await identidade.repararTudo();
    for (const [tabela, n] of Object.entries(reparadas))
      if (n > 0) void logUi.boot('init/identidade', `${tabela}: ${n} linha(s) sem pdv_uuid`);
  } catch (e) {
    void logUi.boot('init/identidade', e);
  }

  filaUpload.iniciar();
  ouvirRedeDeVolta();

  ({ status, nomeUnidade } = await pdvStore.verificarLiberacao());
  void logUi.boot('init/fim', `status do PDV: ${status ?? '(sem registro)'}`);
  return { tipo: 'pronto', status, nomeUnidade };
}

let execucao: Promise<ResultadoInicio> | undefined;

/** The start-up run; a second call (a second mount) shares the first. */
export function executarInicializacao(): Promise<ResultadoInicio> {
  execucao ??= rodar().catch((e: unknown) => {
    eventos.erro('db.error', e);
    void logUi.boot('init/erro', e);
    return { tipo: 'falhou' } as const;
  });
  return execucao;
}
