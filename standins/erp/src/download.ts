import { gzip } from "node:zlib";
import { randomUUID } from "node:crypto";
import { aspas as q, type Banco } from "./banco.ts";
import { TABELAS, ehHibrida, type Fluxo, type TabelaDef } from "./schema.ts";

/** Most change-log entries one batch takes; the rest follows in the next batch. */
export let LIMITE_LOTE = 250_000;
export function definirLimiteLote(n: number): void {
  LIMITE_LOTE = n;
}

export interface Lote {
  gz: Buffer;
  registros: number;
  protocolo: string;
}

interface Cursor {
  confirmado: number;
  pendente: number | null;
  protocolo: string | null;
}

function tabelasDoFluxo(fluxo: Fluxo): TabelaDef[] {
  return TABELAS.filter((t) => t.escopo !== "nunca" && t.fluxos.includes(fluxo));
}

function lerCursor(db: Banco, pdvId: number, fluxo: string): Cursor {
  const r = db.prepare("SELECT confirmado, pendente, protocolo FROM cursores WHERE pdv_id = ? AND fluxo = ?").get(pdvId, fluxo) as
    | Cursor
    | undefined;
  return r ?? { confirmado: 0, pendente: null, protocolo: null };
}

function gravarCursor(db: Banco, pdvId: number, fluxo: string, c: Cursor): void {
  db.prepare(
    `INSERT INTO cursores (pdv_id, fluxo, confirmado, pendente, protocolo) VALUES (?, ?, ?, ?, ?)
     ON CONFLICT(pdv_id, fluxo) DO UPDATE SET confirmado = excluded.confirmado, pendente = excluded.pendente,
       protocolo = excluded.protocolo`,
  ).run(pdvId, fluxo, c.confirmado, c.pendente, c.protocolo);
}

/** SQLite literal of a stored value. */
export function literal(v: unknown): string {
  if (v === null || v === undefined) return "NULL";
  if (typeof v === "number") return Number.isFinite(v) ? String(v) : "NULL";
  if (typeof v === "bigint") return v.toString();
  if (typeof v === "boolean") return v ? "1" : "0";
  if (Buffer.isBuffer(v)) return `X'${v.toString("hex")}'`;
  return `'${String(v).replace(/'/g, "''")}'`;
}

function escopoSql(t: TabelaDef, pdvId: number): { onde: string; params: unknown[] } {
  if (t.escopo === "proprio") return { onde: " AND id = ?", params: [pdvId] };
  if (t.escopo === "do_pdv") return { onde: " AND pdv_id = ?", params: [pdvId] };
  return { onde: "", params: [] };
}

/**
 * Statements for one table. Rows are upserted on the server id, so a resent
 * batch or a repeated row never duplicates anything on the terminal.
 */
function sqlDaTabela(db: Banco, t: TabelaDef, pdvId: number, de: number, ate: number, saida: string[]): number {
  const colunas = t.colunas.map(([c]) => c).filter((c) => !t.naoEnviar.includes(c));
  const hibrida = ehHibrida(t);
  const esc = escopoSql(t, pdvId);
  const ids = `SELECT DISTINCT registro_id FROM alteracoes WHERE tabela = ? AND seq > ? AND seq <= ?`;
  // Each row's tuple is written by SQLite itself (quote() gives the same literals as
  // `literal` for the integer, text and blob values the server stores): several times
  // faster than turning every value into a JavaScript string, and far less garbage.
  const tupla = colunas.map((c) => `quote(${q(c)})`).join(" || ', ' || ");
  const linhas = db
    .prepare(`SELECT '(' || ${tupla} || ')' FROM ${q(t.nome)} WHERE id IN (${ids})${esc.onde} ORDER BY id`)
    .pluck()
    .all(t.nome, de, ate, ...esc.params) as string[];
  // Rows gone from the server (or out of this terminal's scope now) leave the terminal too.
  const apagados = db
    .prepare(
      `SELECT DISTINCT registro_id FROM alteracoes a WHERE tabela = ? AND seq > ? AND seq <= ? AND op = 'D'
       AND NOT EXISTS (SELECT 1 FROM ${q(t.nome)} x WHERE x.id = a.registro_id)`,
    )
    .pluck()
    .all(t.nome, de, ate) as number[];
  let n = 0;
  for (let i = 0; i < apagados.length; i += 500) {
    const parte = apagados.slice(i, i + 500);
    saida.push(`DELETE FROM ${q(t.nome)} WHERE "id" IN (${parte.map(literal).join(", ")});`);
    n += parte.length;
  }
  if (linhas.length === 0) return n;
  const cab = `(${colunas.map(q).join(", ")})`;
  let sufixo: string;
  let inicio: string;
  if (t.nome === "financeiro_caixa") {
    // The terminal's own trigger merges an echoed register into its local row.
    inicio = `INSERT OR IGNORE INTO ${q(t.nome)} ${cab} VALUES`;
    sufixo = ";";
  } else {
    const atualiza = colunas.filter((c) => c !== "id" && !(hibrida && c === "hibrido_id"));
    inicio = `INSERT INTO ${q(t.nome)} ${cab} VALUES`;
    sufixo = ` ON CONFLICT ("id") DO UPDATE SET ${atualiza.map((c) => `${q(c)} = excluded.${q(c)}`).join(", ")};`;
  }
  for (let i = 0; i < linhas.length; i += 200) {
    const parte = linhas.slice(i, i + 200);
    saida.push(`${inicio}\n${parte.join(",\n")}${sufixo}`);
  }
  return n + linhas.length;
}

function haAlteracoesDepois(db: Banco, fluxo: Fluxo, de: number): boolean {
  const nomes = tabelasDoFluxo(fluxo).map((t) => t.nome);
  return (
    db
      .prepare(`SELECT EXISTS (SELECT 1 FROM alteracoes WHERE seq > ? AND tabela IN (${nomes.map(() => "?").join(", ")}))`)
      .pluck()
      .get(de, ...nomes) === 1
  );
}

function limiteSuperiorSemCorte(db: Banco, fluxo: Fluxo, de: number): number | null {
  const nomes = tabelasDoFluxo(fluxo).map((t) => t.nome);
  return db
    .prepare(`SELECT max(seq) FROM alteracoes WHERE seq > ? AND tabela IN (${nomes.map(() => "?").join(", ")})`)
    .pluck()
    .get(de, ...nomes) as number | null;
}

function limiteSuperior(db: Banco, fluxo: Fluxo, de: number): number | null {
  const nomes = tabelasDoFluxo(fluxo).map((t) => t.nome);
  const marcas = nomes.map(() => "?").join(", ");
  const ultimo = db
    .prepare(`SELECT max(seq) FROM alteracoes WHERE seq > ? AND tabela IN (${marcas})`)
    .pluck()
    .get(de, ...nomes) as number | null;
  if (ultimo === null) return null;
  const corte = db
    // "+tabela": walked in change order by the key, stopping at the limit, instead of
    // gathering every later change of each table through the index and sorting them all
    .prepare(`SELECT seq FROM alteracoes WHERE seq > ? AND +tabela IN (${marcas}) ORDER BY seq LIMIT 1 OFFSET ?`)
    .pluck()
    .get(de, ...nomes, LIMITE_LOTE - 1) as number | undefined;
  return corte ?? ultimo;
}

/**
 * The statements of the changes after `de` up to `ate`, wrapped in one transaction: the
 * terminal applies a batch whole or, when any statement fails, nothing of it (the
 * connection that ran it closes with the transaction still open, which discards it),
 * and writes it with one commit instead of one per statement.
 */
function textoDoLote(db: Banco, pdvId: number, fluxo: Fluxo, de: number, ate: number): { texto: string; registros: number } {
  const saida: string[] = ["BEGIN IMMEDIATE;"];
  let registros = 0;
  for (const t of tabelasDoFluxo(fluxo)) registros += sqlDaTabela(db, t, pdvId, de, ate, saida);
  saida.push("COMMIT;");
  return { texto: saida.join("\n") + "\n", registros };
}

function comprimir(texto: string): Promise<Buffer> {
  return new Promise<Buffer>((ok, falha) => gzip(Buffer.from(texto, "utf8"), (e, b) => (e ? falha(e) : ok(b))));
}

// A batch built ahead, while the terminal applies the one before it: the changes after
// `de` (the end of the batch being applied) up to `ate`. Used once that batch is
// confirmed; dropped when the cursor went elsewhere. Rows changed after it was built
// carry later change numbers, so they come in a later batch, never lost.
interface LoteAdiantado {
  de: number;
  ate: number;
  registros: number;
  gz: Promise<Buffer>;
  /** The last change number when it was built, if it took every change up to then. */
  tudoAte: number | null;
}

const ultimaAlteracao = (db: Banco) => (db.prepare("SELECT max(seq) FROM alteracoes").pluck().get() as number | null) ?? 0;
const adiantados = new Map<string, LoteAdiantado>();
const chaveAdiantada = (pdvId: number, fluxo: string) => `${pdvId}:${fluxo}`;

/** Forgets the batches built ahead (the server's data was replaced). */
export function esquecerAdiantados(): void {
  adiantados.clear();
}

/**
 * Starts building the batch the terminal will ask for next, so that it is ready when it
 * does: the one after the batch now pending (built while the terminal applies that one),
 * or, with nothing pending, the next one. Does nothing when nothing follows.
 */
export function adiantarProximoLote(db: Banco, pdvId: number, fluxo: Fluxo): void {
  const c = lerCursor(db, pdvId, fluxo);
  const chave = chaveAdiantada(pdvId, fluxo);
  const de = c.pendente ?? c.confirmado;
  if (adiantados.get(chave)?.de === de) return;
  adiantados.delete(chave);
  const montado = db.transaction(() => {
    const ate = limiteSuperior(db, fluxo, de);
    if (ate === null) return null;
    const ultima = ultimaAlteracao(db);
    const cheio = ate < (limiteSuperiorSemCorte(db, fluxo, de) ?? ate);
    return { ate, tudoAte: cheio ? null : ultima, ...textoDoLote(db, pdvId, fluxo, de, ate) };
  })();
  if (!montado || montado.registros === 0) return;
  const { ate, tudoAte, texto, registros } = montado;
  // compressed on the thread pool: the event loop stays free to take the confirmation
  const gz = comprimir(texto);
  gz.catch(() => adiantados.get(chave)?.gz === gz && adiantados.delete(chave));
  adiantados.set(chave, { de, ate, registros, gz, tudoAte });
}

/**
 * Builds the next batch of a stream for a terminal, or null when nothing is
 * new. An unconfirmed batch is built again over the same range.
 */
export async function proximoLote(db: Banco, pdvId: number, fluxo: Fluxo): Promise<Lote | null> {
  const chave = chaveAdiantada(pdvId, fluxo);
  const pronto = adiantados.get(chave);
  adiantados.delete(chave);
  // A batch that took every change there was is stale once more came: a terminal asking
  // now gets them in this batch, not in one more.
  if (pronto && (pronto.tudoAte === null || pronto.tudoAte === ultimaAlteracao(db))) {
    const c = lerCursor(db, pdvId, fluxo);
    if (c.pendente === null && c.confirmado === pronto.de) {
      let gz: Buffer | null = null;
      try {
        gz = await pronto.gz;
      } catch {
        // built again below
      }
      // the cursor may have moved while the bytes were being compressed
      const agora = lerCursor(db, pdvId, fluxo);
      if (gz && agora.pendente === null && agora.confirmado === pronto.de) {
        const protocolo = randomUUID();
        gravarCursor(db, pdvId, fluxo, { confirmado: pronto.de, pendente: pronto.ate, protocolo });
        return { gz, registros: pronto.registros, protocolo };
      }
    }
  }
  const montado = db.transaction((): { texto: string; registros: number; protocolo: string } | null => {
    const c = lerCursor(db, pdvId, fluxo);
    let ate = c.pendente;
    let protocolo = c.protocolo;
    if (ate === null) {
      ate = limiteSuperior(db, fluxo, c.confirmado);
      if (ate === null) return null;
      protocolo = randomUUID();
      gravarCursor(db, pdvId, fluxo, { confirmado: c.confirmado, pendente: ate, protocolo });
    }
    const { texto, registros } = textoDoLote(db, pdvId, fluxo, c.confirmado, ate);
    if (registros === 0) {
      // Only changes outside this terminal's scope: nothing to send, move past them.
      gravarCursor(db, pdvId, fluxo, { confirmado: ate, pendente: null, protocolo: null });
      return null;
    }
    return { texto, registros, protocolo: protocolo! };
  })();
  if (!montado) return null;
  // compressed on the thread pool: the event loop stays free meanwhile
  return { gz: await comprimir(montado.texto), registros: montado.registros, protocolo: montado.protocolo };
}

/**
 * The first batch of every active terminal that has not downloaded anything yet, built
 * while the terminal installs (its schema first): its first download need not wait.
 */
export function adiantarPrimeirosLotes(db: Banco): void {
  const novos = db
    .prepare(
      `SELECT id FROM pdv WHERE trim(coalesce(status, '')) = 'A'
       AND NOT EXISTS (SELECT 1 FROM cursores c WHERE c.pdv_id = pdv.id AND c.fluxo = 'dados' AND (c.confirmado > 0 OR c.pendente IS NOT NULL))`,
    )
    .pluck()
    .all() as number[];
  for (const id of novos) adiantarProximoLote(db, id, "dados");
}

/** Advances the cursor past the batch last sent. Answers whether more is waiting. */
export function confirmarLote(db: Banco, pdvId: number, fluxo: Fluxo): { confirmado: boolean; haMais: boolean } {
  return db.transaction(() => {
    const c = lerCursor(db, pdvId, fluxo);
    let confirmado = false;
    if (c.pendente !== null) {
      gravarCursor(db, pdvId, fluxo, { confirmado: c.pendente, pendente: null, protocolo: null });
      confirmado = true;
    }
    const atual = lerCursor(db, pdvId, fluxo);
    return { confirmado, haMais: haAlteracoesDepois(db, fluxo, atual.confirmado) };
  })();
}

// --- pictures -------------------------------------------------------------

export interface LoteImagens {
  protocolo: string;
  resultado: { produtos_imagem: unknown[] };
}

export function proximoLoteImagens(db: Banco, pdvId: number, baseUrl: string): LoteImagens | null {
  return db.transaction((): LoteImagens | null => {
    const c = lerCursor(db, pdvId, "img");
    let ate = c.pendente;
    let protocolo = c.protocolo;
    if (ate === null) {
      ate = db
        .prepare("SELECT max(seq) FROM alteracoes WHERE seq > ? AND tabela = 'produtos_imagem'")
        .pluck()
        .get(c.confirmado) as number | null;
      if (ate === null) return null;
      protocolo = randomUUID();
      gravarCursor(db, pdvId, "img", { confirmado: c.confirmado, pendente: ate, protocolo });
    }
    const ids = db
      .prepare("SELECT DISTINCT registro_id FROM alteracoes WHERE tabela = 'produtos_imagem' AND seq > ? AND seq <= ?")
      .pluck()
      .all(c.confirmado, ate) as number[];
    const itens: unknown[] = [];
    const ler = db.prepare("SELECT * FROM produtos_imagem WHERE id = ?");
    for (const id of ids) {
      const r = ler.get(id) as Record<string, unknown> | undefined;
      if (!r) continue; // removed rows were announced as inactive before deletion
      itens.push({
        produto_id: r.produto_id,
        arquivo_id: r.arquivo_id,
        filename: r.filename,
        sequencia: r.sequencia,
        url: String(r.url ?? "").startsWith("/") ? baseUrl + String(r.url) : r.url,
        img_ativa: r.ativo !== 0,
        grade_item_id: r.grade_item_id ?? null,
      });
    }
    return { protocolo: protocolo!, resultado: { produtos_imagem: itens } };
  })();
}

export function confirmarLoteImagens(db: Banco, pdvId: number): boolean {
  return confirmarLote(db, pdvId, "img" as Fluxo).confirmado;
}
