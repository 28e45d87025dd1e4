// Date field typed as dd/mm/aaaa, handing out ISO dates (empty text for none). Future
// dates and years before 1850 are refused at once when only the past is allowed; an
// incomplete text is marked once the field loses the focus.
import { forwardRef, useEffect, useRef, useState } from 'react';
import { Text, TextInput, type TextInputProps } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { avaliarData, exibirDataIso, idadeEmAnos, mascararData } from './datas';

export interface PropsCampoData extends Omit<TextInputProps, 'value' | 'onChange' | 'defaultValue'> {
  /** ISO `YYYY-MM-DD`, or "" for none. */
  value: string;
  onChange: (iso: string) => void;
  mostrarIdade?: boolean;
  somentePassado?: boolean;
  /** The clock (tests and screens that work on another day). */
  hoje?: () => Date;
}

export const CampoData = forwardRef<HTMLInputElement, PropsCampoData>(function CampoData(
  { value, onChange, mostrarIdade = false, somentePassado = true, hoje = () => new Date(), onBlur, onFocus, error, rightSection, ...resto },
  ref,
) {
  const { t } = useTranslation();
  const [texto, setTexto] = useState(() => exibirDataIso(value));
  const [saiu, setSaiu] = useState(false);
  const entregue = useRef(value ?? '');

  // A value from outside replaces the text only when it is not the one handed out last.
  useEffect(() => {
    const v = value ?? '';
    if (v !== entregue.current) {
      entregue.current = v;
      setTexto(exibirDataIso(v));
      setSaiu(false);
    }
  }, [value]);

  const av = avaliarData(texto, somentePassado, hoje());
  let mensagem: string | undefined;
  if (av.recusa === 'futuro') mensagem = t('campoData.futuro');
  else if (av.recusa === 'ano') mensagem = t('campoData.anoInvalido');
  else if (av.incompleta && saiu) mensagem = t('campoData.incompleta');

  const idade = mostrarIdade && av.iso ? idadeEmAnos(av.iso, hoje()) : null;

  return (
    <TextInput
      {...resto}
      ref={ref}
      value={texto}
      inputMode="numeric"
      autoComplete="off"
      placeholder={resto.placeholder ?? t('campoData.placeholder')}
      maxLength={10}
      error={error ?? mensagem}
      rightSection={
        rightSection ??
        (idade !== null ? (
          <Text size="xs" c="dimmed" data-testid="campo-data-idade">
            {t('campoData.idade', { count: idade })}
          </Text>
        ) : undefined)
      }
      rightSectionWidth={idade !== null && !rightSection ? 72 : undefined}
      onChange={(e) => {
        const novo = mascararData(e.currentTarget.value);
        setTexto(novo);
        setSaiu(false);
        const iso = avaliarData(novo, somentePassado, hoje()).iso;
        if (iso !== entregue.current) {
          entregue.current = iso;
          onChange(iso);
        }
      }}
      onFocus={(e) => onFocus?.(e)}
      onBlur={(e) => {
        setSaiu(true);
        onBlur?.(e);
      }}
    />
  );
});
