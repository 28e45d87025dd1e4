// Training video dialog: the record from the ERP, the embedded player page driven over
// player.js, and watched progress posted while an unfinished video plays.
import { useEffect, useRef, useState } from 'react';
import { Alert, Badge, Group, Loader, Modal, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { desembrulhar, erpApi, rotasApi } from '../../api';
import { aviso } from '../avisos';
import { logUi, mensagemDeErro } from '../log';
import { PlayerJs, segundosDoEvento } from './playerjs';
import {
  ESPERA_PLAYER_MS,
  INTERVALO_PROGRESSO_MS,
  RelatorioDeProgresso,
  tempoDoVideo,
  urlDoPlayer,
  videoConcluido,
  videoReproduzivel,
  type RegistroVideo,
  type StatusConclusao,
} from './progressoVideo';

export interface PropsVideoPlayerDialog {
  aberto: boolean;
  onFechar: () => void;
  codigo: string;
}

const COR_STATUS: Record<StatusConclusao, string> = { concluido: 'green', concluido_ressalva: 'yellow', nao_concluido: 'gray' };
const CHAVE_STATUS: Record<StatusConclusao, string> = {
  concluido: 'concluido',
  concluido_ressalva: 'concluidoRessalva',
  nao_concluido: 'naoConcluido',
};

export function VideoPlayerDialog({ aberto, onFechar, codigo }: PropsVideoPlayerDialog) {
  const { t } = useTranslation();
  const [registro, setRegistro] = useState<RegistroVideo | null>(null);
  const [status, setStatus] = useState<StatusConclusao>('nao_concluido');
  const [assistido, setAssistido] = useState(0);
  const [falhou, setFalhou] = useState(false);
  const iframe = useRef<HTMLIFrameElement | null>(null);
  const relatorio = useRef<RelatorioDeProgresso | null>(null);

  useEffect(() => {
    if (!aberto) return;
    let vivo = true;
    setRegistro(null);
    setFalhou(false);
    erpApi
      .get<RegistroVideo>(rotasApi.EXCLUSIVE.VIDEO_PLAYER(encodeURIComponent(codigo)))
      .then((r) => {
        const dados = desembrulhar(r);
        if (!vivo) return;
        setRegistro(dados);
        setStatus((dados.status_conclusao as StatusConclusao) || 'nao_concluido');
        setAssistido(Number(dados.tempo_atual) || 0);
      })
      .catch((e) => {
        if (!vivo) return;
        aviso.erro(mensagemDeErro(e, t('common.video.erroCarregar')));
        onFechar();
      });
    return () => {
      vivo = false;
    };
  }, [aberto, codigo]);

  const reproduzivel = !!registro && videoReproduzivel(registro) && !!registro.url_player;
  const url = reproduzivel ? urlDoPlayer(registro!.url_player!) : null;

  useEffect(() => {
    const el = iframe.current;
    if (!aberto || !registro || !url || !el) return;
    const concluido = videoConcluido(registro);
    const tempoVideo = Number(registro.tempo_video) || Number(registro.duracao) || null;
    const rel = new RelatorioDeProgresso({
      tempoVideo,
      inicio: concluido ? 0 : Number(registro.tempo_atual) || 0,
      concluido,
      postar: async (corpo) =>
        desembrulhar(await erpApi.post<{ status_conclusao?: string }>(rotasApi.EXCLUSIVE.VIDEO_PROGRESS(encodeURIComponent(codigo)), corpo)),
      aoConcluir: (s) => setStatus(s),
      aoFalhar: (e) => void logUi.general('VideoPlayerDialog', e),
    });
    relatorio.current = rel;
    const player = new PlayerJs(el, url);
    let pronto = false;
    let intervalo: ReturnType<typeof setInterval> | undefined;
    const pararIntervalo = () => {
      if (intervalo) clearInterval(intervalo);
      intervalo = undefined;
    };
    const espera = setTimeout(() => {
      if (!pronto) setFalhou(true);
    }, ESPERA_PLAYER_MS);
    player.on('ready', () => {
      if (pronto) return;
      pronto = true;
      clearTimeout(espera);
      const retomar = Number(registro.tempo_atual) || 0;
      if (!concluido && retomar > 0) player.setCurrentTime(retomar);
    });
    player.on('timeupdate', (v) => {
      const s = segundosDoEvento(v);
      if (s === null) return;
      rel.posicaoAtual(s);
      setAssistido((a) => Math.max(a, Math.floor(s)));
    });
    player.on('play', () => {
      pararIntervalo();
      if (rel.ativo) intervalo = setInterval(() => void rel.relatar(), INTERVALO_PROGRESSO_MS);
    });
    player.on('pause', () => {
      pararIntervalo();
      void rel.relatar();
    });
    player.on('ended', () => {
      pararIntervalo();
      void rel.relatar();
    });
    player.on('seeked', (v) => {
      const s = segundosDoEvento(v);
      if (s !== null) void rel.buscou(s);
      else void player.getCurrentTime().then((atual) => rel.buscou(atual));
    });
    player.on('error', () => setFalhou(true));
    const aoSair = () => void rel.relatar();
    window.addEventListener('pagehide', aoSair);
    window.addEventListener('beforeunload', aoSair);
    return () => {
      clearTimeout(espera);
      pararIntervalo();
      window.removeEventListener('pagehide', aoSair);
      window.removeEventListener('beforeunload', aoSair);
      void rel.relatar();
      player.destruir();
      relatorio.current = null;
    };
  }, [aberto, registro, url, codigo]);

  const duracao = Number(registro?.tempo_video) || Number(registro?.duracao) || 0;

  return (
    <Modal opened={aberto} onClose={onFechar} size="xl" centered data-testid="dialogo-video" title={registro?.descricao ?? t('common.lista.tutorial')}>
      {!registro ? (
        <Group justify="center" p="md">
          <Loader size="sm" />
        </Group>
      ) : (
        <Stack gap="sm">
          <Group justify="space-between" align="flex-start">
            <Stack gap={2}>
              {registro.observacao && (
                <Text size="sm" c="dimmed">
                  {registro.observacao}
                </Text>
              )}
              <Text size="xs" c="dimmed" data-testid="video-tempo">
                {tempoDoVideo(assistido)} / {tempoDoVideo(duracao)}
              </Text>
            </Stack>
            <Badge color={COR_STATUS[status] ?? 'gray'} data-testid="video-status">
              {t(`common.video.${CHAVE_STATUS[status] ?? 'naoConcluido'}`)}
            </Badge>
          </Group>
          {!reproduzivel ? (
            <Alert color="yellow" data-testid="video-indisponivel">
              <Text size="sm" fw={600}>
                {t('common.video.indisponivel')}
              </Text>
              <Text size="sm">{t('common.video.statusAtual', { status: registro.status || t('common.video.desconhecido') })}</Text>
            </Alert>
          ) : falhou ? (
            <Alert color="red" data-testid="video-falhou">
              <Text size="sm" fw={600}>
                {t('common.video.falhou')}
              </Text>
              <Text size="sm">{t('common.video.expirou')}</Text>
            </Alert>
          ) : (
            <div style={{ position: 'relative', paddingTop: '56.25%' }}>
              <iframe
                ref={iframe}
                src={url!}
                title={registro.descricao ?? 'video'}
                allow="autoplay; fullscreen"
                allowFullScreen
                style={{ position: 'absolute', inset: 0, width: '100%', height: '100%', border: 0, borderRadius: 6 }}
              />
            </div>
          )}
        </Stack>
      )}
    </Modal>
  );
}
