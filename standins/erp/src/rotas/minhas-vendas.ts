// The seller's dashboard: the month's and the day's sales against the seller's goals,
// the quotes of a period, the period's latest sales and the customers served by
// segment. Each seller gets demo goals and a few weeks of demo sales (sales, pending
// counter sales and quotes, some won) the first time the dashboard is asked for.
import { ErroHttp } from "../autenticacao.ts";
import type { Banco } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";

const TABELAS = `
CREATE TABLE IF NOT EXISTS vendedor_metas (
  usuario_id INTEGER PRIMARY KEY,
  meta_mes TEXT NOT NULL,
  meta_dia TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS vendedor_vendas (
  id INTEGER PRIMARY KEY,
  usuario_id INTEGER NOT NULL,
  documento INTEGER NOT NULL,
  modelo TEXT NOT NULL,
  status TEXT NOT NULL,
  ganho INTEGER NOT NULL DEFAULT 0,
  data_emissao TEXT NOT NULL,
  cliente_id INTEGER,
  n_cliente TEXT NOT NULL,
  total TEXT NOT NULL,
  itens INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS vendedor_vendas_data ON vendedor_vendas (usuario_id, data_emissao);
`;

/** Goals of the demo sellers (monthly, daily); anyone else gets the last one. */
export const METAS_DEMO: Record<number, [string, string]> = {
  1: ["30000.00", "1200.00"],
  2: ["25000.00", "1000.00"],
  3: ["12000.00", "500.00"],
  4: ["18000.00", "750.00"],
};
const META_PADRAO: [string, string] = ["15000.00", "600.00"];
const PRIMEIRO_ID = 700001;

type Obj = Record<string, any>;
const texto = (v: unknown) => (v === null || v === undefined ? "" : String(v).trim());
const centavos = (v: unknown) => Math.round(Number(texto(v) || "0") * 100);
const reais = (c: number) => (c / 100).toFixed(2);

/** Small deterministic generator, so a seller's demo month is the same on every start. */
function gerador(semente: number) {
  let s = semente >>> 0 || 1;
  return (n: number) => {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    return (s >>> 8) % n;
  };
}

function inicioDoDia(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

function semear(db: Banco, usuarioId: number): void {
  if (db.prepare("SELECT 1 FROM vendedor_metas WHERE usuario_id = ?").get(usuarioId)) return;
  const [mes, dia] = METAS_DEMO[usuarioId] ?? META_PADRAO;
  const clientes = db
    .prepare("SELECT id, nome FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 AND coalesce(ativo, 1) = 1 ORDER BY id LIMIT 12")
    .all() as Obj[];
  const sorte = gerador(usuarioId * 7919);
  const hoje = inicioDoDia(new Date());
  const proximoId = () => ((db.prepare("SELECT max(id) FROM vendedor_vendas").pluck().get() as number | null) ?? PRIMEIRO_ID - 1) + 1;
  const ins = db.prepare(
    "INSERT INTO vendedor_vendas (id, usuario_id, documento, modelo, status, ganho, data_emissao, cliente_id, n_cliente, total, itens) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
  );
  db.transaction(() => {
    db.prepare("INSERT INTO vendedor_metas (usuario_id, meta_mes, meta_dia) VALUES (?, ?, ?)").run(usuarioId, mes, dia);
    let id = proximoId();
    // 45 days back to today: up to two documents a day, at least one today.
    for (let atras = 45; atras >= 0; atras--) {
      const n = atras === 0 ? 2 : sorte(3);
      for (let k = 0; k < n; k++) {
        const quando = new Date(hoje.getFullYear(), hoje.getMonth(), hoje.getDate() - atras, 0, 5 + k * 3);
        const tipo = sorte(10);
        const status = atras === 0 ? "finalizada" : tipo < 7 ? "finalizada" : tipo < 8 ? "pendente" : "orcamento";
        const cli = clientes.length ? clientes[sorte(clientes.length)] : null;
        const total = 2990 + sorte(40) * 1250;
        ins.run(id, usuarioId, 1000 + id - PRIMEIRO_ID, status === "orcamento" ? "ORC" : "DAV", status, status === "orcamento" && sorte(2) === 0 ? 1 : 0,
          quando.toISOString(), cli?.id ?? null, cli?.nome ?? "CONSUMIDOR FINAL", reais(total), 1 + sorte(4));
        id++;
      }
    }
  })();
}

/** The goals and the month's and day's sales of a seller (as of now). */
export function metaDoVendedor(db: Banco, usuarioId: number): Obj {
  semear(db, usuarioId);
  const m = db.prepare("SELECT meta_mes, meta_dia FROM vendedor_metas WHERE usuario_id = ?").get(usuarioId) as Obj;
  const agora = new Date();
  const inicioMes = new Date(agora.getFullYear(), agora.getMonth(), 1).toISOString();
  const fimMes = new Date(agora.getFullYear(), agora.getMonth() + 1, 1).toISOString();
  const inicioDia = inicioDoDia(agora).toISOString();
  const fimDia = new Date(agora.getFullYear(), agora.getMonth(), agora.getDate() + 1).toISOString();
  const soma = (de: string, ate: string) =>
    (db
      .prepare("SELECT total FROM vendedor_vendas WHERE usuario_id = ? AND status <> 'orcamento' AND data_emissao >= ? AND data_emissao < ?")
      .all(usuarioId, de, ate) as Obj[]).reduce((s, r) => s + centavos(r.total), 0);
  return { vendaMes: reais(soma(inicioMes, fimMes)), metaMes: m.meta_mes, vendaDia: reais(soma(inicioDia, fimDia)), metaDia: m.meta_dia };
}

function periodo(b: Obj, ini: string, fim: string): [string, string] {
  const de = new Date(texto(b[ini]));
  const ate = new Date(texto(b[fim]));
  if (Number.isNaN(de.getTime()) || Number.isNaN(ate.getTime())) throw new ErroHttp(400, "Informe o período (data inicial e final).");
  if (de > ate) throw new ErroHttp(400, "A data inicial passa da final.");
  return [de.toISOString(), ate.toISOString()];
}

export function registrarRotasMinhasVendas(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);
  const vendedor = (u: Usuario) => {
    semear(db, u.usuario_id);
    return u.usuario_id;
  };

  r.post("/sales/order/my", (p) => {
    const id = vendedor(erp.exigirUsuario(p));
    const b = p.json<Obj>() ?? {};
    const [de, ate] = periodo(b, "dataInicial", "dataFinal");
    const limite = Math.min(Math.max(Number(b.length) || 75, 1), 500);
    const doPeriodo = db
      .prepare("SELECT * FROM vendedor_vendas WHERE usuario_id = ? AND data_emissao >= ? AND data_emissao <= ? ORDER BY data_emissao DESC, id DESC")
      .all(id, de, ate) as Obj[];
    const orcamentos = doPeriodo.filter((v) => v.status === "orcamento");
    const ganhos = orcamentos.filter((v) => v.ganho === 1);
    return {
      json: {
        meta: metaDoVendedor(db, id),
        orcamento: { q_ganho: ganhos.length, q_gerado: orcamentos.length, total_ganho: reais(ganhos.reduce((s, v) => s + centavos(v.total), 0)) },
        vendas: doPeriodo.slice(0, limite).map((v) => ({
          id: v.id, documento: v.documento, modelo: v.modelo, status: v.status, data_emissao: v.data_emissao,
          cliente_id: v.cliente_id, n_cliente: v.n_cliente, total: v.total, itens: v.itens,
        })),
      },
    };
  });

  r.post("/sales/order/inf", (p) => {
    const id = vendedor(erp.exigirUsuario(p));
    const [de, ate] = periodo(p.json<Obj>() ?? {}, "data_venda_inicial", "data_venda_final");
    const linhas = db
      .prepare(
        `SELECT v.cliente_id, v.n_cliente, count(*) AS compras, sum(CAST(v.total AS REAL)) AS total, p.segmentos
         FROM vendedor_vendas v LEFT JOIN pessoas p ON p.id = v.cliente_id
         WHERE v.usuario_id = ? AND v.status <> 'orcamento' AND v.data_emissao >= ? AND v.data_emissao <= ?
         GROUP BY v.cliente_id, v.n_cliente ORDER BY total DESC`,
      )
      .all(id, de, ate) as Obj[];
    const nomes = new Map((db.prepare("SELECT id, descricao FROM pessoas_segmentos").all() as Obj[]).map((s) => [Number(s.id), texto(s.descricao)]));
    const contagem = new Map<number, number>();
    const pessoas = linhas.map((l) => {
      let segs: number[] = [];
      try {
        const lidos = JSON.parse(texto(l.segmentos) || "[]");
        if (Array.isArray(lidos)) segs = lidos.map(Number).filter(Number.isInteger);
      } catch {
        segs = [];
      }
      const seg = segs[0] ?? 0;
      contagem.set(seg, (contagem.get(seg) ?? 0) + 1);
      return { id: l.cliente_id, nome: l.n_cliente, compras: l.compras, total: (Math.round(Number(l.total) * 100) / 100).toFixed(2), segmento_id: seg || null, segmento: nomes.get(seg) ?? "SEM SEGMENTO" };
    });
    const segmentos = [...contagem.entries()].map(([sid, quantidade]) => ({ id: sid || null, descricao: nomes.get(sid) ?? "SEM SEGMENTO", quantidade }));
    return { json: { pessoas, segmentos } };
  });

  // For tests and the demo: the goals and the month's figures of a seller.
  r.get("/admin/minhas-vendas", (p) => {
    const id = Number(p.query.get("usuario"));
    if (!Number.isInteger(id) || id <= 0) throw new ErroHttp(400, "Informe o usuário.");
    return { json: metaDoVendedor(db, id) };
  });
}
