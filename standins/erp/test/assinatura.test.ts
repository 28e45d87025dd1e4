import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { CHAVE, TOKEN_PDV, passaporte, subirErp, wbSignature, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
before(async () => {
  amb = await subirErp();
});
after(() => amb.fechar());

const DDL = "/general/pdv/table/full-ddl";

async function comCabecalhos(metodo: string, caminho: string, headers: Record<string, string>, corpo?: string) {
  const r = await fetch(amb.base + caminho, { method: metodo, headers: { "Content-Type": "application/json", ...headers }, body: corpo });
  return { status: r.status, json: (await r.json().catch(() => null)) as any };
}

describe("assinatura HMAC do terminal", () => {
  it("aceita a assinatura calculada como o host calcula (GET, corpo vazio)", async () => {
    const r = await comCabecalhos("GET", DDL, { Authorization: passaporte("GET", DDL) });
    assert.equal(r.status, 200);
    assert.ok(Array.isArray(r.json) && r.json.length > 30);
  });

  it("o método é assinado em maiúsculas mesmo quando dado em minúsculas", async () => {
    const r = await comCabecalhos("GET", DDL, { Authorization: passaporte("get", DDL) });
    assert.equal(r.status, 200);
  });

  it("a query string faz parte do caminho assinado", async () => {
    const caminho = `${DDL}?versao=2`;
    assert.equal((await comCabecalhos("GET", caminho, { Authorization: passaporte("GET", caminho) })).status, 200);
    assert.equal((await comCabecalhos("GET", caminho, { Authorization: passaporte("GET", DDL) })).status, 401);
  });

  const agora = () => Math.floor(Date.now() / 1000);
  const recusas: Array<[string, () => string]> = [
    ["assinatura forjada com outra chave", () => passaporte("GET", DDL, null, agora(), randomUUID(), randomUUID())],
    ["carimbo de tempo velho (301 s)", () => passaporte("GET", DDL, null, agora() - 301)],
    ["carimbo de tempo no futuro (301 s)", () => passaporte("GET", DDL, null, agora() + 301)],
    ["outro método assinado", () => passaporte("POST", DDL)],
    ["corpo assinado diferente do enviado", () => passaporte("GET", DDL, '{"a":1}')],
    ["key_id desconhecido", () => passaporte("GET", DDL).replace("key_id=pdv", "key_id=adm")],
    ["cabeçalho malformado", () => "HMAC qualquer coisa"],
    ["sem assinatura", () => ""],
  ];
  for (const [nome, cab] of recusas)
    it(`recusa: ${nome}`, async () => {
      const h = cab();
      const r = await comCabecalhos("GET", DDL, h ? { Authorization: h } : {});
      assert.equal(r.status, 401);
      assert.equal(typeof r.json.error, "string");
    });

  it("dentro da janela de 300 s ainda aceita", async () => {
    const r = await comCabecalhos("GET", DDL, { Authorization: passaporte("GET", DDL, null, agora() - 290) });
    assert.equal(r.status, 200);
  });

  it("recusa o mesmo nonce repetido", async () => {
    const h = passaporte("GET", DDL);
    assert.equal((await comCabecalhos("GET", DDL, { Authorization: h })).status, 200);
    const de_novo = await comCabecalhos("GET", DDL, { Authorization: h });
    assert.equal(de_novo.status, 401);
    assert.match(de_novo.json.error, /nonce/);
  });

  it("corpo JSON: o hash cobre o texto exato", async () => {
    const caminho = `/general/pdv/${TOKEN_PDV}/version`;
    const corpo = JSON.stringify({ versao: "v1.26.08.18-beta.8" });
    const ok = await comCabecalhos("PUT", caminho, { Authorization: passaporte("PUT", caminho, corpo) }, corpo);
    assert.equal(ok.status, 200);
    const adulterado = JSON.stringify({ versao: "v9.99.99.99" });
    const r = await comCabecalhos("PUT", caminho, { Authorization: passaporte("PUT", caminho, corpo) }, adulterado);
    assert.equal(r.status, 401);
  });
});

describe("par wb-signature / data-auth", () => {
  it("aceita o par certo e recusa a repetição do mesmo data-auth", async () => {
    const d = randomUUID();
    const h = { "wb-signature": wbSignature(d), "data-auth": d };
    assert.equal(wbSignature(d).length, 44);
    assert.equal((await comCabecalhos("GET", DDL, h)).status, 200);
    assert.equal((await comCabecalhos("GET", DDL, h)).status, 401);
  });

  it("recusa assinatura de outro valor ou de outra chave", async () => {
    const d = randomUUID();
    assert.equal((await comCabecalhos("GET", DDL, { "wb-signature": wbSignature(randomUUID()), "data-auth": d })).status, 401);
    assert.equal((await comCabecalhos("GET", DDL, { "wb-signature": wbSignature(d, CHAVE.replace("5b", "5c")), "data-auth": d })).status, 401);
  });
});

describe("rotas do terminal", () => {
  it("token de PDV desconhecido responde 404 mesmo bem assinado", async () => {
    const caminho = "/general/pdv/00000000000000000000000000000000/download";
    const r = await comCabecalhos("GET", caminho, { Authorization: passaporte("GET", caminho) });
    assert.equal(r.status, 404);
  });
});
