// Route scaffold: the screen's own content is built by its feature.
import { useParams } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { AppScreen } from '../../shell/tela/AppScreen';

export default function TelaPessoa() {
  const { t } = useTranslation();
  const { id } = useParams({ strict: false }) as { id?: string };
  const novo = !id || id === 'novo' || id === '0';
  return <AppScreen titulo={t(novo ? 'app.titulos.pessoaNova' : 'app.titulos.pessoaCadastro')} />;
}
