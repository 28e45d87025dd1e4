// The cashback service: the balance of a customer in the programme and its statement,
// both kept by the server.
import { erpApi, obterPdf, rotasApi } from '../../api';
import { decOuNulo, r2 } from '../../domain/decimais';
import { t } from '../../i18n';

type Obj = Record<string, unknown>;
const dinheiro = (v: unknown) => {
  const d = decOuNulo(v === null || v === undefined ? '' : String(v));
  return d && d.isFinite() ? r2(d).toFixed(2) : '0.00';
};

export interface SaldoCashback {
  participante: boolean;
  disponivel: string;
  futuro: string;
}

export interface MovimentoCashback {
  data: string;
  operacao: string;
  documento: string;
  valor: string;
  liberacao: string | null;
  liberado: boolean;
}

export function lerSaldo(d: unknown): SaldoCashback {
  const o = (d && typeof d === 'object' ? d : {}) as Obj;
  return { participante: o.participante === true || o.participante === 1 || o.participante === 'true', disponivel: dinheiro(o.disponivel), futuro: dinheiro(o.futuro) };
}

/** What the sale shows: nothing unless the customer takes part and has something available or coming. */
export function textosDoSaldo(s: SaldoCashback | null): { disponivel: string | null; futuro: string | null } | null {
  if (!s || !s.participante) return null;
  const disp = Number(s.disponivel) > 0;
  const fut = Number(s.futuro) > 0;
  if (!disp && !fut) return null;
  return { disponivel: s.disponivel, futuro: fut ? s.futuro : null };
}

export const cashbackService = {
  async saldoNaVenda(clienteId: number): Promise<SaldoCashback> {
    const r = await erpApi.get<unknown>(rotasApi.RELATIONSHIP.PERSON_CASHBACK(clienteId));
    if (r.error) throw new Error(r.msg || t('cashback.extrato.naoConsultado'));
    return lerSaldo(r.data);
  },

  async extrato(clienteId: number): Promise<SaldoCashback & { movimentos: MovimentoCashback[] }> {
    const r = await erpApi.get<Obj>(rotasApi.RELATIONSHIP.PERSON_CASHBACK_EXTRATO(clienteId));
    if (r.error) throw new Error(r.msg || t('cashback.extrato.naoConsultado'));
    const d = r.data ?? {};
    const movimentos = (Array.isArray(d.movimentos) ? d.movimentos : []).map((m: Obj) => ({
      data: String(m.datacriacao ?? m.data ?? ''),
      operacao: String(m.operacao ?? ''),
      documento: m.documento === null || m.documento === undefined ? '' : String(m.documento),
      valor: dinheiro(m.valor),
      liberacao: m.liberacao ? String(m.liberacao) : null,
      liberado: m.liberado !== false,
    }));
    return { ...lerSaldo(d), movimentos };
  },

  async pdf(clienteId: number): Promise<Uint8Array> {
    const blob = await obterPdf(rotasApi.RELATIONSHIP.PERSON_CASHBACK_EXTRATO(clienteId), { headers: { 'kind-report': 'pdf' } });
    return new Uint8Array(await blob.arrayBuffer());
  },
};
