// A store-credit voucher as the terminal shows it: its state from the first letter of
// the status, its code, and where it came from and went to. Pure.
import { estadoDoVale } from '../../domain/pagamentos';

type Obj = Record<string, unknown>;
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const nOuNulo = (v: unknown) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));

export type EstadoDoVale = 'P' | 'U' | 'C' | 'B' | '?';

export interface ValeCredito {
  id: number;
  codigooff: string | null;
  valor: string;
  estado: EstadoDoVale;
  pessoa_id: number | null;
  n_pessoa: string | null;
  n_unidade: string | null;
  dataemissao: string | null;
  datacriacao: string | null;
  dataatualizacao: string | null;
  data_uso: string | null;
  referente: string | null;
  origem: string | null;
  origem_id: number | null;
  devolucao_id: number | null;
  destino: string | null;
  destino_id: number | null;
  message: string | null;
}

export function lerVale(d: Obj): ValeCredito {
  return {
    id: Number(d.id),
    codigooff: txt(d.codigooff) || null,
    valor: txt(d.valor) || '0',
    estado: estadoDoVale(d),
    pessoa_id: nOuNulo(d.pessoa_id),
    n_pessoa: txt(d.n_pessoa) || null,
    n_unidade: txt(d.n_unidade) || null,
    dataemissao: txt(d.dataemissao) || null,
    datacriacao: txt(d.datacriacao) || null,
    dataatualizacao: txt(d.dataatualizacao) || null,
    data_uso: txt(d.data_uso) || null,
    referente: txt(d.referente) || null,
    origem: txt(d.origem) || null,
    origem_id: nOuNulo(d.origem_id),
    devolucao_id: nOuNulo(d.devolucao_id),
    destino: txt(d.destino) || null,
    destino_id: nOuNulo(d.destino_id),
    message: txt(d.message) || null,
  };
}

/** Dictionary key of a state's display name. */
export const CHAVE_DO_ESTADO: Record<EstadoDoVale, string> = {
  P: 'vale.estados.disponivel',
  U: 'vale.estados.utilizado',
  C: 'vale.estados.cancelado',
  B: 'vale.estados.bloqueado',
  '?': 'vale.estados.desconhecido',
};

/** The printed code: the offline code, else the id padded to 6. */
export const codigoDoVale = (v: { codigooff: string | null; id: number }) => v.codigooff || String(v.id).padStart(6, '0');

/** The barcode of a voucher: its id padded to 12 digits. */
export const barrasDoVale = (id: number) => String(id).padStart(12, '0');

export type Referencia =
  | { tipo: 'devolucao'; id: number }
  | { tipo: 'venda'; id: number }
  | { tipo: 'trocoVenda'; id: number }
  | { tipo: 'texto'; texto: string; id: number | null }
  | null;

/** Where the voucher came from: a return, a sale's change, or the server's own text. */
export function origemDoVale(v: Pick<ValeCredito, 'devolucao_id' | 'origem' | 'origem_id'>): Referencia {
  if (v.devolucao_id !== null && v.devolucao_id > 0) return { tipo: 'devolucao', id: v.devolucao_id };
  const o = (v.origem ?? '').trim().toLowerCase();
  if (o === 'venda' && v.origem_id) return { tipo: 'trocoVenda', id: v.origem_id };
  if ((o === 'devolucao' || o === 'devolução') && v.origem_id) return { tipo: 'devolucao', id: v.origem_id };
  if (!o) return null;
  return { tipo: 'texto', texto: v.origem!.trim(), id: v.origem_id };
}

/** Where it was spent: a sale ("NF"), or the server's own text. */
export function destinoDoVale(v: Pick<ValeCredito, 'destino' | 'destino_id'>): Referencia {
  const d = (v.destino ?? '').trim();
  if (d.toUpperCase() === 'NF' && v.destino_id) return { tipo: 'venda', id: v.destino_id };
  if (!d) return null;
  return { tipo: 'texto', texto: d, id: v.destino_id };
}
