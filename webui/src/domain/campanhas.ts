// Campaigns: reading the stored definitions, deciding which are in force for a
// product, pricing the lines of a campaign together, and choosing which campaign
// each line takes so that the sale as a whole costs the customer least.
import { CEM, Dec, ZERO, decOuNulo, r2, r7, type Numero } from './decimais';

export interface Faixa {
  quantidade: number;
  percentual: string;
}

export type RegraPreco =
  | { tipo: 'percentual'; percentual: string; valor_minimo?: string }
  | { tipo: 'preco_fixo'; valor: string; valor_minimo?: string }
  | { tipo: 'progressivo'; faixas: Faixa[]; aplica_em: 'todas' | 'a_partir_da_faixa'; valor_minimo?: string }
  | { tipo: 'leve_pague'; pares: Array<{ leve: number; pague: number }>; cobra: 'maior_valor' | 'menor_valor'; valor_minimo?: string };

export type RegraCashback =
  | { tipo: 'percentual'; percentual: string; valor_minimo?: string }
  | { tipo: 'progressivo'; faixas: Faixa[]; aplica_em: 'todas' | 'a_partir_da_faixa'; valor_minimo?: string };

export interface Horario {
  de: string;
  ate: string;
}

export type Vigencia =
  | { tipo: 'periodo'; inicio: string; fim: string; horario?: Horario }
  | { tipo: 'datas'; datas: string[]; horario?: Horario }
  | { tipo: 'ate_acabar_estoque'; inicio: string; horario?: Horario }
  | { tipo: 'sem_fim'; inicio: string; horario?: Horario };

export type Abrangencia = 'itens' | 'loja_toda' | 'exceto';

/** A campaign as a product line carries it (`precoTabela.promocoes`). */
export interface Campanha {
  id: number;
  descricao: string;
  validaNaLoja: boolean;
  abrangencia: Abrangencia;
  vigencia: Vigencia | null;
  regra: RegraPreco | null;
  cashback: RegraCashback | null;
}

export interface ItemDeCampanha {
  produto_id: number;
  grade_id: number | null;
}

/** A campaign with its companies and listed items, as read from the local tables. */
export interface CampanhaCompleta extends Campanha {
  empresas: number[];
  itens: ItemDeCampanha[];
}

/** How long a campaign lasts, for the line's display. */
export type Validade = { tipo: 'estoque' } | { tipo: 'sem_fim' } | { tipo: 'ate'; data: string; hora?: string };

// ---------------------------------------------------------------------------------------
// Reading stored definitions

type Obj = Record<string, unknown>;

function objeto(v: unknown): Obj | null {
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      return null;
    }
  }
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : null;
}

function lista(v: unknown): unknown[] {
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      return [];
    }
  }
  return Array.isArray(v) ? v : [];
}

function textoOuVazio(v: unknown): string {
  return v === null || v === undefined ? '' : String(v).trim();
}

const DATA = /^\d{4}-\d{2}-\d{2}$/;
const HORA = /^([01]\d|2[0-3]):[0-5]\d$/;

function data10(v: unknown): string | null {
  const t = textoOuVazio(v).slice(0, 10);
  return DATA.test(t) ? t : null;
}

function hora5(v: unknown): string | null {
  const t = textoOuVazio(v).slice(0, 5);
  return HORA.test(t) ? t : null;
}

function booleano(v: unknown): boolean {
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return v !== 0;
  const t = textoOuVazio(v).toLowerCase();
  return ['1', 'true', 't', 'yes', 'y', 's', 'sim'].includes(t);
}

function minimo(r: Obj): { valor_minimo?: string } {
  const m = decOuNulo(r.valor_minimo as Numero);
  return m && m.gt(0) ? { valor_minimo: m.toFixed() } : {};
}

function percentualValido(v: unknown): string | null {
  const p = decOuNulo(v as Numero);
  return p && p.gt(0) && p.lte(100) ? p.toFixed() : null;
}

function faixas(v: unknown): Faixa[] {
  const r: Faixa[] = [];
  for (const f of lista(v)) {
    const o = objeto(f);
    if (!o) continue;
    const q = decOuNulo(o.quantidade as Numero);
    const p = percentualValido(o.percentual);
    if (q && q.gt(0) && p) r.push({ quantidade: q.toNumber(), percentual: p });
  }
  return r.sort((a, b) => a.quantidade - b.quantidade);
}

/** A price rule, or null when it is not valid. */
export function lerRegraPreco(v: unknown): RegraPreco | null {
  const r = objeto(v);
  if (!r) return null;
  switch (r.tipo) {
    case 'percentual': {
      const p = percentualValido(r.percentual);
      return p ? { tipo: 'percentual', percentual: p, ...minimo(r) } : null;
    }
    case 'preco_fixo': {
      const valor = decOuNulo(r.valor as Numero);
      return valor && valor.gt(0) ? { tipo: 'preco_fixo', valor: valor.toFixed(), ...minimo(r) } : null;
    }
    case 'progressivo': {
      const f = faixas(r.faixas);
      if (f.length === 0) return null;
      const aplica_em = r.aplica_em === 'a_partir_da_faixa' ? 'a_partir_da_faixa' : 'todas';
      return { tipo: 'progressivo', faixas: f, aplica_em, ...minimo(r) };
    }
    case 'leve_pague': {
      const porLeve = new Map<number, number>();
      for (const x of lista(r.pares)) {
        const o = objeto(x);
        if (!o) continue;
        const leve = Number(o.leve);
        const pague = Number(o.pague);
        if (!Number.isInteger(leve) || !Number.isInteger(pague)) continue;
        if (leve < 2 || pague < 1 || pague >= leve) continue;
        if (!porLeve.has(leve)) porLeve.set(leve, pague);
      }
      if (porLeve.size === 0) return null;
      const pares = [...porLeve].map(([leve, pague]) => ({ leve, pague })).sort((a, b) => a.leve - b.leve);
      return { tipo: 'leve_pague', pares, cobra: r.cobra === 'menor_valor' ? 'menor_valor' : 'maior_valor', ...minimo(r) };
    }
    default:
      return null;
  }
}

/** A cashback rule ("percentual" or "progressivo"), or null. */
export function lerRegraCashback(v: unknown): RegraCashback | null {
  const r = objeto(v);
  if (!r || (r.tipo !== 'percentual' && r.tipo !== 'progressivo')) return null;
  return lerRegraPreco(r) as RegraCashback | null;
}

function lerHorario(v: unknown): Horario | null | undefined {
  if (v === null || v === undefined) return undefined;
  const o = objeto(v);
  if (!o) return null;
  const de = hora5(o.de);
  const ate = hora5(o.ate);
  return de && ate ? { de, ate } : null;
}

/** Validity of a version 2 campaign; null when not valid (such a campaign is never in force). */
export function lerVigencia(v: unknown): Vigencia | null {
  const o = objeto(v);
  if (!o) return null;
  const horario = lerHorario(o.horario);
  if (horario === null) return null;
  const h = horario ? { horario } : {};
  switch (o.tipo) {
    case 'periodo': {
      const inicio = data10(o.inicio);
      const fim = data10(o.fim);
      return inicio && fim ? { tipo: 'periodo', inicio, fim, ...h } : null;
    }
    case 'datas': {
      const datas = lista(o.datas).map(data10).filter((d): d is string => d !== null);
      return datas.length ? { tipo: 'datas', datas, ...h } : null;
    }
    case 'ate_acabar_estoque':
    case 'sem_fim': {
      const inicio = data10(o.inicio);
      return inicio ? { tipo: o.tipo, inicio, ...h } : null;
    }
    default:
      return null;
  }
}

/** One row of `promocao` (either version) normalised. */
export function normalizarCampanha(linha: Obj): Campanha {
  const dados = objeto(linha.dados);
  const versao = Number(dados?.versao ?? linha.versao);
  const id = Number(linha.id);
  const descricao = textoOuVazio(linha.descricao);
  if (versao === 2 && dados) {
    const validoEm = Array.isArray(dados.valido_em) ? dados.valido_em.map(String) : ['loja', 'ecommerce'];
    const abr = objeto(dados.abrangencia)?.tipo;
    const abrangencia: Abrangencia = abr === 'loja_toda' || abr === 'exceto' ? abr : 'itens';
    const ehCashback = dados.beneficio === 'cashback';
    return {
      id,
      descricao,
      validaNaLoja: validoEm.includes('loja'),
      abrangencia,
      vigencia: lerVigencia(dados.vigencia),
      regra: ehCashback ? null : lerRegraPreco(dados.regra),
      cashback: ehCashback ? lerRegraCashback(dados.regra) : null,
    };
  }
  let regra: RegraPreco | null = null;
  const valor = decOuNulo(linha.valor as Numero);
  const aliquota = decOuNulo(linha.aliquota as Numero);
  if (valor && valor.gt(0)) regra = { tipo: 'preco_fixo', valor: valor.toFixed() };
  else if (aliquota && aliquota.gt(0) && aliquota.lt(100)) regra = { tipo: 'percentual', percentual: aliquota.toFixed() };
  const inicio = data10(linha.datainicio);
  const fim = data10(linha.datafim);
  let vigencia: Vigencia | null = null;
  if (inicio && booleano(linha.fimindeterminado)) vigencia = { tipo: 'sem_fim', inicio };
  else if (inicio && fim) vigencia = { tipo: 'periodo', inicio, fim };
  let cashback: RegraCashback | null = null;
  const cb = decOuNulo(linha.cash_back_aliquota as Numero);
  if (booleano(linha.cash_back) && cb && cb.gt(0) && cb.lte(100)) cashback = { tipo: 'percentual', percentual: cb.toFixed() };
  return { id, descricao, validaNaLoja: true, abrangencia: 'itens', vigencia, regra, cashback };
}

// ---------------------------------------------------------------------------------------
// In force

/** Local date and time of a moment, as the terminal's clock shows them. */
export function momentoLocal(agora: Date): { data: string; hora: string } {
  const p = (n: number) => String(n).padStart(2, '0');
  return {
    data: `${agora.getFullYear()}-${p(agora.getMonth() + 1)}-${p(agora.getDate())}`,
    hora: `${p(agora.getHours())}:${p(agora.getMinutes())}`,
  };
}

/**
 * True when the validity covers the moment. `temEstoque` answers for stock-bound
 * campaigns: false only when the product's stock is known and not positive.
 */
export function emVigor(v: Vigencia | null, agora: { data: string; hora: string }, temEstoque = true): boolean {
  if (!v) return false;
  const hoje = agora.data;
  let noDia: boolean;
  switch (v.tipo) {
    case 'periodo':
      noDia = v.inicio <= hoje && hoje <= v.fim;
      break;
    case 'datas':
      noDia = v.datas.includes(hoje);
      break;
    case 'ate_acabar_estoque':
      noDia = v.inicio <= hoje && temEstoque;
      break;
    case 'sem_fim':
      noDia = v.inicio <= hoje;
      break;
  }
  if (!noDia) return false;
  if (v.horario) return v.horario.de <= agora.hora && agora.hora < v.horario.ate;
  return true;
}

export interface ProdutoParaCampanha {
  produto_id: number;
  grade_id: number | null;
  ignorar_campanhas: boolean;
  /** Stock in the terminal's stock location; null when unknown. */
  saldo: Numero;
}

function listado(c: CampanhaCompleta, p: ProdutoParaCampanha): boolean {
  return c.itens.some((i) => i.produto_id === p.produto_id && (i.grade_id === null || i.grade_id === p.grade_id));
}

/** Campaigns in force for one product row, highest id first, without their lists. */
export function campanhasDoProduto(
  campanhas: CampanhaCompleta[],
  produto: ProdutoParaCampanha,
  empresaId: number,
  agora: { data: string; hora: string },
): Campanha[] {
  if (produto.ignorar_campanhas) return [];
  const saldo = decOuNulo(produto.saldo);
  const temEstoque = saldo === null || saldo.gt(0);
  const r: Campanha[] = [];
  for (const c of campanhas) {
    if (!c.empresas.includes(empresaId) || !c.validaNaLoja) continue;
    if (!c.regra && !c.cashback) continue;
    if (!emVigor(c.vigencia, agora, temEstoque)) continue;
    const cobre = c.abrangencia === 'loja_toda' || (c.abrangencia === 'exceto' ? !listado(c, produto) : listado(c, produto));
    if (!cobre) continue;
    const { empresas: _e, itens: _i, ...semListas } = c;
    r.push(semListas);
  }
  return r.sort((a, b) => b.id - a.id);
}

export function validadeDaCampanha(v: Vigencia | null): Validade {
  if (!v || v.tipo === 'sem_fim') return { tipo: 'sem_fim' };
  if (v.tipo === 'ate_acabar_estoque') return { tipo: 'estoque' };
  const data = v.tipo === 'periodo' ? v.fim : [...v.datas].sort().at(-1)!;
  return v.horario ? { tipo: 'ate', data, hora: v.horario.ate } : { tipo: 'ate', data };
}

// ---------------------------------------------------------------------------------------
// Prices of the lines of one campaign

export interface ItemDoGrupo {
  /** Reference price of the line (7 places). */
  ref: Dec;
  quantidade: Dec;
}

function qtd(q: Dec): Dec {
  return q.gt(0) ? q : new Dec(1);
}

function faixa(faixas: Faixa[], k: number | Dec): Dec {
  let p = ZERO;
  const n = typeof k === 'number' ? k : k.toNumber();
  for (const f of faixas) if (f.quantidade <= n) p = new Dec(f.percentual);
  return p;
}

function unidadesInteiras(itens: ItemDoGrupo[]): number[] {
  return itens.map((i) => Math.max(0, Math.floor(qtd(i.quantidade).toNumber())));
}

// Prices in units of 1e-7 so that unit lists add up exactly.
const ESCALA = 10_000_000n;
const emSetimos = (d: Dec) => BigInt(r7(d).mul(1e7).toFixed(0));

function totalProgressivo(r: Extract<RegraPreco | RegraCashback, { tipo: 'progressivo' }>, itens: ItemDoGrupo[], bruto: Dec): Dec | null {
  const inteiras = unidadesInteiras(itens);
  const n = inteiras.reduce((a, b) => a + b, 0);
  const bn = faixa(r.faixas, n);
  if (r.aplica_em === 'todas') return bn.gt(0) ? bruto.mul(CEM.minus(bn)).div(CEM) : null;
  const unidades: Dec[] = [];
  itens.forEach((it, i) => {
    for (let k = 0; k < inteiras[i]; k++) unidades.push(it.ref);
  });
  unidades.sort((a, b) => a.cmp(b));
  let t = ZERO;
  unidades.forEach((p, k) => {
    t = t.plus(p.mul(CEM.minus(faixa(r.faixas, k + 1))).div(CEM));
  });
  itens.forEach((it, i) => {
    const resto = qtd(it.quantidade).minus(inteiras[i]);
    if (resto.gt(0)) t = t.plus(it.ref.mul(resto).mul(CEM.minus(bn)).div(CEM));
  });
  return t.lt(bruto) ? t : null;
}

/** Least cost of the whole units under "buy L pay M" (units sorted from dearest). */
export function menorCustoLevePague(
  precos: Dec[],
  pares: Array<{ leve: number; pague: number }>,
  cobra: 'maior_valor' | 'menor_valor',
): { simples: Dec; melhor: Dec } {
  const u = precos.map(emSetimos).sort((a, b) => (a > b ? -1 : a < b ? 1 : 0));
  const n = u.length;
  const soma: bigint[] = new Array(n + 1);
  soma[0] = 0n;
  for (let i = 0; i < n; i++) soma[i + 1] = soma[i] + u[i];
  const melhor: bigint[] = new Array(n + 1);
  melhor[n] = 0n;
  for (let i = n - 1; i >= 0; i--) {
    let m = soma[n] - soma[i];
    for (const { leve, pague } of pares) {
      if (i + leve > n) break;
      const custo =
        cobra === 'maior_valor' ? soma[i + pague] - soma[i] : soma[i + leve] - soma[i + leve - pague];
      const c = custo + melhor[i + leve];
      if (c < m) m = c;
    }
    melhor[i] = m;
  }
  const paraDec = (b: bigint) => new Dec(b.toString()).div(ESCALA.toString());
  return { simples: paraDec(soma[n]), melhor: paraDec(melhor[0]) };
}

function totalLevePague(r: Extract<RegraPreco, { tipo: 'leve_pague' }>, itens: ItemDoGrupo[], bruto: Dec): Dec | null {
  const inteiras = unidadesInteiras(itens);
  const unidades: Dec[] = [];
  itens.forEach((it, i) => {
    for (let k = 0; k < inteiras[i]; k++) unidades.push(it.ref);
  });
  const { simples, melhor } = menorCustoLevePague(unidades, r.pares, r.cobra);
  const desconto = simples.minus(melhor);
  return desconto.gt(0) ? bruto.minus(desconto) : null;
}

/**
 * Splits a discount in cents over the lines by weight (largest remainder, ties to
 * the earlier line) and answers each line's price.
 */
export function repartirDesconto(itens: ItemDoGrupo[], descontoCentavos: bigint, pesos: Dec[]): Dec[] {
  const somaPesos = pesos.reduce((a, b) => a.plus(b), ZERO);
  if (somaPesos.lte(0) || descontoCentavos <= 0n) return itens.map((i) => i.ref);
  const D = new Dec(descontoCentavos.toString());
  const partes = pesos.map((p) => D.mul(p).div(somaPesos));
  const centavos = partes.map((p) => p.floor());
  let sobra = D.minus(centavos.reduce((a, b) => a.plus(b), ZERO)).toNumber();
  const ordem = partes
    .map((p, i) => ({ i, resto: p.minus(centavos[i]) }))
    .sort((a, b) => b.resto.cmp(a.resto) || a.i - b.i);
  for (let k = 0; sobra > 0 && k < ordem.length; k++, sobra--) centavos[ordem[k].i] = centavos[ordem[k].i].plus(1);
  return itens.map((it, i) => r7(it.ref.minus(r7(centavos[i].div(100).div(qtd(it.quantidade))))));
}

const centavos = (d: Dec) => BigInt(r2(d).mul(100).toFixed(0));

/**
 * Price of every line of a campaign's group; null where the campaign gives that
 * line no valid price (it only counts when 0 < price < reference).
 */
export function precosDaCampanha(regra: RegraPreco | null, itens: ItemDoGrupo[]): Array<Dec | null> {
  if (!regra || itens.length === 0) return itens.map(() => null);
  const bruto = itens.reduce((a, i) => a.plus(i.ref.mul(qtd(i.quantidade))), ZERO);
  if (regra.valor_minimo && bruto.lt(regra.valor_minimo)) return itens.map(() => null);
  let precos: Dec[];
  switch (regra.tipo) {
    case 'percentual': {
      const fator = CEM.minus(regra.percentual).div(CEM).toDecimalPlaces(6);
      precos = itens.map((i) => r7(i.ref.mul(fator)));
      break;
    }
    case 'preco_fixo':
      precos = itens.map(() => new Dec(regra.valor));
      break;
    case 'progressivo':
    case 'leve_pague': {
      const t = regra.tipo === 'progressivo' ? totalProgressivo(regra, itens, bruto) : totalLevePague(regra, itens, bruto);
      if (t === null) return itens.map(() => null);
      const brutoCentavos = itens.map((i) => centavos(i.ref.mul(qtd(i.quantidade))));
      const D = brutoCentavos.reduce((a, b) => a + b, 0n) - centavos(t);
      const pesos =
        regra.tipo === 'leve_pague'
          ? unidadesInteiras(itens).map((n, k) => itens[k].ref.mul(n))
          : brutoCentavos.map((c) => new Dec(c.toString()));
      precos = repartirDesconto(itens, D, pesos);
      break;
    }
  }
  return precos.map((p, k) => (p.gt(0) && p.lt(itens[k].ref) ? p : null));
}

// ---------------------------------------------------------------------------------------
// Assignment of campaigns to lines

export interface LinhaDeCampanha {
  ref: Dec;
  quantidade: Dec;
  /** Rule price without any campaign (club, tier, wholesale), or null. */
  alternativa: Dec | null;
  /** Campaigns in force for the line, highest id first. */
  campanhas: Campanha[];
}

export interface ResultadoCampanha {
  campanha: Campanha;
  /** Campaign price of the line (7 places), or null. */
  preco: string | null;
  /** The campaign price beats the line's other rules. */
  vence: boolean;
  /** Cashback rate from the campaign (percent), or null. */
  cashback: string | null;
}

type Atribuicao = Array<number | null>;

const MAX_RODADAS = 20;

/**
 * Chooses a campaign (or none) for every line. Lines without campaigns get null.
 */
export function atribuirCampanhas(linhas: LinhaDeCampanha[]): Array<ResultadoCampanha | null> {
  const porId = new Map<number, Campanha>();
  const membros = new Map<number, number[]>();
  linhas.forEach((l, i) =>
    l.campanhas.forEach((c) => {
      if (!porId.has(c.id)) porId.set(c.id, c);
      const m = membros.get(c.id) ?? [];
      if (!m.includes(i)) m.push(i);
      membros.set(c.id, m);
    }),
  );
  if (porId.size === 0) return linhas.map(() => null);

  const precosDe = (id: number, indices: number[]): Map<number, Dec | null> => {
    const ps = precosDaCampanha(porId.get(id)!.regra, indices.map((i) => ({ ref: linhas[i].ref, quantidade: linhas[i].quantidade })));
    return new Map(indices.map((i, k) => [i, ps[k]]));
  };

  const assentar = (a: Atribuicao): { a: Atribuicao; precos: Array<Dec | null> } => {
    const atual = [...a];
    for (;;) {
      const precos: Array<Dec | null> = linhas.map(() => null);
      const grupos = new Map<number, number[]>();
      atual.forEach((id, i) => {
        if (id !== null) grupos.set(id, [...(grupos.get(id) ?? []), i]);
      });
      for (const [id, idx] of grupos) for (const [i, p] of precosDe(id, idx)) precos[i] = p;
      let mudou = false;
      atual.forEach((id, i) => {
        if (id !== null && precos[i] === null) {
          atual[i] = null;
          mudou = true;
        }
      });
      if (!mudou) return { a: atual, precos };
    }
  };

  const custo = (precos: Array<Dec | null>): Dec =>
    linhas.reduce((s, l, i) => s.plus(r2((precos[i] ?? l.alternativa ?? l.ref).mul(qtd(l.quantidade)))), ZERO);

  // Initial: each line its own best campaign, priced with every line that carries it.
  const precoCheio = new Map<number, Map<number, Dec | null>>();
  for (const [id, idx] of membros) precoCheio.set(id, precosDe(id, idx));
  const inicial: Atribuicao = linhas.map((l, i) => {
    let escolha: number | null = null;
    let menor: Dec | null = null;
    for (const c of l.campanhas) {
      const p = precoCheio.get(c.id)!.get(i) ?? null;
      if (!p) continue;
      if (l.alternativa && !p.lt(l.alternativa)) continue;
      if (menor === null || p.lt(menor)) {
        menor = p;
        escolha = c.id;
      }
    }
    return escolha;
  });

  let melhor = assentar(inicial);
  let melhorCusto = custo(melhor.precos);
  for (let rodada = 0; rodada < MAX_RODADAS; rodada++) {
    const base = melhor.a;
    const candidatos: Atribuicao[] = [];
    for (const [id, idx] of membros) {
      const c = [...base];
      idx.forEach((i) => (c[i] = id));
      candidatos.push(c);
    }
    linhas.forEach((l, i) => {
      for (const op of [null, ...l.campanhas.map((c) => c.id)]) {
        if (op === base[i]) continue;
        const c = [...base];
        c[i] = op;
        candidatos.push(c);
      }
    });
    let melhorou = false;
    for (const c of candidatos) {
      const s = assentar(c);
      const k = custo(s.precos);
      if (k.lt(melhorCusto)) {
        melhor = s;
        melhorCusto = k;
        melhorou = true;
      }
    }
    if (!melhorou) break;
  }

  const resultados: Array<ResultadoCampanha | null> = linhas.map((l, i) => {
    if (l.campanhas.length === 0) return null;
    const id = melhor.a[i];
    const campanha = id !== null ? porId.get(id)! : l.campanhas[0];
    const preco = id !== null ? melhor.precos[i] : null;
    return { campanha, preco: preco ? preco.toFixed() : null, vence: preco !== null && l.alternativa !== null, cashback: null };
  });

  // Cashback per campaign, over the lines whose result names it.
  const nomeados = new Map<number, number[]>();
  resultados.forEach((r, i) => {
    if (r?.campanha.cashback) nomeados.set(r.campanha.id, [...(nomeados.get(r.campanha.id) ?? []), i]);
  });
  for (const [id, idx] of nomeados) {
    const taxas = taxasDeCashback(porId.get(id)!.cashback!, idx.map((i) => ({ ref: linhas[i].ref, quantidade: linhas[i].quantidade })));
    idx.forEach((i, k) => {
      const t = taxas[k];
      if (t !== null) resultados[i]!.cashback = t;
    });
  }
  return resultados;
}

/** Cashback rate (percent) of each line under a campaign's cashback rule; null = none. */
export function taxasDeCashback(regra: RegraCashback, itens: ItemDoGrupo[]): Array<string | null> {
  const bruto = itens.reduce((a, i) => a.plus(i.ref.mul(qtd(i.quantidade))), ZERO);
  if (regra.valor_minimo && bruto.lt(regra.valor_minimo)) return itens.map(() => null);
  if (regra.tipo === 'percentual') return itens.map(() => new Dec(regra.percentual).toFixed());
  const inteiras = unidadesInteiras(itens);
  const n = inteiras.reduce((a, b) => a + b, 0);
  const bn = faixa(regra.faixas, n);
  if (regra.aplica_em === 'todas') return itens.map(() => (bn.gt(0) ? bn.toFixed() : null));
  // Each whole unit (cheapest first) earns its own band; remainders earn band(n).
  const unidades = itens.flatMap((it, i) => Array.from({ length: inteiras[i] }, () => ({ i, ref: it.ref })));
  unidades.sort((a, b) => a.ref.cmp(b.ref) || a.i - b.i);
  const soma = itens.map(() => ZERO);
  unidades.forEach((u, k) => (soma[u.i] = soma[u.i].plus(faixa(regra.faixas, k + 1))));
  return itens.map((it, i) => {
    const q = qtd(it.quantidade);
    const resto = q.minus(inteiras[i]);
    const total = soma[i].plus(resto.gt(0) ? bn.mul(resto) : ZERO);
    const taxa = total.div(q).toDecimalPlaces(4);
    return taxa.gt(0) ? taxa.toFixed() : null;
  });
}

