// The login screen: splash, the start-up run with its event list, then the installation
// wizard, a status banner (with the access loop while awaiting release), the first
// download gate, or the operator form.
import { useEffect, useRef, useState, type KeyboardEvent as TeclaReact } from 'react';
import {
  ActionIcon,
  Alert,
  Box,
  Button,
  Checkbox,
  Group,
  Loader,
  Modal,
  Paper,
  PasswordInput,
  ScrollArea,
  Stack,
  Text,
  TextInput,
  Title,
  Tooltip,
} from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { acessoSync, sincronizador } from '../data';
import { aplicarIdiomaDoOperador } from '../i18n';
import { aviso } from '../shell/avisos';
import { Logo } from '../shell/icones';
import { janela } from '../shell/janela';
import { useLoja } from '../shell/loja';
import { logUi, mensagemDeErro } from '../shell/log';
import { lojaMontagens } from '../shell/servicos';
import { gravarMarcador } from '../shell/sessao';
import { versaoExibida } from '../shell/versao';
import { sugestoesDeEmail } from '../domain/confIni';
import { authLocal } from './authLocal';
import { eventosDeInicializacao, lojaEventos, textoDoEvento, type Evento } from './eventos';
import { executarInicializacao, type ResultadoInicio } from './inicializacao';
import { loginsLembrados } from './loginsLembrados';
import { abrirSessao } from './sessao';
import { ofertaDoStatus, pdvStore, type Banner } from './terminal';

const esperar = (ms: number) => new Promise((r) => setTimeout(r, ms));

let splashJaMostrado = false;

// --- splash ---------------------------------------------------------------------------

function Splash() {
  const [saindo, setSaindo] = useState(false);
  const [fim, setFim] = useState(false);
  useEffect(() => {
    const a = setTimeout(() => setSaindo(true), 1800);
    const b = setTimeout(() => setFim(true), 2400);
    return () => {
      clearTimeout(a);
      clearTimeout(b);
    };
  }, []);
  if (fim) return null;
  return (
    <Box
      data-testid="splash"
      pos="fixed"
      inset={0}
      style={{
        zIndex: 2000,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: 'linear-gradient(135deg, var(--mantine-color-indigo-9), var(--mantine-color-indigo-6))',
        opacity: saindo ? 0 : 1,
        transition: 'opacity 600ms ease',
        pointerEvents: saindo ? 'none' : 'auto',
      }}
    >
      <style>{'@keyframes zelvioZoom { from { transform: scale(0.6); opacity: 0 } to { transform: scale(1); opacity: 1 } }'}</style>
      <Box style={{ animation: 'zelvioZoom 900ms ease-out both', color: 'white' }}>
        <Logo altura={96} />
      </Box>
    </Box>
  );
}

// --- event list -----------------------------------------------------------------------

function LinhaDeEvento({ e }: { e: Evento }) {
  const { t } = useTranslation();
  const cor = e.tipo === 'erro' ? 'red' : e.tipo === 'ok' ? 'green' : undefined;
  return (
    <Box>
      <Group gap={6} wrap="nowrap" align="flex-start">
        <Text size="sm" c={cor ?? 'dimmed'} w={14}>
          {e.tipo === 'erro' ? '✕' : e.tipo === 'ok' ? '✓' : '›'}
        </Text>
        <Text size="sm" c={cor}>
          {textoDoEvento(e, t)}
        </Text>
      </Group>
      {e.detalhe && (
        <Text size="xs" c="dimmed" ml={20} style={{ wordBreak: 'break-word' }}>
          {e.detalhe}
        </Text>
      )}
    </Box>
  );
}

function ListaDeEventos({ ultimos = 8, nota }: { ultimos?: number; nota?: string }) {
  const eventos = useLoja(lojaEventos);
  const mostrados = eventos.slice(-ultimos);
  const rodando = eventos.length > 0 && eventos[eventos.length - 1].tipo === 'passo';
  return (
    <Stack gap={4} data-testid="eventos-inicializacao">
      {nota && (
        <Text size="sm" fw={600}>
          {nota}
        </Text>
      )}
      {mostrados.map((e, i) => (
        <LinhaDeEvento key={eventos.length - mostrados.length + i} e={e} />
      ))}
      {rodando && <Loader size="xs" />}
    </Stack>
  );
}

// --- status banner and access loop ----------------------------------------------------

function useAcessoLoop(ativo: boolean, aoMudarStatus: (s: string | undefined, unidade?: string) => void) {
  const { t } = useTranslation();
  const [linha, setLinha] = useState<string | null>(null);
  const mudar = useRef(aoMudarStatus);
  mudar.current = aoMudarStatus;
  useEffect(() => {
    if (!ativo) return;
    let vivo = true;
    void (async () => {
      while (vivo) {
        await esperar(5000);
        if (!vivo) return;
        setLinha(t('acesso.preparando'));
        await esperar(500);
        if (!vivo) return;
        setLinha(t('acesso.consultando'));
        let texto: string;
        try {
          const r = await acessoSync.sincronizar();
          texto = r.tipo === 'atualizado' ? t('acesso.executou', { count: r.registros }) : t('acesso.semNovidade');
        } catch {
          texto = t('acesso.semConexao');
        }
        if (!vivo) return;
        setLinha(texto);
        try {
          const { status, nomeUnidade } = await pdvStore.verificarLiberacao();
          if (vivo && status !== 'P') {
            mudar.current(status, nomeUnidade);
            return;
          }
        } catch (e) {
          void logUi.general('useAcessoLoop.estado', e);
        }
        await esperar(1500);
        if (vivo) setLinha(null);
      }
    })();
    return () => {
      vivo = false;
    };
  }, [ativo, t]);
  return linha;
}

function BannerDeStatus({ banner, linhaAcesso }: { banner: Banner; linhaAcesso: string | null }) {
  const { t } = useTranslation();
  return (
    <Alert color={banner.cor} variant="light" data-testid="banner-status" title={t(`login.banner.${banner.chave}`)}>
      <Stack gap={4}>
        <Text size="sm">{t(`login.banner.${banner.chave}Texto`)}</Text>
        {banner.chave === 'aguardando' && (
          <Text size="sm" c="dimmed" data-testid="linha-acesso">
            {linhaAcesso ?? '\u00a0'}
          </Text>
        )}
      </Stack>
    </Alert>
  );
}

// --- installation wizard slot ---------------------------------------------------------

function VagaDoAssistente({ aoConcluir }: { aoConcluir: () => void }) {
  const { t } = useTranslation();
  const { InstaladorPdv } = useLoja(lojaMontagens);
  const [aberto, setAberto] = useState(false);
  if (InstaladorPdv && aberto) return <InstaladorPdv aoConcluir={aoConcluir} />;
  return (
    <Stack gap="sm" data-testid="assistente-instalacao">
      <Title order={4}>{t('login.assistente.titulo')}</Title>
      <Text size="sm">{t('login.assistente.texto')}</Text>
      {InstaladorPdv ? (
        <Button onClick={() => setAberto(true)} data-testid="iniciar-instalacao">
          {t('login.assistente.iniciar')}
        </Button>
      ) : (
        <Alert color="yellow" variant="light">
          {t('login.assistente.indisponivel')}
        </Alert>
      )}
    </Stack>
  );
}

// --- first download gate --------------------------------------------------------------

function usePrimeiroSync(ativo: boolean): boolean | undefined {
  const [precisa, setPrecisa] = useState<boolean | undefined>(undefined);
  useEffect(() => {
    if (!ativo) return;
    let vivo = true;
    void (async () => {
      let falta: boolean;
      try {
        falta = await pdvStore.precisaPrimeiroSync();
      } catch {
        falta = true;
      }
      while (vivo && falta) {
        setPrecisa(true);
        try {
          await sincronizador.noBoot(true);
        } catch (e) {
          void logUi.general('primeiroSync', e);
          eventosDeInicializacao.passo('db.novaTentativa');
        }
        try {
          falta = await pdvStore.precisaPrimeiroSync();
        } catch {
          falta = true;
        }
        if (falta && vivo) await esperar(15000);
      }
      if (vivo) setPrecisa(false);
    })();
    return () => {
      vivo = false;
    };
  }, [ativo]);
  return ativo ? precisa : false;
}

// --- form -----------------------------------------------------------------------------

function FormularioDeLogin({ unidade, bloqueado }: { unidade?: string; bloqueado: boolean }) {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const [usuario, setUsuario] = useState('');
  const [senha, setSenha] = useState('');
  const [lembrar, setLembrar] = useState(false);
  const [senhaDaMemoria, setSenhaDaMemoria] = useState(false);
  const [entrando, setEntrando] = useState(false);
  const [sugestoesAbertas, setSugestoesAbertas] = useState(false);
  const [realce, setRealce] = useState(0);
  const digitouSenha = useRef(false);
  const consulta = useRef(0);
  const refUsuario = useRef<HTMLInputElement>(null);
  const refSenha = useRef<HTMLInputElement>(null);

  useEffect(() => {
    refUsuario.current?.focus();
    void loginsLembrados.lembrarLogin().then((l) => {
      if (!l) return;
      setUsuario((u) => u || l.email);
      if (l.senha) {
        setSenha((s) => {
          if (s) return s;
          setSenhaDaMemoria(true);
          setLembrar(true);
          return l.senha;
        });
      }
    });
  }, []);

  const lembrados = loginsLembrados.emailsLembrados();
  const sugestoes = sugestoesAbertas ? sugestoesDeEmail(lembrados, usuario) : [];

  const procurarSenha = (email: string) => {
    if (digitouSenha.current) return;
    const n = ++consulta.current;
    void loginsLembrados.senhaLembrada(email).then((s) => {
      if (n !== consulta.current || digitouSenha.current) return;
      if (s) {
        setSenha(s);
        setSenhaDaMemoria(true);
        setLembrar(true);
      } else {
        setSenha('');
        setSenhaDaMemoria(false);
        setLembrar(false);
      }
    });
  };

  const mudarUsuario = (v: string) => {
    const novo = v.toLowerCase();
    setUsuario(novo);
    setSugestoesAbertas(true);
    setRealce(0);
    procurarSenha(novo);
  };

  const escolher = (email: string) => {
    setUsuario(email);
    setSugestoesAbertas(false);
    procurarSenha(email);
    refSenha.current?.focus();
  };

  const teclaNoUsuario = (e: TeclaReact<HTMLInputElement>) => {
    if (sugestoes.length) {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const passo = e.key === 'ArrowDown' ? 1 : -1;
        setRealce((r) => (r + passo + sugestoes.length) % sugestoes.length);
        return;
      }
      if (e.key === 'Enter' || e.key === 'Tab') {
        e.preventDefault();
        escolher(sugestoes[Math.min(realce, sugestoes.length - 1)]);
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        setSugestoesAbertas(false);
        return;
      }
    }
    if (e.key === 'Enter') {
      e.preventDefault();
      refSenha.current?.focus();
    }
  };

  const mudarSenha = (v: string) => {
    digitouSenha.current = v.length > 0;
    setSenha(v);
    setSenhaDaMemoria(false);
  };

  const entrar = async () => {
    if (entrando || bloqueado || !usuario.trim() || !senha) return;
    setEntrando(true);
    try {
      const identidade = await authLocal.autenticar(usuario, senha);
      await abrirSessao(identidade, identidade.login || usuario, senha, lembrar);
      void sincronizador.agora('imagens');
      aplicarIdiomaDoOperador(identidade.idioma);
      gravarMarcador(identidade.login || usuario.trim().toLowerCase(), identidade.nome);
      // what went wrong before this login (a wrong password…) no longer concerns anyone
      aviso.limpar();
      void janela.enterApp();
      await navegar({ to: '/' });
    } catch (e) {
      aviso.erro(mensagemDeErro(e, t('login.falhaPadrao')));
    } finally {
      setEntrando(false);
    }
  };

  return (
    <Box
      component="form"
      data-testid="formulario-login"
      onSubmit={(e) => {
        e.preventDefault();
        void entrar();
      }}
    >
      <Stack gap="sm">
        {unidade && (
          <Box>
            <Text size="xs" tt="uppercase" c="dimmed" fw={600}>
              {t('login.unidade')}
            </Text>
            <Text fw={700} data-testid="unidade-login">
              {unidade}
            </Text>
          </Box>
        )}
        <Box pos="relative">
          <TextInput
            ref={refUsuario}
            label={t('login.usuario')}
            placeholder={t('login.usuarioPlaceholder')}
            value={usuario}
            autoComplete="off"
            onChange={(e) => mudarUsuario(e.currentTarget.value)}
            onKeyDown={teclaNoUsuario}
            onBlur={() => setTimeout(() => setSugestoesAbertas(false), 150)}
            data-testid="campo-usuario"
          />
          {sugestoes.length > 0 && (
            <Paper withBorder shadow="md" pos="absolute" left={0} right={0} style={{ zIndex: 10 }} data-testid="sugestoes-login">
              {sugestoes.map((s, i) => (
                <Box
                  key={s}
                  px="sm"
                  py={6}
                  bg={i === realce ? 'var(--mantine-color-indigo-0)' : undefined}
                  style={{ cursor: 'pointer' }}
                  onMouseDown={(e) => {
                    e.preventDefault();
                    escolher(s);
                  }}
                >
                  <Text size="sm">{s}</Text>
                </Box>
              ))}
            </Paper>
          )}
        </Box>
        <PasswordInput
          ref={refSenha}
          label={t('login.senha')}
          placeholder="••••••••"
          value={senha}
          onChange={(e) => mudarSenha(e.currentTarget.value)}
          data-testid="campo-senha"
          visibilityToggleButtonProps={{ 'aria-label': t('login.mostrarSenha') }}
          rightSection={
            senhaDaMemoria ? (
              <Tooltip label={t('login.senhaLembradaBloqueada')} withinPortal multiline w={260}>
                <span data-testid="senha-bloqueada">
                  <ActionIcon variant="subtle" color="gray" disabled aria-label={t('login.mostrarSenha')}>
                    🔒
                  </ActionIcon>
                </span>
              </Tooltip>
            ) : undefined
          }
        />
        <Checkbox label={t('login.lembrar')} checked={lembrar} onChange={(e) => setLembrar(e.currentTarget.checked)} data-testid="lembrar-senha" />
        <Button type="submit" loading={false} disabled={entrando || bloqueado} data-testid="botao-entrar">
          {entrando ? t('login.entrando') : t('login.entrar')}
        </Button>
        <Button variant="subtle" size="xs" type="button" onClick={() => aviso.info(t('login.esqueciTexto'), t('login.esqueci'))} data-testid="esqueci-senha">
          {t('login.esqueci')}
        </Button>
      </Stack>
    </Box>
  );
}

// --- screen ---------------------------------------------------------------------------

type Fase = { tipo: 'iniciando' } | { tipo: 'parado' } | { tipo: 'pronto'; status?: string; nomeUnidade?: string };

export default function TelaLogin() {
  const { t } = useTranslation();
  const [splash] = useState(() => !splashJaMostrado);
  const [fase, setFase] = useState<Fase>({ tipo: 'iniciando' });
  const [logAberto, setLogAberto] = useState(false);
  const eventos = useLoja(lojaEventos);
  const houveErro = eventos.some((e) => e.tipo === 'erro');

  useEffect(() => {
    splashJaMostrado = true;
    void janela.setLoginMode();
    let vivo = true;
    void executarInicializacao().then(async (r: ResultadoInicio) => {
      if (r.tipo !== 'pronto') {
        if (vivo) setFase({ tipo: 'parado' });
        return;
      }
      // The run happens once per page load; a later visit (after a logout) must see the
      // terminal as it is now: registered or released since the run.
      const agora = await pdvStore.verificarLiberacao().catch(() => ({ status: r.status, nomeUnidade: r.nomeUnidade }));
      await esperar(700);
      if (vivo) setFase({ tipo: 'pronto', status: agora.status, nomeUnidade: agora.nomeUnidade });
    });
    return () => {
      vivo = false;
    };
  }, []);

  const status = fase.tipo === 'pronto' ? fase.status : undefined;
  const oferta = fase.tipo === 'pronto' ? ofertaDoStatus(status) : undefined;
  const mudarStatus = (s: string | undefined, nomeUnidade?: string) => setFase({ tipo: 'pronto', status: s, nomeUnidade });
  const linhaAcesso = useAcessoLoop(status === 'P', mudarStatus);
  const precisaPrimeiro = usePrimeiroSync(oferta?.tipo === 'formulario');

  const releStatus = () => {
    void pdvStore.verificarLiberacao().then(({ status: s, nomeUnidade }) => mudarStatus(s, nomeUnidade));
  };

  let conteudo;
  if (fase.tipo !== 'pronto' || !oferta) conteudo = <ListaDeEventos />;
  else if (oferta.tipo === 'assistente') conteudo = <VagaDoAssistente aoConcluir={releStatus} />;
  else if (oferta.tipo === 'banner') conteudo = <BannerDeStatus banner={oferta.banner} linhaAcesso={linhaAcesso} />;
  else if (precisaPrimeiro !== false) conteudo = <ListaDeEventos nota={t('db.baixandoBase')} />;
  else conteudo = <FormularioDeLogin unidade={fase.nomeUnidade} bloqueado={precisaPrimeiro !== false} />;

  return (
    <Box h="100vh" style={{ display: 'flex' }} bg="var(--mantine-color-gray-1)" data-testid="tela-login">
      {splash && <Splash />}
      <Box
        visibleFrom="md"
        style={{
          flex: 1,
          display: 'flex',
          flexDirection: 'column',
          justifyContent: 'flex-end',
          padding: 48,
          color: 'white',
          background:
            'radial-gradient(circle at 30% 20%, var(--mantine-color-indigo-4), transparent 55%), linear-gradient(160deg, var(--mantine-color-indigo-9), var(--mantine-color-violet-8))',
        }}
      >
        <Title order={1} c="white">
          {t('login.tagline')}
        </Title>
        <Text size="lg" c="white" opacity={0.85} maw={480}>
          {t('login.descricao')}
        </Text>
      </Box>
      <Box style={{ width: 460, maxWidth: '100%', display: 'flex', flexDirection: 'column' }} bg="white">
        <ScrollArea style={{ flex: 1 }} p="xl">
          <Stack gap="lg">
            <Group justify="center">
              <Box bg="var(--mantine-color-indigo-7)" px="md" py="xs" style={{ borderRadius: 12 }}>
                <Logo altura={40} />
              </Box>
            </Group>
            <Title order={4} ta="center" c="dimmed" fw={600}>
              {t('app.titulos.login', { produto: t('app.nome') })}
            </Title>
            {conteudo}
          </Stack>
        </ScrollArea>
        <Group justify="space-between" px="md" py="xs" style={{ borderTop: '1px solid var(--mantine-color-gray-3)' }}>
          {eventos.length > 0 ? (
            <Tooltip label={t('login.verLog')}>
              <ActionIcon
                variant="light"
                color={houveErro ? 'red' : 'gray'}
                onClick={() => setLogAberto(true)}
                aria-label={t('login.verLog')}
                data-testid="botao-log-inicializacao"
              >
                ≡
              </ActionIcon>
            </Tooltip>
          ) : (
            <span />
          )}
          <Text size="xs" c="dimmed" data-testid="versao">
            {versaoExibida}
          </Text>
        </Group>
      </Box>
      <Modal opened={logAberto} onClose={() => setLogAberto(false)} title={t('login.logTitulo')} size="lg">
        <Stack gap={4} data-testid="log-inicializacao">
          {eventos.map((e, i) => (
            <LinhaDeEvento key={i} e={e} />
          ))}
        </Stack>
      </Modal>
    </Box>
  );
}
