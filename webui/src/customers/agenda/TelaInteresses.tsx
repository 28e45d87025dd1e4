// The interest queue (/interesses, "Fila de Interesse"): customers waiting for products,
// each with the product, the customer and the seller, highlighted by state.
import { Badge, Group, Paper, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTelefone } from '../../domain/telefones';
import { AppScreen } from '../../shell/tela/AppScreen';
import { QuadroDaCarga, useCarga } from './carga';
import { agendaServidor } from './servidor';

const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const COR: Record<string, string> = { aguardando: 'yellow', disponivel: 'teal', avisado: 'blue', atendido: 'gray' };

export default function TelaInteresses() {
  const { t } = useTranslation();
  const carga = useCarga(() => agendaServidor.interesses(), []);
  return (
    <AppScreen titulo={t('app.titulos.interesses')}>
      <QuadroDaCarga carga={carga} textoErro={t('interesses.erro')} testidErro="interesses-erro">
        {(itens) =>
          itens.length === 0 ? (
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
          )
        }
      </QuadroDaCarga>
    </AppScreen>
  );
}
