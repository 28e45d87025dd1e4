// The shared list screen: filters (inline and advanced), creation and update date
// ranges, paged loading with infinite scroll, record actions, per-user column
// preferences kept on the server, audit history, exports and the training video.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { Button, Group, Menu, Pill, Popover, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { preferenciasDeGrade, type PreferenciasDeGrade } from '../../api';
import { aviso } from '../avisos';
import { abrirLinkExterno } from '../links';
import { logUi, mensagemDeErro } from '../log';
import { camadaPopupAberta } from '../teclado';
import { useConfigMoeda } from '../campos/configMoeda';
import { DateRangeFilter, type ControleDateRangeFilter } from '../campos/DateRangeFilter';
import { isoLocal, periodoDoPreset, textoDoPeriodo, type Periodo, type PresetPeriodo } from '../campos/datas';
import {
  IconeAtualizar,
  IconeFiltro,
  IconeHistorico,
  IconeLapis,
  IconeMais,
  IconeMenu,
  IconeOlho,
  IconePlay,
  IconeProibido,
} from '../campos/icones';
import { criarCarregador, pedirProximaPagina, type EstadoCarga } from './carregador';
import { DialogoAuditoria } from './DialogoAuditoria';
import { DialogoColunas } from './DialogoColunas';
import { DialogoMotivo } from './DialogoMotivo';
import { Filtro } from './FiltrosLista';
import { Grade } from './Grade';
import { aplicarPreferencias, layoutPadrao, mesmoLayout, preferenciasParaSalvar, type LayoutColunas } from './preferencias';
import { idDaColuna, VALORES_INICIAIS_PADRAO, type DescricaoLista, type Linha, type ValoresFiltro } from './tipos';
import { gerarCsv, nomeDoCsv } from './valores';
import { VideoPlayerDialog } from './VideoPlayerDialog';

export interface ControleLista<T extends Linha = Linha> {
  recarregar(): Promise<void>;
  linhas(): T[];
  selecionadas(): T[];
  limparSelecao(): void;
  valoresFiltro(): ValoresFiltro;
}

export interface PropsListarCrudDefault<T extends Linha> extends DescricaoLista<T> {
  controleRef?: MutableRefObject<ControleLista<T> | null>;
  /** Height of the whole list (the grid takes what the toolbar leaves). */
  altura?: number | string;
}

const VAZIO: Periodo = { dataInicio: null, dataFinal: null };
const chavePeriodo = (p: Periodo) => `${p.dataInicio ? isoLocal(p.dataInicio) : ''}|${p.dataFinal ? isoLocal(p.dataFinal) : ''}`;

/** The default request body: the filter texts (empty ones left out) and the ranges as ISO days. */
export function corpoPadrao(filtros: ValoresFiltro, criacao: Periodo, atualizacao: Periodo): Record<string, unknown> {
  const corpo: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(filtros)) if (v !== '' && v !== undefined && v !== null) corpo[k] = v;
  if (criacao.dataInicio) corpo.datacriacao_inicio = isoLocal(criacao.dataInicio);
  if (criacao.dataFinal) corpo.datacriacao_fim = isoLocal(criacao.dataFinal);
  if (atualizacao.dataInicio) corpo.dataatualizacao_inicio = isoLocal(atualizacao.dataInicio);
  if (atualizacao.dataFinal) corpo.dataatualizacao_fim = isoLocal(atualizacao.dataFinal);
  return corpo;
}

function baixarTexto(nome: string, texto: string, tipo: string) {
  const blob = new Blob(['\uFEFF', texto], { type: tipo });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = nome;
  a.rel = 'noopener';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

const SELETOR_FORA = '[role="dialog"], [role="menu"], [role="listbox"], .mantine-Popover-dropdown, .mantine-Notifications-root';

export function ListarCrudDefault<T extends Linha>(p: PropsListarCrudDefault<T>) {
  const { t } = useTranslation();
  const config = useConfigMoeda();
  const titulo = t(`${p.titleKey}.title`);
  const filtros = p.filters ?? [];
  const acoes = p.acoes ?? {};
  const campoDescricao = p.descriptionField ?? 'descricao';
  const datasAtivas = p.filtrosData?.ativo !== false;
  const comAtualizacao = datasAtivas && p.filtrosData?.atualizacao !== false;
  const presetCriacao: PresetPeriodo = p.filtrosData?.presetCriacao ?? 'none';

  const valoresIniciais = useMemo<ValoresFiltro>(() => {
    const v: ValoresFiltro = {};
    for (const f of filtros) if (f.defaultValue !== undefined) v[f.key] = f.defaultValue;
    return { ...v, ...(p.initialFilterValues ?? VALORES_INICIAIS_PADRAO) };
    // The screen's description is read once, like its columns.
  }, []);

  const [valores, setValores] = useState<ValoresFiltro>(valoresIniciais);
  const valoresRef = useRef(valores);
  valoresRef.current = valores;
  const criacaoInicial = useMemo(() => periodoDoPreset(presetCriacao, new Date()) ?? VAZIO, [presetCriacao]);
  const [criacao, setCriacao] = useState<Periodo>(criacaoInicial);
  const [atualizacao, setAtualizacao] = useState<Periodo>(VAZIO);
  const criacaoRef = useRef(criacao);
  const atualizacaoRef = useRef(atualizacao);
  const refCriacao = useRef<ControleDateRangeFilter | null>(null);
  const refAtualizacao = useRef<ControleDateRangeFilter | null>(null);

  const [estado, setEstado] = useState<EstadoCarga<T>>({ linhas: [], carregando: false, pagina: 0, temMais: false });
  const [selecionados, setSelecionados] = useState<Set<string>>(new Set());
  const descricao = useRef(p);
  descricao.current = p;

  const carregador = useMemo(
    () =>
      criarCarregador<T>({
        listar: (body) => descricao.current.dados.listar(body),
        porPagina: p.dados.porPagina,
        corpo: () => {
          const montar = descricao.current.buildBody ?? corpoPadrao;
          return montar({ ...valoresRef.current }, criacaoRef.current, atualizacaoRef.current);
        },
        transformar: (l) => (descricao.current.transformarLinhas ? descricao.current.transformarLinhas(l) : l),
        aoMudar: setEstado,
        aoErro: (e) => {
          void logUi.general(`lista/${descricao.current.titleKey}`, e);
          aviso.erro(mensagemDeErro(e, t('common.lista.erro')));
        },
      }),
    [],
  );
  useEffect(() => () => carregador.descartar(), [carregador]);

  const recarregar = useCallback(() => carregador.carregar(), [carregador]);

  // --- columns and preferences ---------------------------------------------------------
  const colunasBase = useMemo(
    () => p.allColumns.map((c) => ({ id: idDaColuna(c), defaultVisible: c.defaultVisible, width: c.width })),
    [],
  );
  const rotulos = useMemo(() => Object.fromEntries(p.allColumns.map((c) => [idDaColuna(c), c.configLabel ?? c.headerName])), [p.allColumns]);
  const [layout, setLayout] = useState<LayoutColunas>(() => layoutPadrao(colunasBase));
  const layoutRef = useRef(layout);
  layoutRef.current = layout;
  const inicial = useRef<LayoutColunas | null>(null);

  const salvarPreferencias = useCallback(
    async (l: LayoutColunas) => {
      const grid = descricao.current.gridName;
      if (!grid) return { error: false, msg: '' };
      // Saved column states carry widths too; the reader takes ids or states.
      return preferenciasDeGrade.salvar(grid, preferenciasParaSalvar(l) as unknown as PreferenciasDeGrade);
    },
    [],
  );

  // First display: preferences, then the first load.
  useEffect(() => {
    let vivo = true;
    const iniciar = async () => {
      if (p.gridName) {
        try {
          const prefs = await preferenciasDeGrade.ler(p.gridName);
          if (!vivo) return;
          const l = aplicarPreferencias(colunasBase, prefs);
          setLayout(l);
          inicial.current = l;
        } catch (e) {
          void logUi.general(`lista/${p.titleKey}.preferencias`, e);
          inicial.current = layoutRef.current;
        }
      } else inicial.current = layoutRef.current;
      if (!vivo) return;
      if (p.linhasIniciais) carregador.definirLinhas(p.linhasIniciais);
      if (!(p.linhasIniciais && p.naoCarregarInicial)) void carregador.carregar();
    };
    void iniciar();
    return () => {
      vivo = false;
    };
  }, []);

  // Column changes made in the grid are saved when the screen closes.
  useEffect(
    () => () => {
      const base = inicial.current;
      if (!base || !descricao.current.gridName) return;
      if (!mesmoLayout(base, layoutRef.current))
        void salvarPreferencias(layoutRef.current).then((r) => {
          if (r.error) void logUi.general(`lista/${descricao.current.titleKey}.preferencias`, r.msg);
        });
    },
    [salvarPreferencias],
  );

  // --- selection ---------------------------------------------------------------------
  const raiz = useRef<HTMLDivElement | null>(null);
  const idDaLinha = useCallback(
    (l: T, i: number) => {
      if (descricao.current.idDaLinha) return descricao.current.idDaLinha(l, i);
      const id = l.id ?? l.hibrido_id ?? l.pdv_uuid;
      return id === undefined || id === null ? `#${i}` : String(id);
    },
    [],
  );
  const linhasPorId = useMemo(() => new Map(estado.linhas.map((l, i) => [idDaLinha(l, i), l])), [estado.linhas, idDaLinha]);
  const selecionadas = useMemo(() => [...selecionados].map((id) => linhasPorId.get(id)).filter((l): l is T => !!l), [selecionados, linhasPorId]);
  const selecionada = selecionadas.length === 1 ? selecionadas[0] : selecionadas[0] ?? null;

  useEffect(() => {
    descricao.current.aoSelecionar?.(selecionadas);
  }, [selecionadas]);

  // Rows that disappear from the list leave the selection.
  useEffect(() => {
    setSelecionados((s) => {
      const ficam = [...s].filter((id) => linhasPorId.has(id));
      return ficam.length === s.size ? s : new Set(ficam);
    });
  }, [linhasPorId]);

  useEffect(() => {
    const fora = (e: MouseEvent) => {
      const alvo = e.target as Element | null;
      if (!alvo || raiz.current?.contains(alvo) || alvo.closest(SELETOR_FORA)) return;
      setSelecionados((s) => (s.size ? new Set() : s));
    };
    document.addEventListener('mousedown', fora);
    return () => document.removeEventListener('mousedown', fora);
  }, []);

  // --- filters ---------------------------------------------------------------------
  const idPreenchido = filtros.some((f) => f.key === 'id') && !!(valores.id ?? '').trim();
  const primarios = filtros.filter((f) => f.primary && f.key !== 'length');
  const avancados = filtros.filter((f) => !f.primary && f.key !== 'length');
  const filtroLength = filtros.find((f) => f.key === 'length');
  const [painelAberto, setPainelAberto] = useState(false);
  const [rascunho, setRascunho] = useState<ValoresFiltro>(valores);
  const entradas = useRef<Record<string, HTMLInputElement | null>>({});
  const grade = useRef<HTMLDivElement | null>(null);

  const definirValor = (chave: string, v: string, imediato: boolean) => {
    const novo = { ...valoresRef.current, [chave]: v };
    valoresRef.current = novo;
    setValores(novo);
    if (imediato) void recarregar();
  };

  const focarGrade = () => {
    const el = raiz.current?.querySelector<HTMLDivElement>('[data-testid="lista-grade"]');
    el?.focus();
    const primeira = estado.linhas[0];
    if (primeira) setSelecionados(new Set([idDaLinha(primeira, 0)]));
  };

  useEffect(() => {
    if (!p.focoInicial) return;
    const id = setTimeout(() => entradas.current[p.focoInicial!]?.focus(), 100);
    return () => clearTimeout(id);
  }, []);

  const mudarPeriodo = (qual: 'criacao' | 'atualizacao', novo: Periodo) => {
    const ref = qual === 'criacao' ? criacaoRef : atualizacaoRef;
    if (chavePeriodo(ref.current) === chavePeriodo(novo)) return;
    ref.current = novo;
    (qual === 'criacao' ? setCriacao : setAtualizacao)(novo);
    void recarregar();
  };

  const limparFiltros = () => {
    valoresRef.current = { ...valoresIniciais };
    setValores({ ...valoresIniciais });
    setRascunho({ ...valoresIniciais });
    // The date filters go back to their starting presets without a reload of their own.
    criacaoRef.current = criacaoInicial;
    atualizacaoRef.current = VAZIO;
    setCriacao(criacaoInicial);
    setAtualizacao(VAZIO);
    refCriacao.current?.selecionar(presetCriacao);
    refAtualizacao.current?.selecionar('none');
    descricao.current.aoLimparFiltros?.();
    void recarregar();
  };

  // --- actions ---------------------------------------------------------------------------
  const reativar = valores.ativo === 'false';
  const rotuloInativar = reativar ? t('common.lista.reativar') : t('common.lista.inativar');
  const podeInativar = !!acoes.inativar && (typeof acoes.inativar === 'function' || !!p.dados.inativar);
  const podeAuditar = !!acoes.auditoria && (typeof acoes.auditoria === 'function' || !!p.dados.auditoria);
  const temConfiguracao = acoes.configuracao !== false;
  const [motivoPara, setMotivoPara] = useState<T | null>(null);
  const [auditoriaDe, setAuditoriaDe] = useState<T | null>(null);
  const [colunasAbertas, setColunasAbertas] = useState(false);
  const [videoAberto, setVideoAberto] = useState(false);

  const podeEditar = (l: T | null) => !!l && !!acoes.editar && (acoes.podeEditar ? acoes.podeEditar(l) : true);
  const abrirLinha = (l: T) => {
    if (acoes.abrir) acoes.abrir(l);
    else if (podeEditar(l)) acoes.editar!(l);
  };

  const inativarLinha = (l: T) => {
    if (typeof acoes.inativar === 'function') acoes.inativar(l, reativar);
    else setMotivoPara(l);
  };

  const auditarLinha = (l: T) => {
    if (typeof acoes.auditoria === 'function') acoes.auditoria(l);
    else setAuditoriaDe(l);
  };

  const exportarExcel = () => {
    const visiveis = layout.ordem
      .filter((id) => layout.visiveis[id] !== false)
      .map((id) => p.allColumns.find((c) => idDaColuna(c) === id))
      .filter((c): c is NonNullable<typeof c> => !!c);
    const csv = gerarCsv(visiveis, estado.linhas, config, { sim: t('common.lista.grid.sim'), nao: t('common.lista.grid.nao') });
    baixarTexto(nomeDoCsv(titulo), csv, 'text/csv;charset=utf-8');
  };

  const abrirTutorial = () => {
    if (p.videoCode) setVideoAberto(true);
    else if (acoes.paginaTutorial) void abrirLinkExterno(acoes.paginaTutorial);
  };

  // F5 is "Novo" here (the page itself never reloads).
  useEffect(() => {
    if (!acoes.novo) return;
    const tecla = (e: KeyboardEvent) => {
      if (e.key !== 'F5' || e.ctrlKey || e.metaKey || e.altKey) return;
      if (camadaPopupAberta()) return;
      e.preventDefault();
      descricao.current.acoes?.novo?.();
    };
    document.addEventListener('keydown', tecla);
    return () => document.removeEventListener('keydown', tecla);
  }, [acoes.novo]);

  if (p.controleRef)
    p.controleRef.current = {
      recarregar,
      linhas: () => estado.linhas,
      selecionadas: () => selecionadas,
      limparSelecao: () => setSelecionados(new Set()),
      valoresFiltro: () => ({ ...valoresRef.current }),
    };

  const onRolagem = useCallback(
    (ultima: number) => {
      if (pedirProximaPagina(ultima, carregador.estado.linhas.length, carregador.estado)) void carregador.proximaPagina();
    },
    [carregador],
  );

  const descricaoDaLinha = (l: T | null) => {
    const v = l ? l[campoDescricao] : undefined;
    return v === null || v === undefined ? '' : String(v);
  };

  const sufixoMotivo = reativar
    ? t('common.motivo.voltaraAtivo')
    : p.inativoSemVolta
      ? t('common.motivo.naoPoderaReativar')
      : t('common.motivo.poderaReativar');

  const chips: Array<{ chave: 'criacao' | 'atualizacao'; texto: string }> = [];
  if (datasAtivas && (criacao.dataInicio || criacao.dataFinal))
    chips.push({ chave: 'criacao', texto: `${t('common.lista.dtCriacao')}: ${textoDoPeriodo(criacao)}` });
  if (comAtualizacao && (atualizacao.dataInicio || atualizacao.dataFinal))
    chips.push({ chave: 'atualizacao', texto: `${t('common.lista.dtAtualizacao')}: ${textoDoPeriodo(atualizacao)}` });

  const botao = (rotulo: ReactNode, icone: ReactNode, acao: () => void, op: { desabilitado?: boolean; cor?: string; testid?: string; variante?: string } = {}) => (
    <Button
      size="xs"
      variant={op.variante ?? 'light'}
      color={op.cor}
      leftSection={icone}
      onClick={acao}
      disabled={op.desabilitado}
      data-testid={op.testid}
    >
      {rotulo}
    </Button>
  );

  const temMenu = acoes.excel || acoes.pdf || temConfiguracao || podeAuditar;

  return (
    <Stack ref={raiz} gap="xs" style={{ height: p.altura ?? 'calc(100vh - 120px)', minHeight: 320 }} data-testid={`lista-${p.titleKey}`}>
      <Group justify="space-between" align="flex-end" gap="xs" wrap="wrap">
        <Group gap="xs" align="flex-end" wrap="wrap">
          {primarios.map((f) => (
            <Filtro
              key={f.key}
              filtro={f}
              valor={valores[f.key] ?? ''}
              desabilitado={idPreenchido && f.key !== 'id'}
              onValor={(v, imediato) => definirValor(f.key, v, imediato)}
              onDescer={f.type === 'text' ? focarGrade : undefined}
              refInput={(el) => {
                entradas.current[f.key] = el;
              }}
            />
          ))}
          {datasAtivas && (
            <DateRangeFilter
              ref={refCriacao}
              label={t('common.lista.dtCriacao')}
              includeNone
              presetInicial={presetCriacao}
              onChange={(novo) => mudarPeriodo('criacao', novo)}
              disabled={idPreenchido}
              data-testid="filtro-datacriacao"
            />
          )}
          {comAtualizacao && (
            <DateRangeFilter
              ref={refAtualizacao}
              label={t('common.lista.dtAtualizacao')}
              includeNone
              presetInicial="none"
              onChange={(novo) => mudarPeriodo('atualizacao', novo)}
              disabled={idPreenchido}
              data-testid="filtro-dataatualizacao"
            />
          )}
          {avancados.length > 0 && (
            <Popover
              opened={painelAberto}
              onChange={setPainelAberto}
              position="bottom-start"
              withinPortal
              trapFocus
              returnFocus
              closeOnEscape
              shadow="md"
            >
              <Popover.Target>
                <Button
                  size="xs"
                  variant="default"
                  leftSection={<IconeFiltro />}
                  onClick={() => {
                    setRascunho({ ...valoresRef.current });
                    setPainelAberto((a) => !a);
                  }}
                  data-testid="lista-filtros-avancados"
                >
                  {t('common.lista.filtrosAvancados')}
                </Button>
              </Popover.Target>
              <Popover.Dropdown>
                <Stack gap="xs" miw={260}>
                  {avancados.map((f) => (
                    <Filtro
                      key={f.key}
                      filtro={f}
                      valor={rascunho[f.key] ?? ''}
                      semRecarga
                      desabilitado={idPreenchido && f.key !== 'id'}
                      onValor={(v) => setRascunho((r) => ({ ...r, [f.key]: v }))}
                    />
                  ))}
                  <Group justify="flex-end">
                    <Button
                      size="xs"
                      onClick={() => {
                        const novo = { ...valoresRef.current, ...rascunho };
                        valoresRef.current = novo;
                        setValores(novo);
                        setPainelAberto(false);
                        void recarregar();
                      }}
                    >
                      {t('common.lista.aplicar')}
                    </Button>
                  </Group>
                </Stack>
              </Popover.Dropdown>
            </Popover>
          )}
          <Button size="xs" variant="subtle" onClick={limparFiltros} data-testid="lista-limpar-filtros">
            {t('common.lista.limparFiltros')}
          </Button>
        </Group>
        <Group gap={6} wrap="wrap">
          {botao(t('common.lista.atualizar'), <IconeAtualizar />, () => void recarregar(), { variante: 'default', testid: 'lista-atualizar' })}
          {(p.videoCode || acoes.paginaTutorial) && botao(t('common.lista.tutorial'), <IconePlay />, abrirTutorial, { variante: 'default' })}
          {acoes.visualizar &&
            botao(t('common.lista.visualizar'), <IconeOlho />, () => selecionada && acoes.visualizar!(selecionada), { desabilitado: !selecionada })}
          {acoes.novo && botao(t('common.lista.novo'), <IconeMais />, () => acoes.novo!(), { variante: 'filled', testid: 'lista-novo' })}
          {acoes.editar &&
            botao(t('common.lista.editar'), <IconeLapis />, () => selecionada && acoes.editar!(selecionada), {
              desabilitado: !podeEditar(selecionada),
              testid: 'lista-editar',
            })}
          {podeInativar &&
            botao(rotuloInativar, <IconeProibido />, () => selecionada && inativarLinha(selecionada), {
              desabilitado: !selecionada,
              cor: reativar ? 'green' : 'red',
              testid: 'lista-inativar',
            })}
          {acoes.excel && botao(t('common.lista.excel'), null, exportarExcel, { variante: 'default', testid: 'lista-excel' })}
          {acoes.pdf && botao(t('common.lista.listaPdf'), null, () => acoes.pdf!(estado.linhas), { variante: 'default' })}
          {temConfiguracao &&
            botao(t('common.lista.configGrid'), null, () => setColunasAbertas(true), { variante: 'default', testid: 'lista-config-grid' })}
          {temMenu && (
            <Menu position="bottom-end" withinPortal>
              <Menu.Target>
                <Button size="xs" variant="default" leftSection={<IconeMenu />} data-testid="lista-opcoes">
                  {t('common.lista.opcoes')}
                </Button>
              </Menu.Target>
              <Menu.Dropdown>
                {acoes.excel && <Menu.Item onClick={exportarExcel}>{t('common.lista.exportarExcel')}</Menu.Item>}
                {acoes.pdf && <Menu.Item onClick={() => acoes.pdf!(estado.linhas)}>{t('common.lista.listaPdf')}</Menu.Item>}
                {temConfiguracao && <Menu.Item onClick={() => setColunasAbertas(true)}>{t('common.lista.configGrid')}</Menu.Item>}
                {podeAuditar && (
                  <Menu.Item
                    leftSection={<IconeHistorico />}
                    disabled={!selecionada}
                    onClick={() => selecionada && auditarLinha(selecionada)}
                    data-testid="lista-auditoria"
                  >
                    {t('audit.menu')}
                  </Menu.Item>
                )}
              </Menu.Dropdown>
            </Menu>
          )}
        </Group>
      </Group>
      {p.extra}
      {chips.length > 0 && (
        <Group gap={6}>
          {chips.map((c) => (
            <Pill
              key={c.chave}
              withRemoveButton
              data-testid={`chip-${c.chave}`}
              removeButtonProps={{ 'aria-label': t('common.lista.removerFiltro') } as never}
              onRemove={() => (c.chave === 'criacao' ? refCriacao : refAtualizacao).current?.selecionar('none')}
            >
              {c.texto}
            </Pill>
          ))}
        </Group>
      )}
      <div ref={grade} style={{ flex: 1, minHeight: 0 }}>
        <Grade<T>
          colunas={p.allColumns}
          linhas={estado.linhas}
          layout={layout}
          onLayout={setLayout}
          config={config}
          idDaLinha={idDaLinha}
          selecionados={selecionados}
          onSelecionar={(ids) => setSelecionados(ids)}
          multipla={p.selecaoMultipla}
          onAbrir={acoes.abrir || acoes.editar ? abrirLinha : undefined}
          onRolagem={onRolagem}
          vazio={estado.carregando ? undefined : t('common.lista.semRegistros')}
        />
      </div>
      <Group justify="space-between" gap="xs">
        <Group gap="md">
          <Text size="xs" data-testid="lista-registros">
            {t('common.lista.registros', { count: estado.linhas.length })}
          </Text>
          {estado.carregando && (
            <Text size="xs" c="dimmed" data-testid="lista-carregando">
              {t('common.lista.carregando')}
            </Text>
          )}
        </Group>
        {filtroLength && (
          <Group gap={6} align="center">
            <Text size="xs">{t('common.lista.porVez')}</Text>
            <Filtro filtro={{ ...filtroLength, label: '' }} valor={valores.length ?? ''} onValor={(v, imediato) => definirValor('length', v, imediato)} />
          </Group>
        )}
      </Group>

      <DialogoMotivo
        aberto={!!motivoPara}
        onFechar={() => setMotivoPara(null)}
        titulo={`${rotuloInativar} ${titulo} #${motivoPara ? String(motivoPara.id ?? '') : ''}`}
        descricao={
          <>
            {reativar ? t('common.motivo.perguntaReativar') : t('common.motivo.perguntaInativar')} <b>{descricaoDaLinha(motivoPara)}</b>?{sufixoMotivo}
          </>
        }
        aviso={p.avisoInativar}
        rotuloConfirmar={rotuloInativar}
        validar={p.validarMotivo}
        cor={reativar ? 'green' : 'red'}
        onConfirmar={async (motivo) => {
          const alvo = motivoPara;
          if (!alvo || !p.dados.inativar) return false;
          try {
            await p.dados.inativar(alvo.id as number | string, motivo, reativar);
          } catch (e) {
            aviso.erro(mensagemDeErro(e, t('common.motivo.erroAo', { acao: rotuloInativar.toLowerCase() })));
            return false;
          }
          aviso.sucesso(reativar ? t('common.motivo.reativado') : t('common.motivo.inativado'));
          void recarregar();
          return true;
        }}
      />
      {p.dados.auditoria && (
        <DialogoAuditoria
          aberto={!!auditoriaDe}
          onFechar={() => setAuditoriaDe(null)}
          tituloTela={titulo}
          id={auditoriaDe ? ((auditoriaDe.id as number | string) ?? null) : null}
          buscar={p.dados.auditoria}
        />
      )}
      {temConfiguracao && (
        <DialogoColunas
          aberto={colunasAbertas}
          onFechar={() => setColunasAbertas(false)}
          layout={layout}
          rotulos={rotulos}
          onSalvar={async (novo) => {
            setLayout(novo);
            const r = await salvarPreferencias(novo);
            if (r.error) {
              aviso.erro(r.msg || t('common.colunas.erro'));
              return false;
            }
            inicial.current = novo;
            aviso.sucesso(t('common.colunas.salvo'));
            return true;
          }}
        />
      )}
      {p.videoCode && <VideoPlayerDialog aberto={videoAberto} onFechar={() => setVideoAberto(false)} codigo={p.videoCode} />}
    </Stack>
  );
}
