// The list's data grid: TanStack Table for column order, visibility and sizing (with
// header drag, resize handles and a hide menu), rows drawn in a window of the scroll
// area so long lists stay fast, single or multiple selection and keyboard moves.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { ActionIcon, Menu, Text } from '@mantine/core';
import {
  columnOrderingFeature,
  columnResizingFeature,
  columnSizingFeature,
  columnVisibilityFeature,
  tableFeatures,
  useTable,
  type ColumnDef,
  type ColumnSizingState,
  type Updater,
} from '@tanstack/react-table';
import { useTranslation } from 'react-i18next';
import type { ConfigMoeda } from '../../domain/numeros';
import { IconeCheck, IconeMenu, IconeX } from '../campos/icones';
import type { LayoutColunas } from './preferencias';
import { ehVerdadeiro, linhaInativa, textoDaCelula, valorDaCelula } from './valores';
import { idDaColuna, type ColunaLista, type Linha } from './tipos';

export const ALTURA_LINHA = 30;
const SOBRA = 10;

const recursos = tableFeatures({ columnVisibilityFeature, columnOrderingFeature, columnSizingFeature, columnResizingFeature });

export interface PropsGrade<T extends Linha> {
  colunas: ColunaLista<T>[];
  linhas: T[];
  layout: LayoutColunas;
  onLayout: (l: LayoutColunas) => void;
  config: ConfigMoeda;
  idDaLinha: (l: T, i: number) => string;
  selecionados: Set<string>;
  onSelecionar: (ids: Set<string>, foco: string | null) => void;
  multipla?: boolean;
  onAbrir?: (l: T) => void;
  /** The last displayed row index changed (infinite scroll). */
  onRolagem?: (ultimaVisivel: number) => void;
  vazio?: string;
  altura?: number | string;
}

function aplicar<V>(u: Updater<V>, atual: V): V {
  return typeof u === 'function' ? (u as (v: V) => V)(atual) : u;
}

function GradeBase<T extends Linha>({
  colunas,
  linhas,
  layout,
  onLayout,
  config,
  idDaLinha,
  selecionados,
  onSelecionar,
  multipla,
  onAbrir,
  onRolagem,
  vazio,
  altura = '100%',
}: PropsGrade<T>) {
  const { t } = useTranslation();
  const rolagem = useRef<HTMLDivElement | null>(null);
  const [janela, setJanela] = useState({ topo: 0, alturaVista: 600 });
  const [arrastando, setArrastando] = useState<string | null>(null);
  const ancora = useRef<number | null>(null);
  const textos = useMemo(() => ({ sim: t('common.lista.grid.sim'), nao: t('common.lista.grid.nao') }), [t]);

  const porId = useMemo(() => new Map(colunas.map((c) => [idDaColuna(c), c])), [colunas]);

  const definicoes = useMemo<ColumnDef<typeof recursos, T, unknown>[]>(
    () =>
      colunas.map((c) => ({
        id: idDaColuna(c),
        accessorFn: (l: T) => valorDaCelula(c, l),
        header: c.headerName,
        size: c.width ?? 150,
        minSize: c.minWidth ?? 50,
      })),
    [colunas],
  );

  const layoutRef = useRef(layout);
  layoutRef.current = layout;

  const tabela = useTable({
    features: recursos,
    columns: definicoes,
    data: linhas,
    getRowId: idDaLinha,
    columnResizeMode: 'onChange',
    enableColumnResizing: true,
    state: {
      columnOrder: layout.ordem,
      columnVisibility: layout.visiveis,
      columnSizing: layout.larguras,
    },
    onColumnOrderChange: (u: Updater<string[]>) => onLayout({ ...layoutRef.current, ordem: aplicar(u, layoutRef.current.ordem) }),
    onColumnVisibilityChange: (u: Updater<Record<string, boolean>>) =>
      onLayout({ ...layoutRef.current, visiveis: aplicar(u, layoutRef.current.visiveis) }),
    onColumnSizingChange: (u: Updater<ColumnSizingState>) =>
      onLayout({ ...layoutRef.current, larguras: aplicar(u, layoutRef.current.larguras) }),
  });

  const visiveis = tabela.getVisibleLeafColumns();
  const larguraTotal = visiveis.reduce((s, c) => s + c.getSize(), 0);
  const headers = tabela.getHeaderGroups()[0]?.headers ?? [];
  const linhasModelo = tabela.getRowModel().rows;

  const medir = useCallback(() => {
    const el = rolagem.current;
    if (!el) return;
    setJanela({ topo: el.scrollTop, alturaVista: el.clientHeight || 600 });
    const ultima = Math.min(linhas.length - 1, Math.floor((el.scrollTop + el.clientHeight) / ALTURA_LINHA) - 2);
    onRolagem?.(Math.max(0, ultima));
  }, [linhas.length, onRolagem]);

  useEffect(() => {
    const el = rolagem.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setJanela({ topo: el.scrollTop, alturaVista: el.clientHeight || 600 }));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const inicio = Math.max(0, Math.floor(janela.topo / ALTURA_LINHA) - SOBRA);
  const fim = Math.min(linhasModelo.length, Math.ceil((janela.topo + janela.alturaVista) / ALTURA_LINHA) + SOBRA);

  const indicePorId = useMemo(() => new Map(linhasModelo.map((r, i) => [r.id, i])), [linhasModelo]);

  const garantirVisivel = (i: number) => {
    const el = rolagem.current;
    if (!el) return;
    const cima = i * ALTURA_LINHA;
    const baixo = cima + ALTURA_LINHA;
    const cabecalho = ALTURA_LINHA;
    if (cima < el.scrollTop) el.scrollTop = cima;
    else if (baixo + cabecalho > el.scrollTop + el.clientHeight) el.scrollTop = baixo + cabecalho - el.clientHeight;
  };

  const clicar = (e: MouseEvent, id: string, i: number) => {
    if (multipla && (e.ctrlKey || e.metaKey)) {
      const novo = new Set(selecionados);
      if (novo.has(id)) novo.delete(id);
      else novo.add(id);
      ancora.current = i;
      onSelecionar(novo, id);
      return;
    }
    if (multipla && e.shiftKey && ancora.current !== null) {
      const [a, b] = [Math.min(ancora.current, i), Math.max(ancora.current, i)];
      onSelecionar(new Set(linhasModelo.slice(a, b + 1).map((r) => r.id)), id);
      return;
    }
    ancora.current = i;
    onSelecionar(new Set([id]), id);
  };

  const teclado = (e: KeyboardEvent<HTMLDivElement>) => {
    if (linhasModelo.length === 0) return;
    const atual = [...selecionados].map((id) => indicePorId.get(id)).filter((i): i is number => i !== undefined);
    const base = atual.length ? Math.max(...atual) : -1;
    let alvo: number | null = null;
    if (e.key === 'ArrowDown') alvo = Math.min(linhasModelo.length - 1, base + 1);
    else if (e.key === 'ArrowUp') alvo = Math.max(0, base - 1);
    else if (e.key === 'PageDown') alvo = Math.min(linhasModelo.length - 1, base + 10);
    else if (e.key === 'PageUp') alvo = Math.max(0, base - 10);
    else if (e.key === 'Home') alvo = 0;
    else if (e.key === 'End') alvo = linhasModelo.length - 1;
    else if (e.key === 'Enter' && base >= 0 && onAbrir) {
      e.preventDefault();
      onAbrir(linhasModelo[base].original);
      return;
    }
    if (alvo === null) return;
    e.preventDefault();
    const id = linhasModelo[alvo].id;
    ancora.current = alvo;
    onSelecionar(new Set([id]), id);
    garantirVisivel(alvo);
  };

  const soltarCabecalho = (destino: string) => {
    if (!arrastando || arrastando === destino) return;
    const ordem = [...layoutRef.current.ordem];
    const de = ordem.indexOf(arrastando);
    const para = ordem.indexOf(destino);
    if (de < 0 || para < 0) return;
    ordem.splice(de, 1);
    ordem.splice(para, 0, arrastando);
    tabela.setColumnOrder(ordem);
  };

  const celulaEstilo = (largura: number, alinhar?: string): React.CSSProperties => ({
    width: largura,
    minWidth: largura,
    maxWidth: largura,
    padding: '0 8px',
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
    textAlign: (alinhar as 'left' | 'right' | 'center') ?? 'left',
    boxSizing: 'border-box',
  });

  return (
    <div
      ref={rolagem}
      role="grid"
      tabIndex={0}
      aria-rowcount={linhasModelo.length}
      data-testid="lista-grade"
      data-total-linhas={linhasModelo.length}
      onScroll={medir}
      onKeyDown={teclado}
      style={{
        height: altura,
        overflow: 'auto',
        position: 'relative',
        border: '1px solid var(--mantine-color-gray-3)',
        borderRadius: 6,
        outline: 'none',
        fontSize: 13,
      }}
    >
      <div style={{ width: Math.max(larguraTotal, 100), minWidth: '100%' }}>
        <div
          role="row"
          style={{
            display: 'flex',
            position: 'sticky',
            top: 0,
            zIndex: 2,
            height: ALTURA_LINHA,
            background: 'var(--mantine-color-gray-1)',
            borderBottom: '1px solid var(--mantine-color-gray-3)',
            fontWeight: 600,
          }}
        >
          {headers.map((h) => {
            const c = porId.get(h.column.id);
            return (
              <div
                key={h.id}
                role="columnheader"
                data-coluna={h.column.id}
                draggable
                onDragStart={(e) => {
                  setArrastando(h.column.id);
                  e.dataTransfer.effectAllowed = 'move';
                  e.dataTransfer.setData('text/plain', h.column.id);
                }}
                onDragOver={(e) => e.preventDefault()}
                onDrop={(e) => {
                  e.preventDefault();
                  soltarCabecalho(h.column.id);
                  setArrastando(null);
                }}
                onDragEnd={() => setArrastando(null)}
                style={{
                  ...celulaEstilo(h.getSize(), c?.align ?? (c?.tipo ? 'right' : 'left')),
                  position: 'relative',
                  display: 'flex',
                  alignItems: 'center',
                  gap: 2,
                  cursor: 'grab',
                  background: arrastando === h.column.id ? 'var(--mantine-color-blue-1)' : undefined,
                }}
              >
                <span style={{ flex: 1, overflow: 'hidden', textOverflow: 'ellipsis' }}>{c?.headerName ?? h.column.id}</span>
                <Menu position="bottom-end" withinPortal>
                  <Menu.Target>
                    <ActionIcon size="xs" variant="subtle" color="gray" aria-label={t('common.lista.grid.menuColuna')} onMouseDown={(e) => e.stopPropagation()}>
                      <IconeMenu tamanho={12} />
                    </ActionIcon>
                  </Menu.Target>
                  <Menu.Dropdown>
                    <Menu.Item onClick={() => h.column.toggleVisibility(false)} disabled={visiveis.length <= 1}>
                      {t('common.lista.grid.ocultarColuna')}
                    </Menu.Item>
                  </Menu.Dropdown>
                </Menu>
                <div
                  onMouseDown={h.getResizeHandler()}
                  onTouchStart={h.getResizeHandler()}
                  onDragStart={(e) => e.preventDefault()}
                  draggable={false}
                  data-redimensionar={h.column.id}
                  style={{ position: 'absolute', right: 0, top: 0, bottom: 0, width: 6, cursor: 'col-resize', userSelect: 'none' }}
                />
              </div>
            );
          })}
        </div>
        <div style={{ height: linhasModelo.length * ALTURA_LINHA, position: 'relative' }}>
          {linhasModelo.length === 0 && vazio && (
            <Text size="sm" c="dimmed" ta="center" p="md">
              {vazio}
            </Text>
          )}
          {linhasModelo.slice(inicio, fim).map((r, k) => {
            const i = inicio + k;
            const sel = selecionados.has(r.id);
            const inativa = linhaInativa(r.original);
            return (
              <div
                key={r.id}
                role="row"
                aria-rowindex={i + 1}
                aria-selected={sel}
                data-linha={r.id}
                data-inativa={inativa || undefined}
                onClick={(e) => clicar(e, r.id, i)}
                onDoubleClick={() => onAbrir?.(r.original)}
                style={{
                  display: 'flex',
                  alignItems: 'center',
                  position: 'absolute',
                  top: i * ALTURA_LINHA,
                  height: ALTURA_LINHA,
                  width: '100%',
                  cursor: 'default',
                  borderBottom: '1px solid var(--mantine-color-gray-2)',
                  background: sel ? 'var(--mantine-color-blue-1)' : i % 2 ? 'var(--mantine-color-gray-0)' : undefined,
                  color: inativa ? 'var(--mantine-color-red-7)' : undefined,
                  fontStyle: inativa ? 'italic' : undefined,
                }}
              >
                {visiveis.map((col) => {
                  const c = porId.get(col.id)!;
                  let conteudo: React.ReactNode;
                  if (c.cellRenderer) conteudo = c.cellRenderer(r.original);
                  else if (c.boolean)
                    conteudo = ehVerdadeiro(valorDaCelula(c, r.original)) ? (
                      <IconeCheck tamanho={14} color="var(--mantine-color-green-7)" aria-label={textos.sim} />
                    ) : (
                      <IconeX tamanho={14} color="var(--mantine-color-red-6)" aria-label={textos.nao} />
                    );
                  else conteudo = textoDaCelula(c, r.original, config, textos);
                  return (
                    <div key={col.id} role="gridcell" data-coluna={col.id} style={celulaEstilo(col.getSize(), c.align ?? (c.tipo ? 'right' : c.boolean ? 'center' : 'left'))}>
                      {conteudo}
                    </div>
                  );
                })}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

export const Grade = memo(GradeBase) as typeof GradeBase;
