// The installation wizard a fresh terminal shows instead of the login form: ERP login,
// company, name, operating settings, then the creation of the terminal already
// released on the ERP and its local record.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Alert, Box, Button, Group, Loader, Paper, PasswordInput, ScrollArea, Stack, Text, TextInput, Title, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { erpAuth } from '../../api';
import type { EmpresaParaEscolher } from '../../api/erpAuth';
import { aviso } from '../../shell/avisos';
import { logUi, mensagemDeErro } from '../../shell/log';
import { useTeclaConcluir } from '../../shell/teclado';
import { PASSOS, indiceDoPasso, passoAnterior, proximoPasso, validarPasso, type Passo } from './passos';
import { listasVazias, proporRegistro, rotuloDaEmpresa, type ListasPdv } from './proposta';
import { credenciaisInstalacao, registroPdv } from './registroPdv';
import { PAIS_PARAGUAI, normalizar, type Registro } from './regras';
import { Resumo } from './Resumo';
import { SecaoAtacado, SecaoDocumentos, SecaoFlags, SecaoOperacao } from './Secoes';

export type PropsInstaladorPdv = {
  /** Called once the terminal record is stored locally. */
  aoConcluir: () => void;
};

const CONTEXTO = 'InstaladorPdv';

function focarPrimeiroCampo(corpo: HTMLElement | null) {
  const el = corpo?.querySelector<HTMLElement>('input:not([disabled]):not([type="hidden"]), textarea:not([disabled]), button:not([disabled])');
  el?.focus();
}

export function InstaladorPdv({ aoConcluir }: PropsInstaladorPdv) {
  const { t } = useTranslation();
  const [passo, setPasso] = useState<Passo>('credenciais');
  const [usuario, setUsuario] = useState('');
  const [senha, setSenha] = useState('');
  const [empresas, setEmpresas] = useState<EmpresaParaEscolher[] | undefined>();
  const [busca, setBusca] = useState('');
  const [empresaId, setEmpresaId] = useState<number | undefined>();
  const [apelido, setApelido] = useState('');
  const [listas, setListas] = useState<ListasPdv>(listasVazias);
  const [pais, setPais] = useState<number | undefined>();
  const [registro, setRegistro] = useState<Registro | undefined>();
  const [ocupado, setOcupado] = useState(false);
  const [erro, setErro] = useState<string | undefined>();
  const [concluido, setConcluido] = useState(false);
  const corpo = useRef<HTMLDivElement>(null);
  // Guards against a second press before the busy state has re-rendered.
  const emCurso = useRef(false);
  const paraguai = pais === PAIS_PARAGUAI;

  // Each step starts with its first field focused.
  useEffect(() => {
    const id = requestAnimationFrame(() => focarPrimeiroCampo(corpo.current));
    return () => cancelAnimationFrame(id);
  }, [passo]);

  const nomeDaEmpresa = useMemo(() => {
    const e = empresas?.find((x) => x.empresa_id === empresaId);
    if (e) return rotuloDaEmpresa(e);
    const u = erpAuth.padroesDaEmpresa().unidade;
    return u ? u.toUpperCase() : empresaId ? `#${empresaId}` : '—';
  }, [empresas, empresaId, registro]);

  /** Loads the company's lists; a new company gets a fresh proposal, the same one keeps it. */
  async function carregarEmpresa(id: number) {
    const l = await registroPdv.listas(id);
    const p = erpAuth.paisDaEmpresa();
    setListas(l);
    setPais(p);
    setRegistro((atual) => (atual && Number(atual.empresa_id) === id ? atual : proporRegistro(id, l, erpAuth.padroesDaEmpresa(), p)));
  }

  async function concluir() {
    const nome = apelido.trim().toUpperCase();
    const normal = normalizar({ ...(registro ?? {}), apelido: nome }, paraguai);
    const { documentos, tabelas, ...configuracao } = normal;
    await registroPdv.registrarLiberado({
      apelido: nome,
      configuracao,
      documentos: documentos as { modelo_documento_id: number; ativo: boolean }[],
      tabelas: tabelas as { tabela_id: number; permissao: boolean }[],
    });
    // Nothing needs the installer's password any more.
    credenciaisInstalacao.limpar();
    setConcluido(true);
    aviso.sucesso(t('instalacao.concluido'));
    aoConcluir();
  }

  async function executar(): Promise<void> {
    switch (passo) {
      case 'credenciais': {
        const r = await registroPdv.entrar(usuario.trim(), senha);
        if (r.tipo === 'escolherEmpresa') {
          setEmpresas(r.empresas);
          if (!r.empresas.some((e) => e.empresa_id === empresaId)) setEmpresaId(undefined);
          setPasso('empresa');
          return;
        }
        setEmpresas(undefined);
        const id = erpAuth.empresaDoToken();
        if (id === undefined) throw new Error(t('instalacao.erros.semEmpresaNoToken'));
        setEmpresaId(id);
        await carregarEmpresa(id);
        setPasso('nome');
        return;
      }
      case 'empresa': {
        const r = await registroPdv.entrar(usuario.trim(), senha, empresaId);
        if (r.tipo !== 'ok' || erpAuth.empresaDoToken() === undefined) throw new Error(t('instalacao.erros.semEmpresaNoToken'));
        await carregarEmpresa(empresaId!);
        setPasso('nome');
        return;
      }
      case 'resumo':
        await concluir();
        return;
      default: {
        const seguinte = proximoPasso(passo);
        if (seguinte) setPasso(seguinte);
      }
    }
  }

  async function proximo() {
    if (emCurso.current || concluido) return;
    const chave = validarPasso(passo, { usuario, senha, empresaId, apelido, registro });
    if (chave) {
      setErro(t(chave));
      focarPrimeiroCampo(corpo.current);
      return;
    }
    setErro(undefined);
    emCurso.current = true;
    setOcupado(true);
    try {
      await executar();
    } catch (e) {
      void logUi.general(CONTEXTO, e);
      setErro(mensagemDeErro(e, t('instalacao.erros.falha')));
    } finally {
      emCurso.current = false;
      setOcupado(false);
    }
  }

  function voltar() {
    if (emCurso.current) return;
    let anterior = passoAnterior(passo);
    // A single-company operator never saw the company step.
    if (anterior === 'empresa' && !empresas) anterior = passoAnterior(anterior);
    if (!anterior) return;
    setErro(undefined);
    setPasso(anterior);
  }

  useTeclaConcluir(() => void proximo(), { ativo: !ocupado && !concluido, container: corpo });

  const enterAvanca = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void proximo();
    }
  };

  const n = indiceDoPasso(passo) + 1;
  const desabilitado = ocupado || concluido;
  const r = registro ?? {};
  const secao = { registro: r, listas, paraguai, aoMudar: setRegistro, desabilitado };
  const filtro = busca.trim().toUpperCase();
  const empresasVisiveis = (empresas ?? []).filter((e) => !filtro || rotuloDaEmpresa(e).includes(filtro));

  return (
    <Paper p="lg" radius="md" withBorder w="100%" maw={720} data-testid="instalador-pdv" data-passo={passo}>
      <Stack gap="md">
        <Stack gap={4}>
          <Text size="sm" c="dimmed">
            {t('instalacao.titulo')}
          </Text>
          <Title order={3} data-testid="instalador-titulo">
            {t(`instalacao.passos.${passo}`)}
          </Title>
          <Text size="xs" c="dimmed" data-testid="instalador-passo">
            {t('instalacao.passoDe', { n, total: PASSOS.length })}
          </Text>
          <Group gap={4} wrap="nowrap" aria-hidden>
            {PASSOS.map((p, i) => (
              <Box
                key={p}
                h={4}
                style={{ flex: 1, borderRadius: 2 }}
                bg={i < n ? 'var(--mantine-primary-color-filled)' : 'var(--mantine-color-gray-3)'}
              />
            ))}
          </Group>
        </Stack>

        <div ref={corpo}>
          {passo === 'credenciais' && (
            <Stack gap="sm">
              <TextInput
                label={t('instalacao.credenciais.usuario')}
                placeholder={t('instalacao.credenciais.usuarioPlaceholder')}
                value={usuario}
                onChange={(e) => setUsuario(e.currentTarget.value.toLowerCase())}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    (corpo.current?.querySelector('input[type="password"]') as HTMLInputElement | null)?.focus();
                  }
                }}
                autoComplete="username"
                disabled={desabilitado}
                data-testid="instalador-usuario"
              />
              <PasswordInput
                label={t('instalacao.credenciais.senha')}
                placeholder={t('instalacao.credenciais.senhaPlaceholder')}
                value={senha}
                onChange={(e) => setSenha(e.currentTarget.value)}
                onKeyDown={enterAvanca}
                autoComplete="current-password"
                disabled={desabilitado}
                data-testid="instalador-senha"
              />
            </Stack>
          )}

          {passo === 'empresa' && (
            <Stack gap="xs">
              <Text size="sm" fw={500}>
                {t('instalacao.empresa.selecione')}
              </Text>
              <TextInput
                placeholder={t('instalacao.empresa.buscar')}
                value={busca}
                onChange={(e) => setBusca(e.currentTarget.value)}
                disabled={desabilitado}
                data-testid="instalador-busca-empresa"
              />
              <ScrollArea.Autosize mah={260}>
                <Stack gap={4} role="listbox" aria-label={t('instalacao.empresa.selecione')}>
                  {empresasVisiveis.map((e) => {
                    const marcada = e.empresa_id === empresaId;
                    return (
                      <UnstyledButton
                        key={e.empresa_id}
                        role="option"
                        aria-selected={marcada}
                        disabled={desabilitado}
                        onClick={() => {
                          setEmpresaId(e.empresa_id);
                          setErro(undefined);
                        }}
                        onDoubleClick={() => void proximo()}
                        p="xs"
                        style={{
                          borderRadius: 6,
                          border: `1px solid ${marcada ? 'var(--mantine-primary-color-filled)' : 'var(--mantine-color-gray-3)'}`,
                          background: marcada ? 'var(--mantine-primary-color-light)' : undefined,
                        }}
                        data-testid={`instalador-empresa-${e.empresa_id}`}
                      >
                        <Text size="sm">{rotuloDaEmpresa(e)}</Text>
                      </UnstyledButton>
                    );
                  })}
                  {empresasVisiveis.length === 0 && (
                    <Text size="sm" c="dimmed">
                      {t('instalacao.empresa.nenhuma')}
                    </Text>
                  )}
                </Stack>
              </ScrollArea.Autosize>
            </Stack>
          )}

          {passo === 'nome' && (
            <TextInput
              label={t('instalacao.nome.rotulo')}
              placeholder={t('instalacao.nome.placeholder')}
              description={t('instalacao.nome.dica')}
              value={apelido}
              onChange={(e) => setApelido(e.currentTarget.value.toUpperCase())}
              onKeyDown={enterAvanca}
              disabled={desabilitado}
              data-testid="instalador-nome"
            />
          )}

          {passo === 'operacao' && <SecaoOperacao {...secao} />}
          {passo === 'comportamento' && <SecaoFlags {...secao} grupo="comportamento" />}
          {passo === 'atacado' && <SecaoAtacado {...secao} />}
          {passo === 'expedicao' && <SecaoFlags {...secao} grupo="expedicao" />}
          {passo === 'documentos' && <SecaoDocumentos {...secao} />}
          {passo === 'resumo' && <Resumo registro={r} listas={listas} paraguai={paraguai} empresa={nomeDaEmpresa} apelido={apelido.trim()} />}
        </div>

        {erro && (
          <Alert color="red" variant="light" data-testid="instalador-erro">
            {erro}
          </Alert>
        )}
        {concluido && (
          <Alert color="green" variant="light" data-testid="instalador-concluido">
            {t('instalacao.concluido')}
          </Alert>
        )}

        <Group justify="space-between">
          <Button variant="default" onClick={voltar} disabled={desabilitado || passo === 'credenciais'} data-testid="instalador-voltar">
            {t('instalacao.botoes.voltar')}
          </Button>
          <Group gap="xs">
            {ocupado && <Loader size="sm" />}
            <Button onClick={() => void proximo()} disabled={desabilitado} data-testid="instalador-proximo">
              {passo === 'resumo' ? t('instalacao.botoes.concluir') : t('instalacao.botoes.proximo')}
            </Button>
          </Group>
        </Group>
      </Stack>
    </Paper>
  );
}
