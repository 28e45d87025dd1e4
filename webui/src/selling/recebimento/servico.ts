// Receivables service: the customer's open titles as the ERP computes them for today,
// their printable forms, the payment (repeated while the server says it is still taking
// the same request in) and the payment record with its PDF. Titles live only on the
// server, so every operation needs the connection.
import { erpApi, obterPdf, repetirSeDuplicada, rotasApi } from '../../api';
import { titulosCarregados, type TituloAberto } from '../../domain/recebimento';
import { t } from '../../i18n';

type Objeto = Record<string, unknown>;
const ehObjeto = (v: unknown): v is Objeto => !!v && typeof v === 'object' && !Array.isArray(v);

export class ErroDoRecebimento extends Error {}

const falhou = (msg: string | null | undefined) => new ErroDoRecebimento(msg?.trim() || t('recebimento.erros.generico'));

/** Today as the server's "data-pagamento" header (local date). */
export function hojeIso(agora: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${agora.getFullYear()}-${p(agora.getMonth() + 1)}-${p(agora.getDate())}`;
}

export interface Pendencias {
  /** The server's answer as it came (sent back with the payment). */
  resposta: Objeto;
  cliente: { id: number; pessoa_id: number; nome: string; cpf_cnpj: string | null };
  titulos: TituloAberto[];
}

export interface RegistroDePagamento {
  id: number;
  data_pagamento?: string | null;
  data_compensacao?: string | null;
  conta?: string | null;
  unidade?: string | null;
  operador?: string | null;
  caixa_id?: number | null;
  pessoa?: { nome?: string | null; cpf_cnpj?: string | null } | null;
  titulos: Array<Record<string, unknown>>;
  liquidacoes: Array<Record<string, unknown>>;
}

async function bytesDe(caminho: string, headers: Record<string, string>): Promise<Uint8Array> {
  try {
    const blob = await obterPdf(caminho, { headers });
    return new Uint8Array(await blob.arrayBuffer());
  } catch (e) {
    throw falhou(e instanceof Error ? e.message : null);
  }
}

export const recebimentoService = {
  async pendencias(clienteId: number, hoje = hojeIso()): Promise<Pendencias> {
    const r = await erpApi.get<Objeto>(rotasApi.FINANCE.BILL_CREDIT_PENDENCY(clienteId), { headers: { 'data-pagamento': hoje } });
    if (r.error || !ehObjeto(r.data)) throw falhou(r.msg);
    const c = ehObjeto(r.data.cliente) ? r.data.cliente : {};
    return {
      resposta: r.data,
      cliente: {
        id: Number(c.id ?? clienteId),
        pessoa_id: Number(c.pessoa_id ?? c.id ?? clienteId),
        nome: String(c.nome ?? ''),
        cpf_cnpj: c.cpf_cnpj ? String(c.cpf_cnpj) : null,
      },
      titulos: titulosCarregados(r.data.itens),
    };
  },

  /** The open titles as the server's document: "pdf" (A4) or "cupom". */
  pendenciasPdf(clienteId: number, tipo: 'pdf' | 'cupom', hoje = hojeIso()): Promise<Uint8Array> {
    return bytesDe(rotasApi.FINANCE.BILL_CREDIT_PENDENCY(clienteId), { 'kind-report': tipo, 'data-pagamento': hoje });
  },

  /** Posts the payment; answers the payment record's id. */
  async pagar(caixaId: number, corpo: Objeto): Promise<number> {
    const r = await repetirSeDuplicada(() => erpApi.post<Objeto>(rotasApi.FINANCE.CASHIER_CREDIT_PAY(caixaId), corpo, { headers: { versao: 'v2' } }));
    const id = ehObjeto(r.data) ? Number(r.data.id) : NaN;
    if (r.error || !Number.isInteger(id) || id <= 0) throw falhou(r.msg);
    return id;
  },

  async registro(id: number, caixaId: number | null): Promise<RegistroDePagamento> {
    const caminho = caixaId ? rotasApi.FINANCE.CASHIER_CREDIT_PAID(caixaId, id) : rotasApi.FINANCE.BILL_CREDIT_PAID_BY_ID(id);
    const r = await erpApi.get<Objeto>(caminho, { headers: { versao: 'v2' } });
    if (r.error || !ehObjeto(r.data)) throw falhou(r.msg);
    const d = r.data;
    return {
      ...(d as Objeto),
      id: Number(d.id ?? id),
      titulos: Array.isArray(d.titulos) ? (d.titulos as Objeto[]) : [],
      liquidacoes: Array.isArray(d.liquidacoes) ? (d.liquidacoes as Objeto[]) : [],
    } as RegistroDePagamento;
  },

  /** The payment record as the server's PDF in the chosen format ("a4" or "cupom"). */
  registroPdf(id: number, caixaId: number | null, modelo: 'a4' | 'cupom'): Promise<Uint8Array> {
    const caminho = caixaId ? rotasApi.FINANCE.CASHIER_CREDIT_PAID(caixaId, id) : rotasApi.FINANCE.BILL_CREDIT_PAID_BY_ID(id);
    return bytesDe(caminho, { versao: 'v2', 'kind-report': 'pdf', 'modelo-impressao': modelo });
  },
};
