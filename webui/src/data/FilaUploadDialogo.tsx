// "O que ainda não subiu": the waiting outbox rows, oldest first, with their last error.
import { useCallback, useEffect, useState } from 'react';
import { Badge, Button, Code, Group, Modal, ScrollArea, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { criarLoja, useLoja } from '../shell/loja';
import { filaUpload, type LinhaFila } from './filaUpload';

export const lojaDialogoFila = criarLoja(false);
export const abrirFilaDeUpload = () => lojaDialogoFila.definir(true);

function quando(iso: string | null, loc: string): string {
  if (!iso) return '';
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString(loc);
}

function Linha({ l }: { l: LinhaFila }) {
  const { t, i18n } = useTranslation();
  const [copiado, setCopiado] = useState(false);
  const copiar = async () => {
    try {
      await navigator.clipboard.writeText(l.json);
      setCopiado(true);
      setTimeout(() => setCopiado(false), 1500);
    } catch {
      // clipboard refused: nothing to show
    }
  };
  return (
    <Stack gap={2} p="xs" style={{ borderBottom: '1px solid var(--mantine-color-gray-3)' }} data-testid={`fila-linha-${l.id}`}>
      <Group gap="xs" wrap="wrap">
        <Text fw={700}>#{l.id}</Text>
        <Text>{t(`sync.fila.tipo.${l.tipo}`, { defaultValue: l.tipo })}</Text>
        {l.referencia !== null && <Text c="dimmed">{t('sync.fila.registro', { n: l.referencia })}</Text>}
        <Badge color={l.status === 'erro' ? 'red' : 'gray'}>{t(l.status === 'erro' ? 'sync.fila.falhou' : 'sync.fila.aguardando')}</Badge>
        {l.tentativas > 0 && <Text size="sm">{t('sync.fila.tentativas', { n: l.tentativas })}</Text>}
        <Text size="sm" c="dimmed">
          {quando(l.dataatualizacao ?? l.datacriacao, i18n.language)}
        </Text>
        <Button size="compact-xs" variant="light" onClick={copiar}>
          {copiado ? t('sync.fila.copiado') : t('sync.fila.copiarJson')}
        </Button>
      </Group>
      {l.ultimoErro && (
        <Code block c="red">
          {l.ultimoErro}
        </Code>
      )}
    </Stack>
  );
}

export function FilaUploadDialogo() {
  const { t } = useTranslation();
  const aberto = useLoja(lojaDialogoFila);
  const [linhas, setLinhas] = useState<LinhaFila[]>([]);
  const ler = useCallback(() => {
    filaUpload.listar().then(setLinhas, () => setLinhas([]));
  }, []);
  useEffect(() => {
    if (!aberto) return;
    ler();
    return filaUpload.observar(ler);
  }, [aberto, ler]);
  return (
    <Modal opened={aberto} onClose={() => lojaDialogoFila.definir(false)} title={t('sync.fila.titulo')} size="lg">
      <Stack>
        <Text size="sm">{t('sync.fila.nota')}</Text>
        <ScrollArea.Autosize mah={420}>
          {linhas.length === 0 ? <Text c="dimmed">{t('sync.fila.vazio')}</Text> : linhas.map((l) => <Linha key={l.id} l={l} />)}
        </ScrollArea.Autosize>
        <Group justify="space-between">
          <Text size="xs" c="dimmed" style={{ flex: 1 }}>
            {t('sync.fila.rodape')}
          </Text>
          <Button onClick={() => filaUpload.despachar()} disabled={linhas.length === 0} data-testid="fila-tentar-agora">
            {t('sync.fila.tentarAgora')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
