// Unit price and cashback of each sale line: table price, the five lower-price
// rules (promotional, quantity tier, club, campaign, wholesale), manual prices and
// line rounding. Pure functions over the in-memory sale; nothing here writes.
import {
  atribuirCampanhas,
  validadeDaCampanha,
  type Campanha,
  type LinhaDeCampanha,
  type ResultadoCampanha,
  type Validade,
} from './campanhas';
import { CEM, Dec, ZERO, dec, decOuNulo, r2, r7, texto, type Numero } from './decimais';

export type OrigemPreco = 'ctrl+a' | 'promocional' | 'quantidade' | 'clube' | 'promocao' | 'atacarejo';

/** Price record read with the product from the sale's table (`dados.precoTabela`). */
export interface PrecoTabela {
  valor: string;
  valor_promocional?: string | null;
  permitir_desconto?: boolean;
  acima_de?: string | null;
  valor_acima?: string | null;
  clube?: string | null;
  cashback?: string | null;
  cashback_permitido?: boolean;
  atacarejo?: string | null;
  ignorar_campanhas?: boolean;
  promocoes?: Campanha[];
}

export interface ValoresAnteriores {
  valor_unitario: string;
  valor_final: string;
  promocional: boolean;
}

export interface DescontoAplicado {
  origem: OrigemPreco;
  tipo: 'desconto' | 'acrescimo';
  valorOriginal: string;
  novoValor: string;
  quantidade: string;
  anterior: ValoresAnteriores;
}

export interface DadosLinha {
  precoTabela?: PrecoTabela;
  descontoAplicado?: DescontoAplicado;
  clube?: { valor: string; aplicado: boolean };
  promocao?: { id: number; descricao: string; validade: Validade };
  cashback?: { aliquota: string; valor: string };
  descontoBloqueado?: boolean;
  referenciaInformada?: string;
  etiquetaDeValor?: string;
  condicional?: { id?: number; itemId?: number; pendente?: string; valorCombinado?: string | null };
  [chave: string]: unknown;
}

/** The fields of a sale line the pricing rules read and write. */
export interface LinhaPrecificavel {
  quantidade: string;
  valor_unitario: string;
  valor_final: string;
  sub_desconto: string;
  total: string;
  promocional: boolean;
  produto_id: number;
  grade_id?: number | null;
  hash_kit?: string | null;
  condicional_item_id?: number | null;
  dados: DadosLinha;
}

/** A rule refusing a value; `chave` is the dictionary key of `message`. */
export class ErroDePreco extends Error {
  constructor(
    readonly chave: string,
    mensagem: string,
  ) {
    super(mensagem);
    this.name = 'ErroDePreco';
  }
}

export const ROTULO_ORIGEM: Record<OrigemPreco, string> = {
  'ctrl+a': 'Ctrl+A',
  promocional: 'Promoção',
  quantidade: 'Por quantidade',
  clube: 'Clube',
  promocao: 'Campanha',
  atacarejo: 'Atacado',
};

/** Dictionary key of an origin's label. */
export const chaveDaOrigem = (o: OrigemPreco) => `preco.origem.${o === 'ctrl+a' ? 'manual' : o}`;

// Keys of `dados` that are not pricing and survive a re-pricing.
const CHAVES_MANTIDAS = ['referenciaInformada', 'orcamento', 'condicional', 'reserva', 'etiquetaDeValor'] as const;

function falso(v: unknown): boolean {
  return v === false || v === 0 || v === '0' || (typeof v === 'string' && ['false', 'f', 'n', 'no'].includes(v.trim().toLowerCase()));
}

function qtd(q: Numero): Dec {
  const d = dec(q);
  return d.gt(0) ? d : new Dec(1);
}

const positivo = (v: Numero): Dec | null => {
  const d = decOuNulo(v);
  return d && d.gt(0) ? d : null;
};

// ---------------------------------------------------------------------------------------

export interface TotaisDaLinha {
  valor_unitario: string;
  valor_final: string;
  sub_desconto: string;
  total: string;
}

/**
 * Totals of a line from its unit price, the price actually charged and its
 * quantity. The discount is always whole cents and the total is gross minus it.
 */
export function totaisDaLinha(unitario: Numero, final: Numero, quantidade: Numero): TotaisDaLinha {
  const q = qtd(quantidade);
  const u = r7(unitario);
  const f = dec(final);
  let d = r2(q.mul(u.minus(f)));
  let vf: Dec;
  if (d.gt(0)) {
    const f7 = r7(f);
    vf = f7.gt(0) && f7.lt(u) && r2(q.mul(u.minus(f7))).eq(d) ? f7 : r7(u.minus(r7(d.div(q))));
  } else {
    vf = u;
    d = ZERO;
  }
  return { valor_unitario: texto(u), valor_final: texto(vf), sub_desconto: texto(d), total: texto(r2(r2(q.mul(u)).minus(d))) };
}

/** Reference price: the original price of a price change, else the unit price. */
export function precoDeReferencia(linha: LinhaPrecificavel): Dec {
  return dec(linha.dados.descontoAplicado?.valorOriginal ?? linha.valor_unitario);
}

export const ehPrecoManual = (l: LinhaPrecificavel) => l.dados.descontoAplicado?.origem === 'ctrl+a';
export const ehPrecoDeRegra = (l: LinhaPrecificavel) => !!l.dados.precoTabela;

function comCashback(dados: DadosLinha, total: string, aliquota: Dec | null): DadosLinha {
  const { cashback: _antigo, ...resto } = dados;
  if (!aliquota || !aliquota.gt(0)) return resto;
  return { ...resto, cashback: { aliquota: texto(aliquota), valor: texto(r2(dec(total).mul(aliquota).mul('0.01'))) } };
}

export interface OpcoesPrecoManual {
  /** Values before the first change, when the caller already knows them. */
  anterior?: ValoresAnteriores;
  semCashback?: boolean;
}

/**
 * Sets a line's price by hand (or on behalf of a rule, with its origin). A price
 * below the reference is a discount on it; above, it becomes the unit price.
 */
export function aplicarPrecoManual<L extends LinhaPrecificavel>(
  linha: L,
  novo: Numero,
  origem: OrigemPreco = 'ctrl+a',
  opcoes: OpcoesPrecoManual = {},
): L {
  const lido = decOuNulo(novo);
  const p = lido ? r7(lido) : ZERO;
  if (!p.gt(0)) throw new ErroDePreco('preco.erros.valorMaiorQueZero', 'Informe um valor maior que zero.');
  const r = precoDeReferencia(linha);
  const tipo = p.lt(r) ? 'desconto' : 'acrescimo';
  const totais = tipo === 'desconto' ? totaisDaLinha(r, p, linha.quantidade) : totaisDaLinha(p, p, linha.quantidade);
  const anterior = opcoes.anterior ??
    linha.dados.descontoAplicado?.anterior ?? {
      valor_unitario: linha.valor_unitario,
      valor_final: linha.valor_final,
      promocional: linha.promocional,
    };
  let dados: DadosLinha = {
    ...linha.dados,
    descontoAplicado: { origem, tipo, valorOriginal: texto(r), novoValor: texto(p), quantidade: linha.quantidade, anterior },
  };
  const aliquota = opcoes.semCashback ? null : decOuNulo(linha.dados.cashback?.aliquota);
  dados = comCashback(dados, totais.total, aliquota);
  return { ...linha, ...totais, promocional: true, dados };
}

// ---------------------------------------------------------------------------------------

export interface ContextoDaLinha {
  membroClube: boolean;
  /** Quantity of this product over the sale's rule-priced, non-manual lines. */
  quantidadeDoProduto: Numero;
  atacarejoAtingido: boolean;
  campanha: ResultadoCampanha | null;
  semCashback: boolean;
}

interface Candidato {
  origem: OrigemPreco;
  preco: Dec;
}

function clubeDaLinha(linha: LinhaPrecificavel, membroClube: boolean): { valor: string; aplicado: boolean } | null {
  const pt = linha.dados.precoTabela!;
  const clube = positivo(pt.clube);
  if (!clube) return null;
  const guardado = linha.dados.clube?.aplicado;
  const aplicado = typeof guardado === 'boolean' ? guardado : membroClube && !clube.eq(dec(pt.valor));
  return { valor: texto(clube), aplicado };
}

// Candidate prices without the campaign, in their order of precedence.
function candidatosSemCampanha(linha: LinhaPrecificavel, ctx: Omit<ContextoDaLinha, 'campanha' | 'semCashback'>): Candidato[] {
  const pt = linha.dados.precoTabela!;
  const c: Candidato[] = [];
  const promo = positivo(pt.valor_promocional);
  if (falso(pt.permitir_desconto) && promo) c.push({ origem: 'promocional', preco: promo });
  const acima = positivo(pt.acima_de);
  const valorAcima = positivo(pt.valor_acima);
  if (acima && valorAcima && dec(ctx.quantidadeDoProduto).gte(acima)) c.push({ origem: 'quantidade', preco: valorAcima });
  const clube = clubeDaLinha(linha, ctx.membroClube);
  if (clube?.aplicado) c.push({ origem: 'clube', preco: new Dec(clube.valor) });
  return c;
}

function candidatoAtacarejo(linha: LinhaPrecificavel, atingido: boolean): Candidato[] {
  const v = positivo(linha.dados.precoTabela!.atacarejo);
  return atingido && v ? [{ origem: 'atacarejo', preco: v }] : [];
}

function menorAbaixo(candidatos: Candidato[], r: Dec): Candidato | null {
  let m: Candidato | null = null;
  for (const c of candidatos) if (c.preco.lt(r) && (m === null || c.preco.lt(m.preco))) m = c;
  return m;
}

/** Rule price of a line without any campaign (club, tier, wholesale), or null. */
export function precoAlternativo(linha: LinhaPrecificavel, ctx: Omit<ContextoDaLinha, 'campanha' | 'semCashback'>): Dec | null {
  if (!linha.dados.precoTabela) return null;
  const cs = [...candidatosSemCampanha(linha, ctx), ...candidatoAtacarejo(linha, ctx.atacarejoAtingido)];
  return menorAbaixo(cs, precoDeReferencia(linha))?.preco ?? null;
}

/** Price and cashback of one rule-priced line under the given context. */
export function precoDeRegra<L extends LinhaPrecificavel>(linha: L, ctx: ContextoDaLinha): L {
  const pt = linha.dados.precoTabela;
  if (!pt) return { ...linha, ...totaisDaLinha(linha.valor_unitario, linha.valor_final, linha.quantidade), promocional: false };
  const r = precoDeReferencia(linha);
  const dados: DadosLinha = { precoTabela: pt };
  for (const k of CHAVES_MANTIDAS) if (linha.dados[k] !== undefined) (dados as Record<string, unknown>)[k] = linha.dados[k];
  const bloqueado = falso(pt.permitir_desconto);
  if (bloqueado) dados.descontoBloqueado = true;
  const clube = clubeDaLinha(linha, ctx.membroClube);
  if (clube) dados.clube = clube;

  const candidatos = candidatosSemCampanha(linha, ctx);
  let precoCampanha: Candidato | null = null;
  if (ctx.campanha) {
    const c = ctx.campanha.campanha;
    dados.promocao = { id: c.id, descricao: c.descricao, validade: validadeDaCampanha(c.vigencia) };
    if (ctx.campanha.preco !== null) {
      precoCampanha = { origem: 'promocao', preco: new Dec(ctx.campanha.preco) };
      candidatos.push(precoCampanha);
    }
  }
  candidatos.push(...candidatoAtacarejo(linha, ctx.atacarejoAtingido));
  const escolhido = ctx.campanha?.vence && precoCampanha ? precoCampanha : menorAbaixo(candidatos, r);

  const anterior: ValoresAnteriores = linha.dados.descontoAplicado?.anterior ?? {
    valor_unitario: linha.valor_unitario,
    valor_final: linha.valor_final,
    promocional: linha.promocional,
  };
  const base = { ...linha, ...totaisDaLinha(r, r, linha.quantidade), promocional: false, dados } as L;
  let resultado = escolhido ? aplicarPrecoManual(base, escolhido.preco, escolhido.origem, { anterior, semCashback: true }) : base;

  if (!ctx.semCashback) {
    let aliquota: Dec | null;
    if (ctx.campanha) aliquota = pt.cashback_permitido && ctx.campanha.cashback ? new Dec(ctx.campanha.cashback) : null;
    else aliquota = positivo(pt.cashback);
    resultado = { ...resultado, dados: comCashback(resultado.dados, resultado.total, aliquota) };
  } else {
    resultado = { ...resultado, dados: comCashback(resultado.dados, resultado.total, null) };
  }
  return { ...resultado, promocional: escolhido !== null || bloqueado };
}

// ---------------------------------------------------------------------------------------

/** Wholesale setting of the terminal (`pdv.acima_de`, `tabela_acima_de`, `tipo_acima_de`). */
export interface ConfigAtacarejo {
  acima_de: Numero;
  tabela_acima_de: number | null;
  tipo_acima_de?: string | null;
}

export function atacarejoAtivo(c: ConfigAtacarejo | null | undefined): c is ConfigAtacarejo {
  return !!c && dec(c.acima_de).gt(0) && !!c.tabela_acima_de;
}

const participa = (l: LinhaPrecificavel) => ehPrecoDeRegra(l) && !ehPrecoManual(l);

export function atacarejoAtingido(linhas: LinhaPrecificavel[], config: ConfigAtacarejo | null | undefined): boolean {
  if (!atacarejoAtivo(config)) return false;
  const porValor = (config.tipo_acima_de ?? '').trim().toUpperCase() === 'P';
  let soma = ZERO;
  for (const l of linhas) {
    if (!participa(l)) continue;
    soma = soma.plus(porValor ? dec(l.quantidade).mul(dec(l.dados.precoTabela!.atacarejo)) : dec(l.quantidade));
  }
  return soma.gte(dec(config.acima_de));
}

export interface ContextoDaVenda {
  /** `pessoas.clube_ativacao` of the sale's customer. */
  membroClube: boolean;
  atacarejo: ConfigAtacarejo | null;
  /** True when the sale is not a DAV. */
  semCashback: boolean;
}

function quantidadesPorProduto(linhas: LinhaPrecificavel[]): Map<number, Dec> {
  const m = new Map<number, Dec>();
  for (const l of linhas) {
    if (!participa(l) || l.hash_kit || l.condicional_item_id) continue;
    m.set(l.produto_id, (m.get(l.produto_id) ?? ZERO).plus(dec(l.quantidade)));
  }
  return m;
}

/** Every rule-priced, non-manual line at its rule price; other lines unchanged. */
export function reprecificarVenda<L extends LinhaPrecificavel>(linhas: L[], ctx: ContextoDaVenda): L[] {
  const atingido = atacarejoAtingido(linhas, ctx.atacarejo);
  const qtds = quantidadesPorProduto(linhas);
  const indices = linhas.map((l, i) => (participa(l) ? i : -1)).filter((i) => i >= 0);
  const base = (l: L) => ({ membroClube: ctx.membroClube, quantidadeDoProduto: qtds.get(l.produto_id) ?? ZERO, atacarejoAtingido: atingido });
  const entradas: LinhaDeCampanha[] = indices.map((i) => {
    const l = linhas[i];
    const pt = l.dados.precoTabela!;
    return {
      ref: r7(precoDeReferencia(l)),
      quantidade: dec(l.quantidade),
      alternativa: precoAlternativo(l, base(l)),
      campanhas: pt.ignorar_campanhas ? [] : (pt.promocoes ?? []),
    };
  });
  const resultados = atribuirCampanhas(entradas);
  const saida = [...linhas];
  indices.forEach((i, k) => {
    saida[i] = precoDeRegra(linhas[i], { ...base(linhas[i]), campanha: resultados[k], semCashback: ctx.semCashback });
  });
  return saida;
}

/**
 * Takes a manual price off a line: a rule-priced line goes back to its rule price
 * among the other lines; a line without price record goes back to its values
 * before the change.
 */
export function removerPrecoManual<L extends LinhaPrecificavel>(linha: L, outras: L[], ctx: ContextoDaVenda): L {
  const da = linha.dados.descontoAplicado;
  const { descontoAplicado: _d, ...semDesconto } = linha.dados;
  if (!linha.dados.precoTabela) {
    if (!da) return linha;
    const final = linha.dados.condicional?.valorCombinado ?? da.anterior.valor_final;
    return {
      ...linha,
      ...totaisDaLinha(da.anterior.valor_unitario, final, linha.quantidade),
      promocional: da.anterior.promocional,
      dados: semDesconto,
    };
  }
  const r = texto(precoDeReferencia(linha));
  const limpa = { ...linha, valor_unitario: r, valor_final: r, dados: semDesconto } as L;
  return reprecificarVenda([...outras, limpa], ctx).at(-1)!;
}

// ---------------------------------------------------------------------------------------

export interface Beneficios {
  cashback: string;
  clubeAplicado: string;
  clubePossivel: string;
}

/** Cashback earned and club savings applied or missed, over the sale's lines. */
export function beneficios(linhas: LinhaPrecificavel[]): Beneficios {
  let cashback = ZERO;
  let aplicado = ZERO;
  let possivel = ZERO;
  for (const l of linhas) {
    cashback = cashback.plus(dec(l.dados.cashback?.valor));
    const clube = l.dados.clube;
    if (!clube) continue;
    if (clube.aplicado) {
      if (l.dados.descontoAplicado?.origem === 'clube') aplicado = aplicado.plus(dec(l.sub_desconto));
    } else {
      const dif = dec(l.valor_final).minus(dec(clube.valor)).mul(dec(l.quantidade));
      if (dif.gt(0)) possivel = possivel.plus(dif);
    }
  }
  return { cashback: texto(r2(cashback)), clubeAplicado: texto(r2(aplicado)), clubePossivel: texto(r2(possivel)) };
}

/** (reference − charged) × 100 / reference, 2 places. */
export function percentualDeDesconto(linha: LinhaPrecificavel): string {
  const r = precoDeReferencia(linha);
  if (!r.gt(0)) return '0';
  return texto(r2(r.minus(dec(linha.valor_final)).mul(CEM).div(r)));
}

/** Dictionary key and values of a line's "Em campanha" text. */
export function textoDaCampanha(promocao: NonNullable<DadosLinha['promocao']>): { chave: string; valores: Record<string, string> } {
  const v = promocao.validade;
  if (v.tipo === 'estoque') return { chave: 'campanha.emCampanhaEstoque', valores: { descricao: promocao.descricao } };
  if (v.tipo === 'sem_fim') return { chave: 'campanha.emCampanha', valores: { descricao: promocao.descricao } };
  const [a, m, d] = v.data.split('-');
  const data = `${d}/${m}/${a}`;
  return v.hora
    ? { chave: 'campanha.emCampanhaAteHora', valores: { descricao: promocao.descricao, data, hora: v.hora } }
    : { chave: 'campanha.emCampanhaAte', valores: { descricao: promocao.descricao, data } };
}
