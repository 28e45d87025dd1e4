// The interest queue (/interesses, "Fila de Interesse"): customers waiting for products,
// each with the product, the customer and the seller, highlighted by state.
import { useEffect, useState } from 'react';
import { Alert, Badge, Button, Group, Loader, Paper, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTelefone } from '../../domain/telefones';
import { AppScreen } from '../../shell/tela/AppScreen';
import { agendaServidor } from './servidor';

type Obj = Record<string, unknown>;
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const COR: Record<string, string> = { aguardando: 'yellow', disponivel: 'teal', avisado: 'blue', atendido: 'gray' };

export default function TelaInteresses() {
  const { t } = useTranslation();
  const [itens, setItens] = useState<Obj[] | null>(null);
  const [erro, setErro] = useState(false);
  const [vez, setVez] = useState(0);
  useEffect(() => {
    let vivo = true;
    setErro(false);
    setItens(null);
    agendaServidor.interesses().then(
      (l) => vivo && setItens(l),
      () => vivo && setErro(true),
    );
    return () => {
      vivo = false;
    };
  }, [vez]);
  return (
    <AppScreen titulo={t('app.titulos.interesses')}>
      {erro ? (
        <Alert color="red" data-testid="interesses-erro">
          {t('interesses.erro')}
          <Group mt="xs">
            <Button size="xs" onClick={() => setVez((v) => v + 1)}>
              {t('agenda.tentarDeNovo')}
            </Button>
          </Group>
        </Alert>
      ) : !itens ? (
        <Loader />
      ) : itens.length === 0 ? (
        <Text c="dimmed">{t('interesses.vazio')}</Text>
      ) : (
        <Stack gap="xs" data-testid="lista-interesses">
          {itens.map((i) => {
            const estado = txt(i.status);
            return (
              <Paper key={txt(i.id)} withBorder p="sm" data-testid="interesse" data-status={estado} style={{ borderLeft: `4px solid var(--mantine-color-${COR[estado] ?? 'gray'}-6)` }}>
                <Group justify="space-between">
                  <Stack gap={0}>
                    <Text fw={600}>{txt(i.n_produto)}</Text>
                    <Text size="sm">
                      {txt(i.n_cliente)}
                      {i.fone ? ` · ${formatarTelefone(txt(i.fone))}` : ''}
                    </Text>
                    <Text size="xs" c="dimmed">
                      {t('interesses.vendedor')}
                      {txt(i.n_vendedor)}
                      {i.obs ? ` · ${txt(i.obs)}` : ''}
                    </Text>
                  </Stack>
                  <Badge color={COR[estado] ?? 'gray'}>{t(`interesses.status.${estado}`, { defaultValue: estado })}</Badge>
                </Group>
              </Paper>
            );
          })}
        </Stack>
      )}
    </AppScreen>
  );
}
