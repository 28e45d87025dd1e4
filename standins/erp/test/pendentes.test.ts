import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { PRIMEIRA_OS_DEMO, PRIMEIRA_PENDENTE_DEMO, REJEICAO_DEMO } from "../src/rotas/pendentes.ts";
import { TOKEN_PDV, api, assinado, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
let caixaId: number;

const LISTA = "/finance/cashier/checkout/list-pending-itens";
const QUITAR = "/finance/cashier/liquidate-sales";
const centavos = (v: string) => Math.round(Number(v) * 100);

before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
  caixaId = Number(
    amb.erp.db
      .prepare("INSERT INTO financeiro_caixa (pdv_uuid, empresa_id, pdv_id, operador_id, data_abertura, saldo_abertura, conferido, status) VALUES (?, 1, 1, 3, '2026-03-10T08:00:00Z', '100', 0, 'A')")
      .run(randomUUID()).lastInsertRowid,
  );
});
after(() => amb.fechar());

const corpo = (vendas: number[], liquidacoes: object[], extra: object = {}) => ({
  caixa_id: caixaId,
  vendas,
  liquidacoes,
  gerar_nfc: false,
  cpf: null,
  troco_contra_vale: false,
  conta_corrente_id: null,
  ...extra,
});

describe("pending sales at the register", () => {
  it("lists the demo counter sales with their fiscal state", async () => {
    const r = await api(amb.base, token, "GET", LISTA);
    assert.equal(r.status, 200);
    const porId = new Map(r.json.map((l: any) => [l.operacao_id, l]));
    const [a, b, c] = [0, 1, 2].map((k) => porId.get(PRIMEIRA_PENDENTE_DEMO + k) as any);
    assert.equal(a.cliente_id, b.cliente_id, "the first customer has two sales");
    assert.notEqual(a.cliente_id, c.cliente_id);
    assert.deepEqual([a.docfiscal, c.docfiscal], [false, true]);
    assert.match(c.data.message, /^NFC-e \d+ série \d+ autorizada/);
    const os = porId.get(PRIMEIRA_OS_DEMO) as any;
    assert.deepEqual([os.modelo, os.venda_id], ["OS", null]);
  });

  it("a counter sale uploaded with an agreed payment joins the list; one fully paid does not", async () => {
    const db = amb.erp.db;
    const cliente = db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 ORDER BY id LIMIT 1 OFFSET 7").pluck().get() as number;
    const serie = db.prepare("SELECT id FROM serie_fiscal WHERE pdv_id = 2 AND modelo_documento_id = 3").pluck().get() as number;
    const enviar = async (documento: number, caixaBalcao: object | undefined) => {
      const venda = {
        pdv_uuid: randomUUID(),
        hibrido_id: documento,
        serie_id: serie,
        documento,
        status: "salva",
        cliente_id: cliente,
        data_emissao: new Date().toISOString(),
        itens: [{ pdv_uuid: randomUUID(), sequencia: 1, produto_id: 1, descricao: "ITEM", quantidade: "1", valor_unitario: "30", valor_final: "30", vl_produtos: "30.00", status: "salva" }],
        ...(caixaBalcao ? { caixaBalcao: { pdv_uuid: randomUUID(), ...caixaBalcao } } : {}),
      };
      const r = await assinado(amb.base, "POST", `/general/pdv/${TOKEN_PDV}/upload/v2`, { usuario_id: 4, venda });
      assert.equal(r.status, 201);
      return ((await r.json()) as any).id as number;
    };
    const combinada = await enviar(501, { pdv_id: 2, valor: "30.00", delivery: false, edicao: false, obs: null, dados: { acordado: [{ tipo: "pix", valor: 30 }] } });
    const paga = await enviar(502, undefined);
    const lista = (await api(amb.base, token, "GET", LISTA)).json as any[];
    const linha = lista.find((l) => l.operacao_id === combinada);
    assert.deepEqual([linha?.valor, linha?.n_pagamento, linha?.cliente_id, linha?.docfiscal], ["30.00", "PIX", cliente, false]);
    assert.ok(!lista.some((l) => l.operacao_id === paga));
  });

  it("refuses sales of different customers and payments that do not close", async () => {
    const casos: Array<[number[], object[], object, RegExp]> = [
      [[PRIMEIRA_PENDENTE_DEMO, PRIMEIRA_PENDENTE_DEMO + 2], [{ tipo_liquidacao: "efetivo", valor: 9999 }], {}, /mesmo cliente/],
      [[PRIMEIRA_PENDENTE_DEMO], [{ tipo_liquidacao: "efetivo", valor: 0.01 }], {}, /não cobrem/],
      [[PRIMEIRA_PENDENTE_DEMO], [{ tipo_liquidacao: "pix", valor: 9999 }], { troco_contra_vale: false }, /troco/],
    ];
    for (const [vendas, liq, extra, erro] of casos) {
      const r = await api(amb.base, token, "POST", QUITAR, corpo(vendas, liq, extra));
      assert.equal(r.status, 422, JSON.stringify(r.json));
      assert.match(r.json.message ?? r.json.msg ?? JSON.stringify(r.json), erro);
    }
    const q = await api(amb.base, token, "GET", "/admin/quitacoes");
    assert.deepEqual(q.json, []);
  });

  it("settles two sales once per UUID, answering the NFC-e of each; the DANFE of the issued one", async () => {
    const lista = (await api(amb.base, token, "GET", LISTA)).json as any[];
    const vendas = lista.filter((l) => l.operacao_id === PRIMEIRA_PENDENTE_DEMO || l.operacao_id === PRIMEIRA_PENDENTE_DEMO + 1);
    const total = vendas.reduce((s, l) => s + centavos(l.valor), 0);
    const pago = Math.ceil((total + 1) / 5000) * 5000;
    const uuid = randomUUID();
    const pedido = corpo(
      vendas.map((l) => l.operacao_id),
      [
        { tipo_liquidacao: "efetivo", valor: pago / 100, complemento: null },
        { tipo_liquidacao: "troco", valor: -(pago - total) / 100, complemento: "Troco" },
      ],
      { gerar_nfc: true, cpf: "52998224725", pdv_uuid: uuid },
    );
    const r = await api(amb.base, token, "POST", QUITAR, pedido);
    assert.equal(r.status, 200, JSON.stringify(r.json));
    assert.ok(r.json.id > 0);
    assert.equal(r.json.valeCreditoID, null);
    const falhas = r.json.nfc.filter((n: any) => n.erro);
    assert.deepEqual(falhas, [{ venda_id: PRIMEIRA_PENDENTE_DEMO + 1, erro: REJEICAO_DEMO }]);
    // the same UUID again: the same answer, nothing settled twice
    const de_novo = await api(amb.base, token, "POST", QUITAR, pedido);
    assert.deepEqual(de_novo.json, r.json);
    assert.equal((await api(amb.base, token, "GET", "/admin/quitacoes")).json.length, 1);
    const depois = (await api(amb.base, token, "GET", LISTA)).json as any[];
    assert.ok(!depois.some((l) => vendas.some((v) => v.operacao_id === l.operacao_id)), "settled sales leave the list");
    // another UUID for the same sales is refused
    const outra = await api(amb.base, token, "POST", QUITAR, { ...pedido, pdv_uuid: randomUUID() });
    assert.equal(outra.status, 422);

    const pdf = await fetch(`${amb.base}/sales/order/${PRIMEIRA_PENDENTE_DEMO}/pdf`, { headers: { Authorization: `Bearer ${token}`, "kind-report": "pdf", modelo: "danfe" } });
    assert.equal(pdf.status, 200);
    const texto = Buffer.from(await pdf.arrayBuffer()).toString("latin1");
    assert.match(texto, /DANFE NFC-e/);
    assert.match(texto, /52998224725/);
    // a DAV keeps the purchase history's rendering
    const dav = await fetch(`${amb.base}/sales/order/${PRIMEIRA_PENDENTE_DEMO + 1}/pdf`, { headers: { Authorization: `Bearer ${token}`, "kind-report": "pdf", modelo: "dav" } });
    assert.equal(dav.status, 200);
    assert.doesNotMatch(Buffer.from(await dav.arrayBuffer()).toString("latin1"), /DANFE NFC-e/);
  });

  it("turns the change into a voucher when asked", async () => {
    const [os] = ((await api(amb.base, token, "GET", LISTA)).json as any[]).filter((l) => l.operacao_id === PRIMEIRA_OS_DEMO);
    const r = await api(amb.base, token, "POST", QUITAR, corpo([PRIMEIRA_OS_DEMO], [{ tipo_liquidacao: "pix", valor: Number(os.valor) + 5 }], { troco_contra_vale: true }));
    assert.equal(r.status, 200, JSON.stringify(r.json));
    const vale = await api(amb.base, token, "GET", `/finance/voucher-credit/${r.json.valeCreditoID}`);
    assert.equal(vale.status, 200);
    assert.deepEqual([vale.json.valor, vale.json.status, vale.json.pessoa_id], ["5.00", "P", os.cliente_id]);
  });
});
