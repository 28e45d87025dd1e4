// Date-range filter: presets computed on the spot (and handed out at once, also on first
// display), "Não informada" when offered, and a custom pair of calendars.
import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type ReactNode } from 'react';
import { ActionIcon, Button, Group, Menu, Stack, Text, Tooltip } from '@mantine/core';
import { DateInput, DatesProvider } from '@mantine/dates';
import { useTranslation } from 'react-i18next';
import 'dayjs/locale/pt-br';
import 'dayjs/locale/es';
import {
  dataDeIso,
  isoLocal,
  lerDataDigitada,
  periodoDoPreset,
  periodoInvertido,
  PRESETS_PERIODO,
  presetQueCobre,
  textoDoPeriodo,
  type Periodo,
  type PresetPeriodo,
} from './datas';
import { IconeCalendario, IconeX } from './icones';

export type { Periodo, PresetPeriodo } from './datas';

/** Locale of the calendars for the language in use. */
export function localeDoCalendario(idioma: string | undefined): string {
  if (idioma?.startsWith('pt')) return 'pt-br';
  if (idioma?.startsWith('es')) return 'es';
  return 'en';
}

export interface PropsDateRangeFilter {
  label?: ReactNode;
  onChange: (p: Periodo) => void;
  presetInicial?: PresetPeriodo;
  includeNone?: boolean;
  onPresetChange?: (p: PresetPeriodo) => void;
  onClear?: () => void;
  hoje?: () => Date;
  disabled?: boolean;
  'data-testid'?: string;
}

export interface ControleDateRangeFilter {
  /** Selects a preset as if chosen by the operator (without calling the clear handler). */
  selecionar(preset: PresetPeriodo): void;
}

export const DateRangeFilter = forwardRef<ControleDateRangeFilter, PropsDateRangeFilter>(function DateRangeFilter(
  { label, onChange, presetInicial = 'este_mes', includeNone = false, onPresetChange, onClear, hoje = () => new Date(), disabled, ...resto },
  ref,
) {
  const { t, i18n } = useTranslation();
  const [preset, setPreset] = useState<PresetPeriodo>(presetInicial);
  const [periodo, setPeriodo] = useState<Periodo>(() => periodoDoPreset(presetInicial, hoje()) ?? { dataInicio: null, dataFinal: null });
  const [invertido, setInvertido] = useState(false);
  const aoMudar = useRef(onChange);
  aoMudar.current = onChange;

  const escolher = (p: PresetPeriodo, avisarPreset = true) => {
    setPreset(p);
    setInvertido(false);
    if (avisarPreset) onPresetChange?.(p);
    const r = periodoDoPreset(p, hoje());
    if (r) {
      setPeriodo(r);
      aoMudar.current(r);
    }
  };

  useImperativeHandle(ref, () => ({ selecionar: (p) => escolher(p) }));

  // The starting preset is handed out on first display.
  useEffect(() => {
    const r = periodoDoPreset(presetInicial, hoje());
    if (r) aoMudar.current(r);
  }, []);

  const mudarPersonalizado = (novo: Periodo) => {
    setPeriodo(novo);
    if (periodoInvertido(novo)) {
      setInvertido(true);
      return;
    }
    setInvertido(false);
    aoMudar.current(novo);
  };

  const opcoes: PresetPeriodo[] = [...(includeNone ? (['none'] as const) : []), ...PRESETS_PERIODO];
  const rotulo = (p: PresetPeriodo) => t(`dateRange.${p}`);
  let rotuloBotao: string;
  if (preset === 'personalizado') {
    const igual = periodo.dataInicio || periodo.dataFinal ? presetQueCobre(periodo, hoje()) : null;
    rotuloBotao = igual ? rotulo(igual) : t('dateRange.periodo');
  } else rotuloBotao = rotulo(preset);
  const faixa = preset === 'none' ? '' : textoDoPeriodo(periodo);

  return (
    <DatesProvider settings={{ locale: localeDoCalendario(i18n.language) }}>
      <Stack gap={4} data-testid={resto['data-testid']}>
        <Group gap={6} wrap="nowrap" align="flex-end">
          {label && (
            <Text size="sm" fw={500}>
              {label}
            </Text>
          )}
          <Menu position="bottom-start" withinPortal disabled={disabled}>
            <Menu.Target>
              <Button variant="default" size="xs" leftSection={<IconeCalendario />} disabled={disabled} data-preset={preset}>
                {rotuloBotao}
              </Button>
            </Menu.Target>
            <Menu.Dropdown>
              {opcoes.map((p) => (
                <Menu.Item key={p} onClick={() => escolher(p)} fw={p === preset ? 700 : undefined} data-preset-opcao={p}>
                  {rotulo(p)}
                </Menu.Item>
              ))}
            </Menu.Dropdown>
          </Menu>
          {faixa && (
            <Text size="xs" c="dimmed" data-testid="periodo-texto">
              {faixa}
            </Text>
          )}
          {preset !== 'none' && (
            <Tooltip label={t('dateRange.limpar')}>
              <ActionIcon
                variant="subtle"
                size="sm"
                aria-label={t('dateRange.limpar')}
                disabled={disabled}
                onClick={() => {
                  escolher('none');
                  onClear?.();
                }}
              >
                <IconeX tamanho={14} />
              </ActionIcon>
            </Tooltip>
          )}
        </Group>
        {preset === 'personalizado' && (
          <Group gap={6} wrap="nowrap" align="center">
            <DateInput
              size="xs"
              clearable
              placeholder={t('dateRange.inicio')}
              aria-label={t('dateRange.inicio')}
              valueFormat="DD/MM/YYYY"
              dateParser={lerDataDigitada}
              value={periodo.dataInicio ? isoLocal(periodo.dataInicio) : null}
              onChange={(v) => mudarPersonalizado({ ...periodo, dataInicio: dataDeIso(v) })}
              disabled={disabled}
            />
            <Text size="xs">{t('dateRange.ate')}</Text>
            <DateInput
              size="xs"
              clearable
              placeholder={t('dateRange.fim')}
              aria-label={t('dateRange.fim')}
              valueFormat="DD/MM/YYYY"
              dateParser={lerDataDigitada}
              value={periodo.dataFinal ? isoLocal(periodo.dataFinal) : null}
              onChange={(v) => mudarPersonalizado({ ...periodo, dataFinal: dataDeIso(v) })}
              disabled={disabled}
            />
          </Group>
        )}
        {invertido && (
          <Text size="xs" c="red" data-testid="periodo-invertido">
            {t('dateRange.invertido')}
          </Text>
        )}
      </Stack>
    </DatesProvider>
  );
});
