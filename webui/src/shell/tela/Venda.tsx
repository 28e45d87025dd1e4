// The "/venda" screen: a placeholder the system keeps; nothing links to it.
import { Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { IconeCarrinho } from '../icones';
import { AppScreen } from './AppScreen';

export default function TelaVenda() {
  const { t } = useTranslation();
  const titulo = t('app.titulos.venda');
  return (
    <AppScreen titulo={titulo} subtitulo={t('app.venda.subtitulo')} icone={<IconeCarrinho />}>
      <Text data-testid="venda-em-construcao">{t('app.venda.emConstrucao', { titulo: titulo.toLowerCase() })}</Text>
    </AppScreen>
  );
}
