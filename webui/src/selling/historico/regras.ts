// Rules of the purchase history with no I/O: the item-history request and when it is
// sent again, which quote lines a conversion or a copy asks for, the quote's final
// price of a line, the price-change mark and the refusals of a conversion.
import { dec, decOuNulo, texto, textoArred } from '../../domain/decimais';
import { MODELO_ORCAMENTO } from '../../domain/venda';
import { exibirDataIso } from '../../shell/campos/datas';

// --- item history -------------------------------------------------------------------------

export interface ConsultaDoItem {
  produtoId: number;
  /** The sale's customer when "Cliente da venda" is chosen; null for everyone. */
  clienteId: number | null;
  /** Local dates "yyyy-mm-dd" of the period; null when open on that side. */
  inicio: string | null;
  fim: string | null;
}

export interface CorpoDoHistoricoDoItem {
  produtoID: number;
  dataEmissao: string | null;
  dataEmissaoFinal?: string;
  clienteID?: number;
}

export function corpoDaConsulta(c: ConsultaDoItem): CorpoDoHistoricoDoItem {
  const corpo: CorpoDoHistoricoDoItem = { produtoID: c.produtoId, dataEmissao: c.inicio };
  if (c.fim) corpo.dataEmissaoFinal = c.fim;
  if (c.clienteId !== null) corpo.clienteID = c.clienteId;
  return corpo;
}

/** A new request only when product, customer choice or period changed since the last one sent. */
export function precisaConsultar(anterior: ConsultaDoItem | null, atual: ConsultaDoItem | null): boolean {
  if (!atual) return false;
  if (!anterior) return true;
  return anterior.produtoId !== atual.produtoId || anterior.clienteId !== atual.clienteId || anterior.inicio !== atual.inicio || anterior.fim !== atual.fim;
}

// --- quote lines ------------------------------------------------------------------------

export interface ItemDoDocumento {
  id: number;
  sequencia: number;
  produto_id: number;
  grade_id: number | null;
  descricao: string;
  quantidade: string;
  valor_unitario: string;
  valor_final: string;
  status: string;
  hash_kit: string | null;
  dados: Record<string, unknown>;
}

const obj = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const numOuNulo = (v: unknown): number | null => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
const r7 = (v: string) => textoArred(v, 7);

export const itemCancelado = (i: Pick<ItemDoDocumento, 'status'>) => (i.status ?? '').trim().toLowerCase().startsWith('cancel');

/** The manual price typed on the quote (Ctrl+A), else null. */
export function precoManualDoOrcamento(i: Pick<ItemDoDocumento, 'dados'>): string | null {
  const d = obj(i.dados.descontoAplicado);
  if (d.origem !== 'ctrl+a') return null;
  const v = decOuNulo(d.novoValor as string);
  return v && v.gt(0) ? r7(texto(v)) : null;
}

/** What the customer was quoted per unit: the manual price, else the unit price under a closing discount, else the final price. */
export function precoFinalDoOrcamento(i: Pick<ItemDoDocumento, 'dados' | 'valor_unitario' | 'valor_final'>): string {
  const manual = precoManualDoOrcamento(i);
  if (manual) return manual;
  const rodape = decOuNulo(i.dados.descontoRodape as string);
  return r7(rodape && rodape.gt(0) ? i.valor_unitario : i.valor_final);
}

export const campanhaDoItem = (dados: Record<string, unknown>): number | null => numOuNulo(obj(dados.promocao).id);

export type PedidoDeItem =
  | {
      tipo: 'item';
      origem: ItemDoDocumento;
      produtoId: number;
      gradeId: number | null;
      quantidade: string;
      referencia: string | null;
      precoManual: string | null;
      precoFinal: string;
      campanhaId: number | null;
    }
  | { tipo: 'kit'; kitId: number; descricao: string; quantidade: string; componentes: ItemDoDocumento[] };

export interface ItemRecusado {
  descricao: string;
  /** Dictionary key of the reason, or the reason itself when `texto` is set. */
  chave?: string;
  texto?: string;
}

/**
 * The additions a document asks for: cancelled lines skipped; kit components grouped
 * into one kit request per kit (as many units as kit instances); the rest as lines with
 * their quoted prices.
 */
export function itensParaConverter(itens: ItemDoDocumento[]): { pedidos: PedidoDeItem[]; recusados: ItemRecusado[] } {
  const pedidos: PedidoDeItem[] = [];
  const recusados: ItemRecusado[] = [];
  const kits = new Map<number, Extract<PedidoDeItem, { tipo: 'kit' }> & { instancias: Set<string> }>();
  for (const i of [...itens].sort((a, b) => a.sequencia - b.sequencia)) {
    if (itemCancelado(i)) continue;
    if (i.hash_kit) {
      const kit = obj(i.dados.kit);
      const kitId = numOuNulo(kit.id);
      if (kitId === null) {
        recusados.push({ descricao: i.descricao, chave: 'historico.conversao.componenteSemKit' });
        continue;
      }
      let k = kits.get(kitId);
      if (!k) {
        k = { tipo: 'kit', kitId, descricao: String(kit.descricao ?? i.descricao), quantidade: '0', componentes: [], instancias: new Set() };
        kits.set(kitId, k);
        pedidos.push(k);
      }
      k.componentes.push(i);
      k.instancias.add(i.hash_kit);
      k.quantidade = String(k.instancias.size);
      continue;
    }
    const referencia = typeof i.dados.referenciaInformada === 'string' && i.dados.referenciaInformada.trim() ? i.dados.referenciaInformada.trim() : null;
    pedidos.push({
      tipo: 'item',
      origem: i,
      produtoId: i.produto_id,
      gradeId: i.grade_id,
      quantidade: i.quantidade,
      referencia,
      precoManual: precoManualDoOrcamento(i),
      precoFinal: precoFinalDoOrcamento(i),
      campanhaId: campanhaDoItem(i.dados),
    });
  }
  for (const k of kits.values()) delete (k as Partial<typeof k>).instancias;
  return { pedidos, recusados };
}

export interface MarcaDoOrcamento {
  motivo: 'preco' | 'campanha';
  valorOrcamento: string;
  valorAtual: string;
}

/** The mark of a converted line whose final price is not the quote's; null when equal. */
export function marcaDePreco(
  quote: { precoFinal: string; campanhaId: number | null },
  linha: { valor_final: string; dados: Record<string, unknown> },
): MarcaDoOrcamento | null {
  const atual = r7(linha.valor_final);
  if (dec(atual).eq(dec(quote.precoFinal))) return null;
  const campanhaHoje = campanhaDoItem(linha.dados);
  return {
    motivo: quote.campanhaId !== null && campanhaHoje !== quote.campanhaId ? 'campanha' : 'preco',
    valorOrcamento: quote.precoFinal,
    valorAtual: atual,
  };
}

// --- conversion refusals ----------------------------------------------------------------

export interface EstadoDoDocumento {
  modelo_documento_id: number;
  status: string;
  status_orcamento: string | null;
  orcamento_validade: string | null;
}

/** A sale of this terminal already made from the quote: its document when it is a DAV. */
export type ConversaoLocal = { documento: number | null; dav: boolean } | null;

export function recusaDaConversao(d: EstadoDoDocumento, local: ConversaoLocal): { chave: string; valores?: Record<string, string> } | null {
  if (local)
    return local.dav && local.documento !== null
      ? { chave: 'historico.conversao.jaConvertidoDav', valores: { documento: String(local.documento) } }
      : { chave: 'historico.conversao.jaConvertidoVenda' };
  if (d.modelo_documento_id !== MODELO_ORCAMENTO) return { chave: 'historico.conversao.naoEOrcamento' };
  const st = (d.status_orcamento ?? '').toLowerCase();
  const status = (d.status ?? '').toLowerCase();
  if (st === 'ganho') return { chave: 'historico.conversao.jaConvertido' };
  if (st === 'cancelado' || status.startsWith('cancel') || status === 'inutilizada') return { chave: 'historico.conversao.cancelado' };
  return null;
}

/** The expiry date "dd/mm/yyyy" when the quote's validity is before `hoje` (yyyy-mm-dd), else null. */
export function venceuEm(validade: string | null, hoje: string): string | null {
  const v = (validade ?? '').slice(0, 10);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(v) || v >= hoje) return null;
  return exibirDataIso(v);
}
