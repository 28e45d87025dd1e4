// The store-credit voucher service: vouchers live on the server, so every lookup needs
// the connection; the list of a customer's available vouchers never fails the caller.
import { erpApi, obterPdf, rotasApi } from '../../api';
import { t } from '../../i18n';
import { logUi } from '../../shell/log';
import { lerVale, type ValeCredito } from './regras';

type Obj = Record<string, unknown>;

export class ErroDoVale extends Error {
  constructor(mensagem: string) {
    super(mensagem);
    this.name = 'ErroDoVale';
  }
}

const lista = (d: unknown): Obj[] => (Array.isArray(d) ? d : Array.isArray((d as { data?: unknown })?.data) ? (d as { data: Obj[] }).data : []) as Obj[];

export const voucherCredit = {
  /** A voucher by its code (offline code or id); null when the server does not know it. */
  async porCodigo(codigo: string): Promise<ValeCredito | null> {
    const r = await erpApi.get<Obj>(rotasApi.FINANCE.VOUCHER_CREDIT_BY_CODE(codigo.trim()));
    if (r.error && r.statusCode === 404) return null;
    if (r.error) throw new ErroDoVale(r.statusCode === 0 ? t('voucherCredit.semConexao') : r.msg || t('vale.detalhe.naoCarregado'));
    return lerVale(r.data ?? {});
  },

  async detalhe(id: number | string): Promise<ValeCredito> {
    const v = await this.porCodigo(String(id)).catch((e) => {
      throw new ErroDoVale(e instanceof Error ? e.message : t('vale.detalhe.naoCarregado'));
    });
    if (!v) throw new ErroDoVale(t('vale.detalhe.naoCarregado'));
    return v;
  },

  /** A customer's vouchers (filters as the server takes them, e.g. {status: "P"}). */
  async list(clienteId: number, filtros: Obj = {}): Promise<ValeCredito[]> {
    const r = await erpApi.post<unknown>(rotasApi.RELATIONSHIP.PERSON_VOUCHER_CREDIT(clienteId), filtros);
    if (r.error) throw new ErroDoVale(r.statusCode === 0 ? t('voucherCredit.semConexao') : r.msg);
    return lista(r.data).map(lerVale);
  },

  /** The customer's vouchers of this company still available; empty on any failure. */
  async disponiveisDoCliente(clienteId: number | null, empresaId: number | null = null): Promise<ValeCredito[]> {
    if (clienteId === null) return [];
    try {
      const r = await erpApi.post<unknown>(rotasApi.RELATIONSHIP.PERSON_VOUCHER_CREDIT(clienteId), { status: 'P', ...(empresaId ? { empresa_id: empresaId } : {}) });
      if (r.error) throw new Error(r.msg);
      return lista(r.data)
        .filter((v) => empresaId === null || v.empresa_id === undefined || v.empresa_id === null || Number(v.empresa_id) === empresaId)
        .map(lerVale)
        .filter((v) => v.estado === 'P');
    } catch (e) {
      void logUi.general('voucherCredit.disponiveisDoCliente', e);
      return [];
    }
  },

  async pdf(id: number | string, tipo: 'a4' | 'cupom' = 'a4'): Promise<Uint8Array> {
    try {
      const blob = await obterPdf(rotasApi.FINANCE.VOUCHER_CREDIT_PDF(id), { headers: { 'kind-report': tipo } });
      return new Uint8Array(await blob.arrayBuffer());
    } catch {
      throw new ErroDoVale(t('vale.detalhe.pdfFalhou'));
    }
  },
};
