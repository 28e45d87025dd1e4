// Customer list (/pessoas): the shared list screen over the server's customers.
import { useMemo } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { AppScreen } from '../../shell/tela/AppScreen';
import { ListarCrudDefault } from '../../shell/lista';
import { colunasClientes, filtrosClientes, fonteClientes, type LinhaCliente } from './listaClientes';

export default function TelaPessoas() {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const colunas = useMemo(() => colunasClientes(), []);
  const filtros = useMemo(() => filtrosClientes(), []);
  const abrir = (l: LinhaCliente) => void navegar({ to: '/pessoas/$id', params: { id: String(l.id) } } as never);
  return (
    <AppScreen titulo={t('app.titulos.pessoas')} subtitulo={t('pessoas.lista.subtitulo')}>
      <ListarCrudDefault<LinhaCliente>
        titleKey="pessoas"
        gridName="clientesList"
        allColumns={colunas}
        filters={filtros}
        dados={fonteClientes}
        initialFilterValues={{ ativo: 'true' }}
        descriptionField="nome"
        focoInicial="busca"
        acoes={{
          novo: () => void navegar({ to: '/pessoas/$id', params: { id: 'novo' } } as never),
          visualizar: abrir,
          editar: abrir,
          inativar: true,
          auditoria: true,
          excel: true,
        }}
      />
    </AppScreen>
  );
}
