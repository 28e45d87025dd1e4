import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { subirErp, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let pasta: string;
let artefato: string;
let pub: string;

before(async () => {
  pasta = mkdtempSync(join(tmpdir(), "erp-feed-"));
  pub = join(pasta, "feed.pub");
  const sec = join(pasta, "feed.key");
  execFileSync("minisign", ["-G", "-W", "-p", pub, "-s", sec], { stdio: "ignore" });
  artefato = join(pasta, "zelvio-go-beta_1.26.900-beta.9.tar.gz");
  writeFileSync(artefato, Buffer.from("conteudo do pacote de atualizacao " + "x".repeat(4096)));
  amb = await subirErp({
    demo: false,
    atualizacao: { artefato, chaveSecreta: sec, versao: "1.26.900-beta.9", notas: "Correções no fechamento de caixa." },
  });
});
after(async () => {
  await amb.fechar();
  rmSync(pasta, { recursive: true, force: true });
});

function verificar(arquivo: string, assinaturaTexto: string): number {
  const sig = join(pasta, "verificar.minisig");
  writeFileSync(sig, assinaturaTexto);
  return spawnSync("minisign", ["-V", "-q", "-p", pub, "-m", arquivo, "-x", sig]).status ?? -1;
}

describe("feed de atualização", () => {
  it("publica o manifesto com a assinatura que o minisign confere", async () => {
    const r = await fetch(`${amb.base}/beta/latest.json`);
    assert.equal(r.status, 200);
    const m = (await r.json()) as any;
    assert.equal(m.version, "1.26.900-beta.9");
    assert.equal(m.notes, "Correções no fechamento de caixa.");
    assert.match(m.pub_date, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$/);
    const p = m.platforms["darwin-aarch64"];
    assert.ok(p && m.platforms["linux-x86_64"]);
    const texto = Buffer.from(p.signature, "base64").toString("utf8");
    assert.match(texto, /^untrusted comment: /);
    // The artefact downloaded from the manifest's URL verifies against the public key.
    const baixado = join(pasta, "baixado.tar.gz");
    writeFileSync(baixado, Buffer.from(await (await fetch(p.url)).arrayBuffer()));
    assert.equal(verificar(baixado, texto), 0);
    // A changed artefact does not.
    writeFileSync(baixado, Buffer.concat([readFileSync(artefato), Buffer.from("!")]));
    assert.notEqual(verificar(baixado, texto), 0);
  });

  it("não entrega arquivos fora do feed", async () => {
    for (const nome of ["..%2F..%2Fetc%2Fpasswd", "feed.key", ".hidden"]) {
      const r = await fetch(`${amb.base}/beta/${nome}`);
      assert.equal(r.status, 404, nome);
    }
  });
});

describe("feed vazio", () => {
  it("sem versão publicada responde 204", async () => {
    const outro = await subirErp({ demo: false });
    try {
      assert.equal((await fetch(`${outro.base}/beta/latest.json`)).status, 204);
    } finally {
      await outro.fechar();
    }
  });
});
