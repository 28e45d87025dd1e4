// A numbered list of choices driven by the keyboard: the number of an option picks it,
// ↑ ↓ move, Enter picks the focused one. Used by the TEF steps, the client's menus and
// the TEF Menu.
import { useEffect, useRef } from 'react';
import { Button, Stack, Text } from '@mantine/core';

export type Escolha = { rotulo: string; valor: string; desabilitada?: boolean };

export function ListaDeEscolha({
  titulo,
  opcoes,
  aoEscolher,
  dica,
  testid,
}: {
  titulo?: string;
  opcoes: Escolha[];
  aoEscolher: (valor: string) => void;
  dica?: string;
  testid?: string;
}) {
  const caixa = useRef<HTMLDivElement>(null);
  const botoes = () => [...(caixa.current?.querySelectorAll<HTMLButtonElement>('button[data-escolha]') ?? [])];

  // each new list takes the focus on its first option
  const chave = opcoes.map((o) => o.valor).join('|');
  useEffect(() => {
    botoes()[0]?.focus();
  }, [chave]);

  const teclar = (e: React.KeyboardEvent) => {
    const lista = botoes();
    const atual = lista.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      const prox = e.key === 'ArrowDown' ? Math.min(lista.length - 1, atual + 1) : Math.max(0, atual - 1);
      lista[prox]?.focus();
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (/^[1-9]$/.test(e.key) && !e.ctrlKey && !e.altKey) {
      const o = opcoes[Number(e.key) - 1];
      if (o && !o.desabilitada) aoEscolher(o.valor);
      e.preventDefault();
      e.stopPropagation();
    }
  };

  return (
    <Stack gap={4} ref={caixa} onKeyDown={teclar} data-testid={testid}>
      {titulo && (
        <Text fw={600} data-testid="tef-titulo-escolha">
          {titulo}
        </Text>
      )}
      {opcoes.map((o, i) => (
        <Button
          key={o.valor}
          data-escolha
          variant="light"
          justify="flex-start"
          disabled={o.desabilitada}
          onClick={() => aoEscolher(o.valor)}
          data-autofocus={i === 0 ? true : undefined}
          data-testid={`escolha-${i + 1}`}
        >
          {i + 1}. {o.rotulo}
        </Button>
      ))}
      {dica && (
        <Text size="xs" c="dimmed">
          {dica}
        </Text>
      )}
    </Stack>
  );
}
