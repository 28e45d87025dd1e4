import { createHash } from "node:crypto";
import { agoraIso, agoraLocal, aspas as q, valorSql, type Banco } from "./banco.ts";
import { ErroHttp } from "./autenticacao.ts";
import { TABELA_POR_NOME } from "./schema.ts";
import type { PdvLinha } from "./erp.ts";

const LISTAS = [
  "itens",
  "pagamento",
  "desdobramento",
  "financeiro",
  "financeiroBaixa",
  "financeiroBaixaItens",
  "financeiroLiquidacao",
  "log",
];
const UNICOS = ["caixaBalcao", "valeCredito", "sefaz"];

const temUuid = (o: unknown) =>
  typeof o === "object" && o !== null && typeof (o as any).pdv_uuid === "string" && (o as any).pdv_uuid.length > 0;

const ehObjeto = (o: unknown): o is Record<string, any> => typeof o === "object" && o !== null && !Array.isArray(o);

/** Paths of the identities a document lacks (the same checks the terminal runs before queueing). */
export function identidadesFaltando(tipo: string, doc: unknown): string[] {
  const faltas: string[] = [];
  if (tipo === "login") return faltas;
  if (tipo === "liberacao") {
    if (!Array.isArray(doc) || doc.length === 0) return ["(lista de liberações vazia)"];
    doc.forEach((l, i) => {
      if (!temUuid(l)) faltas.push(`liberacoes[${i}]`);
      if (!temUuid(ehObjeto(l) ? l.origem : null)) faltas.push(`liberacoes[${i}].origem`);
    });
    return faltas;
  }
  if (!ehObjeto(doc)) return ["(documento vazio)"];
  if (tipo === "tef") {
    const lanc = Array.isArray(doc.tefLancamento) ? doc.tefLancamento : [];
    const ev = Array.isArray(doc.tefEvento) ? doc.tefEvento : [];
    if (lanc.length === 0 && ev.length === 0) return ["(envelope tef vazio)"];
    lanc.forEach((l: unknown, i: number) => {
      if (!temUuid(l)) faltas.push(`tefLancamento[${i}]`);
    });
    ev.forEach((e: any, i: number) => {
      if (!temUuid(e)) faltas.push(`tefEvento[${i}]`);
      if (!(ehObjeto(e) && typeof e.lancamento_pdv_uuid === "string" && e.lancamento_pdv_uuid))
        faltas.push(`tefEvento[${i}].lancamento`);
    });
    return faltas;
  }
  if (!temUuid(doc)) faltas.push(tipo);
  for (const lista of LISTAS) {
    const v = doc[lista];
    if (Array.isArray(v)) v.forEach((e, i) => !temUuid(e) && faltas.push(`${lista}[${i}]`));
  }
  for (const u of UNICOS) if (doc[u] != null && !temUuid(doc[u])) faltas.push(u);
  return faltas;
}

interface Envelope {
  tipo: "venda" | "financeiro_caixa" | "login" | "liberacao" | "tef";
  usuarioId: number;
  doc: any;
}

export function lerEnvelope(corpo: unknown): Envelope {
  if (!ehObjeto(corpo)) throw new ErroHttp(400, "Envelope inválido: o corpo deve ser um objeto JSON.");
  const tipos: Envelope["tipo"][] = [];
  if ("venda" in corpo) tipos.push("venda");
  if ("caixa" in corpo) tipos.push("financeiro_caixa");
  if ("login" in corpo) tipos.push("login");
  if ("liberacoes" in corpo) tipos.push("liberacao");
  if ("tefLancamento" in corpo || "tefEvento" in corpo) tipos.push("tef");
  if (tipos.length === 0) throw new ErroHttp(400, "Envelope sem documento (venda, caixa, login, liberacoes ou tef).");
  if (tipos.length > 1) throw new ErroHttp(400, "Envelope com mais de um documento — envie um por requisição.");
  const usuarioId = corpo.usuario_id;
  if (typeof usuarioId !== "number" || !Number.isInteger(usuarioId) || usuarioId < 0)
    throw new ErroHttp(400, "Envelope sem usuario_id válido.");
  const tipo = tipos[0];
  const doc =
    tipo === "venda"
      ? corpo.venda
      : tipo === "financeiro_caixa"
        ? corpo.caixa
        : tipo === "login"
          ? corpo.login
          : tipo === "liberacao"
            ? corpo.liberacoes
            : { tefLancamento: corpo.tefLancamento, tefEvento: corpo.tefEvento };
  return { tipo, usuarioId, doc };
}

function hashDe(v: unknown): string {
  return createHash("sha256").update(JSON.stringify(v)).digest("hex");
}

export interface ResultadoUpload {
  ok: true;
  tipo: string;
  id: number | null;
  repetido: boolean;
  atualizado: boolean;
  /** Whether data the terminals download changed (so they should be told). */
  mudouDados: boolean;
}

/** Writes the columns of a catalogue table that the object carries. */
function colunasDe(tabela: string, obj: Record<string, unknown>, ignorar: string[] = []): Record<string, unknown> {
  const t = TABELA_POR_NOME.get(tabela)!;
  const saida: Record<string, unknown> = {};
  for (const [c] of t.colunas) {
    if (ignorar.includes(c) || !(c in obj)) continue;
    saida[c] = valorSql(obj[c]);
  }
  return saida;
}

function inserir(db: Banco, tabela: string, linha: Record<string, unknown>): number {
  const nomes = Object.keys(linha);
  const r = db
    .prepare(`INSERT INTO ${q(tabela)} (${nomes.map(q).join(", ")}) VALUES (${nomes.map(() => "?").join(", ")})`)
    .run(...nomes.map((n) => linha[n]));
  return Number(r.lastInsertRowid);
}

function atualizar(db: Banco, tabela: string, id: number, linha: Record<string, unknown>): void {
  const nomes = Object.keys(linha);
  if (nomes.length === 0) return;
  db.prepare(`UPDATE ${q(tabela)} SET ${nomes.map((n) => `${q(n)} = ?`).join(", ")} WHERE id = ?`).run(
    ...nomes.map((n) => linha[n]),
    id,
  );
}

function gravarVenda(db: Banco, pdv: PdvLinha, doc: any, idExistente: number | null): number {
  const cab = colunasDe("vendas", doc, ["id"]);
  cab.pdv_id = pdv.id;
  cab.empresa_id = pdv.empresa_id;
  if (doc.hibrido_id != null) cab.hibrido_id = doc.hibrido_id;
  cab.dataatualizacao = agoraLocal();
  let id: number;
  if (idExistente) {
    atualizar(db, "vendas", idExistente, cab);
    id = idExistente;
    db.prepare("DELETE FROM venda_itens WHERE venda_id = ?").run(id);
  } else {
    cab.datacriacao = agoraLocal();
    id = inserir(db, "vendas", cab);
  }
  for (const item of Array.isArray(doc.itens) ? doc.itens : []) {
    if (!ehObjeto(item)) continue;
    const l = colunasDe("venda_itens", item, ["id"]);
    l.venda_id = id;
    l.pdv_id = pdv.id;
    l.empresa_id = pdv.empresa_id;
    if (item.hibrido_id != null) l.hibrido_id = item.hibrido_id;
    l.datacriacao = agoraLocal();
    inserir(db, "venda_itens", l);
  }
  return id;
}

function gravarCaixa(db: Banco, pdv: PdvLinha, doc: any, idExistente: number | null): number {
  const atual = idExistente
    ? (db.prepare("SELECT status FROM financeiro_caixa WHERE id = ?").get(idExistente) as { status: string } | undefined)
    : undefined;
  if (atual && String(atual.status ?? "").trim() === "F" && String(doc.status ?? "").trim() !== "F")
    throw new ErroHttp(422, "Caixa já fechado no servidor não pode ser reaberto.");
  const l = colunasDe("financeiro_caixa", doc, ["id"]);
  l.pdv_id = pdv.id;
  l.empresa_id = pdv.empresa_id;
  if (doc.hibrido_id != null) l.hibrido_id = doc.hibrido_id;
  l.dataatualizacao = agoraLocal();
  if (idExistente) {
    atualizar(db, "financeiro_caixa", idExistente, l);
    return idExistente;
  }
  if (String(doc.status ?? "").trim() === "A") {
    const outro = db
      .prepare("SELECT id FROM financeiro_caixa WHERE pdv_id = ? AND trim(status) = 'A'")
      .get(pdv.id) as { id: number } | undefined;
    if (outro) throw new ErroHttp(409, `O servidor já tem o caixa #${outro.id} aberto para este terminal.`);
  }
  l.datacriacao = agoraLocal();
  return inserir(db, "financeiro_caixa", l);
}

function lerRecebido(db: Banco, chave: string) {
  return db.prepare("SELECT * FROM documentos_recebidos WHERE pdv_uuid = ?").get(chave) as
    | { pdv_uuid: string; pdv_id: number; hash: string; registro_id: number | null; tipo: string }
    | undefined;
}

function registrarRecebido(
  db: Banco,
  chave: string,
  tipo: string,
  pdv: PdvLinha,
  usuarioId: number,
  doc: unknown,
  registroId: number | null,
  existente: boolean,
): void {
  if (existente) {
    db.prepare(
      "UPDATE documentos_recebidos SET hash = ?, json = ?, registro_id = ?, versoes = versoes + 1, atualizado_em = ? WHERE pdv_uuid = ?",
    ).run(hashDe(doc), JSON.stringify(doc), registroId, agoraIso(), chave);
  } else {
    db.prepare(
      `INSERT INTO documentos_recebidos (pdv_uuid, tipo, pdv_id, usuario_id, hash, json, registro_id, recebido_em)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    ).run(chave, tipo, pdv.id, usuarioId, hashDe(doc), JSON.stringify(doc), registroId, agoraIso());
  }
}

/**
 * Accepts one upload envelope. A document already received with the same
 * content is acknowledged without being stored again; the same identity with
 * new content (a register that was opened and is now closed, a sale voided)
 * updates the stored record.
 */
export function receberEnvelope(db: Banco, pdv: PdvLinha, corpo: unknown): ResultadoUpload {
  const env = lerEnvelope(corpo);
  const faltas = identidadesFaltando(env.tipo, env.doc);
  if (faltas.length > 0) throw new ErroHttp(422, `Documento sem \`pdv_uuid\`: ${faltas.slice(0, 5).join(", ")}`);
  if (env.tipo === "venda" || env.tipo === "financeiro_caixa") {
    const d = env.doc;
    if (d.pdv_id != null && Number(d.pdv_id) !== pdv.id)
      throw new ErroHttp(422, "Documento de outro PDV: pdv_id não é deste terminal.");
    if (d.empresa_id != null && Number(d.empresa_id) !== pdv.empresa_id)
      throw new ErroHttp(422, "Documento de outra empresa: empresa_id não é a deste terminal.");
  }
  return db.transaction((): ResultadoUpload => {
    const base = { ok: true as const, tipo: env.tipo };
    if (env.tipo === "venda" || env.tipo === "financeiro_caixa") {
      const chave = String(env.doc.pdv_uuid);
      const ja = lerRecebido(db, chave);
      if (ja && ja.pdv_id !== pdv.id) throw new ErroHttp(409, "Este pdv_uuid já foi enviado por outro PDV.");
      if (ja && ja.tipo !== env.tipo) throw new ErroHttp(409, `Este pdv_uuid já identifica um documento ${ja.tipo}.`);
      if (ja && ja.hash === hashDe(env.doc))
        return { ...base, id: ja.registro_id, repetido: true, atualizado: false, mudouDados: false };
      const id =
        env.tipo === "venda"
          ? gravarVenda(db, pdv, env.doc, ja?.registro_id ?? null)
          : gravarCaixa(db, pdv, env.doc, ja?.registro_id ?? null);
      registrarRecebido(db, chave, env.tipo, pdv, env.usuarioId, env.doc, id, !!ja);
      return { ...base, id, repetido: false, atualizado: !!ja, mudouDados: env.tipo === "financeiro_caixa" };
    }
    // Documents made of independent elements: each element is kept once.
    const elementos: Array<[string, string, unknown]> =
      env.tipo === "login"
        ? [[`login:${hashDe(env.doc)}`, "login", env.doc]]
        : env.tipo === "liberacao"
          ? (env.doc as any[]).map((l) => [String(l.pdv_uuid), "liberacao", l])
          : [
              ...((env.doc.tefLancamento ?? []) as any[]).map((l): [string, string, unknown] => [String(l.pdv_uuid), "tef_lancamento", l]),
              ...((env.doc.tefEvento ?? []) as any[]).map((e): [string, string, unknown] => [String(e.pdv_uuid), "tef_evento", e]),
            ];
    let novos = 0;
    for (const [chave, tipo, el] of elementos) {
      const ja = lerRecebido(db, chave);
      if (ja && ja.pdv_id !== pdv.id) throw new ErroHttp(409, "Este pdv_uuid já foi enviado por outro PDV.");
      if (ja && ja.hash === hashDe(el)) continue;
      registrarRecebido(db, chave, tipo, pdv, env.usuarioId, el, null, !!ja);
      novos++;
    }
    return { ...base, id: null, repetido: novos === 0, atualizado: false, mudouDados: false };
  })();
}
