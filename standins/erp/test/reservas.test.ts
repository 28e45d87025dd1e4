import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { METAS_DEMO } from "../src/rotas/minhas-vendas.ts";
import { api, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;

before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "admin@zelvio.demo", "admin123");
});
after(() => amb.fechar());

describe("other stores' stock and reservations", () => {
  const comGrade = () =>
    amb.erp.db.prepare("SELECT produto_id AS id, min(id) AS grade FROM produtos_gradeamento GROUP BY produto_id ORDER BY produto_id LIMIT 1").get() as { id: number; grade: number };

  it("lists every store with its stock per variation and takes an active reservation off the origin", async () => {
    const { id, grade } = comGrade();
    const antes = (await api(amb.base, token, "GET", `/inventory/product/stock?produto_id=${id}`)).json as any[];
    assert.deepEqual(antes.map((l) => l.armazenamento_id), [1, 2, 3]);
    const shopping = antes.find((l) => l.armazenamento_id === 3);
    const saldo = Number(shopping.grades.find((g: any) => g.grade_id === grade).saldo);
    assert.ok(saldo > 0, "demo stock at the other store");

    const pedido = { pdv_id: 1, armazenamento_origem_id: 3, produto_id: id, grade_id: grade, quantidade: 1, venda_hibrido_id: 5, item_hibrido_id: 9, dados: {} };
    const r = await api(amb.base, token, "POST", "/inventory/shipping/reserve", pedido);
    assert.equal(r.status, 200);
    assert.ok(r.json.item_id > 0);
    const depois = (await api(amb.base, token, "GET", `/inventory/product/stock?produto_id=${id}`)).json as any[];
    assert.equal(Number(depois.find((l) => l.armazenamento_id === 3).grades.find((g: any) => g.grade_id === grade).saldo), saldo - 1);

    // more than is left, a missing variation and a zero quantity are refused
    for (const [mudanca, status] of [
      [{ quantidade: saldo + 5 }, 422],
      [{ grade_id: null }, 400],
      [{ quantidade: 0 }, 400],
      [{ pdv_id: 999 }, 404],
    ] as const) {
      const x = await api(amb.base, token, "POST", "/inventory/shipping/reserve", { ...pedido, ...mudanca });
      assert.equal(x.status, status, JSON.stringify(mudanca));
    }

    // cancelling gives the piece back; a second cancel answers the same
    for (let k = 0; k < 2; k++) assert.equal((await api(amb.base, token, "PUT", `/inventory/shipping/reserve/${r.json.item_id}/cancel`)).status, 200);
    const volta = (await api(amb.base, token, "GET", `/inventory/product/stock?produto_id=${id}`)).json as any[];
    assert.equal(Number(volta.find((l) => l.armazenamento_id === 3).grades.find((g: any) => g.grade_id === grade).saldo), saldo);
    assert.equal((await api(amb.base, token, "PUT", "/inventory/shipping/reserve/987654/cancel")).status, 404);
  });

  it("tells the pieces out on conditionals per variation and per customer", async () => {
    const { id } = comGrade();
    const c = (await api(amb.base, token, "GET", `/inventory/product/${id}/conditional`)).json;
    assert.equal(Number(c.total), c.condicionais.reduce((s: number, x: any) => s + Number(x.pecas), 0));
    assert.equal(Number(c.total), c.grades.reduce((s: number, g: any) => s + Number(g.quantidade), 0));
    assert.ok(c.condicionais.length > 0 && c.condicionais.every((x: any) => x.n_cliente && x.n_vendedor));
  });
});

describe("seller dashboard", () => {
  const mes = () => {
    const a = new Date();
    return { dataInicial: new Date(a.getFullYear(), a.getMonth(), 1).toISOString(), dataFinal: new Date(a.getFullYear(), a.getMonth() + 1, 0, 23, 59, 59, 999).toISOString() };
  };

  it("answers the seller's goals, the month's sales and the period's quotes and latest sales", async () => {
    const r = (await api(amb.base, token, "POST", "/sales/order/my", { ...mes(), tipo: "vendas", status: "salva", length: 75 })).json;
    assert.deepEqual([r.meta.metaMes, r.meta.metaDia], METAS_DEMO[1]);
    const vendidas = r.vendas.filter((v: any) => v.status !== "orcamento");
    assert.equal(Number(r.meta.vendaMes).toFixed(2), vendidas.reduce((s: number, v: any) => s + Number(v.total), 0).toFixed(2));
    assert.ok(Number(r.meta.vendaDia) > 0, "the demo has sales today");
    assert.equal(r.orcamento.q_gerado, r.vendas.filter((v: any) => v.status === "orcamento").length);
    assert.ok(r.orcamento.q_ganho <= r.orcamento.q_gerado);

    const inf = (await api(amb.base, token, "POST", "/sales/order/inf", { data_venda_inicial: mes().dataInicial, data_venda_final: mes().dataFinal })).json;
    assert.equal(inf.segmentos.reduce((s: number, x: any) => s + x.quantidade, 0), inf.pessoas.length);
    assert.equal((await api(amb.base, token, "POST", "/sales/order/my", { dataInicial: "x", dataFinal: "y" })).status, 400);
  });
});

describe("pieces on the terminals' conditionals", () => {
  it("counts what is still with the customer of a pending conditional, next to the demo pieces", async () => {
    const db = amb.erp.db;
    // the conditional routes' tables, as they define them
    db.exec(`
      CREATE TABLE IF NOT EXISTS condicional (id INTEGER PRIMARY KEY AUTOINCREMENT, tipo_operacao INTEGER NOT NULL, empresa_id INTEGER NOT NULL, estoque_id INTEGER,
        cliente_id INTEGER NOT NULL, vendedor_id INTEGER, usuario_id INTEGER, tabela_preco_id INTEGER, canal_venda_id INTEGER, data_emissao TEXT NOT NULL,
        data_limite_conclusao TEXT, data_conclusao TEXT, status TEXT NOT NULL DEFAULT 'pendente', venda_id INTEGER);
      CREATE TABLE IF NOT EXISTS condicional_itens (id INTEGER PRIMARY KEY AUTOINCREMENT, condicional_id INTEGER NOT NULL, produto_id INTEGER NOT NULL, grade_id INTEGER,
        descricao TEXT NOT NULL, gtin TEXT, referencia TEXT, unidade_medida TEXT, quantidade TEXT NOT NULL, devolvido TEXT NOT NULL DEFAULT '0',
        faturado TEXT NOT NULL DEFAULT '0', valor_unitario TEXT NOT NULL, valor_final TEXT NOT NULL, desconto_unitario TEXT NOT NULL DEFAULT '0.00', datacriacao TEXT NOT NULL);`);
    const { id, grade } = db.prepare("SELECT produto_id AS id, max(id) AS grade FROM produtos_gradeamento GROUP BY produto_id ORDER BY produto_id DESC LIMIT 1").get() as { id: number; grade: number };
    const cliente = db.prepare("SELECT id, nome FROM pessoas WHERE cliente = 1 AND id > 1 ORDER BY id DESC LIMIT 1").get() as { id: number; nome: string };
    const antes = (await api(amb.base, token, "GET", `/inventory/product/${id}/conditional`)).json;
    const novo = (status: string) =>
      Number(db.prepare("INSERT INTO condicional (tipo_operacao, empresa_id, cliente_id, data_emissao, status) VALUES (1, 1, ?, '2026-03-01 10:00:00', ?)").run(cliente.id, status).lastInsertRowid);
    const item = (c: number, q: string, devolvido: string, faturado: string) =>
      db.prepare("INSERT INTO condicional_itens (condicional_id, produto_id, grade_id, descricao, quantidade, devolvido, faturado, valor_unitario, valor_final, datacriacao) VALUES (?, ?, ?, 'X', ?, ?, ?, '10', '10', '2026-03-01')")
        .run(c, id, grade, q, devolvido, faturado);
    const pendente = novo("pendente");
    item(pendente, "5", "1", "1"); // 3 still out
    item(pendente, "2", "2", "0"); // all back
    item(novo("devolvido"), "4", "0", "0"); // closed: not counted
    const depois = (await api(amb.base, token, "GET", `/inventory/product/${id}/conditional`)).json;
    assert.equal(Number(depois.total), Number(antes.total) + 3);
    const dele = depois.condicionais.find((c: any) => c.n_cliente === cliente.nome && c.id === pendente);
    assert.deepEqual([dele.pecas, dele.itens], ["3", [{ grade_id: grade, quantidade: "3" }]]);
  });
});
