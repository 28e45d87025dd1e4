// Confirmation dialog: asked from anywhere with `confirmar(...)`, shown by the host
// component mounted once at the root. "s"/"y" answer yes, "n" no, closing answers no,
// and a dialog answers once only.
import { useEffect, useRef, type ReactNode } from 'react';
import { Button, Group, Kbd, Modal, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { criarLoja, useLoja } from './loja';

export type OpcoesConfirmacao = {
  titulo: string;
  descricao?: string;
  conteudo?: ReactNode;
  textoSim?: string;
  textoNao?: string;
  destrutivo?: boolean;
};

type Pendente = OpcoesConfirmacao & { id: number; responder: (sim: boolean) => void };

const loja = criarLoja<Pendente[]>([]);
let proximoId = 1;

/** Shows a confirmation and resolves with the answer (true = yes). */
export function confirmar(opcoes: OpcoesConfirmacao): Promise<boolean> {
  return new Promise((resolve) => {
    const id = proximoId++;
    let respondido = false;
    const responder = (sim: boolean) => {
      if (respondido) return;
      respondido = true;
      loja.definir((l) => l.filter((p) => p.id !== id));
      resolve(sim);
    };
    loja.definir((l) => [...l, { ...opcoes, id, responder }]);
  });
}

function Dialogo({ p }: { p: Pendente }) {
  const { t } = useTranslation();
  const ref = useRef(p);
  ref.current = p;
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const tecla = e.key.toLowerCase();
      if (tecla === 's' || tecla === 'y') {
        e.preventDefault();
        e.stopPropagation();
        ref.current.responder(true);
      } else if (tecla === 'n') {
        e.preventDefault();
        e.stopPropagation();
        ref.current.responder(false);
      }
    };
    document.addEventListener('keydown', ouvir, true);
    return () => document.removeEventListener('keydown', ouvir, true);
  }, []);
  return (
    <Modal
      opened
      onClose={() => p.responder(false)}
      title={<Text fw={700}>{p.titulo}</Text>}
      centered
      zIndex={400}
      data-testid="confirmacao"
    >
      <Stack>
        {p.descricao && (
          <Text size="sm" style={{ whiteSpace: 'pre-line' }}>
            {p.descricao}
          </Text>
        )}
        {p.conteudo}
        <Group justify="flex-end">
          <Button variant="default" onClick={() => p.responder(false)} rightSection={<Kbd size="xs">{t('confirm.teclaNao')}</Kbd>}>
            {p.textoNao ?? t('confirm.nao')}
          </Button>
          <Button
            color={p.destrutivo ? 'red' : undefined}
            onClick={() => p.responder(true)}
            rightSection={<Kbd size="xs">{t('confirm.teclaSim')}</Kbd>}
            data-autofocus
          >
            {p.textoSim ?? t('confirm.sim')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** Mounted once at the root. Only the newest dialog listens to the keys. */
export function ConfirmacaoHost() {
  const pendentes = useLoja(loja);
  const ultimo = pendentes[pendentes.length - 1];
  return ultimo ? <Dialogo key={ultimo.id} p={ultimo} /> : null;
}
