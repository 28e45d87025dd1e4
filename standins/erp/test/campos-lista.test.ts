import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { reescrever } from "../src/rotas/campos-lista.ts";
import { api, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
});
after(() => amb.fechar());

const SUFIXO = ". IMPORTANTE: não alterar palavras entre chaves {} pois são variáveis dinâmicas, mantenha-as exatamente como estão.";

describe("rewriting and dictation", () => {
  it("keeps {variables} and follows the instruction", () => {
    assert.equal(reescrever("olá  {nome},   seu pedido chegou", "melhorar meu texto" + SUFIXO), "Olá {nome}, seu pedido chegou.");
    assert.equal(reescrever("oi {a  b}", "reescreva o texto adicionando emojis adequados ao contexto" + SUFIXO), "Oi {a  b}. 🙂");
    assert.equal(reescrever("primeira frase. segunda frase.", "deixe mais curto e objetivo"), "Primeira frase.");
  });

  it("POST /general/gpt answers {texto}; a blank text is refused", async () => {
    const r = await api(amb.base, token, "POST", "/general/gpt", { texto: "bom dia", acao: "melhorar meu texto" + SUFIXO });
    assert.equal(r.status, 200);
    assert.deepEqual(r.json, { texto: "Bom dia." });
    assert.equal((await api(amb.base, token, "POST", "/general/gpt", { texto: "  " })).status, 400);
    assert.equal((await api(amb.base, "x.y.z", "POST", "/general/gpt", { texto: "a" })).status, 401);
  });

  it("POST /general/transcribe reads the part file", async () => {
    const fd = new FormData();
    fd.append("file", new Blob([new Uint8Array(1234)], { type: "audio/webm" }), "gravacao.webm");
    const r = await fetch(`${amb.base}/general/transcribe`, { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: fd });
    assert.equal(r.status, 200);
    assert.match(((await r.json()) as { texto: string }).texto, /gravacao\.webm \(audio\/webm, 1234 bytes\)/);
    const sem = new FormData();
    sem.append("outro", "x");
    const r2 = await fetch(`${amb.base}/general/transcribe`, { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: sem });
    assert.equal(r2.status, 400);
  });
});

describe("customer list", () => {
  it("pages from 0 with limite and filters by ativo", async () => {
    const p0 = await api(amb.base, token, "POST", "/relationship/person/list", { ativo: "true", pagina: 0, limite: 10 });
    const p1 = await api(amb.base, token, "POST", "/relationship/person/list", { ativo: "true", pagina: 1, limite: 10 });
    assert.equal(p0.status, 200);
    assert.equal(p0.json.length, 10);
    assert.ok(p1.json.length > 0);
    const ids0 = new Set(p0.json.map((l: any) => l.id));
    assert.ok(p1.json.every((l: any) => !ids0.has(l.id)));
    assert.ok(p0.json.every((l: any) => l.ativo === true && typeof l.nome === "string"));
    const inativos = await api(amb.base, token, "POST", "/relationship/person/list", { ativo: "false", length: "75" });
    assert.ok(inativos.json.every((l: any) => l.ativo === false));
  });

  it("an id filter ignores the others", async () => {
    const [um] = (await api(amb.base, token, "POST", "/relationship/person/list", { ativo: "true", pagina: 0, limite: 1 })).json;
    const r = await api(amb.base, token, "POST", "/relationship/person/list", { id: String(um.id), ativo: "false", busca: "zzz" });
    assert.deepEqual(r.json.map((l: any) => l.id), [um.id]);
  });

  it("inactivates with a reason, writes the audit entry and reactivates", async () => {
    const alvo = (await api(amb.base, token, "POST", "/relationship/person/list", { ativo: "true", pagina: 0, limite: 5 })).json.find(
      (l: any) => l.id !== 1,
    );
    const semMotivo = await api(amb.base, token, "PUT", `/relationship/person/${alvo.id}/inactive`, { motivo: " " });
    assert.equal(semMotivo.status, 400);
    const r = await api(amb.base, token, "PUT", `/relationship/person/${alvo.id}/inactive`, { motivo: "cadastro duplicado" });
    assert.equal(r.status, 200);
    assert.equal((await api(amb.base, token, "PUT", `/relationship/person/${alvo.id}/inactive`, { motivo: "de novo" })).status, 409);
    const log = await api(amb.base, token, "GET", `/relationship/person/${alvo.id}/log`);
    assert.equal(log.json[0].acao, "inativou cliente");
    assert.equal(log.json[0].motivo, "cadastro duplicado");
    assert.deepEqual(log.json[0].itens, [{ campo: "ativo", de: true, para: false }]);
    const volta = await api(amb.base, token, "PUT", `/relationship/person/${alvo.id}/inactive`, { motivo: "voltou", ativo: true });
    assert.equal(volta.status, 200);
    const log2 = await api(amb.base, token, "GET", `/relationship/person/${alvo.id}/log`);
    assert.equal(log2.json[0].acao, "reativou cliente");
    assert.equal((await api(amb.base, token, "PUT", "/relationship/person/1/inactive", { motivo: "x" })).status, 403);
  });
});
