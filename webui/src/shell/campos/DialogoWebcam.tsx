// "Tirar foto": live camera picture, camera choice, and "Capturar" (also Enter) which
// hands a JPEG to the editor. Closing stops the camera.
import { useEffect, useRef } from 'react';
import { Alert, Button, Group, Loader, Modal, Select, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { logUi } from '../log';
import { IconeCamera } from './icones';
import { QUALIDADE_JPEG, type ImagemEmMao } from './imagens';
import { useWebcam } from './useWebcam';

export interface PropsDialogoWebcam {
  aberto: boolean;
  onFechar: () => void;
  onCapturar: (imagem: ImagemEmMao) => void;
}

export function DialogoWebcam({ aberto, onFechar, onCapturar }: PropsDialogoWebcam) {
  const { t } = useTranslation();
  const cam = useWebcam(aberto);
  const video = useRef<HTMLVideoElement | null>(null);
  const seletor = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    const v = video.current;
    if (!v) return;
    v.srcObject = cam.stream;
    if (cam.stream) void v.play().catch(() => undefined);
  }, [cam.stream]);

  const capturar = () => {
    const v = video.current;
    if (!v || !cam.stream || v.videoWidth === 0) return;
    const c = document.createElement('canvas');
    c.width = v.videoWidth;
    c.height = v.videoHeight;
    const ctx = c.getContext('2d');
    if (!ctx) return;
    ctx.drawImage(v, 0, 0, c.width, c.height);
    c.toBlob(
      (b) => {
        if (!b) {
          void logUi.general('useWebcam', 'captura sem imagem');
          return;
        }
        cam.parar();
        onFechar();
        onCapturar({ blob: b, nome: `webcam-${Date.now()}.jpg` });
      },
      'image/jpeg',
      QUALIDADE_JPEG,
    );
  };

  useEffect(() => {
    if (!aberto) return;
    const tecla = (e: KeyboardEvent) => {
      if (e.key !== 'Enter' || e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) return;
      const alvo = e.target as HTMLElement | null;
      if (alvo && (alvo === seletor.current || alvo.closest('[role="listbox"]'))) return;
      e.preventDefault();
      capturar();
    };
    document.addEventListener('keydown', tecla);
    return () => document.removeEventListener('keydown', tecla);
  });

  const mensagemErro = cam.erro ? t(`webcam.${cam.erro}`) : null;

  return (
    <Modal
      opened={aberto}
      onClose={() => {
        cam.parar();
        onFechar();
      }}
      title={t('webcam.titulo')}
      size="lg"
      centered
      data-testid="dialogo-webcam"
    >
      <Stack gap="sm">
        <Text size="sm" c="dimmed">
          {t('webcam.descricao')}
        </Text>
        {cam.cameras.length > 1 && (
          <Select
            ref={seletor}
            label={t('webcam.escolherCamera')}
            data={cam.cameras.map((c, i) => ({ value: c.deviceId, label: c.label || t('webcam.camera', { n: i + 1 }) }))}
            value={cam.escolhida && cam.cameras.some((c) => c.deviceId === cam.escolhida) ? cam.escolhida : cam.cameras[0]?.deviceId}
            onChange={(v) => v && cam.escolher(v)}
            allowDeselect={false}
            comboboxProps={{ withinPortal: true }}
          />
        )}
        <div style={{ position: 'relative', background: '#000', borderRadius: 6, minHeight: 240, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
          <video ref={video} muted playsInline data-testid="webcam-video" style={{ width: '100%', maxHeight: 420, display: cam.stream ? 'block' : 'none' }} />
          {cam.abrindo && (
            <Group gap="xs">
              <Loader size="sm" color="gray" />
              <Text size="sm" c="gray.3">
                {t('webcam.abrindo')}
              </Text>
            </Group>
          )}
        </div>
        {mensagemErro && (
          <Alert color="red" data-testid="webcam-erro">
            <Stack gap="xs">
              <Text size="sm">{mensagemErro}</Text>
              <Group>
                <Button size="xs" variant="light" color="red" onClick={cam.tentarDeNovo}>
                  {t('webcam.tentarDeNovo')}
                </Button>
              </Group>
            </Stack>
          </Alert>
        )}
        <Group justify="flex-end">
          <Button leftSection={<IconeCamera />} onClick={capturar} disabled={!cam.stream} data-testid="webcam-capturar">
            {t('webcam.capturar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
