// The terminal's record on the ERP, edited at the terminal: identification, operation,
// TEF, behaviour and dispatch flags, wholesale rule and document models. A save goes to
// the ERP; the terminal takes the new record with the next data download.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Alert, Badge, Button, Card, Group, Kbd, Loader, SimpleGrid, Stack, Text, TextInput } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import dayjs from 'dayjs';
import { useTranslation } from 'react-i18next';
import { erpAuth } from '../../api';
import { sincronizador } from '../../data';
import { aviso } from '../../shell/avisos';
import { logUi, mensagemDeErro } from '../../shell/log';
import { useTeclaConcluir } from '../../shell/teclado';
import { AppScreen } from '../../shell/tela/AppScreen';
import { configLocal } from '../../session/configLocal';
import { pdvHelper } from '../../session/terminal';
import { tefConexao } from '../configuracao/tefConexao';
import { listasVazias, type ListasPdv } from '../registro/proposta';
import { PAIS_PARAGUAI, idPositivo, normalizar, type Registro } from '../registro/regras';
import { SecaoAtacado, SecaoDocumentos, SecaoFlags, SecaoOperacao } from '../registro/Secoes';
import { aplicarPadroes, armazemEditavel, empresaExibida, estaCancelado, recusaAoSalvar, statusExibido, type Referencia, type TefDaEmpresa } from './edicao';
import { registroTerminal } from './registroTerminal';
import { SecaoTef } from './SecaoTef';
import { Secao, GuardaDeSaidaSuja } from '../../shell/tela/Secao';

const ROTULOS_DAS_REFERENCIAS: Record<Referencia, string> = {
  tabela_preco_id: 'instalacao.operacao.tabelaPadrao',
  produtos_armazenamento_id: 'instalacao.operacao.armazem',
  canal_venda_id: 'instalacao.operacao.canal',
  conta_corrente_id: 'instalacao.operacao.conta',
};

const dataHora = (v: unknown) => {
  if (v === null || v === undefined || v === '') return '—';
  const d = dayjs(String(v));
  return d.isValid() ? d.format('DD/MM/YYYY HH:mm') : String(v);
};

type Carga =
  | { tipo: 'carregando' }
  | { tipo: 'falha'; texto: string }
  | { tipo: 'vazio' }
  | { tipo: 'pronto'; id: number; listas: ListasPdv };

export default function TelaConfiguracaoPdv() {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const [carga, setCarga] = useState<Carga>({ tipo: 'carregando' });
  const [base, setBase] = useState<Registro>({});
  const [registro, setRegistro] = useState<Registro>({});
  const [tefs, setTefs] = useState<TefDaEmpresa[]>([]);
  const [host, setHost] = useState(() => configLocal.getSettings().tefHost ?? '');
  const [faltando, setFaltando] = useState<Referencia[]>([]);
  const [salvando, setSalvando] = useState(false);
  const salvandoRef = useRef(false);
  const montada = useRef(true);
  const paraguai = erpAuth.paisDaEmpresa() === PAIS_PARAGUAI;

  useEffect(() => {
    montada.current = true;
    void (async () => {
      try {
        const id = idPositivo((await pdvHelper.obter())?.id);
        const lido = id === undefined ? undefined : await registroTerminal.obter(id);
        if (id === undefined || !lido) {
          if (montada.current) setCarga({ tipo: 'vazio' });
          return;
        }
        const empresaId = Number(lido.empresa_id);
        registroTerminal
          .tefsDaEmpresa(empresaId)
          .then((l) => montada.current && setTefs(l))
          .catch((e) => void logUi.general('ConfiguracaoPdv', e));
        const listas = await registroTerminal.listas(empresaId).catch((e) => {
          void logUi.general('ConfiguracaoPdv', e);
          return listasVazias();
        });
        const r = aplicarPadroes(lido, listas);
        if (!montada.current) return;
        setBase(r);
        setRegistro(r);
        setCarga({ tipo: 'pronto', id, listas });
      } catch (e) {
        void logUi.general('ConfiguracaoPdv', e);
        if (montada.current) setCarga({ tipo: 'falha', texto: mensagemDeErro(e, t('pdv.erroPadrao')) });
      }
    })();
    return () => {
      montada.current = false;
    };
  }, [t]);

  const mudar = useCallback((r: Registro) => {
    setRegistro(r);
    setFaltando([]);
  }, []);

  /** Writes the TEF client's address to conf.ini when it changed; false when that failed. */
  const gravarHost = useCallback(async (): Promise<boolean> => {
    const atual = configLocal.getSettings();
    if ((atual.tefHost ?? '') === host) return true;
    try {
      await configLocal.save({ ...atual, tefHost: host });
      return true;
    } catch (e) {
      void logUi.general('ConfiguracaoPdv', e);
      aviso.erro(mensagemDeErro(e, t('pdv.erros.conf')));
      return false;
    }
  }, [host, t]);

  const testarTef = useCallback(async () => {
    if (await gravarHost()) await tefConexao.testar();
  }, [gravarHost]);

  const salvar = useCallback(async () => {
    if (carga.tipo !== 'pronto' || salvandoRef.current) return;
    const recusa = recusaAoSalvar(registro);
    if (recusa) {
      if (recusa.tipo === 'obrigatorios') {
        setFaltando(recusa.campos);
        aviso.erro(t('pdv.erros.obrigatorios', { campos: recusa.campos.map((c) => t(ROTULOS_DAS_REFERENCIAS[c])).join(', ') }));
      } else if (recusa.tipo === 'cancelado') aviso.erro(t('pdv.cancelado'));
      else aviso.erro(t(`pdv.erros.${recusa.tipo}`));
      return;
    }
    salvandoRef.current = true;
    setSalvando(true);
    try {
      if (!(await gravarHost())) return;
      await registroTerminal.salvar(carga.id, normalizar(registro, paraguai));
      aviso.sucesso(t('pdv.salvo'));
      void sincronizador.agora('dados');
      if (!montada.current) return;
      setBase(registro);
      void navegar({ to: '/' });
    } catch (e) {
      void logUi.general('ConfiguracaoPdv', e);
      aviso.erro(mensagemDeErro(e, t('pdv.erros.salvar')));
    } finally {
      salvandoRef.current = false;
      if (montada.current) setSalvando(false);
    }
  }, [carga, registro, paraguai, gravarHost, navegar, t]);

  useTeclaConcluir(() => void salvar());

  if (carga.tipo !== 'pronto')
    return (
      <AppScreen titulo={t('pdv.titulo')} subtitulo={t('pdv.subtitulo')}>
        {carga.tipo === 'carregando' && <Loader data-testid="pdv-carregando" />}
        {carga.tipo === 'vazio' && <Text data-testid="pdv-vazio">{t('pdv.semRegistro')}</Text>}
        {carga.tipo === 'falha' && (
          <Alert color="red" data-testid="pdv-falha">
            {carga.texto}
          </Alert>
        )}
      </AppScreen>
    );

  const r = registro;
  const cancelado = estaCancelado(r);
  const desabilitado = cancelado || salvando;
  const status = statusExibido(r.status);
  const secao = { registro: r, listas: carga.listas, paraguai, aoMudar: mudar, desabilitado };
  const sujo = JSON.stringify(r) !== JSON.stringify(base) || host !== (configLocal.getSettings().tefHost ?? '');

  return (
    <AppScreen titulo={t('pdv.titulo')} subtitulo={t('pdv.subtitulo')}>
      <GuardaDeSaidaSuja sujo={sujo && !cancelado} />
      <Stack maw={1200} data-testid="tela-configuracao-pdv">
        {cancelado && (
          <Alert color="red" data-testid="pdv-cancelado">
            {t('pdv.cancelado')}
          </Alert>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={() => void navegar({ to: '/' })} data-testid="pdv-cancelar">
            {t('pdv.cancelar')}
          </Button>
          <Button
            onClick={() => void salvar()}
            disabled={desabilitado}
            leftSection={salvando ? <Loader size="xs" /> : undefined}
            rightSection={<Kbd size="xs">F6</Kbd>}
            data-testid="pdv-salvar"
          >
            {salvando ? t('pdv.salvando') : t('pdv.salvar')}
          </Button>
        </Group>
        <SimpleGrid cols={{ base: 1, md: 2 }} spacing="md">
          <Stack gap="md">
            <Secao titulo={t('pdv.identificacao.titulo')} testid="secao-identificacao">
              <Group grow align="flex-start">
                <TextInput label={t('pdv.identificacao.id')} value={String(r.id ?? '')} readOnly data-testid="pdv-id" />
                <TextInput
                  label={t('pdv.identificacao.apelido')}
                  value={String(r.apelido ?? '')}
                  onChange={(e) => mudar({ ...r, apelido: e.currentTarget.value.toUpperCase() })}
                  disabled={desabilitado}
                  withAsterisk
                  data-autofocus
                  data-testid="pdv-apelido"
                />
              </Group>
              <Group gap="xl">
                <Stack gap={2}>
                  <Text size="xs" c="dimmed">
                    {t('pdv.identificacao.status')}
                  </Text>
                  {'chave' in status ? (
                    <Badge color={status.cor} tt="none" data-testid="pdv-status">
                      {t(`pdv.status.${status.chave}`)}
                    </Badge>
                  ) : (
                    <Badge color="gray" tt="none" data-testid="pdv-status">
                      {status.bruto}
                    </Badge>
                  )}
                </Stack>
                <Stack gap={2}>
                  <Text size="xs" c="dimmed">
                    {t('pdv.identificacao.empresa')}
                  </Text>
                  <Text size="sm" data-testid="pdv-empresa">
                    {empresaExibida(r)}
                  </Text>
                </Stack>
                <Stack gap={2}>
                  <Text size="xs" c="dimmed">
                    {t('pdv.identificacao.ultimoDownload')}
                  </Text>
                  <Text size="sm" data-testid="pdv-ultimo-download">
                    {dataHora(r.ultimo_download)}
                  </Text>
                </Stack>
              </Group>
            </Secao>
            <Secao titulo={t('pdv.secoes.operacao')} testid="cartao-operacao">
              <SecaoOperacao {...secao} armazemEditavel={armazemEditavel(r)} faltando={faltando} />
            </Secao>
            <Secao titulo={t('pdv.secoes.tef')} testid="cartao-tef">
              <SecaoTef
                registro={r}
                listas={carga.listas}
                tefs={tefs}
                aoMudar={mudar}
                desabilitado={desabilitado}
                host={host}
                aoMudarHost={setHost}
                aoTestar={testarTef}
              />
            </Secao>
          </Stack>
          <Stack gap="md">
            <Card withBorder padding="md">
              <Stack gap="md">
                <SecaoFlags {...secao} grupo="comportamento" />
                <SecaoFlags {...secao} grupo="expedicao" />
              </Stack>
            </Card>
            <Card withBorder padding="md" data-testid="cartao-atacado">
              <SecaoAtacado {...secao} />
            </Card>
            <Card withBorder padding="md" data-testid="cartao-documentos">
              <SecaoDocumentos registro={r} aoMudar={mudar} desabilitado={desabilitado} />
            </Card>
          </Stack>
        </SimpleGrid>
        <Group gap="xl" c="dimmed" data-testid="pdv-rodape">
          <Text size="xs">
            {t('pdv.rodape.criacao')}: {dataHora(r.datacriacao)}
          </Text>
          <Text size="xs">
            {t('pdv.rodape.atualizacao')}: {dataHora(r.dataatualizacao)}
          </Text>
        </Group>
      </Stack>
    </AppScreen>
  );
}
