// Text area with dictation (recorded and transcribed by the server) and rewriting
// ("Melhorar com IA"). Only one of recording/transcribing, rewriting and submitting
// runs at a time.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ActionIcon, Button, Group, Menu, Popover, Stack, Textarea, TextInput, Tooltip, type TextareaProps } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { aviso } from '../avisos';
import { mensagemDeErro } from '../log';
import { IconeCheck, IconeCopiar, IconeFaisca, IconeMicrofone, IconeParar } from './icones';
import { PRESETS_REESCRITA, formatoDeGravacao, reescrever, tempoDeGravacao, transcrever } from './reescrita';

type Estado = 'livre' | 'gravando' | 'transcrevendo' | 'melhorando' | 'enviando';

export interface PropsTextoInteligente
  extends Omit<TextareaProps, 'value' | 'onChange' | 'placeholder' | 'rows' | 'minRows' | 'maxRows' | 'autosize'> {
  value: string;
  onChange: (texto: string) => void;
  placeholder?: string;
  /** Rows while neither focused nor filled (5 otherwise). */
  rows?: number;
  ditado?: boolean;
  reescrita?: boolean;
  /** Shows the submit button; receives the trimmed text. */
  onEnviar?: (texto: string) => unknown;
  rotuloEnviar?: ReactNode;
  /** True while recording, transcribing, rewriting or submitting. */
  onOcupado?: (ocupado: boolean) => void;
}

export function TextoInteligente({
  value,
  onChange,
  placeholder,
  rows = 2,
  ditado = true,
  reescrita = true,
  onEnviar,
  rotuloEnviar,
  onOcupado,
  disabled,
  onFocus,
  onBlur,
  ...resto
}: PropsTextoInteligente) {
  const { t } = useTranslation();
  const [estado, setEstado] = useState<Estado>('livre');
  const [focado, setFocado] = useState(false);
  const [segundos, setSegundos] = useState(0);
  const [copiado, setCopiado] = useState(false);
  const [personalizado, setPersonalizado] = useState('');
  const [abertoPersonalizado, setAbertoPersonalizado] = useState(false);
  const gravador = useRef<MediaRecorder | null>(null);
  const fluxo = useRef<MediaStream | null>(null);
  const valorAtual = useRef(value);
  valorAtual.current = value;
  const montado = useRef(true);

  useEffect(() => {
    onOcupado?.(estado !== 'livre');
  }, [estado]);

  useEffect(() => {
    montado.current = true;
    return () => {
      montado.current = false;
      const g = gravador.current;
      if (g && g.state !== 'inactive') {
        g.onstop = null;
        g.stop();
      }
      fluxo.current?.getTracks().forEach((tr) => tr.stop());
    };
  }, []);

  useEffect(() => {
    if (estado !== 'gravando') return;
    const inicio = Date.now();
    setSegundos(0);
    const id = setInterval(() => setSegundos((Date.now() - inicio) / 1000), 250);
    return () => clearInterval(id);
  }, [estado]);

  useEffect(() => {
    if (!copiado) return;
    const id = setTimeout(() => setCopiado(false), 2000);
    return () => clearTimeout(id);
  }, [copiado]);

  const ocupado = estado !== 'livre';
  const t0 = (k: string) => t(`common.textoInteligente.${k}`);

  const pararGravacao = () => {
    const g = gravador.current;
    if (g && g.state !== 'inactive') g.stop();
  };

  const iniciarGravacao = async () => {
    const md = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    if (!md?.getUserMedia || typeof MediaRecorder === 'undefined') {
      aviso.erro(t0('semSuporte'));
      return;
    }
    let stream: MediaStream;
    try {
      stream = await md.getUserMedia({ audio: true });
    } catch {
      aviso.erro(t0('semMicrofone'));
      return;
    }
    if (!montado.current) {
      stream.getTracks().forEach((tr) => tr.stop());
      return;
    }
    const formato = formatoDeGravacao((tipo) => MediaRecorder.isTypeSupported?.(tipo) ?? false);
    let rec: MediaRecorder;
    try {
      rec = new MediaRecorder(stream, { ...(formato.mimeType ? { mimeType: formato.mimeType } : {}), audioBitsPerSecond: 32000 });
    } catch {
      stream.getTracks().forEach((tr) => tr.stop());
      aviso.erro(t0('semSuporte'));
      return;
    }
    const pedacos: Blob[] = [];
    rec.ondataavailable = (e) => {
      if (e.data && e.data.size > 0) pedacos.push(e.data);
    };
    rec.onstop = async () => {
      stream.getTracks().forEach((tr) => tr.stop());
      fluxo.current = null;
      gravador.current = null;
      const audio = new Blob(pedacos, { type: rec.mimeType || formato.mimeType || 'audio/webm' });
      if (audio.size === 0) {
        setEstado('livre');
        return;
      }
      const nome = (rec.mimeType || formato.mimeType || '').includes('mp4') ? 'gravacao.mp4' : 'gravacao.webm';
      setEstado('transcrevendo');
      try {
        const texto = await transcrever(audio, nome);
        if (!texto) aviso.info(t0('semTranscricao'));
        else {
          const atual = valorAtual.current;
          onChange(atual.trim() ? `${atual.replace(/\s+$/, '')} ${texto}` : texto);
        }
      } catch (e) {
        aviso.erro(mensagemDeErro(e, t0('erroTranscrever')));
      } finally {
        if (montado.current) setEstado('livre');
      }
    };
    fluxo.current = stream;
    gravador.current = rec;
    rec.start(1000);
    setEstado('gravando');
  };

  const melhorar = async (instrucao: string) => {
    if (ocupado || !value.trim()) return;
    setAbertoPersonalizado(false);
    setEstado('melhorando');
    try {
      const novo = await reescrever(value, instrucao);
      if (!novo) aviso.info(t0('semMelhoria'));
      else {
        onChange(novo);
        aviso.sucesso(t0('melhorado'));
      }
    } catch (e) {
      aviso.erro(mensagemDeErro(e, t0('erroMelhorar')));
    } finally {
      if (montado.current) setEstado('livre');
    }
  };

  const copiar = async () => {
    try {
      await navigator.clipboard.writeText(value.trim());
      setCopiado(true);
      aviso.sucesso(t0('copiado'));
    } catch (e) {
      aviso.erro(mensagemDeErro(e));
    }
  };

  const enviar = async () => {
    if (!onEnviar || ocupado) return;
    setEstado('enviando');
    try {
      await onEnviar(value.trim());
    } finally {
      if (montado.current) setEstado('livre');
    }
  };

  const placeholderAtual =
    estado === 'gravando' ? t0('gravando') : estado === 'transcrevendo' ? t0('transcrevendo') : (placeholder ?? t0('placeholder'));
  const linhas = focado || value.trim() !== '' ? 5 : rows;

  return (
    <Stack gap={4}>
      <Textarea
        {...resto}
        value={value}
        onChange={(e) => onChange(e.currentTarget.value)}
        placeholder={placeholderAtual}
        rows={linhas}
        disabled={disabled}
        readOnly={estado === 'transcrevendo' || estado === 'melhorando' || resto.readOnly}
        onFocus={(e) => {
          setFocado(true);
          onFocus?.(e);
        }}
        onBlur={(e) => {
          setFocado(false);
          onBlur?.(e);
        }}
        data-estado-texto={estado}
      />
      <Group gap={6} justify="space-between" wrap="nowrap">
        <Group gap={6}>
          {ditado && (
            <Tooltip label={estado === 'gravando' ? t0('pararGravacao') : t0('ditar')}>
              <Button
                size="compact-sm"
                variant={estado === 'gravando' ? 'filled' : 'light'}
                color={estado === 'gravando' ? 'red' : undefined}
                disabled={disabled || (ocupado && estado !== 'gravando')}
                loading={estado === 'transcrevendo'}
                onClick={() => (estado === 'gravando' ? pararGravacao() : void iniciarGravacao())}
                leftSection={estado === 'gravando' ? <IconeParar /> : <IconeMicrofone />}
                aria-label={estado === 'gravando' ? t0('pararGravacao') : t0('ditar')}
                data-testid="texto-ditar"
              >
                {estado === 'gravando' ? tempoDeGravacao(segundos) : null}
              </Button>
            </Tooltip>
          )}
          {reescrita && value.trim() !== '' && (
            <Menu position="bottom-start" withinPortal disabled={disabled || ocupado}>
              <Menu.Target>
                <Button
                  size="compact-sm"
                  variant="light"
                  color="violet"
                  leftSection={<IconeFaisca />}
                  loading={estado === 'melhorando'}
                  disabled={disabled || ocupado}
                  data-testid="texto-melhorar"
                >
                  {t0('melhorarComIa')}
                </Button>
              </Menu.Target>
              <Menu.Dropdown>
                {PRESETS_REESCRITA.map(([chave, instrucao]) => (
                  <Menu.Item key={chave} onClick={() => void melhorar(instrucao)}>
                    {t(`common.textoInteligente.presets.${chave}`)}
                  </Menu.Item>
                ))}
                <Menu.Divider />
                <Menu.Item closeMenuOnClick onClick={() => setAbertoPersonalizado(true)}>
                  {t0('personalizado')}
                </Menu.Item>
              </Menu.Dropdown>
            </Menu>
          )}
          {reescrita && (
            <Popover opened={abertoPersonalizado} onChange={setAbertoPersonalizado} withinPortal position="bottom-start" width={360}>
              <Popover.Target>
                <span />
              </Popover.Target>
              <Popover.Dropdown>
                <Stack gap={6}>
                  <TextInput
                    data-autofocus
                    autoFocus
                    value={personalizado}
                    placeholder={t0('personalizadoPlaceholder')}
                    onChange={(e) => setPersonalizado(e.currentTarget.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        void melhorar(personalizado);
                      }
                    }}
                  />
                  <Group justify="flex-end">
                    <Button size="compact-sm" onClick={() => void melhorar(personalizado)} disabled={ocupado}>
                      {t0('aplicar')}
                    </Button>
                  </Group>
                </Stack>
              </Popover.Dropdown>
            </Popover>
          )}
          {value.trim() !== '' && (
            <Tooltip label={t0('copiar')}>
              <ActionIcon variant="subtle" onClick={() => void copiar()} aria-label={t0('copiar')} disabled={disabled}>
                {copiado ? <IconeCheck color="var(--mantine-color-green-6)" /> : <IconeCopiar />}
              </ActionIcon>
            </Tooltip>
          )}
        </Group>
        {onEnviar && (
          <Button size="compact-sm" onClick={() => void enviar()} loading={estado === 'enviando'} disabled={disabled || (ocupado && estado !== 'enviando') || !value.trim()}>
            {rotuloEnviar ?? t0('enviar')}
          </Button>
        )}
      </Group>
    </Stack>
  );
}
