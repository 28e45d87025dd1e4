// What replaces a screen that failed to render or load, and the unknown route.
import { useEffect } from 'react';
import { Button, Center, Group, Stack, Text, Title } from '@mantine/core';
import { Link, useNavigate, useRouter, type ErrorComponentProps } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { logUi } from '../log';

export function ErroDeTela({ error, reset }: ErrorComponentProps) {
  const { t } = useTranslation();
  const router = useRouter();
  const navegar = useNavigate();
  useEffect(() => {
    const e = error instanceof Error ? `${error.message}\n${error.stack ?? ''}` : error;
    void logUi.general('ErrorBoundary', e);
  }, [error]);
  return (
    <Center h="100vh" data-testid="erro-de-tela">
      <Stack align="center" maw={520}>
        <Title order={2}>{t('app.erroTela.titulo')}</Title>
        <Text c="dimmed" ta="center">
          {t('app.erroTela.texto')}
        </Text>
        <Group>
          <Button
            onClick={() => {
              void router.invalidate();
              reset();
            }}
          >
            {t('app.erroTela.tentarNovamente')}
          </Button>
          <Button variant="default" onClick={() => void navegar({ to: '/' }).then(() => reset())}>
            {t('app.erroTela.voltarInicio')}
          </Button>
        </Group>
      </Stack>
    </Center>
  );
}

export function NaoEncontrada() {
  const { t } = useTranslation();
  return (
    <Center h="100vh" data-testid="nao-encontrada">
      <Stack align="center">
        <Title order={1}>{t('app.naoEncontrada.codigo')}</Title>
        <Title order={3}>{t('app.naoEncontrada.titulo')}</Title>
        <Text c="dimmed">{t('app.naoEncontrada.texto')}</Text>
        <Link to="/">{t('app.erroTela.voltarInicio')}</Link>
      </Stack>
    </Center>
  );
}
