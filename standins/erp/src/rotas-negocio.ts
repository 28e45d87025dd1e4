import { createHash, randomBytes, randomInt, timingSafeEqual } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ErroHttp, assinarJwt, lerBasic } from "./autenticacao.ts";
import { agoraIso, agoraLocal, aspas as q, lerConfig, valorSql, type Banco } from "./banco.ts";
import type { Erp, Usuario } from "./erp.ts";
import type { Pedido } from "./http.ts";
import { lerMultipart } from "./rotas-terminal.ts";
import { TABELA_POR_NOME } from "./schema.ts";

const md5 = (t: string) => createHash("md5").update(t, "utf8").digest("hex");

function iguaisTexto(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

interface EmpresaDoUsuario {
  empresa_id: number;
  empresa: string | null;
  razao: string | null;
  nomeresumido: string | null;
  n_unidade: string | null;
  pais_id: number | null;
  schema_info_id: number | null;
}

function empresasDoUsuario(db: Banco, usuarioId: number): EmpresaDoUsuario[] {
  return db
    .prepare(
      `SELECT DISTINCT e.id AS empresa_id, e.empresa AS empresa, e.empresa AS razao, e.nomeresumido AS nomeresumido,
              coalesce(e.nomeresumido, e.fantasia) AS n_unidade, e.pais AS pais_id, us.schema_info_id AS schema_info_id
         FROM usuario_schema us
         JOIN usuarios_empresas_acesso a ON a.usuario_schema_id = us.id AND a.acesso = 1
         JOIN empresa e ON e.id = a.empresa_id
        WHERE us.usuario_id = ? AND us.ativo = 1
        ORDER BY e.id`,
    )
    .all(usuarioId) as EmpresaDoUsuario[];
}

/** What the terminal reads from the token for one company. */
function entradaDeEmpresa(db: Banco, e: EmpresaDoUsuario, pdvId: number | null) {
  const pdv = pdvId
    ? (db.prepare("SELECT produtos_armazenamento_id, tabela_preco_id FROM pdv WHERE id = ?").get(pdvId) as any)
    : null;
  const armaz =
    pdv?.produtos_armazenamento_id ??
    (db.prepare("SELECT min(id) FROM produtos_armazenamento WHERE empresa_id = ? AND ativo = 1").pluck().get(e.empresa_id) as
      | number
      | null);
  const tabela =
    pdv?.tabela_preco_id ??
    (db.prepare("SELECT min(id) FROM tabela_preco WHERE empresa_id = ? AND ativo = 1").pluck().get(e.empresa_id) as number | null);
  return {
    empresa_id: e.empresa_id,
    nomeresumido: e.nomeresumido,
    n_unidade: e.n_unidade,
    pais_fiscal: { pais_id: e.pais_id ?? 0 },
    armazenamento_id: armaz ?? 0,
    tabela_preco_id: tabela ?? 0,
  };
}

export function registrarRotasNegocio(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  const canal = erp.opcoes.implantacao.token_canal;

  // --- access token ---------------------------------------------------------
  r.get("/auth/token", (p) => {
    const credenciais = lerBasic(p.cabecalho("authorization"));
    const user = (credenciais?.user ?? "").trim().toLowerCase();
    erp.limitador.verificar(p.ip, user);
    const canalRecebido = p.cabecalho("canal-token") ?? "";
    if (!iguaisTexto(canalRecebido, canal)) throw new ErroHttp(401, "Canal não autorizado.");
    if (!credenciais || !user) throw new ErroHttp(401, "Informe usuário e senha.");
    const u = db
      .prepare("SELECT id, senha, ativo, nivel_id FROM usuarios WHERE lower(trim(usuario)) = ?")
      .get(user) as { id: number; senha: string; ativo: number; nivel_id: number | null } | undefined;
    if (!u || !iguaisTexto(md5(credenciais.senha), String(u.senha ?? "").trim().toLowerCase())) {
      erp.limitador.falhou(p.ip, user);
      throw new ErroHttp(401, "Usuário ou senha inválidos.");
    }
    erp.limitador.acertou(p.ip, user);
    if (u.ativo !== 1) throw new ErroHttp(401, "Usuário inativo.");
    let empresas = empresasDoUsuario(db, u.id);
    if (empresas.length === 0) throw new ErroHttp(401, "Usuário sem acesso a nenhuma empresa.");
    let pdvId: number | null = null;
    const pdvToken = p.cabecalho("pdv-token");
    const empresaPedida = p.cabecalho("empresa-id");
    if (pdvToken) {
      const pdv = erp.pdvPorToken(pdvToken);
      if (!pdv) throw new ErroHttp(401, "PDV não encontrado.");
      const st = String(pdv.status ?? "").trim();
      if (st === "C" || st === "LC") throw new ErroHttp(401, "PDV cancelado.");
      pdvId = pdv.id;
      const daEmpresa = empresas.find((e) => e.empresa_id === pdv.empresa_id);
      if (!daEmpresa) throw new ErroHttp(401, "Usuário sem acesso à empresa deste PDV.");
      empresas = [daEmpresa, ...empresas.filter((e) => e !== daEmpresa)];
    } else if (empresaPedida) {
      const id = Number(empresaPedida);
      const escolhida = empresas.find((e) => e.empresa_id === id);
      if (!escolhida) throw new ErroHttp(401, "Usuário sem acesso à empresa escolhida.");
      empresas = [escolhida, ...empresas.filter((e) => e !== escolhida)];
    } else if (empresas.length > 1) {
      return {
        status: 202,
        json: {
          empresas: empresas.map((e) => ({
            empresa_id: e.empresa_id,
            empresa: e.empresa,
            razao: e.razao,
            nomeresumido: e.nomeresumido,
          })),
        },
      };
    }
    const agora = Math.floor(Date.now() / 1000);
    const colab = db.prepare("SELECT pessoa_id FROM pessoas_rh WHERE usuario_id = ? AND ativo = 1").pluck().get(u.id) as
      | number
      | undefined;
    const payload = {
      sub: String(u.id),
      usuario_id: u.id,
      colaborador_id: colab ?? null,
      nivel_id: u.nivel_id,
      schema_info_id: empresas[0].schema_info_id,
      empresa: empresas.map((e) => entradaDeEmpresa(db, e, pdvId)),
      iat: agora,
      exp: agora + erp.jwtSegundos,
    };
    return { json: { jwt_token: assinarJwt(payload, erp.segredoJwt), expires_in: erp.jwtSegundos } };
  });

  // --- profile ----------------------------------------------------------------
  r.get("/workspace/perfil", (p) => {
    const u = erp.exigirUsuario(p);
    const x = db.prepare("SELECT * FROM usuarios WHERE id = ?").get(u.usuario_id) as any;
    const w = db.prepare("SELECT * FROM whatsapp WHERE usuario_id = ?").get(u.usuario_id) as any;
    let avatar: unknown = null;
    try {
      avatar = x.avatar ? JSON.parse(x.avatar) : null;
    } catch {
      avatar = x.avatar;
    }
    return {
      json: {
        id: x.id,
        usuario: x.usuario,
        nome_completo: x.nome_completo,
        apelido: x.apelido,
        idioma: x.idioma ?? "pt_BR",
        data_nascimento: x.data_nascimento,
        utc_id: x.utc_id,
        arquivo: avatar,
        avatar: avatar,
        permitir_mudar_avatar: true,
        permitir_mudar_apelido: true,
        codigo_pais: w?.codigo_pais ?? "55",
        telefone: w?.numero ?? null,
        whatsapp_verificado: w?.verificado === 1,
      },
    };
  });

  r.put("/workspace/perfil", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Record<string, unknown>>();
    const apelido = typeof b.apelido === "string" ? b.apelido.trim().toUpperCase() : "";
    if (!apelido) throw new ErroHttp(400, "Informe o apelido.");
    const idioma = b.idioma ?? "pt_BR";
    if (!["pt_BR", "es", "en"].includes(String(idioma))) throw new ErroHttp(400, "Idioma inválido.");
    const nasc = b.data_nascimento;
    if (nasc != null && (typeof nasc !== "string" || !/^\d{4}-\d{2}-\d{2}/.test(nasc)))
      throw new ErroHttp(400, "Data de nascimento inválida.");
    const campos: Record<string, unknown> = {
      apelido,
      idioma,
      data_nascimento: nasc ? String(nasc).slice(0, 10) : null,
      dataatualizacao: agoraLocal(),
    };
    if (typeof b.nome_completo === "string" && b.nome_completo.trim()) campos.nome_completo = b.nome_completo.trim();
    if (b.utc_id != null) {
      const tz = db.prepare("SELECT id FROM time_zone WHERE id = ?").get(Number(b.utc_id));
      if (!tz) throw new ErroHttp(400, "Fuso horário inválido.");
      campos.utc_id = Number(b.utc_id);
    }
    if ("arquivo" in b) {
      const arq = b.arquivo as { id?: unknown } | null;
      if (arq === null) campos.avatar = null;
      else {
        const f = db.prepare("SELECT id, nome FROM arquivos WHERE id = ?").get(Number(arq?.id)) as any;
        if (!f) throw new ErroHttp(400, "Arquivo da foto não encontrado.");
        campos.avatar = JSON.stringify({ id: f.id, url: `${erp.baseUrl}/arquivos/${f.id}` });
      }
    }
    const nomes = Object.keys(campos);
    db.prepare(`UPDATE usuarios SET ${nomes.map((n) => `${q(n)} = ?`).join(", ")} WHERE id = ?`).run(
      ...nomes.map((n) => campos[n]),
      u.usuario_id,
    );
    return { json: { ok: true } };
  });

  r.post("/platform/library/list", (p) => {
    erp.exigirUsuario(p);
    const { listas } = p.json<{ listas?: unknown }>();
    if (!Array.isArray(listas)) throw new ErroHttp(400, "Informe listas.");
    const saida: Record<string, unknown[]> = {};
    for (const l of listas) {
      if (l === "time_zone") saida.time_zone = db.prepare("SELECT id, descricao, utc FROM time_zone ORDER BY id").all();
      else saida[String(l)] = [];
    }
    return { json: saida };
  });

  r.post("/workspace/conta/whatsapp/token", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<{ numero?: unknown; codigo_pais?: unknown }>();
    const numero = String(b.numero ?? "").replace(/\D/g, "");
    const pais = String(b.codigo_pais ?? "55");
    if (!["55", "595"].includes(pais)) throw new ErroHttp(400, "País não atendido.");
    if (numero.length < 8) throw new ErroHttp(400, "Informe o telefone");
    const codigo = String(randomInt(0, 1_000_000)).padStart(6, "0");
    db.prepare(
      `INSERT INTO whatsapp (usuario_id, codigo_pais, numero, codigo, verificado) VALUES (?, ?, ?, ?, 0)
       ON CONFLICT(usuario_id) DO UPDATE SET codigo_pais = excluded.codigo_pais, numero = excluded.numero,
         codigo = excluded.codigo, verificado = 0`,
    ).run(u.usuario_id, pais, numero, codigo);
    // No message service here: the code is written to the stand-in's log for the demo.
    erp.log(`código WhatsApp do usuário ${u.usuario_id}: ${codigo}`);
    return { json: { ok: true } };
  });

  r.post("/workspace/conta/whatsapp/confirm", (p) => {
    const u = erp.exigirUsuario(p);
    const { token } = p.json<{ token?: unknown }>();
    const w = db.prepare("SELECT codigo FROM whatsapp WHERE usuario_id = ?").get(u.usuario_id) as { codigo: string } | undefined;
    if (!w?.codigo || typeof token !== "string" || !iguaisTexto(token, w.codigo)) throw new ErroHttp(400, "Código inválido");
    db.prepare("UPDATE whatsapp SET verificado = 1, codigo = NULL WHERE usuario_id = ?").run(u.usuario_id);
    return { json: { ok: true, verificado: true } };
  });

  // --- notifications ------------------------------------------------------------
  const notificacaoJson = (n: any) => {
    const e = n.empresa_id
      ? (db.prepare("SELECT nomeresumido, empresa AS nome, cnpj FROM empresa WHERE id = ?").get(n.empresa_id) as any)
      : null;
    return {
      id: n.id,
      tipo: n.tipo,
      grupo: n.grupo,
      n_grupo: n.n_grupo,
      assunto: n.assunto,
      mensagem: n.mensagem,
      lida: n.lida === 1,
      datacriacao: n.datacriacao,
      data_leitura: n.data_leitura,
      schema_info_id: n.schema_info_id,
      empresa: e ?? null,
      dados: n.dados ? JSON.parse(n.dados) : null,
    };
  };

  r.post("/workspace/notificacao/list", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Record<string, unknown>>();
    const limite = Math.min(Math.max(Number(b.limite ?? 20) || 20, 1), 200);
    const pagina = Math.max(Number(b.pagina ?? 1) || 1, 1);
    const onde = ["usuario_id = ?"];
    const params: unknown[] = [u.usuario_id];
    if (b.apenas_nao_lidas === true) onde.push("lida = 0");
    if (typeof b.grupo === "string" && b.grupo) {
      onde.push("grupo = ?");
      params.push(b.grupo);
    }
    const dia = /^\d{4}-\d{2}-\d{2}$/;
    if (typeof b.data_inicial === "string" && dia.test(b.data_inicial)) {
      onde.push("substr(datacriacao, 1, 10) >= ?");
      params.push(b.data_inicial);
    }
    if (typeof b.data_final === "string" && dia.test(b.data_final)) {
      onde.push("substr(datacriacao, 1, 10) <= ?");
      params.push(b.data_final);
    }
    const w = onde.join(" AND ");
    const total = db.prepare(`SELECT count(*) FROM notificacoes WHERE ${w}`).pluck().get(...params) as number;
    const itens = db
      .prepare(`SELECT * FROM notificacoes WHERE ${w} ORDER BY datacriacao DESC, id DESC LIMIT ? OFFSET ?`)
      .all(...params, limite, (pagina - 1) * limite)
      .map(notificacaoJson);
    const paginas = Math.max(1, Math.ceil(total / limite));
    return { json: { itens, pagina, limite, total, paginas, fim: pagina >= paginas } };
  });

  r.get("/workspace/notificacao/unread", (p) => {
    const u = erp.exigirUsuario(p);
    const n = db.prepare("SELECT count(*) FROM notificacoes WHERE usuario_id = ? AND lida = 0").pluck().get(u.usuario_id);
    return { json: { nao_lidas: n } };
  });

  r.get("/workspace/notificacao/:id", (p) => {
    const u = erp.exigirUsuario(p);
    const id = Number(p.params.id);
    const n = db.prepare("SELECT * FROM notificacoes WHERE id = ? AND usuario_id = ?").get(id, u.usuario_id) as any;
    if (!n) throw new ErroHttp(404, "Notificação não encontrada.");
    if (n.lida !== 1) {
      db.prepare("UPDATE notificacoes SET lida = 1, data_leitura = ? WHERE id = ?").run(agoraIso(), id);
      n.lida = 1;
      n.data_leitura = agoraIso();
    }
    return { json: notificacaoJson(n) };
  });

  // --- catalogues ---------------------------------------------------------------
  r.post("/general/short-list", (p) => {
    const u = erp.exigirUsuario(p);
    const { get } = p.json<{ get?: unknown }>();
    if (!Array.isArray(get)) throw new ErroHttp(400, "Informe get (lista de nomes).");
    const emp = Number(p.cabecalho("serie-empresa") || p.cabecalho("armazenamento-empresa") || u.empresa_id);
    const saida: Record<string, unknown[]> = {};
    for (const nome of get.map(String)) {
      const lista = listaCurta(db, nome, emp);
      if (lista) saida[nome] = lista;
    }
    return { json: saida };
  });

  r.get("/relationship/user/preference/config", (p) => {
    const u = erp.exigirUsuario(p);
    const grid = p.cabecalho("gridname");
    if (!grid) throw new ErroHttp(400, "Informe o cabeçalho Gridname.");
    const c = db.prepare("SELECT config FROM preferencias WHERE usuario_id = ? AND grid = ?").pluck().get(u.usuario_id, grid) as
      | string
      | undefined;
    return { json: c ? JSON.parse(c) : { itens: [{ ativas: {} }, { ordem: [] }] } };
  });

  r.post("/relationship/user/preference/config", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<{ gridName?: unknown; config?: any }>();
    const grid = typeof b.gridName === "string" ? b.gridName : p.cabecalho("gridname");
    if (!grid) throw new ErroHttp(400, "Informe gridName.");
    const itens = b.config?.itens;
    if (!Array.isArray(itens) || typeof itens[0]?.ativas !== "object" || !Array.isArray(itens[1]?.ordem))
      throw new ErroHttp(400, "config deve ser {itens: [{ativas}, {ordem}]}.");
    db.prepare(
      `INSERT INTO preferencias (usuario_id, grid, config) VALUES (?, ?, ?)
       ON CONFLICT(usuario_id, grid) DO UPDATE SET config = excluded.config`,
    ).run(u.usuario_id, grid, JSON.stringify({ itens: [{ ativas: itens[0].ativas }, { ordem: itens[1].ordem }] }));
    return { json: { ok: true } };
  });

  // --- audit ----------------------------------------------------------------------
  const auditoria = (tabela: string) => (p: Pedido) => {
    erp.exigirUsuario(p);
    const linhas = db
      .prepare("SELECT * FROM auditoria WHERE tabela = ? AND registro_id = ? ORDER BY data_request DESC, id DESC")
      .all(tabela, Number(p.params.id)) as any[];
    return {
      json: linhas.map((a) => ({
        id: a.id,
        acao: a.acao,
        usuario: a.usuario_id,
        n_usuario: a.n_usuario,
        motivo: a.motivo,
        data_request: a.data_request,
        itens: a.itens ? JSON.parse(a.itens) : [],
        obs: a.obs,
      })),
    };
  };
  r.get("/relationship/person/:id/log", auditoria("pessoas"));
  r.get("/sales/devolution/:id/log", auditoria("devolucao"));
  r.get("/sales/conditional/:id/log", auditoria("condicional"));

  // --- training videos --------------------------------------------------------------
  const DURACAO = 300;
  r.get("/ead/video/:codigo/player", (p) => {
    const u = erp.exigirUsuario(p);
    const pr = db
      .prepare("SELECT tempo_atual, status_conclusao FROM ead_progresso WHERE usuario_id = ? AND codigo = ?")
      .get(u.usuario_id, p.params.codigo) as any;
    const st = pr?.status_conclusao ?? "nao_concluido";
    return {
      json: {
        descricao: `Tutorial ${p.params.codigo}`,
        observacao: "Vídeo de treinamento do terminal.",
        url_player: `${erp.baseUrl}/ead/player/${encodeURIComponent(p.params.codigo)}`,
        status: st === "nao_concluido" ? "disponivel" : "concluido",
        status_conclusao: st,
        concluido: st !== "nao_concluido",
        tempo_atual: pr?.tempo_atual ?? 0,
        duracao: DURACAO,
        tempo_video: DURACAO,
      },
    };
  });
  r.post("/ead/video/:codigo/progress", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<{ inicio?: unknown; fim?: unknown; tempo_video?: unknown }>();
    const inicio = Number(b.inicio);
    const fim = b.fim == null ? inicio : Number(b.fim);
    if (!Number.isFinite(inicio) || !Number.isFinite(fim) || inicio < 0 || fim < inicio)
      throw new ErroHttp(400, "Progresso inválido.");
    const total = Number(b.tempo_video) > 0 ? Number(b.tempo_video) : DURACAO;
    const atual = (db
      .prepare("SELECT tempo_atual FROM ead_progresso WHERE usuario_id = ? AND codigo = ?")
      .pluck()
      .get(u.usuario_id, p.params.codigo) as number | undefined) ?? 0;
    const novo = Math.max(atual, Math.floor(fim));
    const st = novo >= total * 0.95 ? "concluido" : "nao_concluido";
    db.prepare(
      `INSERT INTO ead_progresso (usuario_id, codigo, tempo_atual, status_conclusao) VALUES (?, ?, ?, ?)
       ON CONFLICT(usuario_id, codigo) DO UPDATE SET tempo_atual = excluded.tempo_atual,
         status_conclusao = excluded.status_conclusao`,
    ).run(u.usuario_id, p.params.codigo, novo, st);
    return { json: { tempo_atual: novo, status_conclusao: st } };
  });
  r.get("/ead/player/:codigo", () => ({
    tipo: "text/html; charset=utf-8",
    corpo: "<!doctype html><title>Tutorial</title><p>Player de vídeo de treinamento (stand-in).</p>",
  }));

  // --- files --------------------------------------------------------------------------
  r.post("/file/upload", async (p) => {
    erp.exigirUsuario(p);
    const m = await lerMultipart(p, 8 * 1024 * 1024);
    const f = m.arquivos.file;
    if (!f) throw new ErroHttp(400, "Falta a parte file.");
    if (f.dados.length > 8 * 1024 * 1024) throw new ErroHttp(413, "Arquivo grande demais (máximo 8 MB).");
    const nome = (p.cabecalho("file-name") ?? f.nome ?? "arquivo").replace(/[^\w.\- ]/g, "_").slice(0, 120) || "arquivo";
    const id = gravarArquivo(erp, nome, f.tipo || "application/octet-stream", f.dados, p.cabecalho("bucketaws") ?? null);
    return { status: 201, json: { id, url: `${erp.baseUrl}/arquivos/${id}`, nome } };
  });

  r.get("/arquivos/:id", (p) => {
    const a = db.prepare("SELECT * FROM arquivos WHERE id = ?").get(Number(p.params.id)) as any;
    if (!a) throw new ErroHttp(404, "Arquivo não encontrado.");
    return { tipo: a.tipo, corpo: readFileSync(join(erp.opcoes.dados, "arquivos", a.caminho)) };
  });

  // --- terminal record ------------------------------------------------------------------
  r.post("/general/pdv/new", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Record<string, any>>();
    const apelido = typeof b.apelido === "string" ? b.apelido.trim().toUpperCase() : "";
    if (!apelido) throw new ErroHttp(400, "Informe a identificação do PDV.");
    const empresaId = Number(b.empresa_id ?? u.empresa_id);
    if (!empresasDoUsuario(db, u.usuario_id).some((e) => e.empresa_id === empresaId))
      throw new ErroHttp(403, "Usuário sem acesso à empresa informada.");
    const repetido = db
      .prepare("SELECT id FROM pdv WHERE empresa_id = ? AND upper(trim(apelido)) = ? AND coalesce(status, '') NOT IN ('C', 'LC')")
      .get(empresaId, apelido);
    if (repetido) throw new ErroHttp(409, `Já existe um PDV chamado ${apelido} nesta empresa.`);
    validarRegistroPdv(db, b, empresaId);
    const statusNovo = lerConfig(db, "status_pdv_novo") ?? "A";
    const token = randomBytes(16).toString("hex");
    const id = db.transaction(() => {
      const linha = camposPdv(b);
      Object.assign(linha, {
        apelido,
        empresa_id: empresaId,
        token,
        status: statusNovo,
        origem: "D",
        schema_info_id: u.schema_info_id,
        datacriacao: agoraLocal(),
        dataatualizacao: agoraLocal(),
        n_unidade: db.prepare("SELECT coalesce(nomeresumido, fantasia) FROM empresa WHERE id = ?").pluck().get(empresaId),
      });
      const novo = inserirLinha(db, "pdv", linha);
      gravarTabelasDoPdv(db, novo, b.tabelas);
      criarSeries(db, novo, empresaId, b.documentos);
      return novo;
    })();
    return { status: 201, json: lerPdvCompleto(db, id) };
  });

  r.get("/general/pdv/:id", (p) => {
    const u = erp.exigirUsuario(p);
    const pdv = lerPdvCompleto(db, Number(p.params.id));
    if (!pdv || pdv.empresa_id !== u.empresa_id) throw new ErroHttp(404, "PDV não encontrado.");
    pdv.ultimo_download = lerConfig(db, `ultimo_download:${pdv.id}`) ?? null;
    return { json: pdv };
  });

  r.put("/general/pdv/:id", (p) => {
    const u = erp.exigirUsuario(p);
    const id = Number(p.params.id);
    const atual = db.prepare("SELECT * FROM pdv WHERE id = ?").get(id) as any;
    if (!atual || atual.empresa_id !== u.empresa_id) throw new ErroHttp(404, "PDV não encontrado.");
    if (["C", "LC"].includes(String(atual.status ?? "").trim()))
      throw new ErroHttp(422, "Este PDV está cancelado. Nenhuma alteração é permitida.");
    const b = p.json<Record<string, any>>();
    const apelido = typeof b.apelido === "string" ? b.apelido.trim().toUpperCase() : "";
    if (!apelido) throw new ErroHttp(400, "Informe o apelido do PDV");
    validarRegistroPdv(db, b, atual.empresa_id);
    if (
      b.produtos_armazenamento_id != null &&
      Number(b.produtos_armazenamento_id) !== atual.produtos_armazenamento_id &&
      String(atual.status ?? "").trim() !== "P"
    )
      throw new ErroHttp(422, "A origem de estoque só pode ser trocada num PDV pendente.");
    const tef = "tef" in b ? tefDoPdv(db, b.tef, atual) : undefined;
    db.transaction(() => {
      const linha = camposPdv(b);
      delete linha.status;
      delete linha.token;
      Object.assign(linha, { apelido, dataatualizacao: agoraLocal() });
      if (tef !== undefined) {
        Object.assign(linha, { tef_id: tef?.id ?? null, tef: tef === null ? null : JSON.stringify(tef) });
        db.prepare("UPDATE tefs SET pdv_id = NULL WHERE pdv_id = ? AND id IS NOT ?").run(id, tef?.id ?? null);
        if (tef) db.prepare("UPDATE tefs SET pdv_id = ? WHERE id = ?").run(id, tef.id);
      }
      const nomes = Object.keys(linha);
      db.prepare(`UPDATE pdv SET ${nomes.map((n) => `${q(n)} = ?`).join(", ")} WHERE id = ?`).run(
        ...nomes.map((n) => linha[n]),
        id,
      );
      if (Array.isArray(b.tabelas)) gravarTabelasDoPdv(db, id, b.tabelas);
      if (Array.isArray(b.documentos)) criarSeries(db, id, atual.empresa_id, b.documentos);
    })();
    setImmediate(() => erp.emitirSync(atual.empresa_id, { dados: true, tabela: "pdv" }));
    return { json: lerPdvCompleto(db, id) };
  });

  r.get("/general/tef/:empresa", (p) => {
    const u = erp.exigirUsuario(p);
    const emp = Number(p.params.empresa);
    if (emp !== u.empresa_id) return { json: [] };
    const l = db.prepare("SELECT * FROM tefs WHERE empresa_id = ? ORDER BY id").all(emp) as any[];
    return { json: l.map((t) => ({ ...t, ligado: t.pdv_id != null })) };
  });

  r.get("/finance/cashier/checkout/pdv/:pdv/available", (p) => {
    const u = erp.exigirUsuario(p);
    const pdvId = Number(p.params.pdv);
    const pdv = db.prepare("SELECT empresa_id FROM pdv WHERE id = ?").get(pdvId) as any;
    if (!pdv || pdv.empresa_id !== u.empresa_id) throw new ErroHttp(404, "PDV não encontrado.");
    const aberto = db
      .prepare(
        `SELECT c.id, coalesce(us.apelido, us.nome_completo, us.usuario) AS n_operador FROM financeiro_caixa c
          LEFT JOIN usuarios us ON us.id = c.operador_id WHERE c.pdv_id = ? AND trim(c.status) = 'A' ORDER BY c.id DESC`,
      )
      .get(pdvId) as any;
    const ultimo = db
      .prepare("SELECT saldo_fechamento FROM financeiro_caixa WHERE pdv_id = ? AND trim(status) = 'F' ORDER BY id DESC")
      .get(pdvId) as any;
    return {
      json: {
        caixaAberto: !!aberto,
        caixa_atual: aberto ?? null,
        ultimo_caixa: ultimo ? { saldo_fechamento: ultimo.saldo_fechamento } : null,
        nuncaOperou: !aberto && !ultimo,
      },
    };
  });

  // --- supervisor release over the network ----------------------------------------------------
  r.post("/auth/permission", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Record<string, any>>();
    if (typeof b.alvo !== "object" || b.alvo === null) throw new ErroHttp(400, "Informe o alvo da liberação.");
    const chave = typeof b.pdv_uuid === "string" && b.pdv_uuid ? b.pdv_uuid : null;
    if (chave) {
      const ja = db.prepare("SELECT id, datacriacao FROM liberacoes_pedidas WHERE pdv_uuid = ?").get(chave) as { id: number; datacriacao: string } | undefined;
      // A repeat of a request still being taken in is marked; once taken, it answers the same request.
      if (ja && Date.now() - Date.parse(ja.datacriacao) < 1000) throw new ErroHttp(409, "Pedido de liberação em duplicidade.", { duplicada: true });
      if (ja) return { json: { id: ja.id, status: "pendente" } };
    }
    const r2 = db
      .prepare(
        `INSERT INTO liberacoes_pedidas (pdv_uuid, usuario_id, empresa_id, tipo_liberacao, texto, alvo, status, datacriacao)
         VALUES (?, ?, ?, ?, ?, ?, 'pendente', ?)`,
      )
      .run(chave, u.usuario_id, u.empresa_id, b.tipo_liberacao ?? null, b.text ?? null, JSON.stringify(b.alvo), agoraIso());
    return { status: 201, json: { id: Number(r2.lastInsertRowid), status: "pendente" } };
  });
  r.get("/auth/permission/:id", (p) => {
    const u = erp.exigirUsuario(p);
    const l = db.prepare("SELECT * FROM liberacoes_pedidas WHERE id = ?").get(Number(p.params.id)) as any;
    if (!l || l.empresa_id !== u.empresa_id) throw new ErroHttp(404, "Pedido de liberação não encontrado.");
    return { json: liberacaoJson(l) };
  });
  r.put("/auth/permission/:id", (p) => {
    const u = erp.exigirUsuario(p);
    const l = db.prepare("SELECT * FROM liberacoes_pedidas WHERE id = ?").get(Number(p.params.id)) as any;
    if (!l || l.usuario_id !== u.usuario_id) throw new ErroHttp(404, "Pedido de liberação não encontrado.");
    const { status } = p.json<{ status?: unknown }>();
    if (status !== "cancelado") throw new ErroHttp(400, "Só é possível cancelar o pedido.");
    if (l.status === "pendente") db.prepare("UPDATE liberacoes_pedidas SET status = 'cancelado' WHERE id = ?").run(l.id);
    return { json: liberacaoJson({ ...l, status: l.status === "pendente" ? "cancelado" : l.status }) };
  });
}

export function liberacaoJson(l: any) {
  return {
    id: l.id,
    status: l.status,
    autorizador_id: l.autorizador_id ?? null,
    n_autorizador: l.n_autorizador ?? null,
    protocolo: l.protocolo ?? null,
    alvo: l.alvo ? JSON.parse(l.alvo) : null,
  };
}

export function gravarArquivo(erp: Erp, nome: string, tipo: string, dados: Buffer, bucket: string | null): number {
  const caminho = `${Date.now()}-${randomBytes(6).toString("hex")}`;
  writeFileSync(join(erp.opcoes.dados, "arquivos", caminho), dados);
  const r = erp.db
    .prepare("INSERT INTO arquivos (nome, tipo, bucket, caminho, datacriacao) VALUES (?, ?, ?, ?, ?)")
    .run(nome, tipo, bucket, caminho, agoraIso());
  return Number(r.lastInsertRowid);
}

function listaCurta(db: Banco, nome: string, empresaId: number): unknown[] | null {
  const bool = (l: any[]) => l.map((x) => ({ ...x, ativo: x.ativo === 1 }));
  switch (nome) {
    case "tabela_preco":
      return bool(db.prepare("SELECT id, descricao, ativo FROM tabela_preco WHERE empresa_id = ? ORDER BY prioridade, id").all(empresaId));
    case "canal_venda":
      return bool(db.prepare("SELECT id, descricao, ativo FROM canais_vendas ORDER BY id").all());
    case "produto_armazenamento":
      return bool(db.prepare("SELECT id, descricao, ativo FROM produtos_armazenamento WHERE empresa_id = ? ORDER BY id").all(empresaId));
    case "conta_corrente":
      return bool(db.prepare("SELECT id, descricao, ativo FROM contas_corrente WHERE empresa_id = ? ORDER BY id").all(empresaId));
    case "modelo_documento":
      return (db.prepare("SELECT id, descricao, abreviacao, op_fiscal, uso_pdv, pais_id, ativo FROM modelo_documento ORDER BY id").all() as any[]).map(
        (m) => ({ ...m, op_fiscal: m.op_fiscal === 1, uso_pdv: m.uso_pdv === 1, ativo: m.ativo === 1 }),
      );
    case "pix_full":
      return bool(
        db
          .prepare(
            `SELECT p.id, p.descricao, p.ativo, e.nomeresumido, e.empresa FROM pix p JOIN empresa e ON e.id = p.empresa_id ORDER BY p.id`,
          )
          .all(),
      );
    case "grupo_termos":
      return [
        { codigo: "GRP1", descricao: "Zelvio ERP" },
        { codigo: "GRP2", descricao: "Zelvio GO" },
        { codigo: "GRP3", descricao: "Zelvio Workspace" },
      ];
    case "tipo_notificacao":
      return [
        { codigo: "venda_cancelada", descricao: "Venda cancelada" },
        { codigo: "limite_alterado", descricao: "Limite de crédito alterado" },
        { codigo: "liberacao_solicitada", descricao: "Liberação solicitada" },
        { codigo: "termo_de_uso", descricao: "Termo de uso" },
        { codigo: "aviso", descricao: "Aviso" },
      ];
    default:
      return null;
  }
}

function camposPdv(b: Record<string, any>): Record<string, unknown> {
  const t = TABELA_POR_NOME.get("pdv")!;
  const fora = new Set(["id", "token", "status", "empresa_id", "schema_info_id", "datacriacao", "dataatualizacao", "first_sinc", "versao"]);
  const saida: Record<string, unknown> = {};
  for (const [c] of t.colunas) if (!fora.has(c) && c in b) saida[c] = valorSql(b[c]);
  if (b.tef && typeof b.tef === "object") saida.tef_id = Number(b.tef.id) || null;
  return saida;
}

function validarRegistroPdv(db: Banco, b: Record<string, any>, empresaId: number): void {
  const faltam: string[] = [];
  const nada = (v: unknown) => v == null || v === "" || Number(v) === 0;
  if (nada(b.tabela_preco_id)) faltam.push("Tabela de Preço Padrão");
  if (nada(b.produtos_armazenamento_id)) faltam.push("Origem Estoque de Vendas");
  if (nada(b.canal_venda_id)) faltam.push("Canal de Venda");
  if (nada(b.conta_corrente_id)) faltam.push("Conta Corrente");
  if (faltam.length) throw new ErroHttp(400, `Campos obrigatórios: ${faltam.join(", ")}`);
  const existe = (sql: string, ...a: unknown[]) => !!db.prepare(sql).get(...a);
  if (!existe("SELECT 1 FROM tabela_preco WHERE id = ? AND empresa_id = ?", Number(b.tabela_preco_id), empresaId))
    throw new ErroHttp(400, "Tabela de preço não pertence à empresa.");
  if (!existe("SELECT 1 FROM produtos_armazenamento WHERE id = ? AND empresa_id = ?", Number(b.produtos_armazenamento_id), empresaId))
    throw new ErroHttp(400, "Armazenamento não pertence à empresa.");
  if (!existe("SELECT 1 FROM canais_vendas WHERE id = ? AND ativo = 1", Number(b.canal_venda_id)))
    throw new ErroHttp(400, "Canal de venda inexistente ou inativo.");
  if (!existe("SELECT 1 FROM contas_corrente WHERE id = ? AND empresa_id = ?", Number(b.conta_corrente_id), empresaId))
    throw new ErroHttp(400, "Conta corrente não pertence à empresa.");
  if (b.tipo_acima_de != null && !["P", "Q"].includes(b.tipo_acima_de))
    throw new ErroHttp(400, "Condição de atacado inválida.");
  if (b.tipo_acima_de && (!(Number(b.acima_de) > 0) || nada(b.tabela_acima_de)))
    throw new ErroHttp(400, "Informe a quantidade/valor e a tabela de preço para a condição selecionada.");
}

/**
 * The TEF registration a terminal asks for: one of its company's, free or already its
 * own, with at least one Pix account of the group. Stored with the registration's status
 * as the ERP knows it; the other keys of the current registration are kept.
 */
function tefDoPdv(db: Banco, pedido: unknown, atual: any): Record<string, unknown> | null {
  if (pedido === null) return null;
  if (typeof pedido !== "object" || Array.isArray(pedido)) throw new ErroHttp(400, "TEF inválido.");
  const p = pedido as Record<string, unknown>;
  const id = Number(p.id);
  const t = db.prepare("SELECT * FROM tefs WHERE id = ? AND empresa_id = ?").get(id, atual.empresa_id) as any;
  if (!t) throw new ErroHttp(400, "TEF não pertence à empresa.");
  if (t.pdv_id != null && t.pdv_id !== atual.id) throw new ErroHttp(409, `O TEF ${t.descricao} já está ligado a outro PDV.`);
  const contas = Array.isArray(p.contaPix) ? p.contaPix.map(Number) : [];
  if (!contas.length) throw new ErroHttp(400, "Campos obrigatórios: Contas pix");
  if (new Set(contas).size !== contas.length) throw new ErroHttp(400, "Conta pix repetida.");
  for (const c of contas)
    if (!Number.isInteger(c) || !db.prepare("SELECT 1 FROM pix WHERE id = ?").get(c)) throw new ErroHttp(400, `Conta pix ${c} inexistente.`);
  let anterior: Record<string, unknown> = {};
  try {
    const a = typeof atual.tef === "string" ? JSON.parse(atual.tef) : null;
    if (a && typeof a === "object" && Number(a.id) === id) anterior = a;
  } catch {
    /* a broken stored value is replaced */
  }
  return { ...anterior, id, status: t.status, contaPix: contas };
}

function inserirLinha(db: Banco, tabela: string, linha: Record<string, unknown>): number {
  const nomes = Object.keys(linha);
  return Number(
    db.prepare(`INSERT INTO ${q(tabela)} (${nomes.map(q).join(", ")}) VALUES (${nomes.map(() => "?").join(", ")})`).run(
      ...nomes.map((n) => linha[n]),
    ).lastInsertRowid,
  );
}

function gravarTabelasDoPdv(db: Banco, pdvId: number, tabelas: unknown): void {
  if (!Array.isArray(tabelas)) return;
  db.prepare("DELETE FROM pdv_tabelas_preco WHERE pdv_id = ?").run(pdvId);
  for (const t of tabelas) {
    const id = Number((t as any)?.tabela_id);
    if (!(id > 0)) continue;
    db.prepare("INSERT INTO pdv_tabelas_preco (pdv_id, tabela_id, permissao, datacriacao) VALUES (?, ?, ?, ?)").run(
      pdvId,
      id,
      (t as any).permissao === false ? 0 : 1,
      agoraLocal(),
    );
  }
}

/** Every active document model of the terminal gets its own series (numbering starts at 0). */
function criarSeries(db: Banco, pdvId: number, empresaId: number, documentos: unknown): void {
  const ativos = new Set<number>([3]);
  if (Array.isArray(documentos))
    for (const d of documentos) if ((d as any)?.ativo) ativos.add(Number((d as any).modelo_documento_id));
  db.prepare("UPDATE pdv SET documentos = ? WHERE id = ?").run(
    JSON.stringify([...ativos].map((m) => ({ modelo_documento_id: m, ativo: true }))),
    pdvId,
  );
  for (const m of ativos) {
    const ja = db.prepare("SELECT id FROM serie_fiscal WHERE pdv_id = ? AND modelo_documento_id = ?").get(pdvId, m);
    if (ja) continue;
    db.prepare(
      `INSERT INTO serie_fiscal (empresa_id, pdv_id, modelo_documento_id, serie, ultimo_documento, ativo, datacriacao)
       VALUES (?, ?, ?, ?, 0, 1, ?)`,
    ).run(empresaId, pdvId, m, String(pdvId).padStart(3, "0"), agoraLocal());
  }
}

export function lerPdvCompleto(db: Banco, id: number): any {
  const pdv = db.prepare("SELECT * FROM pdv WHERE id = ?").get(id) as any;
  if (!pdv) return null;
  const t = TABELA_POR_NOME.get("pdv")!;
  for (const [c, tipo] of t.colunas) {
    if (tipo === "boolean" && pdv[c] != null) pdv[c] = pdv[c] === 1;
    if (tipo === "jsonb" && typeof pdv[c] === "string") {
      try {
        pdv[c] = JSON.parse(pdv[c]);
      } catch {
        /* kept as text */
      }
    }
  }
  delete pdv.first_sinc;
  const modelos = db.prepare("SELECT id, descricao, abreviacao, op_fiscal FROM modelo_documento").all() as any[];
  const series = db.prepare("SELECT id, modelo_documento_id, serie FROM serie_fiscal WHERE pdv_id = ?").all(id) as any[];
  const ativos = new Set(((pdv.documentos as any[]) ?? []).map((d) => Number(d.modelo_documento_id)));
  pdv.documentos = modelos
    .filter((m) => ativos.has(m.id) || series.some((s) => s.modelo_documento_id === m.id))
    .map((m) => {
      const s = series.find((x) => x.modelo_documento_id === m.id);
      return {
        modelo_documento_id: m.id,
        n_modelo: m.descricao,
        n_modelo_abreviacao: m.abreviacao ?? "",
        op_fiscal: m.op_fiscal === 1,
        serie_id: s?.id ?? null,
        serie: s?.serie ?? null,
        ativo: ativos.has(m.id),
      };
    });
  pdv.tabelas = (db.prepare("SELECT tabela_id, permissao FROM pdv_tabelas_preco WHERE pdv_id = ?").all(id) as any[]).map((x) => ({
    tabela_id: x.tabela_id,
    permissao: x.permissao === 1,
  }));
  return pdv;
}
