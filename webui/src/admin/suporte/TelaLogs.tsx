// The terminal's log files by day: the listing, one file read with a search that keeps
// the matching lines highlighted, the log folder opened, and a day sent to support.
import { Fragment, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ActionIcon, Badge, Button, Grid, Group, Loader, Paper, ScrollArea, Stack, Text, TextInput, Tooltip, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { aviso } from '../../shell/avisos';
import { IconeUpload } from '../../shell/campos/icones';
import type { PastaDeLog } from '../../shell/comandosHost';
import { confirmar } from '../../shell/confirmacao';
import { logUi, mensagemDeErro } from '../../shell/log';
import { AppScreen } from '../../shell/tela/AppScreen';
import { dataExibida, linhasComTexto, logsDoTerminal, tamanhoExibido, trechos } from './logs';

type Aberto = { dia: string; arquivo: string; texto?: string };

function Leitura({ texto, busca }: { texto: string; busca: string }) {
  const { t } = useTranslation();
  const linhas = useMemo(() => (busca ? linhasComTexto(texto, busca) : null), [texto, busca]);
  const estilo = { fontFamily: 'ui-monospace, Menlo, monospace', fontSize: 12, margin: 0, whiteSpace: 'pre-wrap' as const, wordBreak: 'break-all' as const };
  if (!linhas) return <pre style={estilo} data-testid="log-texto">{texto}</pre>;
  if (!linhas.length)
    return (
      <Text c="dimmed" size="sm" data-testid="log-sem-linhas">
        {t('logs.semLinhas')}
      </Text>
    );
  return (
    <pre style={estilo} data-testid="log-texto">
      {linhas.map((l, i) => (
        <Fragment key={i}>
          <span data-testid="log-linha">
            {trechos(l, busca).map((p, j) => (p.destaque ? <mark key={j}>{p.texto}</mark> : <Fragment key={j}>{p.texto}</Fragment>))}
          </span>
          {'\n'}
        </Fragment>
      ))}
    </pre>
  );
}

export default function TelaLogs() {
  const { t } = useTranslation();
  const [pastas, setPastas] = useState<PastaDeLog[] | undefined>();
  const [expandidas, setExpandidas] = useState<Set<string> | undefined>();
  const [aberto, setAberto] = useState<Aberto | undefined>();
  const [busca, setBusca] = useState('');
  const [enviando, setEnviando] = useState<string | undefined>();
  const montada = useRef(true);
  const leitura = useRef(0);

  useEffect(() => {
    montada.current = true;
    return () => {
      montada.current = false;
    };
  }, []);

  const listar = useCallback(async () => {
    setPastas(undefined);
    try {
      const l = await logsDoTerminal.listar();
      if (montada.current) setPastas(l);
    } catch (e) {
      void logUi.general('logs/listar', e);
      aviso.erro(mensagemDeErro(e, t('logs.listarFalhou')));
      if (montada.current) setPastas([]);
    }
  }, [t]);

  useEffect(() => {
    void listar();
  }, [listar]);

  // The newest day shows open until the operator opens or closes any.
  const estaExpandida = (dia: string) => (expandidas ? expandidas.has(dia) : pastas?.[0]?.data === dia);
  const alternar = (dia: string) => {
    const atual = new Set(expandidas ?? (pastas?.[0] ? [pastas[0].data] : []));
    if (atual.has(dia)) atual.delete(dia);
    else atual.add(dia);
    setExpandidas(atual);
  };

  const abrir = async (dia: string, arquivo: string) => {
    const n = ++leitura.current;
    setAberto({ dia, arquivo });
    try {
      const texto = await logsDoTerminal.ler(dia, arquivo);
      if (montada.current && leitura.current === n) setAberto({ dia, arquivo, texto });
    } catch (e) {
      void logUi.general('logs/ler', e);
      aviso.erro(mensagemDeErro(e, t('logs.lerFalhou')));
      if (montada.current && leitura.current === n) setAberto(undefined);
    }
  };

  const abrirPasta = () =>
    void logsDoTerminal.abrirPasta().catch((e) => {
      void logUi.general('logs/abrirPasta', e);
      aviso.erro(mensagemDeErro(e));
    });

  const enviar = async (dia: string) => {
    if (enviando) return;
    const data = dataExibida(dia);
    if (!(await confirmar({ titulo: t('logs.envio.pergunta', { data }), descricao: t('logs.envio.texto') }))) return;
    setEnviando(dia);
    try {
      const id = await logsDoTerminal.enviarDia(dia);
      aviso.sucesso(t('logs.envio.ok', { data, id }));
    } catch (e) {
      void logUi.general('logs/envio', e);
      aviso.erro(mensagemDeErro(e, t('logs.envio.falhou')));
    } finally {
      if (montada.current) setEnviando(undefined);
    }
  };

  return (
    <AppScreen titulo={t('logs.titulo')} subtitulo={t('logs.subtitulo')}>
      <Grid data-testid="tela-logs">
        <Grid.Col span={{ base: 12, md: 4 }}>
          <Stack gap="sm">
            <Group>
              <Button variant="light" onClick={() => void listar()} data-testid="logs-atualizar">
                {t('logs.atualizar')}
              </Button>
              <Button variant="default" onClick={abrirPasta} data-testid="logs-abrir-pasta">
                {t('logs.abrirPasta')}
              </Button>
            </Group>
            {pastas === undefined && <Loader size="sm" data-testid="logs-carregando" />}
            {pastas?.length === 0 && (
              <Text c="dimmed" size="sm" data-testid="logs-vazio">
                {t('logs.vazio')}
              </Text>
            )}
            {pastas?.map((p) => {
              const data = dataExibida(p.data);
              const aberta = estaExpandida(p.data);
              return (
                <Paper key={p.data} withBorder p="xs" data-testid="log-dia">
                  <Group justify="space-between" wrap="nowrap">
                    <UnstyledButton onClick={() => alternar(p.data)} aria-expanded={aberta} style={{ flex: 1 }} data-testid="log-dia-alternar">
                      <Group gap="xs">
                        <Text size="sm">{aberta ? '▾' : '▸'}</Text>
                        <Text fw={600} data-testid="log-dia-data">
                          {data}
                        </Text>
                        <Badge variant="light" size="sm" tt="none">
                          {t('logs.arquivos', { count: p.arquivos.length })}
                        </Badge>
                      </Group>
                    </UnstyledButton>
                    <Tooltip label={t('logs.envio.dica', { data })}>
                      <ActionIcon
                        variant="light"
                        aria-label={t('logs.envio.dica', { data })}
                        disabled={enviando !== undefined}
                        onClick={() => void enviar(p.data)}
                        data-testid="log-dia-enviar"
                      >
                        {enviando === p.data ? <Loader size={14} /> : <IconeUpload tamanho={16} />}
                      </ActionIcon>
                    </Tooltip>
                  </Group>
                  {aberta && (
                    <Stack gap={2} mt={6} pl="md">
                      {p.arquivos.map((a) => (
                        <UnstyledButton key={a.nome} onClick={() => void abrir(p.data, a.nome)} data-testid="log-arquivo">
                          <Group justify="space-between">
                            <Text size="sm" fw={aberto?.dia === p.data && aberto.arquivo === a.nome ? 700 : 400}>
                              {a.nome}
                            </Text>
                            <Text size="xs" c="dimmed">
                              {tamanhoExibido(a.bytes)}
                            </Text>
                          </Group>
                        </UnstyledButton>
                      ))}
                    </Stack>
                  )}
                </Paper>
              );
            })}
          </Stack>
        </Grid.Col>
        <Grid.Col span={{ base: 12, md: 8 }}>
          {!aberto ? (
            <Text c="dimmed" data-testid="logs-escolha">
              {t('logs.escolha')}
            </Text>
          ) : (
            <Paper withBorder p="sm">
              <Stack gap="sm">
                <Text fw={600} data-testid="log-cabecalho">
                  {dataExibida(aberto.dia)} · {aberto.arquivo}
                </Text>
                <TextInput
                  placeholder={t('logs.buscar')}
                  aria-label={t('logs.buscar')}
                  value={busca}
                  onChange={(e) => setBusca(e.currentTarget.value)}
                  data-testid="log-busca"
                />
                <ScrollArea h="calc(100vh - 300px)">
                  {aberto.texto === undefined ? <Loader size="sm" data-testid="log-lendo" /> : <Leitura texto={aberto.texto} busca={busca} />}
                </ScrollArea>
              </Stack>
            </Paper>
          )}
        </Grid.Col>
      </Grid>
    </AppScreen>
  );
}
