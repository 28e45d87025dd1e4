import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { api, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
// Three customers the demo gives no file.
let a: number, b: number, c: number;
before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
  [a, b, c] = amb.erp.db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 ORDER BY id DESC LIMIT 3").pluck().all() as number[];
});
after(() => amb.fechar());

const ficha = (id: number) => `/sales/conditional/client/${id}/profile`;
const MOTIVO = "Cliente antiga com histórico bom";

describe("customers' conditional rule files", () => {
  it("a customer without a file may take both; the first save starts from conditional allowed, reservation blocked", async () => {
    const sem = await api(amb.base, token, "GET", ficha(a));
    assert.equal(sem.status, 200);
    assert.deepEqual([sem.json.existe, sem.json.permite_condicional, sem.json.permite_reserva], [false, true, true]);
    const r = await api(amb.base, token, "PUT", ficha(a), { limite_condicional_valor: "300", prazo_condicional_dias: 5, motivo: ` ${MOTIVO} ` });
    assert.equal(r.status, 200, JSON.stringify(r.json));
    assert.deepEqual(
      [r.json.existe, r.json.permite_condicional, r.json.permite_reserva, r.json.limite_condicional_valor, r.json.prazo_condicional_dias, r.json.motivo],
      [true, true, false, "300.00", 5, MOTIVO],
    );
  });

  it("refuses what the terminal refuses, in its order, and keeps the file as it was", async () => {
    await api(amb.base, token, "PUT", ficha(b), { limite_condicional_valor: "100", motivo: MOTIVO });
    const casos: Array<[string, Record<string, unknown>, string]> = [
      ["short reason", { limite_condicional_valor: "150", motivo: "curto demais" }, "Informe o motivo"],
      ["two words", { limite_condicional_valor: "150", motivo: "palavrasmuito compridas" }, "Informe o motivo"],
      ["nothing changed", { limite_condicional_valor: "100.00", motivo: MOTIVO }, "Nada foi alterado"],
      ["limit emptied while allowed", { limite_condicional_valor: null, motivo: MOTIVO }, "Informe o limite da condicional"],
      ["reservation allowed without limit", { permite_reserva: true, motivo: MOTIVO }, "Informe o limite da reserva"],
      ["negative deadline", { prazo_condicional_dias: -2, motivo: MOTIVO }, "Prazo inválido"],
    ];
    for (const [nome, corpo, texto] of casos) {
      const r = await api(amb.base, token, "PUT", ficha(b), corpo);
      assert.equal(r.status, 400, nome);
      assert.match(String(r.json.error ?? r.json.msg), new RegExp(texto), nome);
    }
    const f = await api(amb.base, token, "GET", ficha(b));
    assert.equal(f.json.limite_condicional_valor, "100.00");
  });

  it("blocking a line clears its deadline and limit; the list filters by permission and score band", async () => {
    await api(amb.base, token, "PUT", ficha(c), { limite_condicional_valor: "90", prazo_condicional_dias: 9, motivo: MOTIVO });
    const r = await api(amb.base, token, "PUT", ficha(c), { permite_condicional: false, motivo: MOTIVO });
    assert.deepEqual([r.json.permite_condicional, r.json.limite_condicional_valor, r.json.prazo_condicional_dias, r.json.status], [false, null, null, "Bloqueado"]);

    const bloqueadas = await api(amb.base, token, "POST", "/sales/conditional/client/list", { limite: 200, pagina: 1, permite_condicional: false });
    assert.ok(bloqueadas.json.itens.some((l: any) => l.cliente_id === c));
    assert.ok(bloqueadas.json.itens.every((l: any) => l.permite_condicional === false));
    assert.equal(bloqueadas.json.total, bloqueadas.json.itens.length);

    const faixa = await api(amb.base, token, "POST", "/sales/conditional/client/list", { score_de: 901, score_ate: 1000 });
    assert.ok(faixa.json.itens.every((l: any) => l.score >= 901 && l.score <= 1000));
    const umCliente = await api(amb.base, token, "POST", "/sales/conditional/client/list", { cliente_id: a });
    assert.deepEqual(umCliente.json.itens.map((l: any) => l.cliente_id), [a]);
  });
});
