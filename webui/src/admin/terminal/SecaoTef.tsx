// The TEF section of the terminal record: the registration chosen among the company's,
// its Pix accounts in order, the TEF client's address (conf.ini) and the connection test.
import { useEffect, useState } from 'react';
import { ActionIcon, Alert, Badge, Button, Group, Loader, Paper, Select, Stack, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { confirmar } from '../../shell/confirmacao';
import { tefConexao, type EstadoTef } from '../configuracao/tefConexao';
import type { ListasPdv } from '../registro/proposta';
import { idPositivo, lerFlag, type Registro } from '../registro/regras';
import {
  contasParaAdicionar,
  contasPixDe,
  escolherTef,
  moverConta,
  mudarContasPix,
  opcoesDeTef,
  rotuloContaPix,
  situacaoDoTef,
  type TefDaEmpresa,
} from './edicao';

export type PropsSecaoTef = {
  registro: Registro;
  listas: ListasPdv;
  tefs: TefDaEmpresa[];
  aoMudar: (r: Registro) => void;
  desabilitado: boolean;
  host: string;
  aoMudarHost: (h: string) => void;
  /** Saves the address when changed, then tests the client. */
  aoTestar: () => Promise<void>;
};

function SituacaoDoCadastro({ status }: { status: string | undefined }) {
  const { t } = useTranslation();
  if (!status) return null;
  const chave = status === 'ativo' ? 'situacaoAtivo' : status === 'cancelado' ? 'situacaoCancelado' : 'situacaoPendente';
  const cor = status === 'ativo' ? 'green' : status === 'cancelado' ? 'red' : 'yellow';
  return (
    <Text size="sm" c={cor} data-testid="tef-situacao">
      {t(`pdv.tef.${chave}`)}
    </Text>
  );
}

function ResultadoDoTeste({ estado }: { estado: EstadoTef }) {
  const { t } = useTranslation();
  let cor = 'red';
  let texto: string;
  switch (estado.tipo) {
    case 'naoTestado':
      return null;
    case 'testando':
      return (
        <Group gap="xs" data-testid="tef-teste">
          <Loader size="xs" />
          <Text size="sm">{t('pdv.tef.testando')}</Text>
        </Group>
      );
    case 'conectado':
      cor = estado.pinpad ? 'green' : 'yellow';
      texto = t(estado.pinpad ? 'pdv.tef.conectado' : 'pdv.tef.conectadoSemPinpad', { versao: estado.versao });
      break;
    case 'semTef':
      cor = 'yellow';
      texto = t('pdv.tef.semTef');
      break;
    case 'inativo':
      cor = estado.status.toLowerCase() === 'cancelado' ? 'red' : 'yellow';
      texto = t(estado.status.toLowerCase() === 'cancelado' ? 'pdv.tef.situacaoCancelado' : 'pdv.tef.situacaoPendente');
      break;
    case 'falhou':
      texto = estado.motivo;
      break;
  }
  return (
    <Alert color={cor} variant="light" p="xs" data-testid="tef-teste">
      {texto}
    </Alert>
  );
}

export function SecaoTef({ registro: r, listas, tefs, aoMudar, desabilitado, host, aoMudarHost, aoTestar }: PropsSecaoTef) {
  const { t } = useTranslation();
  const [estado, setEstado] = useState<EstadoTef>(() => tefConexao.estado());
  const [testando, setTestando] = useState(false);
  useEffect(() => tefConexao.subscribe(setEstado), []);

  const opcoes = opcoesDeTef(tefs, r);
  const tefId = idPositivo(r.tef_id);
  const contas = contasPixDe(r);
  const porId = new Map(listas.pix_full.map((c) => [Number(c.id), c]));
  const livres = contasParaAdicionar(listas.pix_full, contas);
  const dados = [
    { value: '', label: t('pdv.tef.nenhum') },
    ...opcoes.map((o) => ({ value: String(o.id), label: o.pendente ? `${o.rotulo} — ${t('pdv.tef.pendente')}` : o.rotulo })),
  ];
  // A registration already chosen but no longer listed still shows as chosen.
  if (tefId !== undefined && !opcoes.some((o) => o.id === tefId)) dados.push({ value: String(tefId), label: `#${tefId}` });

  const remover = async (i: number) => {
    const conta = rotuloContaPix(porId.get(contas[i]), contas[i]);
    if (!(await confirmar({ titulo: t('pdv.tef.removerTitulo'), descricao: t('pdv.tef.removerTexto', { conta }), destrutivo: true }))) return;
    aoMudar(mudarContasPix(r, contas.filter((_, j) => j !== i)));
  };

  const testar = async () => {
    if (testando) return;
    setTestando(true);
    try {
      await aoTestar();
    } finally {
      setTestando(false);
    }
  };

  return (
    <Stack gap="sm" data-testid="secao-tef">
      <Select
        label={t('pdv.tef.campo')}
        data={dados}
        value={tefId === undefined ? '' : String(tefId)}
        allowDeselect={false}
        onChange={(v) => aoMudar(escolherTef(r, v ? Number(v) : null, tefs))}
        disabled={desabilitado}
        data-testid="campo-tef"
      />
      <SituacaoDoCadastro status={situacaoDoTef(r, tefs)} />
      {tefId !== undefined && (
        <Stack gap={6} data-testid="contas-pix">
          <Text size="sm" fw={500}>
            {t('pdv.tef.contasPix')} <span style={{ color: 'var(--mantine-color-red-6)' }}>*</span>
          </Text>
          {contas.length === 0 && (
            <Text size="sm" c="dimmed" data-testid="contas-pix-vazio">
              {t('pdv.tef.semContas')}
            </Text>
          )}
          {contas.map((id, i) => {
            const c = porId.get(id);
            const inativa = !c || !lerFlag(c.ativo, true);
            return (
              <Paper key={id} withBorder px="xs" py={4} data-testid="conta-pix">
                <Group justify="space-between" wrap="nowrap">
                  <Group gap="xs">
                    <Text size="sm" c={inativa ? 'red' : undefined}>
                      {rotuloContaPix(c, id)}
                      {inativa && ` (${t('pdv.tef.inativa')})`}
                    </Text>
                    {i === 0 && (
                      <Badge size="xs" color="indigo" tt="none">
                        {t('pdv.tef.principal')}
                      </Badge>
                    )}
                  </Group>
                  <Group gap={4} wrap="nowrap">
                    <ActionIcon
                      variant="subtle"
                      aria-label={t('pdv.tef.subir')}
                      disabled={desabilitado || i === 0}
                      onClick={() => aoMudar(mudarContasPix(r, moverConta(contas, i, -1)))}
                    >
                      ↑
                    </ActionIcon>
                    <ActionIcon
                      variant="subtle"
                      aria-label={t('pdv.tef.descer')}
                      disabled={desabilitado || i === contas.length - 1}
                      onClick={() => aoMudar(mudarContasPix(r, moverConta(contas, i, 1)))}
                    >
                      ↓
                    </ActionIcon>
                    <ActionIcon
                      variant="subtle"
                      color="red"
                      aria-label={t('pdv.tef.remover')}
                      disabled={desabilitado}
                      onClick={() => void remover(i)}
                    >
                      ×
                    </ActionIcon>
                  </Group>
                </Group>
              </Paper>
            );
          })}
          <Select
            placeholder={livres.length ? t('pdv.tef.adicionar') : t('pdv.tef.semOutra')}
            data={livres.map((c) => ({ value: String(c.id), label: rotuloContaPix(c, Number(c.id)) }))}
            value={null}
            onChange={(v) => v && aoMudar(mudarContasPix(r, [...contas, Number(v)]))}
            disabled={desabilitado || livres.length === 0}
            data-testid="adicionar-conta-pix"
          />
        </Stack>
      )}
      <Group align="flex-end" wrap="nowrap">
        <TextInput
          style={{ flex: 1 }}
          label={t('pdv.tef.host')}
          description={t('pdv.tef.hostDica')}
          placeholder="127.0.0.1"
          value={host}
          onChange={(e) => aoMudarHost(e.currentTarget.value.replace(/\s+/g, ''))}
          data-testid="campo-tef-host"
        />
        <Button
          variant="light"
          onClick={() => void testar()}
          loading={testando}
          data-testid="tef-salvar-testar"
        >
          {t('pdv.tef.salvarETestar')}
        </Button>
      </Group>
      <ResultadoDoTeste estado={estado} />
    </Stack>
  );
}
