// Product search dialog (F3): filters over the local product tables, pages of
// 1000 rows, Enter or a double click chooses. Works offline.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { ActionIcon, Button, Checkbox, Collapse, Group, Menu, Modal, ScrollArea, Select, SimpleGrid, Stack, Table, Text, TextInput, Tooltip } from '@mantine/core';
import { tableFeatures, useTable, type ColumnDef } from '@tanstack/react-table';
import { useTranslation } from 'react-i18next';
import type { CriteriosDePesquisa, LinhaDePesquisa } from './pesquisa';

export const LINHAS_POR_PAGINA = 1000;
/** A new search shows its first rows before the rest of the page arrives. */
export const PRIMEIRAS_LINHAS = 50;

export interface TabelaDePreco {
  id: number;
  descricao: string;
}

export interface PropsDialogoBuscaProduto {
  aberto: boolean;
  onFechar: () => void;
  onEscolher: (l: LinhaDePesquisa) => void;
  /** Runs the search (the service's `pesquisar`). */
  pesquisar: (c: CriteriosDePesquisa, tabelaId: number | null, pagina: { limite: number; pagina: number }) => Promise<LinhaDePesquisa[]>;
  /** Active price tables; the terminal's is the default. */
  tabelas: TabelaDePreco[];
  tabelaPadrao: number | null;
  /** Terminal's `exibir_saldo`: the stock columns exist only with it. */
  exibirSaldo: boolean;
  /** Setting BUSCA_PRODUTO_FOCO = "marca". */
  focarMarca?: boolean;
  /** Setting MANTER_HISTORICO_ITENS: filters kept in memory between openings. */
  manterHistorico?: boolean;
  /** Text a failed scan brings to the search. */
  textoInicial?: string;
  /** Formats money for the "Valor" column. */
  formatarValor?: (v: string | null) => string;
}

interface Filtros {
  descricao: string;
  exata: boolean;
  marca: string;
  referencia: string;
  tabelaId: number | null;
  id: string;
  gtin: string;
  grupo: string;
  subgrupo: string;
  colecao: string;
  ncm: string;
}

const VAZIO: Omit<Filtros, 'tabelaId'> = { descricao: '', exata: false, marca: '', referencia: '', id: '', gtin: '', grupo: '', subgrupo: '', colecao: '', ncm: '' };

// Kept in memory only (never stored) when the terminal keeps the item history.
let historico: Filtros | null = null;

type Coluna = { id: string; rotulo: string; opcional?: boolean; saldo?: boolean; direita?: boolean; valor: (l: LinhaDePesquisa) => ReactNode };

const recursos = tableFeatures({});

export function DialogoBuscaProduto(props: PropsDialogoBuscaProduto) {
  const { aberto, onFechar, onEscolher, pesquisar, tabelas, tabelaPadrao, exibirSaldo, focarMarca, manterHistorico, textoInicial } = props;
  const { t } = useTranslation();
  const formatar = props.formatarValor ?? ((v: string | null) => v ?? '');
  const [filtros, setFiltros] = useState<Filtros>({ ...VAZIO, tabelaId: tabelaPadrao });
  const [mais, setMais] = useState(false);
  const [linhas, setLinhas] = useState<LinhaDePesquisa[]>([]);
  const [pagina, setPagina] = useState(0);
  const [temMais, setTemMais] = useState(false);
  const [carregando, setCarregando] = useState(false);
  const [foco, setFoco] = useState(0);
  const [opcionais, setOpcionais] = useState<Record<string, boolean>>({});
  const pedido = useRef(0);
  const corpo = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (!aberto) return;
    const base = manterHistorico && historico ? historico : { ...VAZIO, tabelaId: tabelaPadrao };
    setFiltros(textoInicial ? { ...base, descricao: textoInicial } : base);
  }, [aberto, manterHistorico, tabelaPadrao, textoInicial]);

  useEffect(() => {
    if (manterHistorico && aberto) historico = filtros;
  }, [filtros, manterHistorico, aberto]);

  const criterios = useMemo<CriteriosDePesquisa>(
    () => ({
      descricao: filtros.descricao,
      exata: filtros.exata,
      marca: filtros.marca,
      referencia: filtros.referencia,
      id: filtros.id,
      gtin: filtros.gtin,
      grupo: filtros.grupo,
      subgrupo: filtros.subgrupo,
      colecao: filtros.colecao,
      ncm: filtros.ncm,
    }),
    [filtros],
  );

  const carregar = useCallback(
    async (p: number) => {
      const meu = ++pedido.current;
      setCarregando(true);
      try {
        if (p === 0) {
          // A screenful first: a whole page of a common word takes several times longer to
          // read and carry over; the page then replaces it, the same rows leading.
          const primeiras = await pesquisar(criterios, filtros.tabelaId, { limite: PRIMEIRAS_LINHAS, pagina: 0 });
          if (meu !== pedido.current) return;
          setLinhas(primeiras);
          setTemMais(false);
          setPagina(0);
          setFoco(0);
          if (primeiras.length < PRIMEIRAS_LINHAS) return;
        }
        const r = await pesquisar(criterios, filtros.tabelaId, { limite: LINHAS_POR_PAGINA, pagina: p });
        if (meu !== pedido.current) return;
        setLinhas((atual) => (p === 0 ? r : [...atual, ...r]));
        setTemMais(r.length === LINHAS_POR_PAGINA);
        setPagina(p);
      } finally {
        if (meu === pedido.current) setCarregando(false);
      }
    },
    [criterios, filtros.tabelaId, pesquisar],
  );

  useEffect(() => {
    if (!aberto) return;
    const timer = setTimeout(() => void carregar(0), 250);
    return () => clearTimeout(timer);
  }, [aberto, carregar]);

  const colunas = useMemo<Coluna[]>(() => {
    const c = (id: string, valor: Coluna['valor'], extra: Partial<Coluna> = {}): Coluna => ({ id, rotulo: t(`produto.pesquisa.colunas.${id}`), valor, ...extra });
    const saldo = (v: string | null) => <Text span size="sm" c={v !== null && Number(v) <= 0 ? 'red' : undefined}>{v ?? '—'}</Text>;
    return [
      c('codigo', (l) => l.id),
      c('descricao', (l) => (
        <>
          {l.descricao}
          {l.em_compra && <Tooltip label={t('produto.pesquisa.sinais.emCompra')}><Text span c="blue"> ●</Text></Tooltip>}
          {l.vida_util && <Tooltip label={t('produto.pesquisa.sinais.vidaUtil')}><Text span c="orange"> ◆</Text></Tooltip>}
        </>
      )),
      c('grade', (l) => [l.grade_item1, l.grade_item2].filter(Boolean).join(' · ')),
      c('referencia', (l) => l.referencia ?? ''),
      c('marca', (l) => l.marca ?? ''),
      c('un', (l) => l.unidade ?? ''),
      c('saldo', (l) => saldo(l.saldo_gerencial), { saldo: true, direita: true }),
      c('valor', (l) => formatar(l.valor), { direita: true }),
      c('gtin', (l) => l.gtin ?? '', { opcional: true }),
      c('saldoContabil', (l) => saldo(l.saldo_contabil), { opcional: true, saldo: true, direita: true }),
      c('grupo', (l) => l.grupo ?? '', { opcional: true }),
      c('subgrupo', (l) => l.subgrupo ?? '', { opcional: true }),
      c('colecao', (l) => l.colecao ?? '', { opcional: true }),
      c('ncm', (l) => l.ncm ?? '', { opcional: true }),
      c('estoque', (l) => l.armazenamento ?? '', { opcional: true, saldo: true }),
    ].filter((x) => exibirSaldo || !x.saldo);
  }, [t, exibirSaldo, formatar]);

  const visiveis = useMemo(() => colunas.filter((c) => !c.opcional || opcionais[c.id]), [colunas, opcionais]);
  const definicoes = useMemo<ColumnDef<typeof recursos, LinhaDePesquisa, unknown>[]>(
    () => visiveis.map((c) => ({ id: c.id, header: c.rotulo, accessorFn: (l: LinhaDePesquisa) => c.valor(l) })),
    [visiveis],
  );
  const tabela = useTable({ features: recursos, columns: definicoes, data: linhas, getRowId: (l) => `${l.id}-${l.grade_id ?? 0}` });
  const linhasModelo = tabela.getRowModel().rows;

  const escolher = (l: LinhaDePesquisa | undefined) => l && onEscolher(l);

  const tecla = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setFoco((f) => Math.min(linhas.length - 1, Math.max(0, f + (e.key === 'ArrowDown' ? 1 : -1))));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      escolher(linhas[foco]);
    }
  };

  useEffect(() => {
    corpo.current?.querySelector(`[data-linha="${foco}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [foco]);

  const campo = (k: keyof Omit<Filtros, 'exata' | 'tabelaId'>, autoFocus = false) => (
    <TextInput
      label={t(`produto.pesquisa.filtros.${k}`)}
      value={filtros[k]}
      data-autofocus={autoFocus || undefined}
      onChange={(e) => {
        const v = e.currentTarget.value;
        setFiltros((f) => ({ ...f, [k]: v }));
      }}
    />
  );

  return (
    <Modal opened={aberto} onClose={onFechar} title={t('produto.pesquisa.titulo')} size="95%" centered>
      <Stack gap="sm" onKeyDown={tecla}>
        <Text size="sm" c="dimmed">
          {t('produto.pesquisa.descricao')}
        </Text>
        <Group align="flex-end" grow>
          {campo('marca', !!focarMarca)}
          <TextInput
            label={t('produto.pesquisa.filtros.descricao')}
            data-testid="busca-descricao"
            value={filtros.descricao}
            data-autofocus={!focarMarca || undefined}
            onChange={(e) => {
              const v = e.currentTarget.value;
              setFiltros((f) => ({ ...f, descricao: v }));
            }}
            rightSection={
              <Tooltip label={t(filtros.exata ? 'produto.pesquisa.exataLigada' : 'produto.pesquisa.exataDesligada')}>
                <ActionIcon variant={filtros.exata ? 'filled' : 'subtle'} onClick={() => setFiltros((f) => ({ ...f, exata: !f.exata }))} aria-pressed={filtros.exata}>
                  =
                </ActionIcon>
              </Tooltip>
            }
          />
          {campo('referencia')}
          <Button variant="light" onClick={() => setMais((m) => !m)} style={{ flexGrow: 0 }}>
            {t('produto.pesquisa.filtros.mais')}
          </Button>
          <Menu closeOnItemClick={false}>
            <Menu.Target>
              <Button variant="subtle" style={{ flexGrow: 0 }}>
                {t('produto.pesquisa.colunasOpcionais')}
              </Button>
            </Menu.Target>
            <Menu.Dropdown>
              {colunas
                .filter((c) => c.opcional)
                .map((c) => (
                  <Menu.Item key={c.id}>
                    <Checkbox label={c.rotulo} checked={!!opcionais[c.id]} onChange={(e) => {
                        const marcado = e.currentTarget.checked;
                        setOpcionais((o) => ({ ...o, [c.id]: marcado }));
                      }} />
                  </Menu.Item>
                ))}
            </Menu.Dropdown>
          </Menu>
        </Group>
        <Collapse expanded={mais}>
          <SimpleGrid cols={{ base: 2, md: 4 }}>
            <Select
              label={t('produto.pesquisa.filtros.tabela')}
              data={tabelas.map((x) => ({ value: String(x.id), label: x.descricao }))}
              value={filtros.tabelaId === null ? null : String(filtros.tabelaId)}
              onChange={(v) => setFiltros((f) => ({ ...f, tabelaId: v === null ? null : Number(v) }))}
              clearable
            />
            {campo('id')}
            {campo('gtin')}
            {campo('grupo')}
            {campo('subgrupo')}
            {campo('colecao')}
            {campo('ncm')}
          </SimpleGrid>
        </Collapse>
        {filtros.tabelaId === null && (
          <Text size="sm" c="orange">
            {t('produto.pesquisa.semTabela.a')}
            <b>{t('produto.pesquisa.semTabela.tabela')}</b>
            {t('produto.pesquisa.semTabela.em')}
            <b>{t('produto.pesquisa.semTabela.filtros')}</b>
            {t('produto.pesquisa.semTabela.fim')}
          </Text>
        )}
        {/* the scroll bars take their own room: they never cover the value column or the last row */}
        <ScrollArea h="60vh" viewportRef={corpo} type="auto" offsetScrollbars scrollbarSize={10}>
          <Table striped highlightOnHover stickyHeader>
            <Table.Thead>
              {tabela.getHeaderGroups().map((g) => (
                <Table.Tr key={g.id}>
                  {g.headers.map((h) => (
                    <Table.Th key={h.id} style={{ textAlign: visiveis.find((c) => c.id === h.column.id)?.direita ? 'right' : undefined }}>
                      {String(h.column.columnDef.header ?? '')}
                    </Table.Th>
                  ))}
                </Table.Tr>
              ))}
            </Table.Thead>
            <Table.Tbody>
              {linhasModelo.map((r, i) => (
                <Table.Tr
                  key={r.id}
                  data-testid="busca-linha"
                  data-linha={i}
                  onClick={() => setFoco(i)}
                  onDoubleClick={() => escolher(r.original)}
                  style={{ cursor: 'pointer', background: i === foco ? 'var(--mantine-color-blue-light)' : undefined }}
                >
                  {visiveis.map((c) => (
                    <Table.Td key={c.id} style={{ textAlign: c.direita ? 'right' : undefined }}>
                      {c.valor(r.original)}
                    </Table.Td>
                  ))}
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
          {!carregando && linhas.length === 0 && (
            <Text ta="center" c="dimmed" py="md">
              {t('produto.pesquisa.nenhum')}
            </Text>
          )}
        </ScrollArea>
        <Group justify="space-between">
          <Text size="xs" c="dimmed">
            {carregando ? t('produto.pesquisa.buscando') : linhas.length}
          </Text>
          {temMais && (
            <Button variant="light" size="xs" loading={carregando} onClick={() => void carregar(pagina + 1)}>
              {t('produto.pesquisa.carregarMais')}
            </Button>
          )}
        </Group>
      </Stack>
    </Modal>
  );
}
