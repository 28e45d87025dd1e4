// What a register should hold at closing, from what this terminal saw it take in: the
// opening, the sales' liquidations (change taken off the cash; card and PIX that went
// through TEF kept apart, the acquirer settles them) and the withdrawals and deposits.
import { arred, dec, ZERO, type Numero } from './decimais';
import { conferir, dinheiroEsperado, type Conferencia } from './caixa';

/** One amount the register took in or gave out, as the terminal recorded it. */
export interface LancamentoDoCaixa {
  origem: 'venda' | 'recebimento' | 'sangria' | 'suprimento';
  /** Liquidation kind for sales and receipts ("efetivo", "troco", "pix", "credito"…); empty for movements. */
  forma: string;
  valor: Numero;
  tef?: boolean;
}

export const FORMAS_DO_RESUMO = ['credito', 'debito', 'pix', 'cheque', 'vale'] as const;
export type FormaDoResumo = (typeof FORMAS_DO_RESUMO)[number];

export interface EsperadoDoCaixa {
  dinheiro: { abertura: string; vendas: string; recebimentos: string; suprimentos: string; sangrias: string; esperado: string };
  formas: Record<FormaDoResumo, { esperado: string; tef: string }>;
  tef: { credito: string; debito: string; pix: string; outros: string; total: string };
}

const GRUPO: Record<string, FormaDoResumo | 'dinheiro' | 'troco'> = {
  efetivo: 'dinheiro',
  dinheiro: 'dinheiro',
  troco: 'troco',
  credito: 'credito',
  debito: 'debito',
  pix: 'pix',
  cheque: 'cheque',
  vale: 'vale',
};

const dois = (v: ReturnType<typeof dec>) => arred(v, 2).toFixed(2);

export function esperadoDoCaixa(abertura: Numero, lancamentos: readonly LancamentoDoCaixa[]): EsperadoDoCaixa {
  let vendas = ZERO;
  let recebimentos = ZERO;
  let suprimentos = ZERO;
  let sangrias = ZERO;
  const formas = Object.fromEntries(FORMAS_DO_RESUMO.map((f) => [f, ZERO])) as Record<FormaDoResumo, ReturnType<typeof dec>>;
  const tef = { credito: ZERO, debito: ZERO, pix: ZERO, outros: ZERO };
  for (const l of lancamentos) {
    const v = dec(l.valor);
    if (l.origem === 'sangria') sangrias = sangrias.plus(v.abs());
    else if (l.origem === 'suprimento') suprimentos = suprimentos.plus(v.abs());
    else {
      const g = GRUPO[l.forma.trim().toLowerCase()];
      if (!g) continue;
      // change goes out of the drawer whatever sign it was written with
      const dinheiro = g === 'dinheiro' ? v : g === 'troco' ? v.abs().neg() : null;
      if (dinheiro) {
        if (l.origem === 'venda') vendas = vendas.plus(dinheiro);
        else recebimentos = recebimentos.plus(dinheiro);
      } else if (l.tef && (g === 'credito' || g === 'debito' || g === 'pix')) tef[g] = tef[g].plus(v);
      else if (l.tef) tef.outros = tef.outros.plus(v);
      else formas[g as FormaDoResumo] = formas[g as FormaDoResumo].plus(v);
    }
  }
  const ab = dec(abertura);
  return {
    dinheiro: {
      abertura: dois(ab),
      vendas: dois(vendas),
      recebimentos: dois(recebimentos),
      suprimentos: dois(suprimentos),
      sangrias: dois(sangrias),
      esperado: dinheiroEsperado({ abertura: ab, vendas, recebimentos, suprimentos, sangrias }),
    },
    formas: Object.fromEntries(
      FORMAS_DO_RESUMO.map((f) => [f, { esperado: dois(formas[f]), tef: dois(f in tef ? tef[f as keyof typeof tef] : ZERO) }]),
    ) as EsperadoDoCaixa['formas'],
    tef: {
      credito: dois(tef.credito),
      debito: dois(tef.debito),
      pix: dois(tef.pix),
      outros: dois(tef.outros),
      total: dois(tef.credito.plus(tef.debito).plus(tef.pix).plus(tef.outros)),
    },
  };
}

/** Expected against counted for the cash and each form. */
export function conferencia(e: EsperadoDoCaixa, contado: { dinheiro: Numero } & Record<FormaDoResumo, Numero>): Record<'dinheiro' | FormaDoResumo, Conferencia> {
  return {
    dinheiro: conferir(e.dinheiro.esperado, contado.dinheiro),
    ...(Object.fromEntries(FORMAS_DO_RESUMO.map((f) => [f, conferir(e.formas[f].esperado, contado[f])])) as Record<FormaDoResumo, Conferencia>),
  };
}
