// Route scaffold for the login screen: puts the window in login mode and shows the
// product; the start-up run and the login form are built by the session feature.
import { useEffect } from 'react';
import { Center, Paper, Stack, Text, Title } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { janela } from '../shell/janela';
import { versaoExibida } from '../shell/versao';

export default function TelaLogin() {
  const { t } = useTranslation();
  useEffect(() => {
    void janela.setLoginMode();
  }, []);
  return (
    <Center h="100vh" bg="var(--mantine-color-gray-1)" data-testid="tela-login">
      <Paper p="xl" radius="md" shadow="sm" miw={360}>
        <Stack align="center">
          <Title order={2}>{t('app.titulos.login', { produto: t('app.nome') })}</Title>
          <Text c="dimmed">{t('app.titulos.casa')}</Text>
          <Text size="xs" c="dimmed" data-testid="versao">
            {versaoExibida}
          </Text>
        </Stack>
      </Paper>
    </Center>
  );
}
