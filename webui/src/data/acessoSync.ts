// The access refresh: users and access rights, small, polled while the terminal
// waits for its release.
import { ambiente, textoDoErro } from './ambiente';
import { inteiroDoCabecalho, textoDaResposta } from './respostas';
import { caminhoDoTerminal, tokenDoTerminal } from './terminalLocal';

export type ResultadoAcesso = { tipo: 'semToken' } | { tipo: 'semNovidade' } | { tipo: 'atualizado'; registros: number };

export const acessoSync = {
  async sincronizar(): Promise<ResultadoAcesso> {
    const { http, log, motor, evento } = ambiente();
    const token = await tokenDoTerminal();
    if (!token) {
      log.general('acesso', 'PDV sem token — download-acesso não consultável');
      return { tipo: 'semToken' };
    }
    let r: Response;
    try {
      r = await http.fetchRaw(caminhoDoTerminal(token, 'download-acesso'), { auth: { tipo: 'sha256' } });
    } catch (e) {
      evento({ chave: 'acesso.semConexao', tipo: 'erro', detalhe: textoDoErro(e) });
      throw e;
    }
    if (r.status === 204) {
      evento({ chave: 'acesso.semNovidade', tipo: 'ok' });
      return { tipo: 'semNovidade' };
    }
    if (!r.ok) {
      await textoDaResposta(r);
      const texto = `download-acesso: HTTP ${r.status}`;
      evento({ chave: 'acesso.semConexao', tipo: 'erro', detalhe: texto });
      throw new Error(texto);
    }
    const registros = inteiroDoCabecalho(r, 'X-Pdv-Registros');
    try {
      await motor.executeSqlGz(new Uint8Array(await r.arrayBuffer()));
    } catch (e) {
      evento({ chave: 'acesso.semConexao', tipo: 'erro', detalhe: textoDoErro(e) });
      throw e;
    }
    let falha: string | undefined;
    try {
      const c = await http.fetchRaw(caminhoDoTerminal(token, 'confirm-download-acesso'), { method: 'PUT', auth: { tipo: 'sha256' } });
      if (!c.ok) falha = `HTTP ${c.status} — ${await textoDaResposta(c)}`;
    } catch (e) {
      falha = textoDoErro(e);
    }
    if (falha === undefined) evento({ chave: 'acesso.executou', tipo: 'ok', registros });
    else {
      log.general('acesso', `confirmação falhou: ${falha}`);
      evento({ chave: 'acesso.confirmFalha', tipo: 'erro', detalhe: falha });
    }
    return { tipo: 'atualizado', registros };
  },
};
