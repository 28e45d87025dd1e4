// Picture field in two looks: "campo" (a box) and "avatar" (a 144-pixel portrait with
// two buttons below). Files and camera captures go through the editor before upload.
import { useRef, useState, type ReactNode } from 'react';
import { Box, Button, FileButton, Group, Stack, Text } from '@mantine/core';
import { useHover } from '@mantine/hooks';
import { useTranslation } from 'react-i18next';
import { baixarArquivo } from '../../api';
import { aviso } from '../avisos';
import { logUi } from '../log';
import { DialogoWebcam } from './DialogoWebcam';
import { EditorImagem, type ArquivoArmazenado } from './EditorImagem';
import { IconeCamera, IconeLixeira, IconeOlho, IconePessoa, IconeUpload } from './icones';
import { cacheDeImagens, type ImagemEmMao } from './imagens';

export type { ArquivoArmazenado } from './EditorImagem';

export interface PropsImageUploadField {
  /** The current picture URL (nothing for no picture). */
  url?: string | null;
  onUpload: (arquivo: ArquivoArmazenado) => void;
  onRemove?: () => void;
  aparencia?: 'campo' | 'avatar';
  label?: ReactNode;
  disabled?: boolean;
  altura?: number;
  'data-testid'?: string;
}

/** A chosen file is accepted only when its type is an image. */
export function ehArquivoDeImagem(arquivo: { type: string } | null | undefined): boolean {
  return !!arquivo && arquivo.type.startsWith('image/');
}

export function ImageUploadField({
  url,
  onUpload,
  onRemove,
  aparencia = 'campo',
  label,
  disabled,
  altura = 160,
  ...resto
}: PropsImageUploadField) {
  const { t } = useTranslation();
  const t0 = (k: string) => t(`common.imagemUpload.${k}`);
  const [editorAberto, setEditorAberto] = useState(false);
  const [camera, setCamera] = useState(false);
  const [emMao, setEmMao] = useState<ImagemEmMao | null>(null);
  const [urlEditor, setUrlEditor] = useState<string | null>(null);
  const { hovered, ref: refHover } = useHover<HTMLDivElement>();
  const resetArquivo = useRef<() => void>(null);

  const abrirEditorCom = (imagem: ImagemEmMao | null, urlMostrada: string | null) => {
    setEmMao(imagem);
    setUrlEditor(urlMostrada);
    setEditorAberto(true);
  };

  const escolherArquivo = (f: File | null) => {
    resetArquivo.current?.();
    if (!f) return;
    if (!ehArquivoDeImagem(f)) {
      aviso.erro(t0('tipoInvalido'));
      return;
    }
    abrirEditorCom({ blob: f, nome: f.name }, url ?? null);
  };

  const visualizar = async () => {
    if (!url) return;
    const guardada = cacheDeImagens.obter(url);
    if (guardada) {
      abrirEditorCom(guardada, url);
      return;
    }
    try {
      const b = await baixarArquivo(url);
      const imagem = { blob: new Blob([b.bytes as BlobPart], { type: b.tipo }), nome: b.nome };
      cacheDeImagens.guardar(url, imagem);
      abrirEditorCom(imagem, url);
    } catch (e) {
      void logUi.general('ImageUploadField.baixar', e);
      abrirEditorCom(null, url);
    }
  };

  const botaoArquivo = (rotulo: string, compacto: boolean) => (
    <FileButton resetRef={resetArquivo} onChange={escolherArquivo} accept="image/*" disabled={disabled}>
      {(props) => (
        <Button
          {...props}
          size={compacto ? 'compact-xs' : 'xs'}
          variant="light"
          leftSection={<IconeUpload tamanho={14} />}
          disabled={disabled}
          data-testid="imagem-enviar"
        >
          {rotulo}
        </Button>
      )}
    </FileButton>
  );

  const botaoCamera = (rotulo: string, compacto: boolean) => (
    <Button
      size={compacto ? 'compact-xs' : 'xs'}
      variant="light"
      leftSection={<IconeCamera tamanho={14} />}
      onClick={() => setCamera(true)}
      disabled={disabled}
      data-testid="imagem-foto"
    >
      {rotulo}
    </Button>
  );

  const botaoVisualizar = (
    <Button size="compact-xs" variant="white" leftSection={<IconeOlho tamanho={14} />} onClick={() => void visualizar()} data-testid="imagem-visualizar">
      {t0('visualizar')}
    </Button>
  );

  const botaoRemover = onRemove && (
    <Button size="compact-xs" variant="white" color="red" leftSection={<IconeLixeira tamanho={14} />} onClick={onRemove} disabled={disabled} data-testid="imagem-remover">
      {t0('remover')}
    </Button>
  );

  const dialogos = (
    <>
      <EditorImagem
        aberto={editorAberto}
        onFechar={() => {
          setEditorAberto(false);
          setEmMao(null);
        }}
        imagem={emMao}
        urlAtual={urlEditor ?? url ?? null}
        onEnviado={onUpload}
      />
      <DialogoWebcam aberto={camera} onFechar={() => setCamera(false)} onCapturar={(img) => abrirEditorCom(img, url ?? null)} />
    </>
  );

  if (aparencia === 'avatar') {
    return (
      <Stack gap={6} align="center" data-testid={resto['data-testid']}>
        {label && (
          <Text size="sm" fw={500}>
            {label}
          </Text>
        )}
        <Box
          ref={refHover}
          style={{
            position: 'relative',
            width: 144,
            height: 144,
            borderRadius: 8,
            overflow: 'hidden',
            background: 'var(--mantine-color-gray-2)',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
          }}
        >
          {url ? (
            <img src={url} alt="" style={{ width: '100%', height: '100%', objectFit: 'cover' }} data-testid="imagem-atual" />
          ) : (
            <IconePessoa tamanho={96} color="var(--mantine-color-gray-5)" />
          )}
          {url && hovered && (
            <Stack gap={4} justify="center" align="center" style={{ position: 'absolute', inset: 0, background: 'rgba(0,0,0,0.45)' }}>
              {botaoVisualizar}
              {botaoRemover}
            </Stack>
          )}
        </Box>
        <Group gap={6}>
          {botaoArquivo(t0('enviar'), false)}
          {botaoCamera(t0('foto'), false)}
        </Group>
        {dialogos}
      </Stack>
    );
  }

  return (
    <Stack gap={4} data-testid={resto['data-testid']}>
      {label && (
        <Text size="sm" fw={500}>
          {label}
        </Text>
      )}
      <Box
        ref={refHover}
        style={{
          position: 'relative',
          height: altura,
          border: '1px dashed var(--mantine-color-gray-4)',
          borderRadius: 8,
          overflow: 'hidden',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          background: 'var(--mantine-color-gray-0)',
        }}
      >
        {url ? (
          <>
            <img src={url} alt="" style={{ maxWidth: '100%', maxHeight: '100%', objectFit: 'contain' }} data-testid="imagem-atual" />
            {hovered && (
              <Group
                gap={6}
                justify="center"
                align="center"
                style={{ position: 'absolute', inset: 0, background: 'rgba(0,0,0,0.45)' }}
                data-testid="imagem-acoes"
              >
                {botaoVisualizar}
                {botaoArquivo(t0('enviarImagem'), true)}
                {botaoCamera(t0('tirarFoto'), true)}
                {botaoRemover}
              </Group>
            )}
          </>
        ) : (
          <Group gap={6}>
            {botaoArquivo(t0('enviarImagem'), false)}
            {botaoCamera(t0('tirarFoto'), false)}
          </Group>
        )}
      </Box>
      {dialogos}
    </Stack>
  );
}
