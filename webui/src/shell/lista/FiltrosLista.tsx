// One filter control of the list: text (reloads after a pause and on Enter), select
// (at once; "false" drawn in red), multi-select (values joined by ","), or the
// screen's own control.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { MultiSelect, Select, TextInput } from '@mantine/core';
import type { FiltroLista } from './tipos';

export const PAUSA_DIGITACAO_MS = 600;

export interface PropsFiltro {
  filtro: FiltroLista;
  valor: string;
  /** `imediato` asks for a reload now; otherwise the value is only kept. */
  onValor: (v: string, imediato: boolean) => void;
  desabilitado?: boolean;
  /** ArrowDown in a text filter moves to the grid. */
  onDescer?: () => void;
  /** Changes are applied by the caller (advanced panel): no timers. */
  semRecarga?: boolean;
  refInput?: (el: HTMLInputElement | null) => void;
}

export function Filtro({ filtro, valor, onValor, desabilitado, onDescer, semRecarga, refInput }: PropsFiltro) {
  const [texto, setTexto] = useState(valor);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => setTexto(valor), [valor]);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const largura = filtro.width ? { width: filtro.width } : { minWidth: 160 };
  const comum = {
    label: filtro.label,
    placeholder: filtro.placeholder,
    disabled: desabilitado,
    size: 'xs' as const,
    style: largura,
    'data-filtro': filtro.key,
  };

  if (filtro.type === 'text') {
    const teclas = (e: KeyboardEvent<HTMLInputElement>) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        if (timer.current) clearTimeout(timer.current);
        onValor(texto, !semRecarga);
      } else if (e.key === 'ArrowDown' && onDescer) {
        e.preventDefault();
        onDescer();
      }
    };
    return (
      <TextInput
        {...comum}
        ref={refInput}
        value={texto}
        onKeyDown={teclas}
        onChange={(e) => {
          const v = e.currentTarget.value;
          setTexto(v);
          if (timer.current) clearTimeout(timer.current);
          if (semRecarga) {
            onValor(v, false);
            return;
          }
          timer.current = setTimeout(() => onValor(v, true), PAUSA_DIGITACAO_MS);
        }}
      />
    );
  }

  if (filtro.type === 'select') {
    const falso = valor === 'false';
    return (
      <Select
        {...comum}
        ref={refInput}
        data={filtro.options ?? []}
        value={valor || null}
        allowDeselect={false}
        onChange={(v) => onValor(v ?? '', !semRecarga)}
        comboboxProps={{ withinPortal: true }}
        styles={falso ? { input: { color: 'var(--mantine-color-red-7)', borderColor: 'var(--mantine-color-red-5)', fontWeight: 600 } } : undefined}
        data-falso={falso || undefined}
      />
    );
  }

  if (filtro.type === 'multiselect') {
    const escolhidos = valor ? valor.split(',').filter(Boolean) : [];
    return (
      <MultiSelect
        {...comum}
        ref={refInput}
        data={filtro.options ?? []}
        value={escolhidos}
        onChange={(v) => onValor(v.join(','), !semRecarga)}
        comboboxProps={{ withinPortal: true }}
        clearable
      />
    );
  }

  return <>{filtro.render?.(valor, (v) => onValor(v, !semRecarga), !!desabilitado)}</>;
}
