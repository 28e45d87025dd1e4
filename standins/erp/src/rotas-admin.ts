// Routes that play the back office's part in tests and in the demo: releasing a
// terminal, sending a notification, answering a release request, changing data.
import { ErroHttp } from "./autenticacao.ts";
import { agoraIso, agoraLocal, gravarConfig } from "./banco.ts";
import { imagemDeProduto } from "./demo.ts";
import type { Erp } from "./erp.ts";
import { gravarArquivo, liberacaoJson } from "./rotas-negocio.ts";

const STATUS_VALIDOS = ["A", "P", "C", "LC", "ST"];

export function registrarRotasAdmin(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;

  const pdvOuErro = (token: string) => {
    const pdv = erp.pdvPorToken(token);
    if (!pdv) throw new ErroHttp(404, "PDV não encontrado.");
    return pdv;
  };

  const mudarStatus = (token: string, status: string) => {
    if (!STATUS_VALIDOS.includes(status)) throw new ErroHttp(400, `Status inválido (use ${STATUS_VALIDOS.join(", ")}).`);
    const pdv = pdvOuErro(token);
    db.prepare("UPDATE pdv SET status = ?, dataatualizacao = ? WHERE id = ?").run(status, agoraLocal(), pdv.id);
    setImmediate(() => erp.emitirSync(pdv.empresa_id, { dados: true, tabela: "pdv" }));
    return { json: { ok: true, id: pdv.id, status } };
  };

  r.post("/admin/pdv/:token/liberar", (p) => mudarStatus(p.params.token, "A"));
  r.post("/admin/pdv/:token/status", (p) => mudarStatus(p.params.token, String(p.json<any>().status ?? "")));
  r.get("/admin/pdv", () => ({
    json: db.prepare("SELECT id, empresa_id, apelido, token, status, versao FROM pdv ORDER BY id").all(),
  }));
  r.post("/admin/pdv-novo-status", (p) => {
    const status = String(p.json<any>().status ?? "");
    if (!["A", "P"].includes(status)) throw new ErroHttp(400, "Use A ou P.");
    gravarConfig(db, "status_pdv_novo", status);
    return { json: { ok: true, status } };
  });

  r.post("/admin/notificacao", (p) => {
    const b = p.json<Record<string, any>>();
    let usuarioId = Number(b.usuario_id);
    if (!usuarioId && typeof b.login === "string")
      usuarioId = db.prepare("SELECT id FROM usuarios WHERE lower(usuario) = lower(?)").pluck().get(b.login) as number;
    if (!usuarioId || !db.prepare("SELECT 1 FROM usuarios WHERE id = ?").get(usuarioId))
      throw new ErroHttp(400, "Informe usuario_id ou login de um usuário existente.");
    const empresa = db.prepare("SELECT id, schema_info_id, grupo FROM empresa ORDER BY id").get() as any;
    const ins = db
      .prepare(
        `INSERT INTO notificacoes (usuario_id, empresa_id, schema_info_id, tipo, grupo, n_grupo, assunto, mensagem, dados, datacriacao)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(
        usuarioId,
        b.empresa_id ?? empresa?.id ?? null,
        b.schema_info_id ?? empresa?.schema_info_id ?? null,
        b.tipo ?? "aviso",
        b.grupo ?? empresa?.grupo ?? "GRP2",
        b.n_grupo ?? "Zelvio GO",
        b.assunto ?? null,
        b.mensagem ?? null,
        b.dados ? JSON.stringify(b.dados) : null,
        agoraIso(),
      );
    const id = Number(ins.lastInsertRowid);
    const n = db.prepare("SELECT * FROM notificacoes WHERE id = ?").get(id) as any;
    const payload = { id, tipo: n.tipo, grupo: n.grupo, assunto: n.assunto, mensagem: n.mensagem, datacriacao: n.datacriacao };
    erp.io.to(`usuario:${usuarioId}`).emit("notificacao_nova", payload);
    return { status: 201, json: payload };
  });

  r.post("/admin/liberacao/:id/responder", (p) => {
    const l = db.prepare("SELECT * FROM liberacoes_pedidas WHERE id = ?").get(Number(p.params.id)) as any;
    if (!l) throw new ErroHttp(404, "Pedido de liberação não encontrado.");
    const b = p.json<Record<string, any>>();
    const status = String(b.status ?? "");
    if (!["autorizado", "negado"].includes(status)) throw new ErroHttp(400, "Use status autorizado ou negado.");
    if (l.status !== "pendente") throw new ErroHttp(409, `Pedido já está ${l.status}.`);
    const aut = b.autorizador_id
      ? (db.prepare("SELECT id, coalesce(apelido, nome_completo, usuario) AS nome FROM usuarios WHERE id = ?").get(Number(b.autorizador_id)) as any)
      : null;
    const protocolo = status === "autorizado" ? `LIB-${l.id}-${Date.now().toString(36)}` : null;
    db.prepare("UPDATE liberacoes_pedidas SET status = ?, autorizador_id = ?, n_autorizador = ?, protocolo = ? WHERE id = ?").run(
      status,
      aut?.id ?? null,
      aut?.nome ?? b.n_autorizador ?? null,
      protocolo,
      l.id,
    );
    const atual = liberacaoJson(db.prepare("SELECT * FROM liberacoes_pedidas WHERE id = ?").get(l.id));
    erp.io.to(`usuario:${l.usuario_id}`).emit("liberacao_respondida", { id: l.id, status });
    return { json: atual };
  });

  r.post("/admin/produto/:id/preco", (p) => {
    const b = p.json<Record<string, any>>();
    const valor = String(b.valor ?? "");
    if (!/^\d+(\.\d{1,7})?$/.test(valor)) throw new ErroHttp(400, "valor deve ser um decimal positivo.");
    const produto = Number(p.params.id);
    const tabela = b.tabela_id == null ? null : Number(b.tabela_id);
    const res = db
      .prepare(
        `UPDATE produtos_preco_venda SET valor = ?, dataatualizacao = ? WHERE produto_id = ? AND (? IS NULL OR tabela_id = ?)`,
      )
      .run(valor, agoraLocal(), produto, tabela, tabela);
    if (res.changes === 0) throw new ErroHttp(404, "Produto ou tabela sem preço.");
    setImmediate(() => erp.emitirSync(null, { dados: true, tabela: "produtos_preco_venda" }));
    return { json: { ok: true, alterados: res.changes } };
  });

  r.post("/admin/produto/:id/imagem", (p) => {
    const produto = Number(p.params.id);
    if (!db.prepare("SELECT 1 FROM produtos WHERE id = ?").get(produto)) throw new ErroHttp(404, "Produto não encontrado.");
    const seq = ((db.prepare("SELECT max(sequencia) FROM produtos_imagem WHERE produto_id = ?").pluck().get(produto) as number) ?? 0) + 1;
    const nome = `produto-${produto}-${seq}.png`;
    const arq = gravarArquivo(erp, nome, "image/png", imagemDeProduto(produto + seq), "images");
    db.prepare(
      `INSERT INTO produtos_imagem (produto_id, arquivo_id, filename, sequencia, url, ativo, datacriacao) VALUES (?, ?, ?, ?, ?, 1, ?)`,
    ).run(produto, arq, nome, seq, `/arquivos/${arq}`, agoraLocal());
    setImmediate(() => erp.emitirSync(null, { imagem: true }));
    return { status: 201, json: { ok: true, arquivo_id: arq, filename: nome, sequencia: seq } };
  });

  r.post("/admin/sync", (p) => {
    const b = p.json<Record<string, any>>();
    erp.emitirSync(b.empresa_id == null ? null : Number(b.empresa_id), {
      dados: b.dados !== false,
      ...(b.imagem ? { imagem: true } : {}),
    });
    return { json: { ok: true } };
  });

  r.get("/admin/documentos", (p) => {
    const tipo = p.query.get("tipo");
    const linhas = db
      .prepare("SELECT pdv_uuid, tipo, pdv_id, usuario_id, registro_id, versoes, recebido_em, json FROM documentos_recebidos WHERE (? IS NULL OR tipo = ?) ORDER BY recebido_em")
      .all(tipo, tipo) as any[];
    return { json: linhas.map((l) => ({ ...l, json: JSON.parse(l.json) })) };
  });

  r.get("/admin/estado", () => {
    const conta = (t: string) => db.prepare(`SELECT count(*) FROM "${t}"`).pluck().get();
    return {
      json: {
        produtos: conta("produtos"),
        pessoas: conta("pessoas"),
        vendas: conta("vendas"),
        financeiro_caixa: conta("financeiro_caixa"),
        documentos_recebidos: conta("documentos_recebidos"),
        logs_recebidos: conta("logs_recebidos"),
        conexoes_tempo_real: erp.io.engine.clientsCount,
      },
    };
  });
}
