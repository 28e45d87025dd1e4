// The local settings screen: what conf.ini holds for this machine, with printer
// discovery and the creation of a queue for a USB printer that has none.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Button, Group, Kbd, Loader, NumberInput, Select, SimpleGrid, Stack, Switch, Text } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { logUi, mensagemDeErro } from '../../shell/log';
import { useTeclaConcluir } from '../../shell/teclado';
import { AppScreen } from '../../shell/tela/AppScreen';
import { configLocal } from '../../session/configLocal';
import {
  COLUNAS,
  MODELOS,
  NENHUMA,
  PAGINAS_DE_CODIGO,
  PULAR,
  aplicarFormulario,
  comValorAtual,
  corrigirFaixas,
  destinoA4,
  escolhaA4,
  escolhaEscPos,
  formularioDe,
  lerEscolha,
  mesmoFormulario,
  rebasear,
  semImpressoras,
  type FormConfig,
} from './formulario';
import { impressoras, type ImpressorasDisponiveis } from './impressoras';
import { Secao, GuardaDeSaidaSuja } from '../../shell/tela/Secao';

type PropsChave = { rotulo: string; dica?: string; marcado: boolean; aoMudar: (v: boolean) => void; testid: string };
function Chave({ rotulo, dica, marcado, aoMudar, testid }: PropsChave) {
  return <Switch label={rotulo} description={dica} checked={marcado} onChange={(e) => aoMudar(e.currentTarget.checked)} data-testid={testid} />;
}

export default function TelaConfiguracao() {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const [base, setBase] = useState<FormConfig>(() => formularioDe(configLocal.getSettings()));
  const [form, setForm] = useState<FormConfig>(base);
  const [listas, setListas] = useState<ImpressorasDisponiveis | undefined>();
  const [criandoFila, setCriandoFila] = useState(false);
  const [salvando, setSalvando] = useState(false);
  const salvandoRef = useRef(false);
  const montada = useRef(true);
  const sujo = !mesmoFormulario(form, base);

  useEffect(() => {
    montada.current = true;
    return () => {
      montada.current = false;
    };
  }, []);

  // Settings read or saved elsewhere while the screen is open refresh the fields not touched here.
  const baseRef = useRef(base);
  const formRef = useRef(form);
  baseRef.current = base;
  formRef.current = form;
  useEffect(
    () =>
      configLocal.subscribe((c) => {
        const novo = formularioDe(c);
        setForm(rebasear(formRef.current, baseRef.current, novo));
        setBase(novo);
      }),
    [],
  );

  const carregarListas = useCallback(async () => {
    setListas(undefined);
    const d = await impressoras.disponiveis();
    if (montada.current) setListas(d);
    return d;
  }, []);

  useEffect(() => {
    void carregarListas();
  }, [carregarListas]);

  const mudar = <K extends keyof FormConfig>(k: K, v: FormConfig[K]) => setForm((f) => ({ ...f, [k]: v }));

  const escPos = useMemo(() => escolhaEscPos(form.impressoraEscPos, listas), [form.impressoraEscPos, listas]);
  const a4 = useMemo(() => escolhaA4(form.impressoraA4, listas?.impressoras), [form.impressoraA4, listas]);

  const nomesDosGrupos: Record<string, string> = {
    configurada: t('config.escpos.grupoConfigurada'),
    portas: t('config.escpos.grupoPortas'),
    sistema: t('config.escpos.grupoSistema'),
    usb: t('config.escpos.grupoUsb'),
  };
  const dadosEscPos = [
    { value: NENHUMA, label: t('config.nenhuma') },
    ...escPos.grupos.map((g) => ({
      group: nomesDosGrupos[g.grupo],
      items: g.itens.map((o) => ({ value: o.valor, label: o.usb ? t('config.escpos.criarFila', { nome: o.rotulo }) : o.rotulo })),
    })),
  ];

  const escolherEscPos = async (valor: string | null) => {
    const e = lerEscolha(valor, escPos);
    if ('destino' in e) return mudar('impressoraEscPos', e.destino);
    setCriandoFila(true);
    try {
      const nome = await impressoras.adicionarUsb(e.criar);
      await carregarListas();
      mudar('impressoraEscPos', nome);
      aviso.sucesso(t('config.escpos.filaCriada', { nome: e.criar.rotulo }));
    } catch (erro) {
      aviso.erro(t('config.escpos.filaFalhou', { motivo: mensagemDeErro(erro) }));
    } finally {
      if (montada.current) setCriandoFila(false);
    }
  };

  const salvar = useCallback(async () => {
    if (salvandoRef.current) return;
    salvandoRef.current = true;
    setSalvando(true);
    try {
      const enviado = corrigirFaixas(form, base);
      await configLocal.save(aplicarFormulario(configLocal.getSettings(), enviado));
      if (!montada.current) return;
      setBase(enviado);
      setForm(enviado);
      const fechar = await confirmar({ titulo: t('config.salvas'), descricao: t('config.fecharTela') });
      if (fechar && montada.current) void navegar({ to: '/' });
    } catch (e) {
      void logUi.general('config/salvar', e);
      aviso.erro(mensagemDeErro(e), t('config.naoSalvou'));
    } finally {
      salvandoRef.current = false;
      if (montada.current) setSalvando(false);
    }
  }, [form, base, t, navegar]);

  useTeclaConcluir(() => void salvar());

  const carregando = listas === undefined;
  const modelos = comValorAtual(MODELOS, form.impressoraModelo).map((m) => ({
    value: m,
    label: (MODELOS as readonly string[]).includes(m) ? t(`config.escpos.modelos.${m}`) : m,
  }));
  const paginas = comValorAtual(PAGINAS_DE_CODIGO, form.impressoraPaginaCodigo);

  return (
    <AppScreen titulo={t('config.titulo')} subtitulo={t('config.subtitulo')}>
      <GuardaDeSaidaSuja sujo={sujo} />
      <Stack maw={1200} data-testid="tela-configuracao">
        <Group justify="flex-end" maw={1200}>
          <Button
            onClick={() => void salvar()}
            disabled={salvando || criandoFila}
            leftSection={salvando ? <Loader size="xs" /> : undefined}
            rightSection={<Kbd size="xs">F6</Kbd>}
            data-testid="cfg-salvar"
          >
            {salvando ? t('config.salvando') : t('config.salvar')}
          </Button>
        </Group>
        <SimpleGrid cols={{ base: 1, md: 2 }} spacing="md">
          <Stack gap="md">
            <Secao titulo={t('config.operacao.titulo')} testid="secao-operacao">
              <Chave
                rotulo={t('config.operacao.manterHistorico')}
                dica={t('config.operacao.manterHistoricoDica')}
                marcado={form.manterHistoricoItens}
                aoMudar={(v) => mudar('manterHistoricoItens', v)}
                testid="cfg-manter-historico"
              />
              <Chave
                rotulo={t('config.operacao.requisitarDelivery')}
                dica={t('config.operacao.requisitarDeliveryDica')}
                marcado={form.requisitarDelivery}
                aoMudar={(v) => mudar('requisitarDelivery', v)}
                testid="cfg-requisitar-delivery"
              />
              <Chave
                rotulo={t('config.operacao.usuarioComoVendedor')}
                dica={t('config.operacao.usuarioComoVendedorDica')}
                marcado={form.usuarioComoVendedor}
                aoMudar={(v) => mudar('usuarioComoVendedor', v)}
                testid="cfg-usuario-vendedor"
              />
              <Chave
                rotulo={t('config.operacao.naoEnviarEndereco')}
                dica={t('config.operacao.naoEnviarEnderecoDica')}
                marcado={form.naoEnviarEnderecoCupom}
                aoMudar={(v) => mudar('naoEnviarEnderecoCupom', v)}
                testid="cfg-sem-endereco"
              />
              <Chave
                rotulo={t('config.operacao.imprimirDevolucao')}
                dica={t('config.operacao.imprimirDevolucaoDica')}
                marcado={form.imprimirDevolucaoDireto}
                aoMudar={(v) => mudar('imprimirDevolucaoDireto', v)}
                testid="cfg-devolucao-direto"
              />
              <Select
                label={t('config.operacao.buscaFoco')}
                data={[
                  { value: 'descricao', label: t('config.operacao.buscaDescricao') },
                  { value: 'marca', label: t('config.operacao.buscaMarca') },
                ]}
                value={form.buscaProdutoFoco}
                onChange={(v) => mudar('buscaProdutoFoco', v === 'marca' ? 'marca' : 'descricao')}
                allowDeselect={false}
                data-testid="cfg-busca-foco"
              />
            </Secao>
            <Secao titulo={t('config.dav.titulo')} testid="secao-dav">
              <Chave
                rotulo={t('config.dav.imprimirDireto')}
                marcado={form.imprimirDavDireto}
                aoMudar={(v) => mudar('imprimirDavDireto', v)}
                testid="cfg-dav-direto"
              />
            </Secao>
          </Stack>

          <Stack gap="md">
            <Secao titulo={t('config.a4.titulo')} testid="secao-a4">
              <Select
                label={t('config.a4.impressora')}
                description={t('config.a4.impressoraDica')}
                data={[{ value: NENHUMA, label: t('config.nenhuma') }, ...a4.itens.map((o) => ({ value: o.valor, label: o.rotulo }))]}
                value={a4.selecionado}
                onChange={(v) => mudar('impressoraA4', destinoA4(v))}
                allowDeselect={false}
                rightSection={carregando ? <Loader size="xs" /> : undefined}
                data-testid="cfg-impressora-a4"
              />
              <Select
                label={t('config.a4.confissao')}
                data={[
                  { value: 'cupom', label: t('config.a4.confissaoCupom') },
                  { value: 'a4', label: t('config.a4.confissaoA4') },
                ]}
                value={form.confissaoFormato}
                onChange={(v) => mudar('confissaoFormato', v === 'a4' ? 'a4' : 'cupom')}
                allowDeselect={false}
                data-testid="cfg-confissao"
              />
            </Secao>

            <Secao titulo={t('config.escpos.titulo')} testid="secao-escpos">
              <Select
                label={t('config.escpos.impressora')}
                data={dadosEscPos}
                value={escPos.selecionado}
                onChange={(v) => void escolherEscPos(v)}
                allowDeselect={false}
                disabled={criandoFila}
                rightSection={carregando || criandoFila ? <Loader size="xs" /> : undefined}
                data-testid="cfg-impressora-escpos"
              />
              {carregando && (
                <Text size="sm" c="dimmed" data-testid="cfg-procurando">
                  {t('config.escpos.procurando')}
                </Text>
              )}
              {semImpressoras(listas) && (
                <Text size="sm" c="dimmed" data-testid="cfg-sem-impressoras">
                  {t('config.escpos.nenhumaEncontrada')}
                </Text>
              )}
              <Select
                label={t('config.escpos.modelo')}
                description={t('config.escpos.modeloDica')}
                data={modelos}
                value={form.impressoraModelo}
                onChange={(v) => v && mudar('impressoraModelo', v)}
                allowDeselect={false}
                data-testid="cfg-modelo"
              />
              <Select
                label={t('config.escpos.paginaCodigo')}
                description={t('config.escpos.paginaCodigoDica')}
                data={paginas}
                value={form.impressoraPaginaCodigo}
                onChange={(v) => v && mudar('impressoraPaginaCodigo', v)}
                allowDeselect={false}
                data-testid="cfg-pagina-codigo"
              />
              <Group grow>
                <NumberInput
                  label={t('config.escpos.colunas')}
                  min={COLUNAS.min}
                  max={COLUNAS.max}
                  allowDecimal={false}
                  allowNegative={false}
                  clampBehavior="blur"
                  value={form.impressoraColunas}
                  onChange={(v) => typeof v === 'number' && Number.isFinite(v) && mudar('impressoraColunas', Math.trunc(v))}
                  data-testid="cfg-colunas"
                />
                <NumberInput
                  label={t('config.escpos.pular')}
                  min={PULAR.min}
                  max={PULAR.max}
                  allowDecimal={false}
                  allowNegative={false}
                  clampBehavior="blur"
                  value={form.impressoraPular}
                  onChange={(v) => typeof v === 'number' && Number.isFinite(v) && mudar('impressoraPular', Math.trunc(v))}
                  data-testid="cfg-pular"
                />
              </Group>
              <Chave
                rotulo={t('config.escpos.cortarPapel')}
                marcado={form.impressoraCortarPapel}
                aoMudar={(v) => mudar('impressoraCortarPapel', v)}
                testid="cfg-cortar-papel"
              />
            </Secao>
          </Stack>
        </SimpleGrid>
      </Stack>
    </AppScreen>
  );
}
