// Bringing a customer's conditional pieces into a sale, as pure rules: the customers with
// open conditionals grouped for the choice, the filter, what may still come in once the
// customer's open sale is counted, the quantities typed, and how pieces split by seller.
import { dec, decOuNulo, texto } from '../../../domain/decimais';
import type { LinhaVenda } from '../../../domain/venda';
import type { CondicionalDaPeca, ItemDaCondicional } from '../condicional';

/** Operation type of a reservation (the rest are conditionals). */
const TIPO_RESERVA = 2;

/** One open conditional or reservation as the server's list gives it. */
export interface CondicionalAberta extends CondicionalDaPeca {
  n_cliente: string;
  cpf_cnpj?: string | null;
  fone?: string | null;
  n_vendedor?: string | null;
  data_limite_conclusao?: string | null;
  /** Pieces still pending. */
  pecas: string;
  /** Value still pending. */
  total_pendente: string;
}

export interface ClienteComCondicional {
  cliente_id: number;
  nome: string;
  documento: string;
  fone: string;
  condicionais: number;
  reservas: number;
  pecas: string;
  total: string;
  /** The largest delay among its conditionals, in whole days (0 = none late). */
  atraso: number;
}

const DIA_MS = 86_400_000;

/** Whole days a deadline is behind today (0 when not late or without deadline). */
export function diasDeAtraso(limite: string | null | undefined, hoje: Date): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec((limite ?? '').trim());
  if (!m) return 0;
  const prazo = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const dia = Date.UTC(hoje.getFullYear(), hoje.getMonth(), hoje.getDate());
  return Math.max(0, Math.round((dia - prazo) / DIA_MS));
}

/** One entry per customer with the counts, the pending totals and the largest delay, by name. */
export function agruparPorCliente(lista: CondicionalAberta[], hoje: Date): ClienteComCondicional[] {
  const grupos = new Map<number, ClienteComCondicional>();
  for (const c of lista) {
    const g = grupos.get(c.cliente_id) ?? {
      cliente_id: c.cliente_id,
      nome: (c.n_cliente ?? '').trim(),
      documento: (c.cpf_cnpj ?? '').trim(),
      fone: (c.fone ?? '').trim(),
      condicionais: 0,
      reservas: 0,
      pecas: '0',
      total: '0',
      atraso: 0,
    };
    if (c.tipo_operacao === TIPO_RESERVA) g.reservas++;
    else g.condicionais++;
    g.pecas = texto(dec(g.pecas).plus(dec(c.pecas)));
    g.total = texto(dec(g.total).plus(dec(c.total_pendente)));
    g.atraso = Math.max(g.atraso, diasDeAtraso(c.data_limite_conclusao, hoje));
    if (!g.documento && c.cpf_cnpj) g.documento = c.cpf_cnpj.trim();
    if (!g.fone && c.fone) g.fone = c.fone.trim();
    grupos.set(c.cliente_id, g);
  }
  return [...grupos.values()].sort((a, b) => a.nome.localeCompare(b.nome, 'pt-BR') || a.cliente_id - b.cliente_id);
}

const semAcento = (s: string) =>
  s
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();

/**
 * The customer filter: with at least 3 digits, the digits of the document or phone;
 * otherwise every word must be in the name (accents and case aside).
 */
export function filtrarClientes(grupos: ClienteComCondicional[], filtro: string): ClienteComCondicional[] {
  const f = filtro.trim();
  if (!f) return grupos;
  const digitos = f.replace(/\D/g, '');
  if (digitos.length >= 3 && !/[a-zA-ZÀ-ÿ]/.test(f))
    return grupos.filter((g) => g.documento.replace(/\D/g, '').includes(digitos) || g.fone.replace(/\D/g, '').includes(digitos));
  const palavras = semAcento(f).split(/\s+/);
  return grupos.filter((g) => {
    const nome = semAcento(g.nome);
    return palavras.every((p) => nome.includes(p));
  });
}

/** A pending piece offered for the sale. */
export interface PecaParaImportar {
  condicional: CondicionalAberta;
  item: ItemDaCondicional;
  /** Pending on the conditional. */
  pendente: string;
  /** Already in the customer's open sale. */
  naVenda: string;
  /** What may still come in. */
  disponivel: string;
}

/**
 * The customer's pending pieces with what is already in their open sale taken off; a
 * piece with nothing left is not offered. Items of conditionals outside the list (closed
 * meanwhile) are left out.
 */
export function pecasParaImportar(
  itens: Array<ItemDaCondicional & { condicional_id: number }>,
  condicionais: CondicionalAberta[],
  linhasDaVenda: Pick<LinhaVenda, 'condicional_item_id' | 'quantidade'>[] = [],
): PecaParaImportar[] {
  const porId = new Map(condicionais.map((c) => [c.id, c]));
  const naVenda = new Map<number, string>();
  for (const l of linhasDaVenda)
    if (l.condicional_item_id) naVenda.set(l.condicional_item_id, texto(dec(naVenda.get(l.condicional_item_id)).plus(dec(l.quantidade))));
  const r: PecaParaImportar[] = [];
  for (const item of itens) {
    const condicional = porId.get(item.condicional_id);
    if (!condicional) continue;
    const pendente = dec(item.quantidade as string);
    const ja = dec(naVenda.get(item.id));
    const disponivel = pendente.minus(ja);
    if (!disponivel.gt(0)) continue;
    r.push({ condicional, item, pendente: texto(pendente), naVenda: texto(ja), disponivel: texto(disponivel) });
  }
  return r;
}

export interface PecaEscolhida {
  peca: PecaParaImportar;
  quantidade: string;
}

export type ErroDeQuantidade =
  | { chave: 'condicionalImportar.erros.quantidadeInvalida'; params: { descricao: string } }
  | { chave: 'venda.erros.condicionalPendente'; params: { descricao: string; pendente: string } }
  | { chave: 'condicionalImportar.erros.nenhumaPeca'; params: Record<string, never> };

/**
 * The quantities typed per piece (by item id; empty = none): a number, not negative,
 * whole unless the piece is itself fractional, at most what is available.
 */
export function conferirQuantidades(pecas: PecaParaImportar[], quantidades: Record<number, string>): { erro: ErroDeQuantidade } | { escolhidas: PecaEscolhida[] } {
  const escolhidas: PecaEscolhida[] = [];
  for (const peca of pecas) {
    const bruto = (quantidades[peca.item.id] ?? '').trim();
    if (!bruto) continue;
    const descricao = peca.item.descricao;
    const q = /^\d+([.,]\d+)?$/.test(bruto) ? decOuNulo(bruto) : null;
    const fracionavel = !dec(peca.pendente).isInteger();
    if (!q || q.lt(0) || q.decimalPlaces() > 4 || (!fracionavel && !q.isInteger()))
      return { erro: { chave: 'condicionalImportar.erros.quantidadeInvalida', params: { descricao } } };
    if (q.gt(dec(peca.disponivel))) return { erro: { chave: 'venda.erros.condicionalPendente', params: { descricao, pendente: peca.disponivel } } };
    if (q.gt(0)) escolhidas.push({ peca, quantidade: texto(q) });
  }
  if (escolhidas.length === 0) return { erro: { chave: 'condicionalImportar.erros.nenhumaPeca', params: {} } };
  return { escolhidas };
}

export interface GrupoDeVendedor {
  /** null: the conditional has no seller. */
  vendedor_id: number | null;
  n_vendedor: string;
  pecas: PecaEscolhida[];
}

const vendedorDe = (c: CondicionalDaPeca) => (c.vendedor_id && c.vendedor_id > 0 ? c.vendedor_id : null);

/** The chosen pieces by the seller of their conditional, in the order they were listed. */
export function agruparPorVendedor(escolhidas: PecaEscolhida[]): GrupoDeVendedor[] {
  const grupos: GrupoDeVendedor[] = [];
  for (const e of escolhidas) {
    const id = vendedorDe(e.peca.condicional);
    let g = grupos.find((x) => x.vendedor_id === id);
    if (!g) {
      g = { vendedor_id: id, n_vendedor: (e.peca.condicional.n_vendedor ?? '').trim(), pecas: [] };
      grupos.push(g);
    }
    g.pecas.push(e);
  }
  return grupos;
}

/** A new sale to open: its seller and its pieces. */
export interface VendaNova {
  vendedor_id: number | null;
  pecas: PecaEscolhida[];
}

/**
 * New sales for the pieces: pieces of one seller (or none) make one sale with that seller;
 * several sellers need the operator's choice — one sale per seller, or one sale with the
 * chosen seller (`null` when not chosen yet: the question has to be asked).
 */
export function vendasNovas(grupos: GrupoDeVendedor[], escolha: 'porVendedor' | { vendedorId: number } | null): VendaNova[] | null {
  const comVendedor = grupos.filter((g) => g.vendedor_id !== null);
  if (comVendedor.length <= 1) return [{ vendedor_id: comVendedor[0]?.vendedor_id ?? null, pecas: grupos.flatMap((g) => g.pecas) }];
  if (escolha === null) return null;
  if (escolha === 'porVendedor') {
    // Pieces without a seller go with the first seller's sale.
    const sem = grupos.find((g) => g.vendedor_id === null)?.pecas ?? [];
    return comVendedor.map((g, i) => ({ vendedor_id: g.vendedor_id, pecas: i === 0 ? [...g.pecas, ...sem] : g.pecas }));
  }
  return [{ vendedor_id: escolha.vendedorId, pecas: grupos.flatMap((g) => g.pecas) }];
}

/** Sellers of the pieces that differ from the open sale's seller (the keep-or-switch question). */
export function vendedoresDiferentes(grupos: GrupoDeVendedor[], vendedorDaVenda: number | null): GrupoDeVendedor[] {
  return grupos.filter((g) => g.vendedor_id !== null && g.vendedor_id !== (vendedorDaVenda ?? null));
}
