import { createHash } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import busboy from "busboy";
import { ErroHttp } from "./autenticacao.ts";
import { agoraIso, agoraLocal, gravarConfig } from "./banco.ts";
import { receberEnvelope } from "./documentos.ts";
import { adiantarProximoLote, confirmarLote, confirmarLoteImagens, proximoLote, proximoLoteImagens } from "./download.ts";
import { aplicarValesDaVenda } from "./rotas/devolucao.ts";
import { faturarPecasDaVenda } from "./rotas/condicional-dados.ts";
import type { Erp } from "./erp.ts";
import type { Pedido } from "./http.ts";
import { fullDdl } from "./schema.ts";

export const LIMITE_LOG = 10 * 1024 * 1024;

export interface ParteMultipart {
  campos: Record<string, string>;
  arquivos: Record<string, { nome: string; tipo: string; dados: Buffer }>;
}

export function lerMultipart(p: Pedido, limiteArquivo: number): Promise<ParteMultipart> {
  const tipo = p.cabecalho("content-type") ?? "";
  if (!tipo.toLowerCase().startsWith("multipart/form-data"))
    return Promise.reject(new ErroHttp(400, "Esperado corpo multipart/form-data."));
  return new Promise((resolve, reject) => {
    const saida: ParteMultipart = { campos: {}, arquivos: {} };
    let bb: busboy.Busboy;
    try {
      bb = busboy({ headers: p.req.headers, limits: { fileSize: limiteArquivo + 1, files: 4, fields: 32 } });
    } catch (e) {
      reject(new ErroHttp(400, `Multipart inválido: ${(e as Error).message}`));
      return;
    }
    bb.on("field", (nome, valor) => (saida.campos[nome] = valor));
    bb.on("file", (nome, stream, info) => {
      const partes: Buffer[] = [];
      stream.on("data", (c: Buffer) => partes.push(c));
      stream.on("end", () => {
        saida.arquivos[nome] = { nome: info.filename ?? "", tipo: info.mimeType, dados: Buffer.concat(partes) };
      });
    });
    bb.on("error", (e) => reject(new ErroHttp(400, `Multipart inválido: ${(e as Error).message}`)));
    bb.on("close", () => resolve(saida));
    bb.end(p.corpo);
  });
}

export function registrarRotasTerminal(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;

  r.get("/general/pdv/table/full-ddl", (p) => {
    erp.verificarTerminal(p);
    return { json: fullDdl() };
  });

  const download = (fluxo: "dados" | "acesso") => async (p: Pedido) => {
    const pdv = erp.exigirTerminal(p, p.params.token);
    const lote = await proximoLote(db, pdv.id, fluxo);
    if (!lote) return { status: 204 };
    if (fluxo === "dados") {
      gravarConfig(db, `ultimo_download:${pdv.id}`, agoraLocal());
      // The terminal downloads until nothing is new: the following batch is built while
      // it applies this one.
      setImmediate(() => {
        try {
          adiantarProximoLote(db, pdv.id, fluxo);
        } catch {
          // built on request instead
        }
      });
    }
    return {
      status: 200,
      corpo: lote.gz,
      tipo: "application/gzip",
      cabecalhos: { "X-Pdv-Registros": String(lote.registros), "X-Pdv-Protocolo": lote.protocolo },
    };
  };
  const confirmar = (fluxo: "dados" | "acesso") => (p: Pedido) => {
    const pdv = erp.exigirTerminal(p, p.params.token);
    // A stream cut into several batches needs no signal: the terminal downloads until
    // the answer is 204.
    const c = confirmarLote(db, pdv.id, fluxo);
    return { json: { ok: true, confirmado: c.confirmado, ha_mais: c.haMais } };
  };
  r.get("/general/pdv/:token/download", download("dados"));
  r.put("/general/pdv/:token/confirm-download", confirmar("dados"));
  r.get("/general/pdv/:token/download-acesso", download("acesso"));
  r.put("/general/pdv/:token/confirm-download-acesso", confirmar("acesso"));

  r.get("/general/pdv/:token/download-img", (p) => {
    const pdv = erp.exigirTerminal(p, p.params.token);
    const lote = proximoLoteImagens(db, pdv.id, erp.baseUrl);
    if (!lote) return { status: 204 };
    return { json: lote };
  });
  r.put("/general/pdv/:token/confirm-download-img", (p) => {
    const pdv = erp.exigirTerminal(p, p.params.token);
    return { json: { ok: true, confirmado: confirmarLoteImagens(db, pdv.id) } };
  });

  r.post("/general/pdv/:token/upload/v2", (p) => {
    const pdv = erp.exigirTerminal(p, p.params.token);
    const corpo = p.json<Record<string, any>>();
    const res = receberEnvelope(db, pdv, corpo);
    if (res.tipo === "venda" && !res.repetido && res.id !== null) {
      aplicarValesDaVenda(db, res.id, corpo.venda);
      faturarPecasDaVenda(db, res.id);
    }
    if (res.mudouDados) setImmediate(() => erp.emitirSync(pdv.empresa_id, { dados: true, tabela: "financeiro_caixa" }));
    return { status: res.repetido ? 200 : 201, json: res };
  });

  r.put("/general/pdv/:token/version", (p) => {
    const pdv = erp.exigirTerminal(p, p.params.token);
    const { versao } = p.json<{ versao?: unknown }>();
    if (typeof versao !== "string" || !versao.trim() || versao.length > 64)
      throw new ErroHttp(400, "Informe a versão (texto de até 64 caracteres).");
    db.prepare("UPDATE pdv SET versao = ?, dataatualizacao = ? WHERE id = ?").run(versao.trim(), agoraLocal(), pdv.id);
    return { json: { ok: true, versao: versao.trim() } };
  });

  r.post("/general/pdv/:token/log", async (p) => {
    const pdv = erp.exigirTerminal(p, p.params.token);
    const m = await lerMultipart(p, LIMITE_LOG);
    const arq = m.arquivos.arquivo;
    if (!arq) throw new ErroHttp(400, "Falta a parte arquivo (o zip dos logs).");
    if (arq.dados.length > LIMITE_LOG) throw new ErroHttp(413, "O zip passa de 10 MB — o servidor não aceita.");
    if (arq.dados.length < 4 || arq.dados.readUInt32LE(0) !== 0x04034b50)
      throw new ErroHttp(400, "A parte arquivo não é um zip.");
    const md5 = createHash("md5").update(arq.dados).digest("hex");
    if ((m.campos.md5 ?? "").trim().toLowerCase() !== md5)
      throw new ErroHttp(400, "MD5 não confere com o arquivo recebido.");
    const dataLog = m.campos.data_log ?? "";
    if (!/^\d{4}-\d{2}-\d{2}T00:00:00[+-]\d{2}:\d{2}$/.test(dataLog))
      throw new ErroHttp(400, "data_log inválida (esperado AAAA-MM-DDT00:00:00±HH:MM).");
    let dados: unknown = null;
    if (m.campos.dados) {
      try {
        dados = JSON.parse(m.campos.dados);
      } catch {
        throw new ErroHttp(400, "O campo dados não é um JSON válido.");
      }
    }
    const usuario = m.campos.usuario_id ? Number(m.campos.usuario_id) : null;
    if (usuario !== null && !Number.isInteger(usuario)) throw new ErroHttp(400, "usuario_id inválido.");
    const pasta = join(erp.opcoes.dados, "logs-recebidos", String(pdv.id));
    mkdirSync(pasta, { recursive: true });
    // The stored name is ours; the client's file name is only recorded.
    const nome = `${dataLog.slice(0, 10)}-${md5}.zip`;
    writeFileSync(join(pasta, nome), arq.dados);
    const r2 = db
      .prepare(
        `INSERT INTO logs_recebidos (pdv_id, arquivo, md5, bytes, data_log, versao_pdv, usuario_id, dados, recebido_em)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(pdv.id, nome, md5, arq.dados.length, dataLog, m.campos.versao_pdv ?? null, usuario, dados === null ? null : JSON.stringify(dados), agoraIso());
    return { status: 201, json: { id: Number(r2.lastInsertRowid), md5, bytes: arq.dados.length } };
  });

  r.get("/platform/company/:id/logo", (p) => {
    erp.verificarTerminal(p);
    const e = db.prepare("SELECT logo_arquivo_id FROM empresa WHERE id = ?").get(Number(p.params.id)) as
      | { logo_arquivo_id: number | null }
      | undefined;
    if (!e) throw new ErroHttp(404, "Empresa não encontrada.");
    const url = e.logo_arquivo_id ? `${erp.baseUrl}/arquivos/${e.logo_arquivo_id}` : null;
    return { json: { logo_url: url, arquivo_id: e.logo_arquivo_id ?? null } };
  });
}
