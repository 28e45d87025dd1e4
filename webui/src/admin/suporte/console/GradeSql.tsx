// The result grid of the SQL console: one column per field of the first row, sortable by
// a click on its header, filtered by the text under it, resizable by its right edge;
// rows drawn in a window of the scroll area so a large answer stays fast.
import { useMemo, useRef, useState } from 'react';
import { TextInput } from '@mantine/core';
import { columnResizingFeature, columnSizingFeature, tableFeatures, useTable, type ColumnDef } from '@tanstack/react-table';
import { colunasDe, linhasVisiveis, textoDaCelula, type Linha, type Ordem } from './comandoSql';

const recursos = tableFeatures({ columnSizingFeature, columnResizingFeature });
const ALTURA_CABECALHO = 34;
const ALTURA_FILTRO = 32;
const ALTURA_LINHA = 30;
const LARGURA_MINIMA = 90;
const SOBRA = 10;

export function GradeSql({ linhas, aoAbrir, altura = 360 }: { linhas: Linha[]; aoAbrir: (l: Linha) => void; altura?: number }) {
  const colunas = useMemo(() => colunasDe(linhas), [linhas]);
  const [ordem, setOrdem] = useState<Ordem>(null);
  const [filtros, setFiltros] = useState<Record<string, string>>({});
  const [topo, setTopo] = useState(0);
  const rolagem = useRef<HTMLDivElement | null>(null);
  const visiveis = useMemo(() => linhasVisiveis(linhas, filtros, ordem), [linhas, filtros, ordem]);

  const definicoes = useMemo<ColumnDef<typeof recursos, Linha, unknown>[]>(
    () => colunas.map((c) => ({ id: c, accessorFn: (l: Linha) => l[c], header: c, size: 150, minSize: LARGURA_MINIMA })),
    [colunas],
  );
  const tabela = useTable({ features: recursos, columns: definicoes, data: visiveis, columnResizeMode: 'onChange', enableColumnResizing: true });
  const headers = tabela.getHeaderGroups()[0]?.headers ?? [];
  const largura = headers.reduce((s, h) => s + h.getSize(), 0);

  const ordenar = (c: string) =>
    setOrdem((o) => (!o || o.coluna !== c ? { coluna: c, desc: false } : !o.desc ? { coluna: c, desc: true } : null));

  const vista = altura - ALTURA_CABECALHO - ALTURA_FILTRO;
  const inicio = Math.max(0, Math.floor(topo / ALTURA_LINHA) - SOBRA);
  const fim = Math.min(visiveis.length, Math.ceil((topo + vista) / ALTURA_LINHA) + SOBRA);
  const celula = (w: number): React.CSSProperties => ({
    width: w,
    minWidth: w,
    maxWidth: w,
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
    padding: '0 8px',
    borderRight: '1px solid var(--mantine-color-gray-2)',
  });

  return (
    <div
      ref={rolagem}
      role="grid"
      data-testid="sql-grade"
      onScroll={(e) => setTopo(e.currentTarget.scrollTop)}
      style={{ height: altura, overflow: 'auto', border: '1px solid var(--mantine-color-gray-3)', fontSize: 13 }}
    >
      <div style={{ width: largura, position: 'sticky', top: 0, zIndex: 1, background: 'var(--mantine-color-gray-0)' }}>
        <div role="row" style={{ display: 'flex', height: ALTURA_CABECALHO, alignItems: 'center', fontWeight: 600 }}>
          {headers.map((h) => (
            <div key={h.id} role="columnheader" style={{ ...celula(h.getSize()), position: 'relative', cursor: 'pointer' }} onClick={() => ordenar(h.id)}>
              {h.id}
              {ordem?.coluna === h.id ? (ordem.desc ? ' ▼' : ' ▲') : ''}
              <div
                onMouseDown={h.getResizeHandler()}
                onTouchStart={h.getResizeHandler()}
                onClick={(e) => e.stopPropagation()}
                style={{ position: 'absolute', right: 0, top: 0, bottom: 0, width: 6, cursor: 'col-resize', userSelect: 'none' }}
              />
            </div>
          ))}
        </div>
        <div style={{ display: 'flex', height: ALTURA_FILTRO }}>
          {headers.map((h) => (
            <div key={h.id} style={{ ...celula(h.getSize()), padding: '2px 4px' }}>
              <TextInput
                size="xs"
                aria-label={h.id}
                value={filtros[h.id] ?? ''}
                onChange={(e) => {
                  const v = e.currentTarget.value;
                  setFiltros((f) => ({ ...f, [h.id]: v }));
                }}
              />
            </div>
          ))}
        </div>
      </div>
      <div style={{ width: largura, height: visiveis.length * ALTURA_LINHA, position: 'relative' }}>
        {visiveis.slice(inicio, fim).map((l, k) => {
          const i = inicio + k;
          return (
            <div
              key={i}
              role="row"
              data-testid="sql-linha"
              tabIndex={0}
              onDoubleClick={() => aoAbrir(l)}
              onKeyDown={(e) => e.key === 'Enter' && aoAbrir(l)}
              style={{
                display: 'flex',
                alignItems: 'center',
                position: 'absolute',
                top: i * ALTURA_LINHA,
                height: ALTURA_LINHA,
                width: largura,
                borderBottom: '1px solid var(--mantine-color-gray-2)',
                background: i % 2 ? 'var(--mantine-color-gray-0)' : undefined,
              }}
            >
              {headers.map((h) => {
                const v = l[h.id];
                return (
                  <div key={h.id} role="gridcell" style={{ ...celula(h.getSize()), color: v === null || v === undefined ? 'var(--mantine-color-dimmed)' : undefined }}>
                    {textoDaCelula(v)}
                  </div>
                );
              })}
            </div>
          );
        })}
      </div>
    </div>
  );
}
