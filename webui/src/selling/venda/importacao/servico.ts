// What the import reads from the server (the store's open conditionals, a customer's
// pending pieces) and how chosen pieces enter the sale tabs: through the tab's line
// queue, one piece after another, counting what went in so a failure midway is told.
import { desembrulhar, erpApi, rotasApi } from '../../../api';
import { bancoLocal, lerOuVazio } from '../../../data';
import { condicionalNaVenda, type ItemDaCondicional } from '../condicional';
import { vendasAbertas } from '../estado';
import type { VendaAberta } from '../servico';
import type { CondicionalAberta, PecaEscolhida, VendaNova } from './regras';

type Obj = Record<string, unknown>;
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const numOuNulo = (v: unknown) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));

/** A list row of the server as the import reads it. */
export function lerCondicionalAberta(l: Obj): CondicionalAberta {
  return {
    id: Number(l.id),
    tipo_operacao: Number(l.tipo_operacao) === 2 ? 2 : 1,
    cliente_id: Number(l.cliente_id),
    vendedor_id: numOuNulo(l.vendedor_id),
    n_cliente: txt(l.n_cliente),
    cpf_cnpj: txt(l.cpf_cnpj) || null,
    fone: txt(l.fone ?? l.telefone) || null,
    n_vendedor: txt(l.n_vendedor) || null,
    data_limite_conclusao: txt(l.data_limite_conclusao) || null,
    pecas: txt(l.pecas_pendentes ?? l.pecas) || '0',
    total_pendente: txt(l.valor_pendente ?? l.total_pendente) || '0',
  };
}

/** A pending piece as the server lists it (`vl_desconto` is the unit discount). */
export function lerItemPendente(i: Obj): ItemDaCondicional & { condicional_id: number } {
  return {
    id: Number(i.id),
    condicional_id: Number(i.condicional_id),
    produto_id: Number(i.produto_id),
    grade_id: numOuNulo(i.grade_id),
    grade_1: txt(i.grade_1) || null,
    grade_2: txt(i.grade_2) || null,
    descricao: txt(i.descricao),
    gtin: txt(i.gtin) || null,
    referencia: txt(i.referencia) || null,
    unidade_medida: txt(i.unidade_medida) || null,
    quantidade: txt(i.quantidade) || '0',
    valor_unitario: txt(i.valor_unitario) || null,
    valor_final: txt(i.valor_final) || null,
    desconto_unitario: txt(i.vl_desconto ?? i.desconto_unitario) || '0',
  };
}

export const importacaoService = {
  /** The terminal's company (null before the first synchronisation). */
  async empresaDoTerminal(): Promise<number | null> {
    const [l] = await lerOuVazio(() => bancoLocal.select<Obj>('SELECT "empresa_id" FROM "pdv" ORDER BY rowid DESC LIMIT 1'), []);
    const n = numOuNulo(l?.empresa_id);
    return n && n > 0 ? n : null;
  },

  /** Open conditionals and reservations of the company. */
  async abertas(empresaId: number): Promise<CondicionalAberta[]> {
    const d = desembrulhar(await erpApi.post<unknown>(rotasApi.SALES.CONDITIONAL_LIST, { status: ['pendente'], tipo_operacao: [1, 2], empresas: [empresaId] }));
    const linhas = Array.isArray(d) ? d : Array.isArray((d as Obj)?.itens) ? ((d as Obj).itens as Obj[]) : [];
    return (linhas as Obj[]).map(lerCondicionalAberta).filter((c) => c.cliente_id > 0);
  },

  async pendentes(clienteId: number): Promise<Array<ItemDaCondicional & { condicional_id: number }>> {
    const d = desembrulhar(await erpApi.get<unknown>(rotasApi.SALES.CONDITIONAL_PENDING_GIVEBACK(clienteId)));
    return (Array.isArray(d) ? (d as Obj[]) : []).map(lerItemPendente);
  },
};

/** Pieces put in so far, and the error that stopped the rest. */
export interface ResultadoDaEntrada {
  entraram: number;
  erro: unknown | null;
  /** The tab to show at the end. */
  numero: number | null;
}

/** Puts pieces in one tab, in order; stops at the first refusal. */
async function porNaAba(numero: number, pecas: PecaEscolhida[], manter: (p: PecaEscolhida) => boolean, r: ResultadoDaEntrada): Promise<boolean> {
  for (const e of pecas) {
    try {
      const res = await condicionalNaVenda.registrarNaAba(numero, { condicional: e.peca.condicional, item: e.peca.item }, e.quantidade, { manterVendedor: manter(e) });
      if (res.cancelado) throw new Error('cancelado');
      r.entraram++;
    } catch (erro) {
      r.erro = erro;
      return false;
    }
  }
  r.numero = numero;
  return true;
}

export const entradaNaVenda = {
  /** Into the customer's open tab; `manter` says, per seller, whether the sale's seller stays. */
  async naAberta(venda: VendaAberta, pecas: PecaEscolhida[], manter: (vendedorId: number | null) => boolean): Promise<ResultadoDaEntrada> {
    const r: ResultadoDaEntrada = { entraram: 0, erro: null, numero: null };
    await porNaAba(venda.numero, pecas, (e) => manter(e.peca.condicional.vendedor_id && e.peca.condicional.vendedor_id > 0 ? e.peca.condicional.vendedor_id : null), r);
    if (r.entraram > 0) vendasAbertas.ativar(venda.numero);
    return r;
  },

  /** New tabs for the customer, one per planned sale, each opened with its seller. */
  async emNovas(clienteId: number, vendas: VendaNova[]): Promise<ResultadoDaEntrada> {
    const r: ResultadoDaEntrada = { entraram: 0, erro: null, numero: null };
    for (const v of vendas) {
      let aberta: VendaAberta | null;
      try {
        aberta = await vendasAbertas.nova({ clienteId, vendedorId: v.vendedor_id });
        if (!aberta) throw new Error('venda em abertura');
      } catch (erro) {
        r.erro = erro;
        break;
      }
      // The tab was opened with the seller chosen for it: every piece keeps it.
      if (!(await porNaAba(aberta.numero, v.pecas, () => true, r))) break;
    }
    if (r.numero !== null) vendasAbertas.ativar(r.numero);
    return r;
  },
};
