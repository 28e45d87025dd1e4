// Number display bound to the money settings in force (re-renders when they change).
import { useMemo } from 'react';
import {
  formatarEmMoedaOperacao,
  formatarPercentual,
  formatarQuantidade,
  formatarTotal,
  formatarUnitario,
  type ConfigMoeda,
  type MoedaOperacao,
  type ValorNumerico,
} from '../../domain/numeros';
import { useConfigMoeda } from './configMoeda';

export interface Numeros {
  config: ConfigMoeda;
  total(v: ValorNumerico, simbolo?: boolean): string;
  unitario(v: ValorNumerico, simbolo?: boolean): string;
  quantidade(v: ValorNumerico): string;
  percentual(v: ValorNumerico): string;
  /** A company amount shown in an operation currency (converted by its rate). */
  emMoeda(v: ValorNumerico, moeda: MoedaOperacao, simbolo?: boolean): string;
}

export function useNumeros(): Numeros {
  const config = useConfigMoeda();
  return useMemo(
    () => ({
      config,
      total: (v, s = true) => formatarTotal(v, config, s),
      unitario: (v, s = true) => formatarUnitario(v, config, s),
      quantidade: (v) => formatarQuantidade(v),
      percentual: (v) => formatarPercentual(v),
      emMoeda: (v, m, s = true) => formatarEmMoedaOperacao(v, m, s),
    }),
    [config],
  );
}
