// What the price lookup asks the server about a product: its stock in every store of
// the group (per variation), the pieces of it out on pending conditionals, and the
// reservation of pieces at another store for a sale line (an inter-store shipment
// item), with its cancellation. Stock a store has no row for is a fixed demo figure,
// so that the other stores always show something; active reservations come off the
// origin store's stock.
import { ErroHttp } from "../autenticacao.ts";
import { agoraLocal, type Banco } from "../banco.ts";
import type { Erp } from "../erp.ts";

const TABELAS = `
CREATE TABLE IF NOT EXISTS remessa_reservas (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  remessa_id INTEGER NOT NULL,
  pdv_id INTEGER NOT NULL,
  usuario_id INTEGER NOT NULL,
  armazenamento_origem_id INTEGER NOT NULL,
  produto_id INTEGER NOT NULL,
  grade_id INTEGER,
  quantidade TEXT NOT NULL,
  venda_hibrido_id INTEGER,
  item_hibrido_id INTEGER,
  status TEXT NOT NULL,
  dados TEXT,
  datacriacao TEXT NOT NULL,
  datacancelamento TEXT
);
CREATE TABLE IF NOT EXISTS condicional_pecas_demo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  condicional_id INTEGER NOT NULL,
  produto_id INTEGER NOT NULL,
  grade_id INTEGER,
  quantidade TEXT NOT NULL,
  cliente_id INTEGER,
  n_cliente TEXT NOT NULL,
  n_vendedor TEXT NOT NULL,
  data_emissao TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS condicional_pecas_demo_produto ON condicional_pecas_demo (produto_id);
`;

type Obj = Record<string, any>;
const texto = (v: unknown) => (v === null || v === undefined ? "" : String(v).trim());
const inteiro = (v: unknown): number | null => {
  const n = Number(v);
  return v === null || v === undefined || v === "" || !Number.isInteger(n) ? null : n;
};
const milesimos = (v: unknown) => Math.round(Number(texto(v) || "0") * 1000);
const quantidade = (m: number) => String(m / 1000);

/** Demo stock of a store without a stock row: small, fixed per product, variation and store. */
const saldoDemo = (produtoId: number, gradeId: number | null, armazenamentoId: number) => ((gradeId ?? produtoId) * 7 + armazenamentoId * 3) % 6;

interface Loja {
  id: number;
  empresa_id: number;
  descricao: string;
}

function lojas(db: Banco): Loja[] {
  return db.prepare("SELECT id, empresa_id, descricao FROM produtos_armazenamento WHERE coalesce(ativo, 1) = 1 ORDER BY id").all() as Loja[];
}

function reservado(db: Banco, armazenamentoId: number, produtoId: number, gradeId: number | null): number {
  const linhas = db
    .prepare("SELECT quantidade FROM remessa_reservas WHERE status = 'reservado' AND armazenamento_origem_id = ? AND produto_id = ? AND coalesce(grade_id, 0) = ?")
    .all(armazenamentoId, produtoId, gradeId ?? 0) as Obj[];
  return linhas.reduce((s, l) => s + milesimos(l.quantidade), 0);
}

/** Stock (in thousandths) of a product or variation in a store, reservations taken off. */
function saldo(db: Banco, loja: Loja, produtoId: number, gradeId: number | null): number {
  const linha = (gradeId === null
    ? db.prepare("SELECT saldo_gerencial FROM produtos_estoque WHERE produto_id = ? AND armazenamento_id = ?").get(produtoId, loja.id)
    : db.prepare("SELECT saldo_gerencial FROM produtos_estoque_grade WHERE grade_id = ? AND armazenamento_id = ?").get(gradeId, loja.id)) as Obj | undefined;
  const base = linha ? milesimos(linha.saldo_gerencial) : saldoDemo(produtoId, gradeId, loja.id) * 1000;
  return base - reservado(db, loja.id, produtoId, gradeId);
}

function variacoes(db: Banco, produtoId: number): number[] {
  return (db.prepare("SELECT id FROM produtos_gradeamento WHERE produto_id = ? AND coalesce(ativo, 1) = 1 ORDER BY id").all(produtoId) as Obj[]).map((g) => Number(g.id));
}

/** Demo conditionals: every product with variations has pieces out with two customers. */
function semearCondicionais(db: Banco, produtoId: number): void {
  if (db.prepare("SELECT 1 FROM condicional_pecas_demo WHERE produto_id = ?").get(produtoId)) return;
  const grades = variacoes(db, produtoId);
  if (grades.length === 0) return;
  const clientes = db.prepare("SELECT id, nome FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 AND coalesce(ativo, 1) = 1 ORDER BY id LIMIT 2").all() as Obj[];
  const vendedor = (db.prepare("SELECT nome_completo FROM usuarios WHERE id = 4").pluck().get() as string | undefined) ?? "VENDEDOR";
  const ins = db.prepare(
    "INSERT INTO condicional_pecas_demo (condicional_id, produto_id, grade_id, quantidade, cliente_id, n_cliente, n_vendedor, data_emissao) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
  );
  const dia = (atras: number) => new Date(Date.now() - atras * 86400_000).toISOString().slice(0, 10);
  clientes.forEach((c, k) => {
    ins.run(500 + k * 7 + (produtoId % 7), produtoId, grades[k % grades.length], String(k + 1), c.id, c.nome, vendedor, dia(k + 2));
  });
}

/**
 * Pending pieces of the product on the conditionals the terminals created (the
 * conditional routes own those tables; without them there are none).
 */
function pecasDasCondicionais(db: Banco, produtoId: number): Obj[] {
  try {
    return (db
      .prepare(
        `SELECT c.id AS condicional_id, i.grade_id, i.quantidade, i.devolvido, i.faturado, c.cliente_id,
           coalesce(pc.nome, '') AS n_cliente, coalesce(pv.nome, '') AS n_vendedor, substr(c.data_emissao, 1, 10) AS data_emissao
         FROM condicional_itens i JOIN condicional c ON c.id = i.condicional_id
         LEFT JOIN pessoas pc ON pc.id = c.cliente_id LEFT JOIN pessoas pv ON pv.id = c.vendedor_id
         WHERE i.produto_id = ? AND c.status = 'pendente'`,
      )
      .all(produtoId) as Obj[])
      .map((x) => ({ ...x, quantidade: quantidade(milesimos(x.quantidade) - milesimos(x.devolvido) - milesimos(x.faturado)) }))
      .filter((x) => milesimos(x.quantidade) > 0);
  } catch (e) {
    if (/no such (table|column)/i.test(String((e as Error)?.message ?? e))) return [];
    throw e;
  }
}

export function registrarRotasReservas(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);

  const produtoOuErro = (v: unknown) => {
    const id = inteiro(v);
    const p = id === null ? undefined : (db.prepare("SELECT id, descricao FROM produtos WHERE id = ?").get(id) as Obj | undefined);
    if (!p) throw new ErroHttp(404, "Produto não encontrado.");
    return p;
  };

  // Stock of a product in every store, per variation when it has them.
  r.get("/inventory/product/stock", (p) => {
    erp.exigirUsuario(p);
    const produto = produtoOuErro(p.query.get("produto_id"));
    const grades = variacoes(db, produto.id);
    return {
      json: lojas(db).map((l) => {
        const porGrade = grades.map((g) => ({ grade_id: g, saldo: quantidade(saldo(db, l, produto.id, g)) }));
        const total = grades.length ? porGrade.reduce((s, g) => s + milesimos(g.saldo), 0) : saldo(db, l, produto.id, null);
        return { armazenamento_id: l.id, empresa_id: l.empresa_id, loja: l.descricao, saldo: quantidade(total), grades: porGrade };
      }),
    };
  });

  // Pieces of a product out on pending conditionals: the total, per variation and who has
// them (the terminals' conditionals first, then the demo ones).
  r.get("/inventory/product/:id/conditional", (p) => {
    erp.exigirUsuario(p);
    const produto = produtoOuErro(p.params.id);
    semearCondicionais(db, produto.id);
    const pecas = [
      ...pecasDasCondicionais(db, produto.id).map((x) => ({ ...x, chave: `c${x.condicional_id}` })),
      ...(db.prepare("SELECT * FROM condicional_pecas_demo WHERE produto_id = ? ORDER BY data_emissao DESC, id").all(produto.id) as Obj[]).map((x) => ({ ...x, chave: `d${x.condicional_id}` })),
    ];
    const porGrade = new Map<number | null, number>();
    const porCondicional = new Map<string, Obj>();
    for (const x of pecas) {
      const g = x.grade_id === null ? null : Number(x.grade_id);
      porGrade.set(g, (porGrade.get(g) ?? 0) + milesimos(x.quantidade));
      const c = porCondicional.get(x.chave) ?? {
        id: x.condicional_id, cliente_id: x.cliente_id, n_cliente: x.n_cliente, n_vendedor: x.n_vendedor, data_emissao: x.data_emissao, pecas: 0, itens: [] as Obj[],
      };
      c.pecas += milesimos(x.quantidade);
      c.itens.push({ grade_id: g, quantidade: x.quantidade });
      porCondicional.set(x.chave, c);
    }
    return {
      json: {
        total: quantidade(pecas.reduce((s, x) => s + milesimos(x.quantidade), 0)),
        grades: [...porGrade.entries()].map(([grade_id, q]) => ({ grade_id, quantidade: quantidade(q) })),
        condicionais: [...porCondicional.values()].map((c) => ({ ...c, pecas: quantidade(c.pecas) })),
      },
    };
  });

  r.post("/inventory/shipping/reserve", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Obj>() ?? {};
    const pdvId = inteiro(b.pdv_id);
    if (pdvId === null || !db.prepare("SELECT 1 FROM pdv WHERE id = ?").get(pdvId)) throw new ErroHttp(404, "PDV não encontrado.");
    const origem = lojas(db).find((l) => l.id === inteiro(b.armazenamento_origem_id));
    if (!origem) throw new ErroHttp(404, "Armazenamento de origem não encontrado.");
    const produto = produtoOuErro(b.produto_id);
    const gradeId = b.grade_id === null || b.grade_id === undefined ? null : inteiro(b.grade_id);
    if (gradeId !== null && !variacoes(db, produto.id).includes(gradeId)) throw new ErroHttp(404, "Variação não encontrada neste produto.");
    if (gradeId === null && variacoes(db, produto.id).length) throw new ErroHttp(400, "Informe a variação do produto.");
    const q = typeof b.quantidade === "number" ? Math.round(b.quantidade * 1000) : NaN;
    if (!Number.isFinite(q) || q <= 0) throw new ErroHttp(400, "Informe uma quantidade maior que zero.");
    const disponivel = saldo(db, origem, produto.id, gradeId);
    if (q > disponivel) throw new ErroHttp(422, `Saldo insuficiente em ${origem.descricao}: disponível ${quantidade(Math.max(disponivel, 0))}.`);
    const remessa = ((db.prepare("SELECT max(remessa_id) FROM remessa_reservas").pluck().get() as number | null) ?? 3000) + 1;
    const res = db
      .prepare(
        `INSERT INTO remessa_reservas (remessa_id, pdv_id, usuario_id, armazenamento_origem_id, produto_id, grade_id, quantidade, venda_hibrido_id, item_hibrido_id, status, dados, datacriacao)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'reservado', ?, ?)`,
      )
      .run(remessa, pdvId, u.usuario_id, origem.id, produto.id, gradeId, quantidade(q), inteiro(b.venda_hibrido_id), inteiro(b.item_hibrido_id), JSON.stringify(b.dados ?? {}), agoraLocal());
    return { json: { item_id: Number(res.lastInsertRowid), remessa_id: remessa, status: "reservado" } };
  });

  r.put("/inventory/shipping/reserve/:id/cancel", (p) => {
    erp.exigirUsuario(p);
    const id = inteiro(p.params.id);
    const linha = id === null ? undefined : (db.prepare("SELECT * FROM remessa_reservas WHERE id = ?").get(id) as Obj | undefined);
    if (!linha) throw new ErroHttp(404, "Reserva não encontrada.");
    // Cancelling twice answers the same: the terminal may retry after a lost answer.
    if (linha.status !== "cancelado") db.prepare("UPDATE remessa_reservas SET status = 'cancelado', datacancelamento = ? WHERE id = ?").run(agoraLocal(), id);
    return { json: { item_id: id, status: "cancelado" } };
  });

  // For tests and the demo: the reservations as the server holds them.
  r.get("/admin/reservas", () => ({ json: db.prepare("SELECT * FROM remessa_reservas ORDER BY id").all() }));
}
