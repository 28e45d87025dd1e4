// The PIN pad offer inside the receipt tax id dialog: shown only when the terminal's TEF
// registration is active; the customer types the CPF on the PIN pad and the digits go
// back to the dialog, which validates them like typed ones. Closing the dialog while
// the customer types cancels the collection.
import { useEffect, useRef, useState } from 'react';
import { Button, Group, Loader, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { clienteTef, mensagemTef, situacaoDoTerminal } from './sessao';

type Estado = { tipo: 'oculto' } | { tipo: 'pronto' } | { tipo: 'esperando' } | { tipo: 'falhou'; motivo: string };

export function CpfNoPinpad({ aoTrazer }: { aoTrazer: (digitos: string) => void }) {
  const { t } = useTranslation();
  const [estado, setEstado] = useState<Estado>({ tipo: 'oculto' });
  const cancelar = useRef(false);
  const vivo = useRef(true);

  useEffect(() => {
    vivo.current = true;
    void situacaoDoTerminal().then(
      (s) => vivo.current && s.tipo === 'ativo' && setEstado({ tipo: 'pronto' }),
      () => undefined,
    );
    return () => {
      vivo.current = false;
      cancelar.current = true;
    };
  }, []);

  const pedir = async () => {
    cancelar.current = false;
    setEstado({ tipo: 'esperando' });
    try {
      const cpf = await clienteTef.pedirNoPinpad('cpf', { deveCancelar: () => cancelar.current });
      if (!vivo.current) return;
      setEstado({ tipo: 'pronto' });
      aoTrazer(cpf);
    } catch (e) {
      if (vivo.current) setEstado({ tipo: 'falhou', motivo: mensagemTef(e) });
    }
  };

  if (estado.tipo === 'oculto') return null;
  if (estado.tipo === 'esperando')
    return (
      <Group justify="space-between" data-testid="cpf-pinpad-esperando">
        <Group gap="xs">
          <Loader size="xs" />
          <Text size="sm">{t('venda.cpf.pinpad.digitando')}</Text>
        </Group>
        <Button size="compact-sm" variant="subtle" color="red" onClick={() => void (cancelar.current = true)} data-testid="cpf-pinpad-cancelar">
          {t('venda.cpf.pinpad.cancelar')}
        </Button>
      </Group>
    );
  return (
    <Group justify="space-between" wrap="nowrap" align="center">
      {estado.tipo === 'falhou' ? (
        <Text size="sm" c="orange" data-testid="cpf-pinpad-falhou">
          {t('venda.cpf.pinpad.falhou', { motivo: estado.motivo })}
        </Text>
      ) : (
        <span />
      )}
      <Button size="compact-sm" variant="light" onClick={() => void pedir()} data-testid="cpf-pinpad">
        {t('venda.cpf.pinpad.noPinpad')}
      </Button>
    </Group>
  );
}
