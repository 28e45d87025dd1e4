// Number fields: totals, unit prices, quantities, percentages and exchange rates.
// Without focus they show the formatted value; focused, the plain value selected;
// every change and the blur hand out the parsed decimal text (null when unreadable).
import { forwardRef, useEffect, useState, type FocusEvent } from 'react';
import { Text, TextInput, type TextInputProps } from '@mantine/core';
import {
  casasUnitario,
  filtrarDigitacao,
  formatarNumero,
  interpretarNumeroDigitado,
  MAX_CASAS_QUANTIDADE,
  MAX_CASAS_UNITARIO,
  textoDeEdicao,
  type ConfigMoeda,
  type ValorNumerico,
} from '../../domain/numeros';
import { useConfigMoeda } from './configMoeda';

export type TipoCampoNumero = 'total' | 'unitario' | 'quantidade' | 'percentual' | 'cambio';

export interface CasasDoCampo {
  min: number;
  max: number;
  simbolo: boolean;
  sufixo?: string;
}

/** Places, symbol and suffix of each member of the family. */
export function casasDoCampo(tipo: TipoCampoNumero, config: ConfigMoeda): CasasDoCampo {
  switch (tipo) {
    case 'total':
      return { min: config.casasTotal, max: config.casasTotal, simbolo: true };
    case 'unitario':
      return { ...casasUnitario(config), simbolo: true };
    case 'quantidade':
      return { min: 0, max: MAX_CASAS_QUANTIDADE, simbolo: false };
    case 'percentual':
      return { min: 2, max: 2, simbolo: false, sufixo: '%' };
    case 'cambio':
      return { min: 0, max: MAX_CASAS_UNITARIO, simbolo: false };
  }
}

export interface PropsCampoNumero extends Omit<TextInputProps, 'value' | 'onChange' | 'defaultValue' | 'type'> {
  tipo: TipoCampoNumero;
  value: ValorNumerico;
  /** Receives the plain decimal text ("1234.5"), or null for no value. */
  onChange?: (valor: string | null) => void;
  /** Another currency symbol (operation currency); empty hides it. */
  simbolo?: string;
  /** Overrides the places (an operation currency with its own precision). */
  casas?: { min: number; max: number };
}

export const CampoNumero = forwardRef<HTMLInputElement, PropsCampoNumero>(function CampoNumero(
  { tipo, value, onChange, simbolo, casas, onFocus, onBlur, leftSection, rightSection, ...resto },
  ref,
) {
  const config = useConfigMoeda();
  const base = casasDoCampo(tipo, config);
  const min = casas?.min ?? base.min;
  const max = casas?.max ?? base.max;
  const [focado, setFocado] = useState(false);
  const [texto, setTexto] = useState('');

  // A new value from outside while focused replaces the text only when it means another number.
  useEffect(() => {
    if (!focado) return;
    const atual = interpretarNumeroDigitado(texto);
    const externo = value === null || value === undefined || value === '' ? null : interpretarNumeroDigitado(textoDeEdicao(value, 20));
    if (atual !== externo) setTexto(textoDeEdicao(value, max));
  }, [value]);

  const exibido = focado ? texto : formatarNumero(value, min, max);
  const simboloTexto = base.simbolo ? (simbolo ?? config.simbolo).trim() : '';

  const aoFocar = (e: FocusEvent<HTMLInputElement>) => {
    const t = textoDeEdicao(value, max);
    setTexto(t);
    setFocado(true);
    const alvo = e.currentTarget;
    // Select after React has put the plain text in.
    requestAnimationFrame(() => {
      if (document.activeElement === alvo) alvo.select();
    });
    onFocus?.(e);
  };

  const aoSair = (e: FocusEvent<HTMLInputElement>) => {
    setFocado(false);
    onChange?.(interpretarNumeroDigitado(texto));
    onBlur?.(e);
  };

  return (
    <TextInput
      {...resto}
      ref={ref}
      inputMode="decimal"
      autoComplete="off"
      value={exibido}
      data-campo-numero={tipo}
      onFocus={aoFocar}
      onBlur={aoSair}
      onChange={(e) => {
        const t = filtrarDigitacao(e.currentTarget.value, max);
        setTexto(t);
        onChange?.(interpretarNumeroDigitado(t));
      }}
      leftSection={leftSection ?? (simboloTexto ? <Text size="sm" c="dimmed">{simboloTexto}</Text> : undefined)}
      leftSectionWidth={simboloTexto && !leftSection ? Math.max(28, simboloTexto.length * 9 + 12) : undefined}
      rightSection={rightSection ?? (base.sufixo ? <Text size="sm" c="dimmed">{base.sufixo}</Text> : undefined)}
      styles={{ input: { textAlign: 'right' } }}
    />
  );
});

type PropsMembro = Omit<PropsCampoNumero, 'tipo'>;

export const CampoTotal = forwardRef<HTMLInputElement, PropsMembro>((p, ref) => <CampoNumero ref={ref} tipo="total" {...p} />);
export const CampoUnitario = forwardRef<HTMLInputElement, PropsMembro>((p, ref) => <CampoNumero ref={ref} tipo="unitario" {...p} />);
export const CampoQuantidade = forwardRef<HTMLInputElement, PropsMembro>((p, ref) => (
  <CampoNumero ref={ref} tipo="quantidade" {...p} />
));
export const CampoPercentual = forwardRef<HTMLInputElement, PropsMembro>((p, ref) => (
  <CampoNumero ref={ref} tipo="percentual" {...p} />
));
export const CampoCambio = forwardRef<HTMLInputElement, PropsMembro>((p, ref) => <CampoNumero ref={ref} tipo="cambio" {...p} />);
