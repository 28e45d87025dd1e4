// Working hours (/expediente): per weekday, the periods the seller works, read from and
// saved to the server. Leaving with unsaved changes asks first.
import { useCallback, useState } from 'react';
import { ActionIcon, Button, Group, Kbd, Paper, Stack, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { mensagemDeErro } from '../../shell/log';
import { useTeclaConcluir } from '../../shell/teclado';
import { AppScreen, useGuardaDeSaida, useVoltarPadrao } from '../../shell/tela/AppScreen';
import { QuadroDaCarga, useCarga } from './carga';
import { conferirExpediente, type Periodo } from './regras';
import { agendaServidor } from './servidor';

const DIAS = ['segunda', 'terca', 'quarta', 'quinta', 'sexta', 'sabado', 'domingo'] as const;

export default function TelaExpediente() {
  const { t } = useTranslation();
  const voltar = useVoltarPadrao();
  const [sujo, setSujo] = useState(false);
  const [salvando, setSalvando] = useState(false);
  const carga = useCarga(async () => {
    const d = await agendaServidor.expediente();
    setSujo(false);
    return d;
  }, []);
  const { dados: dias, definir: setDias } = carga;

  // The frame's back goes through this question instead of its generic one.
  const sair = useCallback(async () => {
    if (sujo && !(await confirmar({ titulo: t('expediente.naoSalvasTitulo'), descricao: t('expediente.naoSalvasTexto'), destrutivo: true }))) return;
    voltar();
  }, [sujo, voltar, t]);
  useGuardaDeSaida(false, () => void sair());

  const mudar = (f: (d: Periodo[][]) => Periodo[][]) => {
    setDias((d) => (d ? f(d) : d));
    setSujo(true);
  };
  const salvar = async () => {
    if (!dias || salvando) return;
    const e = conferirExpediente(dias);
    if (e) return void aviso.erro(t(e));
    setSalvando(true);
    try {
      await agendaServidor.salvarExpediente(dias);
      setSujo(false);
      aviso.sucesso(t('expediente.salvo'));
    } catch (x) {
      aviso.erro(`${t('expediente.erroSalvar')}: ${mensagemDeErro(x)}`);
    } finally {
      setSalvando(false);
    }
  };
  useTeclaConcluir(() => void salvar(), { ativo: !!dias });

  return (
    <AppScreen titulo={t('app.titulos.expediente')}>
      <QuadroDaCarga carga={carga} textoErro={t('expediente.erroCarregar')} testidErro="expediente-erro">
        {(dias) => (
          <Stack data-testid="tela-expediente">
            {dias.map((periodos, d) => (
              <Paper key={d} withBorder p="sm" data-testid={`dia-${d}`}>
                <Group justify="space-between" align="flex-start">
                  <Text fw={600} w={100}>
                    {t(`expediente.dias.${DIAS[d]}`)}
                  </Text>
                  <Stack gap={6} style={{ flex: 1 }}>
                    {periodos.length === 0 && <Text c="dimmed">{t('expediente.sem')}</Text>}
                    {periodos.map((p, i) => (
                      <Group key={i} gap="xs">
                        <TextInput type="time" aria-label={t('expediente.inicio')} value={p.inicio} onChange={(e) => { const v = e.currentTarget.value; mudar((x) => x.map((ps, k) => (k === d ? ps.map((q, j) => (j === i ? { ...q, inicio: v } : q)) : ps))); }} data-testid="periodo-inicio" />
                        <Text size="sm">{t('expediente.ate')}</Text>
                        <TextInput type="time" aria-label={t('expediente.fim')} value={p.fim} onChange={(e) => { const v = e.currentTarget.value; mudar((x) => x.map((ps, k) => (k === d ? ps.map((q, j) => (j === i ? { ...q, fim: v } : q)) : ps))); }} data-testid="periodo-fim" />
                        <ActionIcon variant="subtle" color="red" aria-label={t('expediente.remover')} onClick={() => mudar((x) => x.map((ps, k) => (k === d ? ps.filter((_, j) => j !== i) : ps)))}>
                          ×
                        </ActionIcon>
                      </Group>
                    ))}
                  </Stack>
                  <Button size="xs" variant="light" onClick={() => mudar((x) => x.map((ps, k) => (k === d ? [...ps, { inicio: '', fim: '' }] : ps)))} data-testid="adicionar-periodo">
                    {t('expediente.adicionar')}
                  </Button>
                </Group>
              </Paper>
            ))}
            <Group justify="flex-end">
              <Button onClick={() => void salvar()} loading={salvando} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="expediente-salvar">
                {t('expediente.salvar')}
              </Button>
            </Group>
          </Stack>
        )}
      </QuadroDaCarga>
    </AppScreen>
  );
}
