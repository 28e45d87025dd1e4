// The returns (/devolucao, grid "devolucoesList"): the server's list on the shared list
// screen, with its filters, the list as PDF, the audit history, and "Nova devolução".
import { useMemo, useRef } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatarTotal, formatarQuantidade } from '../../domain/numeros';
import { dataHoraBr, mostrarPdf } from '../../selling/recibos';
import { aviso } from '../../shell/avisos';
import { corpoPadrao, ListarCrudDefault, type ColunaLista, type FiltroLista } from '../../shell/lista';
import { logUi } from '../../shell/log';
import { AppScreen } from '../../shell/tela/AppScreen';
import { CHAVE_DO_ESTADO } from '../vale/regras';
import { estadoDoVale } from '../../domain/pagamentos';
import { abrirNovaDevolucao } from './DialogoNovaDevolucao';
import { devolucaoService } from './servico';

type LinhaDevolucao = Record<string, unknown> & { id: number };

export default function TelaDevolucoes() {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const corpo = useRef<Record<string, unknown>>({});
  const colunas = useMemo((): ColunaLista<LinhaDevolucao>[] => {
    const c = (k: string) => t(`devolucao.lista.colunas.${k}`);
    return [
      { field: 'id', headerName: c('id'), width: 80, align: 'right' },
      { field: 'data_emissao', headerName: c('data_emissao'), width: 150, valueFormatter: (v) => dataHoraBr(String(v ?? '')) },
      { field: 'n_documento_venda', headerName: c('n_documento_venda'), width: 100, align: 'right' },
      { field: 'n_cliente', headerName: c('n_cliente'), width: 240 },
      { field: 'n_vendedor', headerName: c('n_vendedor'), width: 160 },
      { field: 'n_usuario', headerName: c('n_usuario'), width: 140, defaultVisible: false },
      { field: 'n_unidade', headerName: c('n_unidade'), width: 140, defaultVisible: false },
      { field: 'unidades', headerName: c('unidades'), width: 90, align: 'right', valueFormatter: (v) => formatarQuantidade(String(v ?? '0')) },
      { field: 'total', headerName: c('total'), width: 120, align: 'right', valueFormatter: (v) => formatarTotal(String(v ?? '0')) },
      {
        field: 'status_vale',
        headerName: c('status_vale'),
        width: 110,
        valueFormatter: (v) => (v ? t(CHAVE_DO_ESTADO[estadoDoVale({ status: v })]) : ''),
      },
    ];
  }, [t]);
  const filtros = useMemo((): FiltroLista[] => {
    const f = (k: string) => t(`devolucao.lista.filtros.${k}`);
    return [
      { key: 'busca', label: f('busca'), type: 'text', primary: true, placeholder: f('buscaPlaceholder'), width: 260 },
      { key: 'cliente_id', label: f('cliente'), type: 'text', primary: true, width: 130 },
      { key: 'vendedor_id', label: f('vendedor'), type: 'text' },
      { key: 'usuario_id', label: f('operador'), type: 'text' },
      { key: 'marca_id', label: f('marca'), type: 'text' },
    ];
  }, [t]);

  const pdf = async () => {
    try {
      const bytes = await devolucaoService.pdfDaListagem(corpo.current);
      await mostrarPdf(bytes, t('devolucao.lista.title'));
    } catch (e) {
      void logUi.general('devolucao.listaPdf', e);
      aviso.erro(t('devolucao.lista.pdfFalhou'));
    }
  };
  const abrir = (l: LinhaDevolucao) => void navegar({ to: '/devolucao/$id', params: { id: String(l.id) } } as never);

  return (
    <AppScreen titulo={t('app.titulos.devolucao')} subtitulo={t('devolucao.lista.subtitulo')}>
      <ListarCrudDefault<LinhaDevolucao>
        titleKey="devolucao.lista"
        gridName="devolucoesList"
        allColumns={colunas}
        filters={filtros}
        dados={{ listar: (b) => devolucaoService.crud.listar(b) as Promise<LinhaDevolucao[]>, auditoria: (id) => devolucaoService.crud.auditoria(id) }}
        buildBody={(f, c, a) => {
          const b = corpoPadrao(f, c, a);
          delete b.ativo;
          delete b.length;
          corpo.current = b;
          return b;
        }}
        initialFilterValues={{}}
        filtrosData={{ atualizacao: false, presetCriacao: 'ultimos_3_meses' }}
        descriptionField="n_cliente"
        focoInicial="busca"
        acoes={{ novo: abrirNovaDevolucao, visualizar: abrir, abrir, auditoria: true, excel: true, pdf: () => void pdf() }}
      />
    </AppScreen>
  );
}
