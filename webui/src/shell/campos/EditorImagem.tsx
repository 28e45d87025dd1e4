// "Editar imagem": preview with wheel zoom, a crop frame with eight handles and a
// rule-of-thirds grid, 90° turns, and the upload of the result (bucket "images").
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { Box, Button, Group, Modal, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { enviarArquivo } from '../../api';
import { aviso } from '../avisos';
import { logUi, mensagemDeErro } from '../log';
import { ALCAS, arrastarQuadro, nomeDaImagem, quadroInicial, zoomComRoda, type Alca, type Retangulo } from './geometria';
import { IconeGirar, IconeRecortar, IconeUpload } from './icones';
import { cacheDeImagens, carregarImagem, girarImagem, recortarImagem, tipoDaImagem, type ImagemEmMao } from './imagens';

/** What the server answers for a stored picture. */
export interface ArquivoArmazenado {
  id: number;
  url: string;
  url_preview?: string | null;
  [k: string]: unknown;
}

export interface PropsEditorImagem {
  aberto: boolean;
  onFechar: () => void;
  /** The picture file at hand (chosen, captured, cached or downloaded), if any. */
  imagem: ImagemEmMao | null;
  /** The field's current picture URL (shown when no file is at hand; name fallback). */
  urlAtual?: string | null;
  onEnviado: (arquivo: ArquivoArmazenado) => void;
}

const ALTURA_PREVIA = 450;

const CURSOR: Record<Alca, string> = {
  n: 'ns-resize',
  s: 'ns-resize',
  e: 'ew-resize',
  w: 'ew-resize',
  ne: 'nesw-resize',
  sw: 'nesw-resize',
  nw: 'nwse-resize',
  se: 'nwse-resize',
  mover: 'move',
};

function posicaoDaAlca(a: Exclude<Alca, 'mover'>): React.CSSProperties {
  const v = a.includes('n') ? { top: -6 } : a.includes('s') ? { bottom: -6 } : { top: 'calc(50% - 6px)' };
  const h = a.includes('w') ? { left: -6 } : a.includes('e') ? { right: -6 } : { left: 'calc(50% - 6px)' };
  return { ...v, ...h };
}

export function EditorImagem({ aberto, onFechar, imagem, urlAtual, onEnviado }: PropsEditorImagem) {
  const { t } = useTranslation();
  const t0 = (k: string) => t(`common.imagemUpload.${k}`);
  const [zoom, setZoom] = useState(1);
  const [graus, setGraus] = useState(0);
  const [quadro, setQuadro] = useState<Retangulo | null>(null);
  const [enviando, setEnviando] = useState(false);
  const previa = useRef<HTMLDivElement | null>(null);
  // The modal mounts its content after opening; the wheel listener follows the element.
  const [elPrevia, setElPrevia] = useState<HTMLDivElement | null>(null);
  const figura = useRef<HTMLImageElement | null>(null);

  const urlObjeto = useMemo(() => (imagem ? URL.createObjectURL(imagem.blob) : null), [imagem]);
  useEffect(() => () => {
    if (urlObjeto) URL.revokeObjectURL(urlObjeto);
  }, [urlObjeto]);
  const urlMostrada = urlObjeto ?? urlAtual ?? null;

  const reiniciar = () => {
    setZoom(1);
    setGraus(0);
    setQuadro(null);
  };

  const fechar = () => {
    reiniciar();
    onFechar();
  };

  // The wheel zooms the preview; the listener must be active to keep the page still.
  useEffect(() => {
    if (!aberto || !elPrevia) return;
    const roda = (e: WheelEvent) => {
      e.preventDefault();
      setZoom((z) => zoomComRoda(z, e.deltaY));
    };
    elPrevia.addEventListener('wheel', roda, { passive: false });
    return () => elPrevia.removeEventListener('wheel', roda);
  }, [aberto, elPrevia]);

  const retanguloMostrado = (): Retangulo | null => {
    const p = previa.current?.getBoundingClientRect();
    const f = figura.current?.getBoundingClientRect();
    if (!p || !f) return null;
    return { x: f.left - p.left, y: f.top - p.top, w: f.width, h: f.height };
  };

  const limite = () => {
    const p = previa.current?.getBoundingClientRect();
    return { w: p?.width ?? 0, h: p?.height ?? ALTURA_PREVIA };
  };

  const alternarRecorte = () => {
    if (quadro) {
      setQuadro(null);
      return;
    }
    const m = retanguloMostrado();
    if (m) setQuadro(quadroInicial(m, limite()));
  };

  const arrastar = (alca: Alca) => (e: ReactPointerEvent) => {
    if (!quadro) return;
    e.preventDefault();
    e.stopPropagation();
    const inicio = quadro;
    const x0 = e.clientX;
    const y0 = e.clientY;
    const lim = limite();
    const mover = (ev: PointerEvent) => setQuadro(arrastarQuadro(inicio, alca, ev.clientX - x0, ev.clientY - y0, lim));
    const soltar = () => {
      window.removeEventListener('pointermove', mover);
      window.removeEventListener('pointerup', soltar);
    };
    window.addEventListener('pointermove', mover);
    window.addEventListener('pointerup', soltar);
  };

  const enviar = async () => {
    const girada = graus % 360 !== 0;
    if (!quadro && !girada && !imagem) {
      fechar();
      return;
    }
    setEnviando(true);
    try {
      const tipo = tipoDaImagem(imagem?.blob.type);
      const nome = nomeDaImagem(imagem?.nome, urlAtual);
      let blob: Blob;
      if (quadro || girada) {
        if (!urlMostrada) throw new Error(t0('erro'));
        const img = await carregarImagem(urlMostrada);
        if (quadro) {
          const mostrada = retanguloMostrado();
          if (!mostrada) throw new Error(t0('erro'));
          blob = await recortarImagem(img, graus, quadro, mostrada, tipo);
        } else blob = await girarImagem(img, graus, tipo);
      } else blob = imagem!.blob;
      const r = await enviarArquivo(blob, nome, 'images');
      if (r.error) {
        aviso.erro(r.msg || t0('erro'));
      } else {
        const armazenado = r.data as ArquivoArmazenado;
        const emMao = { blob, nome };
        cacheDeImagens.guardar(armazenado.url, emMao);
        if (typeof armazenado.url_preview === 'string') cacheDeImagens.guardar(armazenado.url_preview, emMao);
        cacheDeImagens.guardar(urlAtual, emMao);
        onEnviado(armazenado);
        aviso.sucesso(t0('sucesso'));
      }
    } catch (e) {
      void logUi.general('ImageUploadField.enviar', e);
      aviso.erro(mensagemDeErro(e, t0('erro')));
    } finally {
      setEnviando(false);
      fechar();
    }
  };

  return (
    <Modal opened={aberto} onClose={fechar} title={t0('editarImagem')} size="xl" centered data-testid="editor-imagem">
      <Box
        ref={(el: HTMLDivElement | null) => {
          previa.current = el;
          setElPrevia(el);
        }}
        data-testid="editor-previa"
        style={{
          position: 'relative',
          height: ALTURA_PREVIA,
          overflow: 'hidden',
          background: 'var(--mantine-color-gray-1)',
          borderRadius: 6,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          userSelect: 'none',
        }}
      >
        {urlMostrada ? (
          <img
            ref={figura}
            src={urlMostrada}
            alt=""
            draggable={false}
            crossOrigin={urlObjeto ? undefined : 'anonymous'}
            data-testid="editor-figura"
            data-zoom={zoom}
            data-graus={graus}
            style={{
              maxWidth: '100%',
              maxHeight: '100%',
              transform: `scale(${zoom}) rotate(${graus}deg)`,
              transformOrigin: 'center center',
              pointerEvents: 'none',
            }}
          />
        ) : null}
        {quadro && (
          <div
            data-testid="editor-recorte"
            onPointerDown={arrastar('mover')}
            style={{
              position: 'absolute',
              left: quadro.x,
              top: quadro.y,
              width: quadro.w,
              height: quadro.h,
              border: '2px solid #fff',
              boxShadow: '0 0 0 9999px rgba(0,0,0,0.45)',
              cursor: CURSOR.mover,
              touchAction: 'none',
            }}
          >
            {[1, 2].map((i) => (
              <div key={`v${i}`} style={{ position: 'absolute', top: 0, bottom: 0, left: `${(i * 100) / 3}%`, borderLeft: '1px solid rgba(255,255,255,0.6)' }} />
            ))}
            {[1, 2].map((i) => (
              <div key={`h${i}`} style={{ position: 'absolute', left: 0, right: 0, top: `${(i * 100) / 3}%`, borderTop: '1px solid rgba(255,255,255,0.6)' }} />
            ))}
            {ALCAS.map((a) => (
              <div
                key={a}
                data-alca={a}
                onPointerDown={arrastar(a)}
                style={{
                  position: 'absolute',
                  width: 12,
                  height: 12,
                  background: '#fff',
                  border: '1px solid var(--mantine-color-blue-6)',
                  borderRadius: 2,
                  cursor: CURSOR[a],
                  ...posicaoDaAlca(a),
                }}
              />
            ))}
          </div>
        )}
      </Box>
      <Group justify="space-between" mt="sm">
        <Group gap="xs">
          <Button variant="light" leftSection={<IconeRecortar />} onClick={alternarRecorte} disabled={!urlMostrada || enviando}>
            {quadro ? t0('cancelarRecorte') : t0('recortar')}
          </Button>
          <Button variant="light" leftSection={<IconeGirar />} onClick={() => setGraus((g) => (g + 90) % 360)} disabled={!urlMostrada || enviando}>
            {t0('girar')}
          </Button>
          <Text size="xs" c="dimmed">
            {Math.round(zoom * 100)}%
          </Text>
        </Group>
        <Button leftSection={<IconeUpload />} onClick={() => void enviar()} loading={enviando} data-testid="editor-enviar">
          {t0('enviarEditor')}
        </Button>
      </Group>
    </Modal>
  );
}
