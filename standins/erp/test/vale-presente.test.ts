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

const historico = (codigo: string, headers: Record<string, string> = {}) =>
  fetch(`${amb.base}/finance/gift-voucher/${encodeURIComponent(codigo)}/historic`, { headers: { Authorization: `Bearer ${token}`, ...headers } });

describe("gift-card statement", () => {
  it("lists the demo card's movements newest first, whose last balance is the card's balance", async () => {
    const r = await api(amb.base, token, "GET", `/finance/gift-voucher/${VALES_DEMO.presente}/historic`);
    assert.equal(r.status, 200);
    assert.deepEqual(
      r.json.map((m: any) => [m.operacao, m.documento, m.valor, m.saldo]),
      [
        ["venda cancelada", "1301", "25.00", "100.00"],
        ["compra", "1301", "-25.00", "75.00"],
        ["extorno", "1234", "30.00", "100.00"],
        ["compra", "1234", "-80.00", "70.00"],
        ["recarga", null, "150.00", "150.00"],
      ],
    );
    const cartao = await api(amb.base, token, "GET", `/finance/gift-voucher/${VALES_DEMO.presente}`);
    assert.equal(r.json[0].saldo, cartao.json.saldo);
    for (const m of r.json) assert.match(m.datacriacao, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
  });

  it("answers an empty list for an unknown code and for a card without use, and needs a token", async () => {
    amb.erp.db.prepare("INSERT INTO vale_presente (codigo, status, saldo) VALUES ('GC-NOVO', 'D', '0.00')").run();
    for (const codigo of ["NAO-EXISTE", "GC-NOVO"]) {
      const r = await historico(codigo);
      assert.equal(r.status, 200);
      assert.deepEqual(await r.json(), []);
    }
    assert.equal((await fetch(`${amb.base}/finance/gift-voucher/${VALES_DEMO.presente}/historic`)).status, 401);
  });

  it("a code with a space or a slash reaches the route URL-encoded", async () => {
    const db = amb.erp.db;
    const id = Number(db.prepare("INSERT INTO vale_presente (codigo, status, saldo) VALUES ('GC 7/1', 'A', '10.00')").run().lastInsertRowid);
    db.prepare("INSERT INTO vale_presente_movimento (vale_id, datacriacao, operacao, documento, valor, saldo, cliente) VALUES (?, '2026-03-01 08:00:00', 'recarga', NULL, '10.00', '10.00', NULL)").run(id);
    const r = await historico("GC 7/1");
    assert.deepEqual((await r.json()).map((m: any) => m.saldo), ["10.00"]);
  });

  it("gives the printable statement as a PDF when a report is asked", async () => {
    for (const kind of ["a4", "pdf"]) {
      const r = await historico(VALES_DEMO.presente, { "kind-report": kind });
      assert.equal(r.status, 200);
      assert.equal(r.headers.get("content-type"), "application/pdf");
      const texto = Buffer.from(await r.arrayBuffer()).toString("latin1");
      assert.ok(texto.startsWith("%PDF-1.4") && texto.trimEnd().endsWith("%%EOF"));
      // oldest first, ending with the card's balance
      assert.ok(texto.indexOf("RECARGA") < texto.indexOf("VENDA CANCELADA"));
      assert.match(texto, /SALDO DO EXTRATO: 100\.00/);
    }
    const vazio = Buffer.from(await (await historico("NAO-EXISTE", { "kind-report": "a4" })).arrayBuffer()).toString("latin1");
    assert.match(vazio, /NENHUM MOVIMENTO NESTE CARTAO/);
  });
});
