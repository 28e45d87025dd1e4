// Fiscal columns of a sale line: codes and rates chosen from the sale's fiscal
// operation, the rules per NCM and the company's defaults (in that precedence),
// then the bases and amounts, in exact decimal arithmetic.
import { CEM, Dec, ZERO, arred, dec, decOuNulo, texto, type Numero } from './decimais';

type Obj = Record<string, unknown>;

/** Row of `coi` (the sale's fiscal operation). */
export interface OperacaoFiscal {
  operacao?: unknown;
  destino_operacao?: unknown;
  aplicar_coi?: unknown;
  cfop?: unknown;
  csosn?: unknown;
  cst_icms?: unknown;
  cst_pis?: unknown;
  cst_cofins?: unknown;
  cst_ipi?: unknown;
  aliq_icms?: unknown;
  aliq_pis?: unknown;
  aliq_cofins?: unknown;
  aliq_ipi?: unknown;
  /** JSON with `SN` / `RN` overrides. */
  dados?: unknown;
}

/** Active, single rule of `regra_ncm`. */
export interface RegraNcm {
  id: number;
  ncm: unknown;
  regra: unknown;
}

/** Active row of `excecao_imposto_federal`. */
export interface ExcecaoFederal {
  ncm: unknown;
  classificacao: unknown;
}

/** The company's `parametros_fiscal` row. */
export interface PadroesFiscais {
  csosn?: unknown;
  cst_pis?: unknown;
  cst_cofins?: unknown;
  cst_icms?: unknown;
  cst_ipi?: unknown;
  aliq_pis?: unknown;
  aliq_cofins?: unknown;
  aliq_ipi?: unknown;
  aliq_icms?: unknown;
  cfop_estadual?: unknown;
  cfop_interestadual?: unknown;
}

export interface FontesFiscais {
  operacao: OperacaoFiscal | null;
  regras: RegraNcm[];
  excecoes: ExcecaoFederal[];
  padroes: PadroesFiscais | null;
  /** Issuer's tax regime (`regime_id`); 1 and 2 are Simples Nacional. */
  regimeId: number | null;
}

export interface EntradaImposto {
  quantidade: Numero;
  valor_unitario: Numero;
  valor_final: Numero;
  sub_desconto: Numero;
  sub_frete?: Numero;
  sub_outros?: Numero;
  ncm?: string | null;
  origem_mercadoria?: string | number | null;
  cest?: string | null;
  /** The company's markup cost of the product; 0 when none. */
  custo_unitario?: Numero;
}

/** Fiscal columns of the line, as decimal texts. Columns no step set are absent. */
export type SaidaImposto = Record<string, string | boolean | null>;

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

function booleano(v: unknown): boolean {
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return v !== 0;
  return typeof v === 'string' && ['1', 'true', 't', 'yes', 'y', 's', 'sim'].includes(v.trim().toLowerCase());
}

const textoDe = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());

/** A code counts when not blank and not "origem" (which leaves it to the other sources). */
function codigo(v: unknown): string | null {
  const t = textoDe(v);
  return t === '' || t.toLowerCase() === 'origem' ? null : t;
}

/** A rate counts when it reads as a number. */
function taxa(v: unknown): string | null {
  const d = decOuNulo(typeof v === 'number' || typeof v === 'string' ? v : null);
  return d ? texto(d) : null;
}

const primeiro = <T>(f: (v: unknown) => T | null, ...vs: unknown[]): T | null => {
  for (const v of vs) {
    const r = f(v);
    if (r !== null) return r;
  }
  return null;
};

const ultimosDois = (v: string | null) => (v === null ? null : v.slice(-2));
const codigoOuVazio = (v: unknown) => (textoDe(v) === '' ? null : textoDe(v));

export const ehSimplesNacional = (regimeId: number | null | undefined) => regimeId === 1 || regimeId === 2;

const ALIQ_ICMS_EXTRAS = ['aliq_redicms', 'aliq_mva', 'aliq_redicmsst', 'aliq_icmsufdest'] as const;

/** Codes and rates of the line from the three sources. */
export function codigosFiscais(fontes: FontesFiscais, ncm: string | null | undefined): SaidaImposto {
  const s: SaidaImposto = {};
  const op = fontes.operacao;
  const simples = ehSimplesNacional(fontes.regimeId);
  const operacao = textoDe(op?.operacao).toLowerCase() || 'venda';
  const venda = operacao === 'venda';
  const interestadual = textoDe(op?.destino_operacao).toLowerCase() === 'interestadual';
  const aplicarCoi = !!op && booleano(op.aplicar_coi);
  const ov: Obj = (aplicarCoi && objeto(objeto(op!.dados)?.[simples ? 'SN' : 'RN'])) || {};
  const ncmLinha = textoDe(ncm);
  const regra = venda && ncmLinha !== ''
    ? [...fontes.regras].sort((a, b) => a.id - b.id).filter((r) => textoDe(r.ncm) === ncmLinha).map((r) => objeto(r.regra) ?? {}).at(-1) ?? null
    : null;
  const excecao = venda && ncmLinha !== ''
    ? [...fontes.excecoes].sort((a, b) => textoDe(a.ncm).localeCompare(textoDe(b.ncm))).find((e) => textoDe(e.ncm) === ncmLinha) ?? null
    : null;
  const pd = fontes.padroes;

  // 1. ICMS and CFOP
  if (aplicarCoi) {
    if (simples) {
      s.cst_icms = null;
      const c = primeiro(codigo, ov.csosn, op!.csosn);
      if (c !== null) s.csosn = c;
    } else {
      s.csosn = null;
      const c = primeiro(codigo, ov.cst_icms, op!.cst_icms);
      if (c !== null) s.cst_icms = ultimosDois(c);
    }
    if (venda) {
      s.aliq_icms = '0';
      for (const k of ALIQ_ICMS_EXTRAS) s[k] = '0';
    }
    const aliq = primeiro(taxa, ov.aliq_icms, op!.aliq_icms);
    if (aliq !== null) s.aliq_icms = aliq;
    for (const k of ALIQ_ICMS_EXTRAS) {
      const t = taxa(ov[k]);
      if (t !== null) s[k] = t;
    }
    const cfop = primeiro(codigo, ov.cfop, op!.cfop);
    if (cfop !== null) s.cfop = cfop;
    s.defaultvalue = false;
  } else if (regra) {
    s.cst_icms = ultimosDois(codigoOuVazio(regra.icms_cst));
    s.csosn = codigoOuVazio(regra.csosn);
    s.aliq_icms = taxa(regra.icms_aliq);
    s.aliq_redicms = taxa(regra.icms_reducao);
    s.cfop = codigoOuVazio(interestadual ? regra.cfop_externo : regra.cfop_interno);
    s.aliq_mva = taxa(regra.icms_st_mva);
    s.aliq_redicmsst = taxa(regra.icms_st_icms_reducao);
    s.aliq_icmsufdest = taxa(regra.icms_st_icms_uf_destino);
    s.defaultvalue = false;
  } else if (pd) {
    if (simples) {
      s.cst_icms = null;
      s.csosn = codigoOuVazio(pd.csosn);
      s.aliq_icms = '0';
    } else {
      s.csosn = null;
      s.cst_icms = ultimosDois(codigoOuVazio(pd.cst_icms));
      s.aliq_icms = taxa(pd.aliq_icms);
    }
    for (const k of ALIQ_ICMS_EXTRAS) s[k] = '0';
    s.cfop = codigoOuVazio(interestadual ? pd.cfop_interestadual : pd.cfop_estadual);
    s.defaultvalue = true;
  }

  // 2. PIS and COFINS
  if (aplicarCoi) {
    let atribuiu = false;
    for (const t of ['pis', 'cofins'] as const) {
      const c = primeiro(codigo, ov[`cst_${t}`], op![`cst_${t}`]);
      if (c === null) continue;
      s[`cst_${t}`] = c;
      const a = primeiro(taxa, ov[`aliq_${t}`], op![`aliq_${t}`]);
      if (a !== null) s[`aliq_${t}`] = a;
      atribuiu = true;
    }
    if (atribuiu) s.defaultvalue = false;
  } else if (excecao) {
    const cl = objeto(excecao.classificacao) ?? {};
    const pis = objeto(cl.pis) ?? {};
    const cofins = objeto(cl.cofins) ?? {};
    s.cst_pis = codigoOuVazio(pis.cst);
    s.aliq_pis = taxa(pis.aliquota);
    s.cst_cofins = codigoOuVazio(cofins.cst);
    s.aliq_cofins = taxa(cofins.aliquota);
    s.defaultvalue = false;
  } else if (pd) {
    s.cst_pis = codigoOuVazio(pd.cst_pis);
    s.aliq_pis = taxa(pd.aliq_pis);
    s.cst_cofins = codigoOuVazio(pd.cst_cofins);
    s.aliq_cofins = taxa(pd.aliq_cofins);
    s.defaultvalue = true;
  }
  if (simples) {
    s.aliq_pis = '0';
    s.aliq_cofins = '0';
  }

  // 3. IPI
  if (aplicarCoi) {
    const c = primeiro(codigo, ov.cst_ipi, op!.cst_ipi);
    if (c !== null) {
      s.cst_ipi = c;
      const a = primeiro(taxa, ov.aliq_ipi, op!.aliq_ipi);
      if (a !== null) s.aliq_ipi = a;
    }
  } else if (regra) {
    s.aliq_ipi = taxa(regra.ipi_aliquota);
    s.cst_ipi = codigoOuVazio(regra.ipi_cst);
  } else if (pd) {
    s.aliq_ipi = taxa(pd.aliq_ipi);
    s.cst_ipi = codigoOuVazio(pd.cst_ipi);
  }
  return s;
}

const r = (v: Numero, casas: number) => arred(v, casas);

/** rate × base ÷ 100 to `casas` places; 0 when either is 0. */
function pct(base: Dec, aliquota: Numero, casas: number): Dec {
  const a = dec(aliquota);
  if (base.isZero() || a.isZero()) return ZERO;
  return r(a.mul(base).div(CEM), casas);
}

/** part ÷ base × 100 to `casas` places; 0 when either is 0. */
function razao(base: Dec, parte: Dec, casas: number): Dec {
  if (base.isZero() || parte.isZero()) return ZERO;
  return r(parte.div(base).mul(CEM), casas);
}

const valor = (s: SaidaImposto, k: string): Numero => {
  const v = s[k];
  return typeof v === 'string' ? v : null;
};

/** Amounts of the line given its codes and rates. Never fails: missing values count as zero. */
export function valoresFiscais(entrada: EntradaImposto, codigos: SaidaImposto): SaidaImposto {
  const s: SaidaImposto = { ...codigos };
  const q0 = dec(entrada.quantidade);
  const q = q0.isZero() ? new Dec(1) : q0;
  const u = r(entrada.valor_unitario, 7);
  const d = r(entrada.sub_desconto, 2);
  let vf: Dec;
  if (d.gt(0)) {
    const f = r(entrada.valor_final, 7);
    vf = f.gt(0) && f.lt(u) && r(q.mul(u.minus(f)), 2).eq(d) ? f : r(u.minus(r(d.div(q), 7)), 7);
    s.aliq_desconto = texto(razao(u, r(u.minus(vf), 7), 7));
    s.sub_desconto = texto(d);
  } else {
    vf = u;
    s.aliq_desconto = '0';
    s.sub_desconto = '0';
  }
  s.valor_final = texto(vf);

  const subTotal = r(u.mul(q), 2);
  const vlProdutos = r(subTotal.minus(dec(s.sub_desconto as string)), 2);
  const custo = r(entrada.custo_unitario, 7);
  const vlCusto = r(q.mul(custo), 2);
  const frete = r(entrada.sub_frete, 2);
  const outros = r(entrada.sub_outros, 2);
  Object.assign(s, {
    sub_total: texto(subTotal),
    vl_produtos: texto(vlProdutos),
    custo_unitario: texto(custo),
    vl_custo: texto(vlCusto),
    lucro: texto(r(vlProdutos.minus(vlCusto), 2)),
    sub_frete: texto(frete),
    sub_outros: texto(outros),
    aliq_frete: texto(razao(vlProdutos, frete, 2)),
    aliq_outras_despesas: texto(razao(vlProdutos, outros, 2)),
    sub_is: '0',
    ncm: entrada.ncm ?? null,
    origem_mercadoria: entrada.origem_mercadoria === null || entrada.origem_mercadoria === undefined ? null : String(entrada.origem_mercadoria),
    cest: entrada.cest ?? null,
  });

  const extras = (b: Dec) => b.plus(frete.gt(0) ? frete : ZERO).plus(outros.gt(0) ? outros : ZERO);

  // ICMS
  let bcIcms = ZERO;
  let vlIcms = ZERO;
  const aliqIcms = valor(s, 'aliq_icms');
  if (r(aliqIcms, 2).gt(0)) {
    let base = extras(vlProdutos);
    const red = valor(s, 'aliq_redicms');
    const diferimento = s.cst_icms === '51';
    if (dec(red).gt(0) && !diferimento) base = base.minus(pct(base, red, 2));
    bcIcms = r(base, 2);
    vlIcms = diferimento ? pct(bcIcms.minus(pct(bcIcms, red, 2)), aliqIcms, 2) : pct(bcIcms, aliqIcms, 2);
  }
  s.bc_icms = texto(bcIcms);
  s.vl_icms = texto(vlIcms);

  // IPI
  let bcIpi = ZERO;
  let vlIpi = ZERO;
  if (dec(valor(s, 'aliq_ipi')).gt(0)) {
    bcIpi = r(vlProdutos, 2);
    vlIpi = pct(bcIpi, valor(s, 'aliq_ipi'), 2);
  }
  s.bc_ipi = texto(bcIpi);
  s.vl_ipi = texto(vlIpi);

  // ICMS ST
  let bcSt = ZERO;
  let vlSt = ZERO;
  if (dec(valor(s, 'aliq_mva')).gt(0)) {
    let base = extras(vlProdutos.plus(vlIpi.gt(0) ? vlIpi : ZERO));
    const redSt = valor(s, 'aliq_redicmsst');
    if (dec(redSt).gt(0)) base = base.minus(pct(base, redSt, 2));
    base = base.plus(pct(base, valor(s, 'aliq_mva'), 2));
    bcSt = base;
    vlSt = pct(base, valor(s, 'aliq_icmsufdest'), 2).minus(vlIcms);
  }
  s.bc_icms_st = texto(bcSt);
  s.vl_icms_st = texto(vlSt);

  // PIS and COFINS, with ICMS taken out of the base
  let base = r(vlProdutos, 2).plus(r(frete, 2)).plus(r(outros, 2)).minus(r(vlIcms, 2));
  base = r(base.lt(0) ? ZERO : base, 2);
  for (const t of ['pis', 'cofins'] as const) {
    const a = valor(s, `aliq_${t}`);
    const tem = dec(a).gt(0);
    s[`bc_${t}`] = texto(tem ? base : ZERO);
    s[`vl_${t}`] = texto(tem ? pct(base, a, 2) : ZERO);
  }
  return s;
}

export interface CalculoImpostos {
  fontes: FontesFiscais;
  calcular(entrada: EntradaImposto): SaidaImposto;
}

/** Context for one line change: the sources read once, a function per line. */
export function prepararImpostos(fontes: FontesFiscais): CalculoImpostos {
  return { fontes, calcular: (entrada) => valoresFiscais(entrada, codigosFiscais(fontes, entrada.ncm)) };
}
