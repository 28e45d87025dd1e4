// The register of this terminal: its situation (read from the terminal record and the
// local table), the rules that gate selling and the register operations, the server's
// plan for an opening, and the opening itself (row and outbox document written in one
// atomic group).
import { erpApi, rotasApi } from '../../api';
import { bancoLocal, emTransacao, filaUpload, lerOuVazio, ehNaoSincronizado, type Executor } from '../../data';
import { lerSaldoAbertura } from '../../domain/caixa';
import { t } from '../../i18n';
import { logUi } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';

type Linha = Record<string, unknown>;

const num = (v: unknown): number | null => {
  if (v === null || v === undefined || (typeof v === 'string' && v.trim() === '')) return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};
const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());

/** Lenient boolean of the local database. */
export function booleano(v: unknown): boolean {
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return v !== 0;
  if (typeof v === 'string') return ['1', 'true', 't', 'yes', 'y', 's', 'sim'].includes(v.trim().toLowerCase());
  return false;
}

/** An error whose text (and optional title) is meant for the operator. */
export class ErroDoCaixa extends Error {
  constructor(
    mensagem: string,
    readonly titulo?: string,
  ) {
    super(mensagem);
    this.name = 'ErroDoCaixa';
  }
}

// --- terminal record ------------------------------------------------------------------

export interface TerminalDoCaixa {
  id: number;
  empresaId: number;
  nome: string;
  operaCaixa: boolean;
  gavetaAutomatica: boolean;
}

export async function lerTerminal(ex: Executor = bancoLocal): Promise<TerminalDoCaixa | null> {
  const l = (await lerOuVazio(() => ex.select<Linha>('SELECT * FROM "pdv" ORDER BY rowid DESC LIMIT 1'), []))[0];
  const id = num(l?.id);
  const empresaId = num(l?.empresa_id);
  if (!l || id === null || id <= 0) return null;
  return {
    id,
    empresaId: empresaId ?? 0,
    nome: txt(l.apelido) || `#${id}`,
    operaCaixa: booleano(l.active_checkout),
    gavetaAutomatica: booleano(l.gaveta_automatica),
  };
}

// --- situation --------------------------------------------------------------------------

export type EstadoCaixa = 'nao-opera' | 'aberto' | 'fechado';

export interface CaixaLocal {
  hibridoId: number;
  pdvUuid: string | null;
  /** The server's id; null until the server has the register. */
  id: number | null;
  dataAbertura: string;
  saldoAbertura: string | null;
  operadorId: number | null;
  operadorNome: string;
  operadorAvatar: string | null;
}

export interface SituacaoCaixa {
  estado: EstadoCaixa;
  aberto: CaixaLocal | null;
  /** The open register's operator name (or "#id") when that is not the logged-in user. */
  deOutroUsuario: string | null;
  terminal: TerminalDoCaixa | null;
}

function urlDoAvatar(v: unknown): string | null {
  const ehUrl = (s: unknown): s is string => typeof s === 'string' && /^https?:\/\//i.test(s.trim());
  if (ehUrl(v)) return v.trim();
  if (typeof v === 'string') {
    try {
      const j = JSON.parse(v) as Linha;
      if (j && ehUrl(j.url)) return String(j.url).trim();
    } catch {
      // not JSON
    }
  }
  return null;
}

/** The open register row of the terminal: the open row with the highest local key. */
export async function caixaAbertoLocal(pdvId: number, ex: Executor = bancoLocal): Promise<CaixaLocal | null> {
  let l: Linha | undefined;
  try {
    [l] = await ex.select<Linha>(
      `SELECT c."hibrido_id", c."pdv_uuid", c."id", c."operador_id", c."data_abertura", c."saldo_abertura"
       FROM "financeiro_caixa" c WHERE c."pdv_id" = $1 AND trim(c."status") = 'A' ORDER BY c."hibrido_id" DESC LIMIT 1`,
      [pdvId],
    );
  } catch (e) {
    if (ehNaoSincronizado(e)) {
      void logUi.general('caixaHelper.aberto', e);
      return null;
    }
    throw e;
  }
  if (!l) return null;
  const operadorId = num(l.operador_id);
  // Users may not be synchronised yet: the register still counts, named by its id.
  const u =
    operadorId === null
      ? undefined
      : (await lerOuVazio(() => ex.select<Linha>('SELECT "apelido", "nome_completo", "usuario", "avatar" FROM "usuarios" WHERE "id" = $1', [operadorId]), []))[0];
  const nome = txt(u?.apelido) || txt(u?.nome_completo) || txt(u?.usuario) || (operadorId !== null ? `#${operadorId}` : '');
  return {
    hibridoId: Number(l.hibrido_id),
    pdvUuid: txt(l.pdv_uuid) || null,
    id: num(l.id),
    dataAbertura: txt(l.data_abertura),
    saldoAbertura: l.saldo_abertura === null || l.saldo_abertura === undefined ? null : txt(l.saldo_abertura),
    operadorId,
    operadorNome: nome,
    operadorAvatar: urlDoAvatar(u?.avatar),
  };
}

const usuarioLogado = (): number | null => {
  const id = sessaoOperador.obter()?.usuarioId;
  return typeof id === 'number' && id > 0 ? id : null;
};

export async function lerSituacao(ex: Executor = bancoLocal, usuarioId: number | null = usuarioLogado()): Promise<SituacaoCaixa> {
  const terminal = await lerTerminal(ex);
  if (!terminal || !terminal.operaCaixa) return { estado: 'nao-opera', aberto: null, deOutroUsuario: null, terminal };
  const aberto = await caixaAbertoLocal(terminal.id, ex);
  if (!aberto) return { estado: 'fechado', aberto: null, deOutroUsuario: null, terminal };
  const deOutro = aberto.operadorId !== null && aberto.operadorId !== usuarioId ? aberto.operadorNome || `#${aberto.operadorId}` : null;
  return { estado: 'aberto', aberto, deOutroUsuario: deOutro, terminal };
}

// --- rules ---------------------------------------------------------------------------------

/** Selling (new sale, scanning into a new sale, importing) is allowed unless the register is closed. */
export const vendaPermitida = (s: SituacaoCaixa): boolean => s.estado !== 'fechado';

/** Why a sale cannot start, or null: no open register, or one that belongs to another user. */
export function impedimentoDeVenda(s: SituacaoCaixa): ErroDoCaixa | null {
  if (s.estado === 'fechado') return new ErroDoCaixa(t('cashier.regras.semCaixaParaVender'));
  if (s.deOutroUsuario) return erroDeOutroUsuario(s.deOutroUsuario);
  return null;
}

export function erroDeOutroUsuario(operador: string): ErroDoCaixa {
  return new ErroDoCaixa(t('cashier.regras.outroUsuarioTexto', { operador }), t('cashier.regras.outroUsuario', { operador }));
}

/** Opening is refused on an open register and on a terminal that does not operate one. */
export function exigirPodeAbrir(s: SituacaoCaixa): void {
  if (s.estado === 'aberto') throw new ErroDoCaixa(t('cashier.regras.jaAberto'));
  if (s.estado === 'nao-opera') throw new ErroDoCaixa(t('cashier.regras.naoOpera'));
}

/**
 * Movements, closing, receivables and pending-sale settlement: an open register of
 * the logged-in user that the server already knows. Answers it.
 */
export function exigirCaixaDoOperador(s: SituacaoCaixa): CaixaLocal & { id: number } {
  if (s.estado !== 'aberto' || !s.aberto) throw new ErroDoCaixa(t('cashier.regras.semCaixa'));
  if (s.deOutroUsuario) throw erroDeOutroUsuario(s.deOutroUsuario);
  if (s.aberto.id === null) throw new ErroDoCaixa(t('cashier.regras.naoSincronizado'));
  return s.aberto as CaixaLocal & { id: number };
}

/** The drawer kick only needs that the register is not another user's. */
export function exigirDonoDaGaveta(s: SituacaoCaixa): void {
  if (s.deOutroUsuario) throw erroDeOutroUsuario(s.deOutroUsuario);
}

// --- server plan for an opening -----------------------------------------------------------

export type PlanoDeAbertura =
  | { tipo: 'servidorTemAberto'; id: number; operador: string }
  | { tipo: 'herdado'; saldo: string }
  | { tipo: 'informar'; offline: boolean };

interface RespostaDisponivel {
  caixaAberto?: unknown;
  caixa_atual?: { id?: unknown; n_operador?: unknown } | null;
  ultimo_caixa?: { saldo_fechamento?: unknown } | null;
  nuncaOperou?: unknown;
}

export async function planoParaAbrir(pdvId: number): Promise<PlanoDeAbertura> {
  const r = await erpApi.get<RespostaDisponivel>(rotasApi.FINANCE.CASHIER_PDV_AVAILABLE(pdvId));
  if (r.error) {
    void logUi.general('caixaService.planoParaAbrir', r.msg || `HTTP ${r.statusCode}`);
    return { tipo: 'informar', offline: true };
  }
  const d = r.data ?? {};
  if (booleano(d.caixaAberto) && d.caixa_atual) {
    return { tipo: 'servidorTemAberto', id: num(d.caixa_atual.id) ?? 0, operador: txt(d.caixa_atual.n_operador) };
  }
  const ultimo = d.ultimo_caixa?.saldo_fechamento;
  const saldo = lerSaldoAbertura(ultimo === null || ultimo === undefined ? '' : String(ultimo));
  if (!booleano(d.nuncaOperou) && saldo.ok) return { tipo: 'herdado', saldo: saldo.valor };
  return { tipo: 'informar', offline: false };
}

// --- opening ----------------------------------------------------------------------------------

export type EntradaDeAbertura = { saldo: string; origem: 'informado' | 'herdado' };

export function novoUuid(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = new Uint8Array(16);
  crypto.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

const COLUNAS_ABERTURA = ['pdv_uuid', 'empresa_id', 'pdv_id', 'operador_id', 'data_abertura', 'saldo_abertura', 'conferido', 'status', 'inf_caixa', 'inf_conferencia'];

/**
 * Opens the register: the row and its upload document in one atomic group, so that
 * neither exists without the other. Answers the row as read back.
 */
export async function abrirCaixa(entrada: EntradaDeAbertura, agora: Date = new Date()): Promise<CaixaLocal> {
  const terminal = await lerTerminal();
  if (!terminal || !terminal.empresaId) throw new ErroDoCaixa(t('cashier.abrir.semTerminal'));
  const operador = usuarioLogado();
  if (operador === null) throw new ErroDoCaixa(t('cashier.abrir.semOperador'));
  let saldo: string;
  if (entrada.origem === 'herdado') saldo = entrada.saldo;
  else {
    const lido = lerSaldoAbertura(entrada.saldo);
    if (!lido.ok) throw new ErroDoCaixa(t(lido.erro === 'negativo' ? 'cashier.abrir.saldoNegativo' : lido.erro === 'vazio' ? 'cashier.abrir.informeSaldo' : 'cashier.abrir.saldoInvalido'));
    saldo = lido.valor;
  }
  const dataAbertura = agora.toISOString();
  const uuid = novoUuid();
  const aberto = await emTransacao(async (tx) => {
    if (await caixaAbertoLocal(terminal.id, tx)) throw new ErroDoCaixa(t('cashier.abrir.jaExisteLocal'));
    const linha: Record<string, unknown> = {
      pdv_uuid: uuid,
      empresa_id: terminal.empresaId,
      pdv_id: terminal.id,
      operador_id: operador,
      data_abertura: dataAbertura,
      saldo_abertura: saldo,
      conferido: 0,
      status: 'A',
      inf_caixa: '',
      inf_conferencia: '',
    };
    let r;
    try {
      r = await tx.execute(
        `INSERT INTO "financeiro_caixa" (${COLUNAS_ABERTURA.map((c) => `"${c}"`).join(', ')}) VALUES (${COLUNAS_ABERTURA.map((_, i) => `$${i + 1}`).join(', ')})`,
        COLUNAS_ABERTURA.map((c) => linha[c]),
      );
    } catch (e) {
      if (ehNaoSincronizado(e)) throw new ErroDoCaixa(t('cashier.abrir.semEstrutura'));
      throw e;
    }
    const lido = (await tx.select<Linha>('SELECT "hibrido_id", "pdv_uuid" FROM "financeiro_caixa" WHERE "pdv_uuid" = $1', [uuid]))[0];
    if (!lido || Number(lido.hibrido_id) !== r.lastInsertId) throw new ErroDoCaixa(t('cashier.abrir.naoFicouAberto'));
    const hibridoId = Number(lido.hibrido_id);
    await filaUpload.enfileirar(
      'financeiro_caixa',
      hibridoId,
      { ...linha, conferido: false, hibrido_id: hibridoId, data_abertura: dataAbertura, origem_saldo: entrada.origem },
      tx,
      operador,
    );
    const c = await caixaAbertoLocal(terminal.id, tx);
    if (!c || c.hibridoId !== hibridoId) throw new ErroDoCaixa(t('cashier.abrir.naoFicouAberto'));
    return c;
  });
  filaUpload.despachar();
  return aberto;
}
