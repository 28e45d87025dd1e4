// The operator's profile: photo, nickname, birth date, time zone and language, and the
// WhatsApp number verification.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Badge, Button, Group, Loader, Modal, Paper, Select, SimpleGrid, Stack, Text, TextInput, Title } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { erpApi } from '../api/erpApi';
import { aplicarIdiomaDoOperador, i18n } from '../i18n';
import { aviso } from '../shell/avisos';
import { CampoData, ImageUploadField, type ArquivoArmazenado } from '../shell/campos';
import { IconeUsuario } from '../shell/icones';
import { logUi, mensagemDeErro } from '../shell/log';
import { AppScreen } from '../shell/tela/AppScreen';
import { GuardaDeSaidaSuja } from '../shell/tela/Secao';

type Perfil = {
  usuario?: string;
  nome_completo?: string;
  apelido?: string;
  idioma?: string;
  data_nascimento?: string | null;
  utc_id?: number | null;
  arquivo?: { id?: number; url?: string } | null;
  permitir_mudar_avatar?: boolean;
  permitir_mudar_apelido?: boolean;
  codigo_pais?: string;
  telefone?: string | null;
  whatsapp_verificado?: boolean;
};
type Fuso = { id: number; descricao: string; utc: string };

const IDIOMAS = [
  { value: 'pt_BR', label: 'Português' },
  { value: 'es', label: 'Español' },
  { value: 'en', label: 'English' },
];

/** Phone digits shown for the country: (41) 99999-9999 in Brazil, 0981 123 456 in Paraguay. */
export function formatarTelefone(digitos: string, pais: string): string {
  const d = digitos.replace(/\D/g, '');
  if (pais === '55') {
    if (d.length <= 2) return d;
    if (d.length <= 6) return `(${d.slice(0, 2)}) ${d.slice(2)}`;
    const meio = d.length === 11 ? 7 : 6;
    return `(${d.slice(0, 2)}) ${d.slice(2, meio)}-${d.slice(meio, 11)}`;
  }
  if (d.length <= 4) return d;
  if (d.length <= 7) return `${d.slice(0, 4)} ${d.slice(4)}`;
  return `${d.slice(0, 4)} ${d.slice(4, 7)} ${d.slice(7, 10)}`;
}

function BlocoWhatsapp({ perfil, apelido }: { perfil: Perfil; apelido: string }) {
  const { t } = useTranslation();
  const [pais, setPais] = useState(perfil.codigo_pais === '595' ? '595' : '55');
  const [numero, setNumero] = useState((perfil.telefone ?? '').replace(/\D/g, ''));
  const [verificado, setVerificado] = useState(!!perfil.whatsapp_verificado);
  const [erro, setErro] = useState<string | null>(null);
  const [enviando, setEnviando] = useState(false);
  const [dialogo, setDialogo] = useState(false);
  const [codigo, setCodigo] = useState('');
  const [erroCodigo, setErroCodigo] = useState<string | null>(null);
  const [confirmando, setConfirmando] = useState(false);

  const enviar = async () => {
    if (!numero) {
      setErro(t('perfil.informeTelefone'));
      return;
    }
    setErro(null);
    setEnviando(true);
    const r = await erpApi.post('/workspace/conta/whatsapp/token', { apelido, numero, codigo_pais: pais });
    setEnviando(false);
    if (r.error) {
      aviso.erro(r.msg || t('perfil.naoSalvou'));
      return;
    }
    aviso.sucesso(t('perfil.codigoEnviado'));
    setCodigo('');
    setErroCodigo(null);
    setDialogo(true);
  };

  const confirmar = async () => {
    if (codigo.length < 4) {
      setErroCodigo(t('perfil.informeCodigo'));
      return;
    }
    setConfirmando(true);
    const r = await erpApi.post('/workspace/conta/whatsapp/confirm', { token: codigo });
    setConfirmando(false);
    if (r.error) {
      setErroCodigo(t('perfil.codigoInvalido'));
      return;
    }
    setVerificado(true);
    setDialogo(false);
    aviso.sucesso(t('perfil.numeroVerificado'));
  };

  return (
    <Paper withBorder p="md" data-testid="bloco-whatsapp">
      <Group justify="space-between" mb="sm">
        <Text fw={700}>{t('perfil.telefoneWhatsapp')}</Text>
        <Badge color={verificado ? 'green' : 'gray'} data-testid="whatsapp-situacao">
          {verificado ? t('perfil.verificado') : t('perfil.naoVerificado')}
        </Badge>
      </Group>
      <Group align="flex-start" gap="sm">
        <Select
          w={100}
          label={t('perfil.pais')}
          data={[
            { value: '55', label: '+55' },
            { value: '595', label: '+595' },
          ]}
          value={pais}
          onChange={(v) => setPais(v ?? '55')}
          allowDeselect={false}
          disabled={verificado}
        />
        <TextInput
          style={{ flex: 1 }}
          label={t('perfil.telefone')}
          value={formatarTelefone(numero, pais)}
          onChange={(e) => setNumero(e.currentTarget.value.replace(/\D/g, '').slice(0, pais === '55' ? 11 : 10))}
          error={erro}
          disabled={verificado}
          data-testid="campo-telefone"
        />
      </Group>
      {!verificado && (
        <>
          <Text size="xs" c="dimmed" mt="xs">
            {t('perfil.dicaWhatsapp')}
          </Text>
          <Button mt="sm" variant="light" loading={enviando} onClick={() => void enviar()} data-testid="enviar-codigo">
            {t('perfil.enviarCodigo')}
          </Button>
        </>
      )}
      <Modal opened={dialogo} onClose={() => setDialogo(false)} title={t('perfil.confirmarCodigo')}>
        <Stack>
          <Text size="sm">{t('perfil.digiteCodigo')}</Text>
          <TextInput
            value={codigo}
            onChange={(e) => setCodigo(e.currentTarget.value.replace(/\D/g, '').slice(0, 8))}
            error={erroCodigo}
            inputMode="numeric"
            data-autofocus
            data-testid="campo-codigo"
            onKeyDown={(e) => {
              if (e.key === 'Enter') void confirmar();
            }}
          />
          <Group justify="space-between">
            <Button variant="subtle" onClick={() => void enviar()} loading={enviando}>
              {t('perfil.reenviar')}
            </Button>
            <Button onClick={() => void confirmar()} loading={confirmando} data-testid="confirmar-codigo">
              {t('perfil.confirmar')}
            </Button>
          </Group>
        </Stack>
      </Modal>
    </Paper>
  );
}

export default function TelaPerfil() {
  const { t } = useTranslation();
  const [perfil, setPerfil] = useState<Perfil | null>(null);
  const [fusos, setFusos] = useState<Fuso[]>([]);
  const [falhou, setFalhou] = useState(false);
  const [apelido, setApelido] = useState('');
  const [nascimento, setNascimento] = useState('');
  const [utc, setUtc] = useState<string | null>(null);
  const [idioma, setIdioma] = useState('pt_BR');
  const [foto, setFoto] = useState<{ mudou: boolean; arquivo: ArquivoArmazenado | null; url: string | null }>({ mudou: false, arquivo: null, url: null });
  const [salvando, setSalvando] = useState(false);
  const [sujo, setSujo] = useState(false);
  const salvandoRef = useRef(false);

  useEffect(() => {
    void (async () => {
      const [r, l] = await Promise.all([
        erpApi.get<Perfil>('/workspace/perfil'),
        erpApi.post<{ time_zone?: Fuso[] }>('/platform/library/list', { listas: ['time_zone'] }),
      ]);
      if (r.error || !r.data || typeof r.data !== 'object') {
        setFalhou(true);
        aviso.erro(t('perfil.falhaCarregar'));
        void logUi.general('perfil/carregar', r.msg);
        return;
      }
      const p: Perfil = { ...r.data, codigo_pais: r.data.codigo_pais || '55', idioma: r.data.idioma || 'pt_BR' };
      setPerfil(p);
      setApelido(p.apelido ?? '');
      setNascimento((p.data_nascimento ?? '').slice(0, 10));
      setUtc(p.utc_id ? String(p.utc_id) : null);
      setIdioma(p.idioma ?? 'pt_BR');
      setFoto({ mudou: false, arquivo: null, url: p.arquivo?.url ?? null });
      setFusos(!l.error && Array.isArray(l.data?.time_zone) ? l.data.time_zone : []);
    })();
  }, [t]);

  const salvar = useCallback(async () => {
    if (salvandoRef.current || !perfil) return;
    if (!apelido.trim()) {
      aviso.erro(t('perfil.informeApelido'));
      return;
    }
    salvandoRef.current = true;
    setSalvando(true);
    try {
      const corpo: Record<string, unknown> = {
        nome_completo: perfil.nome_completo,
        apelido: apelido.trim().toUpperCase(),
        idioma,
        data_nascimento: nascimento || null,
      };
      if (utc) corpo.utc_id = Number(utc);
      if (foto.mudou) corpo.arquivo = foto.arquivo ? { id: foto.arquivo.id } : null;
      const r = await erpApi.put('/workspace/perfil', corpo);
      if (r.error) throw new Error(r.msg || t('perfil.naoSalvou'));
      setSujo(false);
      setFoto((f) => ({ ...f, mudou: false }));
      aplicarIdiomaDoOperador(idioma);
      // the language just chosen is the one the confirmation speaks
      aviso.sucesso(i18n.t('perfil.salvo'));
    } catch (e) {
      aviso.erro(mensagemDeErro(e, t('perfil.naoSalvou')));
    } finally {
      salvandoRef.current = false;
      setSalvando(false);
    }
  }, [perfil, apelido, idioma, nascimento, utc, foto, t]);

  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (e.key !== 'F6') return;
      e.preventDefault();
      void salvar();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, [salvar]);

  const mexeu = () => setSujo(true);

  return (
    <AppScreen titulo={t('perfil.titulo')} subtitulo={t('perfil.subtitulo')} icone={<IconeUsuario />}>
      <GuardaDeSaidaSuja sujo={sujo} />
      {!perfil ? (
        falhou ? (
          <Text c="red">{t('perfil.falhaCarregar')}</Text>
        ) : (
          <Loader />
        )
      ) : (
        <Stack maw={900} data-testid="tela-perfil">
          <Group align="flex-start" gap="xl">
            <ImageUploadField
              aparencia="avatar"
              url={foto.url}
              disabled={perfil.permitir_mudar_avatar === false}
              onUpload={(a) => {
                setFoto({ mudou: true, arquivo: a, url: a.url ?? null });
                mexeu();
              }}
              onRemove={() => {
                setFoto({ mudou: true, arquivo: null, url: null });
                mexeu();
              }}
            />
            <Stack style={{ flex: 1 }}>
              <Title order={4}>{perfil.nome_completo}</Title>
              <SimpleGrid cols={2}>
                <TextInput label={t('perfil.nomeCompleto')} value={perfil.nome_completo ?? ''} readOnly />
                <TextInput
                  label={t('perfil.apelido')}
                  required
                  value={apelido}
                  readOnly={perfil.permitir_mudar_apelido === false}
                  onChange={(e) => {
                    setApelido(e.currentTarget.value.toUpperCase());
                    mexeu();
                  }}
                  data-testid="campo-apelido"
                />
                <TextInput label={t('perfil.usuario')} value={perfil.usuario ?? ''} readOnly />
                <CampoData
                  label={t('perfil.nascimento')}
                  value={nascimento}
                  mostrarIdade
                  onChange={(v) => {
                    setNascimento(v);
                    mexeu();
                  }}
                />
                <Select
                  label={t('perfil.fuso')}
                  data={fusos.map((f) => ({ value: String(f.id), label: `${f.descricao} (${f.utc})` }))}
                  value={utc}
                  onChange={(v) => {
                    setUtc(v);
                    mexeu();
                  }}
                  searchable
                />
                <Select
                  label={t('perfil.idioma')}
                  data={IDIOMAS}
                  value={idioma}
                  onChange={(v) => {
                    setIdioma(v ?? 'pt_BR');
                    mexeu();
                  }}
                  allowDeselect={false}
                  data-testid="campo-idioma"
                />
              </SimpleGrid>
              <Group>
                <Button onClick={() => void salvar()} loading={salvando} disabled={!apelido.trim()} data-testid="salvar-perfil">
                  {t('perfil.salvar')}
                </Button>
              </Group>
            </Stack>
          </Group>
          <BlocoWhatsapp perfil={perfil} apelido={apelido} />
        </Stack>
      )}
    </AppScreen>
  );
}
