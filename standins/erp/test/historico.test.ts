import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { PRIMEIRO_ID_DEMO } from "../src/rotas/historico.ts";
import { TOKEN_PDV, api, assinado, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
let cliente: number;
let produto: number;
let enviada: number;

const hoje = () => new Date().toISOString().slice(0, 10);

before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
  // the demo documents belong to the first customers; one more sale comes from the terminal's upload
  const db = amb.erp.db;
  cliente = db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 1").pluck().get() as number;
  const serieDav = db.prepare("SELECT id FROM serie_fiscal WHERE pdv_id = 1 AND modelo_documento_id = 3").pluck().get() as number;
  produto = db.prepare("SELECT id FROM produtos WHERE id > 100 AND tipo_produto = 'P' ORDER BY id LIMIT 1").pluck().get() as number;
  const venda = {
    pdv_uuid: randomUUID(),
    hibrido_id: 11,
    pdv_id: 1,
    empresa_id: 1,
    serie_id: serieDav,
    documento: 41,
    status: "salva",
    cliente_id: cliente,
    data_emissao: new Date().toISOString(),
    itens: [
      { pdv_uuid: randomUUID(), sequencia: 1, produto_id: produto, descricao: "PRODUTO ENVIADO", quantidade: "2", valor_unitario: "10.0000000", valor_final: "9.5000000", sub_desconto: "1.00", vl_produtos: "19.00", status: "salva" },
      { pdv_uuid: randomUUID(), sequencia: 2, produto_id: produto, descricao: "PRODUTO ENVIADO", quantidade: "1", valor_unitario: "10.0000000", valor_final: "10.0000000", vl_produtos: "10.00", status: "cancelado" },
    ],
    // split between cash (with change) and PIX, as the terminal's closing sends it
    pagamento: [
      { pdv_uuid: randomUUID(), tipo_liquidacao: "efetivo", valor: "15.00", complemento: null },
      { pdv_uuid: randomUUID(), tipo_liquidacao: "troco", valor: "-5.00", complemento: null },
      { pdv_uuid: randomUUID(), tipo_liquidacao: "pix", valor: "9.00", complemento: "Conta da loja" },
    ],
  };
  const r = await assinado(amb.base, "POST", `/general/pdv/${TOKEN_PDV}/upload/v2`, { usuario_id: 3, venda });
  assert.equal(r.status, 201);
  enviada = ((await r.json()) as any).id;
});
after(() => amb.fechar());

describe("purchase history routes", () => {
  it("lists a customer's documents newest first: the uploaded sale and the demo sales and quotes", async () => {
    const r = await api(amb.base, token, "GET", `/relationship/person/${cliente}/sales`);
    assert.equal(r.status, 200);
    const ids = r.json.map((d: any) => d.id);
    assert.equal(ids[0], enviada, "the sale uploaded today comes first");
    assert.equal(r.json[0].total, "19.00", "cancelled lines are out of the total");
    assert.equal(r.json[0].modelo, "DAV");
    const orcamentos = r.json.filter((d: any) => d.modelo === "ORC");
    assert.deepEqual(orcamentos.map((d: any) => d.status_orcamento).sort(), ["aberto", "cancelado", "ganho"]);
    assert.ok(ids.every((id: number) => id === enviada || id >= PRIMEIRO_ID_DEMO));
    const outro = await api(amb.base, token, "GET", "/relationship/person/999999/sales");
    assert.deepEqual(outro.json, []);
    assert.equal((await fetch(`${amb.base}/relationship/person/${cliente}/sales`)).status, 401);
  });

  it("answers a document with its lines, and 404 for an unknown one", async () => {
    const lista = (await api(amb.base, token, "GET", `/relationship/person/${cliente}/sales`)).json;
    const aberto = lista.find((d: any) => d.status_orcamento === "aberto");
    const d = await api(amb.base, token, "GET", `/sales/order/${aberto.id}`);
    assert.equal(d.status, 200);
    assert.equal(d.json.modelo_documento_id, 4);
    assert.ok(d.json.itens.some((i: any) => i.dados.descontoAplicado?.origem === "ctrl+a"), "the open quote has a manual price");
    assert.ok(d.json.itens.some((i: any) => i.status === "cancelado"), "and a cancelled line");
    assert.equal((await api(amb.base, token, "GET", "/sales/order/123456789")).status, 404);
  });

  const casos: Array<{ nome: string; corpo: () => Record<string, unknown>; espera: (l: any[]) => void }> = [
    {
      nome: "the customer's purchases of the product in the period",
      corpo: () => ({ produtoID: produto, dataEmissao: hoje(), clienteID: cliente }),
      espera: (l) => {
        assert.equal(l.length, 1, "the cancelled line is not a purchase");
        assert.deepEqual([l[0].venda_id, l[0].quantidade, l[0].valor_unitario, l[0].total], [enviada, "2", "9.5000000", "19.00"]);
      },
    },
    {
      nome: "a period that ends before the sale",
      corpo: () => ({ produtoID: produto, dataEmissao: "2020-01-01", dataEmissaoFinal: "2020-12-31" }),
      espera: (l) => assert.deepEqual(l, []),
    },
    {
      nome: "another customer",
      corpo: () => ({ produtoID: produto, dataEmissao: hoje(), clienteID: 999999 }),
      espera: (l) => assert.deepEqual(l, []),
    },
  ];
  for (const c of casos)
    it(`item history: ${c.nome}`, async () => {
      const r = await api(amb.base, token, "POST", "/sales/order/item/historic", c.corpo());
      assert.equal(r.status, 200);
      c.espera(r.json);
    });

  it("item history: demo sales are found for every customer, quotes never", async () => {
    const lista = (await api(amb.base, token, "GET", `/relationship/person/${cliente}/sales`)).json;
    const dav = (await api(amb.base, token, "GET", `/sales/order/${lista.find((d: any) => d.id >= PRIMEIRO_ID_DEMO && d.modelo === "DAV").id}`)).json;
    const r = await api(amb.base, token, "POST", "/sales/order/item/historic", { produtoID: dav.itens[0].produto_id, dataEmissao: "2000-01-01" });
    assert.ok(r.json.length >= 2, "the demo DAV of each customer");
    assert.ok(r.json.every((l: any) => l.modelo !== "ORC"));
    assert.equal((await api(amb.base, token, "POST", "/sales/order/item/historic", {})).status, 400);
  });

  it("printable data as JSON, with the quote's sold state and the sales made from it", async () => {
    const lista = (await api(amb.base, token, "GET", `/relationship/person/${cliente}/sales`)).json;
    const ganho = lista.find((d: any) => d.status_orcamento === "ganho");
    const r = await api(amb.base, token, "GET", `/sales/order/${ganho.id}/pdf`, undefined, { "kind-report": "json", modelo: "padrao" });
    assert.equal(r.status, 200);
    assert.equal(r.json.orcamento, true);
    assert.equal(r.json.vendas_geradas.length, 1);
    assert.deepEqual(
      r.json.itens.map((i: any) => [i.quantidade, i.quantidade_vendida]),
      [["2", "2"], ["1", "1"], ["1", "0"]],
      "the DAV made from it sold the first two lines, not the third",
    );
    const v = await api(amb.base, token, "GET", `/sales/order/${enviada}/pdf`, undefined, { "kind-report": "json", modelo: "padrao" });
    assert.deepEqual([v.json.totais.total_produtos, v.json.totais.desconto, v.json.totais.total_nota], ["20.00", "1.00", "19.00"]);
    assert.equal(v.json.itens.length, 1);
    assert.deepEqual(
      v.json.pagamentos.map((p: any) => [p.forma, p.complemento, p.valor]),
      [["Dinheiro", null, "15.00"], ["Troco", null, "5.00"], ["PIX", "Conta da loja", "9.00"]],
      "each payment of the uploaded sale, not one row for the total",
    );
    assert.equal(v.json.troco, "5.00");
  });

  it("the receipt PDF carries the store, the payments and the change in Brazilian form, within the page's columns", async () => {
    const r = await fetch(`${amb.base}/sales/order/${enviada}/pdf`, { headers: { Authorization: `Bearer ${token}`, "kind-report": "cupom" } });
    const corpo = Buffer.from(await r.arrayBuffer()).toString("latin1");
    const linhas = [...corpo.matchAll(/^\((.*)\) '$/gm)].map((m) => m[1].replace(/\\([\\()])/g, "$1"));
    assert.ok(linhas.length > 10);
    assert.ok(linhas.every((l) => l.length <= 42), linhas.filter((l) => l.length > 42).join("\n"));
    const texto = linhas.join("\n");
    assert.match(texto, /CNPJ: \d{2}\.\d{3}\.\d{3}\/\d{4}-\d{2}/);
    assert.match(texto, /EMISS.O +\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}/);
    assert.match(texto, /^Total da Venda +R\$ 19,00$/m);
    assert.match(texto, /^Dinheiro +15,00$/m);
    assert.match(texto, /^PIX +9,00$/m);
    assert.match(texto, /^Troco +5,00$/m);
  });

  for (const kind of ["pdf", "cupom"])
    it(`printable data as a ${kind} PDF`, async () => {
      const r = await fetch(`${amb.base}/sales/order/${enviada}/pdf`, { headers: { Authorization: `Bearer ${token}`, "kind-report": kind, modelo: "dav" } });
      assert.equal(r.status, 200);
      assert.equal(r.headers.get("content-type"), "application/pdf");
      const corpo = Buffer.from(await r.arrayBuffer()).toString("latin1");
      assert.ok(corpo.startsWith("%PDF-1.4") && corpo.includes("PRODUTO ENVIADO") && corpo.trimEnd().endsWith("%%EOF"));
    });
});
