import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { TOKEN_PDV, api, assinado, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
});
after(() => amb.fechar());

const UPLOAD = `/general/pdv/${TOKEN_PDV}/upload/v2`;
const get = (caminho: string, headers: Record<string, string> = {}) =>
  fetch(amb.base + caminho, { headers: { Authorization: `Bearer ${token}`, ...headers } }).then(async (r) => ({ status: r.status, json: (await r.json()) as any }));

/** A sale as the terminal uploads it: 3 pieces of one product over two lines, customer 2. */
async function enviarVenda(extra: Record<string, unknown> = {}) {
  const doc = {
    pdv_uuid: randomUUID(),
    pdv_id: 1,
    empresa_id: 1,
    status: "salva",
    cliente_id: 2,
    serie_id: 3,
    documento: 4321,
    data_emissao: new Date().toISOString().slice(0, 19).replace("T", " "),
    total_nota: "55.00",
    itens: [
      { pdv_uuid: randomUUID(), sequencia: 1, produto_id: 5, gtin: "7890000000055", quantidade: "2", valor_unitario: "20.0000000", valor_final: "20.0000000", vl_produtos: "36.00" },
      { pdv_uuid: randomUUID(), sequencia: 2, produto_id: 5, gtin: "7890000000055", quantidade: "1", valor_unitario: "19.0000000", valor_final: "19.0000000", vl_produtos: "19.00" },
    ],
    pagamento: [{ pdv_uuid: randomUUID(), tipo_liquidacao: "efetivo", valor: "55.00" }],
    ...extra,
  };
  const r = await assinado(amb.base, "POST", UPLOAD, { usuario_id: 3, venda: doc });
  assert.equal(r.status, 201);
  return { id: (await r.json()).id as number, doc };
}

describe("returns against an uploaded sale", () => {
  it("lists the items with what is left, creates the return with its voucher, and the left quantity goes down", async () => {
    const { id } = await enviarVenda();
    const itens = await get(`/sales/devolution/${id}/itens`, { "tipo-codigo": "venda_id" });
    assert.equal(itens.status, 200);
    assert.equal(itens.json.venda_id, id);
    assert.equal(itens.json.codigo, "00304321");
    // the unit paid comes from the line total: 36.00 over 2 pieces
    assert.deepEqual(itens.json.itens.map((i: any) => [i.valor_vendido, i.disponivel]), [["18.00", "2"], ["19.00", "1"]]);

    const [a, b] = itens.json.itens;
    const criada = await api(amb.base, token, "POST", "/sales/devolution", { venda_id: id, empresa_id: 1, obs: "defeito", itens: [{ venda_item_id: a.venda_item_id, quantidade: "1" }, { venda_item_id: b.venda_item_id, quantidade: "1" }] });
    assert.equal(criada.status, 201);
    const det = await get(`/sales/devolution/${criada.json.id}`);
    assert.equal(det.json.total, "37.00");
    assert.equal(det.json.n_documento_venda, 4321);
    assert.deepEqual(det.json.itens.map((i: any) => [i.quantidade, i.sub_total]), [["1", "18.00"], ["1", "19.00"]]);
    assert.equal(det.json.vale.valor, "37.00");
    assert.equal(det.json.vale.status, "P");

    const vale = await get(`/finance/voucher-credit/${String(det.json.vale.id).padStart(6, "0")}`);
    assert.equal(vale.json.devolucao_id, criada.json.id);
    assert.equal(vale.json.pessoa_id, 2);

    const depois = await get(`/sales/devolution/${id}/itens`, { "tipo-codigo": "venda_id" });
    assert.deepEqual(depois.json.itens.map((i: any) => i.disponivel), ["1", "0"]);
    const demais = await api(amb.base, token, "POST", "/sales/devolution", { venda_id: id, empresa_id: 1, itens: [{ venda_item_id: b.venda_item_id, quantidade: "1" }] });
    assert.equal(demais.status, 422);

    const log = await get(`/sales/devolution/${criada.json.id}/log`);
    assert.equal(log.json[0].acao, "Inseriu");
    const lista = await api(amb.base, token, "POST", "/sales/devolution/list", {});
    assert.ok(lista.json.some((l: any) => l.id === criada.json.id && l.total === "37.00"));
    const pdf = await fetch(`${amb.base}/sales/devolution/${criada.json.id}/pdf`, { headers: { Authorization: `Bearer ${token}`, "kind-report": "cupom" } });
    assert.equal(pdf.headers.get("content-type"), "application/pdf");
  });

  it("finds sales by document number, barcode and filters, and tells apart several matches", async () => {
    await enviarVenda({ documento: 5555 });
    await enviarVenda({ documento: 5555, serie_id: 4 });
    const varias = await get("/sales/devolution/5555/itens");
    assert.equal(varias.json.multiplas, true);
    assert.equal(varias.json.vendas.length, 2);
    const uma = await get("/sales/devolution/00305555/itens");
    assert.equal(uma.json.documento, 5555);
    assert.equal((await get("/sales/devolution/999999/itens")).status, 404);
    const hoje = new Date().toISOString().slice(0, 10);
    const achadas = await api(amb.base, token, "POST", "/sales/devolution/discover-sale", { data_emissao_inicial: hoje, cliente_id: 2 });
    assert.ok(achadas.json.length >= 2);
    assert.equal((await api(amb.base, token, "POST", "/sales/devolution/discover-sale", {})).status, 400);
  });

  it("a sale spending a voucher marks it used with the sale, and its change voucher is issued once", async () => {
    const db = amb.erp.db;
    const valeId = Number(db.prepare("INSERT INTO vale_credito (empresa_id, pessoa_id, valor, status) VALUES (1, 2, '50.00', 'P')").run().lastInsertRowid);
    const troco = { pdv_uuid: randomUUID(), codigooff: "00300001000077", valor: "20", status: "P", origem: "venda", empresa_id: 1, pessoa_id: 2, referente: "Vale Venda N. 77" };
    const corpo = { documento: 77, pagamento: [{ pdv_uuid: randomUUID(), tipo_liquidacao: "vale", valor: "50", vale_credito_id: valeId }], valeCredito: troco };
    const { id } = await enviarVenda(corpo);
    const usado = await get(`/finance/voucher-credit/${valeId}`);
    assert.deepEqual([usado.json.status, usado.json.destino, usado.json.destino_id], ["U", "NF", id]);
    const novo = await get(`/finance/voucher-credit/${troco.codigooff}`);
    assert.deepEqual([novo.json.valor, novo.json.status, novo.json.origem, novo.json.origem_id], ["20.00", "P", "venda", id]);
    assert.equal(db.prepare("SELECT count(*) FROM vale_credito WHERE codigooff = ?").pluck().get(troco.codigooff), 1);
  });

  it("answers the cashback balance of a customer in the programme", async () => {
    const db = amb.erp.db;
    const p = db.prepare("SELECT id, saldo_cashback FROM pessoas WHERE programa_cashback = 1 AND CAST(saldo_cashback AS REAL) > 0 ORDER BY id LIMIT 1").get() as any;
    const r = await get(`/relationship/person/${p.id}/cashback`);
    assert.equal(r.json.participante, true);
    assert.equal(r.json.disponivel, Number(p.saldo_cashback).toFixed(2));
    assert.equal(r.json.futuro, "3.50");
    const fora = db.prepare("SELECT id FROM pessoas WHERE programa_cashback = 0 AND id > 1 ORDER BY id LIMIT 1").pluck().get();
    assert.equal((await get(`/relationship/person/${fora}/cashback`)).json.participante, false);
  });
});
