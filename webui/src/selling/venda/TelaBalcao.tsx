// Route scaffold: the screen's own content is built by its feature.
import { useTranslation } from 'react-i18next';
import { AppScreen } from '../../shell/tela/AppScreen';

export default function TelaBalcao() {
  const { t } = useTranslation();
  return <AppScreen titulo={t('app.titulos.balcao')} />;
}
