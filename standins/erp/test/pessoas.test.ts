import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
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

const novo = (extra: Record<string, unknown> = {}) => ({
  tipo_pessoa: "F",
  nome: "Helena Duarte Prado",
  cpf_cnpj: "529.982.247-25",
  cliente: true,
  fornecedor: false,
  pais_id: 1058,
  fones: [{ fone: "(41) 98877-6655", codigo_pais: "55", principal: true, ativo: true }],
  emails: [{ email: "helena@exemplo.com", departamento_id: 2, principal: true, ativo: true }],
  enderecos: [{ cep: "80010-000", endereco: "Rua XV de Novembro", numero: "10", bairro: "Centro", cidade: "Curitiba", uf: "PR", principal: true, ativo: true }],
  responsaveis: [{ nome: "JOSE PRADO", cargo_id: 4 }],
  ...extra,
});

describe("customer registry", () => {
  let id: number;

  it("creates a customer whose rows reach the shared tables, then refuses the same document", async () => {
    const r = await chamar("POST", "/relationship/person", novo());
    assert.equal(r.status, 201, JSON.stringify(r.json));
    id = r.json.id;
    assert.equal(r.json.nome, "HELENA DUARTE PRADO");
    assert.equal(r.json.cpf_cnpj, "52998224725");
    assert.deepEqual(r.json.fones.map((f: any) => f.fone), ["41988776655"]);
    assert.equal(r.json.emails[0].departamento_id, 2);
    assert.deepEqual(r.json.responsaveis, [{ nome: "JOSE PRADO", cargo_id: 4 }]);
    const db = amb.erp.db;
    assert.equal(db.prepare("SELECT count(*) FROM alteracoes WHERE tabela = 'pessoas' AND registro_id = ?").pluck().get(id), 1);

    const dup = await chamar("POST", "/relationship/person", novo({ nome: "Helena D Prado" }));
    assert.equal(dup.status, 409);
    assert.equal(dup.json.error, "Documento já cadastrado");
    assert.deepEqual(dup.json.duplicados.map((d: any) => [d.id, d.ativo]), [[id, true]]);
    const forcado = await chamar("POST", "/relationship/person", novo({ nome: "Helena D Prado", permitir_duplicado: true }));
    assert.equal(forcado.status, 201);
    const busca = await chamar("GET", "/relationship/person/52998224725/document");
    assert.equal(busca.json.cadastros.length, 2);
    assert.equal((await chamar("GET", `/relationship/person/52998224725/document?id=${id}`)).json.cadastros.length, 1);
  });

  it("updates the lists (a dropped phone is kept inactive) and audits the changed fields", async () => {
    const atual = (await chamar("GET", `/relationship/person/${id}`)).json;
    const r = await chamar("PUT", `/relationship/person/${id}`, {
      ...atual,
      fantasia: "LOJA DA HELENA",
      fones: [{ fone: "4133221100", codigo_pais: "55", principal: true, ativo: true }],
    });
    assert.equal(r.status, 200, JSON.stringify(r.json));
    assert.deepEqual(r.json.fones.map((f: any) => [f.fone, f.ativo]), [["4133221100", true], ["41988776655", false]]);
    const log = (await chamar("GET", `/relationship/person/${id}/log`)).json;
    assert.equal(log[0].acao, "editou cliente");
    assert.deepEqual(log[0].itens, [{ campo: "fantasia", de: "", para: "LOJA DA HELENA" }]);
  });

  it("refuses bad input and the default customer", async () => {
    for (const [corpo, msg] of [
      [novo({ nome: "AB" }), "Razão social é obrigatória (mínimo 3 caracteres)"],
      [novo({ cpf_cnpj: "52998224724" }), "CPF inválido — confira os números."],
      [novo({ cliente: false }), "Marque Cliente, Fornecedor ou ambos"],
      [novo({ fones: [] }), "Informe ao menos um telefone ativo — é obrigatório."],
    ] as const) {
      const r = await chamar("POST", "/relationship/person", corpo);
      assert.equal(r.status, 400);
      assert.equal(r.json.error, msg);
    }
    assert.equal((await chamar("PUT", "/relationship/person/1", novo())).status, 403);
  });

  it("changes the credit limit with a reason of 15 characters and 3 words, not to the same value", async () => {
    const motivo = encodeURIComponent("cliente com ótimo histórico");
    assert.equal((await chamar("PUT", `/relationship/person/${id}/limit`, { limite: 800 }, { motivo: "curto demais" })).status, 400);
    const r = await chamar("PUT", `/relationship/person/${id}/limit`, { limite: 800 }, { motivo });
    assert.equal(r.status, 200, JSON.stringify(r.json));
    assert.equal((await chamar("GET", `/relationship/person/${id}/limit`)).json.limite, "800.00");
    const mesmo = await chamar("PUT", `/relationship/person/${id}/limit`, { limite: "800.00" }, { motivo });
    assert.equal(mesmo.json.error, "O valor é o mesmo que já está gravado — informe outro para alterar.");
    const log = (await chamar("GET", `/relationship/person/${id}/log`)).json;
    assert.equal(log[0].motivo, "cliente com ótimo histórico");
  });

  it("looks up CEPs and company documents", async () => {
    assert.equal((await chamar("GET", "/relationship/person/cep/80010-000")).json.cidade, "CURITIBA");
    assert.equal((await chamar("GET", "/relationship/person/cep/99999999")).status, 404);
    const emp = await chamar("GET", "/relationship/person/11222333000181/document");
    assert.equal(emp.json.dados.nome, "MODAS ARAUCÁRIA LTDA");
    assert.equal(emp.json.dados.cidade, "CURITIBA");
  });

  it("keeps notes and answers the history lists", async () => {
    assert.equal((await chamar("POST", `/relationship/person/${id}/notes`, { texto: "Prefere contato por WhatsApp" })).status, 201);
    assert.equal((await chamar("GET", `/relationship/person/${id}/notes`)).json[0].texto, "Prefere contato por WhatsApp");
    const primeiro = amb.erp.db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 ORDER BY id LIMIT 1").pluck().get() as number;
    assert.equal((await chamar("GET", `/relationship/person/${primeiro}/bills`)).json.length, 2);
    assert.equal((await chamar("GET", `/relationship/person/${primeiro}/paid`)).json.length, 1);
    assert.equal((await chamar("GET", `/relationship/person/${primeiro}/consigned`)).json.length, 1);
    assert.ok(Array.isArray((await chamar("POST", `/relationship/person/${primeiro}/devolution`, {})).json));
  });
});

describe("seller workspace", () => {
  const hoje = () => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  };

  it("lists the demo appointments and refuses one over a busy slot", async () => {
    const l = await chamar("POST", "/workspace/agenda/list", { inicio: hoje(), fim: hoje() });
    assert.equal(l.status, 200);
    assert.deepEqual(l.json.compromissos.map((c: any) => c.assunto), ["Apresentar a coleção de verão", "Prova do vestido de festa"]);
    const pessoa = l.json.compromissos[0].pessoa_id;
    const base = { pessoa_id: pessoa, tipo: "VISITA", assunto: "Outra visita" };
    const choque = await chamar("POST", "/workspace/agenda", { ...base, inicio: `${hoje()}T08:30`, fim: `${hoje()}T09:30` });
    assert.equal(choque.json.error, "Há compromissos entre os slots selecionados");
    assert.equal((await chamar("POST", "/workspace/agenda", { ...base, inicio: `${hoje()}T11:00`, fim: `${hoje()}T10:00` })).json.error, "A data/hora final deve ser posterior à inicial");
    const ok = await chamar("POST", "/workspace/agenda", { ...base, inicio: `${hoje()}T10:00`, fim: `${hoje()}T11:00` });
    assert.equal(ok.status, 201);
    const fim = await chamar("PUT", `/workspace/agenda/${ok.json.id}/finish`, { data_conclusao: `${hoje()}T11:00`, resultado: "Comprou duas peças" });
    assert.equal(fim.json.status, "concluido");
    assert.equal((await chamar("PUT", `/workspace/agenda/${ok.json.id}/inactive`, { motivo: "x" })).status, 404);
  });

  it("saves working hours and builds the slots from them", async () => {
    const dias = Array.from({ length: 7 }, () => [{ inicio: "09:00", fim: "10:00" }]);
    assert.equal((await chamar("PUT", "/workspace/agenda/expediente", { dias: dias.map(() => [{ inicio: "", fim: "10:00" }]) })).json.error, "Preencha todos os horários antes de salvar");
    assert.equal((await chamar("PUT", "/workspace/agenda/expediente", { dias })).status, 200);
    const slots = (await chamar("GET", `/workspace/agenda/slots?data=${hoje()}`)).json;
    assert.deepEqual(slots.map((s: any) => [s.inicio.slice(11), s.livre]), [["09:00", false], ["09:30", true]]);
  });

  it("answers the interest queue", async () => {
    const l = (await chamar("GET", "/inventory/product/wishlist/interessados")).json;
    assert.ok(l.length >= 3);
    assert.ok(l.every((i: any) => i.n_produto && i.n_cliente && i.n_vendedor));
  });
});
