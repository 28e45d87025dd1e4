// Raffle coupon, card-payment receipt and the drawer document.
import { centro, espaco, par, separador, titulo, type Bloco, type DocumentoImpresso } from '../../domain/escpos';
import { t } from '../../i18n';
import { dataBr, formatarFone } from './formatos';
import { parPessoa, type PessoaRecibo } from './pecas';

export type DadosSorteio = {
  /** Raffle description. */
  sorteio: string;
  dataSorteio?: string | null;
  cliente: PessoaRecibo;
  documento: number | string;
  dataCompra: string | Date;
  /** Coupons earned: one copy each. */
  cupons: number;
};

/** The raffle coupon and how many copies to print (each copy is cut). */
export function cupomSorteio(d: DadosSorteio, colunas: number): { documento: DocumentoImpresso; vias: number } {
  const blocos: Bloco[] = [separador('═'), titulo(t('recibo.sorteio.titulo', { sorteio: d.sorteio.trim() }))];
  if (d.dataSorteio) blocos.push(centro(t('recibo.sorteio.dia', { data: dataBr(d.dataSorteio) })));
  blocos.push(separador('═'), parPessoa(t('recibo.sorteio.nome'), d.cliente, colunas));
  if (d.cliente.fone?.trim()) blocos.push(par(t('recibo.sorteio.telefone'), formatarFone(d.cliente.fone)));
  blocos.push(par(t('recibo.sorteio.compraNumero'), String(d.documento)), par(t('recibo.sorteio.dataCompra'), dataBr(d.dataCompra)), espaco(2));
  return { documento: { titulo: `cupom sorteio ${d.documento}`, blocos }, vias: Math.max(0, Math.trunc(d.cupons) || 0) };
}

/** One document per copy sent by the card-payment client; every line goes out as it came. */
export function comprovantesTef(vias: (string | string[])[]): DocumentoImpresso[] {
  return vias
    .map((v) => (Array.isArray(v) ? v : v.replace(/\r\n/g, '\n').replace(/\n$/, '').split('\n')))
    .filter((linhas) => linhas.some((l) => l.trim() !== ''))
    .map((linhas) => ({ titulo: 'Comprovante TEF', blocos: linhas.map((texto): Bloco => ({ tipo: 'linha', texto })) }));
}

export const DOCUMENTO_GAVETA: DocumentoImpresso = Object.freeze({ titulo: 'abrir gaveta', blocos: [{ tipo: 'gaveta' }] }) as DocumentoImpresso;
