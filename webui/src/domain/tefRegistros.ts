// The local record of every TEF charge (`tef_lancamento`) and its events (`tef_eventos`):
// the status moves, and the "tef" upload document built when the sale ends. Pure; the
// reads and writes are in selling/tef/lancamentos.ts.

export type StatusTef = 'enviada' | 'erro' | 'negada' | 'aprovada' | 'gravada' | 'confirmada' | 'desfeita' | 'a_desfazer';
export type EventoTef = 'autorizacao' | 'confirmacao' | 'desfazimento';

export type RegistroTef = {
  id: number;
  pdv_uuid: string;
  origem: 'venda' | 'recebimento';
  origem_id: number | null;
  status: StatusTef;
  nsu: string | null;
  documento: string | null;
  cliente_id: number | null;
  tef_id: number | null;
  /** The approved transaction (JSON text or object); null while none came back. */
  transacao: Record<string, unknown> | null;
};

export type EventoRegistrado = {
  id: number;
  pdv_uuid: string;
  tef_lancamento_id: number;
  evento: EventoTef;
  data_evento: string;
  dados: unknown;
};

/** Status a record takes after a later confirmation or undo, and whether it only goes up as an event. */
export function aoEncerrar(atual: StatusTef, evento: 'confirmacao' | 'desfazimento'): { enfileirarEvento: boolean; status: StatusTef } {
  const status: StatusTef = evento === 'confirmacao' ? 'confirmada' : 'desfeita';
  // these were already uploaded with their sale: only the new event goes
  if (atual === 'gravada' || atual === 'a_desfazer') return { enfileirarEvento: true, status };
  return { enfileirarEvento: false, status };
}

/** Records handed to the upload when their sale ends: anything with an answer. */
export function entraNoEnvio(r: Pick<RegistroTef, 'status' | 'transacao'>): boolean {
  return r.status !== 'enviada' && r.status !== 'erro' && r.transacao !== null;
}

/** Status of a record as the ERP takes it. */
export function statusParaEnvio(s: StatusTef): 'desfeita' | 'negada' | 'aprovada' {
  return s === 'desfeita' || s === 'negada' ? s : 'aprovada';
}

export type OrigemDoEnvio = { tipo: 'venda'; vendaPdvUuid: string; documento: string | null } | { tipo: 'recebimento'; baixaId: number };

export type EnvioTef = {
  documento: { tefLancamento: Record<string, unknown>[]; tefEvento: Record<string, unknown>[] } | null;
  /** Events queued, to be deleted. */
  eventosEnviados: number[];
  /** "aprovada" records that stay until their confirmation. */
  gravar: number[];
  /** Records finished with this upload (deleted with their events). */
  apagar: number[];
};

/** The "tef" upload of a sale's records, and what becomes of each record locally. */
export function envioDaVenda(registros: RegistroTef[], eventos: EventoRegistrado[], origem: OrigemDoEnvio): EnvioTef {
  const escolhidos = registros.filter(entraNoEnvio);
  const ids = new Set(escolhidos.map((r) => r.id));
  const uuidDe = new Map(escolhidos.map((r) => [r.id, r.pdv_uuid]));
  const tefLancamento = escolhidos.map((r) => {
    const t = r.transacao ?? {};
    const resposta = (t.resposta ?? {}) as Record<string, unknown>;
    return {
      pdv_uuid: r.pdv_uuid,
      origem: r.origem,
      ...(origem.tipo === 'venda' ? { venda_pdv_uuid: origem.vendaPdvUuid } : { financeiro_baixa_id: origem.baixaId }),
      tef_id: r.tef_id,
      cliente_id: r.cliente_id,
      nsu: r.nsu,
      documento: origem.tipo === 'venda' ? origem.documento : `Recebimento ${origem.baixaId}`,
      status: statusParaEnvio(r.status),
      data_cancelada: null,
      transacao: { ...resposta, fornecedor: t.fornecedor, identificador: t.identificador },
    };
  });
  const enviados = eventos.filter((e) => ids.has(e.tef_lancamento_id));
  const tefEvento = enviados.map((e) => ({
    pdv_uuid: e.pdv_uuid,
    lancamento_pdv_uuid: uuidDe.get(e.tef_lancamento_id),
    evento: e.evento,
    data_evento: e.data_evento,
    dados: e.dados,
  }));
  return {
    documento: tefLancamento.length > 0 || tefEvento.length > 0 ? { tefLancamento, tefEvento } : null,
    eventosEnviados: enviados.map((e) => e.id),
    gravar: escolhidos.filter((r) => r.status === 'aprovada').map((r) => r.id),
    apagar: escolhidos.filter((r) => r.status === 'confirmada' || r.status === 'desfeita' || r.status === 'negada').map((r) => r.id),
  };
}
