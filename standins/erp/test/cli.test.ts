import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { describe, it } from "node:test";
import { CANAL, CHAVE } from "./apoio.ts";

describe("linha de comando", () => {
  it("imprime a URL base, atende e para com SIGTERM", async () => {
    const pasta = mkdtempSync(join(tmpdir(), "erp-cli-"));
    try {
      const impl = join(pasta, "implantacao.json");
      writeFileSync(impl, JSON.stringify({ api_url: "", tempo_real_url: "", atualizacao_url: "", atualizacao_chave_publica: "", chave_assinatura: CHAVE, token_canal: CANAL, senha_suporte_sha256: "", chave_mestra: "" }));
      const filho = spawn(process.execPath, ["--import", "tsx", "src/main.ts", "--porta", "0", "--implantacao", impl, "--dados", join(pasta, "dados"), "--demo", "--produtos", "30", "--clientes", "5", "--silencioso"], { stdio: ["ignore", "pipe", "inherit"] });
      const linha = await new Promise<string>((resolve, reject) => {
        createInterface({ input: filho.stdout! }).once("line", resolve);
        filho.once("exit", (c) => reject(new Error(`saiu com ${c}`)));
      });
      assert.match(linha, /^ERP http:\/\/127\.0\.0\.1:\d+$/);
      const base = linha.slice(4);
      const estado = (await (await fetch(`${base}/admin/estado`)).json()) as any;
      assert.equal(estado.produtos, 30);
      const saida = new Promise<number | null>((resolve) => filho.once("exit", (c) => resolve(c)));
      filho.kill("SIGTERM");
      assert.equal(await saida, 0);
    } finally {
      rmSync(pasta, { recursive: true, force: true });
    }
  });

  it("recusa uma implantação sem chave de assinatura válida", async () => {
    const pasta = mkdtempSync(join(tmpdir(), "erp-cli-"));
    try {
      const impl = join(pasta, "implantacao.json");
      writeFileSync(impl, JSON.stringify({ chave_assinatura: "curta", token_canal: CANAL }));
      const filho = spawn(process.execPath, ["--import", "tsx", "src/main.ts", "--porta", "0", "--implantacao", impl, "--dados", join(pasta, "d")], { stdio: "ignore" });
      assert.equal(await new Promise((r) => filho.once("exit", r)), 1);
    } finally {
      rmSync(pasta, { recursive: true, force: true });
    }
  });
});
