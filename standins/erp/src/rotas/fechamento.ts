// Routes the closing of a sale calls: the customer's credit situation, store-credit
// vouchers (by code and a customer's list) and gift cards. Vouchers and gift cards
// live only on the server; a few demo ones are seeded on first start.
import { ErroHttp } from "../autenticacao.ts";
import { agoraIso } from "../banco.ts";
import type { Erp } from "../erp.ts";
import { acharVale, valeCompleto } from "./devolucao.ts";

const TABELAS = `
CREATE TABLE IF NOT EXISTS vale_credito (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  codigooff TEXT UNIQUE,
  empresa_id INTEGER,
  pessoa_id INTEGER,
  valor TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'P',
  referente TEXT,
  origem TEXT,
  origem_id INTEGER,
  pdv_uuid TEXT UNIQUE,
  dataemissao TEXT,
  data_uso TEXT
);
CREATE TABLE IF NOT EXISTS vale_presente (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  codigo TEXT UNIQUE NOT NULL,
  status TEXT NOT NULL DEFAULT 'A',
  saldo TEXT NOT NULL
);
`;

/** Demo vouchers and gift cards (codes the demo and the tests use). */
export const VALES_DEMO = {
  livre: "VC-DEMO-50",
  usado: "VC-DEMO-USADO",
  presente: "GC-DEMO-100",
  presenteBloqueado: "GC-DEMO-BLOQ",
};

function semear(erp: Erp): void {
  const db = erp.db;
  const ja = db.prepare("SELECT count(*) FROM vale_presente").pluck().get() as number;
  if (ja > 0) return;
  const agora = agoraIso();
  db.prepare("INSERT OR IGNORE INTO vale_credito (codigooff, empresa_id, pessoa_id, valor, status, referente, origem, dataemissao) VALUES (?, 1, NULL, '50.00', 'P', 'Vale de demonstração', 'demo', ?)").run(VALES_DEMO.livre, agora);
  db.prepare("INSERT OR IGNORE INTO vale_credito (codigooff, empresa_id, pessoa_id, valor, status, referente, origem, dataemissao, data_uso) VALUES (?, 1, NULL, '20.00', 'U', 'Vale de demonstração', 'demo', ?, ?)").run(VALES_DEMO.usado, agora, agora);
  db.prepare("INSERT OR IGNORE INTO vale_presente (codigo, status, saldo) VALUES (?, 'A', '100.00'), (?, 'B', '80.00')").run(VALES_DEMO.presente, VALES_DEMO.presenteBloqueado);
}

const texto = (v: unknown) => (v === null || v === undefined ? "" : String(v).trim());

export function registrarRotasFechamento(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);
  semear(erp);

  // Credit situation of a customer: the store-credit file, with overdue figures.
  r.get("/relationship/person/:id/credit-situation", (p) => {
    erp.exigirUsuario(p);
    const id = Number(p.params.id);
    const c = db.prepare("SELECT * FROM crediario_cliente WHERE pessoa_id = ? AND ativo = 1 ORDER BY id DESC LIMIT 1").get(id) as Record<string, unknown> | undefined;
    if (!c) throw new ErroHttp(400, "Cliente sem crediário.");
    const vencido = texto(c.valor_vencido) || "0";
    return {
      json: {
        pessoa_id: id,
        status: texto(c.status),
        limite: texto(c.limite) || "0",
        limite_disponivel: texto(c.limite_disponivel) || "0",
        valor_vencido: vencido,
        titulos_vencidos: Number(vencido) > 0 ? 1 : 0,
        dias_vencido: Number(c.dias_vencido ?? 0),
        motivo_bloqueio: c.motivo_bloqueio ?? null,
        decisao_manual: null,
      },
    };
  });

  const valeJson = (v: Record<string, unknown>) => valeCompleto(db, v);

  // A store-credit voucher by its offline code (or by id).
  r.get("/finance/voucher-credit/:codigo", (p) => {
    erp.exigirUsuario(p);
    const cod = decodeURIComponent(p.params.codigo).trim();
    const v = acharVale(db, cod);
    if (!v) throw new ErroHttp(404, "Vale não encontrado.");
    return { json: valeJson(v) };
  });

  // A customer's vouchers; body filters: {status}.
  r.post("/relationship/person/:id/voucher-credit", (p) => {
    const u = erp.exigirUsuario(p);
    const status = texto(p.json<Record<string, unknown>>()?.status).toUpperCase();
    const linhas = db
      .prepare("SELECT * FROM vale_credito WHERE pessoa_id = ? AND (empresa_id IS NULL OR empresa_id = ?) AND (? = '' OR substr(upper(status), 1, 1) = ?) ORDER BY id")
      .all(Number(p.params.id), u.empresa_id, status, status.charAt(0)) as Record<string, unknown>[];
    return { json: linhas.map(valeJson) };
  });

  r.get("/finance/gift-voucher/:codigo", (p) => {
    erp.exigirUsuario(p);
    const v = db.prepare("SELECT * FROM vale_presente WHERE codigo = ?").get(decodeURIComponent(p.params.codigo).trim()) as Record<string, unknown> | undefined;
    if (!v) throw new ErroHttp(404, "Vale-presente não encontrado.");
    return { json: { id: v.id, codigo: v.codigo, status: v.status, saldo: v.saldo } };
  });
}
