// Chooser shown when a code matches several rows (variations of a product, or
// several products): sorted by size, arrows move, Enter chooses.
import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { Group, Image, Modal, Stack, Text, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { ordenarVariacoes } from './leituraCodigo';

export interface CandidatoDeEscolha {
  produto_id: number;
  grade_id: number | null;
  descricao: string;
  grade?: string | null;
  grade_item1?: string | null;
  grade_item2?: string | null;
  saldo?: string | null;
}

export interface PropsEscolhaDeVariacao<T extends CandidatoDeEscolha> {
  aberto: boolean;
  candidatos: T[];
  onEscolher: (c: T) => void;
  onFechar: () => void;
  /** The lookup passes "Qual variação?"; other callers keep the default texts. */
  titulo?: string;
  descricao?: string;
  /** First picture of a product (data URL), when the caller has one. */
  imagem?: (produtoId: number) => Promise<string | null>;
}

function Miniatura({ produtoId, imagem }: { produtoId: number; imagem?: (id: number) => Promise<string | null> }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let vivo = true;
    imagem?.(produtoId)
      .then((s) => vivo && setSrc(s))
      .catch(() => undefined);
    return () => {
      vivo = false;
    };
  }, [produtoId, imagem]);
  return <Image src={src} w={40} h={40} radius="sm" fit="contain" fallbackSrc="data:image/gif;base64,R0lGODlhAQABAAAAACw=" />;
}

export function EscolhaDeVariacao<T extends CandidatoDeEscolha>({ aberto, candidatos, onEscolher, onFechar, titulo, descricao, imagem }: PropsEscolhaDeVariacao<T>) {
  const { t } = useTranslation();
  const ordenados = useMemo(() => ordenarVariacoes(candidatos), [candidatos]);
  const [foco, setFoco] = useState(0);
  useEffect(() => setFoco(0), [candidatos]);

  const tecla = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const passo = e.key === 'ArrowDown' ? 1 : -1;
      setFoco((f) => Math.min(ordenados.length - 1, Math.max(0, f + passo)));
    } else if (e.key === 'Enter' && ordenados[foco]) {
      e.preventDefault();
      onEscolher(ordenados[foco]);
    }
  };

  return (
    <Modal opened={aberto} onClose={onFechar} title={titulo ?? t('produto.escolha.titulo')} size="lg" centered>
      <Stack gap="xs" onKeyDown={tecla} tabIndex={0} data-autofocus>
        <Text size="sm" c="dimmed">
          {descricao ?? t('produto.escolha.descricao')}
        </Text>
        {ordenados.map((c, i) => {
          const semSaldo = c.saldo !== null && c.saldo !== undefined && Number(c.saldo) <= 0;
          return (
            <UnstyledButton
              key={`${c.produto_id}-${c.grade_id ?? 0}`}
              onClick={() => onEscolher(c)}
              onMouseEnter={() => setFoco(i)}
              p="xs"
              style={{ borderRadius: 6, background: i === foco ? 'var(--mantine-color-blue-light)' : undefined }}
              data-selecionado={i === foco || undefined}
            >
              <Group wrap="nowrap" gap="sm">
                <Miniatura produtoId={c.produto_id} imagem={imagem} />
                <Stack gap={0} style={{ flex: 1 }}>
                  <Text size="sm" fw={500}>
                    {c.produto_id} · {c.descricao}
                  </Text>
                  <Text size="xs" c="dimmed">
                    {t('produto.escolha.variacao')}: {c.grade ?? ([c.grade_item1, c.grade_item2].filter(Boolean).join(' · ') || '—')}
                  </Text>
                </Stack>
                {c.saldo !== undefined && (
                  <Text size="sm" c={semSaldo ? 'red' : undefined} fw={semSaldo ? 700 : undefined}>
                    {t('produto.escolha.saldo')}: {c.saldo ?? '—'}
                  </Text>
                )}
              </Group>
            </UnstyledButton>
          );
        })}
      </Stack>
    </Modal>
  );
}
