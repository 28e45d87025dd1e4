// The notification reader: filters, a day-grouped list loaded page by page as it
// scrolls, and the selected notice on the right (opened, and so marked read).
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Badge, Box, Button, Checkbox, Divider, Group, Loader, Paper, Select, Stack, Text, Title, UnstyledButton } from '@mantine/core';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { AppScreen } from '../shell/tela/AppScreen';
import { aviso } from '../shell/avisos';
import { DateRangeFilter, type Periodo } from '../shell/campos';
import { IconeSino } from '../shell/icones';
import { mensagemDeErro } from '../shell/log';
import { useLoja } from '../shell/loja';
import { lojaEmpresa } from '../shell/servicos';
import { empresaDoTerminalLocal } from './empresaLocal';
import {
  agruparPorDia,
  assuntoDe,
  cabecalhoDoDia,
  corDoGrupo,
  dataBr,
  formatarDocumento,
  horaBr,
  idade,
  lerData,
  pertenca,
  rotuloDoCampo,
  valorDoCampo,
  type Pertenca,
} from './leitura';
import { notificacaoService, notificacaoStore, type EmpresaDaNotificacao, type ItemDeCatalogo, type Notificacao } from './notificacoes';

const POR_PAGINA = 50;

type Filtro = { grupo: string | null; periodo: Periodo; apenasNaoLidas: boolean };

const diaIso = (d: Date | null | undefined) =>
  d ? `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}` : null;

function BlocoEmpresa({ titulo, empresa }: { titulo: string; empresa?: EmpresaDaNotificacao | null }) {
  if (!empresa) return null;
  const curto = (empresa.nomeresumido ?? '').trim() || (empresa.nome ?? '').trim();
  const nome = (empresa.nome ?? '').trim();
  const cnpj = (empresa.cnpj ?? '').replace(/\D/g, '');
  return (
    <Box>
      <Text size="xs" c="dimmed" tt="uppercase" fw={600}>
        {titulo}
      </Text>
      {curto && <Text fw={600}>{curto}</Text>}
      {nome && nome !== curto && <Text size="sm">{nome}</Text>}
      {cnpj && <Text size="sm">{formatarDocumento(cnpj) ?? empresa.cnpj}</Text>}
    </Box>
  );
}

function Par({ rotulo, children }: { rotulo: string; children: ReactNode }) {
  return (
    <Box>
      <Text size="xs" c="dimmed" tt="uppercase" fw={600}>
        {rotulo}
      </Text>
      <Box>{children}</Box>
    </Box>
  );
}

function AcaoOuAviso({ p, botao, acao }: { p: Pertenca; botao: string; acao?: () => void }) {
  const { t } = useTranslation();
  if (p.tipo === 'abrivel')
    return (
      <Button variant="light" onClick={acao} data-testid="acao-notificacao">
        {botao}
      </Button>
    );
  const texto =
    p.tipo === 'outroProduto'
      ? t('notificacoes.outroProduto', { produto: p.produto })
      : p.empresa
        ? t('notificacoes.outraEmpresa', { empresa: p.empresa })
        : t('notificacoes.outraEmpresaSemNome');
  return (
    <Text size="sm" c="dimmed" data-testid="aviso-estrangeiro">
      {texto}
    </Text>
  );
}

function BlocoDoTipo({ n, p }: { n: Notificacao; p: Pertenca }) {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const d = n.dados ?? {};
  const txt = (v: unknown) => (v === null || v === undefined || v === '' ? '—' : String(v));
  switch (n.tipo) {
    case 'venda_cancelada':
      return (
        <Stack gap="xs">
          <Text size="xl" fw={700}>
            {txt(d.valor)}
          </Text>
          <Par rotulo={t('notificacoes.venda')}>#{txt(d.numero)}</Par>
          <Par rotulo={t('notificacoes.motivo')}>{txt(d.motivo)}</Par>
          <Par rotulo={t('notificacoes.canceladaPor')}>{txt(d.usuario_cancelamento_nome)}</Par>
          <BlocoEmpresa titulo={t('notificacoes.emitidaNaEmpresa')} empresa={n.empresa} />
          {d.vendaId !== undefined && d.vendaId !== null && <AcaoOuAviso p={p} botao={t('notificacoes.abrirVenda')} />}
        </Stack>
      );
    case 'limite_alterado': {
      const antes = Number(d.limiteAnteriorNumero);
      const depois = Number(d.limiteNovoNumero);
      const cor = depois > antes ? 'green' : depois < antes ? 'red' : undefined;
      return (
        <Stack gap="xs">
          <Group gap="sm">
            <Text td="line-through" c="dimmed">
              {txt(d.limiteAnterior)}
            </Text>
            <Text fw={700} c={cor} data-testid="limite-novo">
              {txt(d.limiteNovo)}
            </Text>
          </Group>
          <Par rotulo={t('notificacoes.cliente')}>{txt(d.pessoa)}</Par>
          <Par rotulo={t('notificacoes.alteradoPor')}>{txt(d.usuario_alteracao_nome)}</Par>
          <BlocoEmpresa titulo={t('notificacoes.alteradoNaEmpresa')} empresa={n.empresa} />
          {d.pessoaId !== undefined && d.pessoaId !== null && (
            <AcaoOuAviso
              p={p}
              botao={t('notificacoes.abrirCliente')}
              acao={() => void navegar({ to: '/pessoas/$id', params: { id: String(d.pessoaId) } as never })}
            />
          )}
        </Stack>
      );
    }
    case 'liberacao_solicitada':
      return (
        <Stack gap="xs">
          {d.tipo !== undefined && <Badge variant="light">{txt(d.tipo)}</Badge>}
          <Text>{txt(d.loja)}</Text>
          <Par rotulo={t('notificacoes.solicitadoPor')}>{txt(d.requerente)}</Par>
          {d.texto !== undefined && (
            <Paper withBorder p="xs" bg="var(--mantine-color-gray-0)">
              <Text size="sm" style={{ whiteSpace: 'pre-wrap' }}>
                {txt(d.texto)}
              </Text>
            </Paper>
          )}
          <BlocoEmpresa titulo={t('notificacoes.empresaDoPedido')} empresa={n.empresa} />
          {d.liberacaoId !== undefined && d.liberacaoId !== null && <AcaoOuAviso p={p} botao={t('notificacoes.abrirLiberacoes')} />}
        </Stack>
      );
    case 'termo_de_uso':
      return (
        <Stack gap="xs">
          <Par rotulo={t('notificacoes.prazoAceite')}>{valorDoCampo(d.prazoAceite, t).join(' ')}</Par>
          <Par rotulo={t('notificacoes.valeParaEmpresas')}>
            {(Array.isArray(d.empresas) ? d.empresas : []).map((e, i) => (
              <Text size="sm" key={i}>
                {typeof e === 'object' && e !== null
                  ? String((e as Record<string, unknown>).nomeresumido ?? (e as Record<string, unknown>).nome ?? JSON.stringify(e))
                  : String(e)}
              </Text>
            ))}
          </Par>
        </Stack>
      );
    default:
      return (
        <Stack gap="xs">
          {Object.entries(d).map(([k, v]) => (
            <Par key={k} rotulo={rotuloDoCampo(k)}>
              {valorDoCampo(v, t).map((l, i) => (
                <Text size="sm" key={i}>
                  {l}
                </Text>
              ))}
            </Par>
          ))}
          <BlocoEmpresa titulo={t('notificacoes.empresa')} empresa={n.empresa} />
        </Stack>
      );
  }
}

function Detalhe({ n, tipos, empresa }: { n: Notificacao; tipos: Map<string, string>; empresa?: { grupo?: string; schemaInfoId?: number } }) {
  const { t } = useTranslation();
  const d = lerData(n.datacriacao);
  const lida = lerData(n.data_leitura);
  const p = pertenca(n, empresa);
  return (
    <Stack gap="sm" data-testid="detalhe-notificacao">
      <Group gap="xs">
        <Badge color={corDoGrupo(n.grupo)}>{(n.n_grupo ?? n.grupo ?? '').trim() || '—'}</Badge>
      </Group>
      <Title order={3}>{assuntoDe(n, tipos)}</Title>
      {d && (
        <Text size="sm" c="dimmed">
          {dataBr(d)} {horaBr(d)}
        </Text>
      )}
      <Text style={{ whiteSpace: 'pre-wrap' }}>{(n.mensagem ?? '').trim() || assuntoDe(n, tipos)}</Text>
      <Divider />
      <BlocoDoTipo n={n} p={p} />
      {n.lida && lida && (
        <Text size="xs" c="dimmed">
          {t('notificacoes.lidaEm')} {dataBr(lida)} {horaBr(lida)}
        </Text>
      )}
    </Stack>
  );
}

export default function TelaNotificacoes() {
  const { t } = useTranslation();
  const bruto = (useSearch({ strict: false }) as { id?: unknown }).id;
  const busca = { id: typeof bruto === 'number' ? bruto : /^\d+$/.test(String(bruto ?? '')) ? Number(bruto) : undefined };
  // The route's id is used once: by the load that follows it, or at once when already listed.
  const idDaRota = useRef<number | undefined>(busca.id);
  const idConsumido = useRef<number | undefined>(undefined);
  const [grupos, setGrupos] = useState<ItemDeCatalogo[]>([]);
  const [tipos, setTipos] = useState<Map<string, string>>(new Map());
  const [filtro, setFiltro] = useState<Filtro>({ grupo: null, periodo: { dataInicio: null, dataFinal: null }, apenasNaoLidas: false });
  const [itens, setItens] = useState<Notificacao[]>([]);
  const [pagina, setPagina] = useState(0);
  const [fim, setFim] = useState(false);
  const [total, setTotal] = useState<number | undefined>();
  const [carregando, setCarregando] = useState(false);
  const [selecionada, setSelecionada] = useState<number | undefined>();
  const versao = useRef(0);
  const carregandoRef = useRef(false);
  const empresaCabecalho = useLoja(lojaEmpresa);
  const [empresa, setEmpresa] = useState<{ grupo?: string; schemaInfoId?: number }>();

  useEffect(() => {
    void notificacaoService.catalogos().then((c) => {
      setGrupos(c.grupos);
      setTipos(new Map(c.tipos.map((x) => [x.codigo, x.descricao])));
    });
  }, []);
  useEffect(() => {
    void empresaDoTerminalLocal().then(setEmpresa);
  }, [empresaCabecalho]);

  const abrir = useCallback(async (n: Notificacao) => {
    setSelecionada(n.id);
    if (n.lida) return;
    const aberta = await notificacaoService.abrir(n.id);
    if (aberta) setItens((l) => l.map((x) => (x.id === aberta.id ? aberta : x)));
    void notificacaoStore.recarregar();
  }, []);

  const carregar = useCallback(
    async (f: Filtro, numero: number) => {
      const v = numero === 1 ? ++versao.current : versao.current;
      carregandoRef.current = true;
      setCarregando(true);
      try {
        const r = await notificacaoService.listar({
          limite: POR_PAGINA,
          pagina: numero,
          grupo: f.grupo,
          apenas_nao_lidas: f.apenasNaoLidas ? true : undefined,
          data_inicial: diaIso(f.periodo.dataInicio),
          data_final: diaIso(f.periodo.dataFinal),
        });
        if (v !== versao.current) return;
        const novos = numero === 1 ? r.itens : [...itensRef.current, ...r.itens.filter((n) => !itensRef.current.some((x) => x.id === n.id))];
        setItens(novos);
        setPagina(numero);
        setFim(r.fim || r.itens.length === 0);
        setTotal(r.total);
        if (numero === 1) void notificacaoStore.recarregar();
        const atual = selecionadaRef.current;
        const pedido = idDaRota.current;
        idDaRota.current = undefined;
        if (pedido !== undefined) idConsumido.current = pedido;
        const pedida = pedido !== undefined ? novos.find((n) => n.id === pedido) : undefined;
        if (pedida) void abrir(pedida);
        else if (atual === undefined || !novos.some((n) => n.id === atual)) {
          if (novos[0]) void abrir(novos[0]);
          else setSelecionada(undefined);
        }
      } catch (e) {
        aviso.erro(mensagemDeErro(e, t('notificacoes.erro')));
      } finally {
        if (v === versao.current) {
          carregandoRef.current = false;
          setCarregando(false);
        }
      }
    },
    [abrir, t],
  );

  const itensRef = useRef(itens);
  itensRef.current = itens;
  const selecionadaRef = useRef(selecionada);
  selecionadaRef.current = selecionada;

  useEffect(() => {
    void carregar(filtro, 1);
  }, [filtro, carregar]);

  useEffect(() => {
    const id = busca.id;
    if (id === undefined || id === idConsumido.current) return;
    const alvo = itensRef.current.find((n) => n.id === id);
    if (alvo) {
      idConsumido.current = id;
      void abrir(alvo);
    } else idDaRota.current = id;
  }, [busca.id, abrir]);

  const aoRolar = (e: React.UIEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if (el.scrollHeight - el.scrollTop - el.clientHeight > 120) return;
    if (carregandoRef.current || fim) return;
    void carregar(filtro, pagina + 1);
  };

  const grupoDias = useMemo(() => agruparPorDia(itens), [itens]);
  const naoLidas = itens.filter((n) => !n.lida).length;
  const agora = new Date();
  const atual = itens.find((n) => n.id === selecionada);

  return (
    <AppScreen titulo={t('notificacoes.titulo')} subtitulo={t('notificacoes.subtitulo')} icone={<IconeSino />}>
      <Stack gap="sm" data-testid="tela-notificacoes">
        <Group align="flex-end" gap="sm">
          <Select
            label={t('notificacoes.produto')}
            data={[{ value: '', label: t('notificacoes.todosProdutos') }, ...grupos.map((g) => ({ value: g.codigo, label: g.descricao }))]}
            value={filtro.grupo ?? ''}
            onChange={(v) => setFiltro((f) => ({ ...f, grupo: v || null }))}
            allowDeselect={false}
            w={220}
          />
          <DateRangeFilter
            presetInicial="none"
            includeNone
            onChange={(p) =>
              setFiltro((f) =>
                diaIso(f.periodo.dataInicio) === diaIso(p.dataInicio) && diaIso(f.periodo.dataFinal) === diaIso(p.dataFinal) ? f : { ...f, periodo: p },
              )
            }
          />
          <Checkbox
            label={t('notificacoes.somenteNaoLidas')}
            checked={filtro.apenasNaoLidas}
            onChange={(e) => {
              const v = e.currentTarget.checked;
              setFiltro((f) => ({ ...f, apenasNaoLidas: v }));
            }}
          />
          <Button variant="light" onClick={() => void carregar(filtro, 1)} data-testid="recarregar-notificacoes">
            {t('notificacoes.atualizar')}
          </Button>
        </Group>
        <Group align="stretch" gap="md" wrap="nowrap" style={{ height: 'calc(100vh - 200px)' }}>
          <Paper withBorder style={{ width: 420, display: 'flex', flexDirection: 'column' }}>
            <Group px="sm" py={6} gap={6} style={{ borderBottom: '1px solid var(--mantine-color-gray-3)' }}>
              <Text size="sm" fw={600} data-testid="contagem-notificacoes">
                {naoLidas > 0 ? t('notificacoes.naoLidas', { n: naoLidas }) : t('notificacoes.tudoLido')}
              </Text>
              {total !== undefined && (
                <Text size="sm" c="dimmed">
                  {t('notificacoes.total', { total })}
                </Text>
              )}
            </Group>
            <Box style={{ flex: 1, overflowY: 'auto' }} onScroll={aoRolar} data-testid="lista-notificacoes">
              {!carregando && itens.length === 0 && (
                <Text c="dimmed" p="md" ta="center">
                  {t('notificacoes.vazio')}
                </Text>
              )}
              {grupoDias.map((g) => (
                <Box key={g.chave}>
                  <Box px="sm" py={4} bg="var(--mantine-color-gray-1)" style={{ position: 'sticky', top: 0, zIndex: 1 }}>
                    <Text size="xs" fw={700}>
                      {g.data ? cabecalhoDoDia(g.data, agora, t) : '—'}
                    </Text>
                  </Box>
                  {g.itens.map((n) => {
                    const d = lerData(n.datacriacao);
                    return (
                      <UnstyledButton
                        key={n.id}
                        onClick={() => void abrir(n)}
                        w="100%"
                        px="sm"
                        py={8}
                        bg={n.id === selecionada ? 'var(--mantine-color-indigo-0)' : undefined}
                        style={{ borderBottom: '1px solid var(--mantine-color-gray-2)', display: 'block' }}
                        data-testid={`notificacao-${n.id}`}
                      >
                        <Group gap={6} mb={2}>
                          <Badge size="xs" color={corDoGrupo(n.grupo)}>
                            {(n.n_grupo ?? n.grupo ?? '').trim() || '—'}
                          </Badge>
                          {!n.lida && (
                            <Badge size="xs" color="red" variant="filled">
                              {t('notificacoes.nova')}
                            </Badge>
                          )}
                          {d && (
                            <Text size="xs" c="dimmed">
                              {idade(d, agora, t)}
                            </Text>
                          )}
                        </Group>
                        <Text size="sm" fw={n.lida ? 400 : 700}>
                          {assuntoDe(n, tipos)}
                        </Text>
                        <Text size="xs" c="dimmed" lineClamp={2}>
                          {n.mensagem}
                        </Text>
                      </UnstyledButton>
                    );
                  })}
                </Box>
              ))}
              {carregando && (
                <Group justify="center" p="sm" gap="xs">
                  <Loader size="xs" />
                  <Text size="sm">{t('notificacoes.carregando')}</Text>
                </Group>
              )}
              {!carregando && fim && itens.length > 0 && (
                <Text size="xs" c="dimmed" ta="center" p="sm">
                  {t('notificacoes.fim')}
                </Text>
              )}
            </Box>
          </Paper>
          <Paper withBorder p="md" style={{ flex: 1, overflowY: 'auto' }}>
            {atual ? (
              <Detalhe n={atual} tipos={tipos} empresa={empresa} />
            ) : (
              <Text c="dimmed">{itens.length ? t('notificacoes.selecione') : t('notificacoes.vazio')}</Text>
            )}
          </Paper>
        </Group>
      </Stack>
    </AppScreen>
  );
}
