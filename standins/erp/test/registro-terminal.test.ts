import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { LIMITE_LOG } from "../src/rotas-terminal.ts";
import { TOKEN_PDV, api, passaporte, subirErp, tokenDe, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let token: string;
before(async () => {
  amb = await subirErp();
  token = await tokenDe(amb.base, "admin@zelvio.demo", "admin123");
});
after(() => amb.fechar());

const ler = async (id: number) => (await api(amb.base, token, "GET", `/general/pdv/${id}`)).json;
const salvar = (id: number, corpo: object) => api(amb.base, token, "PUT", `/general/pdv/${id}`, corpo);

describe("terminal record: read and save", () => {
  it("reads the record with its tables, documents and TEF registration", async () => {
    const r = await ler(1);
    assert.equal(r.apelido, "CAIXA 01");
    assert.equal(r.layout, "pdv");
    assert.deepEqual(r.tef, { id: 1, status: "ativo", codigoPDV: "001", codigoAssinaturaTerminal: "T0010001", contaPix: [1, 2] });
    assert.ok(r.tabelas.some((t: any) => t.tabela_id === 1 && t.permissao === true));
    assert.ok(r.documentos.some((d: any) => d.modelo_documento_id === 3 && d.ativo === true));
  });

  it("lists the company's TEF registrations with whether each is bound", async () => {
    const l = (await api(amb.base, token, "GET", "/general/tef/1")).json as any[];
    assert.deepEqual(
      l.map((t) => [t.id, t.status, t.ligado, t.pdv_id]),
      [
        [1, "ativo", true, 1],
        [2, "pendente", false, null],
        [3, "ativo", false, null],
      ],
    );
    assert.deepEqual((await api(amb.base, token, "GET", "/general/tef/2")).json, []);
  });

  it("a save switching the TEF binds the new registration, frees the old one and stores its status", async () => {
    const r = await ler(1);
    const s = await salvar(1, { ...r, layout: "balcao", tef_id: 3, tef: { id: 3, contaPix: [2, 1] } });
    assert.equal(s.status, 200, JSON.stringify(s.json));
    const depois = await ler(1);
    assert.equal(depois.layout, "balcao");
    assert.equal(depois.tef_id, 3);
    assert.deepEqual(depois.tef, { id: 3, status: "ativo", contaPix: [2, 1] });
    const l = (await api(amb.base, token, "GET", "/general/tef/1")).json as any[];
    assert.deepEqual(l.filter((t) => t.ligado).map((t) => [t.id, t.pdv_id]), [[3, 1]]);
    // back as it was, keeping the other keys of the registration
    assert.equal((await salvar(1, { ...depois, layout: "pdv", tef: { id: 1, contaPix: [1, 2] } })).status, 200);
    assert.deepEqual((await ler(1)).tef, { id: 1, status: "ativo", contaPix: [1, 2] });
  });

  it("no TEF unbinds it", async () => {
    const r = await ler(1);
    assert.equal((await salvar(1, { ...r, tef: null })).status, 200);
    const depois = await ler(1);
    assert.equal(depois.tef_id, null);
    assert.equal(depois.tef, null);
    assert.equal((await salvar(1, { ...depois, tef: { id: 1, contaPix: [1] } })).status, 200);
  });

  const recusas: Array<[string, number, (r: any) => object, number, RegExp]> = [
    ["a blank alias", 1, (r) => ({ ...r, apelido: " " }), 400, /Informe o apelido do PDV/],
    ["missing references", 1, (r) => ({ ...r, canal_venda_id: 0, conta_corrente_id: null }), 400, /^Campos obrigatórios: Canal de Venda, Conta Corrente$/],
    ["a TEF without Pix accounts", 1, (r) => ({ ...r, tef: { id: 1, contaPix: [] } }), 400, /^Campos obrigatórios: Contas pix$/],
    ["an unknown Pix account", 1, (r) => ({ ...r, tef: { id: 1, contaPix: [99] } }), 400, /Conta pix 99/],
    ["a TEF bound to another terminal", 2, (r) => ({ ...r, tef: { id: 1, contaPix: [1] } }), 409, /já está ligado a outro PDV/],
    ["a wholesale condition without table", 1, (r) => ({ ...r, tipo_acima_de: "Q", acima_de: 5, tabela_acima_de: null }), 400, /quantidade\/valor/],
  ];
  for (const [nome, id, mudar, status, texto] of recusas)
    it(`refuses ${nome}`, async () => {
      const s = await salvar(id, mudar(await ler(id)));
      assert.equal(s.status, status, JSON.stringify(s.json));
      assert.match(s.json.error ?? s.json.msg, texto);
    });
});

describe("logs sent to support", () => {
  const caminho = `/general/pdv/${TOKEN_PDV}/log`;
  // a zip's local header is enough for the stand-in, which only stores the file
  const zip = Buffer.concat([Buffer.from([0x50, 0x4b, 0x03, 0x04]), Buffer.from("2026-03-10/geral.log conteudo")]);
  const md5 = (b: Buffer) => createHash("md5").update(b).digest("hex");

  function enviar(arquivo: Buffer, campos: Record<string, string>) {
    const f = new FormData();
    f.append("arquivo", new Blob([new Uint8Array(arquivo)], { type: "application/zip" }), "logs-2026-03-10.zip");
    for (const [k, v] of Object.entries(campos)) f.append(k, v);
    return fetch(amb.base + caminho, { method: "POST", headers: { Authorization: passaporte("POST", caminho, "") }, body: f });
  }
  const campos = (m: Record<string, string> = {}) => ({
    md5: md5(zip),
    data_log: "2026-03-10T00:00:00-03:00",
    versao_pdv: "v1.26.08.18",
    usuario_id: "1",
    dados: JSON.stringify({ pasta: "2026-03-10", arquivos: 1 }),
    ...m,
  });

  it("stores the zip and answers the ticket number", async () => {
    const r = await enviar(zip, campos());
    assert.equal(r.status, 201);
    const j = (await r.json()) as any;
    assert.ok(j.id > 0);
    const guardado = readFileSync(join(amb.pasta, "dados", "logs-recebidos", "1", `2026-03-10-${md5(zip)}.zip`));
    assert.equal(md5(guardado), md5(zip));
    const segundo = (await (await enviar(zip, campos())).json()) as any;
    assert.ok(segundo.id > j.id);
  });

  const recusas: Array<[string, () => Promise<Response>, number]> = [
    ["an MD5 that does not match", () => enviar(zip, campos({ md5: md5(Buffer.from("outro")) })), 400],
    ["a data_log without offset", () => enviar(zip, campos({ data_log: "2026-03-10T00:00:00" })), 400],
    ["a file that is not a zip", () => enviar(Buffer.from("texto"), campos({ md5: md5(Buffer.from("texto")) })), 400],
    ["a zip over 10 MiB", () => enviar(Buffer.alloc(LIMITE_LOG + 1, 0x50), campos()), 413],
  ];
  for (const [nome, fn, status] of recusas)
    it(`refuses ${nome}`, async () => {
      assert.equal((await fn()).status, status);
    });
});
