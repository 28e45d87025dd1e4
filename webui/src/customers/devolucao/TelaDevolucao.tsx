// A return (/devolucao/$id): document, payment, original sale, totals, whether it was
// made within the return period, its items and voucher, the audit history and the
// server's receipt as PDF (or the thermal receipt again).
import { useEffect, useState } from 'react';
import { Alert, Anchor, Badge, Button, Card, Group, Loader, SimpleGrid, Stack, Table, Text, Timeline } from '@mantine/core';
import { useParams } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../domain/numeros';
import { estadoDoVale } from '../../domain/pagamentos';
import { empresaDoRecibo } from '../../selling/caixa/acoes';
import { historico } from '../../selling/historico';
import { dataBr, dataHoraBr, impressao, mostrarPdf } from '../../selling/recibos';
import { aviso } from '../../shell/avisos';
import type { EntradaAuditoria } from '../../shell/lista';
import { logUi } from '../../shell/log';
import { AppScreen } from '../../shell/tela/AppScreen';
import { abrirVale } from '../vale/DialogoVale';
import { CHAVE_DO_ESTADO, codigoDoVale } from '../vale/regras';
import { comprovanteDevolucao, valorDoItem, vendaDeOrigem } from './recibo';
import { diaDe, diasEntre, prazoDeDevolucao } from './regras';
import { devolucaoService, type DetalheDevolucao } from './servico';

export default function TelaDevolucao() {
  const { t } = useTranslation();
  const { id } = useParams({ strict: false }) as { id?: string };
  const [d, setD] = useState<DetalheDevolucao | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [dias, setDias] = useState<number | null>(null);
  const [log, setLog] = useState<EntradaAuditoria[]>([]);
  const [ocupado, setOcupado] = useState(false);

  useEffect(() => {
    let vivo = true;
    devolucaoService.getDetail(String(id)).then(
      async (det) => {
        if (!vivo) return;
        setD(det);
        setDias(await devolucaoService.diasMaximoDevolucao(det.empresa_venda_id));
        devolucaoService.crud.auditoria(det.id).then((l) => vivo && setLog(l), (e: unknown) => void logUi.general('devolucao.log', e));
      },
      () => vivo && setErro(t('devolucao.erros.carregar')),
    );
    return () => {
      vivo = false;
    };
  }, [id, t]);

  const pdf = async () => {
    if (!d || ocupado) return;
    setOcupado(true);
    try {
      await mostrarPdf(await devolucaoService.pdf(d.id, 'a4'), `comprovante devolucao ${d.id}`);
    } catch (e) {
      void logUi.general('devolucao.pdf', e);
      aviso.erro(t('devolucao.erros.pdf'));
    } finally {
      setOcupado(false);
    }
  };
  const imprimir = async () => {
    if (!d || ocupado) return;
    setOcupado(true);
    try {
      const r = await impressao.imprimir(comprovanteDevolucao(d, { empresa: await empresaDoRecibo(), colunas: impressao.colunas() }));
      if (r.ok) aviso.sucesso(impressao.mensagem(r));
      else aviso.erro(impressao.mensagem(r));
    } finally {
      setOcupado(false);
    }
  };

  // Made within the period: the return's day against the sale's day + the company's days.
  const prazo = d?.data_venda ? prazoDeDevolucao(d.data_venda, dias, diaDe(d.data_emissao) ?? new Date()) : null;
  const atraso = prazo && d ? diasEntre(prazo.limite, diaDe(d.data_emissao) ?? new Date()) : 0;
  const par = (rotulo: string, valor: React.ReactNode, testid?: string) => (
    <Stack gap={0}>
      <Text size="xs" c="dimmed">
        {rotulo}
      </Text>
      <Text size="sm" data-testid={testid}>
        {valor}
      </Text>
    </Stack>
  );

  return (
    <AppScreen titulo={d ? t('devolucao.detalhe.titulo', { id: d.id }) : t('app.titulos.devolucaoDetalhe')}>
      {erro && (
        <Alert color="red" data-testid="devolucao-erro">
          {erro}
        </Alert>
      )}
      {!d && !erro && <Loader />}
      {d && (
        <Stack data-testid="tela-devolucao">
          <Card withBorder>
            <SimpleGrid cols={3}>
              {par(t('devolucao.detalhe.documento'), `Nº ${d.id} · ${dataHoraBr(d.data_emissao)}`)}
              {par(t('devolucao.detalhe.pagamento'), d.meio_pagamento ?? '—')}
              {par(
                t('devolucao.detalhe.vendaOrigem'),
                d.venda_id ? <Anchor onClick={() => historico.verVenda(d.venda_id!)}>{vendaDeOrigem(d)}</Anchor> : vendaDeOrigem(d),
              )}
              {par(t('devolucao.detalhe.cliente'), d.n_cliente ? `${d.cliente_id ?? ''} — ${d.n_cliente}` : '—')}
              {par(t('devolucao.detalhe.vendedor'), d.n_vendedor ?? '—')}
              {par(t('devolucao.detalhe.totalDevolvido'), <b>{formatarTotal(d.total)}</b>, 'devolucao-total')}
              {par(t('devolucao.detalhe.desconto'), formatarTotal(d.desconto))}
              {prazo &&
                par(
                  '',
                  <Text span size="sm" c={atraso > 0 ? 'red' : 'green'} data-testid="devolucao-prazo">
                    {atraso > 0
                      ? t('devolucao.detalhe.foraDoPrazo', { n: atraso, data: dataBr(prazo.limite) })
                      : t('devolucao.detalhe.noPrazo', { data: dataBr(prazo.limite) })}
                  </Text>,
                )}
              {d.obs && par(t('devolucao.detalhe.obs'), d.obs)}
            </SimpleGrid>
          </Card>
          <Text fw={600}>{t('devolucao.detalhe.itens')}</Text>
          <Table striped data-testid="devolucao-itens">
            <Table.Tbody>
              {d.itens.map((i, k) => (
                <Table.Tr key={k}>
                  <Table.Td>{i.produto_id}</Table.Td>
                  <Table.Td>{[i.descricao, i.grade_tam, i.grade_cor].filter(Boolean).join(' ')}</Table.Td>
                  <Table.Td>
                    {formatarQuantidade(i.quantidade)} {i.n_unidade} x {formatarUnitario(i.valor_final ?? i.valor_unitario)}
                  </Table.Td>
                  <Table.Td align="right">{formatarTotal(valorDoItem(i))}</Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
          {d.vale && (
            <Group>
              <Text fw={600}>{t('devolucao.detalhe.vale')}</Text>
              <Text data-testid="devolucao-vale">
                {codigoDoVale(d.vale)} · {formatarTotal(d.vale.valor)}
              </Text>
              <Badge variant="light" style={{ textTransform: 'none' }}>
                {t(CHAVE_DO_ESTADO[estadoDoVale(d.vale)])}
              </Badge>
              <Button size="xs" variant="subtle" onClick={() => abrirVale(d.vale!.id)} data-testid="devolucao-ver-vale">
                {t('devolucao.detalhe.verVale')}
              </Button>
            </Group>
          )}
          <Group justify="flex-end">
            {impressao.temImpressora() && (
              <Button variant="default" onClick={() => void imprimir()} disabled={ocupado}>
                {t('devolucao.detalhe.imprimir')}
              </Button>
            )}
            <Button onClick={() => void pdf()} loading={ocupado} data-testid="devolucao-pdf">
              {t('devolucao.detalhe.pdf')}
            </Button>
          </Group>
          <Text fw={600}>{t('devolucao.detalhe.historico')}</Text>
          {log.length === 0 ? (
            <Text c="dimmed" size="sm">
              {t('devolucao.detalhe.semHistorico')}
            </Text>
          ) : (
            <Timeline bulletSize={12} data-testid="devolucao-log">
              {log.map((e) => (
                <Timeline.Item key={e.id} title={`${e.acao} · ${e.n_usuario ?? e.usuario ?? ''}`}>
                  <Text size="xs" c="dimmed">
                    {e.data_request ? dataHoraBr(e.data_request) : ''}
                    {e.obs ? ` · ${e.obs}` : ''}
                  </Text>
                </Timeline.Item>
              ))}
            </Timeline>
          )}
        </Stack>
      )}
    </AppScreen>
  );
}
