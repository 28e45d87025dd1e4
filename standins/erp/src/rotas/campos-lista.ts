// Routes behind the shared fields and the shared list screen: dictation and text
// rewriting, and the customer list with inactivation (its audit trail feeds the
// audit dialog through /relationship/person/:id/log).
import { ErroHttp } from "../autenticacao.ts";
import { agoraIso, agoraLocal } from "../banco.ts";
import type { Erp } from "../erp.ts";
import { lerMultipart } from "../rotas-terminal.ts";
import { exigirLiberacaoDaRota } from "./liberacao.ts";
import { filtroDeCredito } from "./pessoas.ts";

const LIMITE_AUDIO = 8 * 1024 * 1024;
const SUFIXO_VARIAVEIS = ". IMPORTANTE: não alterar palavras entre chaves {} pois são variáveis dinâmicas, mantenha-as exatamente como estão.";

/**
 * A deterministic rewrite: the stand-in has no language model, so each instruction
 * maps to a plain text transformation that keeps every {variable} untouched.
 */
export function reescrever(texto: string, acao: string): string {
  const instrucao = acao.endsWith(SUFIXO_VARIAVEIS) ? acao.slice(0, -SUFIXO_VARIAVEIS.length) : acao;
  const partes = texto.split(/(\{[^{}]*\})/);
  const mapear = (f: (s: string) => string) => partes.map((p) => (/^\{[^{}]*\}$/.test(p) ? p : f(p))).join("");
  const limpo = mapear((s) => s.replace(/\s+/g, " ")).trim();
  const frase = (s: string) => {
    const t = s.charAt(0).toUpperCase() + s.slice(1);
    return /[.!?…]$/.test(t) ? t : `${t}.`;
  };
  const i = instrucao.toLowerCase();
  if (i.includes("emojis")) return `${frase(limpo)} 🙂`;
  if (i.includes("mais curto")) {
    const primeira = limpo.split(/(?<=[.!?])\s+/)[0] ?? limpo;
    return frase(primeira);
  }
  if (i.includes("formal")) return frase(`Prezado(a), ${limpo}`);
  if (i.includes("amigável")) return frase(`Olá! ${limpo}`);
  if (i.includes("persuasivo")) return `${frase(limpo)} Não perca!`;
  if (i.includes("inglês")) return frase(`[en] ${limpo}`);
  return frase(limpo);
}

function inteiroPositivo(v: unknown): number | null {
  const n = Number(v);
  return Number.isInteger(n) && n > 0 ? n : null;
}

function texto(v: unknown): string {
  return typeof v === "string" ? v.trim() : typeof v === "number" ? String(v) : "";
}

const DIA = /^\d{4}-\d{2}-\d{2}$/;

export function registrarRotasCamposLista(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;

  r.post("/general/transcribe", async (p) => {
    erp.exigirUsuario(p);
    const m = await lerMultipart(p, LIMITE_AUDIO);
    const f = m.arquivos.file;
    if (!f) throw new ErroHttp(400, "Falta a parte file (o áudio).");
    if (f.dados.length > LIMITE_AUDIO) throw new ErroHttp(413, "Áudio grande demais (máximo 8 MB).");
    if (f.dados.length === 0) return { json: { texto: "" } };
    // No speech engine here: the answer names what arrived, so a test can see it.
    const tipo = (f.tipo || "").split(";")[0];
    return { json: { texto: `transcrição de ${f.nome || "áudio"} (${tipo || "desconhecido"}, ${f.dados.length} bytes)` } };
  });

  r.post("/general/gpt", (p) => {
    erp.exigirUsuario(p);
    const b = p.json<{ texto?: unknown; acao?: unknown }>();
    if (typeof b.texto !== "string" || !b.texto.trim()) throw new ErroHttp(400, "Informe o texto.");
    if (b.texto.length > 20_000) throw new ErroHttp(413, "Texto longo demais.");
    return { json: { texto: reescrever(b.texto, typeof b.acao === "string" ? b.acao : "") } };
  });

  // --- customers -----------------------------------------------------------------
  r.post("/relationship/person/list", (p) => {
    erp.exigirUsuario(p);
    const b = p.json<Record<string, unknown>>();
    const onde: string[] = ["p.cliente = 1"];
    const params: unknown[] = [];
    const id = inteiroPositivo(b.id);
    if (id !== null) {
      onde.push("p.id = ?");
      params.push(id);
    } else {
      const ativo = texto(b.ativo);
      if (ativo === "true" || ativo === "false") {
        onde.push("coalesce(p.ativo, 1) = ?");
        params.push(ativo === "true" ? 1 : 0);
      }
      const busca = texto(b.busca);
      if (busca) {
        const digitos = busca.replace(/\D/g, "");
        const soDigitos = /^[\d\s().+\-/]+$/.test(busca);
        if (soDigitos && digitos.length >= 3) {
          onde.push(
            "(p.cpf_cnpj LIKE ? OR EXISTS (SELECT 1 FROM pessoas_fone f WHERE f.pessoa_id = p.id AND f.numero LIKE ?))",
          );
          params.push(`%${digitos}%`, `%${digitos}%`);
        } else {
          onde.push("(p.nome LIKE ? OR p.fantasia LIKE ?)");
          params.push(`%${busca}%`, `%${busca}%`);
        }
      }
      const cidade = texto(b.cidade);
      if (cidade) {
        onde.push("EXISTS (SELECT 1 FROM pessoas_endereco e WHERE e.pessoa_id = p.id AND e.cidade LIKE ?)");
        params.push(`%${cidade}%`);
      }
      const credito = filtroDeCredito(texto(b.score));
      if (credito) onde.push(credito);
      const tipo = texto(b.tipo_pessoa);
      if (tipo === "F" || tipo === "J") {
        onde.push("p.tipo_pessoa = ?");
        params.push(tipo);
      }
      for (const [campo, col] of [
        ["datacriacao", "p.datacriacao"],
        ["dataatualizacao", "p.dataatualizacao"],
      ] as const) {
        const ini = texto(b[`${campo}_inicio`]);
        const fim = texto(b[`${campo}_fim`]);
        if (DIA.test(ini)) {
          onde.push(`substr(${col}, 1, 10) >= ?`);
          params.push(ini);
        }
        if (DIA.test(fim)) {
          onde.push(`substr(${col}, 1, 10) <= ?`);
          params.push(fim);
        }
      }
    }
    // Paged (pagina from 0 with limite) or a plain length.
    const limite = Math.min(inteiroPositivo(b.limite) ?? inteiroPositivo(b.length) ?? 75, 99_999);
    const pagina = Math.max(0, Math.trunc(Number(b.pagina) || 0));
    const linhas = db
      .prepare(
        `SELECT p.id, p.nome, p.fantasia, p.cpf_cnpj, p.tipo_pessoa, p.nascimento_fundacao, p.cliente, p.fornecedor,
                p.ativo, p.datacriacao, p.dataatualizacao,
                (SELECT f.numero FROM pessoas_fone f WHERE f.pessoa_id = p.id AND coalesce(f.ativo, 1) = 1
                  ORDER BY f.principal DESC, f.id LIMIT 1) AS fone,
                (SELECT e.cidade FROM pessoas_endereco e WHERE e.pessoa_id = p.id AND coalesce(e.ativo, 1) = 1
                  ORDER BY e.principal DESC, e.id LIMIT 1) AS cidade,
                (SELECT e.uf FROM pessoas_endereco e WHERE e.pessoa_id = p.id AND coalesce(e.ativo, 1) = 1
                  ORDER BY e.principal DESC, e.id LIMIT 1) AS uf
           FROM pessoas p
          WHERE ${onde.join(" AND ")}
          ORDER BY p.nome, p.id
          LIMIT ? OFFSET ?`,
      )
      .all(...params, limite, pagina * limite) as Array<Record<string, unknown>>;
    return {
      json: linhas.map((l) => ({
        ...l,
        cliente: l.cliente === 1,
        fornecedor: l.fornecedor === 1,
        ativo: l.ativo !== 0,
      })),
    };
  });

  // Inactivating or reactivating a customer keeps the reason in its audit trail.
  r.put("/relationship/person/:id/inactive", (p) => {
    const u = erp.exigirUsuario(p);
    exigirLiberacaoDaRota(erp, p, u, "put", "/relationship/person/:id/inactive");
    const id = inteiroPositivo(p.params.id);
    if (id === null) throw new ErroHttp(400, "Identificador inválido.");
    const b = p.json<{ motivo?: unknown; ativo?: unknown }>();
    const motivo = texto(b.motivo);
    if (!motivo) throw new ErroHttp(400, "Informe o motivo.");
    if (motivo.length > 500) throw new ErroHttp(400, "Motivo longo demais (máximo 500 caracteres).");
    const reativar = b.ativo === true;
    if (id === 1) throw new ErroHttp(403, "CONSUMIDOR (id 1) é o cliente padrão do sistema e não pode ser alterado.");
    const pessoa = db.prepare("SELECT id, ativo FROM pessoas WHERE id = ?").get(id) as { id: number; ativo: number | null } | undefined;
    if (!pessoa) throw new ErroHttp(404, "Cliente não encontrado.");
    const estavaAtivo = pessoa.ativo !== 0;
    if (estavaAtivo === reativar)
      throw new ErroHttp(409, reativar ? "O cliente já está ativo." : "O cliente já está inativo.");
    const nome = (db.prepare("SELECT coalesce(apelido, nome_completo, usuario) FROM usuarios WHERE id = ?").pluck().get(u.usuario_id) as string | undefined) ?? null;
    const agora = agoraIso();
    db.transaction(() => {
      db.prepare("UPDATE pessoas SET ativo = ?, dataatualizacao = ? WHERE id = ?").run(reativar ? 1 : 0, agoraLocal(), id);
      db.prepare(
        `INSERT INTO auditoria (tabela, registro_id, acao, usuario_id, n_usuario, motivo, data_request, itens, obs)
         VALUES ('pessoas', ?, ?, ?, ?, ?, ?, ?, NULL)`,
      ).run(
        id,
        reativar ? "reativou cliente" : "inativou cliente",
        u.usuario_id,
        nome,
        motivo,
        agora,
        JSON.stringify([{ campo: "ativo", de: estavaAtivo, para: reativar }]),
      );
    })();
    return { json: { id, ativo: reativar } };
  });
}
