import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { tituloDoDia } from "../src/rotas/recebimento.ts";
import { api, assinado, subirErp, tokenDe, TOKEN_PDV, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
let caixaId: number;
let cliente: number;

before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
  const caixa = { pdv_uuid: randomUUID(), hibrido_id: 1, pdv_id: 1, empresa_id: 1, operador_id: 3, status: "A", saldo_abertura: "0.00", conferido: false, data_abertura: new Date().toISOString() };
  const r = await assinado(amb.base, "POST", `/general/pdv/${TOKEN_PDV}/upload/v2`, { usuario_id: 3, caixa });
  caixaId = (JSON.parse(await r.text()) as { id: number }).id;
  cliente = amb.erp.db.prepare("SELECT DISTINCT pessoa_id FROM receber_titulo WHERE documento = 'CR-1001'").pluck().get() as number;
});
after(() => amb.fechar());

const hoje = new Date().toISOString().slice(0, 10);
const pendencias = (id = cliente) => api(amb.base, token, "GET", `/finance/bill/credit/${id}/pendency`, undefined, { "data-pagamento": hoje });

describe("charges of the day", () => {
  const parametros = { multa: "2.00", mes: "1.00" };
  for (const [nome, vencimento, juros_desde, esperado] of [
    ["current title: nothing added", "2026-02-10", null, { dias_atraso: 0, valor_multa: "0.00", valor_juros: "0.00", valor_correcao: "0.00", valor_pagar: "100.00" }],
    ["33 days late: fine and daily interest", "2026-01-01", null, { dias_atraso: 33, valor_multa: "2.00", valor_juros: "0.99", juros_diario: "0.03", valor_pagar: "102.99" }],
    ["95 days late: one month of correction", "2025-10-31", null, { dias_atraso: 95, valor_correcao: "0.50", valor_pagar: "105.35" }],
    ["after a partial payment: interest from that day, no new fine", "2026-01-01", "2026-01-24", { valor_multa: "0.00", valor_juros: "0.30", valor_pagar: "100.30" }],
  ] as const) {
    it(nome, () => {
      const t = tituloDoDia({ id: 1, valor: "100.00", valor_desconto: "0.00", vencimento, juros_desde, empresa_id: 1 }, "2026-02-03", parametros, "LOJA");
      assert.deepEqual(Object.fromEntries(Object.keys(esperado).map((k) => [k, t[k]])), esperado);
    });
  }
});

describe("receivables payment", () => {
  it("lists the demo customer's titles of both stores with the charges of the day", async () => {
    const r = await pendencias();
    assert.equal(r.status, 200);
    assert.equal(r.json.cliente.id, cliente);
    const lojas = new Set(r.json.itens.map((t: any) => t.empresa_id));
    assert.deepEqual([...lojas].sort(), [1, 2]);
    const atrasado = r.json.itens.find((t: any) => t.dias_atraso > 0);
    assert.ok(Number(atrasado.valor_multa) > 0 && Number(atrasado.valor_juros) > 0);
    assert.ok(r.json.itens.some((t: any) => t.dias_atraso === 0 && t.valor_pagar === t.valor));
    const pdf = await fetch(`${amb.base}/finance/bill/credit/${cliente}/pendency`, { headers: { Authorization: `Bearer ${token}`, "kind-report": "pdf" } });
    assert.equal(pdf.headers.get("content-type"), "application/pdf");
  });

  it("takes one payment per UUID, marks a quick repeat as duplicate and keeps a partial title open", async () => {
    const { json } = await pendencias();
    const [a, b] = json.itens;
    const itens = [
      { ...a, valor_juros: "0.00", valor_multa: "0.00", dispensa_juros: true, valor_pagar: a.valor, valor_pago: a.valor, valor_pendente: "0.00" },
      { ...b, valor_pago: "10.00", valor_pendente: (Number(b.valor_pagar) - 10).toFixed(2) },
    ];
    const total = (Number(a.valor) + 10).toFixed(2);
    const corpo = {
      ...json,
      itens,
      pdv_uuid: randomUUID(),
      tipo_registro: "recebimento",
      liquidacoes: [
        { tipo_liquidacao: "efetivo", valor: (Number(total) + 5).toFixed(2), complemento: "Efetivo" },
        { tipo_liquidacao: "troco", valor: "-5.00", complemento: "Troco" },
      ],
    };
    const caminho = `/finance/cashier/checkout/${caixaId}/credit/pay`;
    const r1 = await api(amb.base, token, "POST", caminho, corpo, { versao: "v2" });
    assert.equal(r1.status, 201, JSON.stringify(r1.json));
    const r2 = await api(amb.base, token, "POST", caminho, corpo, { versao: "v2" });
    assert.equal(r2.status, 409);
    assert.equal(r2.json.duplicada, true);
    assert.equal(amb.erp.db.prepare("SELECT count(*) FROM receber_baixa WHERE pdv_uuid = ?").pluck().get(corpo.pdv_uuid), 1);
    const depois = await pendencias();
    assert.ok(!depois.json.itens.some((t: any) => t.financeiro_id === a.financeiro_id));
    assert.equal(depois.json.itens.find((t: any) => t.financeiro_id === b.financeiro_id).valor, itens[1].valor_pendente);
    const reg = await api(amb.base, token, "GET", `/finance/cashier/checkout/${caixaId}/credit/${r1.json.id}/paid`, undefined, { versao: "v2" });
    assert.equal(reg.json.titulos.length, 2);
    assert.equal(reg.json.titulos[0].valor_original, a.valor);
    assert.deepEqual(reg.json.liquidacoes.map((l: any) => l.valor), [(Number(total) + 5).toFixed(2), "-5.00"]);
  });

  it("refuses what does not add up: settlement against titles, an amount over the due, a closed title", async () => {
    const { json } = await pendencias();
    const t = json.itens[0];
    const caminho = `/finance/cashier/checkout/${caixaId}/credit/pay`;
    const pagar = (itens: unknown[], liquidacoes: unknown[]) => api(amb.base, token, "POST", caminho, { ...json, itens, liquidacoes, pdv_uuid: randomUUID() });
    const a = await pagar([{ ...t, valor_pago: "1.00" }], [{ tipo_liquidacao: "efetivo", valor: "2.00" }]);
    assert.equal(a.status, 422);
    const b = await pagar([{ ...t, valor_pago: (Number(t.valor_pagar) + 1).toFixed(2) }], [{ tipo_liquidacao: "efetivo", valor: (Number(t.valor_pagar) + 1).toFixed(2) }]);
    assert.equal(b.status, 422);
    const c = await pagar([{ ...t, financeiro_id: 999999, valor_pago: "1.00" }], [{ tipo_liquidacao: "efetivo", valor: "1.00" }]);
    assert.equal(c.status, 422);
  });

  it("updates the exchange table keeping each operation, refusing a negative rate", async () => {
    const ok = await api(amb.base, token, "PUT", "/general/coin/1/cambio", { transacoes: [{ moeda_id: 2, cambio: "5.5" }] });
    assert.equal(ok.status, 200);
    const linha = amb.erp.db.prepare("SELECT transacoes FROM moeda WHERE id = 1").pluck().get() as string;
    assert.deepEqual(JSON.parse(linha), [{ moeda_id: 2, operacao: "*", cambio: "5.5000" }]);
    assert.equal((await api(amb.base, token, "PUT", "/general/coin/1/cambio", { transacoes: [{ moeda_id: 2, cambio: "-1" }] })).status, 422);
  });
});
