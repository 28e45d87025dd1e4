// The local record of every TEF charge and its events (`tef.lancamento`): created before
// the charge is sent, moved by its answer, confirmation or undo, and handed to the upload
// queue with its sale. Without a usable table the terminal keeps no record (logged
// once) and sales still close.
import { bancoLocal, filaUpload, type Executor } from '../../data';
import { aoEncerrar, envioDaVenda, type EventoRegistrado, type EventoTef, type OrigemDoEnvio, type RegistroTef, type StatusTef } from '../../domain/tefRegistros';
import type { TransacaoTef } from '../../domain/tefTransacao';
import { logUi, mensagemDeErro } from '../../shell/log';
import { randomUuid } from '../fechamento/uuid';

type Linha = Record<string, unknown>;

let estrutura: Promise<boolean> | null = null;
let avisado = false;

/** The record table needs a one-column INTEGER key (the row id the events point at). */
async function utilizavel(ex: Executor = bancoLocal): Promise<boolean> {
  estrutura ??= (async () => {
    try {
      const cols = await ex.select<{ name: string; type: string; pk: number }>('PRAGMA table_info("tef_lancamento")');
      const chaves = cols.filter((c) => Number(c.pk) > 0);
      const eventos = await ex.select('PRAGMA table_info("tef_eventos")');
      return chaves.length === 1 && String(chaves[0].type).toUpperCase() === 'INTEGER' && eventos.length > 0;
    } catch {
      return false;
    }
  })();
  const ok = await estrutura;
  if (!ok) {
    // the next download may bring the table: look again next time
    estrutura = null;
    if (!avisado) {
      avisado = true;
      void logUi.tef('tef.lancamento.estrutura', 'tef_lancamento sem chave INTEGER de uma coluna — os registros TEF não serão gravados');
    }
  }
  return ok;
}

/** Test hook: forget what was learnt about the tables. */
export function esquecerEstrutura(): void {
  estrutura = null;
  avisado = false;
}

const agora = () => new Date().toISOString();

function objeto(v: unknown): Record<string, unknown> | null {
  if (v === null || v === undefined || v === '') return null;
  if (typeof v === 'object') return v as Record<string, unknown>;
  try {
    const o = JSON.parse(String(v)) as unknown;
    return o && typeof o === 'object' ? (o as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function registroDaLinha(l: Linha): RegistroTef {
  const n = (v: unknown) => (v === null || v === undefined || v === '' ? null : Number(v));
  return {
    id: Number(l.id),
    pdv_uuid: String(l.pdv_uuid ?? ''),
    origem: l.origem === 'recebimento' ? 'recebimento' : 'venda',
    origem_id: n(l.origem_id),
    status: String(l.status ?? '') as StatusTef,
    nsu: l.nsu === null || l.nsu === undefined ? null : String(l.nsu),
    documento: l.documento === null || l.documento === undefined ? null : String(l.documento),
    cliente_id: n(l.cliente_id),
    tef_id: n(l.tef_id),
    transacao: objeto(l.transacao),
  };
}

export type NovoRegistro = { pdvUuid: string; origem: 'venda' | 'recebimento'; origemId: number | null; clienteId: number | null; tefId: number | null; pdvId: number | null };

export const lancamentosTef = {
  /** A new record "enviada"; answers its row id, or null when records cannot be kept. */
  async iniciar(r: NovoRegistro): Promise<number | null> {
    if (!(await utilizavel())) return null;
    const res = await bancoLocal.execute(
      `INSERT INTO "tef_lancamento" ("pdv_uuid", "origem", "origem_id", "status", "cliente_id", "tef_id", "pdv_id", "datacriacao") VALUES ($1, $2, $3, 'enviada', $4, $5, $6, $7)`,
      [r.pdvUuid, r.origem, r.origemId, r.clienteId, r.tefId, r.pdvId, agora()],
    );
    return res.lastInsertId;
  },

  async atualizar(id: number | null, status: StatusTef, transacao?: TransacaoTef | null): Promise<void> {
    if (id === null) return;
    if (transacao === undefined) await bancoLocal.execute('UPDATE "tef_lancamento" SET "status" = $1 WHERE "id" = $2', [status, id]);
    else
      await bancoLocal.execute('UPDATE "tef_lancamento" SET "status" = $1, "transacao" = $2, "nsu" = $3 WHERE "id" = $4', [
        status,
        transacao ? JSON.stringify(transacao) : null,
        transacao?.nsu || null,
        id,
      ]);
  },

  /** An approved charge: status, transaction and its "autorizacao" event. */
  async aprovada(id: number | null, transacao: TransacaoTef): Promise<void> {
    if (id === null) return;
    await lancamentosTef.atualizar(id, 'aprovada', transacao);
    await lancamentosTef.registrarEvento(id, 'autorizacao', transacao.resposta);
  },

  async registrarEvento(id: number, evento: EventoTef, dados: unknown, ex: Executor = bancoLocal): Promise<void> {
    const pdv = await ex.select<Linha>('SELECT "pdv_id" FROM "tef_lancamento" WHERE "id" = $1', [id]);
    await ex.execute(
      `INSERT INTO "tef_eventos" ("pdv_uuid", "tef_lancamento_id", "evento", "data_evento", "dados", "pdv_id", "datacriacao") VALUES ($1, $2, $3, $4, $5, $6, $7)`,
      [randomUuid(), id, evento, agora(), JSON.stringify(dados ?? null), pdv[0]?.pdv_id ?? null, agora()],
    );
  },

  async daVenda(vendaId: number, ex: Executor = bancoLocal): Promise<RegistroTef[]> {
    if (!(await utilizavel(ex))) return [];
    const l = await ex.select<Linha>(`SELECT * FROM "tef_lancamento" WHERE "origem" = 'venda' AND "origem_id" = $1 ORDER BY "id"`, [vendaId]);
    return l.map(registroDaLinha);
  },

  async porPedido(pdvUuid: string): Promise<RegistroTef | null> {
    if (!(await utilizavel())) return null;
    const l = await bancoLocal.select<Linha>('SELECT * FROM "tef_lancamento" WHERE "pdv_uuid" = $1', [pdvUuid]);
    return l[0] ? registroDaLinha(l[0]) : null;
  },

  async comStatus(status: StatusTef[]): Promise<RegistroTef[]> {
    if (!(await utilizavel())) return [];
    const l = await bancoLocal.select<Linha>(`SELECT * FROM "tef_lancamento" WHERE "status" IN (${status.map((_, i) => `$${i + 1}`).join(', ')}) ORDER BY "id"`, status);
    return l.map(registroDaLinha);
  },

  async eventosDe(ids: number[], ex: Executor = bancoLocal): Promise<EventoRegistrado[]> {
    if (ids.length === 0) return [];
    const l = await ex.select<Linha>(`SELECT * FROM "tef_eventos" WHERE "tef_lancamento_id" IN (${ids.map((_, i) => `$${i + 1}`).join(', ')}) ORDER BY "id"`, ids);
    return l.map((e) => ({
      id: Number(e.id),
      pdv_uuid: String(e.pdv_uuid),
      tef_lancamento_id: Number(e.tef_lancamento_id),
      evento: String(e.evento) as EventoTef,
      data_evento: String(e.data_evento),
      dados: objeto(e.dados) ?? e.dados,
    }));
  },

  /**
   * Inside the closing or voiding group: queues the sale's answered records as one "tef"
   * upload, then drops the events sent, keeps approved records as "gravada" until their
   * confirmation and deletes the finished ones.
   */
  async enfileirarDaVenda(t: Executor, vendaId: number, origem: OrigemDoEnvio, usuarioId?: number): Promise<void> {
    const registros = await lancamentosTef.daVenda(vendaId, t);
    if (registros.length === 0) return;
    const eventos = await lancamentosTef.eventosDe(
      registros.map((r) => r.id),
      t,
    );
    const envio = envioDaVenda(registros, eventos, origem);
    if (!envio.documento) return;
    await filaUpload.enfileirar('tef', vendaId, envio.documento, t, usuarioId);
    for (const id of envio.eventosEnviados) await t.execute('DELETE FROM "tef_eventos" WHERE "id" = $1', [id]);
    for (const id of envio.gravar) await t.execute(`UPDATE "tef_lancamento" SET "status" = 'gravada' WHERE "id" = $1`, [id]);
    for (const id of envio.apagar) {
      await t.execute('DELETE FROM "tef_eventos" WHERE "tef_lancamento_id" = $1', [id]);
      await t.execute('DELETE FROM "tef_lancamento" WHERE "id" = $1', [id]);
    }
  },

  /** A later confirmation or undo: already uploaded records send the event alone and go. */
  async encerrar(registro: RegistroTef, evento: 'confirmacao' | 'desfazimento', dados: unknown): Promise<void> {
    const passo = aoEncerrar(registro.status, evento);
    if (!passo.enfileirarEvento) {
      await lancamentosTef.atualizar(registro.id, passo.status);
      await lancamentosTef.registrarEvento(registro.id, evento, dados);
      return;
    }
    const { emTransacao } = await import('../../data');
    await emTransacao(async (t) => {
      await filaUpload.enfileirar('tef', registro.origem_id, {
        tefLancamento: [],
        tefEvento: [{ pdv_uuid: randomUuid(), lancamento_pdv_uuid: registro.pdv_uuid, evento, data_evento: agora(), dados }],
      }, t);
      await t.execute('DELETE FROM "tef_eventos" WHERE "tef_lancamento_id" = $1', [registro.id]);
      await t.execute('DELETE FROM "tef_lancamento" WHERE "id" = $1', [registro.id]);
    });
    filaUpload.despachar();
  },

  confirmado: (r: RegistroTef, dados: unknown) => lancamentosTef.encerrar(r, 'confirmacao', dados),
  desfeito: (r: RegistroTef, dados: unknown) => lancamentosTef.encerrar(r, 'desfazimento', dados),
};

/** Log helper for record failures that must not stop the operator. */
export function logRegistro(contexto: string, e: unknown): void {
  void logUi.tef(contexto, mensagemDeErro(e));
}
