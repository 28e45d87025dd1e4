// Wires the realtime channel and the notification summary into the shell: the home
// screen's pill, the header's bell and the home list, and the clean-up at logout.
import { aoEncerrarSessao, ehUsuarioProprio, lojaOperador } from '../shell/sessao';
import { lojaNotificacoes, lojaSync, type EstadoTempoReal } from '../shell/servicos';
import { notificacaoService, notificacaoStore, lojaResumoNotificacoes } from './notificacoes';
import { tempoReal } from './tempoReal';

function estadoDoCanal(): EstadoTempoReal {
  if (tempoReal.conectado) return { tipo: 'online' };
  if (tempoReal.recusa !== undefined) return { tipo: 'recusado', motivo: tempoReal.recusa };
  return { tipo: 'offline' };
}

tempoReal.observarConexao(() => {
  const novo = estadoDoCanal();
  lojaSync.definir((s) => (JSON.stringify(s.tempoReal) === JSON.stringify(novo) ? s : { ...s, tempoReal: novo }));
});

lojaResumoNotificacoes.subscribe(() => {
  const r = lojaResumoNotificacoes.obter();
  lojaNotificacoes.definir({
    naoLidas: r.naoLidas,
    carregando: r.carregando,
    recentes: r.itens.map((n) => ({
      id: n.id,
      rotulo: (n.n_grupo ?? '').trim() || (n.grupo ?? '').trim() || (n.tipo ?? ''),
      data: n.datacriacao ?? null,
      assunto: n.assunto ?? null,
      mensagem: n.mensagem ?? null,
    })),
  });
});

// The summary is loaded while an own user is logged in, and cleared otherwise.
lojaOperador.subscribe(() => {
  if (lojaOperador.obter() && ehUsuarioProprio()) {
    notificacaoService.conectar();
    notificacaoStore.garantirCarga();
  } else notificacaoStore.limpar();
});

aoEncerrarSessao('notificacoes', () => {
  notificacaoService.desconectar();
  notificacaoStore.limpar();
});
