// Pieces shared by the settings-like screens: a titled card per section, and the leave
// guard mounted as an element so a screen can place it beside its form.
import type { ReactNode } from 'react';
import { Card, Stack, Title } from '@mantine/core';
import { useGuardaDeSaida } from './AppScreen';

export function Secao({ titulo, children, testid }: { titulo: string; children: ReactNode; testid: string }) {
  return (
    <Card withBorder padding="md" data-testid={testid}>
      <Stack gap="sm">
        <Title order={5}>{titulo}</Title>
        {children}
      </Stack>
    </Card>
  );
}

export function GuardaDeSaidaSuja({ sujo }: { sujo: boolean }) {
  useGuardaDeSaida(sujo);
  return null;
}
