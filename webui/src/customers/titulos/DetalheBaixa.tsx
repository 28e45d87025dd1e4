// "Detalhe da Baixa": one settlement with its titles, payment forms and attachments, and
// its payment receipt: thermal on the receipt printer, else the server's PDF in the model
// the operator picks.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Alert, Badge, Button, Group, Loader, Modal, SimpleGrid, Stack, Table, Text, Title } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { encargosDe } from '../../domain/titulos';
import { empresaDoRecibo } from '../../selling/caixa/acoes';
import { impressao, mostrarPdf } from '../../selling/recibos';
import { dataBr } from '../../selling/recibos/formatos';
import { aviso } from '../../shell/avisos';
import { abrirLinkExterno } from '../../shell/links';
import { logUi, mensagemDeErro } from '../../shell/log';
import { comprovanteDePagamento, nomeDaForma } from './comprovante';
import { listaDe, tituloServidor, type ModeloComprovante, type Obj, type TipoConta } from './servidor';

const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const dinheiro = (v: unknown) => (txt(v) ? formatarTotal(txt(v)) : '—');
const data = (v: unknown) => (txt(v) ? dataBr(txt(v)) : '—');

export function Campo({ rotulo, valor, testid }: { rotulo: string; valor: ReactNode; testid?: string }) {
  return (
    <Stack gap={0}>
      <Text size="xs" c="dimmed">
        {rotulo}
      </Text>
      <Text size="sm" data-testid={testid}>
        {valor === '' || valor === null || valor === undefined ? '—' : valor}
      </Text>
    </Stack>
  );
}

/** Files with a "Baixar" that opens them outside; the empty text when there is none. */
export function ListaDeAnexos({ anexos, vazio }: { anexos: Obj[]; vazio: string }) {
  const { t } = useTranslation();
  if (anexos.length === 0) return <Text c="dimmed">{vazio}</Text>;
  return (
    <Stack gap="xs">
      {anexos.map((a, i) => (
        <Group key={txt(a.id) || i} justify="space-between" data-testid="anexo">
          <Text size="sm">{txt(a.nome) || txt(a.url)}</Text>
          <Button size="xs" variant="light" disabled={!txt(a.url)} onClick={() => void abrirLinkExterno(txt(a.url)).catch((e) => aviso.erro(mensagemDeErro(e)))}>
            {t('titulo.anexos.baixar')}
          </Button>
        </Group>
      ))}
    </Stack>
  );
}

function EscolhaDoModelo({ onEscolher, onFechar }: { onEscolher: (m: ModeloComprovante) => void; onFechar: () => void }) {
  const { t } = useTranslation();
  return (
    <Modal opened onClose={onFechar} centered zIndex={340} title={<Text fw={700}>{t('titulo.baixa.modelo')}</Text>}>
      <Stack data-testid="dialogo-modelo-comprovante">
        <Text size="sm">{t('titulo.baixa.modeloTexto')}</Text>
        <Group grow>
          <Button data-autofocus data-testid="modelo-a4" onClick={() => onEscolher('a4')}>
            {t('titulo.baixa.a4')}
          </Button>
          <Button variant="light" data-testid="modelo-cupom" onClick={() => onEscolher('cupom')}>
            {t('titulo.baixa.cupom')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function DetalheBaixa({ id, conta, onFechar }: { id: number; conta: TipoConta; onFechar: () => void }) {
  const { t } = useTranslation();
  const [b, setB] = useState<Obj | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [escolhendo, setEscolhendo] = useState(false);
  const [ocupado, setOcupado] = useState(false);
  // The main action is enabled with the data: it takes the focus then.
  const botaoImprimir = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    let vivo = true;
    tituloServidor.baixa(id, conta).then(
      (x) => vivo && setB(x),
      (e) => {
        void logUi.general('titulo.baixa', e);
        if (vivo) setErro(mensagemDeErro(e, t('titulo.baixa.erro')));
      },
    );
    return () => {
      vivo = false;
    };
  }, [id, conta, t]);

  useEffect(() => {
    if (b) botaoImprimir.current?.focus();
  }, [b]);

  const imprimir = async () => {
    if (!b || ocupado) return;
    if (!impressao.temImpressora()) {
      setEscolhendo(true);
      return;
    }
    setOcupado(true);
    try {
      const r = await impressao.imprimir(comprovanteDePagamento(b, { empresa: await empresaDoRecibo(), colunas: impressao.colunas() }));
      if (r.ok) aviso.sucesso(impressao.mensagem(r));
      else aviso.erro(impressao.mensagem(r));
    } catch (e) {
      void logUi.general('titulo.comprovante', e);
      aviso.erro(t('titulo.baixa.erroComprovante'));
    } finally {
      setOcupado(false);
    }
  };

  const pdf = async (modelo: ModeloComprovante) => {
    setEscolhendo(false);
    setOcupado(true);
    try {
      await mostrarPdf(await tituloServidor.baixaPdf(id, conta, modelo), t('titulo.baixa.tituloPdf'));
    } catch (e) {
      void logUi.general('titulo.comprovante', e);
      aviso.erro(mensagemDeErro(e, t('titulo.baixa.erroComprovante')));
    } finally {
      setOcupado(false);
    }
  };

  const ativa = b?.ativa !== false;
  const titulos = listaDe(b?.titulos);
  const formas = listaDe(b?.liquidacoes);
  const k = (x: string) => t(`titulo.baixa.${x}`);
  const tipoRegistro = txt(b?.tipo_registro).toLowerCase();

  return (
    <Modal
      opened
      onClose={onFechar}
      closeOnEscape={!escolhendo && !ocupado}
      size="xl"
      centered
      zIndex={330}
      title={
        <Group gap="sm">
          <Text fw={700}>
            {k('detalhe')} {t('titulo.numero', { id })}
          </Text>
          {b && (
            <Badge color={ativa ? 'green' : 'red'} data-testid="baixa-situacao">
              {ativa ? k('ativa') : k('estornada')}
            </Badge>
          )}
        </Group>
      }
    >
      <Stack data-testid="detalhe-baixa">
        {erro && <Alert color="red">{erro}</Alert>}
        {!b && !erro && <Loader size="sm" />}
        {b && (
          <>
            <SimpleGrid cols={3}>
              <Campo rotulo={k('dataQuitacao')} valor={data(b.data_quitacao)} testid="baixa-data" />
              <Campo rotulo={k('dataCompensacao')} valor={data(b.data_compensacao)} />
              <Campo rotulo={k('contaCorrente')} valor={txt(b.n_conta_corrente)} />
              <Campo rotulo={k('sessaoCaixa')} valor={txt(b.caixa_id) ? `#${txt(b.caixa_id)}` : ''} />
              <Campo rotulo={k('tipoRegistro')} valor={tipoRegistro === 'pagamento' ? k('pagamento') : tipoRegistro === 'recebimento' ? k('recebimento') : txt(b.tipo_registro)} />
              <Campo rotulo={k('usuario')} valor={txt(b.n_usuario)} />
              <Campo rotulo={k('pessoa')} valor={txt(b.n_pessoa)} />
            </SimpleGrid>
            <Title order={6}>{k('titulos')}</Title>
            <Table data-testid="baixa-titulos">
              <Table.Thead>
                <Table.Tr>
                  {['documento', 'parcela', 'vencimento', 'valor', 'encargos', 'desconto', 'pago'].map((c) => (
                    <Table.Th key={c}>{k(c)}</Table.Th>
                  ))}
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {titulos.map((ti, i) => (
                  <Table.Tr key={txt(ti.id) || i} data-testid="baixa-titulo">
                    <Table.Td>{txt(ti.documento) || '—'}</Table.Td>
                    <Table.Td>{txt(ti.parcela) && txt(ti.parcela_de) ? `${txt(ti.parcela)}/${txt(ti.parcela_de)}` : '—'}</Table.Td>
                    <Table.Td>{data(ti.vencimento)}</Table.Td>
                    <Table.Td>{dinheiro(txt(ti.valor_original) ? ti.valor_original : ti.valor)}</Table.Td>
                    <Table.Td>{dinheiro(encargosDe(ti).toFixed(2))}</Table.Td>
                    <Table.Td>{dinheiro(ti.valor_desconto)}</Table.Td>
                    <Table.Td>{dinheiro(ti.valor_pago)}</Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
            <Title order={6}>{k('formas')}</Title>
            <Table data-testid="baixa-formas">
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>{k('tipoLiquidacao')}</Table.Th>
                  <Table.Th>{k('descricao')}</Table.Th>
                  <Table.Th>{k('valor')}</Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {formas.map((l, i) => (
                  <Table.Tr key={i} data-testid="baixa-forma">
                    <Table.Td>{txt(l.tipo_liquidacao)}</Table.Td>
                    <Table.Td>{nomeDaForma(l)}</Table.Td>
                    <Table.Td>{dinheiro(l.valor)}</Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
            <Title order={6}>{k('anexos')}</Title>
            <ListaDeAnexos anexos={listaDe(b.anexos)} vazio={k('semAnexos')} />
          </>
        )}
        <Group justify="flex-end">
          <Button ref={botaoImprimir} data-autofocus disabled={!b} loading={ocupado} onClick={() => void imprimir()} data-testid="baixa-imprimir">
            {k('imprimir')}
          </Button>
        </Group>
      </Stack>
      {escolhendo && <EscolhaDoModelo onEscolher={(m) => void pdf(m)} onFechar={() => setEscolhendo(false)} />}
    </Modal>
  );
}
