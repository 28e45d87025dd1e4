// The logged-in seller's dashboard: a period, the day's and the month's sales against
// the goals, average ticket, quotes won, the month's gauge, weekly performance, the
// customers served by segment and the latest sales. Answers are cached per period for
// a short time; switching periods shows only the chosen period's answers.
import { useMemo, useState } from 'react';
import { Alert, Badge, Button, Card, Group, Loader, Progress, SegmentedControl, SimpleGrid, Stack, Table, Text, Title } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { Bar, BarChart, Cell, Pie, PieChart, PolarAngleAxis, RadialBar, RadialBarChart, Tooltip, XAxis, YAxis } from 'recharts';
import { AppScreen } from '../../shell/tela/AppScreen';
import { DateRangeFilter } from '../../shell/campos';
import { useNumeros } from '../../shell/campos/useNumeros';
import {
  chaveDoIntervalo,
  desempenhoSemanal,
  faltaParaMeta,
  intervaloDoPeriodo,
  orcamentosGanhos,
  percentualDaMeta,
  PERIODO_PADRAO,
  PERIODOS,
  ticketMedio,
  type Intervalo,
  type Periodo,
  type SituacaoDaVenda,
} from '../../domain/minhasVendas';
import { clientesAtendidos, painelDoVendedor, VENDAS_MOSTRADAS } from '../minhasVendas/servidor';

/** How long an answer of a period is reused before it is asked again. */
const CACHE_MS = 60_000;
const CORES = ['#228be6', '#40c057', '#fab005', '#fa5252', '#7950f2', '#15aabf', '#fd7e14'];
const COR_SITUACAO: Record<SituacaoDaVenda, string> = { finalizada: 'green', pendente: 'yellow', orcamento: 'blue' };

function Percentual({ pct, testid }: { pct: string | null; testid: string }) {
  const { t } = useTranslation();
  const n = useNumeros();
  if (pct === null) return <Text size="sm" c="dimmed" data-testid={testid}>{t('minhasVendas.semMeta')}</Text>;
  return (
    <>
      <Progress value={Math.min(Number(pct), 100)} mt="xs" />
      <Text size="sm" fw={600} data-testid={testid}>{n.percentual(pct)}</Text>
    </>
  );
}

export default function TelaMinhasVendas() {
  const { t, i18n } = useTranslation();
  const n = useNumeros();
  const [periodo, setPeriodo] = useState<Periodo>(PERIODO_PADRAO);
  const [livre, setLivre] = useState<{ de: Date | null; ate: Date | null }>({ de: null, ate: null });
  const intervalo: Intervalo | null = useMemo(() => intervaloDoPeriodo(periodo, new Date(), livre), [periodo, livre]);
  const chave = intervalo ? chaveDoIntervalo(intervalo) : 'nenhum';

  const painel = useQuery({
    queryKey: ['minhasVendas', 'painel', chave],
    queryFn: () => painelDoVendedor(intervalo!),
    enabled: !!intervalo,
    staleTime: CACHE_MS,
    gcTime: 5 * CACHE_MS,
    retry: false,
  });
  const clientes = useQuery({
    queryKey: ['minhasVendas', 'clientes', chave],
    queryFn: () => clientesAtendidos(intervalo!),
    enabled: !!intervalo,
    staleTime: CACHE_MS,
    gcTime: 5 * CACHE_MS,
    retry: false,
  });

  const dados = painel.data;
  const resumo = useMemo(() => (dados ? ticketMedio(dados.vendas) : null), [dados]);
  const semana = useMemo(() => {
    const dias = t('minhasVendas.diasDaSemana', { returnObjects: true }) as unknown;
    const nomes = Array.isArray(dias) ? (dias as string[]) : [];
    return dados ? desempenhoSemanal(dados.vendas).map((v, i) => ({ dia: nomes[i] ?? String(i + 1), valor: Number(v) })) : [];
  }, [dados, t]);
  const pctMes = dados ? percentualDaMeta(dados.meta.vendaMes, dados.meta.metaMes) : null;
  const falta = dados ? faltaParaMeta(dados.meta.vendaMes, dados.meta.metaMes) : '0';
  const dataHora = (iso: string) => {
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? iso : d.toLocaleString(i18n.language, { dateStyle: 'short', timeStyle: 'short' });
  };

  const tentarDeNovo = () => {
    void painel.refetch();
    void clientes.refetch();
  };

  return (
    <AppScreen titulo={t('app.titulos.minhasVendas')} subtitulo={t('minhasVendas.subtitulo')}>
      <Stack gap="md" data-testid="minhas-vendas">
        <Group align="flex-end">
          <SegmentedControl
            data-testid="minhas-vendas-periodo"
            value={periodo}
            onChange={(v) => setPeriodo(v as Periodo)}
            data={PERIODOS.map((p) => ({ value: p, label: t(`minhasVendas.periodos.${p}`) }))}
          />
          {periodo === 'personalizado' && (
            <DateRangeFilter presetInicial="personalizado" onChange={(p) => setLivre({ de: p.dataInicio, ate: p.dataFinal })} />
          )}
          {(painel.isFetching || clientes.isFetching) && <Loader size="sm" data-testid="minhas-vendas-carregando" />}
        </Group>

        {(painel.isError || clientes.isError) && (
          <Alert color="red" data-testid="minhas-vendas-erro">
            <Group justify="space-between">
              <Text>{t('minhasVendas.erro')}</Text>
              <Button size="xs" variant="light" onClick={tentarDeNovo} data-testid="minhas-vendas-tentar" data-autofocus>
                {t('minhasVendas.tentarDeNovo')}
              </Button>
            </Group>
          </Alert>
        )}

        {dados && resumo && (
          <>
            <SimpleGrid cols={{ base: 1, sm: 2, lg: 4 }}>
              <Card withBorder data-testid="card-dia">
                <Text size="sm" c="dimmed">{t('minhasVendas.vendasHoje')}</Text>
                <Title order={3} data-testid="card-dia-valor">{n.total(dados.meta.vendaDia)}</Title>
                <Text size="sm">{t('minhasVendas.metaDoDia')}{n.total(dados.meta.metaDia)}</Text>
                <Percentual pct={percentualDaMeta(dados.meta.vendaDia, dados.meta.metaDia)} testid="card-dia-pct" />
              </Card>
              <Card withBorder data-testid="card-mes">
                <Text size="sm" c="dimmed">{t('minhasVendas.vendasMes')}</Text>
                <Title order={3} data-testid="card-mes-valor">{n.total(dados.meta.vendaMes)}</Title>
                <Text size="sm" data-testid="card-mes-meta">{t('minhasVendas.metaMensal')}{n.total(dados.meta.metaMes)}</Text>
                <Percentual pct={pctMes} testid="card-mes-pct" />
                <Text size="sm" data-testid="card-mes-faltam">{t('minhasVendas.faltam')}{n.total(falta)}</Text>
              </Card>
              <Card withBorder data-testid="card-ticket">
                <Text size="sm" c="dimmed">{t('minhasVendas.ticketMedio')}</Text>
                <Title order={3} data-testid="card-ticket-valor">{resumo.ticket === null ? '—' : n.total(resumo.ticket)}</Title>
                <Text size="sm">{t('minhasVendas.vendasNoPeriodo', { count: resumo.quantidade, total: n.total(resumo.total) })}</Text>
              </Card>
              <Card withBorder data-testid="card-orcamentos">
                <Text size="sm" c="dimmed">{t('minhasVendas.orcamentosGanhos')}</Text>
                <Title order={3} data-testid="card-orcamentos-texto">
                  {t('minhasVendas.orcamentosTexto', { ganho: dados.orcamento.ganho, gerado: dados.orcamento.gerado })}
                </Title>
                {orcamentosGanhos(dados.orcamento.ganho, dados.orcamento.gerado) !== null && (
                  <Text size="sm" fw={600}>{n.percentual(orcamentosGanhos(dados.orcamento.ganho, dados.orcamento.gerado))}</Text>
                )}
                <Text size="sm">{t('minhasVendas.totalGanho')}{n.total(dados.orcamento.totalGanho)}</Text>
              </Card>
            </SimpleGrid>

            <SimpleGrid cols={{ base: 1, md: 3 }}>
              <Card withBorder data-testid="card-gauge">
                <Text fw={600}>{t('minhasVendas.gauge')}</Text>
                <Group justify="center">
                  <RadialBarChart width={200} height={200} innerRadius={70} outerRadius={95} startAngle={90} endAngle={-270} data={[{ valor: Math.min(Number(pctMes ?? 0), 100) }]}>
                    <PolarAngleAxis type="number" domain={[0, 100]} tick={false} />
                    <RadialBar dataKey="valor" background fill="#228be6" cornerRadius={8} isAnimationActive={false} />
                    <text x={100} y={106} textAnchor="middle" fontSize={22} fontWeight={700}>
                      {pctMes === null ? '—' : n.percentual(pctMes)}
                    </text>
                  </RadialBarChart>
                </Group>
                <Text size="sm" ta="center" data-testid="card-gauge-frase">
                  {Number(falta) > 0 ? `${t('minhasVendas.gaugeAntes')}${n.total(falta)}${t('minhasVendas.gaugeDepois')}` : t('minhasVendas.metaBatida')}
                </Text>
              </Card>
              <Card withBorder data-testid="card-semana">
                <Text fw={600}>{t('minhasVendas.semanal')}</Text>
                <BarChart width={320} height={200} data={semana}>
                  <XAxis dataKey="dia" />
                  <YAxis width={60} />
                  <Tooltip formatter={(v) => n.total(Number(v))} />
                  <Bar dataKey="valor" fill="#40c057" isAnimationActive={false} />
                </BarChart>
              </Card>
              <Card withBorder data-testid="card-clientes">
                <Text fw={600}>{t('minhasVendas.clientes')}</Text>
                {clientes.data && clientes.data.pessoas.length === 0 && <Text c="dimmed" data-testid="card-clientes-vazio">{t('minhasVendas.semClientes')}</Text>}
                {clientes.data && clientes.data.pessoas.length > 0 && (
                  <Group align="center" wrap="nowrap">
                    <PieChart width={150} height={150}>
                      <Pie data={clientes.data.segmentos} dataKey="quantidade" nameKey="descricao" innerRadius={35} outerRadius={65} isAnimationActive={false}>
                        {clientes.data.segmentos.map((s, i) => (
                          <Cell key={s.descricao} fill={CORES[i % CORES.length]} />
                        ))}
                      </Pie>
                      <Tooltip />
                    </PieChart>
                    <Stack gap={4}>
                      <Text size="sm" data-testid="card-clientes-total">{t('minhasVendas.clientesNoPeriodo', { count: clientes.data.pessoas.length })}</Text>
                      {clientes.data.segmentos.map((s, i) => (
                        <Group key={s.descricao} gap={6} data-testid="segmento">
                          <Badge color={CORES[i % CORES.length]} variant="filled" size="xs" circle>{' '}</Badge>
                          <Text size="sm">{`${s.descricao}: ${s.quantidade}`}</Text>
                        </Group>
                      ))}
                    </Stack>
                  </Group>
                )}
              </Card>
            </SimpleGrid>

            <Card withBorder data-testid="card-ultimas">
              <Text fw={600} mb="xs">{t('minhasVendas.ultimas')}</Text>
              {dados.vendas.length === 0 ? (
                <Text c="dimmed">{t('minhasVendas.semVendas')}</Text>
              ) : (
                <Table striped>
                  <Table.Thead>
                    <Table.Tr>
                      <Table.Th>{t('minhasVendas.colunas.documento')}</Table.Th>
                      <Table.Th>{t('minhasVendas.colunas.data')}</Table.Th>
                      <Table.Th>{t('minhasVendas.colunas.cliente')}</Table.Th>
                      <Table.Th ta="right">{t('minhasVendas.colunas.total')}</Table.Th>
                      <Table.Th>{t('minhasVendas.colunas.situacao')}</Table.Th>
                    </Table.Tr>
                  </Table.Thead>
                  <Table.Tbody>
                    {dados.vendas.slice(0, VENDAS_MOSTRADAS).map((v) => (
                      <Table.Tr key={v.id} data-testid="venda-recente">
                        <Table.Td>{v.documento}</Table.Td>
                        <Table.Td>{dataHora(v.data)}</Table.Td>
                        <Table.Td>{v.cliente}</Table.Td>
                        <Table.Td ta="right">{n.total(v.total)}</Table.Td>
                        <Table.Td>
                          <Badge color={COR_SITUACAO[v.status]} variant="light">{t(`minhasVendas.situacoes.${v.status}`)}</Badge>
                        </Table.Td>
                      </Table.Tr>
                    ))}
                  </Table.Tbody>
                </Table>
              )}
            </Card>
          </>
        )}
      </Stack>
    </AppScreen>
  );
}
