// The customers with conditional rules of their own (/condicional/clientes): the list on
// the shared list screen, the file editor ("Incluir" F5, "Editar", Enter on a row) and
// the rules manual.
import { useMemo, useRef, useState } from 'react';
import { Badge, Button } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { dataHoraBr } from '../../selling/recibos';
import { ListarCrudDefault, type ColunaLista, type ControleLista, type FiltroLista, type ValoresFiltro } from '../../shell/lista';
import { AppScreen } from '../../shell/tela/AppScreen';
import { DialogoFicha } from './clientes/DialogoFicha';
import { DialogoManual } from './clientes/DialogoManual';
import { FAIXAS_DE_SCORE, faixaDoScore } from './clientes/regras';
import { fichaService } from './clientes/servico';

type LinhaFicha = Record<string, unknown> & { id: number; cliente_id: number; n_cliente: string | null };

/** Blocked: neither conditionals nor reservations allowed. */
const bloqueado = (l: Record<string, unknown>) => l.permite_condicional === false && l.permite_reserva === false;

/** The request of the list: the server's page size, the filters and the score band. */
export function corpoDaLista(f: ValoresFiltro): Record<string, unknown> {
  const b: Record<string, unknown> = { limite: 200, pagina: 1 };
  const id = (f.cliente_id ?? '').trim();
  if (/^\d+$/.test(id)) b.cliente_id = Number(id);
  if ((f.nome ?? '').trim()) b.nome = f.nome.trim();
  for (const k of ['permite_condicional', 'permite_reserva']) if (f[k] === 'true' || f[k] === 'false') b[k] = f[k] === 'true';
  const faixa = FAIXAS_DE_SCORE.find((x) => x.chave === f.score);
  if (faixa) {
    b.score_de = faixa.de;
    b.score_ate = faixa.ate;
  }
  return b;
}

export default function TelaCondicionalClientes() {
  const { t } = useTranslation();
  const controle = useRef<ControleLista<LinhaFicha> | null>(null);
  const [editor, setEditor] = useState<{ cliente: { id: number; nome: string } | null; vez: number } | null>(null);
  const [manual, setManual] = useState<{ score: unknown } | null>(null);

  const permissao = (v: unknown) => (v === false ? t('condicionalClientes.bloqueada') : t('condicionalClientes.permitida'));
  const colunas = useMemo((): ColunaLista<LinhaFicha>[] => {
    const c = (k: string) => t(`condicionalClientes.lista.colunas.${k}`);
    const dinheiro = (v: unknown) => (v === null || v === undefined || v === '' ? '' : formatarTotal(String(v)));
    return [
      { field: 'cliente_id', headerName: c('cliente_id'), width: 100, align: 'right' },
      { colId: 'desde', headerName: c('desde'), width: 140, valueGetter: (l) => l.desde ?? l.datacriacao, valueFormatter: (v) => (v ? dataHoraBr(String(v)).slice(0, 10) : '') },
      { field: 'n_cliente', headerName: c('n_cliente'), width: 260 },
      { field: 'permite_condicional', headerName: c('condicional'), width: 110, valueFormatter: permissao },
      { field: 'permite_reserva', headerName: c('reserva'), width: 110, valueFormatter: permissao },
      {
        field: 'score',
        headerName: c('score'),
        width: 190,
        valueFormatter: (v) => {
          const f = faixaDoScore(v);
          return f ? `${String(v)} · ${t(`condicionalClientes.faixas.${f.chave}`)}` : '';
        },
      },
      { field: 'limite_condicional_valor', headerName: c('limite_condicional_valor'), width: 120, align: 'right', valueFormatter: dinheiro },
      { field: 'limite_reserva_valor', headerName: c('limite_reserva_valor'), width: 120, align: 'right', valueFormatter: dinheiro },
      { field: 'prazo_condicional_dias', headerName: c('prazo_condicional_dias'), width: 150, align: 'right' },
      { field: 'prazo_reserva_dias', headerName: c('prazo_reserva_dias'), width: 170, align: 'right' },
      {
        colId: 'status',
        headerName: c('status'),
        width: 110,
        valueGetter: bloqueado,
        valueFormatter: (v) => (v ? t('condicionalClientes.status.bloqueado') : t('condicionalClientes.status.liberado')),
        cellRenderer: (l) => (
          <Badge color={bloqueado(l) ? 'red' : 'teal'} variant="light">
            {bloqueado(l) ? t('condicionalClientes.status.bloqueado') : t('condicionalClientes.status.liberado')}
          </Badge>
        ),
      },
      {
        colId: 'atualizado_em',
        headerName: c('atualizado_em'),
        width: 150,
        valueGetter: (l) => l.atualizado_em ?? l.dataatualizacao,
        valueFormatter: (v) => (v ? dataHoraBr(String(v)) : ''),
      },
    ];
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t]);

  const filtros = useMemo((): FiltroLista[] => {
    const f = (k: string) => t(`condicionalClientes.lista.filtros.${k}`);
    const permissoes = [
      { value: '', label: f('todas') },
      { value: 'true', label: f('permitidas') },
      { value: 'false', label: f('bloqueadas') },
    ];
    return [
      { key: 'nome', label: f('nome'), type: 'text', primary: true, width: 240 },
      { key: 'cliente_id', label: f('cliente'), type: 'text', primary: true, width: 120 },
      { key: 'permite_condicional', label: f('condicional'), type: 'select', primary: true, options: permissoes, width: 140 },
      { key: 'permite_reserva', label: f('reserva'), type: 'select', primary: true, options: permissoes, width: 140 },
      {
        key: 'score',
        label: f('score'),
        type: 'select',
        options: [{ value: '', label: f('todas') }, ...FAIXAS_DE_SCORE.map((x) => ({ value: x.chave, label: t(`condicionalClientes.faixas.${x.chave}`) }))],
      },
    ];
  }, [t]);

  const editar = (l: LinhaFicha) => setEditor((e) => ({ cliente: { id: Number(l.cliente_id), nome: String(l.n_cliente ?? '') }, vez: (e?.vez ?? 0) + 1 }));

  return (
    <AppScreen titulo={t('app.titulos.condicionalClientes')} subtitulo={t('condicionalClientes.lista.subtitulo')}>
      <ListarCrudDefault<LinhaFicha>
        titleKey="condicionalClientes.lista"
        gridName="condicionalClientesList"
        allColumns={colunas}
        filters={filtros}
        controleRef={controle}
        dados={{ listar: async (b) => (await fichaService.listar(b)).itens.map((l) => ({ ...l, id: Number(l.cliente_id) })) as LinhaFicha[] }}
        buildBody={(f) => corpoDaLista(f)}
        initialFilterValues={{}}
        filtrosData={{ ativo: false }}
        descriptionField="n_cliente"
        focoInicial="nome"
        idDaLinha={(l) => String(l.cliente_id)}
        acoes={{ novo: () => setEditor((e) => ({ cliente: null, vez: (e?.vez ?? 0) + 1 })), editar, abrir: editar, excel: true }}
        extra={
          <Button
            size="xs"
            variant="light"
            style={{ alignSelf: 'flex-start' }}
            onClick={() => setManual({ score: controle.current?.selecionadas()[0]?.score ?? null })}
            data-testid="condicional-manual"
          >
            {t('condicionalClientes.manual.botao')}
          </Button>
        }
      />
      {editor && (
        <DialogoFicha
          key={editor.vez}
          cliente={editor.cliente}
          onFim={(gravou) => {
            setEditor(null);
            if (gravou) void controle.current?.recarregar();
          }}
        />
      )}
      {manual && <DialogoManual score={manual.score} onFechar={() => setManual(null)} />}
    </AppScreen>
  );
}
