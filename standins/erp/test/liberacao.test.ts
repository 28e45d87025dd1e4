import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { api, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let vendedor: string;
before(async () => {
  amb = await subirErp();
  vendedor = await tokenDe(amb.base, "vendedor@zelvio.demo", "venda123");
});
after(() => amb.fechar());

const INATIVAR = "/relationship/person/5/inactive";
const ALVO = { tipo: "rota", metodo: "put", url: "/relationship/person/:id/inactive", caminho: INATIVAR };

describe("releases judged by the ERP", () => {
  it("a guarded route answers the releasable 403, then passes with the protocol for that path only", async () => {
    const r = await api(amb.base, vendedor, "PUT", INATIVAR, { motivo: "cadastro duplicado" });
    assert.equal(r.status, 403);
    assert.deepEqual(r.json.permissao, { liberavel: true, metodo: "PUT", url: "/relationship/person/:id/inactive" });

    const cases: Array<[string, Record<string, unknown>, number, RegExp]> = [
      ["wrong password", { usuario: "supervisor@zelvio.demo", senha: "x" }, 401, /Usuário ou senha inválidos/],
      ["unknown card", { cartao: Buffer.from("NADA").toString("base64") }, 401, /Cartão não reconhecido/],
      ["a level that cannot release", { usuario: "operador@zelvio.demo", senha: "caixa123" }, 403, /não pode liberar isto/],
    ];
    for (const [nome, cred, status, msg] of cases) {
      const x = await api(amb.base, vendedor, "POST", "/auth/permission/authorize", { alvo: ALVO, ...cred });
      assert.equal(x.status, status, nome);
      assert.match(x.json.msg, msg, nome);
    }

    const ok = await api(amb.base, vendedor, "POST", "/auth/permission/authorize", { alvo: ALVO, cartao: Buffer.from("SUP-0001").toString("base64") });
    assert.equal(ok.status, 200);
    assert.ok(Date.parse(ok.json.expira_em) > Date.now() + 9 * 60_000);
    const outro = await api(amb.base, vendedor, "PUT", "/relationship/person/6/inactive", { motivo: "x" }, { liberacao: ok.json.protocolo });
    assert.equal(outro.status, 403);
    const feito = await api(amb.base, vendedor, "PUT", INATIVAR, { motivo: "cadastro duplicado" }, { liberacao: `R-9,${ok.json.protocolo}` });
    assert.equal(feito.status, 200);
  });

  it("server rules get one protocol each; an unknown rule is refused", async () => {
    const cred = { usuario: "supervisor@zelvio.demo", senha: "super123" };
    const r = await api(amb.base, vendedor, "POST", "/auth/permission/authorize", { regras: ["condicional_acima_limite", "condicional_com_atraso"], cliente_id: 7, ...cred });
    assert.equal(r.status, 200);
    assert.deepEqual(r.json.protocolos.map((p: any) => p.regra), ["condicional_acima_limite", "condicional_com_atraso"]);
    assert.equal((await api(amb.base, vendedor, "POST", "/auth/permission/authorize", { regras: ["nenhuma"], ...cred })).status, 404);
  });

  it("a network request repeated at once is marked duplicada; the manager's answer is read back", async () => {
    const corpo = { pdv_uuid: "4f1e2d3c-0000-4000-8000-000000000001", alvo: { permissao: "pdvItem.removerItem", motivo: "Remoção de item — 2 · X" } };
    const a = await api(amb.base, vendedor, "POST", "/auth/permission", corpo);
    assert.equal(a.status, 201);
    const b = await api(amb.base, vendedor, "POST", "/auth/permission", corpo);
    assert.equal(b.status, 409);
    assert.equal(b.json.duplicada, true);
    await new Promise((r) => setTimeout(r, 1100));
    assert.equal((await api(amb.base, vendedor, "POST", "/auth/permission", corpo)).json.id, a.json.id);

    const abertas = (await (await fetch(`${amb.base}/admin/liberacoes`)).json()) as any[];
    assert.deepEqual(abertas.map((x) => x.id), [a.json.id]);
    const resp = await fetch(`${amb.base}/admin/liberacao/${a.json.id}/responder`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ status: "autorizado", autorizador_id: 2 }),
    });
    assert.equal(resp.status, 200);
    const lido = await api(amb.base, vendedor, "GET", `/auth/permission/${a.json.id}`);
    assert.deepEqual([lido.json.status, lido.json.n_autorizador], ["autorizado", "RICARDO"]);
    // once answered, a cancel changes nothing
    assert.equal((await api(amb.base, vendedor, "PUT", `/auth/permission/${a.json.id}`, { status: "cancelado" })).json.status, "autorizado");
    const pagina = await (await fetch(`${amb.base}/gestor/liberacoes`)).text();
    assert.match(pagina, /<option value="2">RICARDO<\/option>/);
  });
});
