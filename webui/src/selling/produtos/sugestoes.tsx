// Suggestions under the counter's code field: description-like text, 200 ms after
// the last keystroke, at most 8 rows; arrows move, Enter takes, Escape closes.
import { useEffect, useRef, useState } from 'react';
import { Paper, Stack, Text, UnstyledButton } from '@mantine/core';
import { MULTIPLICADOR_SUGESTAO, pareceDescricao } from './leituraCodigo';
import type { LinhaDePesquisa } from './pesquisa';

export const ESPERA_SUGESTOES_MS = 200;

/** Splits "2 x camisa" into the multiplier's quantity and the description. */
export function textoDaSugestao(entrada: string): { quantidade: string; texto: string } {
  const m = MULTIPLICADOR_SUGESTAO.exec(entrada.trim());
  return m && m[2].trim() ? { quantidade: m[1].replace(',', '.'), texto: m[2].trim() } : { quantidade: '1', texto: entrada.trim() };
}

export function useSugestoes(entrada: string, buscar: (texto: string) => Promise<LinhaDePesquisa[]>) {
  const [itens, setItens] = useState<LinhaDePesquisa[]>([]);
  const [destaque, setDestaque] = useState(0);
  const [aberta, setAberta] = useState(false);
  const pedido = useRef(0);

  useEffect(() => {
    const { texto } = textoDaSugestao(entrada);
    if (!pareceDescricao(texto)) {
      setItens([]);
      setAberta(false);
      return;
    }
    const meu = ++pedido.current;
    const timer = setTimeout(() => {
      buscar(texto)
        .then((r) => {
          if (meu !== pedido.current) return;
          setItens(r);
          setDestaque(0);
          setAberta(r.length > 0);
        })
        .catch(() => undefined);
    }, ESPERA_SUGESTOES_MS);
    return () => clearTimeout(timer);
  }, [entrada, buscar]);

  return {
    itens,
    destaque,
    aberta,
    mover: (passo: 1 | -1) => setDestaque((d) => Math.min(itens.length - 1, Math.max(0, d + passo))),
    fechar: () => setAberta(false),
    escolhida: (): LinhaDePesquisa | null => (aberta ? (itens[destaque] ?? null) : null),
  };
}

export function ListaDeSugestoes({ itens, destaque, onEscolher }: { itens: LinhaDePesquisa[]; destaque: number; onEscolher: (l: LinhaDePesquisa) => void }) {
  return (
    <Paper shadow="md" withBorder p={4} style={{ position: 'absolute', zIndex: 20, width: '100%' }}>
      <Stack gap={2}>
        {itens.map((l, i) => (
          <UnstyledButton
            key={`${l.id}-${l.grade_id ?? 0}`}
            onMouseDown={(e) => {
              e.preventDefault();
              onEscolher(l);
            }}
            px="xs"
            py={4}
            style={{ borderRadius: 4, background: i === destaque ? 'var(--mantine-color-blue-light)' : undefined }}
          >
            <Text size="sm" truncate>
              {l.descricao}
              {l.grade_item1 || l.grade_item2 ? ` · ${[l.grade_item1, l.grade_item2].filter(Boolean).join(' · ')}` : ''}
            </Text>
            <Text size="xs" c="dimmed">
              #{l.id}
              {l.referencia ? ` · ${l.referencia}` : ''} · {l.saldo_gerencial ?? '—'}
            </Text>
          </UnstyledButton>
        ))}
      </Stack>
    </Paper>
  );
}
