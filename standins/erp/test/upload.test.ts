import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { TOKEN_PDV, assinado, baixarEAplicar, criarBancoLocal, subirErp, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
before(async () => {
  amb = await subirErp();
});
after(() => amb.fechar());

const UPLOAD = `/general/pdv/${TOKEN_PDV}/upload/v2`;
const enviar = async (corpo: unknown) => {
  const r = await assinado(amb.base, "POST", UPLOAD, corpo);
  return { status: r.status, json: (await r.json()) as any };
};
const conta = (sql: string, ...p: unknown[]) => amb.erp.db.prepare(sql).pluck().get(...p) as number;

function venda(itens = 2) {
  return {
    pdv_uuid: randomUUID(),
    hibrido_id: 7,
    pdv_id: 1,
    empresa_id: 1,
    status: "finalizada",
    cliente_id: 1,
    total_nota: "39.80",
    itens: Array.from({ length: itens }, (_, i) => ({ pdv_uuid: randomUUID(), sequencia: i + 1, produto_id: i + 1, quantidade: "1", valor_unitario: "19.9000000", valor_final: "19.9000000", vl_produtos: "19.90" })),
    pagamento: [{ pdv_uuid: randomUUID(), tipo: "dinheiro", valor: "39.80" }],
  };
}

describe("upload/v2: idempotência por pdv_uuid", () => {
  it("a mesma venda enviada duas vezes é guardada uma vez", async () => {
    const v = venda();
    const a = await enviar({ usuario_id: 3, venda: v });
    assert.equal(a.status, 201);
    assert.equal(a.json.repetido, false);
    const b = await enviar({ usuario_id: 3, venda: v });
    assert.equal(b.status, 200);
    assert.equal(b.json.repetido, true);
    assert.equal(b.json.id, a.json.id);
    assert.equal(conta("SELECT count(*) FROM vendas WHERE pdv_uuid = ?", v.pdv_uuid), 1);
    assert.equal(conta("SELECT count(*) FROM venda_itens WHERE venda_id = ?", a.json.id), 2);
    assert.equal(conta("SELECT count(*) FROM documentos_recebidos WHERE pdv_uuid = ?", v.pdv_uuid), 1);
  });

  it("caixa aberto e depois fechado com o mesmo pdv_uuid atualiza o mesmo registro", async () => {
    const caixa = { pdv_uuid: randomUUID(), hibrido_id: 3, pdv_id: 1, empresa_id: 1, operador_id: 3, status: "A", saldo_abertura: "150.00", data_abertura: "2026-01-05 08:00:00" };
    const a = await enviar({ usuario_id: 3, caixa });
    assert.equal(a.status, 201);
    const aberto = await enviar({ usuario_id: 3, caixa: { ...caixa, pdv_uuid: randomUUID(), hibrido_id: 4 } });
    assert.equal(aberto.status, 409, "um segundo caixa aberto no mesmo PDV é recusado");
    const fechado = await enviar({ usuario_id: 3, caixa: { ...caixa, status: "F", saldo_fechamento: "812.40" } });
    assert.equal(fechado.status, 201);
    assert.equal(fechado.json.atualizado, true);
    assert.equal(fechado.json.id, a.json.id);
    assert.equal(conta("SELECT count(*) FROM financeiro_caixa WHERE pdv_uuid = ?", caixa.pdv_uuid), 1);
    const reabrir = await enviar({ usuario_id: 3, caixa: { ...caixa, status: "A", saldo_abertura: "1.00" } });
    assert.equal(reabrir.status, 422);
  });

  it("login, liberações e TEF: cada elemento é guardado uma vez", async () => {
    const login = { usuario_id: 3, schema_info_id: 1001, origem_login: "pdv", empresa_id: 1, datacriacao: new Date().toISOString() };
    assert.equal((await enviar({ usuario_id: 3, login })).json.repetido, false);
    assert.equal((await enviar({ usuario_id: 3, login })).json.repetido, true);
    const lib = { pdv_uuid: randomUUID(), tipo: "desconto", origem: { pdv_uuid: randomUUID() } };
    assert.equal((await enviar({ usuario_id: 2, liberacoes: [lib] })).status, 201);
    assert.equal((await enviar({ usuario_id: 2, liberacoes: [lib] })).json.repetido, true);
    const lanc = { pdv_uuid: randomUUID(), origem: "venda", status: "gravada" };
    const ev = { pdv_uuid: randomUUID(), lancamento_pdv_uuid: lanc.pdv_uuid, evento: "confirmacao" };
    assert.equal((await enviar({ usuario_id: 3, tefLancamento: [lanc], tefEvento: [ev] })).status, 201);
    assert.equal((await enviar({ usuario_id: 3, tefLancamento: [lanc], tefEvento: [ev] })).json.repetido, true);
    assert.equal(conta("SELECT count(*) FROM documentos_recebidos WHERE pdv_uuid IN (?, ?)", lanc.pdv_uuid, ev.pdv_uuid), 2);
  });

  it("o mesmo pdv_uuid vindo de outro tipo de documento é conflito", async () => {
    const v = venda(1);
    await enviar({ usuario_id: 3, venda: v });
    const r = await enviar({ usuario_id: 3, caixa: { pdv_uuid: v.pdv_uuid, status: "A", hibrido_id: 99 } });
    assert.equal(r.status, 409);
  });
});

describe("upload/v2: documentos ruins", () => {
  const semItem = () => {
    const v = venda(3);
    delete (v.itens[1] as any).pdv_uuid;
    return v;
  };
  const casos: Array<[string, unknown, number, RegExp]> = [
    ["item sem pdv_uuid", { usuario_id: 3, venda: semItem() }, 422, /^Documento sem `pdv_uuid`: itens\[1\]$/],
    ["venda sem pdv_uuid", { usuario_id: 3, venda: { itens: [] } }, 422, /`pdv_uuid`: venda$/],
    ["caixa vazio", { usuario_id: 3, caixa: null }, 422, /\(documento vazio\)/],
    ["tef vazio", { usuario_id: 3, tefLancamento: [], tefEvento: [] }, 422, /\(envelope tef vazio\)/],
    ["evento tef sem lançamento", { usuario_id: 3, tefEvento: [{ pdv_uuid: randomUUID() }] }, 422, /tefEvento\[0\]\.lancamento/],
    ["liberações vazias", { usuario_id: 3, liberacoes: [] }, 422, /\(lista de liberações vazia\)/],
    ["liberação sem origem", { usuario_id: 3, liberacoes: [{ pdv_uuid: randomUUID() }] }, 422, /liberacoes\[0\]\.origem/],
    ["venda de outro PDV", { usuario_id: 3, venda: { ...venda(1), pdv_id: 2 } }, 422, /outro PDV/],
    ["dois documentos num envelope", { usuario_id: 3, venda: venda(1), login: {} }, 400, /mais de um documento/],
    ["envelope sem documento", { usuario_id: 3 }, 400, /sem documento/],
    ["sem usuario_id", { venda: venda(1) }, 400, /usuario_id/],
    ["corpo que não é objeto", [1, 2], 400, /objeto/],
  ];
  for (const [nome, corpo, status, texto] of casos)
    it(nome, async () => {
      const r = await enviar(corpo);
      assert.equal(r.status, status);
      assert.match(r.json.error, texto);
    });

  it("até cinco caminhos na mensagem", async () => {
    const v = venda(8);
    for (const i of v.itens) delete (i as any).pdv_uuid;
    const r = await enviar({ usuario_id: 3, venda: v });
    assert.equal(r.json.error, "Documento sem `pdv_uuid`: itens[0], itens[1], itens[2], itens[3], itens[4]");
  });
});

describe("caixa que volta ao terminal pelo download", () => {
  it("o caixa aceito desce com o id do servidor e se funde à linha local", async () => {
    const ddl = (await (await assinado(amb.base, "GET", "/general/pdv/table/full-ddl")).json()) as any[];
    const local = criarBancoLocal(ddl);
    await baixarEAplicar(amb.base, local);
    await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
    const uuid = randomUUID();
    local.prepare("INSERT INTO financeiro_caixa (pdv_uuid, pdv_id, empresa_id, operador_id, status, saldo_abertura) VALUES (?, 1, 1, 3, 'A', '50.00')").run(uuid);
    const hib = local.prepare("SELECT hibrido_id FROM financeiro_caixa WHERE pdv_uuid = ?").pluck().get(uuid) as number;
    // Close any register left open by the tests above first.
    amb.erp.db.prepare("UPDATE financeiro_caixa SET status = 'F' WHERE trim(status) = 'A'").run();
    const r = await enviar({ usuario_id: 3, caixa: { pdv_uuid: uuid, hibrido_id: hib, pdv_id: 1, empresa_id: 1, operador_id: 3, status: "A", saldo_abertura: "50.00" } });
    assert.equal(r.status, 201);
    await baixarEAplicar(amb.base, local);
    const linhas = local.prepare("SELECT hibrido_id, id, status FROM financeiro_caixa WHERE pdv_uuid = ? OR id = ?").all(uuid, r.json.id) as any[];
    assert.equal(linhas.length, 1);
    assert.equal(linhas[0].hibrido_id, hib);
    assert.equal(linhas[0].id, r.json.id);
  });
});
