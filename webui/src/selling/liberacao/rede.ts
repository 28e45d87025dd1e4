// A release asked of a manager in the ERP: one network request per target, then a wait
// (a consult every 30 s, at once when the realtime channel says one of ours was
// answered, 5 minutes at most). Any way out cancels every request still open.
import { erpApi, repetirSeDuplicada } from '../../api';
import { usuarioHelper } from '../../session/authLocal';
import { logUi, mensagemDeErro } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { chaveDoTipo, flagDoTipo } from './permissoes';
import { detalheDe } from './textos';
import type { PedidoDeLiberacao, RegistroDeLiberacao } from './tipos';

export type AlvoDeRede =
  | { tipo: 'servidor'; pedido: PedidoDeLiberacao; tipoLiberacao: string; alvo: Record<string, unknown> }
  | { tipo: 'chave'; pedido: PedidoDeLiberacao; chave: string };

export type PedidoEmRede = { id: number; pdvUuid: string; alvo: AlvoDeRede };
export type SituacaoDeRede = 'pendente' | 'autorizado' | 'negado' | 'cancelado' | 'desconhecido';
export type RespostaDeRede = { id: number; status: SituacaoDeRede; autorizadorId: number; autorizador: string };
export type DesfechoDeRede = 'negado' | 'cancelado' | 'concedido' | 'aguardando';

export const ESPERA_MAXIMA_MS = 5 * 60 * 1000;
export const CONSULTA_MS = 30 * 1000;
const DEZ_MINUTOS = 10 * 60 * 1000;

/** The network requests a release becomes, or null when some part has no permission key. */
export function alvosDaRede(pedido: PedidoDeLiberacao): AlvoDeRede[] | null {
  if (pedido.tipo === 'regrasDoServidor') {
    const regras = Array.isArray(pedido.regras) ? (pedido.regras as Array<{ codigo: string; descricao?: string }>) : [];
    return regras.map((r) => ({
      tipo: 'servidor',
      pedido: { tipo: 'regrasDoServidor', regras: [r], clienteId: pedido.clienteId },
      tipoLiberacao: String(r.codigo),
      alvo: { tipo: 'regra', regra: r.codigo, cliente_id: pedido.clienteId ?? null },
    }));
  }
  if (pedido.tipo === 'rota')
    return [{ tipo: 'servidor', pedido, tipoLiberacao: 'rota', alvo: { tipo: 'rota', metodo: pedido.metodo, url: pedido.url, caminho: pedido.caminho } }];
  const partes = pedido.tipo === 'varios' ? (pedido.pedidos ?? []) : [pedido];
  const alvos: AlvoDeRede[] = [];
  for (const p of partes) {
    const chave = chaveDoTipo(p.tipo);
    if (!chave || p.tipo === 'varios') return null;
    alvos.push({ tipo: 'chave', pedido: p, chave });
  }
  return alvos.length > 0 ? alvos : null;
}

/** The body of one network request. */
export function corpoDoAlvo(a: AlvoDeRede, pdvUuid: string, empresa: { schemaInfoId: number | null; empresaId: number | null }): Record<string, unknown> {
  if (a.tipo === 'servidor')
    return { schemaInfoID: empresa.schemaInfoId, empresa_id: empresa.empresaId, tipo_liberacao: a.tipoLiberacao, text: detalheDe(a.pedido), alvo: a.alvo };
  return { pdv_uuid: pdvUuid, alvo: { permissao: a.chave, motivo: detalheDe(a.pedido) } };
}

const idPositivo = (v: unknown): number | null => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
};

/** Cancels requests in the ERP; failures are only logged. */
export async function cancelarNaRede(ids: number[]): Promise<void> {
  await Promise.all(
    ids.map(async (id) => {
      const r = await erpApi.put(`/auth/permission/${id}`, { status: 'cancelado' });
      if (r.error) void logUi.general('liberacaoRede.cancelar', `${id}: ${r.msg || `Erro ${r.statusCode}`}`);
    }),
  );
}

/** Sends every target in order; on a failure cancels those already created and throws. */
export async function enviarAoGestor(alvos: AlvoDeRede[], uuid: () => string = () => crypto.randomUUID()): Promise<PedidoEmRede[]> {
  const op = sessaoOperador.obter();
  const empresa = {
    schemaInfoId: alvos.some((a) => a.tipo === 'servidor') ? await usuarioHelper.schemaDoCaixa() : null,
    empresaId: op?.empresaId ?? null,
  };
  const criados: PedidoEmRede[] = [];
  try {
    for (const a of alvos) {
      const pdvUuid = uuid();
      const corpo = corpoDoAlvo(a, pdvUuid, empresa);
      const enviar = () => erpApi.post<Record<string, unknown>>('/auth/permission', corpo);
      const r = a.tipo === 'chave' ? await repetirSeDuplicada(enviar) : await enviar();
      if (r.error) throw new Error(r.msg || `Erro ${r.statusCode}`);
      const id = idPositivo(r.data?.id);
      if (id === null) throw new Error('O ERP não devolveu o pedido de liberação.');
      criados.push({ id, pdvUuid, alvo: a });
    }
    return criados;
  } catch (e) {
    void logUi.general('useLiberacaoEmRede', e);
    await cancelarNaRede(criados.map((c) => c.id));
    throw e instanceof Error ? e : new Error(mensagemDeErro(e));
  }
}

export function lerSituacao(v: unknown): SituacaoDeRede {
  const s = String(v ?? '').trim().toLowerCase();
  return s === 'pendente' || s === 'autorizado' || s === 'negado' || s === 'cancelado' ? s : 'desconhecido';
}

/** One consult of every request; throws when any cannot be read. */
export async function consultarNaRede(pedidos: PedidoEmRede[]): Promise<RespostaDeRede[]> {
  return Promise.all(
    pedidos.map(async (p) => {
      const r = await erpApi.get<Record<string, unknown>>(`/auth/permission/${p.id}`);
      if (r.error) throw new Error(r.msg || `Erro ${r.statusCode}`);
      return {
        id: p.id,
        status: lerSituacao(r.data?.status),
        autorizadorId: idPositivo(r.data?.autorizador_id) ?? 0,
        autorizador: String(r.data?.n_autorizador ?? '').trim() || 'gestor',
      };
    }),
  );
}

export function desfecho(respostas: RespostaDeRede[]): DesfechoDeRede {
  if (respostas.some((r) => r.status === 'negado')) return 'negado';
  if (respostas.some((r) => r.status === 'cancelado')) return 'cancelado';
  if (respostas.length > 0 && respostas.every((r) => r.status === 'autorizado')) return 'concedido';
  return 'aguardando';
}

/** The record of a network grant. */
export function registroDaRede(pedido: PedidoDeLiberacao, pedidos: PedidoEmRede[], respostas: RespostaDeRede[], requerenteId: number, agora = Date.now()): RegistroDeLiberacao {
  const em = new Date(agora).toISOString();
  const parte = (p: PedidoEmRede): RegistroDeLiberacao => {
    const r = respostas.find((x) => x.id === p.id);
    return {
      tipo: p.alvo.pedido.tipo,
      flag: flagDoTipo(p.alvo.pedido.tipo),
      requerenteId,
      autorizadorId: r?.autorizadorId ?? 0,
      autorizador: r?.autorizador ?? 'gestor',
      meio: 'rede',
      em,
      detalhe: detalheDe(p.alvo.pedido),
      pdv_uuid: p.pdvUuid,
    };
  };
  let registro: RegistroDeLiberacao;
  if (pedidos.length === 1 && pedido.tipo !== 'varios') registro = { ...parte(pedidos[0]), tipo: pedido.tipo, flag: flagDoTipo(pedido.tipo), detalhe: detalheDe(pedido) };
  else {
    const partes = pedidos.map(parte);
    registro = {
      tipo: pedido.tipo === 'varios' ? 'varios' : pedido.tipo,
      flag: flagDoTipo(pedido.tipo),
      requerenteId,
      autorizadorId: partes[0]?.autorizadorId ?? 0,
      autorizador: [...new Set(partes.map((p) => p.autorizador))].join(', '),
      meio: 'rede',
      em,
      detalhe: detalheDe(pedido),
      partes,
    };
  }
  if (pedido.tipo === 'rota') {
    registro.protocolos = pedidos.map((p) => String(p.id));
    registro.expiraEm = agora + DEZ_MINUTOS;
  } else if (pedido.tipo === 'regrasDoServidor') registro.protocolos = pedidos.map((p) => String(p.id));
  return registro;
}

export type EstadoDaEspera =
  | { fase: 'aguardando'; desde: number; conferidoEm: number | null }
  | { fase: 'negado' | 'cancelado' | 'expirado' }
  | { fase: 'concedido'; registro: RegistroDeLiberacao };

export interface OpcoesDaEspera {
  pedido: PedidoDeLiberacao;
  pedidos: PedidoEmRede[];
  aoMudar: (e: EstadoDaEspera) => void;
  /** Subscribes to the realtime answer event; answers the unsubscribe. */
  ouvir: (f: (payload: unknown) => void) => () => void;
  consultaMs?: number;
  esperaMaximaMs?: number;
  agora?: () => number;
}

/**
 * Waits for the manager's answer. The returned handle consults at once (`conferir`)
 * or gives up (`encerrar`, which cancels every open request). Ends by itself on an
 * answer or after the maximum wait, releasing its timers and subscription.
 */
export function esperarGestor(o: OpcoesDaEspera) {
  const agora = o.agora ?? Date.now;
  const desde = agora();
  const ids = new Set(o.pedidos.map((p) => p.id));
  let ativa = true;
  let consultando = false;
  let geracao = 0;
  const fim = () => {
    ativa = false;
    geracao++;
    clearInterval(intervalo);
    clearTimeout(limite);
    desligar();
  };
  const cancelarTudo = () => cancelarNaRede([...ids]);

  const conferir = async () => {
    if (!ativa || consultando) return;
    consultando = true;
    const minha = geracao;
    try {
      const respostas = await consultarNaRede(o.pedidos);
      if (!ativa || minha !== geracao) return;
      const d = desfecho(respostas);
      if (d === 'aguardando') {
        o.aoMudar({ fase: 'aguardando', desde, conferidoEm: agora() });
        return;
      }
      fim();
      if (d === 'concedido') o.aoMudar({ fase: 'concedido', registro: registroDaRede(o.pedido, o.pedidos, respostas, sessaoOperador.obter()?.usuarioId ?? 0, agora()) });
      else {
        await cancelarTudo();
        o.aoMudar({ fase: d });
      }
    } catch {
      // the next tick tries again
    } finally {
      consultando = false;
    }
  };

  const intervalo = setInterval(() => void conferir(), o.consultaMs ?? CONSULTA_MS);
  const limite = setTimeout(() => {
    if (!ativa) return;
    fim();
    void cancelarTudo();
    o.aoMudar({ fase: 'expirado' });
  }, o.esperaMaximaMs ?? ESPERA_MAXIMA_MS);
  const desligar = o.ouvir((payload) => {
    const id = idPositivo((payload as Record<string, unknown> | null)?.id);
    if (id !== null && ids.has(id)) void conferir();
  });
  o.aoMudar({ fase: 'aguardando', desde, conferidoEm: null });

  return {
    conferir,
    /** Gives up: every request still open is cancelled in the ERP. */
    async encerrar(): Promise<void> {
      if (!ativa) return;
      fim();
      await cancelarTudo();
    },
    get ativa() {
      return ativa;
    },
  };
}

export type EsperaDoGestor = ReturnType<typeof esperarGestor>;
