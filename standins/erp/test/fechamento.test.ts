import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { VALES_DEMO } from "../src/rotas/fechamento.ts";
import { api, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;

before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
});
after(() => amb.fechar());

describe("routes of the sale closing", () => {
  it("answers a customer's credit situation, and 400 for a customer without credit", async () => {
    const com = amb.erp.db.prepare("SELECT pessoa_id, status, limite_disponivel FROM crediario_cliente WHERE ativo = 1 ORDER BY id LIMIT 1").get() as any;
    const r = await api(amb.base, token, "GET", `/relationship/person/${com.pessoa_id}/credit-situation`);
    assert.equal(r.status, 200);
    assert.equal(r.json.status, com.status);
    assert.equal(r.json.limite_disponivel, com.limite_disponivel);
    const sem = amb.erp.db.prepare("SELECT id FROM pessoas WHERE id NOT IN (SELECT pessoa_id FROM crediario_cliente) ORDER BY id LIMIT 1").get() as any;
    assert.equal((await api(amb.base, token, "GET", `/relationship/person/${sem.id}/credit-situation`)).status, 400);
  });

  it("finds store-credit vouchers by code (URL-encoded) and refuses unknown codes", async () => {
    const livre = await api(amb.base, token, "GET", `/finance/voucher-credit/${encodeURIComponent(VALES_DEMO.livre)}`);
    assert.equal(livre.status, 200);
    assert.deepEqual([livre.json.codigooff, livre.json.valor, livre.json.status], [VALES_DEMO.livre, "50.00", "P"]);
    assert.equal((await api(amb.base, token, "GET", `/finance/voucher-credit/${VALES_DEMO.usado}`)).json.status, "U");
    assert.equal((await api(amb.base, token, "GET", "/finance/voucher-credit/NAO%20EXISTE")).status, 404);
  });

  it("lists a customer's vouchers by status", async () => {
    const db = amb.erp.db;
    db.prepare("INSERT INTO vale_credito (codigooff, empresa_id, pessoa_id, valor, status) VALUES ('VC-C1', 1, 77, '12.00', 'P'), ('VC-C2', 1, 77, '5.00', 'U')").run();
    const r = await api(amb.base, token, "POST", "/relationship/person/77/voucher-credit", { status: "P" });
    assert.deepEqual(r.json.map((v: any) => v.codigooff), ["VC-C1"]);
  });

  it("answers gift cards with status and balance, 404 when unknown, and needs a token", async () => {
    const r = await api(amb.base, token, "GET", `/finance/gift-voucher/${VALES_DEMO.presente}`);
    assert.deepEqual([r.status, r.json.status, r.json.saldo], [200, "A", "100.00"]);
    assert.equal((await api(amb.base, token, "GET", `/finance/gift-voucher/${VALES_DEMO.presenteBloqueado}`)).json.status, "B");
    assert.equal((await api(amb.base, token, "GET", "/finance/gift-voucher/XYZ")).status, 404);
    assert.equal((await fetch(`${amb.base}/finance/gift-voucher/${VALES_DEMO.presente}`)).status, 401);
  });
});
