// The finished sale's panel: the change to hand back and, when the receipt did not
// print for want of a printer, that news and the receipt as a PDF (Ctrl+E). It stays
// until the cashier's next action: any other key (which still does its work), a click
// elsewhere, or Escape.
import { useEffect, useRef } from 'react';
import { Button, CloseButton, Group, Kbd, Paper, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { criarLoja, useLoja } from '../../shell/loja';

export interface VendaConcluida {
  /** Change to hand back, when the sale had any. */
  troco: string | null;
  moeda?: Parameters<typeof formatarTotal>[1];
  /** The receipt did not print because no receipt printer is set up. */
  semImpressora: boolean;
  /** Builds and shows the receipt as a PDF. */
  verPdf?: () => Promise<unknown>;
}

export const lojaVendaConcluida = criarLoja<VendaConcluida | null>(null);

export function mostrarVendaConcluida(v: VendaConcluida): void {
  lojaVendaConcluida.definir(v.troco || v.semImpressora ? v : null);
}

const MODIFICADORES = new Set(['Control', 'Shift', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

/** Whether a key press asks for the receipt PDF. */
export const pedePdf = (e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey'>) => e.ctrlKey && !e.altKey && e.key.toLowerCase() === 'e';

export function PainelVendaConcluida() {
  const { t } = useTranslation();
  const v = useLoja(lojaVendaConcluida);
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!v) return;
    const fechar = () => lojaVendaConcluida.definir(null);
    const tecla = (e: KeyboardEvent) => {
      if (MODIFICADORES.has(e.key)) return;
      if (v.semImpressora && v.verPdf && pedePdf(e)) {
        e.preventDefault();
        e.stopPropagation();
        void v.verPdf();
        return;
      }
      if (e.key === 'Escape') e.stopPropagation();
      fechar();
    };
    const clique = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) fechar();
    };
    window.addEventListener('keydown', tecla, true);
    window.addEventListener('mousedown', clique, true);
    return () => {
      window.removeEventListener('keydown', tecla, true);
      window.removeEventListener('mousedown', clique, true);
    };
  }, [v]);

  if (!v) return null;
  return (
    <Paper
      ref={ref}
      withBorder
      shadow="lg"
      p="md"
      radius="md"
      role="status"
      data-testid="venda-concluida"
      style={{ position: 'fixed', right: 24, bottom: 56, zIndex: 300, width: 360, maxWidth: 'calc(100vw - 48px)' }}
    >
      <Group justify="space-between" align="flex-start" wrap="nowrap">
        <Text fw={700}>{t('fechamento.concluida.titulo')}</Text>
        <CloseButton size="sm" onClick={() => lojaVendaConcluida.definir(null)} aria-label={t('fechamento.concluida.fechar')} />
      </Group>
      <Stack gap="xs" mt="xs">
        {v.troco && (
          <Group justify="space-between" wrap="nowrap">
            <Text size="lg">{t('fechamento.concluida.troco')}</Text>
            <Text size="xl" fw={800} style={{ whiteSpace: 'nowrap' }} data-testid="venda-concluida-troco">
              {formatarTotal(v.troco, v.moeda)}
            </Text>
          </Group>
        )}
        {v.semImpressora && (
          <>
            <Text size="sm" c="orange.9" data-testid="venda-concluida-sem-impressora">
              {t('fechamento.concluida.semImpressora')}
            </Text>
            {v.verPdf && (
              <Button variant="light" size="xs" onClick={() => void v.verPdf?.()} rightSection={<Kbd size="xs">Ctrl+E</Kbd>} data-testid="venda-concluida-pdf">
                {t('fechamento.concluida.verPdf')}
              </Button>
            )}
          </>
        )}
        <Text size="xs" c="dimmed">
          {t('fechamento.concluida.dica')}
        </Text>
      </Stack>
    </Paper>
  );
}
