import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { scoreDe } from "../src/rotas/pessoas.ts";
import { api, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
const chamar = (metodo: string, caminho: string, corpo?: unknown, h: Record<string, string> = {}) => api(amb.base, token, metodo, caminho, corpo, h);

before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "vendedor@zelvio.demo", "venda123");
});
after(async () => {
  await amb?.fechar();
});

describe("title detail and settlements", () => {
  const clientes = () => amb.erp.db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 ORDER BY id LIMIT 2").pluck().all() as number[];

  it("answers a paid title's detail, its statement with the reversed settlement, and the settlement record", async () => {
    const [primeiro] = clientes();
    const [pago] = (await chamar("GET", `/relationship/person/${primeiro}/paid`)).json;
    const d = await chamar("GET", `/finance/bill/${pago.id}/details`);
    assert.equal(d.status, 200);
    assert.equal(d.json.tipo_conta, "C");
    assert.equal(d.json.pessoa_id, primeiro);
    assert.equal(d.json.anexos[0].nome, "contrato-crediario.pdf");
    assert.match(d.json.anexos[0].url, /^http:\/\/127\.0\.0\.1:\d+\/arquivos\/\d+$/);
    assert.deepEqual(d.json.baixas.map((b: any) => b.ativa), [false, true]);

    const e = await chamar("GET", `/finance/bill/${pago.id}/statement`);
    assert.equal(e.json.titulo.valor, "0.00");
    assert.deepEqual(e.json.movimentos.map((m: any) => [m.baixa_ativa, m.valor_pago]), [
      [false, pago.valor],
      [true, pago.valor],
    ]);
    const pdf = await fetch(`${amb.base}/finance/bill/${pago.id}/statement`, { headers: { Authorization: `Bearer ${token}`, "kind-report": "pdf" } });
    assert.equal(pdf.headers.get("content-type"), "application/pdf");

    const ativa = d.json.baixas[1].id;
    const b = await chamar("GET", `/finance/bill/credit/${ativa}/paid`);
    assert.equal(b.json.tipo_registro, "recebimento");
    assert.equal(b.json.ativa, true);
    assert.deepEqual(b.json.titulos.map((t: any) => [t.id, t.valor_pago]), [[pago.id, pago.valor]]);
    assert.deepEqual(b.json.liquidacoes.map((l: any) => l.tipo_liquidacao), ["pix"]);
    // A receivable's settlement is not a payable's.
    assert.equal((await chamar("GET", `/finance/bill/debit/${ativa}/paid`)).status, 404);
    const cupom = await fetch(`${amb.base}/finance/bill/credit/${ativa}/paid`, { headers: { Authorization: `Bearer ${token}`, "kind-report": "pdf", "modelo-impressao": "cupom", versao: "v2" } });
    assert.equal(cupom.headers.get("content-type"), "application/pdf");
    // the page sends those headers across origins: the preflight must let them through
    const pre = await fetch(`${amb.base}/finance/bill/credit/${ativa}/paid`, { method: "OPTIONS", headers: { Origin: "http://127.0.0.1:5173", "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "kind-report, modelo-impressao, versao" } });
    for (const h of ["kind-report", "modelo-impressao", "versao"]) assert.ok(pre.headers.get("access-control-allow-headers")?.includes(h), h);
  });

  it("gives the last instalment a registered boleto whose PDF the file store serves", async () => {
    const [primeiro] = clientes();
    const abertos = (await chamar("GET", `/relationship/person/${primeiro}/bills`)).json;
    const d = (await chamar("GET", `/finance/bill/${abertos.at(-1).id}/details`)).json;
    assert.equal(d.boleto.registrado, true);
    assert.match(d.boleto.linha_digitavel, /^23790\.12345 /);
    const pdf = await fetch(d.boleto.url);
    assert.equal(pdf.status, 200);
    assert.equal((await pdf.arrayBuffer()).byteLength > 100, true);
  });

  it("marks the overdue title as corrected, with a partial settlement and change", async () => {
    const [, segundo] = clientes();
    const abertos = (await chamar("GET", `/relationship/person/${segundo}/bills`)).json;
    const e = (await chamar("GET", `/finance/bill/${abertos[0].id}/statement`)).json;
    assert.ok(e.titulo.vencimento < new Date().toISOString().slice(0, 10));
    assert.equal(e.titulo.correcao.aplica, true);
    assert.equal(e.titulo.valor, "47.85");
    assert.deepEqual(
      e.movimentos.map((m: any) => [m.valor_juros, m.valor_multa, m.valor_correcao, m.valor_pago]),
      [["1.10", "1.30", "0.45", "20.00"]],
    );
    const b = (await chamar("GET", `/finance/bill/credit/${e.movimentos[0].baixa_id}/paid`)).json;
    assert.deepEqual(b.liquidacoes.map((l: any) => [l.tipo_liquidacao, l.valor]), [
      ["efetivo", "30.00"],
      ["troco", "-10.00"],
    ]);
  });

  it("refuses unknown and malformed ids", async () => {
    for (const [caminho, status] of [
      ["/finance/bill/999999/details", 404],
      ["/finance/bill/abc/statement", 400],
      ["/finance/bill/credit/999999/paid", 404],
    ] as const)
      assert.equal((await chamar("GET", caminho)).status, status, caminho);
  });
});

describe("customer list credit filter", () => {
  const listar = async (score: string) => (await chamar("POST", "/relationship/person/list", { score, limite: 500 })).json as Array<{ id: number }>;

  it("keeps only the customers of the score class", async () => {
    for (const [classe, min, max] of [
      ["bloqueado", 0, 100],
      ["observacao", 201, 400],
      ["premium", 901, 999],
    ] as const) {
      const l = await listar(classe);
      assert.ok(l.every((c) => scoreDe(c.id) >= min && scoreDe(c.id) <= max), classe);
    }
    const todos = await listar("");
    const somados = (await Promise.all(["bloqueado", "inseguro", "observacao", "regular", "confiavel", "vip", "premium"].map(listar))).reduce((n, l) => n + l.length, 0);
    assert.equal(somados, todos.length);
  });

  it("splits the customers with a crediário file by its permission", async () => {
    const db = amb.erp.db;
    const status = (id: number) => db.prepare("SELECT status FROM crediario_cliente WHERE pessoa_id = ? AND coalesce(ativo, 1) = 1 ORDER BY id DESC LIMIT 1").pluck().get(id);
    const sem = await listar("sem_permissao");
    const com = await listar("com_permissao");
    assert.ok(sem.length > 0 && com.length > 0);
    assert.ok(sem.every((c) => status(c.id) === "bloqueado"));
    assert.ok(com.every((c) => status(c.id) !== undefined && status(c.id) !== "bloqueado"));
  });
});
