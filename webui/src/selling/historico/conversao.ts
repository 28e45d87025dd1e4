// Quote conversion and document copy: a new tab is opened and the document's lines are
// added one by one through the sale service at today's prices (a conversion re-applies
// the quote's manual prices and marks the lines whose price changed). Lines that do
// not enter are listed with the reason; what entered stays in the new tab.
import { bancoLocal, emTransacao, lerOuVazio } from '../../data';
import { dec, ZERO } from '../../domain/decimais';
import { ErroDeVenda, MODELO_DAV, type LinhaVenda } from '../../domain/venda';
import { isoLocal } from '../../shell/campos/datas';
import { sessaoOperador } from '../../shell/sessao';
import { pedirLiberacao, registrosParaGuardar, type PedidoDeLiberacao } from '../liberacao/entrada';
import type { ProdutoDaVenda } from '../produtos/busca';
import { servicoDeProdutos } from '../produtos/servico';
import { lojaVendas, vendasAbertas } from '../venda/estado';
import { anexarLiberacoes, atualizarLinha, atualizarVenda, objetoDe } from '../venda/repositorio';
import { vendaService, type VendaAberta } from '../venda/servico';
import { configDoTerminal, situacaoDoCaixa } from '../venda/terminal';
import { itensParaConverter, marcaDePreco, precoFinalDoOrcamento, campanhaDoItem, recusaDaConversao, venceuEm, type ItemRecusado, type PedidoDeItem } from './regras';
import { detalheDoDocumento, type DetalheDoDocumento } from './servidor';

/** `modalidade_id` of a sale made from a quote (1 is a plain sale, 3 and 4 come from conditionals). */
export const MODALIDADE_CONVERSAO = 2;

type Linha = Record<string, unknown>;
const num = (v: unknown): number | null => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
const hojeLocal = () => isoLocal(new Date());

export interface ResultadoDaCopia {
  numero: number;
  naoEntraram: ItemRecusado[];
  /** Conversion only: lines whose price differs from the quote. */
  mudaram: number;
  /** Conversion only: "Este orçamento venceu em …" date. */
  venceu: string | null;
}

/** A sale of this terminal already made from the quote, and whether it is a DAV. */
async function conversaoLocal(orcamentoId: number): Promise<{ documento: number | null; dav: boolean } | null> {
  const r = await lerOuVazio(
    () =>
      bancoLocal.select<Linha>(
        `SELECT v."documento", s."modelo_documento_id" FROM "vendas" v LEFT JOIN "serie_fiscal" s ON s."id" = v."serie_id"
         WHERE v."orcamento_id" = $1 AND coalesce(v."status", '') <> 'inutilizada' ORDER BY v."hibrido_id" DESC LIMIT 1`,
        [orcamentoId],
      ),
    [],
  );
  if (!r[0]) return null;
  return { documento: num(r[0].documento), dav: num(r[0].modelo_documento_id) === MODELO_DAV };
}

async function vendaSemEstoque(): Promise<boolean> {
  const r = await lerOuVazio(() => bancoLocal.select<Linha>('SELECT "venda_sem_estoque" FROM "parametros_venda" ORDER BY "id" LIMIT 1'), []);
  const v = r[0]?.venda_sem_estoque;
  return v === null || v === undefined || v === true || v === 1 || v === '1' || String(v).toLowerCase() === 'true';
}

async function saldo(produtoId: number, gradeId: number | null, armazenamentoId: number | null): Promise<string | null> {
  const r =
    gradeId !== null
      ? await lerOuVazio(() => bancoLocal.select<Linha>('SELECT "saldo_gerencial" FROM "produtos_estoque_grade" WHERE "grade_id" = $1 AND "armazenamento_id" = $2', [gradeId, armazenamentoId ?? -1]), [])
      : await lerOuVazio(() => bancoLocal.select<Linha>('SELECT "saldo_gerencial" FROM "produtos_estoque" WHERE "produto_id" = $1 AND "armazenamento_id" = $2', [produtoId, armazenamentoId ?? -1]), []);
  return r[0] ? String(r[0].saldo_gerencial ?? '0') : null;
}

/**
 * The releases the conversion will need, priced at today's table: stock for the lines
 * beyond the local balance (when selling without stock is off) and the discount of the
 * quote's manual prices below today's price, one request per table.
 */
async function ensaio(pedidos: PedidoDeItem[], tabelaId: number, armazenamentoId: number | null, numero: number): Promise<PedidoDeLiberacao[]> {
  const saida: PedidoDeLiberacao[] = [];
  const semEstoque = await vendaSemEstoque();
  const porTabela = new Map<number, { base: ReturnType<typeof dec>; desconto: ReturnType<typeof dec>; itens: string[] }>();
  const pedidoPorProduto = new Map<string, ReturnType<typeof dec>>();
  for (const p of pedidos) {
    if (p.tipo !== 'item') continue;
    const prod = await servicoDeProdutos.escolhido(p.produtoId, p.gradeId, tabelaId).catch(() => null);
    if (!prod || !dec(prod.precoTabela.valor).gt(0)) continue;
    if (!semEstoque) {
      const chave = `${p.produtoId}:${p.gradeId ?? ''}`;
      const total = (pedidoPorProduto.get(chave) ?? ZERO).plus(dec(p.quantidade));
      pedidoPorProduto.set(chave, total);
      const s = await saldo(p.produtoId, p.gradeId, armazenamentoId);
      if (s !== null && (!dec(s).gt(0) || total.gt(dec(s))))
        saida.push({
          tipo: 'vendaSemSaldo',
          produto: `${p.produtoId} ${prod.descricao}`,
          variacao: prod.grade ?? '',
          saldo: dec(s).toFixed(3),
          quantidade: total.toFixed(3),
          nestaLinha: dec(p.quantidade).toFixed(3),
          falta: total.minus(dec(s).gt(0) ? dec(s) : ZERO).toFixed(3),
        });
    }
    if (p.precoManual && dec(p.precoManual).lt(dec(prod.precoTabela.valor))) {
      const q = dec(p.quantidade);
      const t = porTabela.get(tabelaId) ?? { base: ZERO, desconto: ZERO, itens: [] };
      t.base = t.base.plus(q.mul(dec(prod.precoTabela.valor)));
      t.desconto = t.desconto.plus(q.mul(dec(prod.precoTabela.valor).minus(dec(p.precoManual))));
      t.itens.push(prod.descricao);
      porTabela.set(tabelaId, t);
    }
  }
  for (const [tabela, t] of porTabela) {
    const base = t.base.toDecimalPlaces(2);
    const desconto = t.desconto.toDecimalPlaces(2);
    if (!base.gt(0) || !desconto.gt(0)) continue;
    saida.push({
      tipo: 'desconto',
      tabelaId: tabela,
      percentual: desconto.div(base).toDecimalPlaces(10).mul(100).toDecimalPlaces(2).toFixed(2),
      referente: `orçamento ${numero}: ${t.itens.join(', ')}`,
      valores: { base: base.toFixed(2), final: base.minus(desconto).toFixed(2), diferenca: desconto.toFixed(2) },
    });
  }
  return saida;
}

async function exigirCaixa(): Promise<void> {
  const t = await configDoTerminal();
  const c = await situacaoDoCaixa(t, sessaoOperador.obter()?.usuarioId ?? null);
  if (c.estado === 'fechado') throw new ErroDeVenda('venda.erros.abraOCaixa', 'Abra o caixa para vender.');
}

/** Writes header links (and releases granted up front) of the new sale. */
async function ligar(venda: VendaAberta, campos: Linha, dadosExtra: Linha, liberacoes: unknown[]): Promise<void> {
  await vendasAbertas.mudarCabecalho(venda.numero, async (v) => {
    await emTransacao(async (t) => {
      const r = await t.select<Linha>('SELECT "dados" FROM "vendas" WHERE "hibrido_id" = $1', [v.hibridoId]);
      await atualizarVenda(t, v.hibridoId, { ...campos, dados: JSON.stringify({ ...objetoDe(r[0]?.dados), ...dadosExtra }) });
      if (liberacoes.length) await anexarLiberacoes(t, v.hibridoId, liberacoes);
    });
    return { ...v, cabecalho: { ...v.cabecalho, ...(num(campos.modalidade_id) !== null ? { modalidade_id: Number(campos.modalidade_id) } : {}) } };
  });
}

interface OpcoesDeInclusao {
  reaplicarPrecos: boolean;
  marcar: boolean;
}

/** Adds the requested lines one by one; answers the refused ones and how many got a price mark. */
async function incluir(numero: number, pedidos: PedidoDeItem[], op: OpcoesDeInclusao, motivo: (e: unknown) => ItemRecusado['texto']): Promise<{ recusados: ItemRecusado[]; mudaram: number }> {
  const recusados: ItemRecusado[] = [];
  let mudaram = 0;
  for (const p of pedidos) {
    const descricao = p.tipo === 'kit' ? p.descricao : p.origem.descricao;
    try {
      const tabela = lojaVendas.obter().abas.find((v) => v.numero === numero)?.cabecalho.tabela_id ?? -1;
      const produto: ProdutoDaVenda | null = await servicoDeProdutos.escolhido(p.tipo === 'kit' ? p.kitId : p.produtoId, p.tipo === 'kit' ? null : p.gradeId, tabela).catch(() => null);
      if (!produto || (p.tipo === 'item' && !dec(produto.precoTabela.valor).gt(0))) {
        recusados.push({ descricao, chave: 'historico.conversao.foraDeVenda' });
        continue;
      }
      let antes = new Set<string>();
      const r = await vendasAbertas.mudarLinhas(numero, (v) => {
        antes = new Set(v.itens.map((l) => l.pdvUuid));
        return vendaService.registrar(v, produto, { quantidade: p.quantidade, ...(p.tipo === 'item' && p.referencia ? { referencia: p.referencia } : {}) });
      });
      if (r.cancelado) {
        recusados.push({ descricao, chave: 'historico.conversao.itemCancelado' });
        continue;
      }
      let novas = r.venda.itens.filter((l) => !antes.has(l.pdvUuid));
      if (p.tipo === 'item' && op.reaplicarPrecos && p.precoManual && novas[0] && !dec(novas[0].valor_final).eq(dec(p.precoManual))) {
        const seq = novas[0].sequencia;
        // a refused release keeps today's price; the mark then shows the difference
        await vendasAbertas.mudarLinhas(numero, (v) => vendaService.alterarPreco(v, seq, p.precoManual!)).catch(() => null);
      }
      if (!op.marcar) continue;
      // Each new line remembers its quote line and, when its price moved, the mark.
      const uuids = new Set(novas.map((l) => l.pdvUuid));
      const usados = new Set<number>();
      await vendasAbertas.mudarLinhas(numero, async (v) => {
        novas = v.itens.filter((l) => uuids.has(l.pdvUuid));
        const mudancas = new Map<string, { linha: LinhaVenda; origem: number }>();
        for (const l of novas) {
          const origem =
            p.tipo === 'item' ? p.origem : (p.componentes.find((c) => c.produto_id === l.produto_id && !usados.has(c.id)) ?? p.componentes.find((c) => c.produto_id === l.produto_id));
          if (!origem) continue;
          usados.add(origem.id);
          const referencia = p.tipo === 'item' ? { precoFinal: p.precoFinal, campanhaId: p.campanhaId } : { precoFinal: precoFinalDoOrcamento(origem), campanhaId: campanhaDoItem(origem.dados) };
          const marca = marcaDePreco(referencia, l);
          const { orcamento: _o, ...resto } = l.dados;
          mudancas.set(l.pdvUuid, { linha: { ...l, dados: marca ? { ...resto, orcamento: marca } : resto }, origem: origem.id });
        }
        await emTransacao(async (t) => {
          for (const { linha, origem } of mudancas.values())
            if (linha.hibridoId !== null) await atualizarLinha(t, linha.hibridoId, { dados: JSON.stringify(linha.dados), origem_item_id: origem });
        });
        mudaram += [...mudancas.values()].filter((m) => m.linha.dados.orcamento).length;
        return { venda: { ...v, itens: v.itens.map((l) => mudancas.get(l.pdvUuid)?.linha ?? l) }, avisos: [] };
      });
    } catch (e) {
      recusados.push({ descricao, texto: motivo(e) });
    }
  }
  return { recusados, mudaram };
}

export const conversao = {
  /**
   * Converts a quote into a new DAV of this terminal. Refusals and a refused release
   * throw (nothing is created); after the DAV exists, failing lines are only listed.
   */
  async converter(orcamentoId: number, motivo: (e: unknown) => string): Promise<ResultadoDaCopia> {
    const d = await detalheDoDocumento(orcamentoId);
    const recusa = recusaDaConversao(d, await conversaoLocal(d.id));
    if (recusa) throw new ErroDeVenda(recusa.chave, recusa.chave, recusa.valores);
    await exigirCaixa();
    const t = await configDoTerminal();
    const { pedidos, recusados } = itensParaConverter(d.itens);
    const liberar = await ensaio(pedidos, t?.tabelaPrecoId ?? -1, t?.armazenamentoId ?? null, d.documento);
    let registros: unknown[] = [];
    if (liberar.length) {
      const r = await pedirLiberacao(liberar.length === 1 ? liberar[0] : { tipo: 'varios', pedidos: liberar });
      if (!r) throw new ErroDeVenda('historico.conversao.liberacoesNegadas', 'Conversão cancelada: as liberações não foram concedidas.');
      registros = registrosParaGuardar(r);
    }
    const venda = await novaAba(d, d.cliente_id, MODELO_DAV);
    await ligar(venda, { orcamento_id: d.id, copia_venda_id: d.id, modalidade_id: MODALIDADE_CONVERSAO }, { orcamento: d.pagamento ?? {} }, registros);
    const r = await incluir(venda.numero, pedidos, { reaplicarPrecos: true, marcar: true }, motivo);
    return { numero: venda.numero, naoEntraram: [...recusados, ...r.recusados], mudaram: r.mudaram, venceu: venceuEm(d.orcamento_validade, hojeLocal()) };
  },

  /** Whether a quote is past its validity (announced before converting). */
  venceu: (validade: string | null) => venceuEm(validade, hojeLocal()),

  /** Copies a document's active lines into a new tab at today's prices. */
  async copiar(documentoId: number, escolha: { modelo: number; clienteId: number | null }, motivo: (e: unknown) => string): Promise<ResultadoDaCopia> {
    const d = await detalheDoDocumento(documentoId);
    const { pedidos, recusados } = itensParaConverter(d.itens);
    if (pedidos.length === 0 && recusados.length === 0)
      throw new ErroDeVenda('historico.copia.nadaACopiar', 'Nada a copiar: o documento não tem item ativo.');
    const venda = await novaAba(d, escolha.clienteId, escolha.modelo);
    await ligar(venda, { copia_venda_id: d.id }, {}, []);
    const r = await incluir(venda.numero, pedidos, { reaplicarPrecos: false, marcar: false }, motivo);
    return { numero: venda.numero, naoEntraram: [...recusados, ...r.recusados], mudaram: 0, venceu: null };
  },
};

async function novaAba(d: DetalheDoDocumento, clienteId: number | null, modelo: number): Promise<VendaAberta> {
  const v = await vendasAbertas.nova({ clienteId: clienteId && clienteId > 1 ? clienteId : null, vendedorId: d.vendedor_id, cpf: null, modelo });
  if (!v) throw new ErroDeVenda('venda.erros.iniciar', 'Não foi possível iniciar a venda.');
  return v;
}
