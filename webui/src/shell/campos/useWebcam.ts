// Camera access for the photo dialog: opens the camera remembered under `zelvio.webcam`
// (else the default one), lists the video inputs, and turns failures into the
// operator's texts. The camera runs only while the hook is active.
import { useCallback, useEffect, useRef, useState } from 'react';
import { logUi } from '../log';

export const CHAVE_WEBCAM = 'zelvio.webcam';

export type ErroWebcam = 'negado' | 'nenhuma' | 'emUso' | 'falhou';

export interface CameraListada {
  deviceId: string;
  label: string;
}

/** Classifies a getUserMedia failure by its DOMException name. */
export function classificarErroWebcam(e: unknown): ErroWebcam {
  const nome = e && typeof e === 'object' && 'name' in e ? String((e as { name: unknown }).name) : '';
  if (nome === 'NotAllowedError' || nome === 'SecurityError' || nome === 'PermissionDeniedError') return 'negado';
  if (nome === 'NotFoundError' || nome === 'DevicesNotFoundError' || nome === 'OverconstrainedError') return 'nenhuma';
  if (nome === 'NotReadableError' || nome === 'TrackStartError' || nome === 'AbortError') return 'emUso';
  return 'falhou';
}

function lerLembrada(): string | null {
  try {
    return localStorage.getItem(CHAVE_WEBCAM);
  } catch {
    return null;
  }
}

function lembrar(id: string) {
  try {
    localStorage.setItem(CHAVE_WEBCAM, id);
  } catch {
    // local storage unavailable: the choice lasts only while the dialog is open
  }
}

const restricoes = (deviceId?: string): MediaStreamConstraints => ({
  audio: false,
  video: {
    width: { ideal: 1280 },
    height: { ideal: 960 },
    ...(deviceId ? { deviceId: { exact: deviceId } } : {}),
  },
});

export function useWebcam(ativo: boolean) {
  const [stream, setStream] = useState<MediaStream | null>(null);
  const [erro, setErro] = useState<ErroWebcam | null>(null);
  const [abrindo, setAbrindo] = useState(false);
  const [cameras, setCameras] = useState<CameraListada[]>([]);
  const [escolhida, setEscolhida] = useState<string | null>(() => lerLembrada());
  const atual = useRef<MediaStream | null>(null);
  const geracao = useRef(0);

  const parar = useCallback(() => {
    geracao.current++;
    atual.current?.getTracks().forEach((t) => t.stop());
    atual.current = null;
    setStream(null);
  }, []);

  const abrir = useCallback(async (deviceId: string | null) => {
    parar();
    const minha = ++geracao.current;
    setErro(null);
    setAbrindo(true);
    const md = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    if (!md?.getUserMedia) {
      setErro('nenhuma');
      setAbrindo(false);
      return;
    }
    let s: MediaStream | null = null;
    try {
      s = await md.getUserMedia(restricoes(deviceId ?? undefined));
    } catch (e) {
      void logUi.general('useWebcam', e);
      const tipo = classificarErroWebcam(e);
      // The remembered camera may be gone: try the default camera once.
      if (deviceId && tipo === 'nenhuma') {
        try {
          s = await md.getUserMedia(restricoes());
        } catch (e2) {
          void logUi.general('useWebcam', e2);
          if (minha === geracao.current) setErro(classificarErroWebcam(e2));
        }
      } else if (minha === geracao.current) setErro(tipo);
    }
    if (minha !== geracao.current) {
      s?.getTracks().forEach((t) => t.stop());
      return;
    }
    setAbrindo(false);
    if (!s) return;
    atual.current = s;
    setStream(s);
    try {
      const lista = (await md.enumerateDevices()).filter((d) => d.kind === 'videoinput');
      setCameras(lista.map((d) => ({ deviceId: d.deviceId, label: d.label })));
    } catch (e) {
      void logUi.general('useWebcam', e);
    }
  }, [parar]);

  useEffect(() => {
    if (!ativo) {
      parar();
      return;
    }
    void abrir(lerLembrada());
    return parar;
  }, [ativo, abrir, parar]);

  const escolher = useCallback(
    (deviceId: string) => {
      lembrar(deviceId);
      setEscolhida(deviceId);
      void abrir(deviceId);
    },
    [abrir],
  );

  const tentarDeNovo = useCallback(() => void abrir(lerLembrada()), [abrir]);

  return { stream, erro, abrindo, cameras, escolhida, escolher, tentarDeNovo, parar };
}
