// Reason dialog: a required "Motivo" (with dictation and rewriting), an optional check
// of the screen, and a confirm button (also Ctrl+Enter) disabled while the reason is
// blank or refused. Used by the list screen to inactivate and offered to other screens.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Alert, Button, Group, Modal, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { TextoInteligente } from '../campos/TextoInteligente';

export interface OpcoesMotivo {
  titulo: ReactNode;
  descricao?: ReactNode;
  /** A warning of the screen shown under the description. */
  aviso?: ReactNode;
  rotuloConfirmar: string;
  /** Answers a message when the reason is not acceptable. */
  validar?: (motivo: string) => string | null | undefined;
  cor?: string;
}

export interface PropsDialogoMotivo extends OpcoesMotivo {
  aberto: boolean;
  onFechar: () => void;
  /**
   * Receives the trimmed reason. The dialog stays busy while the promise runs; it
   * closes when it resolves to anything but `false`.
   */
  onConfirmar: (motivo: string) => unknown;
}

export function DialogoMotivo({ aberto, onFechar, onConfirmar, titulo, descricao, aviso, rotuloConfirmar, validar, cor = 'red' }: PropsDialogoMotivo) {
  const { t } = useTranslation();
  const [motivo, setMotivo] = useState('');
  const [ocupadoTexto, setOcupadoTexto] = useState(false);
  const [confirmando, setConfirmando] = useState(false);

  useEffect(() => {
    if (aberto) {
      setMotivo('');
      setConfirmando(false);
    }
  }, [aberto]);

  const limpo = motivo.trim();
  const mensagem = limpo && validar ? validar(limpo) : null;
  const pode = !!limpo && !mensagem && !ocupadoTexto && !confirmando;

  const confirmar = async () => {
    if (!pode) return;
    setConfirmando(true);
    try {
      const r = await onConfirmar(limpo);
      if (r !== false) onFechar();
    } finally {
      setConfirmando(false);
    }
  };
  const ref = useRef(confirmar);
  ref.current = confirmar;

  return (
    <Modal opened={aberto} onClose={() => !confirmando && onFechar()} title={titulo} size="lg" centered data-testid="dialogo-motivo">
      <Stack
        gap="sm"
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            void ref.current();
          }
        }}
      >
        {descricao && <Text size="sm">{descricao}</Text>}
        {aviso && (
          <Alert color="yellow" variant="light">
            {aviso}
          </Alert>
        )}
        <TextoInteligente
          label={t('common.motivo.motivo')}
          withAsterisk
          value={motivo}
          onChange={setMotivo}
          placeholder={t('common.motivo.motivoPlaceholder')}
          onOcupado={setOcupadoTexto}
          error={mensagem || undefined}
          data-autofocus
          data-testid="motivo-texto"
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={onFechar} disabled={confirmando}>
            {t('common.motivo.cancelar')}
          </Button>
          <Button color={cor} onClick={() => void confirmar()} disabled={!pode} loading={confirmando} data-testid="motivo-confirmar">
            {rotuloConfirmar}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/**
 * For screens: `pedirMotivo(opções)` opens the dialog and answers the trimmed reason,
 * or null when it is closed; render `dialogo` somewhere in the screen.
 */
export function usePedirMotivo() {
  const [pedido, setPedido] = useState<(OpcoesMotivo & { responder: (m: string | null) => void }) | null>(null);
  const pedirMotivo = useCallback(
    (opcoes: OpcoesMotivo) =>
      new Promise<string | null>((resolve) => {
        setPedido((anterior) => {
          anterior?.responder(null);
          let respondido = false;
          return {
            ...opcoes,
            responder: (m) => {
              if (respondido) return;
              respondido = true;
              resolve(m);
            },
          };
        });
      }),
    [],
  );
  const dialogo = pedido ? (
    <DialogoMotivo
      {...pedido}
      aberto
      onConfirmar={(m) => pedido.responder(m)}
      onFechar={() => {
        pedido.responder(null);
        setPedido(null);
      }}
    />
  ) : null;
  return { pedirMotivo, dialogo };
}
