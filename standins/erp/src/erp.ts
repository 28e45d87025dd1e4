import { createServer, type Server as HttpServer } from "node:http";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { AddressInfo } from "node:net";
import { Server as IoServer, type Socket } from "socket.io";
import {
  ErroHttp,
  Limitador,
  MemoriaDeNonces,
  gerarSegredoJwt,
  verificarAssinatura,
  verificarJwt,
} from "./autenticacao.ts";
import { abrirBanco, gravarConfig, lerConfig, type Banco } from "./banco.ts";
import { adiantarPrimeirosLotes } from "./download.ts";
import {
  Roteador,
  aplicarCors,
  enviar,
  lerCorpo,
  origemPermitida,
  responderPreflight,
  type Pedido,
} from "./http.ts";

export interface Implantacao {
  api_url?: string;
  tempo_real_url?: string;
  atualizacao_url?: string;
  atualizacao_chave_publica?: string;
  chave_assinatura: string;
  token_canal: string;
  senha_suporte_sha256?: string;
  chave_mestra?: string;
}

export interface OpcoesAtualizacao {
  /** Folder holding latest.json (already signed) and the artefacts it names. */
  pasta?: string;
  /** Or: sign this artefact at start with this minisign secret key. */
  artefato?: string;
  chaveSecreta?: string;
  versao?: string;
  notas?: string;
  plataformas?: string[];
}

export interface OpcoesErp {
  porta: number;
  implantacao: Implantacao;
  dados: string;
  jwtSegundos?: number;
  origensExtras?: string[];
  atualizacao?: OpcoesAtualizacao;
  silencioso?: boolean;
}

export interface Usuario {
  usuario_id: number;
  empresa_id: number;
  schema_info_id: number | null;
  nivel_id: number | null;
  payload: Record<string, unknown>;
}

export interface PdvLinha {
  id: number;
  empresa_id: number;
  token: string;
  status: string | null;
  apelido: string | null;
  [k: string]: unknown;
}

const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

export function lerImplantacao(arquivo: string): Implantacao {
  const dados = JSON.parse(readFileSync(arquivo, "utf8")) as Implantacao;
  if (typeof dados.chave_assinatura !== "string" || !UUID_RE.test(dados.chave_assinatura))
    throw new Error("implantação: chave_assinatura ausente ou fora do formato UUID");
  if (typeof dados.token_canal !== "string" || !/^[0-9a-f]{32}$/.test(dados.token_canal))
    throw new Error("implantação: token_canal ausente ou não tem 32 dígitos hexadecimais");
  return dados;
}

export class Erp {
  readonly db: Banco;
  readonly rotas = new Roteador();
  readonly nonces = new MemoriaDeNonces();
  readonly limitador = new Limitador();
  readonly http: HttpServer;
  readonly io: IoServer;
  readonly segredoJwt: string;
  readonly jwtSegundos: number;
  baseUrl = "";
  manifesto: unknown = null;

  constructor(readonly opcoes: OpcoesErp) {
    mkdirSync(opcoes.dados, { recursive: true });
    mkdirSync(join(opcoes.dados, "arquivos"), { recursive: true });
    this.db = abrirBanco(join(opcoes.dados, "erp.db"));
    let segredo = lerConfig(this.db, "segredo_jwt");
    if (!segredo) {
      segredo = gerarSegredoJwt();
      gravarConfig(this.db, "segredo_jwt", segredo);
    }
    this.segredoJwt = segredo;
    this.jwtSegundos = opcoes.jwtSegundos ?? 6 * 3600;
    this.http = createServer((req, res) => void this.atender(req, res));
    const extras = opcoes.origensExtras ?? [];
    this.io = new IoServer(this.http, {
      cors: {
        origin: (origem, cb) => cb(null, !origem || origemPermitida(origem, extras)),
        credentials: true,
      },
    });
    this.io.use((socket, next) => {
      try {
        const token = (socket.handshake.auth as { token?: unknown })?.token;
        if (typeof token !== "string" || !token) throw new ErroHttp(401, "Token ausente.");
        const payload = verificarJwt(token, this.segredoJwt);
        const u = this.usuarioDoPayload(payload);
        socket.data.usuario = u;
        next();
      } catch (e) {
        next(new Error(e instanceof Error ? e.message : "Token inválido."));
      }
    });
    this.io.on("connection", (s) => this.aoConectar(s));
  }

  private aoConectar(s: Socket): void {
    const u = s.data.usuario as Usuario;
    s.join(`usuario:${u.usuario_id}`);
    s.join(`empresa:${u.empresa_id}`);
    // A token that expires ends its channel: the terminal then comes back with a fresh one.
    const exp = Number(u.payload.exp) * 1000 - Date.now();
    const t = setTimeout(() => s.disconnect(true), Math.max(0, Math.min(exp, 2 ** 31 - 1)));
    s.on("disconnect", () => clearTimeout(t));
  }

  log(...partes: unknown[]): void {
    if (!this.opcoes.silencioso) console.error(new Date().toISOString(), ...partes);
  }

  async iniciar(): Promise<string> {
    await new Promise<void>((resolve, reject) => {
      this.http.once("error", reject);
      this.http.listen(this.opcoes.porta, "127.0.0.1", () => resolve());
    });
    const porta = (this.http.address() as AddressInfo).port;
    this.baseUrl = `http://127.0.0.1:${porta}`;
    setImmediate(() => {
      try {
        adiantarPrimeirosLotes(this.db);
      } catch (e) {
        this.log("lotes adiantados:", e); // built on request instead
      }
    });
    return this.baseUrl;
  }

  async parar(): Promise<void> {
    await new Promise<void>((resolve) => {
      this.io.close(() => resolve());
    });
    this.http.closeAllConnections?.();
    this.db.close();
  }

  // --- realtime ------------------------------------------------------------

  /** Tells the terminals of a company (all when none given) that data is waiting. */
  emitirSync(empresaId: number | null, payload: Record<string, unknown>): void {
    const corpo = { em: new Date().toISOString(), ...payload };
    if (empresaId === null) this.io.emit("pdv_sync", corpo);
    else this.io.to(`empresa:${empresaId}`).emit("pdv_sync", corpo);
  }

  // --- authentication --------------------------------------------------------

  usuarioDoPayload(payload: Record<string, unknown>): Usuario {
    const usuarioId = Number(payload.usuario_id);
    const empresas = Array.isArray(payload.empresa) ? (payload.empresa as Array<Record<string, unknown>>) : [];
    const empresaId = Number(empresas[0]?.empresa_id);
    if (!Number.isInteger(usuarioId) || !Number.isInteger(empresaId)) throw new ErroHttp(401, "Token inválido.");
    const linha = this.db.prepare("SELECT ativo FROM usuarios WHERE id = ?").get(usuarioId) as { ativo: number } | undefined;
    if (!linha || linha.ativo !== 1) throw new ErroHttp(401, "Usuário inativo ou inexistente.");
    return {
      usuario_id: usuarioId,
      empresa_id: empresaId,
      schema_info_id: payload.schema_info_id == null ? null : Number(payload.schema_info_id),
      nivel_id: payload.nivel_id == null ? null : Number(payload.nivel_id),
      payload,
    };
  }

  exigirUsuario(p: Pedido): Usuario {
    const auth = p.cabecalho("authorization") ?? "";
    if (!auth.startsWith("Bearer ")) throw new ErroHttp(401, "Token de acesso ausente.");
    return this.usuarioDoPayload(verificarJwt(auth.slice(7).trim(), this.segredoJwt));
  }

  verificarTerminal(p: Pedido): void {
    // The terminal signs the JSON text of a JSON body and the empty text for a
    // multipart one (its integrity is then carried by the md5 part).
    const multipart = (p.cabecalho("content-type") ?? "").toLowerCase().startsWith("multipart/");
    verificarAssinatura(
      { metodo: p.metodo, caminho: p.caminhoBruto, corpo: multipart ? Buffer.alloc(0) : p.corpo, cabecalhos: p.req.headers },
      this.opcoes.implantacao.chave_assinatura,
      this.nonces,
    );
  }

  pdvPorToken(token: string): PdvLinha | undefined {
    return this.db.prepare("SELECT * FROM pdv WHERE token = ?").get(token) as PdvLinha | undefined;
  }

  /** Signed request of a registered terminal; cancelled terminals are refused. */
  exigirTerminal(p: Pedido, token: string, statusAceitos?: string[]): PdvLinha {
    this.verificarTerminal(p);
    const pdv = this.pdvPorToken(token);
    if (!pdv) throw new ErroHttp(404, "PDV não encontrado.");
    const status = String(pdv.status ?? "").trim();
    if (status === "C" || status === "LC") throw new ErroHttp(403, "PDV cancelado.");
    if (statusAceitos && !statusAceitos.includes(status))
      throw new ErroHttp(403, `PDV sem liberação para esta operação (status ${status || "vazio"}).`);
    return pdv;
  }

  // --- HTTP ------------------------------------------------------------------

  private async atender(req: import("node:http").IncomingMessage, res: import("node:http").ServerResponse) {
    const url = req.url ?? "/";
    // socket.io answers its own path.
    if (url.startsWith("/socket.io/")) return;
    try {
      if (!aplicarCors(req, res, this.opcoes.origensExtras ?? [])) {
        enviar(res, { status: 403, json: { error: "Origem não permitida." } });
        return;
      }
      if (req.method === "OPTIONS") {
        responderPreflight(req, res);
        return;
      }
      const u = new URL(url, "http://127.0.0.1");
      const metodo = (req.method ?? "GET").toUpperCase();
      const achado = this.rotas.achar(metodo, u.pathname);
      if (achado === null) {
        enviar(res, { status: 404, json: { error: `Rota não encontrada: ${metodo} ${u.pathname}` } });
        return;
      }
      if (achado === "metodo") {
        enviar(res, { status: 405, json: { error: "Método não permitido." } });
        return;
      }
      const corpo = await lerCorpo(req);
      let jsonLido: unknown;
      let jsonPronto = false;
      const pedido: Pedido = {
        req,
        res,
        metodo,
        caminhoBruto: url,
        caminho: u.pathname,
        query: u.searchParams,
        params: achado.params,
        corpo,
        ip: req.socket.remoteAddress ?? "",
        cabecalho: (n) => {
          const v = req.headers[n.toLowerCase()];
          return Array.isArray(v) ? v.join(", ") : v;
        },
        json: <T>() => {
          if (!jsonPronto) {
            jsonPronto = true;
            if (corpo.length === 0) jsonLido = {};
            else {
              try {
                jsonLido = JSON.parse(corpo.toString("utf8"));
              } catch {
                throw new ErroHttp(400, "Corpo da requisição não é um JSON válido.");
              }
            }
          }
          return jsonLido as T;
        },
      };
      const r = await achado.rota.fn(pedido);
      if (r) enviar(res, r);
      else enviar(res, { status: 204 });
    } catch (e) {
      if (e instanceof ErroHttp) {
        enviar(res, { status: e.status, json: { error: e.message, msg: e.message, ...e.extra } });
      } else {
        this.log("erro interno", req.method, url, e);
        enviar(res, { status: 500, json: { error: "Erro interno do servidor." } });
      }
    }
  }
}
