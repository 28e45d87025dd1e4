import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { promisify } from "node:util";
import { ErroHttp } from "./autenticacao.ts";
import type { Erp, OpcoesAtualizacao } from "./erp.ts";

const exec = promisify(execFile);

export const PLATAFORMAS_PADRAO = ["darwin-aarch64", "linux-x86_64"];

/** Signs a file with minisign; answers the signature file's text. */
export async function assinarComMinisign(chaveSecreta: string, arquivo: string, comentario?: string): Promise<string> {
  const pasta = mkdtempSync(join(tmpdir(), "erp-minisign-"));
  try {
    const assinatura = join(pasta, "arquivo.minisig");
    const args = ["-S", "-s", chaveSecreta, "-m", arquivo, "-x", assinatura];
    if (comentario) args.push("-t", comentario);
    // An encrypted key would wait for a password: give it an empty stdin so it fails at once.
    const filho = exec("minisign", args, { timeout: 30_000 });
    filho.child.stdin?.end();
    await filho;
    return readFileSync(assinatura, "utf8");
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
}

/** Builds the updater manifest for one artefact signed at start. */
export async function montarManifesto(base: string, op: OpcoesAtualizacao): Promise<unknown> {
  if (!op.artefato || !op.chaveSecreta || !op.versao)
    throw new Error("atualização: informe artefato, chave secreta e versão");
  const texto = await assinarComMinisign(op.chaveSecreta, op.artefato, `versao ${op.versao}`);
  const url = `${base}/beta/${encodeURIComponent(basename(op.artefato))}`;
  const platforms: Record<string, { signature: string; url: string }> = {};
  for (const p of op.plataformas ?? PLATAFORMAS_PADRAO)
    platforms[p] = { signature: Buffer.from(texto, "utf8").toString("base64"), url };
  return {
    version: op.versao,
    notes: op.notas ?? `Versão ${op.versao}`,
    pub_date: new Date().toISOString().replace(/\.\d{3}Z$/, "Z"),
    platforms,
  };
}

export async function prepararAtualizacao(erp: Erp): Promise<void> {
  const op = erp.opcoes.atualizacao;
  if (op?.artefato) erp.manifesto = await montarManifesto(erp.baseUrl, op);
}

/** Files the feed may hand out: only those in the feed folder or the published artefact. */
function arquivoDoFeed(op: OpcoesAtualizacao | undefined, nome: string): string | null {
  if (!/^[\w.\-]+$/.test(nome) || nome.startsWith(".")) return null;
  if (op?.artefato && basename(op.artefato) === nome) return resolve(op.artefato);
  if (op?.pasta) {
    const c = join(resolve(op.pasta), nome);
    if (existsSync(c)) return c;
  }
  return null;
}

export function registrarRotasAtualizacao(erp: Erp): void {
  erp.rotas.get("/beta/latest.json", () => {
    const op = erp.opcoes.atualizacao;
    if (erp.manifesto) return { json: erp.manifesto, cabecalhos: { "Cache-Control": "no-store" } };
    if (op?.pasta && existsSync(join(op.pasta, "latest.json")))
      return {
        tipo: "application/json",
        corpo: readFileSync(join(op.pasta, "latest.json")),
        cabecalhos: { "Cache-Control": "no-store" },
      };
    // No published version: the updater reads 204 as "nothing new".
    return { status: 204 };
  });
  erp.rotas.get("/beta/:arquivo", (p) => {
    const c = arquivoDoFeed(erp.opcoes.atualizacao, p.params.arquivo);
    if (!c) throw new ErroHttp(404, "Arquivo de atualização não encontrado.");
    return { tipo: "application/octet-stream", corpo: readFileSync(c) };
  });
}
