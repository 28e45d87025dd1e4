// The operator's ERP access token: obtained with the operator's credentials, cached in
// memory only, and refused for a while when the server says no (401 until the next
// login, 429 for 15 minutes).
import { sessaoOperador } from '../shell/sessao';
import { logUi, mensagemDeErro } from '../shell/log';
import { servidorHttp } from './servidorHttp';
import { rotasAuth } from './rotasApi';
import { ehObjeto, textoDeErro } from './resultado';

export class TokenRecusado extends Error {
  constructor(mensagem: string) {
    super(mensagem);
    this.name = 'TokenRecusado';
  }
}

export type EmpresaDoToken = {
  empresa_id?: number;
  pais_fiscal?: { pais_id?: number };
  armazenamento_id?: number;
  tabela_preco_id?: number;
  nomeresumido?: string;
  n_unidade?: string;
};
export type PayloadDoToken = { exp?: number; empresa?: EmpresaDoToken[]; colaborador_id?: unknown };

export type EmpresaParaEscolher = { empresa_id: number; empresa?: string; razao?: string; nomeresumido?: string };
export type ResultadoInstalacao = { tipo: 'ok' } | { tipo: 'escolherEmpresa'; empresas: EmpresaParaEscolher[] };

const SEIS_HORAS = 6 * 3600;
const QUINZE_MINUTOS = 15 * 60;

/** Reads the middle part of a JWT; anything undecodable is an empty payload. */
export function lerPayload(token: string | undefined): PayloadDoToken {
  if (!token) return {};
  const partes = token.split('.');
  if (partes.length !== 3) return {};
  try {
    const b64 = partes[1].replace(/-/g, '+').replace(/_/g, '/');
    const bin = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4));
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    const v = JSON.parse(new TextDecoder().decode(bytes)) as unknown;
    return ehObjeto(v) ? (v as PayloadDoToken) : {};
  } catch {
    return {};
  }
}

let token: string | undefined;
let expira = 0;
/** Refusal memory: the server's text and until when (null = until the next login). */
let recusa: { msg: string; ate: number | null } | undefined;
let fonteDoTokenDoPdv: () => Promise<string | null | undefined> = async () => undefined;
let relogio: () => number = () => Date.now();

const agoraSeg = () => Math.floor(relogio() / 1000);

function guardar(jwt: string) {
  const { exp } = lerPayload(jwt);
  token = jwt;
  expira = typeof exp === 'number' && Number.isFinite(exp) ? exp : agoraSeg() + SEIS_HORAS;
}

function empresaAtiva(): EmpresaDoToken | undefined {
  const e = lerPayload(token).empresa;
  return Array.isArray(e) && ehObjeto(e[0]) ? e[0] : undefined;
}

const positivo = (v: unknown): number | undefined => (typeof v === 'number' && v > 0 ? v : undefined);

export const erpAuth = {
  /** The terminal record's token (installed by the session feature). */
  definirFonteDoTokenDoPdv(f: () => Promise<string | null | undefined>): void {
    fonteDoTokenDoPdv = f;
  },

  /** Replaces the clock (tests). */
  definirRelogio(f: (() => number) | undefined): void {
    relogio = f ?? (() => Date.now());
  },

  /** A valid bearer token, from the cache or from the server. */
  async obterToken(): Promise<string> {
    const agora = agoraSeg();
    if (token && expira - 60 > agora) return token;
    const op = sessaoOperador.obter();
    if (!op) throw new Error('Sem sessão — faça login novamente.');
    if (recusa && (recusa.ate === null || recusa.ate > agora)) throw new TokenRecusado(recusa.msg);
    const pdvToken = (await fonteDoTokenDoPdv())?.trim();
    if (!pdvToken) throw new Error('PDV sem token.');
    const canal = await servidorHttp.canalToken();
    const r = await servidorHttp.fetch<{ jwt_token?: string }>(rotasAuth.TOKEN, {
      auth: { tipo: 'basic', user: op.email, senha: op.senha },
      headers: { 'canal-token': canal, 'pdv-token': pdvToken },
    });
    if (r.error) {
      const msg = r.msg || 'Não foi possível obter o token de acesso.';
      if (r.statusCode === 401) recusa = { msg, ate: null };
      else if (r.statusCode === 429) recusa = { msg, ate: agora + QUINZE_MINUTOS };
      else recusa = undefined;
      if (recusa) throw new TokenRecusado(msg);
      throw new Error(msg);
    }
    recusa = undefined;
    const jwt = ehObjeto(r.data) ? r.data.jwt_token : undefined;
    if (typeof jwt !== 'string' || !jwt) throw new Error('O servidor não devolveu o token de acesso. Entre novamente.');
    guardar(jwt);
    return jwt;
  },

  /** The installation wizard's login. */
  async autenticarInstalacao(user: string, senha: string, empresaId?: number): Promise<ResultadoInstalacao> {
    const headers: Record<string, string> = { 'canal-token': await servidorHttp.canalToken() };
    if (empresaId !== undefined && empresaId !== null) headers['empresa-id'] = String(empresaId);
    const r = await servidorHttp.fetchRaw(rotasAuth.TOKEN, { auth: { tipo: 'basic', user, senha }, headers });
    const texto = await r.text().catch(() => '');
    let corpo: unknown;
    try {
      corpo = texto ? JSON.parse(texto) : undefined;
    } catch {
      corpo = undefined;
    }
    if (r.status === 202) {
      const lista = Array.isArray(corpo) ? corpo : ehObjeto(corpo) && Array.isArray(corpo.empresas) ? corpo.empresas : [];
      if (lista.length === 0) throw new Error('O servidor pediu para escolher a empresa mas não enviou nenhuma.');
      return { tipo: 'escolherEmpresa', empresas: lista as EmpresaParaEscolher[] };
    }
    if (!r.ok) throw new Error(textoDeErro(r.status, corpo));
    const jwt = ehObjeto(corpo) ? corpo.jwt_token : undefined;
    if (typeof jwt !== 'string' || !jwt) throw new Error('O servidor não devolveu o token de acesso.');
    guardar(jwt);
    return { tipo: 'ok' };
  },

  /** Renews the token in the background when an operator is logged in; never throws. */
  async renovarEmSegundoPlano(): Promise<void> {
    if (!sessaoOperador.obter()) return;
    try {
      await erpAuth.obterToken();
    } catch (e) {
      void logUi.general('erpAuth.renovar', `token indisponível agora — ${mensagemDeErro(e)}`);
    }
  },

  /** Drops the cached token (the refusal memory stays). */
  esquecerToken(): void {
    token = undefined;
    expira = 0;
  },

  /** Drops token, expiry and refusal memory. */
  limpar(): void {
    token = undefined;
    expira = 0;
    recusa = undefined;
  },

  /** The refusal text while the server refuses this operator's token. */
  motivoDaRecusa(): string | undefined {
    return recusa && (recusa.ate === null || recusa.ate > agoraSeg()) ? recusa.msg : undefined;
  },

  paisDaEmpresa(): number | undefined {
    return positivo(empresaAtiva()?.pais_fiscal?.pais_id);
  },

  padroesDaEmpresa(): { armazenamentoId?: number; tabelaPrecoId?: number; unidade: string } {
    const e = empresaAtiva();
    const out: { armazenamentoId?: number; tabelaPrecoId?: number; unidade: string } = {
      unidade: String(e?.nomeresumido ?? '').trim() || String(e?.n_unidade ?? '').trim(),
    };
    const a = positivo(e?.armazenamento_id);
    const tp = positivo(e?.tabela_preco_id);
    if (a !== undefined) out.armazenamentoId = a;
    if (tp !== undefined) out.tabelaPrecoId = tp;
    return out;
  },

  empresaDoToken(): number | undefined {
    return positivo(empresaAtiva()?.empresa_id);
  },

  async obterColaboradorId(): Promise<number | undefined> {
    const jwt = await erpAuth.obterToken();
    const c = lerPayload(jwt).colaborador_id;
    return typeof c === 'number' ? c : undefined;
  },
};
