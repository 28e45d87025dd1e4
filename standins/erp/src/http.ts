import type { IncomingMessage, ServerResponse } from "node:http";
import { ErroHttp } from "./autenticacao.ts";

export const LIMITE_CORPO = 12 * 1024 * 1024;

export interface Pedido {
  req: IncomingMessage;
  res: ServerResponse;
  metodo: string;
  /** Path and query exactly as the client sent them (what a signature covers). */
  caminhoBruto: string;
  caminho: string;
  query: URLSearchParams;
  params: Record<string, string>;
  corpo: Buffer;
  ip: string;
  cabecalho(nome: string): string | undefined;
  json<T = any>(): T;
}

export type Manipulador = (p: Pedido) => Promise<Resposta | void> | Resposta | void;

export interface Resposta {
  status?: number;
  json?: unknown;
  corpo?: Buffer | string;
  tipo?: string;
  cabecalhos?: Record<string, string>;
}

interface Rota {
  metodo: string;
  re: RegExp;
  nomes: string[];
  fn: Manipulador;
}

export class Roteador {
  private rotas: Rota[] = [];

  add(metodo: string, padrao: string, fn: Manipulador): void {
    const nomes: string[] = [];
    const re = new RegExp(
      "^" +
        padrao
          .split("/")
          .map((seg) => {
            if (seg.startsWith(":")) {
              nomes.push(seg.slice(1));
              return "([^/]+)";
            }
            return seg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
          })
          .join("/") +
        "/?$",
    );
    this.rotas.push({ metodo, re, nomes, fn });
  }

  get = (p: string, fn: Manipulador) => this.add("GET", p, fn);
  post = (p: string, fn: Manipulador) => this.add("POST", p, fn);
  put = (p: string, fn: Manipulador) => this.add("PUT", p, fn);
  delete = (p: string, fn: Manipulador) => this.add("DELETE", p, fn);

  achar(metodo: string, caminho: string): { rota: Rota; params: Record<string, string> } | "metodo" | null {
    let outroMetodo = false;
    for (const rota of this.rotas) {
      const m = rota.re.exec(caminho);
      if (!m) continue;
      if (rota.metodo !== metodo) {
        outroMetodo = true;
        continue;
      }
      const params: Record<string, string> = {};
      rota.nomes.forEach((n, i) => {
        try {
          params[n] = decodeURIComponent(m[i + 1]);
        } catch {
          params[n] = m[i + 1];
        }
      });
      return { rota, params };
    }
    return outroMetodo ? "metodo" : null;
  }
}

export const CABECALHOS_PERMITIDOS = [
  "content-type",
  "authorization",
  "wb-signature",
  "data-auth",
  "canal-token",
  "pdv-token",
  "empresa-id",
  "gridname",
  "tipo-codigo",
  "tipo-fiscal",
  "liberacao",
  "bucketaws",
  "file-name",
  "serie-empresa",
  "armazenamento-empresa",
  "kind-report",
  "modelo",
  "versao",
  "motivo",
  "produto-id",
  "grade-id",
  "reenviar",
  "incluir-faturados",
  "incluir-devolvidos",
  "data-pagamento",
  "modelo-impressao",
];

export function origemPermitida(origem: string, extras: string[]): boolean {
  if (origem === "zelvio://app" || extras.includes(origem)) return true;
  return /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/.test(origem);
}

export function aplicarCors(req: IncomingMessage, res: ServerResponse, extras: string[]): boolean {
  const origem = req.headers.origin;
  if (!origem) return true;
  if (!origemPermitida(origem, extras)) return false;
  res.setHeader("Access-Control-Allow-Origin", origem);
  res.setHeader("Vary", "Origin");
  res.setHeader("Access-Control-Allow-Credentials", "true");
  res.setHeader("Access-Control-Expose-Headers", "X-Pdv-Registros, Content-Disposition");
  return true;
}

export function responderPreflight(req: IncomingMessage, res: ServerResponse): void {
  res.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
  const pedidos = String(req.headers["access-control-request-headers"] ?? "")
    .split(",")
    .map((h) => h.trim().toLowerCase())
    .filter(Boolean);
  const aceitos = [...new Set([...CABECALHOS_PERMITIDOS, ...pedidos.filter((h) => CABECALHOS_PERMITIDOS.includes(h))])];
  res.setHeader("Access-Control-Allow-Headers", aceitos.join(", "));
  res.setHeader("Access-Control-Max-Age", "600");
  res.statusCode = 204;
  res.end();
}

export function lerCorpo(req: IncomingMessage, limite = LIMITE_CORPO): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const partes: Buffer[] = [];
    let total = 0;
    req.on("data", (c: Buffer) => {
      total += c.length;
      if (total > limite) {
        reject(new ErroHttp(413, "Requisição grande demais."));
        req.destroy();
        return;
      }
      partes.push(c);
    });
    req.on("end", () => resolve(Buffer.concat(partes)));
    req.on("error", reject);
  });
}

export function enviar(res: ServerResponse, r: Resposta): void {
  if (res.headersSent) return;
  for (const [k, v] of Object.entries(r.cabecalhos ?? {})) res.setHeader(k, v);
  res.statusCode = r.status ?? 200;
  if (r.json !== undefined) {
    res.setHeader("Content-Type", "application/json; charset=utf-8");
    res.end(JSON.stringify(r.json));
  } else if (r.corpo !== undefined) {
    if (r.tipo) res.setHeader("Content-Type", r.tipo);
    res.end(r.corpo);
  } else {
    res.end();
  }
}

export const erro = (status: number, mensagem: string, extra: Record<string, unknown> = {}): never => {
  throw new ErroHttp(status, mensagem, extra);
};
