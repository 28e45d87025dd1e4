// The upload outbox: documents are written in the same atomic group as the data they
// describe and sent later, in creation order, stopping at the first failure. A row
// is deleted only after the server accepted it, and a resend carries the same
// identities, so a crash at any point neither loses nor duplicates a document.
import { criarLoja } from '../shell/loja';
import { ambiente, textoDoErro, type OpcoesPedido } from './ambiente';
import { bancoLocal, lerOuVazio, type Transacao } from './banco';
import { envelope, identidadesFaltando, type TipoDocumento } from './envelopes';
import { caminhoDoTerminal, tokenDoTerminal } from './terminalLocal';

export interface EstadoFila {
  rodando: boolean;
  ultimoEnvioEm?: string;
}

export interface ResumoFila {
  pendentes: number;
  comErro: number;
  ultimoErro?: string;
}

export interface LinhaFila {
  id: number;
  tipo: string;
  referencia: number | null;
  status: 'pendente' | 'erro';
  tentativas: number;
  ultimoErro: string | null;
  datacriacao: string;
  dataatualizacao: string | null;
  json: string;
}

export const lojaFila = criarLoja<EstadoFila>({ rodando: false });

export const INTERVALO_FILA_MS = 30_000;
export const TEMPO_UPLOAD_MS = 15_000;

/** Delay before the next pass after a row failed for the n-th time. */
export function esperaDaFila(tentativas: number): number {
  if (tentativas <= 5) return 30_000;
  if (tentativas <= 10) return 60_000;
  return 5 * 60_000;
}

/** Test hooks: called around each post (the crash tests stop the process there). */
export interface Ganchos {
  antesDoEnvio?(id: number): void | Promise<void>;
  depoisDoAceite?(id: number): void | Promise<void>;
}
let ganchos: Ganchos = {};
export function definirGanchosDaFila(g: Ganchos): void {
  ganchos = g;
}

const ouvintes = new Set<() => void>();
let automatico = false;
let passando = false;
let outraPassada = false;
let temporizador: ReturnType<typeof setTimeout> | undefined;
let ultimaEspera: number | undefined;

/** Delay of the pass scheduled now, if any (the home screen and tests read it). */
export function proximaPassagemEm(): number | undefined {
  return temporizador === undefined ? undefined : ultimaEspera;
}

function notificar(): void {
  for (const o of [...ouvintes]) {
    try {
      o();
    } catch (e) {
      ambiente().log.general('sincronizacao/observar', e);
    }
  }
}

function agendar(ms: number): void {
  if (!automatico) return;
  if (temporizador !== undefined) clearTimeout(temporizador);
  ultimaEspera = ms;
  temporizador = setTimeout(() => {
    temporizador = undefined;
    void enviarPendentes();
  }, ms);
}

interface Linha {
  id: number;
  tipo: string;
  referencia: number | null;
  json: string;
  usuario_id: number;
  tentativas: number;
}

type Falha = { texto: string; status: number };

/** The upload request of a row, or why it cannot be made. */
function pedidoDaLinha(l: Linha, token: string): { caminho: string; opcoes: OpcoesPedido } | Falha {
  let corpo: unknown;
  try {
    corpo = envelope(l.tipo, Number(l.usuario_id) || 0, JSON.parse(l.json));
  } catch (e) {
    return { texto: `documento ilegível na fila: ${textoDoErro(e)}`, status: 0 };
  }
  return {
    caminho: caminhoDoTerminal(token, 'upload/v2'),
    opcoes: { method: 'POST', body: corpo, auth: { tipo: 'sha256' }, timeoutMs: TEMPO_UPLOAD_MS },
  };
}

/** Rows whose requests are signed together, in one host call, before they go. */
export const ASSINAR_EM_GRUPOS_DE = 32;

async function enviarUma(l: Linha, token: string | undefined, pedido?: ReturnType<typeof pedidoDaLinha>): Promise<Falha | undefined> {
  if (!token) return { texto: 'PDV sem token', status: 0 };
  const p = pedido ?? pedidoDaLinha(l, token);
  if ('texto' in p) return p;
  await ganchos.antesDoEnvio?.(l.id);
  const r = await ambiente().http.fetch(p.caminho, p.opcoes);
  if (r.error) return { texto: r.msg, status: r.statusCode };
  await ganchos.depoisDoAceite?.(l.id);
  return undefined;
}

/** Rows accepted by the server deleted in one statement, not one each. */
export const APAGAR_EM_GRUPOS_DE = 64;

/**
 * Deletes the rows the server accepted, a group at a time and while the next rows are
 * being posted: one host call and one commit per group instead of per row. A row
 * accepted but not deleted yet (the program stopped in between) is sent again later;
 * the server recognises the repeat by its identity, as after any stop between the
 * answer and the delete.
 */
function apagamentoEmGrupos() {
  let ids: number[] = [];
  let emCurso: Promise<unknown> = Promise.resolve();
  const enviarGrupo = () => {
    if (ids.length === 0) return emCurso;
    const grupo = ids;
    ids = [];
    const marcas = grupo.map((_, i) => `$${i + 1}`).join(', ');
    // one delete at a time, in order; a failure surfaces at the next wait
    emCurso = emCurso.then(() => bancoLocal.execute(`DELETE FROM "sincronizacao" WHERE "id" IN (${marcas})`, grupo));
    emCurso.catch(() => undefined); // seen by the next wait, not left unhandled meanwhile
    return emCurso;
  };
  return {
    /** A row was accepted; its delete goes with its group. */
    async depois(id: number): Promise<void> {
      ids.push(id);
      if (ids.length >= APAGAR_EM_GRUPOS_DE) {
        // the previous group must be done before a new one starts piling up
        const anterior = emCurso;
        enviarGrupo();
        await anterior;
      }
    },
    /** Every accepted row deleted. */
    async fim(): Promise<void> {
      await enviarGrupo();
    },
  };
}

/** One sending pass over the waiting rows, in creation order. */
async function enviarPendentes(): Promise<void> {
  if (passando) {
    outraPassada = true;
    return;
  }
  passando = true;
  const log = ambiente().log;
  let enviados = 0;
  try {
    const linhas = await lerOuVazio(
      () =>
        bancoLocal.select<Linha>(
          `SELECT "id", "tipo", "referencia", "json", "usuario_id", "tentativas" FROM "sincronizacao"
           WHERE "status" IN ('pendente', 'erro') ORDER BY "id"`,
        ),
      [] as Linha[],
    );
    if (linhas.length === 0) {
      agendar(INTERVALO_FILA_MS);
      return;
    }
    lojaFila.definir((e) => ({ ...e, rodando: true }));
    notificar();
    const token = await tokenDoTerminal();
    const apagar = apagamentoEmGrupos();
    const http = ambiente().http;
    let pedidos: Array<ReturnType<typeof pedidoDaLinha>> = [];
    for (const [i, l] of linhas.entries()) {
      if (token && i % ASSINAR_EM_GRUPOS_DE === 0) {
        // the next rows' requests, built once and signed together
        pedidos = linhas.slice(i, i + ASSINAR_EM_GRUPOS_DE).map((x) => pedidoDaLinha(x, token));
        const prontos = pedidos.filter((p): p is Exclude<typeof p, Falha> => !('texto' in p));
        await http.anteciparAssinaturas?.(prontos).catch(() => undefined);
      }
      const falha = await enviarUma(l, token, token ? pedidos[i % ASSINAR_EM_GRUPOS_DE] : undefined).catch(async (e) => {
        await apagar.fim();
        throw e;
      });
      if (!falha) {
        await apagar.depois(Number(l.id));
        enviados++;
        continue;
      }
      await apagar.fim();
      const tentativa = Number(l.tentativas) + 1;
      const texto = (falha.texto || `HTTP ${falha.status}`).slice(0, 2000);
      await bancoLocal.execute(
        `UPDATE "sincronizacao" SET "status" = 'erro', "tentativas" = "tentativas" + 1, "ultimo_erro" = $1,
         "dataatualizacao" = $2 WHERE "id" = $3`,
        [texto, new Date().toISOString(), l.id],
      );
      const espera = esperaDaFila(tentativa);
      log.general(
        'sincronizacao',
        `parou em #${l.id} (${l.tipo} ref ${l.referencia ?? '-'}, tentativa ${tentativa}) por ${falha.status === 0 ? 'rede' : 'servidor'}; ` +
          `${enviados} enviado(s) antes; próxima em ${espera / 1000}s`,
      );
      agendar(espera);
      return;
    }
    await apagar.fim();
    if (enviados > 0) log.evento('sincronizacao', `${enviados} documento(s) enviado(s)`);
    agendar(INTERVALO_FILA_MS);
  } catch (e) {
    // A local failure (database busy, a row that cannot be deleted): the row stays and
    // goes again later; the server recognises the repeat by its identity.
    log.general('sincronizacao', `passagem interrompida: ${textoDoErro(e)}`);
    agendar(INTERVALO_FILA_MS);
  } finally {
    lojaFila.definir((e) => ({
      rodando: false,
      ultimoEnvioEm: enviados > 0 ? new Date().toISOString() : e.ultimoEnvioEm,
    }));
    passando = false;
    notificar();
    if (outraPassada) {
      outraPassada = false;
      void enviarPendentes();
    }
  }
}

const INSERIR = `INSERT INTO "sincronizacao" ("tipo", "referencia", "json", "usuario_id", "status", "tentativas", "datacriacao")
  VALUES ($1, $2, $3, $4, 'pendente', 0, $5)`;

export const filaUpload = {
  /**
   * Queues a document. With a transaction the row joins that atomic group and the
   * caller dispatches after committing; without one it is written and sent at once.
   * Answers the row id.
   */
  async enfileirar(
    tipo: TipoDocumento,
    referencia: number | null | undefined,
    documento: unknown,
    transacao?: Transacao,
    usuarioId?: number,
  ): Promise<number> {
    const faltas = identidadesFaltando(tipo, documento);
    if (faltas.length > 0) throw new Error(`Documento sem \`pdv_uuid\`: ${faltas.slice(0, 5).join(', ')}`);
    const usuario = usuarioId ?? ambiente().usuarioLogado() ?? 0;
    const valores = [tipo, referencia ?? null, JSON.stringify(documento), usuario, new Date().toISOString()];
    if (transacao) return (await transacao.execute(INSERIR, valores)).lastInsertId;
    const r = await bancoLocal.execute(INSERIR, valores);
    filaUpload.despachar();
    return r.lastInsertId;
  },

  despachar(): void {
    notificar();
    void enviarPendentes();
  },

  enviarPendentes,

  iniciar(): void {
    automatico = true;
    void enviarPendentes();
  },

  parar(): void {
    automatico = false;
    if (temporizador !== undefined) clearTimeout(temporizador);
    temporizador = undefined;
  },

  estado: (): EstadoFila => lojaFila.obter(),

  async resumo(): Promise<ResumoFila> {
    const contagem = await lerOuVazio(
      () =>
        bancoLocal.select<{ pendentes: number; comErro: number | null }>(
          `SELECT count(*) AS pendentes, sum("status" = 'erro') AS comErro FROM "sincronizacao"
           WHERE "status" IN ('pendente', 'erro')`,
        ),
      [],
    );
    const ultimo = await lerOuVazio(
      () =>
        bancoLocal.select<{ ultimo_erro: string | null }>(
          `SELECT "ultimo_erro" FROM "sincronizacao" WHERE "status" = 'erro'
           ORDER BY "dataatualizacao" DESC, "id" DESC LIMIT 1`,
        ),
      [],
    );
    return {
      pendentes: Number(contagem[0]?.pendentes ?? 0),
      comErro: Number(contagem[0]?.comErro ?? 0),
      ultimoErro: ultimo[0]?.ultimo_erro ?? undefined,
    };
  },

  async listar(): Promise<LinhaFila[]> {
    const linhas = await lerOuVazio(
      () =>
        bancoLocal.select<Record<string, unknown>>(
          `SELECT "id", "tipo", "referencia", "status", "tentativas", "ultimo_erro", "datacriacao", "dataatualizacao", "json"
           FROM "sincronizacao" WHERE "status" IN ('pendente', 'erro') ORDER BY "id" LIMIT 50`,
        ),
      [],
    );
    return linhas.map((l) => ({
      id: Number(l.id),
      tipo: String(l.tipo),
      referencia: l.referencia === null || l.referencia === undefined ? null : Number(l.referencia),
      status: l.status === 'erro' ? 'erro' : 'pendente',
      tentativas: Number(l.tentativas ?? 0),
      ultimoErro: (l.ultimo_erro as string | null) ?? null,
      datacriacao: String(l.datacriacao ?? ''),
      dataatualizacao: (l.dataatualizacao as string | null) ?? null,
      json: String(l.json ?? ''),
    }));
  },

  async quantidadePendente(): Promise<number> {
    return (await filaUpload.resumo()).pendentes;
  },

  observar(ouvinte: () => void): () => void {
    ouvintes.add(ouvinte);
    return () => ouvintes.delete(ouvinte);
  },

  /** Resets what the screens show; the rows stay and sending goes on. */
  limpar(): void {
    lojaFila.definir({ rodando: passando });
    notificar();
  },
};
