// The payment kinds of a closing panel (the sale's closing, the settlement of pending
// sales): a list the arrows move in and Enter (or a click) opens, its focus given back
// whenever no kind's panel is open.
import { useEffect, useState, type ReactNode, type RefObject } from 'react';
import { NavLink, Stack } from '@mantine/core';

/** Which key presses the list takes: any on the page, or only those inside its panel. */
export type AlcanceDasTeclas = 'pagina' | 'painel';

export function useListaDeOpcoes(p: {
  opcoes: string[];
  /** The list answers keys only while this holds (the panel ready, no kind open). */
  ativa: boolean;
  abrir: (op: string) => unknown;
  conteudo: RefObject<HTMLElement | null>;
  alcance: AlcanceDasTeclas;
}) {
  const [foco, setFoco] = useState(0);
  const { opcoes, ativa, abrir, conteudo, alcance } = p;
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (!ativa || e.defaultPrevented) return;
      const alvo = e.target as HTMLElement;
      if (alvo.tagName === 'INPUT' || alvo.tagName === 'TEXTAREA') return;
      if (alcance === 'painel' && !conteudo.current?.contains(alvo)) return;
      if (e.key === 'ArrowDown') setFoco((f) => Math.min(opcoes.length - 1, f + 1));
      else if (e.key === 'ArrowUp') setFoco((f) => Math.max(0, f - 1));
      // the list may have shrunk under the focus (the change-voucher kind goes with the change)
      else if (e.key === 'Enter' && alvo.tagName !== 'BUTTON') void abrir(opcoes[Math.min(foco, opcoes.length - 1)]);
      else return;
      e.preventDefault();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  });
  return { foco, setFoco };
}

export function ListaDeOpcoes(p: {
  opcoes: string[];
  foco: number;
  setFoco: (i: number) => void;
  abrir: (op: string) => unknown;
  rotulo: (op: string) => string;
  /** What stands at the right of a kind (a switch's check box). */
  marca?: (op: string) => ReactNode;
  lista: RefObject<HTMLDivElement | null>;
}) {
  return (
    <Stack gap={2} ref={p.lista} tabIndex={0} data-autofocus data-testid="lista-opcoes" style={{ outline: 'none' }}>
      {p.opcoes.map((op, i) => (
        <NavLink
          key={op}
          active={i === p.foco}
          label={p.rotulo(op)}
          onClick={() => {
            p.setFoco(i);
            void p.abrir(op);
          }}
          tabIndex={-1}
          data-testid={`opcao-${op}`}
          rightSection={p.marca?.(op)}
        />
      ))}
    </Stack>
  );
}
