// The seller's workspace: appointments with free and busy slots, blocked time, working
// hours per weekday, and the queue of customers waiting for products. Each user gets a
// demo week on first use (working hours and a few appointments).
import { ErroHttp } from "../autenticacao.ts";
import { agoraIso, type Banco } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";

type Obj = Record<string, any>;

const TABELAS = `
CREATE TABLE IF NOT EXISTS agenda_compromissos (
  id INTEGER PRIMARY KEY, usuario_id INTEGER NOT NULL, responsavel_id INTEGER, pessoa_id INTEGER, n_cliente TEXT, tipo TEXT,
  assunto TEXT, inicio TEXT NOT NULL, fim TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'agendado', data_conclusao TEXT,
  resultado TEXT, motivo_cancelamento TEXT, datacriacao TEXT);
CREATE TABLE IF NOT EXISTS agenda_bloqueios (id INTEGER PRIMARY KEY, usuario_id INTEGER NOT NULL, inicio TEXT NOT NULL, fim TEXT NOT NULL, motivo TEXT);
CREATE TABLE IF NOT EXISTS agenda_expediente (usuario_id INTEGER PRIMARY KEY, dias TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS lista_interesse (
  id INTEGER PRIMARY KEY, produto_id INTEGER, n_produto TEXT, pessoa_id INTEGER, n_cliente TEXT, fone TEXT, n_vendedor TEXT,
  status TEXT, data TEXT, obs TEXT);
`;

export const TIPOS_COMPROMISSO = ["VISITA", "LIGAÇÃO", "PROVA DE ROUPA", "ENTREGA", "RETORNO"];
const SLOT_MIN = 30;
const DATA_HORA = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/;
const HORA = /^([01]\d|2[0-3]):[0-5]\d$/;

const texto = (v: unknown) => (typeof v === "string" ? v.trim() : typeof v === "number" ? String(v) : "");
const diaDe = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const minutos = (h: string) => Number(h.slice(0, 2)) * 60 + Number(h.slice(3, 5));
const hora = (m: number) => `${String(Math.floor(m / 60)).padStart(2, "0")}:${String(m % 60).padStart(2, "0")}`;

/** Monday first: index 0 is "Segunda", 6 is "Domingo". */
export type Expediente = Array<Array<{ inicio: string; fim: string }>>;
const EXPEDIENTE_DEMO: Expediente = [
  ...Array.from({ length: 5 }, () => [
    { inicio: "08:00", fim: "12:00" },
    { inicio: "13:00", fim: "18:00" },
  ]),
  [{ inicio: "08:00", fim: "12:00" }],
  [],
];

function id(v: unknown): number {
  const n = Number(v);
  if (!Number.isInteger(n) || n <= 0) throw new ErroHttp(400, "Identificador inválido.");
  return n;
}

function lerExpediente(db: Banco, u: Usuario): Expediente {
  const t = db.prepare("SELECT dias FROM agenda_expediente WHERE usuario_id = ?").pluck().get(u.usuario_id) as string | undefined;
  return t ? (JSON.parse(t) as Expediente) : EXPEDIENTE_DEMO;
}

function semearUsuario(db: Banco, u: Usuario): void {
  if (db.prepare("SELECT 1 FROM agenda_expediente WHERE usuario_id = ?").get(u.usuario_id)) return;
  const clientes = db.prepare("SELECT id, nome FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 AND coalesce(ativo, 1) = 1 ORDER BY id LIMIT 4").all() as Obj[];
  const hoje = new Date();
  const amanha = new Date(hoje.getTime() + 86_400_000);
  const ontem = new Date(hoje.getTime() - 86_400_000);
  const marcados: Array<[Date, string, string, number, string, string]> = [
    [hoje, "09:00", "09:30", 0, "VISITA", "Apresentar a coleção de verão"],
    [hoje, "14:00", "15:00", 1, "PROVA DE ROUPA", "Prova do vestido de festa"],
    [amanha, "10:00", "10:30", 2, "LIGAÇÃO", "Confirmar a entrega do pedido"],
    [ontem, "16:00", "16:30", 3, "RETORNO", "Retorno sobre o orçamento"],
  ];
  db.transaction(() => {
    db.prepare("INSERT INTO agenda_expediente (usuario_id, dias) VALUES (?, ?)").run(u.usuario_id, JSON.stringify(EXPEDIENTE_DEMO));
    for (const [d, ini, fim, c, tipo, assunto] of marcados) {
      const cli = clientes[c % Math.max(1, clientes.length)];
      db.prepare(
        "INSERT INTO agenda_compromissos (usuario_id, responsavel_id, pessoa_id, n_cliente, tipo, assunto, inicio, fim, datacriacao) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ).run(u.usuario_id, u.usuario_id, cli?.id ?? null, cli?.nome ?? null, tipo, assunto, `${diaDe(d)}T${ini}`, `${diaDe(d)}T${fim}`, agoraIso());
    }
    db.prepare("INSERT INTO agenda_bloqueios (usuario_id, inicio, fim, motivo) VALUES (?, ?, ?, ?)").run(u.usuario_id, `${diaDe(amanha)}T15:00`, `${diaDe(amanha)}T16:00`, "Treinamento da equipe");
  })();
}

function semearInteresses(db: Banco): void {
  if ((db.prepare("SELECT count(*) FROM lista_interesse").pluck().get() as number) > 0) return;
  const prods = db.prepare("SELECT id, descricao FROM produtos WHERE coalesce(ativo, 1) = 1 ORDER BY id LIMIT 5").all() as Obj[];
  const clientes = db
    .prepare(
      `SELECT p.id, p.nome, (SELECT numero FROM pessoas_fone f WHERE f.pessoa_id = p.id ORDER BY principal DESC, id LIMIT 1) AS fone
         FROM pessoas p WHERE cliente = 1 AND colaborador = 0 AND id > 1 ORDER BY id LIMIT 5`,
    )
    .all() as Obj[];
  const estados = ["aguardando", "aguardando", "disponivel", "avisado", "atendido"];
  const hoje = Date.now();
  prods.forEach((pr, k) => {
    const c = clientes[k % Math.max(1, clientes.length)];
    if (!c) return;
    db.prepare(
      "INSERT INTO lista_interesse (produto_id, n_produto, pessoa_id, n_cliente, fone, n_vendedor, status, data, obs) VALUES (?, ?, ?, ?, ?, 'MARCOS', ?, ?, ?)",
    ).run(pr.id, pr.descricao, c.id, c.nome, c.fone, estados[k], new Date(hoje - k * 86_400_000 * 2).toISOString(), k === 0 ? "Tamanho M" : null);
  });
}

function conferirHorario(b: Obj): { inicio: string; fim: string } {
  const inicio = texto(b.inicio);
  const fim = texto(b.fim);
  if (!DATA_HORA.test(inicio) || !DATA_HORA.test(fim)) throw new ErroHttp(400, "Preencha todos os campos obrigatórios");
  if (fim <= inicio) throw new ErroHttp(400, "A data/hora final deve ser posterior à inicial");
  return { inicio, fim };
}

export function registrarRotasAgenda(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);
  const usuario = (p: Parameters<Parameters<typeof r.get>[1]>[0]) => {
    const u = erp.exigirUsuario(p);
    semearUsuario(db, u);
    return u;
  };

  r.post("/workspace/agenda/list", (p) => {
    const u = usuario(p);
    const b = p.json<Obj>() ?? {};
    const ini = texto(b.inicio) || "0000";
    const fim = texto(b.fim) || "9999";
    const compromissos = db
      .prepare("SELECT * FROM agenda_compromissos WHERE usuario_id = ? AND substr(inicio, 1, 10) >= ? AND substr(inicio, 1, 10) <= ? ORDER BY inicio, id")
      .all(u.usuario_id, ini.slice(0, 10), fim.slice(0, 10));
    const bloqueios = db
      .prepare("SELECT * FROM agenda_bloqueios WHERE usuario_id = ? AND substr(inicio, 1, 10) >= ? AND substr(inicio, 1, 10) <= ? ORDER BY inicio, id")
      .all(u.usuario_id, ini.slice(0, 10), fim.slice(0, 10));
    return { json: { compromissos, bloqueios, tipos: TIPOS_COMPROMISSO } };
  });

  // Slots of a day inside the working hours: free, or busy with an appointment or a block.
  r.get("/workspace/agenda/slots", (p) => {
    const u = usuario(p);
    const dia = texto(p.query.get("data"));
    if (!/^\d{4}-\d{2}-\d{2}$/.test(dia)) throw new ErroHttp(400, "Informe a data (AAAA-MM-DD).");
    const semana = (new Date(`${dia}T12:00:00`).getDay() + 6) % 7;
    const periodos = lerExpediente(db, u)[semana] ?? [];
    const comp = db.prepare("SELECT id, inicio, fim, status, assunto FROM agenda_compromissos WHERE usuario_id = ? AND substr(inicio, 1, 10) = ? AND status <> 'cancelado'").all(u.usuario_id, dia) as Obj[];
    const bloq = db.prepare("SELECT id, inicio, fim, motivo FROM agenda_bloqueios WHERE usuario_id = ? AND substr(inicio, 1, 10) = ?").all(u.usuario_id, dia) as Obj[];
    const slots: Obj[] = [];
    for (const per of periodos)
      for (let m = minutos(per.inicio); m + SLOT_MIN <= minutos(per.fim); m += SLOT_MIN) {
        const ini = `${dia}T${hora(m)}`;
        const fim = `${dia}T${hora(m + SLOT_MIN)}`;
        const c = comp.find((x) => x.inicio < fim && x.fim > ini);
        const b = bloq.find((x) => x.inicio < fim && x.fim > ini);
        slots.push({ inicio: ini, fim, livre: !c && !b, compromisso_id: c?.id ?? null, status: c?.status ?? null, bloqueio_id: b?.id ?? null, rotulo: c?.assunto ?? b?.motivo ?? null });
      }
    return { json: slots };
  });

  r.get("/workspace/agenda/expediente", (p) => {
    const u = usuario(p);
    return { json: { dias: lerExpediente(db, u) } };
  });
  r.put("/workspace/agenda/expediente", (p) => {
    const u = usuario(p);
    const dias = p.json<Obj>()?.dias;
    if (!Array.isArray(dias) || dias.length !== 7) throw new ErroHttp(400, "Informe os sete dias da semana.");
    const limpo: Expediente = dias.map((d: unknown) => {
      if (!Array.isArray(d)) throw new ErroHttp(400, "Dia inválido.");
      const periodos = d.map((x: Obj) => ({ inicio: texto(x?.inicio), fim: texto(x?.fim) }));
      for (const x of periodos) {
        if (!HORA.test(x.inicio) || !HORA.test(x.fim)) throw new ErroHttp(400, "Preencha todos os horários antes de salvar");
        if (x.fim <= x.inicio) throw new ErroHttp(400, "Hora fim não pode ser menor que hora início");
      }
      return periodos.sort((a, b) => a.inicio.localeCompare(b.inicio));
    });
    db.prepare("UPDATE agenda_expediente SET dias = ? WHERE usuario_id = ?").run(JSON.stringify(limpo), u.usuario_id);
    return { json: { dias: limpo } };
  });

  r.post("/workspace/agenda/bloqueio", (p) => {
    const u = usuario(p);
    const b = p.json<Obj>() ?? {};
    const h = conferirHorario(b);
    const motivo = texto(b.motivo);
    if (!motivo) throw new ErroHttp(400, "Informe o motivo do bloqueio.");
    const n = db.prepare("INSERT INTO agenda_bloqueios (usuario_id, inicio, fim, motivo) VALUES (?, ?, ?, ?)").run(u.usuario_id, h.inicio, h.fim, motivo.slice(0, 500));
    return { status: 201, json: db.prepare("SELECT * FROM agenda_bloqueios WHERE id = ?").get(n.lastInsertRowid) };
  });
  r.put("/workspace/agenda/bloqueio/:id", (p) => {
    const u = usuario(p);
    const b = p.json<Obj>() ?? {};
    const h = conferirHorario(b);
    const motivo = texto(b.motivo);
    if (!motivo) throw new ErroHttp(400, "Informe o motivo do bloqueio.");
    const r2 = db.prepare("UPDATE agenda_bloqueios SET inicio = ?, fim = ?, motivo = ? WHERE id = ? AND usuario_id = ?").run(h.inicio, h.fim, motivo.slice(0, 500), id(p.params.id), u.usuario_id);
    if (!r2.changes) throw new ErroHttp(404, "Bloqueio não encontrado.");
    return { json: db.prepare("SELECT * FROM agenda_bloqueios WHERE id = ?").get(id(p.params.id)) };
  });
  r.delete("/workspace/agenda/bloqueio/:id", (p) => {
    const u = usuario(p);
    const r2 = db.prepare("DELETE FROM agenda_bloqueios WHERE id = ? AND usuario_id = ?").run(id(p.params.id), u.usuario_id);
    if (!r2.changes) throw new ErroHttp(404, "Bloqueio não encontrado.");
    return { json: { ok: true } };
  });

  const gravar = (p: Parameters<Parameters<typeof r.get>[1]>[0], alvo: number | null) => {
    const u = usuario(p);
    const b = p.json<Obj>() ?? {};
    const tipo = texto(b.tipo);
    const assunto = texto(b.assunto);
    const pessoa = Number(b.pessoa_id) || null;
    if (!tipo || !assunto || !pessoa) throw new ErroHttp(400, "Preencha todos os campos obrigatórios");
    const h = conferirHorario(b);
    const cli = db.prepare("SELECT nome FROM pessoas WHERE id = ?").get(pessoa) as Obj | undefined;
    if (!cli) throw new ErroHttp(404, "Cliente não encontrado.");
    const ocupado = db
      .prepare("SELECT 1 FROM agenda_compromissos WHERE usuario_id = ? AND status <> 'cancelado' AND id <> ? AND inicio < ? AND fim > ?")
      .get(u.usuario_id, alvo ?? 0, h.fim, h.inicio);
    if (ocupado) throw new ErroHttp(409, "Há compromissos entre os slots selecionados");
    const responsavel = Number(b.responsavel_id) || u.usuario_id;
    if (alvo === null) {
      const n = db
        .prepare("INSERT INTO agenda_compromissos (usuario_id, responsavel_id, pessoa_id, n_cliente, tipo, assunto, inicio, fim, datacriacao) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .run(u.usuario_id, responsavel, pessoa, cli.nome, tipo, assunto.slice(0, 500), h.inicio, h.fim, agoraIso());
      return { status: 201, json: db.prepare("SELECT * FROM agenda_compromissos WHERE id = ?").get(n.lastInsertRowid) };
    }
    const r2 = db
      .prepare("UPDATE agenda_compromissos SET responsavel_id = ?, pessoa_id = ?, n_cliente = ?, tipo = ?, assunto = ?, inicio = ?, fim = ? WHERE id = ? AND usuario_id = ? AND status = 'agendado'")
      .run(responsavel, pessoa, cli.nome, tipo, assunto.slice(0, 500), h.inicio, h.fim, alvo, u.usuario_id);
    if (!r2.changes) throw new ErroHttp(404, "Compromisso não encontrado ou já encerrado.");
    return { json: db.prepare("SELECT * FROM agenda_compromissos WHERE id = ?").get(alvo) };
  };
  r.post("/workspace/agenda", (p) => gravar(p, null));
  r.put("/workspace/agenda/:id", (p) => gravar(p, id(p.params.id)));

  r.put("/workspace/agenda/:id/finish", (p) => {
    const u = usuario(p);
    const b = p.json<Obj>() ?? {};
    const data = texto(b.data_conclusao);
    const resultado = texto(b.resultado);
    if (!DATA_HORA.test(data) || !resultado) throw new ErroHttp(400, "Preencha todos os campos obrigatórios");
    const r2 = db
      .prepare("UPDATE agenda_compromissos SET status = 'concluido', data_conclusao = ?, resultado = ? WHERE id = ? AND usuario_id = ? AND status = 'agendado'")
      .run(data, resultado.slice(0, 2000), id(p.params.id), u.usuario_id);
    if (!r2.changes) throw new ErroHttp(404, "Compromisso não encontrado ou já encerrado.");
    return { json: db.prepare("SELECT * FROM agenda_compromissos WHERE id = ?").get(id(p.params.id)) };
  });
  r.put("/workspace/agenda/:id/inactive", (p) => {
    const u = usuario(p);
    const motivo = texto(p.json<Obj>()?.motivo);
    if (!motivo) throw new ErroHttp(400, "Informe o motivo.");
    const r2 = db
      .prepare("UPDATE agenda_compromissos SET status = 'cancelado', motivo_cancelamento = ? WHERE id = ? AND usuario_id = ? AND status = 'agendado'")
      .run(motivo.slice(0, 500), id(p.params.id), u.usuario_id);
    if (!r2.changes) throw new ErroHttp(404, "Compromisso não encontrado ou já encerrado.");
    return { json: { ok: true } };
  });

  r.get("/inventory/product/wishlist/interessados", (p) => {
    erp.exigirUsuario(p);
    semearInteresses(db);
    return { json: db.prepare("SELECT * FROM lista_interesse ORDER BY data DESC, id DESC LIMIT 500").all() };
  });
}
