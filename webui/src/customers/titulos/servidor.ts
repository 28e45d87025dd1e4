// A title's detail, statement and settlements on the server (read-only), and their PDFs.
import { desembrulhar, erpApi, obterPdf, rotasApi } from '../../api';

export type Obj = Record<string, unknown>;
export type TipoConta = 'C' | 'D';
export type ModeloComprovante = 'a4' | 'cupom';

const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
export const listaDe = (v: unknown): Obj[] => (Array.isArray(v) ? v.map(obj) : []);

/** "C" receivable, "D" payable; anything else reads as a receivable. */
export const tipoConta = (v: unknown): TipoConta => (String(v ?? '').toUpperCase() === 'D' ? 'D' : 'C');

const rotaDaBaixa = (id: number, conta: TipoConta) => (conta === 'D' ? rotasApi.FINANCE.BILL_DEBIT_PAID_BY_ID(id) : rotasApi.FINANCE.BILL_CREDIT_PAID_BY_ID(id));

async function pdf(caminho: string, headers: Record<string, string>): Promise<Uint8Array> {
  return new Uint8Array(await (await obterPdf(caminho, { headers })).arrayBuffer());
}

export const tituloServidor = {
  async detalhe(id: number): Promise<Obj> {
    return obj(desembrulhar(await erpApi.get<Obj>(rotasApi.FINANCE.BILL_DETAILS(id))));
  },
  async extrato(id: number): Promise<{ titulo: Obj; movimentos: Obj[] }> {
    const d = obj(desembrulhar(await erpApi.get<Obj>(rotasApi.FINANCE.BILL_STATEMENT(id))));
    return { titulo: obj(d.titulo), movimentos: listaDe(d.movimentos) };
  },
  extratoPdf: (id: number) => pdf(rotasApi.FINANCE.BILL_STATEMENT(id), { 'kind-report': 'pdf' }),

  /** The settlement record: a receivable's under "credit", a payable's under "debit". */
  async baixa(id: number, conta: TipoConta): Promise<Obj> {
    return obj(desembrulhar(await erpApi.get<Obj>(rotaDaBaixa(id, conta), { headers: { versao: 'v2' } })));
  },
  baixaPdf: (id: number, conta: TipoConta, modelo: ModeloComprovante) => pdf(rotaDaBaixa(id, conta), { versao: 'v2', 'kind-report': 'pdf', 'modelo-impressao': modelo }),
};
