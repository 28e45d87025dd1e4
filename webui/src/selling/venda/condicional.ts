// Pieces of a conditional (or reservation) brought into an open sale. A piece enters
// at the price agreed on the conditional, never the table's; a second registration of
// the same conditional item adds to its line. The sale takes the conditional's marks
// (modality, channel, customer, seller) in the same transaction as the line.
import { dec, decOuNulo, r2, r7, texto } from '../../domain/decimais';
import { CLIENTE_CONSUMIDOR, validarQuantidade, type LinhaVenda } from '../../domain/venda';
import type { ProdutoDaVenda } from '../produtos/busca';
import { servicoDeProdutos } from '../produtos/servico';
import { vendasAbertas } from './estado';
import { atualizarVenda } from './repositorio';
import { enderecoPrincipal, erroClienteDeCondicional, erroDePendente, gravarLinhas, lerCliente, nomeDoCanal, nomeDoVendedor, rotuloDe, type Cabecalho, type ResultadoDaLinha, type VendaAberta } from './servico';

/** Operation types of a conditional on the server. */
export const TIPO_CONDICIONAL = 1;
export const TIPO_RESERVA = 2;
/** Sale modality of a sale that received conditional pieces. */
export const MODALIDADE_CONDICIONAL = 3;
export const MODALIDADE_RESERVA = 4;
/** Sales channel a sale with conditional pieces is booked under. */
export const CANAL_CONDICIONAL = 6;

/** The conditional a piece belongs to (what the sale header takes from it). */
export interface CondicionalDaPeca {
  id: number;
  tipo_operacao: number;
  cliente_id: number;
  vendedor_id: number | null;
}

/** One item of a conditional, as the server lists the pending pieces. */
export interface ItemDaCondicional {
  id: number;
  produto_id: number;
  grade_id: number | null;
  grade_1?: string | null;
  grade_2?: string | null;
  descricao: string;
  gtin?: string | null;
  referencia?: string | null;
  unidade_medida?: string | null;
  /** Pending quantity on the conditional. */
  quantidade: string | number;
  valor_unitario: string | number | null;
  valor_final: string | number | null;
  desconto_unitario?: string | number | null;
}

export interface PecaDaCondicional {
  condicional: CondicionalDaPeca;
  item: ItemDaCondicional;
}

export interface OpcoesDaPeca {
  /** Keep the sale's seller instead of the conditional's (ignored once the sale has conditional pieces: its seller is locked). */
  manterVendedor?: boolean;
}

export interface PrecoDaPeca {
  valor_unitario: string;
  valor_final: string;
  sub_desconto: string;
  total: string;
  promocional: boolean;
}

/**
 * The conditional's price for a quantity: final = `valor_final` (else `valor_unitario`),
 * unit = final + unit discount (7 places), discount = unit discount × quantity (2 places).
 */
export function precoDaCondicional(item: Pick<ItemDaCondicional, 'valor_unitario' | 'valor_final' | 'desconto_unitario'>, quantidade: string): PrecoDaPeca {
  const final = r7(decOuNulo(item.valor_final as string) ?? dec(item.valor_unitario as string));
  const descontoUnitario = dec(item.desconto_unitario as string);
  const unitario = r7(final.plus(descontoUnitario));
  const q = dec(quantidade);
  const desconto = r2(descontoUnitario.mul(q));
  // The total is gross minus the whole-cent discount, as every other line.
  return {
    valor_unitario: texto(unitario),
    valor_final: texto(final),
    sub_desconto: texto(desconto.gt(0) ? desconto : 0),
    total: texto(r2(q.mul(unitario)).minus(desconto.gt(0) ? desconto : 0)),
    promocional: desconto.gt(0),
  };
}

function novaLinha(venda: VendaAberta, peca: PecaDaCondicional, produto: ProdutoDaVenda | null, quantidade: string, pendente: string): LinhaVenda {
  const { item, condicional } = peca;
  const preco = precoDaCondicional(item, quantidade);
  const grade = [item.grade_1, item.grade_2].map((g) => (g ?? '').trim()).filter(Boolean);
  return {
    hibridoId: null,
    pdvUuid: crypto.randomUUID(),
    sequencia: venda.itens.length + 1,
    produto_id: item.produto_id,
    grade_id: item.grade_id,
    grade: produto?.grade ?? (grade.length ? grade.join(' · ') : null),
    descricao: item.descricao || produto?.descricao || '',
    referencia: item.referencia ?? produto?.referencia ?? null,
    gtin: item.gtin ?? produto?.gtin ?? null,
    marca: produto?.marca ?? null,
    unidade: produto?.unidade ?? item.unidade_medida ?? null,
    unidade_id: produto?.unidade_id ?? null,
    fracionavel: produto?.fracionavel ?? null,
    quantidade,
    ...preco,
    tabela_id: venda.cabecalho.tabela_id,
    vl_icms_st: '0',
    sub_frete: '0',
    condicional_id: condicional.id,
    condicional_item_id: item.id,
    hash_kit: null,
    produtos_kits_tabela_id: null,
    ncm: produto?.ncm ?? null,
    origem_mercadoria: produto?.origem_mercadoria ?? null,
    cest: produto?.cest ?? null,
    custo_unitario: produto?.custo_unitario ?? '0',
    impostos: {},
    dados: { condicional: { id: condicional.id, itemId: item.id, pendente, valorCombinado: preco.valor_final } },
  };
}

/** Header fields the sale takes from the conditional. */
async function marcasDaVenda(venda: VendaAberta, condicional: CondicionalDaPeca, op: OpcoesDaPeca): Promise<Partial<Cabecalho>> {
  const c = venda.cabecalho;
  const jaTemPecas = venda.itens.some((l) => !!l.condicional_item_id);
  const campos: Partial<Cabecalho> = {
    modalidade_id: condicional.tipo_operacao === TIPO_RESERVA ? MODALIDADE_RESERVA : MODALIDADE_CONDICIONAL,
    canal_venda_id: CANAL_CONDICIONAL,
    imp_condicional: true,
  };
  if (condicional.cliente_id !== c.cliente_id) {
    campos.cliente_id = condicional.cliente_id;
    campos.cliente_endereco_id = condicional.cliente_id !== CLIENTE_CONSUMIDOR ? await enderecoPrincipal(condicional.cliente_id) : null;
    campos.cliente_endereco_entrega_id = null;
  }
  const vendedor = condicional.vendedor_id ?? 0;
  if (vendedor > 0 && !jaTemPecas && !op.manterVendedor) campos.vendedor_id = vendedor;
  return campos;
}

export const condicionalNaVenda = {
  /**
   * Adds a conditional piece (inside the line queue): the quantity rules, the pending
   * quantity of the item, then the line and the sale's marks in one transaction.
   * No stock step: the piece is with the customer, its bound is the pending quantity.
   */
  async registrarDaCondicional(venda: VendaAberta, peca: PecaDaCondicional, quantidade: string = '1', op: OpcoesDaPeca = {}): Promise<ResultadoDaLinha> {
    const { condicional, item } = peca;
    const c = venda.cabecalho;
    const veioDeCondicional = c.modalidade_id === MODALIDADE_CONDICIONAL || c.modalidade_id === MODALIDADE_RESERVA;
    if (veioDeCondicional && c.cliente_id !== condicional.cliente_id) throw erroClienteDeCondicional();

    const pendente = texto(dec(item.quantidade as string));
    const existente = venda.itens.find((l) => l.condicional_item_id === item.id);
    let itens: LinhaVenda[];
    let sequencia: number;
    if (existente) {
      const q = validarQuantidade(quantidade, { fracionavel: existente.fracionavel, unidade: existente.unidade });
      const total = validarQuantidade(texto(dec(existente.quantidade).plus(q)), { fracionavel: existente.fracionavel, unidade: existente.unidade });
      if (dec(total).gt(dec(pendente))) throw erroDePendente(existente.descricao, pendente);
      const preco = precoDaCondicional(item, total);
      const nova: LinhaVenda = {
        ...existente,
        quantidade: total,
        ...preco,
        dados: { ...existente.dados, condicional: { id: condicional.id, itemId: item.id, pendente, valorCombinado: preco.valor_final } },
      };
      itens = venda.itens.map((l) => (l.pdvUuid === existente.pdvUuid ? nova : l));
      sequencia = existente.sequencia;
    } else {
      const produto = await servicoDeProdutos.escolhido(item.produto_id, item.grade_id, c.tabela_id ?? -1);
      const q = validarQuantidade(quantidade, {
        fracionavel: produto?.fracionavel ?? null,
        unidade: produto?.unidade ?? item.unidade_medida ?? null,
        linhasNaVenda: venda.itens.length,
      });
      if (dec(q).gt(dec(pendente))) throw erroDePendente(item.descricao || produto?.descricao || '', pendente);
      const linha = novaLinha(venda, peca, produto, q, pendente);
      itens = [...venda.itens, linha];
      sequencia = linha.sequencia;
    }

    const campos = await marcasDaVenda(venda, condicional, op);
    const gravada = await gravarLinhas(venda, itens, [], (t) => atualizarVenda(t, venda.hibridoId, campos));
    const cabecalho = { ...c, ...campos };
    const [cliente, vendedorNome, canalNome] = await Promise.all([
      campos.cliente_id !== undefined ? lerCliente(cabecalho.cliente_id) : Promise.resolve(venda.cliente),
      campos.vendedor_id !== undefined ? nomeDoVendedor(cabecalho.vendedor_id) : Promise.resolve(venda.vendedorNome),
      cabecalho.canal_venda_id !== c.canal_venda_id ? nomeDoCanal(cabecalho.canal_venda_id) : Promise.resolve(venda.canalNome),
    ]);
    const v: VendaAberta = { ...gravada, cabecalho, cliente, vendedorNome, canalNome };
    return { venda: { ...v, rotulo: rotuloDe(v) }, avisos: [], sequencia };
  },

  /**
   * The same through the tab's line queue; the tab takes the new header too (the queue
   * itself only replaces lines), before the next queued change starts.
   */
  registrarNaAba(numero: number, peca: PecaDaCondicional, quantidade = '1', op: OpcoesDaPeca = {}): Promise<ResultadoDaLinha> {
    return vendasAbertas.mudarLinhas(numero, async (atual) => {
      const r = await condicionalNaVenda.registrarDaCondicional(atual, peca, quantidade, op);
      if (!r.cancelado) await vendasAbertas.mudarCabecalho(numero, async () => r.venda);
      return r;
    });
  },
};
