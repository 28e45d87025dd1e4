import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { centavos, pdfDeTexto, reais, somarVendasDoCaixa } from "../src/rotas/caixa.ts";
import { api, assinado, subirErp, tokenDe, TOKEN_PDV, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let operador: string;
let supervisor: string;

before(async () => {
  amb = await subirErp();
  operador = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
  supervisor = await tokenDe(amb.base, "supervisor@zelvio.demo", "super123");
});
after(() => amb.fechar());

/** A register opened on the terminal and uploaded, as the terminal does; answers its server id. */
async function abrir(saldo: string, hibridoId: number): Promise<number> {
  const caixa = { pdv_uuid: randomUUID(), hibrido_id: hibridoId, pdv_id: 1, empresa_id: 1, operador_id: 3, status: "A", saldo_abertura: saldo, conferido: false, data_abertura: new Date().toISOString() };
  const r = await assinado(amb.base, "POST", `/general/pdv/${TOKEN_PDV}/upload/v2`, { usuario_id: 3, caixa });
  const texto = await r.text();
  assert.equal(r.status, 201, texto);
  return (JSON.parse(texto) as { id: number }).id;
}

async function venda(caixaHibrido: number, pagamento: unknown[]) {
  const r = await assinado(amb.base, "POST", `/general/pdv/${TOKEN_PDV}/upload/v2`, {
    usuario_id: 3,
    venda: { pdv_uuid: randomUUID(), pdv_id: 1, empresa_id: 1, caixa_id: caixaHibrido, status: "F", pagamento: pagamento.map((p) => ({ pdv_uuid: randomUUID(), ...(p as object) })) },
  });
  assert.equal(r.status, 201, await r.text());
}

describe("cents", () => {
  it("reads decimal texts and numbers exactly, half away from zero at the third place", () => {
    for (const [v, c] of [["12.34", 1234], [0.1, 10], ["7", 700], ["0.005", 1], ["-2.5", -250], ["", 0], ["1,2", NaN]] as const)
      assert.equal(centavos(v), c, String(v));
    assert.equal(reais(-1205), "-12.05");
  });

  it("a text PDF is a parseable single page", () => {
    const pdf = pdfDeTexto(["SANGRIA (1)", "VALOR: 10.00"]).toString("latin1");
    assert.ok(pdf.startsWith("%PDF-1.4"));
    const xref = Number(/startxref\n(\d+)/.exec(pdf)![1]);
    assert.equal(pdf.slice(xref, xref + 4), "xref");
    assert.match(pdf, /\(SANGRIA \\\(1\\\)\) '/);
  });
});

describe("what a register's sales took in", () => {
  const caixa = { id: 40, hibridoId: 7, pdvUuid: "caixa-a" };
  // The terminal's own shape: the register by its identity, change negative, TEF flagged
  // on the liquidation rows, the sale's status "salva".
  const venda = (extra: Record<string, unknown>, liquidacoes: Array<Record<string, unknown>>) => ({
    pdv_uuid: randomUUID(),
    status: "salva",
    caixa_pdv_uuid: "caixa-a",
    financeiroLiquidacao: liquidacoes,
    pagamento: liquidacoes.map(({ tipo_liquidacao, valor }) => ({ tipo_liquidacao, valor })),
    ...extra,
  });

  it("adds cash less change and each other form; TEF card and PIX stay apart; other registers and voided sales bring nothing", () => {
    const { somas, tef } = somarVendasDoCaixa(
      [
        venda({}, [{ tipo_liquidacao: "efetivo", valor: "50.00" }, { tipo_liquidacao: "pix", valor: "75.43" }]),
        venda({}, [{ tipo_liquidacao: "efetivo", valor: "10.00" }, { tipo_liquidacao: "troco", valor: "-7.23" }]),
        venda({}, [{ tipo_liquidacao: "credito", valor: "40.00", tef: true }, { tipo_liquidacao: "debito", valor: "9.90" }]),
        venda({ caixa_pdv_uuid: "caixa-b" }, [{ tipo_liquidacao: "efetivo", valor: "999.00" }]),
        venda({ status: "inutilizada" }, [{ tipo_liquidacao: "efetivo", valor: "999.00" }]),
        // a document without liquidation rows is read by its payment rows
        { status: "salva", caixa_pdv_uuid: "caixa-a", pagamento: [{ tipo_liquidacao: "cheque", valor: "30.00" }] },
        // without the register's identity, its ids still tie the sale to it
        { status: "F", caixa_id: 7, pagamento: [{ tipo_liquidacao: "vale", valor: "5.00" }] },
      ],
      caixa,
    );
    assert.deepEqual(somas, { dinheiro: 6000, troco: 723, credito: 0, debito: 990, pix: 7543, cheque: 3000, vale: 500 });
    assert.deepEqual(tef, { credito: 4000, debito: 0, pix: 0, outros: 0 });
  });
});

describe("register routes", () => {
  it("movements, draft, closing and the summary computed from opening, cash sales and movements", async () => {
    const id = await abrir("100.00", 501);
    await venda(501, [
      { tipo_liquidacao: "efetivo", valor: "80.00" },
      { tipo_liquidacao: "troco", valor: "5.50" },
      { tipo_liquidacao: "credito", valor: "40.00", tef: true },
      { tipo_liquidacao: "pix", valor: "12.00" },
    ]);
    const s = await api(amb.base, operador, "POST", `/finance/cashier/checkout/${id}/sangria`, { pessoa_id: 1, valor: 30, obs: "depósito no banco" });
    assert.equal(s.status, 201);
    assert.equal(s.json.valor, "30.00");
    assert.equal(s.json.n_operador, "JULIANA");
    const u = await api(amb.base, operador, "POST", `/finance/cashier/checkout/${id}/supply`, { pessoa_id: 1, valor: "20.10", obs: "troco" });
    assert.equal(u.status, 201);
    assert.deepEqual((await api(amb.base, operador, "GET", `/finance/cashier/checkout/${id}/sangria`)).json.map((m: any) => m.id), [s.json.id]);
    const cupom = await fetch(`${amb.base}/finance/cashier/checkout/${id}/supply/${u.json.id}`, { headers: { Authorization: `Bearer ${operador}`, "kind-report": "cupom" } });
    assert.equal(cupom.headers.get("content-type"), "application/pdf");

    const rascunho = { lancamentos: [{ moeda_id: null, valor: "50.00", cambio: null, base: "50.00" }], saldo_fechamentopix: "12.00", inf_caixa: "" };
    assert.equal((await api(amb.base, operador, "PUT", `/finance/cashier/${id}/pre-closing`, rascunho)).status, 200);
    assert.deepEqual((await api(amb.base, operador, "GET", `/finance/cashier/${id}/pre-closing`)).json.rascunho, rascunho);

    const fechar = await api(amb.base, operador, "PUT", `/finance/cashier/${id}/close`, {
      saldo_fechamento: 160,
      dinheiro: [{ moeda_id: 1, valor_base: 150 }, { moeda_id: 3, valor_moeda: 13800, valor_base: 10, cambio: 1380 }],
      saldo_fechamentocredito: 40,
      saldo_fechamentodebito: 0,
      saldo_fechamentopix: 12,
      saldo_fechamentocheque: 0,
      saldo_fechamentovale: 0,
      inf_caixa: "fim do turno",
    });
    assert.equal(fechar.status, 200, JSON.stringify(fechar.json));
    const r = fechar.json.resumo;
    // 100 + (80 − 5.50) + 20.10 − 30
    assert.deepEqual(r.dinheiro, { saldo_abertura: "100.00", vendas: "74.50", recebimentos: "0.00", suprimentos: "20.10", sangrias: "30.00", esperado: "164.60", informado: "160.00" });
    assert.equal(r.tef.credito, "40.00");
    assert.equal(r.formas.find((f: any) => f.forma === "pix").esperado, "12.00");
    assert.equal(r.formas.find((f: any) => f.forma === "credito").esperado, "0.00");
    assert.equal(r.moedas.length, 2);
    assert.equal(r.status, "F");
    assert.equal((await api(amb.base, operador, "GET", `/finance/cashier/${id}/pre-closing`)).json.rascunho, null);

    assert.equal((await api(amb.base, operador, "PUT", `/finance/cashier/${id}/note`, { obs: "conferido pela gerente" })).status, 200);
    assert.equal((await api(amb.base, operador, "GET", `/finance/cashier/${id}/summary`)).json.inf_caixa, "fim do turno\nconferido pela gerente");
  });

  it("a register closed by another operator refuses movements and a second closing, naming who closed it", async () => {
    const id = await abrir("10.00", 502);
    assert.equal((await api(amb.base, supervisor, "PUT", `/finance/cashier/${id}/close`, { saldo_fechamento: 10 })).status, 200);
    const de = await api(amb.base, operador, "PUT", `/finance/cashier/${id}/close`, { saldo_fechamento: 10 });
    assert.equal(de.status, 422);
    assert.equal(de.json.error, `O caixa #${id} já foi fechado por RICARDO.`);
    assert.equal((await api(amb.base, operador, "POST", `/finance/cashier/checkout/${id}/sangria`, { pessoa_id: 1, valor: 1, obs: "x" })).status, 422);
  });

  it("refuses bad input", async () => {
    const id = await abrir("0", 503);
    for (const [caminho, corpo, erro] of [
      [`/finance/cashier/checkout/${id}/sangria`, { pessoa_id: 1, valor: 0, obs: "x" }, "Informe um valor válido."],
      [`/finance/cashier/checkout/${id}/sangria`, { pessoa_id: 1, valor: "abc", obs: "x" }, "Informe um valor válido."],
      [`/finance/cashier/checkout/${id}/supply`, { pessoa_id: 1, valor: 5, obs: "  " }, "Informe a observação — o motivo do movimento."],
      [`/finance/cashier/checkout/${id}/supply`, { pessoa_id: 999999, valor: 5, obs: "x" }, "Selecione a pessoa relacionada."],
    ] as const) {
      const r = await api(amb.base, operador, "POST", caminho, corpo);
      assert.equal(r.status, 400);
      assert.equal(r.json.error, erro);
    }
    const c = await api(amb.base, operador, "PUT", `/finance/cashier/${id}/close`, { saldo_fechamento: 10, dinheiro: [{ moeda_id: 1, valor_base: 9 }] });
    assert.equal(c.status, 422);
    assert.equal((await api(amb.base, operador, "PUT", `/finance/cashier/${id}/close`, { saldo_fechamento: -1 })).status, 400);
    assert.equal((await api(amb.base, operador, "GET", `/finance/cashier/999999/summary`)).status, 404);
  });
});
