// Instalment plans: which crediário terms a sale may use, the options of a term and
// of the card, due dates, the even split in cents and the edits an operator may make.
import { CEM, Dec, ZERO, dec, decOuNulo, r2, texto, type Numero } from './decimais';
import { formatarTotal, CONFIG_MOEDA_PADRAO, type ConfigMoeda } from './numeros';
import { MEIOS_CREDIARIO, type ParcelaCrediario, type Problema } from './pagamentos';

export interface OpcaoDeParcelas {
  parcela: number;
  /** Percent of the financed amount that must be paid at once. */
  entradaMinima: string;
  parcelaMinima: string;
  acrescimo: string;
  /** Percent ceiling of the operator discount; 0 = no discount; null = no ceiling. */
  tetoDesconto: number | null;
  valorMinimo: string;
}

export interface PrazoCrediario {
  id: number;
  descricao: string;
  prioridade: number;
  tipoVencimento: 'intervalos' | 'dias';
  intervalos: number[];
  dias: number[];
  prazoMinimoDias: number;
  meios: number[];
  opcoes: OpcaoDeParcelas[];
}

type Obj = Record<string, unknown>;

export function jsonDe(v: unknown): unknown {
  if (typeof v !== 'string') return v;
  try {
    return JSON.parse(v);
  } catch {
    return undefined;
  }
}
const objeto = (v: unknown): Obj => {
  const o = jsonDe(v);
  return o && typeof o === 'object' && !Array.isArray(o) ? (o as Obj) : {};
};
const lista = (v: unknown): unknown[] => {
  const o = jsonDe(v);
  return Array.isArray(o) ? o : [];
};
const inteiro = (v: unknown): number | null => {
  if (v === null || v === undefined || v === '' || typeof v === 'boolean') return null;
  const n = Number(v);
  return Number.isInteger(n) ? n : null;
};
const textoNum = (v: unknown, padrao = '0'): string => {
  const d = decOuNulo(typeof v === 'number' || typeof v === 'string' ? v : null);
  return d ? texto(d) : padrao;
};
const verdade = (v: unknown, padrao: boolean) =>
  v === undefined || v === null ? padrao : v === true || v === 1 || v === '1' || (typeof v === 'string' && v.toLowerCase() === 'true');

/** Options of a `desdobramento` list: one per count ≥ 1 (the first kept), sorted. */
export function lerOpcoes(v: unknown): OpcaoDeParcelas[] {
  const vistas = new Map<number, OpcaoDeParcelas>();
  for (const item of lista(v)) {
    const o = objeto(item);
    const n = inteiro(o.parcela);
    if (n === null || n < 1 || vistas.has(n)) continue;
    const teto = decOuNulo(typeof o.teto_desconto === 'number' || typeof o.teto_desconto === 'string' ? o.teto_desconto : null);
    vistas.set(n, {
      parcela: n,
      entradaMinima: textoNum(o.entrada_minima),
      parcelaMinima: textoNum(o.parcela_minima),
      acrescimo: textoNum(o.acrescimo),
      tetoDesconto: teto ? teto.toNumber() : null,
      valorMinimo: textoNum(o.valor_minimo),
    });
  }
  return [...vistas.values()].sort((a, b) => a.parcela - b.parcela);
}

/** Active means among a term's `meio_pagamentos` (numbers or {id, ativo}). */
export function meiosAtivos(v: unknown): number[] {
  const saida: number[] = [];
  for (const m of lista(v)) {
    if (typeof m === 'number' || typeof m === 'string') {
      const n = inteiro(m);
      if (n !== null && !saida.includes(n)) saida.push(n);
    } else {
      const o = objeto(m);
      const n = inteiro(o.id ?? o.meio_pagamento_id);
      if (n !== null && verdade(o.ativo, true) && !saida.includes(n)) saida.push(n);
    }
  }
  return saida;
}

/**
 * A `prazo_pagamento` row as a crediário term, or null when it may not be offered:
 * `dados` version 2 of kind "crediario", not suspended, a valid due-date rule, an active
 * crediário means and at least one option.
 */
export function lerPrazoCrediario(linha: Obj): PrazoCrediario | null {
  const d = objeto(linha.dados);
  const id = inteiro(linha.id);
  if (id === null || inteiro(d.versao) !== 2 || String(d.tipo_forma ?? '').trim() !== 'crediario') return null;
  if (verdade(d.suspenso ?? linha.suspenso, false)) return null;
  const tipo = String(d.tipo_vencimento ?? linha.tipo_vencimento ?? '').trim();
  let intervalos: number[] = [];
  let dias: number[] = [];
  let prazoMinimoDias = 0;
  if (tipo === 'intervalos') {
    const brutos = lista(d.intervalos ?? linha.intervalos);
    intervalos = brutos.map(inteiro).filter((n): n is number => n !== null && n >= 0);
    if (intervalos.length === 0 || intervalos.length !== brutos.length) return null;
  } else {
    dias = [...new Set(lista(d.dias_vencimento ?? linha.dias_vencimento).map(inteiro))]
      .filter((n): n is number => n !== null && n >= 1 && n <= 31)
      .sort((a, b) => a - b);
    if (dias.length === 0) return null;
    const pm = inteiro(d.prazo_minimo_dias ?? linha.prazo_minimo_dias);
    if (pm !== null && pm < 0) return null;
    prazoMinimoDias = pm ?? 0;
  }
  const meios = meiosAtivos(d.meio_pagamentos ?? linha.meio_pagamentos).filter((m) => (MEIOS_CREDIARIO as readonly number[]).includes(m));
  if (meios.length === 0) return null;
  const opcoes = lerOpcoes(d.desdobramento ?? linha.desdobramento);
  if (opcoes.length === 0) return null;
  return {
    id,
    descricao: String(linha.descricao ?? '').trim(),
    prioridade: Number(linha.prioridade ?? 0) || 0,
    tipoVencimento: tipo === 'intervalos' ? 'intervalos' : 'dias',
    intervalos,
    dias,
    prazoMinimoDias,
    meios,
    opcoes,
  };
}

/** Terms ordered as offered: priority descending, then description. */
export function ordenarPrazos(prazos: PrazoCrediario[]): PrazoCrediario[] {
  return [...prazos].sort((a, b) => b.prioridade - a.prioridade || a.descricao.localeCompare(b.descricao, 'pt-BR'));
}

// --- options ------------------------------------------------------------------------

export interface OpcaoDoCartao {
  parcela: number;
  valorParcela: string;
  tetoDesconto: number | null;
}

/** Card instalment options: those of the cash term whose minimum is at most the total. */
export function opcoesDoCartao(opcoes: OpcaoDeParcelas[], total: Numero): OpcaoDoCartao[] {
  const t = dec(total);
  return opcoes
    .filter((o) => dec(o.valorMinimo).lte(t))
    .map((o) => ({ parcela: o.parcela, valorParcela: texto(r2(t.div(o.parcela))), tetoDesconto: o.tetoDesconto }));
}

export interface OpcaoAvaliada {
  parcela: number;
  valorParcela: string;
  entradaMinima: string;
  tetoDesconto: number | null;
  /** Why the option cannot be chosen, when it cannot. */
  impedimento: Problema | null;
}

/** floor(cents ÷ n) ÷ 100. */
export function parcelaAproximada(valor: Numero, n: number): string {
  const centavos = dec(valor).mul(CEM).toDecimalPlaces(0, Dec.ROUND_HALF_UP);
  return texto(centavos.div(n).floor().div(CEM));
}

/** The options of a term for an amount financed, each with what stops it. */
export function avaliarOpcoes(
  prazo: PrazoCrediario,
  financiado: Numero,
  ctx: { maxParcelasCliente: number | null; percentualDesconto: Numero; moeda?: ConfigMoeda },
): OpcaoAvaliada[] {
  const moeda = ctx.moeda ?? CONFIG_MOEDA_PADRAO;
  const a = dec(financiado);
  const pct = dec(ctx.percentualDesconto);
  const ofertadas = prazo.tipoVencimento === 'intervalos' ? prazo.opcoes.filter((o) => o.parcela <= prazo.intervalos.length) : prazo.opcoes;
  return ofertadas.map((o) => {
    const valorParcela = parcelaAproximada(a, o.parcela);
    let impedimento: Problema | null = null;
    if (ctx.maxParcelasCliente !== null && o.parcela > ctx.maxParcelasCliente)
      impedimento = {
        chave: 'fechamento.crediario.acimaDoLimite',
        mensagem: '{{opcao}}x está acima do limite deste cliente: ele parcela em até {{n}}x.',
        valores: { opcao: o.parcela, n: ctx.maxParcelasCliente },
      };
    else if (dec(valorParcela).lt(dec(o.parcelaMinima)))
      impedimento = {
        chave: 'fechamento.crediario.abaixoDoMinimo',
        mensagem: '{{opcao}}x fica em {{valor}} por parcela — abaixo do mínimo de {{minimo}}.',
        valores: { opcao: o.parcela, valor: formatarTotal(valorParcela, moeda), minimo: formatarTotal(o.parcelaMinima, moeda) },
      };
    else if (o.tetoDesconto === 0 && pct.gt(0))
      impedimento = {
        chave: 'fechamento.crediario.semDesconto',
        mensagem: '{{opcao}}x não aceita desconto — retire o desconto da venda ou escolha outra opção.',
        valores: { opcao: o.parcela },
      };
    else if (o.tetoDesconto !== null && pct.gt(o.tetoDesconto))
      impedimento = {
        chave: 'fechamento.crediario.descontoAcima',
        mensagem: '{{opcao}}x aceita até {{teto}}% de desconto, e a venda tem {{desconto}}% — reduza o desconto ou escolha outra opção.',
        valores: { opcao: o.parcela, teto: String(o.tetoDesconto).replace('.', ','), desconto: texto(pct).replace('.', ',') },
      };
    return {
      parcela: o.parcela,
      valorParcela,
      entradaMinima: texto(r2(a.mul(dec(o.entradaMinima)).div(CEM))),
      tetoDesconto: o.tetoDesconto,
      impedimento,
    };
  });
}

// --- due dates ----------------------------------------------------------------------

const dois = (n: number) => String(n).padStart(2, '0');
const iso = (a: number, m: number, d: number) => `${a}-${dois(m)}-${dois(d)}`;
const ultimoDia = (a: number, m: number) => new Date(Date.UTC(a, m, 0)).getUTCDate();

function partes(dia: string): [number, number, number] {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dia);
  if (!m) throw new Error(`data inválida: ${dia}`);
  return [Number(m[1]), Number(m[2]), Number(m[3])];
}

export function somarDias(dia: string, n: number): string {
  const [a, m, d] = partes(dia);
  const x = new Date(Date.UTC(a, m - 1, d + n));
  return iso(x.getUTCFullYear(), x.getUTCMonth() + 1, x.getUTCDate());
}

/** Day D of month m (1-based) of year a, clamped to the month's last day. */
function noDia(a: number, m: number, d: number): string {
  const ano = a + Math.floor((m - 1) / 12);
  const mes = ((m - 1) % 12 + 12) % 12 + 1;
  return iso(ano, mes, Math.min(d, ultimoDia(ano, mes)));
}

/** The due day of a fixed-days term: the customer's file day when offered, else the only day. */
export function diaDeVencimento(prazo: PrazoCrediario, diaDaFicha: number | null): { dia: number | null; origem: 'ficha' | 'unico' | 'escolher' } {
  if (diaDaFicha !== null && prazo.dias.includes(diaDaFicha)) return { dia: diaDaFicha, origem: 'ficha' };
  if (prazo.dias.length === 1) return { dia: prazo.dias[0], origem: 'unico' };
  return { dia: null, origem: 'escolher' };
}

/**
 * Due dates of n instalments. Fixed days: the first date on day D (clamped) not before
 * today + minimum days, then month by month. Intervals: today + interval k.
 */
export function vencimentos(prazo: PrazoCrediario, hoje: string, n: number, dia?: number | null): string[] {
  if (prazo.tipoVencimento === 'intervalos') return prazo.intervalos.slice(0, n).map((k) => somarDias(hoje, k));
  if (!dia) return [];
  const minimo = somarDias(hoje, prazo.prazoMinimoDias);
  const [a, m] = partes(minimo);
  let mes = m;
  while (noDia(a, mes, dia) < minimo) mes++;
  return Array.from({ length: n }, (_, k) => noDia(a, mes + k, dia));
}

// --- values -------------------------------------------------------------------------

/** Cents split evenly; the remainder cents go one each to the last instalments. */
export function dividirEmParcelas(valor: Numero, n: number): string[] {
  if (n < 1) return [];
  const centavos = dec(valor).mul(CEM).toDecimalPlaces(0, Dec.ROUND_HALF_UP);
  const base = centavos.div(n).floor();
  const resto = centavos.minus(base.mul(n)).toNumber();
  return Array.from({ length: n }, (_, i) => texto((i >= n - resto ? base.plus(1) : base).div(CEM)));
}

export function montarParcelas(valor: Numero, datas: string[]): ParcelaCrediario[] {
  const valores = dividirEmParcelas(valor, datas.length);
  return datas.map((vencimento, i) => ({ parcela: i + 1, vencimento, valor: valores[i] }));
}

/** Changes instalment k's value; the last one absorbs the difference. */
export function editarValorDaParcela(parcelas: ParcelaCrediario[], indice: number, novo: Numero, financiado: Numero): ParcelaCrediario[] {
  const v = decOuNulo(novo);
  if (!v || v.lt(0)) throw new ErroDeParcela('fechamento.crediario.valorInvalido', 'Informe um valor válido para a parcela.');
  const saida = parcelas.map((p, i) => (i === indice ? { ...p, valor: texto(r2(v)) } : { ...p }));
  const ultima = saida.length - 1;
  if (indice === ultima) return saida;
  const outras = saida.slice(0, ultima).reduce((s, p) => s.plus(dec(p.valor)), ZERO);
  const resto = dec(financiado).minus(outras);
  if (resto.lt(0)) throw new ErroDeParcela('fechamento.crediario.passaDoFinanciado', 'A parcela não pode passar do valor financiado.');
  saida[ultima] = { ...saida[ultima], valor: texto(r2(resto)) };
  return saida;
}

export function editarVencimentoDaParcela(parcelas: ParcelaCrediario[], indice: number, data: string, hoje: string): ParcelaCrediario[] {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(data)) throw new ErroDeParcela('fechamento.crediario.dataInvalida', 'Informe a data (dd/mm/aaaa).');
  if (data < hoje) throw new ErroDeParcela('fechamento.crediario.vencimentoAntesDeHoje', 'O vencimento não pode ser antes de hoje.');
  return parcelas.map((p, i) => (i === indice ? { ...p, vencimento: data } : p));
}

export class ErroDeParcela extends Error {
  constructor(
    readonly chave: string,
    mensagem: string,
    readonly valores: Record<string, string | number> = {},
  ) {
    super(mensagem);
    this.name = 'ErroDeParcela';
  }
}

/** What is wrong with an instalment list, or null ("As parcelas fecham …" is then shown). */
export function problemaDasParcelas(parcelas: ParcelaCrediario[], financiado: Numero, parcelaMinima: Numero, moeda: ConfigMoeda = CONFIG_MOEDA_PADRAO): Problema | null {
  const minimo = dec(parcelaMinima);
  if (parcelas.some((p) => dec(p.valor).lt(minimo) || !dec(p.valor).gt(0)))
    return { chave: 'fechamento.crediario.parcelaMinima', mensagem: 'Cada parcela precisa ser de ao menos {{minimo}}.', valores: { minimo: formatarTotal(minimo, moeda) } };
  const soma = parcelas.reduce((s, p) => s.plus(dec(p.valor)), ZERO);
  if (!soma.eq(dec(financiado)))
    return { chave: 'fechamento.crediario.naoSomam', mensagem: 'As parcelas não somam {{total}}.', valores: { total: formatarTotal(financiado, moeda) } };
  return null;
}

/** Largest instalment count of a list of options (0 when none). */
export function maiorOpcao(opcoes: Array<{ parcela: number }>): number {
  return opcoes.reduce((m, o) => Math.max(m, o.parcela), 0);
}
