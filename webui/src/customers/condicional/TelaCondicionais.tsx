// The conditionals and reservations (/condicional, grid "condicionalList"): the ERP's
// list on the shared list screen with its filters (status and type keep at least one
// option), the delay texts, the list as PDF, the selected conditional's printout, the
// bulk give-back of the selected ones, "Nova Condicional" and the customers' rule files.
import { useMemo, useRef, useState } from 'react';
import { Button, Checkbox, Group, Stack, Text } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatarQuantidade, formatarTotal } from '../../domain/numeros';
import { dataBr, dataHoraBr, mostrarPdf } from '../../selling/recibos';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { corpoPadrao, ListarCrudDefault, type ColunaLista, type ControleLista, type FiltroLista } from '../../shell/lista';
import { logUi } from '../../shell/log';
import { AppScreen } from '../../shell/tela/AppScreen';
import { abrirNovaCondicional } from './DialogoNovaCondicional';
import { atrasoDe, itensMarcados, pendentes } from './regras';
import { condicionalService } from './servico';

type LinhaCondicional = Record<string, unknown> & { id: number };

const STATUS = ['pendente', 'faturado', 'devolvido', 'cancelado'] as const;
const TIPOS = ['1', '2'] as const;

/** The body the ERP reads: status and type as lists, the text filters as they are. */
export function corpoDaLista(valores: Record<string, string>): Record<string, unknown> {
  const b: Record<string, unknown> = { ...valores };
  for (const k of ['status', 'tipo_operacao']) {
    const lista = (valores[k] ?? '').split(',').filter(Boolean);
    if (lista.length) b[k] = k === 'tipo_operacao' ? lista.map(Number) : lista;
    else delete b[k];
  }
  if (typeof b.cliente_id === 'string' && !/^\d+$/.test(b.cliente_id.trim())) delete b.cliente_id;
  return b;
}

/** Options of a check group of which at least one stays checked. */
function Marcas(p: { rotulo: string; opcoes: Array<{ value: string; label: string }>; valor: string; definir: (v: string) => void; desabilitado: boolean }) {
  const { t } = useTranslation();
  const marcados = p.valor.split(',').filter(Boolean);
  return (
    <Stack gap={2}>
      <Text size="xs" fw={500}>
        {p.rotulo}
      </Text>
      <Group gap="xs">
        {p.opcoes.map((o) => (
          <Checkbox
            key={o.value}
            size="xs"
            label={o.label}
            disabled={p.desabilitado}
            checked={marcados.includes(o.value)}
            onChange={(e) => {
              const novo = e.currentTarget.checked ? [...marcados, o.value] : marcados.filter((x) => x !== o.value);
              if (novo.length === 0) return void aviso.atencao(t('condicional.lista.aoMenosUma'));
              p.definir(p.opcoes.map((x) => x.value).filter((x) => novo.includes(x)).join(','));
            }}
          />
        ))}
      </Group>
    </Stack>
  );
}

export default function TelaCondicionais() {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const corpo = useRef<Record<string, unknown>>({});
  const controle = useRef<ControleLista<LinhaCondicional> | null>(null);
  const [ocupado, setOcupado] = useState(false);

  const colunas = useMemo((): ColunaLista<LinhaCondicional>[] => {
    const c = (k: string) => t(`condicional.lista.colunas.${k}`);
    const hoje = new Date();
    return [
      { field: 'id', headerName: c('id'), width: 80, align: 'right' },
      { field: 'data_emissao', headerName: c('data_emissao'), width: 140, valueFormatter: (v) => dataHoraBr(String(v ?? '')) },
      { field: 'data_limite_conclusao', headerName: c('data_limite_conclusao'), width: 110, valueFormatter: (v) => (v ? dataBr(String(v)) : '') },
      { field: 'tipo_operacao', headerName: c('tipo_operacao'), width: 110, valueFormatter: (v) => t(`condicional.tipo.${Number(v) === 2 ? 2 : 1}`) },
      { field: 'status', headerName: c('status'), width: 100, valueFormatter: (v) => t(`condicional.status.${String(v)}`, { defaultValue: String(v ?? '') }) },
      { field: 'n_cliente', headerName: c('n_cliente'), width: 220 },
      { field: 'n_vendedor', headerName: c('n_vendedor'), width: 150 },
      { field: 'dias', headerName: c('dias'), width: 70, align: 'right' },
      {
        colId: 'atraso',
        headerName: c('atraso'),
        width: 200,
        valueGetter: (l) => {
          const a = atrasoDe({ status: l.status, data_limite_conclusao: l.data_limite_conclusao }, hoje);
          if (a.tipo === 'atraso') return t('condicional.lista.emAtraso', { dias: a.dias });
          if (a.tipo === 'esperada') return t('condicional.lista.esperadaAte', { data: dataBr(a.data) });
          if (a.tipo === 'semPrazo') return t('condicional.lista.semPrazo');
          return '';
        },
      },
      { field: 'valor_total', headerName: c('valor_total'), width: 110, align: 'right', valueFormatter: (v) => formatarTotal(String(v ?? '0')) },
      { field: 'valor_pendente', headerName: c('valor_pendente'), width: 110, align: 'right', valueFormatter: (v) => formatarTotal(String(v ?? '0')) },
      { field: 'pecas_pendentes', headerName: c('pecas_pendentes'), width: 80, align: 'right', valueFormatter: (v) => formatarQuantidade(String(v ?? '0')) },
      { field: 'score', headerName: c('score'), width: 70, align: 'right' },
      { field: 'n_canal', headerName: c('n_canal'), width: 130, defaultVisible: false },
      { field: 'n_usuario', headerName: c('n_usuario'), width: 130, defaultVisible: false },
      { field: 'n_unidade', headerName: c('n_unidade'), width: 130, defaultVisible: false },
      { field: 'data_conclusao', headerName: c('data_conclusao'), width: 140, defaultVisible: false, valueFormatter: (v) => (v ? dataHoraBr(String(v)) : '') },
    ];
  }, [t]);

  const filtros = useMemo((): FiltroLista[] => {
    const f = (k: string) => t(`condicional.lista.filtros.${k}`);
    return [
      { key: 'cliente_id', label: f('cliente'), type: 'text', primary: true, width: 120 },
      { key: 'vendedor', label: f('vendedor'), type: 'text', primary: true, width: 160 },
      { key: 'produto', label: f('produto'), type: 'text', primary: true, width: 180 },
      {
        key: 'status',
        label: f('status'),
        type: 'custom',
        primary: true,
        defaultValue: 'pendente',
        render: (v, definir, d) => <Marcas rotulo={f('status')} opcoes={STATUS.map((s) => ({ value: s, label: t(`condicional.status.${s}`) }))} valor={v} definir={definir} desabilitado={d} />,
      },
      {
        key: 'tipo_operacao',
        label: f('tipo'),
        type: 'custom',
        primary: true,
        defaultValue: '1,2',
        render: (v, definir, d) => <Marcas rotulo={f('tipo')} opcoes={TIPOS.map((s) => ({ value: s, label: t(`condicional.tipo.${s}`) }))} valor={v} definir={definir} desabilitado={d} />,
      },
    ];
  }, [t]);

  const pdfDaLista = async () => {
    try {
      await mostrarPdf(await condicionalService.pdfDaLista(corpo.current), t('condicional.lista.title'));
    } catch (e) {
      void logUi.general('condicional.listaPdf', e);
      aviso.erro(t('condicional.erros.pdf'));
    }
  };

  const imprimirSelecionada = async () => {
    const [l] = controle.current?.selecionadas() ?? [];
    if (!l) return void aviso.atencao(t('condicional.lista.selecioneParaImprimir'));
    try {
      await mostrarPdf(await condicionalService.pdf(l.id, 'a4'), `condicional ${l.id}`);
    } catch (e) {
      void logUi.general('condicional.pdf', e);
      aviso.erro(t('condicional.erros.pdf'));
    }
  };

  /** Gives back every pending piece of the selected pending conditionals and concludes them. */
  const devolverSelecionadas = async () => {
    const sel = (controle.current?.selecionadas() ?? []).filter((l) => l.status === 'pendente');
    if (sel.length === 0) return void aviso.atencao(t('condicional.lista.selecionePendentes'));
    if (!(await confirmar({ titulo: t('condicional.lista.confirmarDevolucao', { count: sel.length }), destrutivo: true }))) return;
    setOcupado(true);
    let feitas = 0;
    try {
      for (const l of sel) {
        const c = await condicionalService.detalhe(l.id);
        const todas = Object.fromEntries(pendentes(c).map((i) => [i.id, i.quantidade]));
        await condicionalService.devolver(c.id, itensMarcados(c.itens, todas), true);
        feitas++;
      }
    } catch (e) {
      aviso.erro(e instanceof Error ? e.message : t('condicional.erros.devolver'));
    } finally {
      setOcupado(false);
      if (feitas) aviso.sucesso(t('condicional.lista.devolucaoConcluida', { count: feitas }));
      controle.current?.limparSelecao();
      void controle.current?.recarregar();
    }
  };

  const abrir = (l: LinhaCondicional) => void navegar({ to: '/condicional/$id', params: { id: String(l.id) } } as never);

  return (
    <AppScreen titulo={t('app.titulos.condicional')} subtitulo={t('condicional.lista.subtitulo')}>
      <ListarCrudDefault<LinhaCondicional>
        titleKey="condicional.lista"
        gridName="condicionalList"
        allColumns={colunas}
        filters={filtros}
        controleRef={controle}
        dados={{ listar: (b) => condicionalService.listar(b) as Promise<LinhaCondicional[]>, auditoria: (id) => condicionalService.auditoria(id) }}
        buildBody={(f, c, a) => {
          const b = corpoDaLista(corpoPadrao(f, c, a) as Record<string, string>);
          delete b.ativo;
          delete b.length;
          if (b.datacriacao_inicio) b.data_inicial = b.datacriacao_inicio;
          if (b.datacriacao_fim) b.data_final = b.datacriacao_fim;
          corpo.current = b;
          return b;
        }}
        initialFilterValues={{}}
        filtrosData={{ atualizacao: false }}
        descriptionField="n_cliente"
        focoInicial="cliente_id"
        selecaoMultipla
        extra={
          <Group gap="xs">
            <Button size="xs" variant="light" onClick={() => void imprimirSelecionada()} data-testid="condicional-lista-imprimir">
              {t('condicional.lista.imprimirSelecionada')}
            </Button>
            <Button size="xs" variant="light" color="orange" onClick={() => void devolverSelecionadas()} loading={ocupado} data-testid="condicional-lista-devolver">
              {t('condicional.lista.devolverSelecionadas')}
            </Button>
            <Button size="xs" variant="subtle" onClick={() => void navegar({ to: '/condicional/clientes' } as never)}>
              {t('condicional.lista.clientes')}
            </Button>
          </Group>
        }
        acoes={{ novo: abrirNovaCondicional, visualizar: abrir, abrir, auditoria: true, excel: true, pdf: () => void pdfDaLista() }}
      />
    </AppScreen>
  );
}
