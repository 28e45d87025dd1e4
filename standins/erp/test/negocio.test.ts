import assert from "node:assert/strict";
import { createHash, randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { assinarJwt } from "../src/autenticacao.ts";
import { TOKEN_PDV_PENDENTE } from "../src/demo.ts";
import { CANAL, TOKEN_PDV, api, passaporte, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
});
after(() => amb.fechar());

const pedirToken = (user: string, senha: string, extra: Record<string, string> = {}) =>
  fetch(`${amb.base}/auth/token`, {
    headers: { Authorization: `Basic ${Buffer.from(`${user}:${senha}`).toString("base64")}`, "canal-token": CANAL, ...extra },
  });
const payload = (jwt: string) => JSON.parse(Buffer.from(jwt.split(".")[1], "base64url").toString());

describe("GET /auth/token", () => {
  it("devolve jwt_token com empresa, exp e colaborador", async () => {
    const p = payload(token);
    assert.equal(p.usuario_id, 3);
    assert.equal(p.empresa[0].empresa_id, 1);
    assert.equal(p.empresa[0].pais_fiscal.pais_id, 1058);
    assert.equal(p.empresa[0].armazenamento_id, 1);
    assert.equal(p.empresa[0].tabela_preco_id, 1);
    assert.equal(typeof p.colaborador_id, "number");
    assert.ok(p.exp > Date.now() / 1000 + 3600);
  });

  it("o login do terminal (vendas@schema) entra com a senha dele", async () => {
    assert.equal((await pedirToken("VENDAS@1001", "vendas123", { "pdv-token": TOKEN_PDV })).status, 200);
  });

  const recusas: Array<[string, () => Promise<Response>, number]> = [
    ["senha errada", () => pedirToken("vendedor@zelvio.demo", "errada"), 401],
    ["usuário inativo", () => pedirToken("inativo@zelvio.demo", "inativo123"), 401],
    ["sem canal-token", () => fetch(`${amb.base}/auth/token`, { headers: { Authorization: `Basic ${Buffer.from("operador@zelvio.demo:caixa123").toString("base64")}` } }), 401],
    ["canal-token errado", () => pedirToken("operador@zelvio.demo", "caixa123", { "canal-token": "0".repeat(32) }), 401],
    ["PDV de outra empresa ou desconhecido", () => pedirToken("operador@zelvio.demo", "caixa123", { "pdv-token": "f".repeat(32) }), 401],
  ];
  for (const [nome, fn, status] of recusas)
    it(`recusa: ${nome}`, async () => {
      const r = await fn();
      assert.equal(r.status, status);
      assert.equal(typeof ((await r.json()) as any).error, "string");
    });

  it("usuário de várias empresas recebe 202 com a lista, e escolhe com empresa-id", async () => {
    const r = await pedirToken("supervisor@zelvio.demo", "super123");
    assert.equal(r.status, 202);
    const b = (await r.json()) as any;
    assert.deepEqual(b.empresas.map((e: any) => e.empresa_id), [1, 2]);
    const esc = await pedirToken("supervisor@zelvio.demo", "super123", { "empresa-id": "2" });
    assert.equal(esc.status, 200);
    assert.equal(payload(((await esc.json()) as any).jwt_token).empresa[0].empresa_id, 2);
  });

  it("martelado com senha errada responde 429, também para a senha certa", async () => {
    for (let i = 0; i < 5; i++) assert.equal((await pedirToken("inativo@zelvio.demo", `x${i}`)).status, 401);
    assert.equal((await pedirToken("inativo@zelvio.demo", "inativo123")).status, 429);
  });
});

describe("rotas com bearer", () => {
  it("sem token, token forjado ou vencido: 401", async () => {
    const vencido = assinarJwt({ usuario_id: 3, empresa: [{ empresa_id: 1 }], exp: Math.floor(Date.now() / 1000) - 1 }, amb.erp.segredoJwt);
    const forjado = assinarJwt({ usuario_id: 1, empresa: [{ empresa_id: 1 }], exp: Math.floor(Date.now() / 1000) + 60 }, "outro-segredo");
    for (const t of ["", vencido, forjado]) assert.equal((await api(amb.base, t, "GET", "/workspace/perfil")).status, 401);
  });

  it("perfil: lê, valida e grava", async () => {
    const p = await api(amb.base, token, "GET", "/workspace/perfil");
    assert.equal(p.status, 200);
    assert.equal(p.json.apelido, "JULIANA");
    assert.equal(p.json.codigo_pais, "55");
    assert.equal((await api(amb.base, token, "PUT", "/workspace/perfil", { apelido: " " })).status, 400);
    const ok = await api(amb.base, token, "PUT", "/workspace/perfil", { nome_completo: "JULIANA COSTA SANTOS", apelido: "ju", idioma: "es", data_nascimento: "1994-03-02", utc_id: 2 });
    assert.equal(ok.status, 200);
    const depois = await api(amb.base, token, "GET", "/workspace/perfil");
    assert.equal(depois.json.apelido, "JU");
    assert.equal(depois.json.idioma, "es");
    const tz = await api(amb.base, token, "POST", "/platform/library/list", { listas: ["time_zone"] });
    assert.ok(tz.json.time_zone.some((t: any) => t.utc === "-03:00"));
  });

  it("notificações: lista paginada, não lidas e leitura", async () => {
    const antes = (await api(amb.base, token, "GET", "/workspace/notificacao/unread")).json.nao_lidas;
    assert.ok(antes >= 2);
    const pag = await api(amb.base, token, "POST", "/workspace/notificacao/list", { limite: 1, pagina: 1, apenas_nao_lidas: true });
    assert.equal(pag.json.itens.length, 1);
    assert.equal(pag.json.total, antes);
    assert.equal(pag.json.fim, antes === 1);
    const n = await api(amb.base, token, "GET", `/workspace/notificacao/${pag.json.itens[0].id}`);
    assert.equal(n.json.lida, true);
    assert.equal(n.json.empresa.nomeresumido, "CENTRO");
    assert.equal((await api(amb.base, token, "GET", "/workspace/notificacao/unread")).json.nao_lidas, antes - 1);
    const alheia = amb.erp.db.prepare("SELECT id FROM notificacoes WHERE usuario_id = 2").pluck().get();
    assert.equal((await api(amb.base, token, "GET", `/workspace/notificacao/${alheia}`)).status, 404);
    const cat = await api(amb.base, token, "POST", "/general/short-list", { get: ["grupo_termos", "tipo_notificacao"] });
    assert.ok(cat.json.grupo_termos.length > 0 && cat.json.tipo_notificacao.length > 0);
  });

  it("preferências de grade por usuário e por grade", async () => {
    const h = { Gridname: "clientesList" };
    const vazio = await api(amb.base, token, "GET", "/relationship/user/preference/config", undefined, h);
    assert.deepEqual(vazio.json.itens, [{ ativas: {} }, { ordem: [] }]);
    const config = { itens: [{ ativas: { nome: true, cpf: false } }, { ordem: [{ colId: "nome", width: 200 }, { colId: "cpf", hide: true }] }] };
    assert.equal((await api(amb.base, token, "POST", "/relationship/user/preference/config", { gridName: "clientesList", config })).status, 200);
    assert.deepEqual((await api(amb.base, token, "GET", "/relationship/user/preference/config", undefined, h)).json, config);
    const outro = await tokenDe(amb.base, "vendedor@zelvio.demo", "venda123");
    assert.deepEqual((await api(amb.base, outro, "GET", "/relationship/user/preference/config", undefined, h)).json.itens[1].ordem, []);
    assert.equal((await api(amb.base, token, "POST", "/relationship/user/preference/config", { gridName: "x", config: {} })).status, 400);
  });

  it("auditoria do cliente", async () => {
    const r = await api(amb.base, token, "GET", "/relationship/person/10/log");
    assert.equal(r.json.length, 3);
    assert.equal(r.json[0].acao, "inativou cliente");
    assert.equal(r.json[1].itens[0].campo, "telefone");
  });
});

describe("cadastro do terminal", () => {
  it("registra um PDV novo já liberado, com token, e recusa nome repetido", async () => {
    const adm = await tokenDe(amb.base, "admin@zelvio.demo", "admin123", TOKEN_PDV);
    const corpo = { apelido: "caixa 07", empresa_id: 1, origem: "D", layout: "pdv", tabela_preco_id: 1, produtos_armazenamento_id: 1, canal_venda_id: 1, conta_corrente_id: 1, documentos: [{ modelo_documento_id: 2, ativo: true }], tabelas: [{ tabela_id: 1, permissao: true }] };
    const r = await api(amb.base, adm, "POST", "/general/pdv/new", corpo);
    assert.equal(r.status, 201);
    assert.equal(r.json.apelido, "CAIXA 07");
    assert.equal(r.json.status, "A");
    assert.match(r.json.token, /^[0-9a-f]{32}$/);
    assert.ok(r.json.documentos.some((d: any) => d.modelo_documento_id === 3 && d.ativo));
    assert.equal((await api(amb.base, adm, "POST", "/general/pdv/new", corpo)).status, 409);
    const falta = await api(amb.base, adm, "POST", "/general/pdv/new", { ...corpo, apelido: "CAIXA 08", canal_venda_id: 0, conta_corrente_id: null });
    assert.equal(falta.json.error, "Campos obrigatórios: Canal de Venda, Conta Corrente");
    const lido = await api(amb.base, adm, "GET", `/general/pdv/${r.json.id}`);
    assert.equal(lido.json.token, r.json.token);
    const salvo = await api(amb.base, adm, "PUT", `/general/pdv/${r.json.id}`, { ...lido.json, apelido: "caixa 07b", produtos_armazenamento_id: 1 });
    assert.equal(salvo.status, 200);
    assert.equal(salvo.json.apelido, "CAIXA 07B");
  });
});

describe("envio de logs", () => {
  const zip = Buffer.concat([Buffer.from([0x50, 0x4b, 0x03, 0x04]), Buffer.alloc(300, 1)]);
  const md5 = createHash("md5").update(zip).digest("hex");
  async function enviarLog(campos: Record<string, string>, arquivo: Buffer | null, token = TOKEN_PDV) {
    const form = new FormData();
    if (arquivo) form.append("arquivo", new Blob([new Uint8Array(arquivo)], { type: "application/zip" }), "logs-2026-01-05.zip");
    for (const [k, v] of Object.entries(campos)) form.append(k, v);
    const caminho = `/general/pdv/${token}/log`;
    const r = await fetch(amb.base + caminho, { method: "POST", body: form, headers: { Authorization: passaporte("POST", caminho, "") } });
    return { status: r.status, json: (await r.json()) as any };
  }
  const campos = { md5, data_log: "2026-01-05T00:00:00-03:00", versao_pdv: "v1.26.08.18-beta.8", usuario_id: "3", dados: JSON.stringify({ pasta: "2026-01-05", arquivos: 3, bytes: zip.length, terminal: { id: 1, apelido: "CAIXA 01" }, sistema: null, enviado_em: new Date().toISOString() }) };

  it("recebe o zip e devolve o número do chamado", async () => {
    const r = await enviarLog(campos, zip);
    assert.equal(r.status, 201);
    assert.ok(r.json.id > 0);
  });

  const ruins: Array<[string, Record<string, string>, Buffer | null, number]> = [
    ["md5 que não confere", { ...campos, md5: "0".repeat(32) }, zip, 400],
    ["sem arquivo", campos, null, 400],
    ["arquivo que não é zip", { ...campos, md5: createHash("md5").update("abc").digest("hex") }, Buffer.from("abc"), 400],
    ["data_log fora do formato", { ...campos, data_log: "05/01/2026" }, zip, 400],
  ];
  for (const [nome, c, a, st] of ruins)
    it(`recusa: ${nome}`, async () => assert.equal((await enviarLog(c, a)).status, st));

  it("recusa zip acima de 10 MiB", async () => {
    const grande = Buffer.concat([zip.subarray(0, 4), Buffer.alloc(10 * 1024 * 1024 - 3)]);
    const r = await enviarLog({ ...campos, md5: createHash("md5").update(grande).digest("hex") }, grande);
    assert.equal(r.status, 413);
  });
});

describe("CORS", () => {
  it("reflete as origens do terminal e recusa as outras", async () => {
    for (const origem of ["zelvio://app", "http://127.0.0.1:5173", "http://localhost:41000"]) {
      const r = await fetch(`${amb.base}/workspace/perfil`, { method: "OPTIONS", headers: { Origin: origem, "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "authorization, wb-signature, data-auth, canal-token" } });
      assert.equal(r.status, 204);
      assert.equal(r.headers.get("access-control-allow-origin"), origem);
      for (const h of ["wb-signature", "data-auth", "canal-token", "authorization"]) assert.ok(r.headers.get("access-control-allow-headers")!.includes(h));
    }
    const fora = await fetch(`${amb.base}/workspace/perfil`, { headers: { Origin: "https://exemplo.com" } });
    assert.equal(fora.status, 403);
  });

  it("expõe X-Pdv-Registros ao navegador", async () => {
    const caminho = `/general/pdv/${TOKEN_PDV}/download`;
    const r = await fetch(amb.base + caminho, { headers: { Origin: "zelvio://app", Authorization: passaporte("GET", caminho) } });
    assert.equal(r.status, 200);
    assert.match(r.headers.get("access-control-expose-headers")!, /X-Pdv-Registros/);
    assert.ok(Number(r.headers.get("x-pdv-registros")) > 0);
  });
});

describe("versão do terminal", () => {
  it("grava a versão informada e recusa texto vazio", async () => {
    const caminho = `/general/pdv/${TOKEN_PDV_PENDENTE}/version`;
    const corpo = JSON.stringify({ versao: "v1.26.08.18-beta.8" });
    const r = await fetch(amb.base + caminho, { method: "PUT", body: corpo, headers: { "Content-Type": "application/json", Authorization: passaporte("PUT", caminho, corpo) } });
    assert.equal(r.status, 200);
    assert.equal(amb.erp.db.prepare("SELECT versao FROM pdv WHERE token = ?").pluck().get(TOKEN_PDV_PENDENTE), "v1.26.08.18-beta.8");
    const vazio = JSON.stringify({ versao: "" });
    const r2 = await fetch(amb.base + caminho, { method: "PUT", body: vazio, headers: { "Content-Type": "application/json", Authorization: passaporte("PUT", caminho, vazio, undefined, randomUUID()) } });
    assert.equal(r2.status, 400);
  });
});
