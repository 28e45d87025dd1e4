import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { api, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
// Customers the demo gives no rule file.
let a: number, c: number;
before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
  [a, c] = amb.erp.db
    .prepare("SELECT id FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 AND id NOT IN (SELECT pessoa_id FROM condicional_cliente) ORDER BY id DESC LIMIT 2")
    .pluck()
    .all() as number[];
});
after(() => amb.fechar());

const ficha = (id: number) => `/sales/conditional/client/${id}/profile`;
const MOTIVO = "Cliente antiga com histórico bom";
/** A new file as the terminal's editor sends it: every field. */
const NOVA = { permite_condicional: true, permite_reserva: false, prazo_condicional_dias: 5, prazo_reserva_dias: null, limite_condicional_valor: "300", limite_reserva_valor: null };

describe("customers' conditional rule files as the editor uses them", () => {
  it("a customer without a file may take both; a new file keeps what was sent; a short reason saves nothing", async () => {
    const sem = await api(amb.base, token, "GET", ficha(a));
    assert.equal(sem.status, 200);
    assert.deepEqual([sem.json.existe, sem.json.permite_condicional, sem.json.permite_reserva], [false, true, true]);
    const curto = await api(amb.base, token, "PUT", ficha(a), { ...NOVA, motivo: "curto demais" });
    assert.equal(curto.status, 400);
    assert.equal((await api(amb.base, token, "GET", ficha(a))).json.existe, false);
    const r = await api(amb.base, token, "PUT", ficha(a), { ...NOVA, motivo: ` ${MOTIVO} ` });
    assert.equal(r.status, 200, JSON.stringify(r.json));
    assert.deepEqual(
      [r.json.existe, r.json.permite_condicional, r.json.permite_reserva, r.json.limite_condicional_valor, r.json.prazo_condicional_dias, r.json.motivo],
      [true, true, false, "300.00", 5, MOTIVO],
    );
  });

  it("blocking a line clears its deadline and limit; the list filters by permission, customer and score band", async () => {
    await api(amb.base, token, "PUT", ficha(c), { ...NOVA, motivo: MOTIVO });
    const r = await api(amb.base, token, "PUT", ficha(c), { permite_condicional: false, motivo: MOTIVO });
    assert.deepEqual([r.json.permite_condicional, r.json.limite_condicional_valor, r.json.prazo_condicional_dias], [false, null, null]);

    const lista = (corpo: Record<string, unknown>) => api(amb.base, token, "POST", "/sales/conditional/client/list", { limite: 200, pagina: 1, ...corpo }).then((x) => x.json);
    const bloqueadas = await lista({ permite_condicional: false });
    assert.ok(bloqueadas.itens.some((l: any) => l.cliente_id === c));
    assert.ok(bloqueadas.itens.every((l: any) => l.permite_condicional === false));
    assert.equal(bloqueadas.total, bloqueadas.itens.length);
    const faixa = await lista({ score_de: 901, score_ate: 1000 });
    assert.ok(faixa.itens.every((l: any) => l.score >= 901 && l.score <= 1000));
    assert.deepEqual((await lista({ cliente_id: a })).itens.map((l: any) => l.cliente_id), [a]);
  });
});
