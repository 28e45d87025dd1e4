// Home screen: operation cards with their F-keys, the sync, session and notification
// panels, and the footer.
import { useEffect, useRef, useState } from 'react';
import { Avatar, Badge, Box, Button, Card, Center, Group, Loader, Overlay, Paper, SimpleGrid, Stack, Text, Title, UnstyledButton } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLoja } from '../loja';
import { lojaMarcador } from '../sessao';
import { lojaAcoes, lojaCaixa, lojaNotificacoes, lojaSync, lojaTerminal, type PassoDeSync } from '../servicos';
import { Cabecalho } from '../tela/Cabecalho';
import { popupAbertoNaTecla } from '../tela/AppScreen';
import { aviso } from '../avisos';
import { abrirLinkExterno } from '../links';
import { logUi, mensagemDeErro } from '../log';
import { versaoExibida } from '../versao';
import { localeDeData } from '../../i18n';
import { FABRICANTE, URL_REDES_SOCIAIS, URL_WORKSPACE } from '../enderecos';
import { IconeOk, IconeRelogio, IconeSync } from '../icones';
import { inicial } from '../tela/MenuUsuario';
import { textoDaLinhaUpload } from './linhaUpload';

type Cartao = { tecla: string; chave: string; acao: () => void };

function dataHora(iso: string | null | undefined, loc: string): string {
  if (!iso) return '';
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return `${d.toLocaleDateString(loc)} ${d.toLocaleTimeString(loc, { hour: '2-digit', minute: '2-digit', hour12: false })}`;
}

function LinhaDeSync({ titulo, passo, onClick, testid }: { titulo: string; passo?: PassoDeSync; onClick?: () => void; testid: string }) {
  const { t, i18n } = useTranslation();
  const loc = localeDeData(i18n.language);
  let estado: string;
  let icone = <IconeRelogio tamanho={16} />;
  if (passo?.sincronizando) {
    icone = <Loader size={14} />;
    const contagem = passo.total ? ` ${passo.baixado ?? 0}/${passo.total}` : '';
    estado = t('dashboard.sync.sincronizando') + contagem;
  } else if (passo?.ultimoSucesso) {
    icone = <IconeOk tamanho={16} color="var(--mantine-color-green-7)" />;
    estado = `${t('dashboard.sync.sincronizado')} · ${dataHora(passo.ultimoSucesso, loc)}`;
  } else estado = t('dashboard.sync.naoSincronizado');
  const conteudo = (
    <Group gap="xs" wrap="nowrap" data-testid={testid}>
      {icone}
      <Stack gap={0}>
        <Text size="sm" fw={600}>
          {titulo}
        </Text>
        <Text size="xs" c="dimmed">
          {estado}
        </Text>
      </Stack>
    </Group>
  );
  return onClick ? <UnstyledButton onClick={onClick}>{conteudo}</UnstyledButton> : conteudo;
}

function PainelSync() {
  const { t } = useTranslation();
  const sync = useLoja(lojaSync);
  const acoes = useLoja(lojaAcoes);
  const tr = sync.tempoReal;
  const pilula =
    tr.tipo === 'online'
      ? { cor: 'green', texto: t('dashboard.sync.online') }
      : tr.tipo === 'recusado'
        ? { cor: 'orange', texto: t('dashboard.sync.semTempoReal') }
        : { cor: 'gray', texto: t('dashboard.sync.offline') };
  const { i18n } = useTranslation();
  const loc = localeDeData(i18n.language);
  const upload = sync.upload;
  return (
    <Paper withBorder p="sm" radius="md">
      <Group justify="space-between" mb="xs">
        <Group gap={6}>
          <IconeSync tamanho={16} />
          <Text fw={700}>{t('dashboard.sync.titulo')}</Text>
        </Group>
        <Badge color={pilula.cor} data-testid="pilula-tempo-real">
          {pilula.texto}
        </Badge>
      </Group>
      {tr.tipo === 'recusado' && (
        <Text size="xs" c="orange.8" mb="xs">
          {t('dashboard.sync.recusado', { motivo: tr.motivo })}
        </Text>
      )}
      <Stack gap="xs">
        <LinhaDeSync titulo={t('dashboard.sync.dados')} passo={sync.dados} testid="sync-dados" />
        <LinhaDeSync titulo={t('dashboard.sync.imagens')} passo={sync.imagens} testid="sync-imagens" />
        <UnstyledButton onClick={() => acoes.abrirFilaDeUpload?.()} disabled={!acoes.abrirFilaDeUpload} data-testid="sync-upload">
          <Group gap="xs" wrap="nowrap">
            <IconeSync tamanho={16} />
            <Stack gap={0}>
              <Text size="sm" fw={600}>
                {t('dashboard.sync.upload')}
              </Text>
              {upload && (
                <Text size="xs" lineClamp={2} c={upload.comErro > 0 && !upload.rodando ? 'red.8' : 'dimmed'} data-testid="sync-upload-estado">
                  {textoDaLinhaUpload(t, upload, upload, (iso) => dataHora(iso, loc))}
                </Text>
              )}
            </Stack>
          </Group>
        </UnstyledButton>
      </Stack>
    </Paper>
  );
}

function PainelSessao() {
  const { t, i18n } = useTranslation();
  const caixa = useLoja(lojaCaixa);
  const terminal = useLoja(lojaTerminal);
  const loc = localeDeData(i18n.language);
  return (
    <Paper withBorder p="sm" radius="md">
      <Text fw={700} mb="xs">
        {t('dashboard.sessao.titulo')}
      </Text>
      <Stack gap={6}>
        <Group justify="space-between" wrap="nowrap">
          <Text size="sm" c="dimmed">
            {t('dashboard.sessao.operador')}
          </Text>
          {caixa ? (
            <Group gap={6} wrap="nowrap">
              <Avatar size="sm" src={caixa.operadorAvatar || null} radius="xl">
                {inicial(caixa.operadorNome)}
              </Avatar>
              <Text size="sm">{caixa.operadorNome}</Text>
            </Group>
          ) : (
            <Text size="sm">{t('dashboard.sessao.semCaixa')}</Text>
          )}
        </Group>
        <Group justify="space-between" wrap="nowrap">
          <Text size="sm" c="dimmed">
            {t('dashboard.sessao.terminal')}
          </Text>
          <Text size="sm" data-testid="sessao-terminal">
            {terminal?.nomeExibicao || t('common.traco')}
          </Text>
        </Group>
        <Group justify="space-between" wrap="nowrap" align="flex-start">
          <Text size="sm" c="dimmed">
            {t('dashboard.sessao.caixa')}
          </Text>
          {caixa ? (
            <Stack gap={0} align="flex-end">
              <Text size="sm">#{caixa.id}</Text>
              <Text size="xs" c="dimmed">
                {dataHora(caixa.abertura, loc)}
              </Text>
              <Group gap={4}>
                <Badge size="xs" color="green">
                  {t('dashboard.sessao.aberto')}
                </Badge>
                {!caixa.idServidor && (
                  <Badge size="xs" color="yellow">
                    {t('dashboard.sessao.sincPendente')}
                  </Badge>
                )}
              </Group>
            </Stack>
          ) : (
            <Text size="sm">{t('dashboard.sessao.nenhumAberto')}</Text>
          )}
        </Group>
      </Stack>
    </Paper>
  );
}

function PainelNotificacoes() {
  const { t, i18n } = useTranslation();
  const resumo = useLoja(lojaNotificacoes);
  const navegar = useNavigate();
  const loc = localeDeData(i18n.language);
  return (
    <Paper withBorder p="sm" radius="md">
      <Group justify="space-between" mb="xs">
        <Text fw={700}>{t('dashboard.notificacoes.titulo')}</Text>
        {resumo.naoLidas > 0 && <Badge color="red">{t('dashboard.notificacoes.novas', { count: resumo.naoLidas })}</Badge>}
      </Group>
      <Stack gap={6}>
        {resumo.carregando && resumo.recentes.length === 0 ? (
          <Text size="sm" c="dimmed">
            {t('common.carregando')}
          </Text>
        ) : resumo.recentes.length === 0 ? (
          <Text size="sm" c="dimmed">
            {t('dashboard.notificacoes.vazio')}
          </Text>
        ) : (
          resumo.recentes.slice(0, 5).map((n) => (
            <UnstyledButton key={n.id} onClick={() => void navegar({ to: '/notificacoes', search: { id: n.id } as never })}>
              <Text size="xs" c="dimmed">
                {n.rotulo} · {dataHora(n.data, loc)}
              </Text>
              <Text size="sm" lineClamp={2}>
                {n.assunto || n.mensagem || t('dashboard.notificacoes.semTexto')}
              </Text>
            </UnstyledButton>
          ))
        )}
        <Button variant="light" size="xs" onClick={() => void navegar({ to: '/notificacoes' })}>
          {t('dashboard.notificacoes.verTodas')}
        </Button>
      </Stack>
    </Paper>
  );
}

export default function Casa() {
  const { t } = useTranslation();
  const marcador = useLoja(lojaMarcador);
  const navegar = useNavigate();
  const [realce, setRealce] = useState<string | null>(null);
  const [abrindo, setAbrindo] = useState(false);
  const abrindoVenda = useRef(false);
  const abrindoLink = useRef(false);

  useEffect(() => {
    if (!marcador) void navegar({ to: '/login', replace: true });
  }, [marcador, navegar]);

  const acaoOuAviso = (f: (() => void) | undefined) => () => (f ? f() : aviso.info(t('dashboard.indisponivel')));

  const abrirVenda = async () => {
    if (abrindoVenda.current) return;
    abrindoVenda.current = true;
    try {
      const acoes = lojaAcoes.obter();
      const layout = acoes.layoutDaVenda ? await acoes.layoutDaVenda() : null;
      if (layout) {
        const outro = acoes.caixaDeOutroOperador ? await acoes.caixaDeOutroOperador() : null;
        if (outro) {
          aviso.erro(t('dashboard.caixaDeOutroTexto', { operador: outro }), t('dashboard.caixaDeOutro', { operador: outro }));
          return;
        }
      }
      if (layout === 'pdv') await navegar({ to: '/checkout' });
      else if (layout === 'balcao') await navegar({ to: '/balcao' });
      else aviso.info(t('dashboard.layoutIndisponivel'), t('dashboard.rotinaEmDesenvolvimento'));
    } catch (e) {
      void logUi.general('casa/abrirVenda', e);
      aviso.erro(mensagemDeErro(e));
    } finally {
      abrindoVenda.current = false;
    }
  };

  const abrirBanner = (url: string) => {
    if (abrindoLink.current) return;
    abrindoLink.current = true;
    setAbrindo(true);
    void abrirLinkExterno(url).catch((e) => {
      void logUi.general('casa/link', e);
      aviso.erro(mensagemDeErro(e));
    });
    setTimeout(() => {
      abrindoLink.current = false;
      setAbrindo(false);
    }, 1500);
  };

  const cartoes: Cartao[] = [
    { tecla: 'F1', chave: 'vendas', acao: () => void abrirVenda() },
    { tecla: 'F2', chave: 'devolucao', acao: () => void navegar({ to: '/devolucao' }) },
    { tecla: 'F3', chave: 'condicional', acao: () => void navegar({ to: '/condicional' }) },
    { tecla: 'F4', chave: 'fichaCondicional', acao: () => void navegar({ to: '/condicional/clientes' }) },
    { tecla: 'F5', chave: 'consultarPreco', acao: () => void navegar({ to: '/consultar-preco' }) },
    { tecla: 'F6', chave: 'valePresente', acao: () => acaoOuAviso(lojaAcoes.obter().abrirValePresente)() },
    { tecla: 'F8', chave: 'cashback', acao: () => acaoOuAviso(lojaAcoes.obter().abrirCashback)() },
    { tecla: 'F9', chave: 'clientes', acao: () => void navegar({ to: '/pessoas' }) },
  ];
  const cartoesRef = useRef(cartoes);
  cartoesRef.current = cartoes;

  useEffect(() => {
    let apagar: ReturnType<typeof setTimeout> | undefined;
    const ouvir = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || popupAbertoNaTecla()) return;
      if (e.key === 'F10') {
        e.preventDefault();
        setRealce('F10');
        window.open(URL_WORKSPACE, '_blank');
      } else {
        const c = cartoesRef.current.find((x) => x.tecla === e.key);
        if (!c) return;
        e.preventDefault();
        setRealce(c.tecla);
        c.acao();
      }
      clearTimeout(apagar);
      apagar = setTimeout(() => setRealce(null), 220);
    };
    document.addEventListener('keydown', ouvir);
    return () => {
      document.removeEventListener('keydown', ouvir);
      clearTimeout(apagar);
    };
  }, []);

  if (!marcador) return null;
  return (
    <Box style={{ display: 'flex', flexDirection: 'column', minHeight: '100vh' }} data-testid="casa">
      <Cabecalho titulo={t('app.titulos.casa')} subtitulo={t('app.nome')} />
      <Group align="flex-start" p="md" gap="md" wrap="nowrap" style={{ flex: 1 }}>
        <Stack style={{ flex: 1 }}>
          <div>
            <Title order={3}>{t('dashboard.selecioneOperacao')}</Title>
            <Text c="dimmed" size="sm">
              {t('dashboard.dicaAtalho')}
            </Text>
          </div>
          <SimpleGrid cols={{ base: 2, md: 4 }}>
            {cartoes.map((c) => (
              <Card
                key={c.tecla}
                withBorder
                radius="md"
                padding="lg"
                component="button"
                onClick={c.acao}
                data-testid={`cartao-${c.tecla}`}
                style={{
                  cursor: 'pointer',
                  textAlign: 'left',
                  outline: realce === c.tecla ? '3px solid var(--mantine-primary-color-filled)' : undefined,
                  transform: realce === c.tecla ? 'scale(0.98)' : undefined,
                }}
              >
                <Badge variant="light" mb="xs">
                  {c.tecla}
                </Badge>
                <Text fw={700}>{t(`dashboard.cards.${c.chave}`)}</Text>
              </Card>
            ))}
          </SimpleGrid>
          <SimpleGrid cols={{ base: 1, md: 2 }}>
            <Card
              withBorder
              radius="md"
              padding="lg"
              component="button"
              onClick={() => abrirBanner(URL_WORKSPACE)}
              data-testid="cartao-F10"
              bg="var(--mantine-primary-color-light)"
              style={{ cursor: 'pointer', textAlign: 'left', outline: realce === 'F10' ? '3px solid var(--mantine-primary-color-filled)' : undefined }}
            >
              <Group gap="xs">
                <Badge>F10</Badge>
                <Text fw={700}>{t('dashboard.cards.workspace')}</Text>
              </Group>
              <Text fw={700} size="lg" mt="xs">
                {t('dashboard.banner.workspaceTitulo')}
              </Text>
              <Text size="sm" c="dimmed">
                {t('dashboard.banner.workspaceTexto')}
              </Text>
            </Card>
            <Card withBorder radius="md" padding="lg" component="button" onClick={() => abrirBanner(URL_REDES_SOCIAIS)} style={{ cursor: 'pointer', textAlign: 'left' }}>
              <Text fw={700} size="lg">
                {t('dashboard.banner.redesTitulo')}
              </Text>
              <Text size="sm" c="dimmed">
                {t('dashboard.banner.redesTexto')}
              </Text>
            </Card>
          </SimpleGrid>
        </Stack>
        <Stack w={320} style={{ flexShrink: 0 }}>
          <PainelSync />
          <PainelSessao />
          <PainelNotificacoes />
        </Stack>
      </Group>
      <Group component="footer" justify="space-between" px="md" py="xs" c="dimmed">
        <Text size="xs">{t('footer.desenvolvidoPor', { empresa: FABRICANTE })}</Text>
        <Text size="xs" data-testid="versao">
          {versaoExibida}
        </Text>
      </Group>
      {abrindo && (
        <Overlay fixed center backgroundOpacity={0.35} zIndex={500}>
          <Center>
            <Paper p="lg" radius="md" shadow="lg">
              <Text fw={600}>{t('dashboard.banner.abrindo')}</Text>
            </Paper>
          </Center>
        </Overlay>
      )}
    </Box>
  );
}
