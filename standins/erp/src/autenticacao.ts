import { createHash, createHmac, randomBytes, timingSafeEqual } from "node:crypto";

export const JANELA_SEGUNDOS = 300;

export class ErroHttp extends Error {
  constructor(
    public status: number,
    mensagem: string,
    public extra: Record<string, unknown> = {},
  ) {
    super(mensagem);
  }
}

function iguais(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

/** Remembers nonces (and signed data-auth values) until they can no longer be valid. */
export class MemoriaDeNonces {
  private vistos = new Map<string, number>();
  constructor(private validadeMs = 2 * JANELA_SEGUNDOS * 1000) {}

  /** True when the value is new (and now remembered); false for a replay. */
  usar(valor: string, agoraMs = Date.now()): boolean {
    if (this.vistos.size > 10_000) this.podar(agoraMs);
    const ate = this.vistos.get(valor);
    if (ate !== undefined && ate > agoraMs) return false;
    this.vistos.set(valor, agoraMs + this.validadeMs);
    return true;
  }

  private podar(agoraMs: number): void {
    for (const [k, ate] of this.vistos) if (ate <= agoraMs) this.vistos.delete(k);
  }
}

export function sha256Hex(dados: Buffer | string): string {
  return createHash("sha256").update(dados).digest("hex");
}

/** The canonical text a terminal signs for the "HMAC key_id=pdv" header. */
export function textoCanonico(metodo: string, caminho: string, ts: string, nonce: string, corpo: Buffer | string): string {
  return ["pdv", metodo.toUpperCase(), caminho, ts, nonce, sha256Hex(corpo)].join("\n");
}

export function assinarPassaporte(chave: string, canonico: string): string {
  return createHmac("sha256", Buffer.from(chave, "ascii")).update(canonico, "utf8").digest("hex");
}

export function assinarHmacBase64(chave: string, texto: string): string {
  return createHmac("sha256", Buffer.from(chave, "ascii")).update(texto, "utf8").digest("base64");
}

const CABECALHO_HMAC =
  /^HMAC key_id=([^,\s]+), ts=(\d{1,12}), nonce=([0-9a-fA-F-]{8,64}), sig=([0-9a-f]{64})$/;

export interface PedidoAssinado {
  metodo: string;
  caminho: string; // path and query exactly as received
  corpo: Buffer;
  cabecalhos: Record<string, string | string[] | undefined>;
}

/**
 * Checks a terminal request: either the "HMAC key_id=pdv" Authorization header
 * or the "wb-signature" / "data-auth" pair. Throws ErroHttp(401) when refused.
 */
export function verificarAssinatura(
  p: PedidoAssinado,
  chave: string,
  nonces: MemoriaDeNonces,
  agoraSeg = Math.floor(Date.now() / 1000),
): void {
  const auth = String(p.cabecalhos["authorization"] ?? "");
  const wbSig = p.cabecalhos["wb-signature"];
  const dataAuth = p.cabecalhos["data-auth"];
  if (auth.startsWith("HMAC ")) {
    const m = CABECALHO_HMAC.exec(auth);
    if (!m) throw new ErroHttp(401, "Assinatura malformada.");
    const [, keyId, ts, nonce, sig] = m;
    if (keyId !== "pdv") throw new ErroHttp(401, "Chave de assinatura desconhecida.");
    if (Math.abs(agoraSeg - Number(ts)) > JANELA_SEGUNDOS)
      throw new ErroHttp(401, "Assinatura fora da janela de tempo — confira o relógio do terminal.");
    const esperado = assinarPassaporte(chave, textoCanonico(p.metodo, p.caminho, ts, nonce, p.corpo));
    if (!iguais(esperado, sig)) throw new ErroHttp(401, "Assinatura inválida.");
    if (!nonces.usar(`n:${nonce}`)) throw new ErroHttp(401, "Requisição repetida (nonce já usado).");
    return;
  }
  if (typeof wbSig === "string" && typeof dataAuth === "string" && dataAuth.length > 0) {
    const esperado = assinarHmacBase64(chave, dataAuth);
    if (!iguais(esperado, wbSig)) throw new ErroHttp(401, "Assinatura inválida.");
    if (!nonces.usar(`d:${dataAuth}`)) throw new ErroHttp(401, "Requisição repetida (data-auth já usado).");
    return;
  }
  throw new ErroHttp(401, "Requisição sem assinatura do terminal.");
}

// --- access tokens ----------------------------------------------------------

const b64url = (b: Buffer | string) => Buffer.from(b).toString("base64url");

export function gerarSegredoJwt(): string {
  return randomBytes(32).toString("hex");
}

export function assinarJwt(payload: Record<string, unknown>, segredo: string): string {
  const cab = b64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const corpo = b64url(JSON.stringify(payload));
  const sig = createHmac("sha256", segredo).update(`${cab}.${corpo}`).digest("base64url");
  return `${cab}.${corpo}.${sig}`;
}

export function verificarJwt(token: string, segredo: string, agoraSeg = Math.floor(Date.now() / 1000)): Record<string, unknown> {
  const partes = token.split(".");
  if (partes.length !== 3) throw new ErroHttp(401, "Token inválido.");
  const [cab, corpo, sig] = partes;
  let alg: unknown;
  try {
    alg = JSON.parse(Buffer.from(cab, "base64url").toString("utf8")).alg;
  } catch {
    throw new ErroHttp(401, "Token inválido.");
  }
  if (alg !== "HS256") throw new ErroHttp(401, "Token inválido.");
  const esperado = createHmac("sha256", segredo).update(`${cab}.${corpo}`).digest("base64url");
  if (!iguais(esperado, sig)) throw new ErroHttp(401, "Token inválido.");
  let payload: Record<string, unknown>;
  try {
    payload = JSON.parse(Buffer.from(corpo, "base64url").toString("utf8"));
  } catch {
    throw new ErroHttp(401, "Token inválido.");
  }
  if (typeof payload.exp !== "number" || payload.exp <= agoraSeg) throw new ErroHttp(401, "Token expirado.");
  return payload;
}

export function lerBasic(cabecalho: string | undefined): { user: string; senha: string } | null {
  if (!cabecalho || !cabecalho.startsWith("Basic ")) return null;
  const texto = Buffer.from(cabecalho.slice(6).trim(), "base64").toString("utf8");
  const i = texto.indexOf(":");
  if (i < 0) return null;
  return { user: texto.slice(0, i), senha: texto.slice(i + 1) };
}

/**
 * Counts token requests and failures per caller: too many failures, or too
 * many requests in a minute, and the caller is told to wait (429).
 */
export class Limitador {
  private falhas = new Map<string, number[]>();
  private pedidos = new Map<string, number[]>();
  constructor(
    private maxFalhas = 5,
    private janelaFalhasMs = 5 * 60_000,
    private maxPorMinuto = 120,
  ) {}

  private recentes(m: Map<string, number[]>, k: string, janela: number, agora: number): number[] {
    const l = (m.get(k) ?? []).filter((t) => t > agora - janela);
    m.set(k, l);
    return l;
  }

  verificar(ip: string, user: string, agora = Date.now()): void {
    const pedidos = this.recentes(this.pedidos, ip, 60_000, agora);
    pedidos.push(agora);
    if (pedidos.length > this.maxPorMinuto)
      throw new ErroHttp(429, "Muitas tentativas — aguarde alguns minutos e tente de novo.");
    if (this.recentes(this.falhas, `${ip}|${user}`, this.janelaFalhasMs, agora).length >= this.maxFalhas)
      throw new ErroHttp(429, "Muitas tentativas de acesso com senha errada — aguarde alguns minutos.");
  }

  falhou(ip: string, user: string, agora = Date.now()): void {
    this.recentes(this.falhas, `${ip}|${user}`, this.janelaFalhasMs, agora).push(agora);
  }

  acertou(ip: string, user: string): void {
    this.falhas.delete(`${ip}|${user}`);
  }
}
