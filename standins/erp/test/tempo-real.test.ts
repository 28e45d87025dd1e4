import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { io, type Socket } from "socket.io-client";
import { assinarJwt } from "../src/autenticacao.ts";
import { api, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
const abertos: Socket[] = [];
before(async () => {
  amb = await subirErp();
});
after(async () => {
  for (const s of abertos) s.close();
  await amb.fechar();
});

function conectar(token: string): Socket {
  const s = io(amb.base, { auth: { token }, transports: ["websocket", "polling"], reconnection: false, forceNew: true });
  abertos.push(s);
  return s;
}
const evento = <T = any>(s: Socket, nome: string, ms = 5000) =>
  new Promise<T>((resolve, reject) => {
    const t = setTimeout(() => reject(new Error(`sem ${nome} em ${ms} ms`)), ms);
    s.once(nome, (v: T) => {
      clearTimeout(t);
      resolve(v);
    });
  });

describe("canal de tempo real", () => {
  it("com o token do operador conecta e recebe pdv_sync depois de uma mudança de dados", async () => {
    const s = conectar(await tokenDe(amb.base, "operador@zelvio.demo", "caixa123"));
    await evento(s, "connect");
    const chegou = evento(s, "pdv_sync");
    const r = await fetch(`${amb.base}/admin/produto/3/preco`, { method: "POST", body: JSON.stringify({ valor: "9.99" }) });
    assert.equal(r.status, 200);
    const p = await chegou;
    assert.equal(p.dados, true);
    assert.equal(p.tabela, "produtos_preco_venda");
    assert.equal(typeof p.em, "string");
  });

  it("uma imagem nova avisa com imagem: true", async () => {
    const s = conectar(await tokenDe(amb.base, "operador@zelvio.demo", "caixa123"));
    await evento(s, "connect");
    const chegou = evento(s, "pdv_sync");
    await fetch(`${amb.base}/admin/produto/4/imagem`, { method: "POST" });
    assert.equal((await chegou).imagem, true);
  });

  it("recusa token inválido, expirado ou ausente com connect_error", async () => {
    const vencido = assinarJwt({ usuario_id: 3, empresa: [{ empresa_id: 1 }], exp: Math.floor(Date.now() / 1000) - 5 }, amb.erp.segredoJwt);
    for (const token of ["xxx.yyy.zzz", vencido, ""]) {
      const e = await evento<Error>(conectar(token), "connect_error");
      assert.match(e.message, /Token/);
    }
  });

  it("notificacao_nova chega só ao usuário destinatário", async () => {
    const op = conectar(await tokenDe(amb.base, "operador@zelvio.demo", "caixa123"));
    const sup = conectar(await tokenDe(amb.base, "supervisor@zelvio.demo", "super123"));
    await Promise.all([evento(op, "connect"), evento(sup, "connect")]);
    let supRecebeu = false;
    sup.on("notificacao_nova", () => (supRecebeu = true));
    const chegou = evento(op, "notificacao_nova");
    const r = await fetch(`${amb.base}/admin/notificacao`, { method: "POST", body: JSON.stringify({ login: "operador@zelvio.demo", assunto: "Teste", mensagem: "olá" }) });
    assert.equal(r.status, 201);
    const n = await chegou;
    assert.equal(n.assunto, "Teste");
    await new Promise((ok) => setTimeout(ok, 200));
    assert.equal(supRecebeu, false);
  });

  it("liberacao_respondida chega quando o gerente responde o pedido", async () => {
    const token = await tokenDe(amb.base, "operador@zelvio.demo", "caixa123");
    const s = conectar(token);
    await evento(s, "connect");
    const pedido = await api(amb.base, token, "POST", "/auth/permission", { pdv_uuid: "1b7c3a44-0c7e-4a4f-9d7e-0d3c2b1a0f00", alvo: { permissao: "desconto", motivo: "10%" } });
    assert.equal(pedido.status, 201);
    const chegou = evento(s, "liberacao_respondida");
    const resp = await fetch(`${amb.base}/admin/liberacao/${pedido.json.id}/responder`, { method: "POST", body: JSON.stringify({ status: "autorizado", autorizador_id: 2 }) });
    assert.equal(resp.status, 200);
    assert.deepEqual(await chegou, { id: pedido.json.id, status: "autorizado" });
    const consulta = await api(amb.base, token, "GET", `/auth/permission/${pedido.json.id}`);
    assert.equal(consulta.json.status, "autorizado");
    assert.equal(consulta.json.autorizador_id, 2);
    assert.equal(consulta.json.n_autorizador, "RICARDO");
  });
});
