// The thermal papers of the receivables payment: the customer's open titles and the
// payment receipt, built from the shared receipt pieces for any line width.
import { dec, decOuNulo } from '../../domain/decimais';
import { centro, espaco, faixa, par, separador, type Bloco, type BlocoImagem, type DocumentoImpresso } from '../../domain/escpos';
import { formatarNumero, formatarTotal } from '../../domain/numeros';
import type { TituloAberto } from '../../domain/recebimento';
import { t } from '../../i18n';
import { assinatura, blocoTitulo, cabecalhoEmpresa, dataBr, formatarCpfCnpj, parPessoa, rodape, type EmpresaRecibo } from '../recibos';
import type { RegistroDePagamento } from './servico';

export interface ContextoDoRecibo {
  colunas: number;
  empresa: EmpresaRecibo | null;
  logo?: BlocoImagem | null;
}

// --- open titles -------------------------------------------------------------------------

export interface ColunasDasPendencias {
  documento: number;
  vencimento: number;
  atraso: number;
  /** 0 = no value column. */
  valor: number;
  aPagar: number;
}

/** Column widths for a line width: the value column only when the document keeps 10 characters. */
export function colunasDasPendencias(w: number): ColunasDasPendencias {
  if (w - 36 >= 10) return { documento: w - 36, vencimento: 8, atraso: 6, valor: 9, aPagar: 9 };
  return { documento: Math.max(6, w - 26), vencimento: 8, atraso: 6, valor: 0, aPagar: 9 };
}

const cortar = (s: string, n: number) => [...s].slice(0, n).join('');
const esq = (s: string, n: number) => cortar(s, n).padEnd(n);
const dir = (s: string, n: number) => {
  const c = [...s];
  return (c.length > n ? c.slice(c.length - n).join('') : s).padStart(n);
};
const numero = (v: unknown) => formatarNumero(String(v ?? '0'), 2);
const positivo = (v: unknown) => !!decOuNulo(String(v ?? '0'))?.gt(0);

/** "2026-11-10" → "10/11/26". */
export function dataCurta(v: string | null | undefined): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(v ?? ''));
  return m ? `${m[3]}/${m[2]}/${m[1].slice(2)}` : '';
}

function linhaDeColunas(c: ColunasDasPendencias, cel: { documento: string; vencimento: string; atraso: string; valor: string; aPagar: string }): string {
  const partes = [esq(cel.documento, c.documento), dir(cel.vencimento, c.vencimento), dir(cel.atraso, c.atraso)];
  if (c.valor > 0) partes.push(dir(cel.valor, c.valor));
  partes.push(dir(cel.aPagar, c.aPagar));
  return partes.join(' ');
}

/** The fine, interest and discount cells of a title, 14 characters each, as many per line as fit. */
export function linhasDeEncargos(ti: Pick<TituloAberto, 'valor_multa' | 'valor_juros' | 'valor_desconto'>, w: number): string[] {
  const celulas = [
    positivo(ti.valor_multa) ? `multa ${numero(ti.valor_multa)}` : '',
    positivo(ti.valor_juros) ? `juros ${numero(ti.valor_juros)}` : '',
    positivo(ti.valor_desconto) ? `desc ${numero(ti.valor_desconto)}` : '',
  ];
  if (celulas.every((c) => !c)) return [];
  const porLinha = Math.max(1, Math.floor((w - 2) / 14));
  const recuo = ' '.repeat(Math.max(0, w - 2 - 14 * porLinha));
  const linhas: string[] = [];
  for (let i = 0; i < celulas.length; i += porLinha) {
    const grupo = celulas.slice(i, i + porLinha);
    if (grupo.every((c) => !c)) continue;
    linhas.push((recuo + grupo.map((c) => dir(c, 14)).join('')).trimEnd());
  }
  return linhas;
}

export interface DadosDasPendencias {
  cliente: { id: number; pessoa_id: number; nome: string; cpf_cnpj: string | null };
  titulos: TituloAberto[];
  hoje: string;
}

export function cupomPendencias(d: DadosDasPendencias, ctx: ContextoDoRecibo): DocumentoImpresso {
  const w = ctx.colunas;
  const c = colunasDasPendencias(w);
  const soma = (f: (x: TituloAberto) => string) => d.titulos.reduce((s, x) => s.plus(decOuNulo(f(x)) ?? 0), dec(0));
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(ctx.empresa, w, ctx.logo),
    ...blocoTitulo(t('recebimento.recibo.pendencias')),
    par(t('recebimento.recibo.posicaoEm'), dataBr(d.hoje)),
    parPessoa(t('recibo.rotulo.cliente'), { codigo: d.cliente.pessoa_id, nome: d.cliente.nome }, w, true),
  ];
  if (d.cliente.cpf_cnpj?.trim()) blocos.push(par(t('recibo.rotulo.cpfCnpj'), formatarCpfCnpj(d.cliente.cpf_cnpj)));
  blocos.push(faixa(t('recebimento.recibo.titulosEmAberto')));
  blocos.push({
    tipo: 'linha',
    texto: linhaDeColunas(c, {
      documento: t('recebimento.recibo.colDocumento'),
      vencimento: t('recebimento.recibo.colVencimento'),
      atraso: t('recebimento.recibo.colAtraso'),
      valor: t('recebimento.recibo.colValor'),
      aPagar: t('recebimento.recibo.colAPagar'),
    }),
  });
  blocos.push(separador('─'));
  for (const ti of d.titulos) {
    blocos.push({
      tipo: 'linha',
      texto: linhaDeColunas(c, {
        documento: ti.documento?.trim() || String(ti.financeiro_id),
        vencimento: dataCurta(ti.vencimento),
        atraso: ti.dias_atraso > 0 ? `${ti.dias_atraso}d` : '',
        valor: numero(ti.valor),
        aPagar: numero(ti.valor_pagar),
      }),
    });
    for (const l of linhasDeEncargos(ti, w)) blocos.push({ tipo: 'linha', texto: l });
  }
  blocos.push(separador('─'));
  blocos.push(par(t('recebimento.recibo.nTitulos'), String(d.titulos.length)));
  blocos.push(par(t('recebimento.recibo.valorSemEncargos'), formatarTotal(soma((x) => x.valor).toFixed(2))));
  for (const [chave, f] of [
    ['multa', (x: TituloAberto) => x.valor_multa],
    ['juros', (x: TituloAberto) => x.valor_juros],
    ['desconto', (x: TituloAberto) => x.valor_desconto],
  ] as const) {
    const v = soma(f);
    if (v.gt(0)) blocos.push(par(t(`recebimento.recibo.${chave}`), formatarTotal(v.toFixed(2))));
  }
  blocos.push(separador('═'));
  blocos.push(par(t('recebimento.recibo.totalAPagar'), formatarTotal(soma((x) => x.valor_pagar).toFixed(2)), 'grande'));
  blocos.push(...rodape());
  return { titulo: `pendências ${d.cliente.pessoa_id}`, blocos };
}

// --- payment receipt ---------------------------------------------------------------------

const LIQUIDACAO: Record<string, string> = {
  efetivo: 'Dinheiro',
  pix: 'PIX',
  credito: 'Cartão Crédito',
  debito: 'Cartão Débito',
  vale: 'Vale-crédito',
  cheque: 'Cheque',
};

const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());

export function comprovantePagamento(r: RegistroDePagamento, ctx: ContextoDoRecibo): DocumentoImpresso {
  const w = ctx.colunas;
  const blocos: Bloco[] = [...cabecalhoEmpresa(ctx.empresa, w, ctx.logo), ...blocoTitulo(t('recebimento.recibo.comprovante'))];
  blocos.push(centro(t('recebimento.recibo.protocolo', { id: r.id }), true), separador('─'));
  const pares: Array<[string, string]> = [
    ['dataPagamento', dataBr(txt(r.data_pagamento) || null)],
    ['compensacao', dataBr(txt(r.data_compensacao) || null)],
    ['conta', txt(r.conta)],
    ['unidade', txt(r.unidade)],
    ['operador', txt(r.operador)],
    ['sessaoCaixa', r.caixa_id ? `#${r.caixa_id}` : ''],
  ];
  for (const [k, v] of pares) if (v) blocos.push(par(t(`recebimento.recibo.${k}`), v));
  blocos.push(separador('─'));
  blocos.push(par(t('recebimento.recibo.pessoa'), txt(r.pessoa?.nome), true));
  if (txt(r.pessoa?.cpf_cnpj)) blocos.push(par(t('recibo.rotulo.cpfCnpj'), formatarCpfCnpj(txt(r.pessoa?.cpf_cnpj)), true));
  blocos.push(separador('─'));
  const meios = [...new Set(r.liquidacoes.map((l) => txt(l.tipo_liquidacao)).filter((k) => k && k !== 'troco'))].map((k) => LIQUIDACAO[k] ?? k.toUpperCase()).join(', ');
  let valores = dec(0);
  let encargos = dec(0);
  let pendente = dec(0);
  const d = (v: unknown) => decOuNulo(txt(v) || '0') ?? dec(0);
  if (r.titulos.length > 0) {
    blocos.push({ tipo: 'texto', texto: t('recebimento.recibo.titulosLiquidados') }, espaco(1));
    for (const ti of r.titulos) {
      const parcela = ti.parcela !== null && ti.parcela !== undefined && ti.parcela_de !== null && ti.parcela_de !== undefined ? ` — ${txt(ti.parcela)}/${txt(ti.parcela_de)}` : '';
      const original = txt(ti.valor_original) ? ti.valor_original : ti.valor;
      blocos.push(par(`${txt(ti.documento) || '—'}${parcela}`, '', true));
      blocos.push(par(t('recebimento.recibo.venc', { data: dataBr(txt(ti.vencimento) || null) }), meios));
      // plain numbers: with the currency symbol the pair no longer fits 32 columns
      blocos.push(par(t('recebimento.recibo.original', { valor: numero(d(original).toFixed(2)) }), t('recebimento.recibo.pago', { valor: numero(d(ti.valor_pago).toFixed(2)) })));
      blocos.push(separador('─'));
      valores = valores.plus(d(original));
      encargos = encargos.plus(d(ti.valor_juros)).plus(d(ti.valor_multa)).plus(d(ti.valor_correcao)).minus(d(ti.valor_desconto));
      pendente = pendente.plus(d(ti.valor_pendente));
    }
    if (!encargos.isZero()) blocos.push(par(t('recebimento.recibo.jurosMulta'), formatarTotal(encargos.toFixed(2)), true));
    blocos.push(par(t('recebimento.recibo.totalAPagar'), formatarTotal(valores.plus(encargos).toFixed(2)), true));
    blocos.push(separador('─'));
  }
  blocos.push({ tipo: 'texto', texto: t('recebimento.recibo.formas') });
  let pago = dec(0);
  for (const l of r.liquidacoes) {
    const rotulo = txt(l.complemento) || txt(l.tipo_liquidacao) || t('recebimento.recibo.pagamento');
    blocos.push(par(rotulo, formatarTotal(d(l.valor).toFixed(2))));
    pago = pago.plus(d(l.valor));
  }
  blocos.push(separador('═'));
  blocos.push(par(t('recebimento.recibo.totalPago'), formatarTotal(pago.toFixed(2)), true));
  if (pendente.gt(0)) blocos.push(par(t('recebimento.recibo.saldoPendente'), formatarTotal(pendente.toFixed(2)), true));
  blocos.push(...assinatura(t('recebimento.recibo.assinatura'), w), separador('─'), ...rodape());
  return { titulo: `comprovante pagamento ${r.id}`, blocos };
}
