// Opening and closing the operator session: identity, stores, ERP token, remembered
// login, the login record for upload, the realtime channel and the background work.
import { erpAuth } from '../api/erpAuth';
import { downloadDados, filaUpload, logoService, sincronizador, type CanalTempoReal } from '../data';
import { aoEncerrarSessao, sessaoOperador } from '../shell/sessao';
import { logUi } from '../shell/log';
import { tempoReal } from '../realtime';
import type { Identidade } from './authLocal';
import { loginsLembrados } from './loginsLembrados';
import { empresaStore, pdvStore } from './terminal';

/** Background work of the session that another feature provides (the TEF check). */
const extras: { testarTef?: () => Promise<unknown> } = {};
export function definirTesteDeTef(f: (() => Promise<unknown>) | undefined): void {
  extras.testarTef = f;
}

/** The realtime channel as the synchronisation cycle listens to it. */
export const canalDoTempoReal: CanalTempoReal = (() => {
  const removedores = new Map<(...a: unknown[]) => void, Map<string, () => void>>();
  return {
    on(evento, f) {
      if (!removedores.has(f)) removedores.set(f, new Map());
      removedores.get(f)!.set(evento, tempoReal.ouvir(evento, f));
    },
    off(evento, f) {
      removedores.get(f)?.get(evento)?.();
      removedores.get(f)?.delete(evento);
    },
  };
})();

/** Forgets the cached ERP token and asks for a new one: each (re)connection presents a fresh token. */
export const provedorDeTokenNovo = async (): Promise<string> => {
  erpAuth.esquecerToken();
  return erpAuth.obterToken();
};

let limpezasDaSessao: (() => void)[] = [];

export async function abrirSessao(identidade: Identidade, email: string, senha: string, lembrar: boolean): Promise<void> {
  sessaoOperador.definir({
    email: email.trim().toLowerCase(),
    senha,
    usuarioId: identidade.usuarioId,
    empresaId: identidade.empresaId,
    nome: identidade.nome,
    nivelId: identidade.nivelId,
    nivelNome: identidade.nivelNome,
    idioma: identidade.idioma,
    avatarUrl: identidade.avatarUrl,
    terminal: identidade.terminal,
  });
  await Promise.all([empresaStore.carregar(), pdvStore.carregar()]);
  erpAuth.limpar();
  await loginsLembrados.salvarLogin(email, senha, lembrar);

  if (identidade.schemaInfoId !== null) {
    try {
      await filaUpload.enfileirar(
        'login',
        identidade.usuarioId,
        {
          usuario_id: identidade.usuarioId,
          schema_info_id: identidade.schemaInfoId,
          origem_login: 'pdv',
          empresa_id: identidade.empresaId,
          datacriacao: new Date().toISOString(),
        },
        undefined,
        identidade.usuarioId,
      );
    } catch (e) {
      void logUi.general('abrirSessao.login', e);
    }
  }

  tempoReal.conectar(provedorDeTokenNovo);

  for (const f of limpezasDaSessao) f();
  limpezasDaSessao = [
    sincronizador.ouvirSocket(canalDoTempoReal),
    downloadDados.aoConcluir(() => logoService.atualizar()),
  ];
  sincronizador.iniciarIntervalo();

  void erpAuth.renovarEmSegundoPlano();
  void logoService.atualizar();
  if (extras.testarTef) void extras.testarTef().catch((e) => logUi.general('tef.conexao', e));

  if (!downloadDados.concluiuNestaPagina) void sincronizador.agora('tudo');
}

// What closing the session undoes, beyond what the shell and other features register.
aoEncerrarSessao('sessao/servicos', () => {
  for (const f of limpezasDaSessao) f();
  limpezasDaSessao = [];
  sincronizador.limpar();
  filaUpload.limpar();
  empresaStore.limpar();
  pdvStore.limpar();
});
