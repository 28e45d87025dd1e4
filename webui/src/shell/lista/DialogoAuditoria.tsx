// Audit dialog: the record's history, newest first as the server sends it; an entry
// with changed fields or a note expands into a table.
import { Fragment, useEffect, useState } from 'react';
import { Badge, Collapse, Group, Loader, Modal, Stack, Table, Text, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { aviso } from '../avisos';
import { logUi } from '../log';
import { corDaAcao, dataHoraAuditoria, entradaExpansivel, usuarioDaEntrada, valorAuditado } from './auditoria';
import type { EntradaAuditoria } from './tipos';

export interface PropsDialogoAuditoria {
  aberto: boolean;
  onFechar: () => void;
  tituloTela: string;
  id: number | string | null;
  buscar: (id: number | string) => Promise<EntradaAuditoria[]>;
}

export function DialogoAuditoria({ aberto, onFechar, tituloTela, id, buscar }: PropsDialogoAuditoria) {
  const { t } = useTranslation();
  const [entradas, setEntradas] = useState<EntradaAuditoria[]>([]);
  const [carregando, setCarregando] = useState(false);
  const [abertas, setAbertas] = useState<Record<string, boolean>>({});

  useEffect(() => {
    if (!aberto || id === null) return;
    let vivo = true;
    setEntradas([]);
    setAbertas({});
    setCarregando(true);
    buscar(id)
      .then((e) => vivo && setEntradas(e))
      .catch((e) => {
        void logUi.general('DialogoAuditoria', e);
        if (vivo) {
          aviso.erro(t('audit.erro'));
          setEntradas([]);
        }
      })
      .finally(() => vivo && setCarregando(false));
    return () => {
      vivo = false;
    };
  }, [aberto, id, buscar, t]);

  return (
    <Modal
      opened={aberto}
      onClose={onFechar}
      centered
      size="lg"
      data-testid="dialogo-auditoria"
      title={
        <Stack gap={0}>
          <Text fw={600}>{t('audit.titulo', { titulo: tituloTela, id: id ?? '' })}</Text>
          <Text size="xs" c="dimmed">
            {t('audit.subtitulo')}
          </Text>
        </Stack>
      }
    >
      {carregando ? (
        <Group justify="center" p="md">
          <Loader size="sm" />
        </Group>
      ) : entradas.length === 0 ? (
        <Text size="sm" c="dimmed" ta="center" p="md" data-testid="auditoria-vazia">
          {t('audit.vazio')}
        </Text>
      ) : (
        <Stack gap={6}>
          {entradas.map((e, i) => {
            const chave = `${e.id}-${i}`;
            const expansivel = entradaExpansivel(e);
            const aberta = !!abertas[chave];
            const usuario = usuarioDaEntrada(e);
            return (
              <div key={chave} data-testid="auditoria-entrada" style={{ border: '1px solid var(--mantine-color-gray-3)', borderRadius: 6 }}>
                <UnstyledButton
                  w="100%"
                  p="xs"
                  onClick={() => expansivel && setAbertas((a) => ({ ...a, [chave]: !a[chave] }))}
                  style={{ cursor: expansivel ? 'pointer' : 'default' }}
                  aria-expanded={expansivel ? aberta : undefined}
                >
                  <Group justify="space-between" wrap="nowrap" gap="xs">
                    <Group gap="xs" wrap="nowrap">
                      <Badge color={corDaAcao(e.acao)} variant="light" data-cor={corDaAcao(e.acao)}>
                        {e.acao}
                      </Badge>
                      {usuario && <Text size="sm">{usuario}</Text>}
                      {e.motivo && (
                        <Text size="sm" c="red" data-testid="auditoria-motivo">
                          — {e.motivo}
                        </Text>
                      )}
                    </Group>
                    <Text size="xs" c="dimmed" style={{ whiteSpace: 'nowrap' }}>
                      {dataHoraAuditoria(e.data_request)}
                    </Text>
                  </Group>
                </UnstyledButton>
                {expansivel && (
                  <Collapse expanded={aberta}>
                    <Stack gap={4} p="xs" pt={0}>
                      {e.itens && e.itens.length > 0 && (
                        <Table withTableBorder striped fz="xs">
                          <Table.Thead>
                            <Table.Tr>
                              <Table.Th>{t('audit.campo')}</Table.Th>
                              <Table.Th>{t('audit.valorAnterior')}</Table.Th>
                              <Table.Th>{t('audit.valorNovo')}</Table.Th>
                            </Table.Tr>
                          </Table.Thead>
                          <Table.Tbody>
                            {e.itens.map((it, k) => (
                              <Fragment key={k}>
                                <Table.Tr>
                                  <Table.Td>{it.campo}</Table.Td>
                                  <Table.Td>{valorAuditado(it.de)}</Table.Td>
                                  <Table.Td>{valorAuditado(it.para)}</Table.Td>
                                </Table.Tr>
                              </Fragment>
                            ))}
                          </Table.Tbody>
                        </Table>
                      )}
                      {e.obs && (
                        <Text size="xs" c="dimmed" style={{ whiteSpace: 'pre-wrap' }}>
                          {e.obs}
                        </Text>
                      )}
                    </Stack>
                  </Collapse>
                )}
              </div>
            );
          })}
        </Stack>
      )}
    </Modal>
  );
}
