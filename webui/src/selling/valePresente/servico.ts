// The gift-card service: a card by its code, its statement and the server's printable
// statement. Cards live only on the server, so every operation needs the connection.
import { erpApi, obterPdf, rotasApi, type ResultadoApi } from '../../api';
import { decOuNulo, r2 } from '../../domain/decimais';
import { t } from '../../i18n';

export interface ValePresente {
  id: number;
  codigo: string;
  /** "B" blocked, "D" not activated, anything else usable. */
  status: string | null;
  saldo: string;
}

export interface MovimentoDoVale {
  /** `datacriacao` as the server sent it. */
  data: string;
  operacao: string;
  documento: string;
  /** Signed: credits positive, debits negative (2 places). */
  valor: string;
  /** Balance after the movement (2 places). */
  saldo: string;
  cliente: string;
}

/** A refusal or failure with its dictionary key; `detalhe` is the server's own text, when any. */
export class ErroDoValePresente extends Error {
  constructor(
    readonly chave: string,
    mensagem: string,
    readonly detalhe?: string,
  ) {
    super(mensagem);
    this.name = 'ErroDoValePresente';
  }
}

type Objeto = Record<string, unknown>;
const ehObjeto = (v: unknown): v is Objeto => !!v && typeof v === 'object' && !Array.isArray(v);
const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());
const dinheiro = (v: unknown): string => {
  const d = decOuNulo(txt(v));
  return d && d.isFinite() ? r2(d).toFixed(2) : '0.00';
};

function codigoInformado(codigo: string | null | undefined): string {
  const c = (codigo ?? '').trim();
  if (!c) throw new ErroDoValePresente('valePresente.extrato.informeCodigo', t('valePresente.extrato.informeCodigo'));
  return c;
}

// Card readers send the code as typed keys; the code may hold characters that would
// change the path, so it always travels encoded.
const caminho = (codigo: string) => encodeURIComponent(codigo);

function nomeDoCliente(v: unknown): string {
  if (ehObjeto(v)) return txt(v.nome ?? v.n_pessoa ?? v.razao_social ?? v.fantasia);
  return txt(v);
}

/** One movement read leniently; null for entries that are not objects. */
export function lerMovimento(bruto: unknown): MovimentoDoVale | null {
  if (!ehObjeto(bruto)) return null;
  return {
    data: txt(bruto.datacriacao ?? bruto.data),
    operacao: txt(bruto.operacao),
    documento: txt(bruto.documento),
    valor: dinheiro(bruto.valor),
    saldo: dinheiro(bruto.saldo),
    cliente: nomeDoCliente(bruto.cliente ?? bruto.n_pessoa),
  };
}

const instante = (s: string) => {
  const n = new Date(s.trim().replace(' ', 'T')).getTime();
  return Number.isNaN(n) ? null : n;
};

/**
 * The statement in time order (oldest first), whatever order the server used. Equal
 * times keep the server's id order, else the order they came in.
 */
export function lerExtrato(dados: unknown): MovimentoDoVale[] {
  const lista = Array.isArray(dados)
    ? dados
    : ehObjeto(dados)
      ? ([dados.movimentos, dados.historico, dados.itens, dados.data].find(Array.isArray) ?? [])
      : [];
  const lidos = (lista as unknown[])
    .map((bruto, i) => ({ m: lerMovimento(bruto), i, id: ehObjeto(bruto) ? Number(bruto.id) : NaN }))
    .filter((x): x is { m: MovimentoDoVale; i: number; id: number } => x.m !== null);
  return lidos
    .sort((a, b) => {
      const ta = instante(a.m.data);
      const tb = instante(b.m.data);
      if (ta !== null && tb !== null && ta !== tb) return ta - tb;
      if (Number.isFinite(a.id) && Number.isFinite(b.id) && a.id !== b.id) return a.id - b.id;
      return a.i - b.i;
    })
    .map((x) => x.m);
}

const semResposta = (r: ResultadoApi<unknown>) => r.statusCode === 0;

export const valePresenteService = {
  /** The card, or null when the server does not know the code. */
  async porCodigo(codigo: string): Promise<ValePresente | null> {
    const c = codigoInformado(codigo);
    const r = await erpApi.get<unknown>(rotasApi.FINANCE.GIFT_VOUCHER(caminho(c)));
    if (r.error && r.statusCode === 404) return null;
    if (r.error)
      throw semResposta(r)
        ? new ErroDoValePresente('valePresente.extrato.semConexao', t('valePresente.extrato.semConexao'))
        : new ErroDoValePresente('valePresente.extrato.naoConsultado', t('valePresente.extrato.naoConsultado'), r.msg);
    if (!ehObjeto(r.data)) return null;
    const id = Number(r.data.id);
    return { id: Number.isFinite(id) ? id : 0, codigo: txt(r.data.codigo), status: txt(r.data.status) || null, saldo: dinheiro(r.data.saldo) };
  },

  /** The card's movements, oldest first; an unknown code has none. */
  async extrato(codigo: string): Promise<MovimentoDoVale[]> {
    const c = codigoInformado(codigo);
    const r = await erpApi.get<unknown>(rotasApi.FINANCE.GIFT_VOUCHER_HISTORIC(caminho(c)));
    if (r.error && r.statusCode === 404) return [];
    if (r.error) throw new ErroDoValePresente('valePresente.extrato.naoConsultado', t('valePresente.extrato.naoConsultado'), r.msg || undefined);
    return lerExtrato(r.data);
  },

  /** The server's A4 statement (PDF bytes). */
  async pdf(codigo: string): Promise<Uint8Array> {
    const c = codigoInformado(codigo);
    try {
      const blob = await obterPdf(rotasApi.FINANCE.GIFT_VOUCHER_HISTORIC(caminho(c)), { headers: { 'kind-report': 'a4' } });
      return new Uint8Array(await blob.arrayBuffer());
    } catch (e) {
      throw new ErroDoValePresente('valePresente.extrato.pdfFalhou', t('valePresente.extrato.pdfFalhou'), e instanceof Error ? e.message : String(e));
    }
  },
};
