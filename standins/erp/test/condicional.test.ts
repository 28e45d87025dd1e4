import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { TOKEN_PDV, api, assinado, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
let papeis: Record<string, any>;
before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
  papeis = (await (await fetch(`${amb.base}/admin/condicionais`)).json()).clientes;
});
after(() => amb.fechar());

const chamar = (metodo: string, caminho: string, corpo?: unknown, headers: Record<string, string> = {}) => api(amb.base, token, metodo, caminho, corpo, headers);
const V2 = { versao: "v2" };
const criacao = (cliente: number, tipo = 1) => ({ cliente_id: cliente, vendedor_id: papeis.vendedores[0], empresa_id: 1, estoque_id: 1, tabela_preco_id: 1, canal_venda_id: 1, tipo_operacao: tipo });

async function contar(): Promise<number> {
  return (await (await fetch(`${amb.base}/admin/condicionais`)).json()).condicionais.length;
}

/** Protocols the supervisor's credentials give for some ERP rules of a customer. */
async function liberar(regras: string[], cliente: number): Promise<string> {
  const r = await chamar("POST", "/auth/permission/authorize", { usuario: "supervisor@zelvio.demo", senha: "super123", regras, cliente_id: cliente });
  assert.equal(r.status, 200, JSON.stringify(r.json));
  return r.json.protocolos.map((p: any) => p.protocolo).join(",");
}

/** A product with stock and no variations, and one with several variations. */
async function produtos(): Promise<{ simples: number; grade: { produto: number; grades: number[] } }> {
  const db = amb.erp.db;
  const simples = db
    .prepare(
      `SELECT p.id FROM produtos p JOIN produtos_estoque e ON e.produto_id = p.id AND e.armazenamento_id = 1
       JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1 JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       WHERE p.ativo = 1 AND p.balanca = 0 AND CAST(e.saldo_gerencial AS REAL) >= 10
         AND NOT EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id) ORDER BY p.id LIMIT 1`,
    )
    .pluck()
    .get() as number;
  const produto = db
    .prepare(
      `SELECT g.produto_id FROM produtos_gradeamento g JOIN produtos_empresa pe ON pe.produto_id = g.produto_id AND pe.empresa_id = 1
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       WHERE g.ativo = 1 GROUP BY g.produto_id HAVING count(*) > 1 ORDER BY g.produto_id LIMIT 1`,
    )
    .pluck()
    .get() as number;
  const grades = db.prepare("SELECT id FROM produtos_gradeamento WHERE produto_id = ? AND ativo = 1 ORDER BY id").pluck().all(produto) as number[];
  return { simples, grade: { produto, grades } };
}

const somas = (c: any) => c.itens.map((i: any) => [i.quantidade, i.devolvido, i.faturado]);

describe("creating a conditional", () => {
  it("refuses a customer the ERP blocks, with the reason, and creates nothing", async () => {
    const pre = await chamar("POST", "/sales/conditional/release-check", { cliente_id: papeis.recusado, tipo_operacao: 1, empresa_id: 1 }, V2);
    assert.match(pre.json.recusa.motivo, /sem permissão para condicional/);
    const antes = await contar();
    const r = await chamar("POST", "/sales/conditional", criacao(papeis.recusado), V2);
    assert.equal(r.status, 203);
    assert.match(r.json.recusa.motivo, /sem permissão/);
    assert.equal(await contar(), antes);
  });

  it("asks the releases of the ERP's rules and creates once the protocols cover them", async () => {
    for (const [cliente, regra] of [
      [papeis.atrasado, "condicional_reserva_excedeu_prazo"],
      [papeis.limitado, "condicional_reserva_excedeu_limite"],
      [papeis.inadimplente, "condicional_reserva_inadimplente"],
    ] as const) {
      const pre = await chamar("POST", "/sales/conditional/release-check", { cliente_id: cliente, tipo_operacao: 1, empresa_id: 1 }, V2);
      assert.equal(pre.json.recusa, null);
      assert.ok(pre.json.liberacoes_necessarias.some((x: any) => x.codigo === regra), `${cliente}: ${JSON.stringify(pre.json)}`);
      const r = await chamar("POST", "/sales/conditional", criacao(cliente), V2);
      assert.equal(r.status, 202);
      const codigos = r.json.liberacao.necessarias.map((x: any) => x.codigo);
      assert.ok(codigos.includes(regra));
      // A protocol given for another customer does not count.
      const alheio = await liberar(codigos, papeis.aberto);
      assert.equal((await chamar("POST", "/sales/conditional", criacao(cliente), { ...V2, liberacao: alheio })).status, 202);
      const ok = await chamar("POST", "/sales/conditional", criacao(cliente), { ...V2, liberacao: await liberar(codigos, cliente) });
      assert.equal(ok.status, 201, JSON.stringify(ok.json));
      assert.equal(ok.json.cliente_id, cliente);
      assert.equal(ok.json.status, "pendente");
    }
    const limite = await chamar("POST", "/sales/conditional/release-check", { cliente_id: papeis.limitado, tipo_operacao: 1, empresa_id: 1 }, V2);
    assert.ok(limite.json.limite.limite && limite.json.limite.uso);
  });

  it("takes the deadline from the customer's file, else the store's", async () => {
    const r = await chamar("POST", "/sales/conditional", criacao(papeis.aberto, 2), V2);
    assert.equal(r.status, 201);
    const dias = Math.round((Date.parse(r.json.data_limite_conclusao) - Date.parse(r.json.data_emissao.slice(0, 10))) / 86400_000);
    assert.equal(dias, 45);
  });
});

describe("pieces, give back and invoicing", () => {
  it("registers pieces with ambiguity, resend and discount, gives back, invoices on upload and gives back to pending on void", async () => {
    const { simples, grade } = await produtos();
    const c = (await chamar("POST", "/sales/conditional", criacao(papeis.aberto), V2)).json;
    const url = `/sales/conditional/v2/${c.id}/item`;

    const amb1 = await chamar("POST", url, { quantidade: 2 }, { "produto-id": String(grade.produto) });
    assert.equal(amb1.status, 202);
    assert.equal(amb1.json.quantidade, "2");
    assert.deepEqual(amb1.json.itens.map((i: any) => i.grade_id), grade.grades);
    const lookup = await chamar("GET", `/sales/conditional/${c.id}/item`, undefined, { "produto-id": String(simples) });
    assert.equal(lookup.status, 200);
    const tabela = Number(lookup.json.valor_venda);

    let r = await chamar("POST", url, { quantidade: 2 }, { "produto-id": String(grade.produto), "grade-id": String(grade.grades[0]) });
    assert.equal(r.status, 200, JSON.stringify(r.json));
    const precoBaixo = (tabela - 1).toFixed(2);
    r = await chamar("POST", url, { quantidade: 1, preco_venda: precoBaixo }, { "produto-id": String(simples) });
    const linha = r.json.itens.find((i: any) => i.produto_id === simples);
    assert.deepEqual([linha.valor_unitario, linha.valor_final, linha.desconto_unitario], [tabela.toFixed(2), precoBaixo, "1.00"]);

    // the same piece again is "already sent" until resent
    r = await chamar("POST", url, { quantidade: 1, preco_venda: precoBaixo }, { "produto-id": String(simples) });
    assert.equal(r.status, 203);
    assert.equal(r.json.message, "Item já enviado para este cliente.");
    r = await chamar("POST", url, { quantidade: 1, preco_venda: precoBaixo }, { "produto-id": String(simples), reenviar: "true" });
    assert.equal(r.status, 200);
    assert.deepEqual(somas(r.json), [["2", "0", "0"], ["2", "0", "0"]]);

    const [itemGrade, itemSimples] = r.json.itens;
    const devolver = (itens: any[], concluir = false) => chamar("POST", `/sales/conditional/v2/${c.id}/give-back`, { itens, concluir });
    const mais = await devolver([{ id: itemGrade.id, produto_id: itemGrade.produto_id, grade_id: itemGrade.grade_id, quantidade: 3 }]);
    assert.equal(mais.status, 422);
    r = await devolver([{ id: itemGrade.id, produto_id: itemGrade.produto_id, grade_id: itemGrade.grade_id, quantidade: 1 }]);
    assert.deepEqual(somas(r.json), [["1", "1", "0"], ["2", "0", "0"]]);
    assert.equal((await devolver([], true)).status, 422, "cannot conclude with pending pieces");

    // the terminal uploads a sale with 2 pieces of one item and 1 of the other
    const linhaVenda = (item: any, q: string) => ({ pdv_uuid: randomUUID(), sequencia: 1, produto_id: item.produto_id, grade_id: item.grade_id, quantidade: q, valor_unitario: item.valor_unitario, valor_final: item.valor_final, condicional_id: c.id, condicional_item_id: item.id });
    const venda = { pdv_uuid: randomUUID(), pdv_id: 1, empresa_id: 1, status: "salva", cliente_id: papeis.aberto, data_emissao: new Date().toISOString().slice(0, 19).replace("T", " "), total_nota: "1.00", imp_condicional: true, modalidade_id: 3, itens: [linhaVenda(itemSimples, "2"), linhaVenda(itemGrade, "1")] };
    const UPLOAD = `/general/pdv/${TOKEN_PDV}/upload/v2`;
    assert.equal((await assinado(amb.base, "POST", UPLOAD, { usuario_id: 3, venda })).status, 201);
    let det = (await chamar("GET", `/sales/conditional/v2/${c.id}`)).json;
    assert.deepEqual(somas(det), [["0", "1", "1"], ["0", "0", "2"]]);
    assert.equal(det.status, "faturado");
    // the same sale sent again changes nothing; voided, its pieces go back to pending
    assert.equal((await assinado(amb.base, "POST", UPLOAD, { usuario_id: 3, venda })).status, 200);
    assert.equal((await assinado(amb.base, "POST", UPLOAD, { usuario_id: 3, venda: { ...venda, status: "cancelada" } })).status, 201);
    det = (await chamar("GET", `/sales/conditional/v2/${c.id}`)).json;
    assert.deepEqual(somas(det), [["1", "1", "0"], ["2", "0", "0"]]);
    assert.equal(det.status, "pendente");

    // the customer's pending pieces across conditionals carry the discount as vl_desconto
    const pend = (await chamar("GET", `/sales/conditional/client/${papeis.aberto}/give-back-items`)).json;
    assert.ok(pend.some((i: any) => i.condicional_id === c.id && i.vl_desconto === "1.00"));

    // the fiscal document invoices every pending piece in a new sale
    const serie = amb.erp.db.prepare("SELECT id FROM serie_fiscal WHERE empresa_id = 1 ORDER BY id LIMIT 1").pluck().get() as number;
    assert.equal((await chamar("POST", `/sales/order/${c.id}/import-conditional`, { serie_id: serie })).status, 400);
    const fiscal = await chamar("POST", `/sales/order/${c.id}/import-conditional`, { serie_id: serie, coi_id: 1 });
    assert.equal(fiscal.status, 201);
    det = (await chamar("GET", `/sales/conditional/v2/${c.id}`)).json;
    assert.deepEqual(somas(det), [["0", "1", "1"], ["0", "0", "2"]]);
    assert.equal(det.venda_id, fiscal.json.id);
    assert.equal(det.status, "faturado");
    assert.equal((await chamar("POST", url, { quantidade: 1 }, { "produto-id": String(simples) })).status, 422, "closed conditionals take no pieces");
  });

  it("refuses pieces after the return deadline and asks a release for a piece without stock", async () => {
    const c = (await chamar("POST", "/sales/conditional", criacao(papeis.aberto), V2)).json;
    const semEstoque = (await produtos()).simples;
    amb.erp.db.prepare("UPDATE produtos_estoque SET saldo_gerencial = '0' WHERE produto_id = ? AND armazenamento_id = 1").run(semEstoque);
    const url = `/sales/conditional/v2/${c.id}/item`;
    let r = await chamar("POST", url, { quantidade: 1 }, { "produto-id": String(semEstoque) });
    assert.equal(r.status, 200);
    assert.deepEqual(r.json.liberacao.necessarias.map((x: any) => x.codigo), ["condicional_reserva_sem_estoque"]);
    r = await chamar("POST", url, { quantidade: 1 }, { "produto-id": String(semEstoque), liberacao: await liberar(["condicional_reserva_sem_estoque"], papeis.aberto) });
    assert.equal(r.json.itens.length, 1);

    amb.erp.db.prepare("UPDATE condicional SET data_limite_conclusao = '2020-01-10' WHERE id = ?").run(c.id);
    r = await chamar("POST", url, { quantidade: 1 }, { "produto-id": String(semEstoque), reenviar: "true" });
    assert.equal(r.status, 422);
    assert.equal(r.json.error, "Prazo de devolução venceu em 10/01/2020. Abra uma nova condicional para incluir itens.");
    amb.erp.db.prepare("UPDATE condicional SET status = 'cancelado' WHERE id = ?").run(c.id);
  });
});

describe("notes, history, list and printouts", () => {
  it("keeps notes, logs what happened, lists with filters and prints", async () => {
    const c = (await chamar("POST", "/sales/conditional", criacao(papeis.aberto), V2)).json;
    const nota = await chamar("POST", `/sales/conditional/${c.id}/interaction`, { mensagem: "Cliente avisada por telefone" });
    assert.equal(nota.status, 201, JSON.stringify([c, nota.json]));
    assert.equal((await chamar("PUT", `/sales/conditional/${c.id}/interaction/${nota.json.id}`, { mensagem: "Cliente vem sábado" })).status, 200);
    assert.deepEqual((await chamar("GET", `/sales/conditional/${c.id}/interaction`)).json.map((n: any) => n.mensagem), ["Cliente vem sábado"]);
    assert.equal((await chamar("DELETE", `/sales/conditional/${c.id}/interaction/${nota.json.id}`)).status, 200);
    const log = (await chamar("GET", `/sales/conditional/${c.id}/log`)).json.map((l: any) => l.acao);
    assert.deepEqual(log.slice().sort(), ["criou condicional", "editou contato", "excluiu contato", "registrou contato"]);

    const todas = (await chamar("POST", "/sales/conditional/list/", { status: ["pendente"], tipo_operacao: [2] })).json;
    assert.ok(todas.length > 0 && todas.every((l: any) => l.status === "pendente" && l.tipo_operacao === 2));
    const atrasadas = (await chamar("POST", "/sales/conditional/list/", { cliente_id: papeis.atrasado, status: ["pendente"] })).json;
    assert.ok(atrasadas.some((l: any) => l.dias_atraso > 0));

    const dados = await chamar("GET", `/sales/conditional/${c.id}/pdf`, undefined, { "kind-report": "json", modelo: "padrao" });
    assert.equal(dados.json.cliente.id, papeis.aberto);
    for (const [caminho, h] of [
      [`/sales/conditional/${c.id}/pdf`, { "kind-report": "cupom" }],
      [`/sales/conditional/client/${papeis.aberto}/pendencias/pdf`, { "incluir-faturados": "true" }],
    ] as const) {
      const r = await fetch(amb.base + caminho, { headers: { Authorization: `Bearer ${token}`, ...h } });
      assert.equal(r.headers.get("content-type"), "application/pdf");
      assert.equal(Buffer.from(await r.arrayBuffer()).subarray(0, 5).toString(), "%PDF-");
    }
  });
});
