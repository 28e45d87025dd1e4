// The header of the frame and of the home screen: logo, back, icon, labels, company,
// clock, notification bell and the user menu.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { ActionIcon, Badge, Box, Group, Indicator, Stack, Text, Tooltip } from '@mantine/core';
import { useNavigate, useRouterState } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLoja } from '../loja';
import { lojaEmpresa, lojaNotificacoes } from '../servicos';
import { localeDeData } from '../../i18n';
import { IconeSino, IconeVoltar, Logo } from '../icones';
import { MenuUsuario } from './MenuUsuario';

/** "12.345.678/0001-90" for 14 digits; other texts as given. */
export function formatarCnpj(cnpj: string | null | undefined): string {
  const d = (cnpj ?? '').replace(/\D/g, '');
  if (d.length !== 14) return (cnpj ?? '').trim();
  return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}-${d.slice(12)}`;
}

/** Badge text of the bell: the count, "99+" above 99. */
export function contagemDoSino(n: number): string {
  return n > 99 ? '99+' : String(n);
}

/** Menu and bell navigation replaces the entry, except from "/" and "/login". */
export function useNavegarDoMenu() {
  const navegar = useNavigate();
  const caminho = useRouterState({ select: (s) => s.location.pathname });
  return (to: string, search?: Record<string, unknown>) =>
    void navegar({ to, search: search as never, replace: caminho !== '/' && caminho !== '/login' });
}

function Relogio() {
  const { i18n } = useTranslation();
  const [agora, setAgora] = useState(() => new Date());
  useEffect(() => {
    const id = setInterval(() => setAgora(new Date()), 1000);
    return () => clearInterval(id);
  }, []);
  const loc = localeDeData(i18n.language);
  // toLocale…String builds a formatter on every call: a tick a second on a busy screen.
  const [hora, data] = useMemo(
    () => [
      new Intl.DateTimeFormat(loc, { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false }),
      new Intl.DateTimeFormat(loc, { day: '2-digit', month: 'short', year: 'numeric' }),
    ],
    [loc],
  );
  return (
    <Stack gap={0} align="flex-end" data-testid="relogio">
      <Text fw={700} size="lg" c="white" ff="monospace">
        {hora.format(agora)}
      </Text>
      <Text size="xs" c="white" opacity={0.85}>
        {data.format(agora)}
      </Text>
    </Stack>
  );
}

function Sino() {
  const { t } = useTranslation();
  const { naoLidas } = useLoja(lojaNotificacoes);
  const ir = useNavegarDoMenu();
  if (naoLidas <= 0) return null;
  return (
    <Tooltip label={t('menu.novas', { count: naoLidas })}>
      <Indicator label={contagemDoSino(naoLidas)} size={18} color="red" offset={4}>
        <ActionIcon variant="subtle" color="white" size="lg" onClick={() => ir('/notificacoes')} aria-label={t('menu.notificacoes')}>
          <IconeSino />
        </ActionIcon>
      </Indicator>
    </Tooltip>
  );
}

function Rotulado({ rotulo, valor, testid }: { rotulo: string; valor: string; testid: string }) {
  return (
    <Stack gap={0} align="flex-end">
      <Text size="10px" tt="uppercase" c="white" opacity={0.7} fw={600}>
        {rotulo}
      </Text>
      <Text size="sm" c="white" fw={600} data-testid={testid}>
        {valor}
      </Text>
    </Stack>
  );
}

export type PropsCabecalho = {
  titulo: string;
  subtitulo?: string;
  icone?: ReactNode;
  aoVoltar?: () => void;
};

export function Cabecalho({ titulo, subtitulo, icone, aoVoltar }: PropsCabecalho) {
  const { t } = useTranslation();
  const empresa = useLoja(lojaEmpresa);
  const traco = t('common.traco');
  return (
    <Box component="header" bg="var(--mantine-primary-color-filled)" px="md" py={8} style={{ flexShrink: 0 }}>
      <Group justify="space-between" wrap="nowrap">
        <Group gap="sm" wrap="nowrap">
          <Logo />
          {aoVoltar && (
            <Tooltip label={t('app.voltarEsc')}>
              <ActionIcon variant="subtle" color="white" size="lg" onClick={aoVoltar} aria-label={t('app.voltar')} data-testid="voltar">
                <IconeVoltar />
              </ActionIcon>
            </Tooltip>
          )}
          {icone && <Box c="white">{icone}</Box>}
          <Stack gap={0}>
            {subtitulo && (
              <Text size="10px" tt="uppercase" c="white" opacity={0.75} fw={600} data-testid="subtitulo">
                {subtitulo}
              </Text>
            )}
            <Text fw={700} size="lg" c="white" data-testid="titulo">
              {titulo}
            </Text>
          </Stack>
        </Group>
        <Group gap="lg" wrap="nowrap">
          <Rotulado rotulo={t('common.cnpj')} valor={formatarCnpj(empresa?.cnpj) || traco} testid="cnpj" />
          <Rotulado rotulo={t('common.unidade')} valor={empresa?.unidade?.trim() || traco} testid="unidade" />
          <Relogio />
          <Sino />
          <MenuUsuario />
        </Group>
      </Group>
    </Box>
  );
}

export { Badge };
