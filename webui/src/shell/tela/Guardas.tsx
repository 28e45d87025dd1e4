// Screens that belong to a person: the shared terminal login sees a notice instead.
import type { ReactNode } from 'react';
import { Alert, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { useLoja } from '../loja';
import { ehUsuarioProprio, lojaMarcador, lojaOperador } from '../sessao';
import { IconeUsuario } from '../icones';
import { AppScreen } from './AppScreen';

export function AvisoUsuarioTerminal() {
  const { t } = useTranslation();
  return (
    <AppScreen titulo={t('app.usuarioProprio.titulo')} subtitulo={t('app.usuarioProprio.subtitulo')} icone={<IconeUsuario />}>
      <Alert color="yellow" maw={720} data-testid="aviso-usuario-terminal">
        <Text>{t('app.usuarioProprio.texto')}</Text>
      </Alert>
    </AppScreen>
  );
}

export function SomenteUsuarioProprio({ children }: { children: ReactNode }) {
  // Re-render when the identity or the marker changes.
  useLoja(lojaOperador);
  useLoja(lojaMarcador);
  return ehUsuarioProprio() ? <>{children}</> : <AvisoUsuarioTerminal />;
}
