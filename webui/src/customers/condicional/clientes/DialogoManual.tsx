// "Manual de regras": what the ERP's consignment score is and how it moves, with the
// bands and the current customer's band highlighted.
import { Button, List, Modal, Stack, Table, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { FAIXAS_DE_SCORE, faixaDoScore } from './regras';

export function DialogoManual({ score, onFechar }: { score: unknown; onFechar: () => void }) {
  const { t } = useTranslation();
  const atual = faixaDoScore(score);
  return (
    <Modal opened onClose={onFechar} size="lg" centered title={<Text fw={700}>{t('condicionalClientes.manual.titulo')}</Text>} zIndex={300}>
      <Stack gap="sm" data-testid="dialogo-manual">
        <Text size="sm">{t('condicionalClientes.manual.intro')}</Text>
        <List size="sm" spacing={4}>
          <List.Item>{t('condicionalClientes.manual.sobe')}</List.Item>
          <List.Item>{t('condicionalClientes.manual.desce')}</List.Item>
          <List.Item>{t('condicionalClientes.manual.ficha')}</List.Item>
        </List>
        <Table striped withTableBorder>
          <Table.Tbody>
            {FAIXAS_DE_SCORE.map((f) => {
              const destaque = atual?.chave === f.chave;
              return (
                <Table.Tr key={f.chave} bg={destaque ? 'var(--mantine-color-yellow-light)' : undefined} data-atual={destaque || undefined} data-testid={`faixa-${f.chave}`}>
                  <Table.Td fw={destaque ? 700 : undefined}>{t(`condicionalClientes.faixas.${f.chave}`)}</Table.Td>
                  <Table.Td>{t(`condicionalClientes.manual.faixa.${f.chave}`)}</Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
        {atual && (
          <Text size="sm" data-testid="manual-atual">
            {t('condicionalClientes.manual.atual', { score: String(score), faixa: t(`condicionalClientes.faixas.${atual.chave}`) })}
          </Text>
        )}
        <Button onClick={onFechar} data-autofocus style={{ alignSelf: 'flex-end' }}>
          {t('condicionalClientes.manual.fechar')}
        </Button>
      </Stack>
    </Modal>
  );
}
