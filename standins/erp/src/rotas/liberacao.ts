// Supervisor releases judged by the ERP: credentials checked here for guarded routes and
// server rules (answering protocols), the guard those routes call, and the manager's
// page that answers requests sent over the network.
import { createHash, randomBytes } from "node:crypto";
import { ErroHttp } from "../autenticacao.ts";
import { agoraIso } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";
import type { Pedido } from "../http.ts";
import { liberacaoJson } from "../rotas-negocio.ts";

const DEZ_MINUTOS = 10 * 60 * 1000;
const md5 = (t: string) => createHash("md5").update(t, "utf8").digest("hex");

/** Lower-case method and path without query or trailing slashes. */
const caminhoLimpo = (c: string) => c.split("?")[0].replace(/\/+$/, "") || "/";

const escapar = (s: unknown) =>
  String(s ?? "").replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);

/** The guarded routes and server rules of the demo store (kept beside the stand-in's own tables). */
function prepararTabelas(erp: Erp): void {
  erp.db.exec(`
    CREATE TABLE IF NOT EXISTS protocolos_liberacao (
      protocolo TEXT PRIMARY KEY, empresa_id INTEGER NOT NULL, usuario_id INTEGER, autorizador_id INTEGER,
      alvo TEXT NOT NULL, expira_em TEXT NOT NULL, datacriacao TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS rotas_guardadas (
      metodo TEXT NOT NULL, url TEXT NOT NULL, descricao TEXT NOT NULL, niveis_livres TEXT NOT NULL, PRIMARY KEY (metodo, url));
    CREATE TABLE IF NOT EXISTS regras_liberacao (codigo TEXT PRIMARY KEY, descricao TEXT NOT NULL);
  `);
  // Salespeople (level 4) need a supervisor to inactivate a customer; other levels do not.
  erp.db
    .prepare("INSERT OR IGNORE INTO rotas_guardadas (metodo, url, descricao, niveis_livres) VALUES (?, ?, ?, ?)")
    .run("put", "/relationship/person/:id/inactive", "Inativar cliente exige liberação do supervisor", "[1,2,3]");
  const regra = erp.db.prepare("INSERT OR IGNORE INTO regras_liberacao (codigo, descricao) VALUES (?, ?)");
  regra.run("condicional_acima_limite", "Condicional acima do limite da ficha do cliente");
  regra.run("condicional_com_atraso", "Condicional para cliente com condicional em atraso");
}

type Autorizador = { id: number; nome: string; nivel_id: number | null };

/** Whether a level may release on the spot: the root level, or one marked `pdvLiberacao.liberar`. */
function nivelLibera(erp: Erp, nivelId: number | null): boolean {
  if (nivelId === 1) return true;
  if (nivelId === null) return false;
  const dados = erp.db.prepare("SELECT dados FROM nivel WHERE id = ?").pluck().get(nivelId) as string | undefined;
  try {
    return JSON.parse(dados ?? "{}")?.pdvLiberacao?.liberar === true;
  } catch {
    return false;
  }
}

function autorizadorDe(erp: Erp, b: Record<string, unknown>): Autorizador {
  const sql = `SELECT u.id, coalesce(u.apelido, u.nome_completo, u.usuario) AS nome, u.senha, u.ativo,
                      coalesce(s.nivel_id, u.nivel_id) AS nivel_id
               FROM usuarios u LEFT JOIN usuario_schema s ON s.usuario_id = u.id`;
  let u: any;
  if (typeof b.cartao === "string") {
    if (!b.cartao.trim()) throw new ErroHttp(400, "Passe o cartão.");
    u = erp.db.prepare(`${sql} WHERE trim(coalesce(u.chavecartao, '')) = ?`).get(b.cartao.trim());
    if (!u) throw new ErroHttp(401, "Cartão não reconhecido.");
  } else {
    const login = String(b.usuario ?? "").trim().toLowerCase();
    u = login ? erp.db.prepare(`${sql} WHERE lower(trim(u.usuario)) = ?`).get(login) : undefined;
    if (!u || md5(String(b.senha ?? "")) !== String(u.senha ?? "").toLowerCase()) throw new ErroHttp(401, "Usuário ou senha inválidos.");
  }
  if (u.ativo !== 1) throw new ErroHttp(401, "Usuário inativo.");
  const nivel = u.nivel_id == null ? null : Number(u.nivel_id);
  if (!nivelLibera(erp, nivel)) throw new ErroHttp(403, `${u.nome} não pode liberar isto.`);
  return { id: u.id, nome: u.nome, nivel_id: nivel };
}

function novoProtocolo(erp: Erp, u: Usuario, aut: Autorizador, alvo: unknown): { protocolo: string; expira_em: string } {
  const protocolo = `LIB-${randomBytes(6).toString("hex").toUpperCase()}`;
  const expira_em = new Date(Date.now() + DEZ_MINUTOS).toISOString();
  erp.db
    .prepare("INSERT INTO protocolos_liberacao (protocolo, empresa_id, usuario_id, autorizador_id, alvo, expira_em, datacriacao) VALUES (?, ?, ?, ?, ?, ?, ?)")
    .run(protocolo, u.empresa_id, u.usuario_id, aut.id, JSON.stringify(alvo), expira_em, agoraIso());
  return { protocolo, expira_em };
}

/**
 * Lets a guarded route through when the caller's level is free of it or the request
 * carries a valid release (a protocol given here, or a network request the manager
 * authorised) for this method and path; otherwise the releasable 403.
 */
export function exigirLiberacaoDaRota(erp: Erp, p: Pedido, u: Usuario, metodo: string, url: string): void {
  const guarda = erp.db.prepare("SELECT descricao, niveis_livres FROM rotas_guardadas WHERE metodo = ? AND url = ?").get(metodo.toLowerCase(), url) as
    | { descricao: string; niveis_livres: string }
    | undefined;
  if (!guarda) return;
  const livres = JSON.parse(guarda.niveis_livres) as number[];
  if (u.nivel_id !== null && livres.includes(u.nivel_id)) return;
  const caminho = caminhoLimpo(p.caminho);
  const agora = new Date().toISOString();
  for (const c of (p.cabecalho("liberacao") ?? "").split(",").map((x) => x.trim()).filter(Boolean)) {
    const prot = erp.db.prepare("SELECT alvo, empresa_id, expira_em FROM protocolos_liberacao WHERE protocolo = ?").get(c) as any;
    if (prot && prot.empresa_id === u.empresa_id && prot.expira_em > agora) {
      const alvo = JSON.parse(prot.alvo);
      if (String(alvo.metodo).toLowerCase() === metodo.toLowerCase() && caminhoLimpo(String(alvo.caminho)) === caminho) return;
    }
    if (/^\d+$/.test(c)) {
      const l = erp.db.prepare("SELECT * FROM liberacoes_pedidas WHERE id = ?").get(Number(c)) as any;
      const alvo = l ? JSON.parse(l.alvo ?? "{}") : {};
      if (l && l.status === "autorizado" && l.empresa_id === u.empresa_id && alvo.tipo === "rota" && caminhoLimpo(String(alvo.caminho)) === caminho) return;
    }
  }
  throw new ErroHttp(403, guarda.descricao, { permissao: { liberavel: true, metodo: metodo.toUpperCase(), url } });
}

export function registrarRotasLiberacao(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  prepararTabelas(erp);

  r.post("/auth/permission/authorize", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Record<string, any>>();
    const aut = autorizadorDe(erp, b);
    if (b.alvo && typeof b.alvo === "object") {
      if (b.alvo.tipo !== "rota" || !b.alvo.metodo || !b.alvo.caminho) throw new ErroHttp(400, "Alvo de liberação inválido.");
      const guarda = db.prepare("SELECT 1 FROM rotas_guardadas WHERE metodo = ? AND url = ?").get(String(b.alvo.metodo).toLowerCase(), String(b.alvo.url ?? ""));
      if (!guarda) throw new ErroHttp(404, "Esta rota não exige liberação.");
      return { json: novoProtocolo(erp, u, aut, { metodo: b.alvo.metodo, url: b.alvo.url, caminho: b.alvo.caminho }) };
    }
    const regras = Array.isArray(b.regras) ? b.regras.map(String) : [];
    if (regras.length === 0) throw new ErroHttp(400, "Informe o alvo ou as regras.");
    const protocolos = regras.map((regra: string) => {
      if (!db.prepare("SELECT 1 FROM regras_liberacao WHERE codigo = ?").get(regra)) throw new ErroHttp(404, `Regra desconhecida: ${regra}.`);
      return { regra, ...novoProtocolo(erp, u, aut, { regra, cliente_id: b.cliente_id ?? null }) };
    });
    return { json: { protocolos } };
  });

  // The back office's answer to requests sent over the network (the page below and the tests).
  r.get("/admin/liberacoes", () => ({
    json: (db.prepare("SELECT * FROM liberacoes_pedidas WHERE status = 'pendente' ORDER BY id").all() as any[]).map((l) => ({
      ...liberacaoJson(l),
      texto: l.texto,
      usuario_id: l.usuario_id,
      n_usuario: db.prepare("SELECT coalesce(apelido, nome_completo, usuario) FROM usuarios WHERE id = ?").pluck().get(l.usuario_id) ?? null,
      datacriacao: l.datacriacao,
    })),
  }));

  r.get("/gestor/liberacoes", () => {
    const gestores = (db.prepare("SELECT u.id, coalesce(u.apelido, u.nome_completo, u.usuario) AS nome, u.nivel_id FROM usuarios u WHERE u.ativo = 1 ORDER BY u.id").all() as any[]).filter(
      (g) => nivelLibera(erp, g.nivel_id == null ? null : Number(g.nivel_id)),
    );
    const opcoes = gestores.map((g) => `<option value="${g.id}">${escapar(g.nome)}</option>`).join("");
    return {
      tipo: "text/html; charset=utf-8",
      corpo: `<!doctype html><html lang="pt-BR"><meta charset="utf-8"><title>Liberações pedidas</title>
<style>body{font:14px system-ui;margin:24px}table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #ddd;padding:6px;text-align:left}button{margin-right:6px}</style>
<h1>Liberações pedidas pelos caixas</h1>
<p><label>Quem responde: <select id="gestor">${opcoes}</select></label></p>
<table><thead><tr><th>Pedido</th><th>Caixa</th><th>O que liberar</th><th>Quando</th><th></th></tr></thead><tbody id="lista"></tbody></table>
<p id="vazio">Nenhum pedido aberto.</p>
<script>
const esc = (s) => String(s ?? "").replace(/[&<>"']/g, (c) => ({"&":"&amp;","<":"&lt;",">":"&gt;",'"':"&quot;","'":"&#39;"})[c]);
async function carregar() {
  const l = await (await fetch("/admin/liberacoes")).json();
  document.getElementById("vazio").hidden = l.length > 0;
  document.getElementById("lista").innerHTML = l.map((x) =>
    '<tr data-id="' + x.id + '"><td>#' + x.id + '</td><td>' + esc(x.n_usuario) + '</td><td>' + esc(x.texto || (x.alvo && (x.alvo.motivo || x.alvo.permissao))) +
    '</td><td>' + esc(x.datacriacao) + '</td><td><button data-acao="autorizado">autorizar</button><button data-acao="negado">negar</button></td></tr>').join("");
}
document.getElementById("lista").addEventListener("click", async (e) => {
  const b = e.target.closest("button"); if (!b) return;
  const id = b.closest("tr").dataset.id;
  await fetch("/admin/liberacao/" + id + "/responder", { method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ status: b.dataset.acao, autorizador_id: Number(document.getElementById("gestor").value) }) });
  carregar();
});
carregar(); setInterval(carregar, 3000);
</script></html>`,
    };
  });
}
