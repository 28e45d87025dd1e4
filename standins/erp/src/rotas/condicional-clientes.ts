// Customers' own conditional rules: a file per customer that may block conditionals or
// reservations, or give them a deadline and a limit of their own. A customer without a
// file takes conditionals under the store's defaults. Each change is audited with the
// operator's reason. The consignment score (0 to 1000) travels with the file.
import { ErroHttp } from "../autenticacao.ts";
import { agoraIso, type Banco } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";

type Obj = Record<string, any>;

const TABELAS = `
CREATE TABLE IF NOT EXISTS condicional_fichas (
  cliente_id INTEGER PRIMARY KEY, permite_condicional INTEGER NOT NULL DEFAULT 1, permite_reserva INTEGER NOT NULL DEFAULT 1,
  prazo_condicional_dias INTEGER, prazo_reserva_dias INTEGER, limite_condicional_valor TEXT, limite_reserva_valor TEXT,
  score INTEGER, motivo TEXT, usuario_id INTEGER, datacriacao TEXT, dataatualizacao TEXT);
`;

/** The consignment score a customer starts from when nothing moved it yet. */
export const SCORE_INICIAL = 500;

/** The stand-in's score of a customer without history of its own: a stable spread. */
const scoreDemo = (clienteId: number) => (clienteId * 137) % 1001;

function idValido(v: unknown): number {
  const n = Number(v);
  if (!Number.isInteger(n) || n <= 0) throw new ErroHttp(400, "Identificador inválido.");
  return n;
}

/** Reason rule shared with the terminal: at least 15 characters and 3 words. */
export function motivoValido(m: string): boolean {
  const t = m.trim();
  return t.length >= 15 && t.split(/\s+/).filter(Boolean).length >= 3;
}

function dias(v: unknown, campo: string): number | null {
  if (v === null || v === undefined || v === "") return null;
  const n = Number(v);
  if (!Number.isInteger(n) || n <= 0 || n > 3650) throw new ErroHttp(400, `Prazo inválido em ${campo}.`);
  return n;
}

function valor(v: unknown, campo: string): string | null {
  if (v === null || v === undefined || v === "") return null;
  const t = String(v).trim().replace(",", ".");
  if (!/^\d{1,12}(\.\d{1,2})?$/.test(t) || Number(t) <= 0) throw new ErroHttp(400, `Valor inválido em ${campo}.`);
  return Number(t).toFixed(2);
}

function linhaDaFicha(db: Banco, f: Obj | undefined, clienteId: number): Obj {
  const p = db.prepare("SELECT id, nome, cpf_cnpj, datacriacao FROM pessoas WHERE id = ?").get(clienteId) as Obj | undefined;
  const existe = !!f;
  const cond = existe ? f.permite_condicional !== 0 : true;
  const res = existe ? f.permite_reserva !== 0 : true;
  return {
    cliente_id: clienteId,
    n_cliente: p?.nome ?? null,
    cpf_cnpj: p?.cpf_cnpj ?? null,
    desde: f?.datacriacao ?? null,
    permite_condicional: cond,
    permite_reserva: res,
    prazo_condicional_dias: f?.prazo_condicional_dias ?? null,
    prazo_reserva_dias: f?.prazo_reserva_dias ?? null,
    limite_condicional_valor: f?.limite_condicional_valor ?? null,
    limite_reserva_valor: f?.limite_reserva_valor ?? null,
    score: f?.score ?? scoreDemo(clienteId),
    motivo: f?.motivo ?? null,
    status: cond || res ? "Liberado" : "Bloqueado",
    atualizado_em: f?.dataatualizacao ?? null,
    existe,
  };
}

/** A customer's file as the other conditional routes read it (null: the store's defaults). */
export function fichaDoCliente(db: Banco, clienteId: number): Obj | null {
  db.exec(TABELAS);
  const f = db.prepare("SELECT * FROM condicional_fichas WHERE cliente_id = ?").get(clienteId) as Obj | undefined;
  return f ? linhaDaFicha(db, f, clienteId) : null;
}

const CAMPOS = ["permite_condicional", "permite_reserva", "prazo_condicional_dias", "prazo_reserva_dias", "limite_condicional_valor", "limite_reserva_valor"] as const;

function gravar(db: Banco, u: Usuario, clienteId: number, b: Obj): Obj {
  const motivo = typeof b.motivo === "string" ? b.motivo.trim() : "";
  if (!motivoValido(motivo)) throw new ErroHttp(400, "Informe o motivo (ao menos 15 caracteres e 3 palavras).");
  if (!db.prepare("SELECT 1 FROM pessoas WHERE id = ? AND cliente = 1").get(clienteId)) throw new ErroHttp(404, "Cliente não encontrado.");
  const antes = db.prepare("SELECT * FROM condicional_fichas WHERE cliente_id = ?").get(clienteId) as Obj | undefined;
  // A new file starts with conditional allowed and reservation blocked.
  const atual: Obj = antes
    ? { ...antes }
    : { permite_condicional: 1, permite_reserva: 0, prazo_condicional_dias: null, prazo_reserva_dias: null, limite_condicional_valor: null, limite_reserva_valor: null };
  const mudou: Obj[] = [];
  for (const c of CAMPOS) {
    if (!(c in b)) continue;
    const novo =
      c === "permite_condicional" || c === "permite_reserva"
        ? b[c] === false || b[c] === 0 || b[c] === "false"
          ? 0
          : 1
        : c.startsWith("prazo")
          ? dias(b[c], c)
          : valor(b[c], c);
    if (novo !== atual[c]) mudou.push({ campo: c, de: atual[c] ?? null, para: novo });
    atual[c] = novo;
  }
  // A blocked line has neither deadline nor limit.
  if (atual.permite_condicional === 0) atual.prazo_condicional_dias = atual.limite_condicional_valor = null;
  if (atual.permite_reserva === 0) atual.prazo_reserva_dias = atual.limite_reserva_valor = null;
  if (antes && mudou.length === 0) throw new ErroHttp(400, "Nada foi alterado");
  if (atual.permite_condicional === 1 && !atual.limite_condicional_valor) throw new ErroHttp(400, "Informe o limite da condicional");
  if (atual.permite_reserva === 1 && !atual.limite_reserva_valor) throw new ErroHttp(400, "Informe o limite da reserva");
  const agora = agoraIso();
  db.transaction(() => {
    db.prepare(
      `INSERT INTO condicional_fichas (cliente_id, permite_condicional, permite_reserva, prazo_condicional_dias, prazo_reserva_dias,
         limite_condicional_valor, limite_reserva_valor, score, motivo, usuario_id, datacriacao, dataatualizacao)
       VALUES (@cliente_id, @permite_condicional, @permite_reserva, @prazo_condicional_dias, @prazo_reserva_dias,
         @limite_condicional_valor, @limite_reserva_valor, @score, @motivo, @usuario_id, @agora, @agora)
       ON CONFLICT(cliente_id) DO UPDATE SET permite_condicional = excluded.permite_condicional, permite_reserva = excluded.permite_reserva,
         prazo_condicional_dias = excluded.prazo_condicional_dias, prazo_reserva_dias = excluded.prazo_reserva_dias,
         limite_condicional_valor = excluded.limite_condicional_valor, limite_reserva_valor = excluded.limite_reserva_valor,
         motivo = excluded.motivo, usuario_id = excluded.usuario_id, dataatualizacao = excluded.dataatualizacao`,
    ).run({
      cliente_id: clienteId,
      permite_condicional: atual.permite_condicional,
      permite_reserva: atual.permite_reserva,
      prazo_condicional_dias: atual.prazo_condicional_dias,
      prazo_reserva_dias: atual.prazo_reserva_dias,
      limite_condicional_valor: atual.limite_condicional_valor,
      limite_reserva_valor: atual.limite_reserva_valor,
      score: antes?.score ?? scoreDemo(clienteId),
      motivo,
      usuario_id: u.usuario_id,
      agora,
    });
    const nome = db.prepare("SELECT coalesce(apelido, nome_completo, usuario) FROM usuarios WHERE id = ?").pluck().get(u.usuario_id) as string | undefined;
    db.prepare(
      `INSERT INTO auditoria (tabela, registro_id, acao, usuario_id, n_usuario, motivo, data_request, itens, obs)
       VALUES ('condicional_fichas', ?, ?, ?, ?, ?, ?, ?, NULL)`,
    ).run(clienteId, antes ? "editou ficha da condicional" : "incluiu ficha da condicional", u.usuario_id, nome ?? null, motivo, agora, JSON.stringify(mudou));
  })();
  return fichaDoCliente(db, clienteId)!;
}

const simNao = (v: unknown): boolean | null => (v === true || v === "true" ? true : v === false || v === "false" ? false : null);

function listar(db: Banco, b: Obj): { itens: Obj[]; total: number } {
  const onde: string[] = [];
  const args: unknown[] = [];
  const cliente = Number(b.cliente_id);
  if (b.cliente_id !== undefined && b.cliente_id !== null && b.cliente_id !== "" && Number.isInteger(cliente)) {
    onde.push("f.cliente_id = ?");
    args.push(cliente);
  }
  const nome = typeof b.nome === "string" ? b.nome.trim() : "";
  for (const parte of nome.split(/\s+/).filter(Boolean)) {
    onde.push("p.nome LIKE ? ESCAPE '\\'");
    args.push(`%${parte.replace(/[\\%_]/g, (c) => `\\${c}`)}%`);
  }
  for (const c of ["permite_condicional", "permite_reserva"]) {
    const v = simNao(b[c]);
    if (v !== null) {
      onde.push(`f.${c} = ?`);
      args.push(v ? 1 : 0);
    }
  }
  const de = Number(b.score_de);
  const ate = Number(b.score_ate);
  if (b.score_de !== undefined && b.score_de !== null && b.score_de !== "" && Number.isFinite(de)) {
    onde.push("coalesce(f.score, 0) >= ?");
    args.push(de);
  }
  if (b.score_ate !== undefined && b.score_ate !== null && b.score_ate !== "" && Number.isFinite(ate)) {
    onde.push("coalesce(f.score, 0) <= ?");
    args.push(ate);
  }
  const filtro = onde.length ? `WHERE ${onde.join(" AND ")}` : "";
  const limite = Math.min(Math.max(Number(b.limite) || 200, 1), 1000);
  const pagina = Math.max(Number(b.pagina) || 1, 1);
  const total = db.prepare(`SELECT count(*) FROM condicional_fichas f LEFT JOIN pessoas p ON p.id = f.cliente_id ${filtro}`).pluck().get(...args) as number;
  const linhas = db
    .prepare(`SELECT f.* FROM condicional_fichas f LEFT JOIN pessoas p ON p.id = f.cliente_id ${filtro} ORDER BY p.nome, f.cliente_id LIMIT ? OFFSET ?`)
    .all(...args, limite, (pagina - 1) * limite) as Obj[];
  return { itens: linhas.map((f) => linhaDaFicha(db, f, f.cliente_id)), total };
}

/** Demo files: one blocked customer, one with its own deadline and limits, one VIP. */
export function semearFichas(db: Banco): void {
  db.exec(TABELAS);
  if ((db.prepare("SELECT count(*) FROM condicional_fichas").pluck().get() as number) > 0) return;
  const clientes = db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 AND ativo = 1 ORDER BY id LIMIT 3 OFFSET 10").pluck().all() as number[];
  if (clientes.length < 3) return;
  const agora = agoraIso();
  const ins = db.prepare(
    `INSERT INTO condicional_fichas (cliente_id, permite_condicional, permite_reserva, prazo_condicional_dias, prazo_reserva_dias,
       limite_condicional_valor, limite_reserva_valor, score, motivo, datacriacao, dataatualizacao) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  ins.run(clientes[0], 0, 0, null, null, null, null, 80, "Devolveu peças danificadas duas vezes seguidas", "2025-09-02T10:00:00Z", agora);
  ins.run(clientes[1], 1, 0, 3, null, "800.00", null, 450, "Cliente nova, prazo curto até criar histórico", "2025-11-15T15:30:00Z", agora);
  ins.run(clientes[2], 1, 1, 15, 30, "5000.00", "2000.00", 950, "Cliente antiga e pontual, leva peças toda semana", "2024-03-20T09:10:00Z", agora);
}

export function registrarRotasCondicionalClientes(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);

  r.get("/sales/conditional/client/:id/profile", (p) => {
    erp.exigirUsuario(p);
    const id = idValido(p.params.id);
    const f = db.prepare("SELECT * FROM condicional_fichas WHERE cliente_id = ?").get(id) as Obj | undefined;
    return { json: linhaDaFicha(db, f, id) };
  });

  r.put("/sales/conditional/client/:id/profile", (p) => {
    const u = erp.exigirUsuario(p);
    return { json: gravar(db, u, idValido(p.params.id), p.json<Obj>() ?? {}) };
  });

  r.post("/sales/conditional/client/list", (p) => {
    erp.exigirUsuario(p);
    return { json: listar(db, p.json<Obj>() ?? {}) };
  });
}
