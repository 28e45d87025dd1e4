// The new return (/devolucao/nova/$codigo): the sale's header with its age and return
// period, its items starting at zero, a scan field that spreads a scanned quantity over
// the matching lines, the totals and the observation. F6 sends the return; the receipt
// then goes to the receipt printer, or the server's receipt opens as PDF.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Alert, Badge, Button, Card, Group, Kbd, Loader, Stack, Table, Text, TextInput, Textarea } from '@mantine/core';
import { useNavigate, useParams } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatarQuantidade, formatarTotal } from '../../domain/numeros';
import { dataBr, dataHoraBr } from '../../selling/recibos/formatos';
import { VisualizarVenda } from '../../selling/historico';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { logUi } from '../../shell/log';
import { AppScreen, useGuardaDeSaida, useVoltarPadrao } from '../../shell/tela/AppScreen';
import { camadaPopupAberta } from '../../shell/teclado';
import { empresaDoRecibo } from '../../selling/caixa/acoes';
import { impressao, imprimirComPerguntas, mostrarPdf } from '../../selling/recibos';
import { comprovanteDevolucao } from './recibo';
import { aplicarLeitura, idadeDaVenda, limitarQuantidade, pedidoDeDevolucao, prazoDeDevolucao, totais, type VendaADevolver } from './regras';
import { devolucaoService } from './servico';

export default function TelaNovaDevolucao() {
  const { t } = useTranslation();
  const { codigo } = useParams({ strict: false }) as { codigo?: string };
  const navegar = useNavigate();
  const voltar = useVoltarPadrao();
  const [venda, setVenda] = useState<VendaADevolver | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [dias, setDias] = useState<number | null>(null);
  const [empresaId, setEmpresaId] = useState<number | null>(null);
  const [quantidades, setQuantidades] = useState<Record<number, string>>({});
  const [digitadas, setDigitadas] = useState<Record<number, string>>({});
  const [leitura, setLeitura] = useState('');
  const [obs, setObs] = useState('');
  const [enviando, setEnviando] = useState(false);
  const [concluida, setConcluida] = useState(false);
  const [verVenda, setVerVenda] = useState(false);
  const campoLeitura = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let vivo = true;
    const id = Number(codigo);
    void (async () => {
      try {
        const emp = await devolucaoService.empresaDoTerminal();
        const [r, d] = await Promise.all([devolucaoService.itensDaVendaPorId(id), devolucaoService.diasMaximoDevolucao(emp)]);
        if (!vivo) return;
        if (!r) {
          aviso.atencao(t('devolucao.nova.ambiguo'));
          void navegar({ to: '/devolucao' });
          return;
        }
        setEmpresaId(emp);
        setDias(d);
        setVenda(r.venda);
      } catch (e) {
        if (vivo) setErro(e instanceof Error ? e.message : t('devolucao.erros.carregarVenda'));
      }
    })();
    return () => {
      vivo = false;
    };
  }, [codigo, t, navegar]);

  useEffect(() => {
    if (venda) campoLeitura.current?.focus();
  }, [venda]);

  const temTrabalho = !concluida && (Object.values(quantidades).some((q) => Number(q) > 0) || obs.trim() !== '');
  useGuardaDeSaida(temTrabalho);

  const soma = useMemo(() => (venda ? totais(venda.itens, quantidades) : { unidades: '0', valor: '0.00' }), [venda, quantidades]);
  const hoje = new Date();
  const idade = venda ? idadeDaVenda(venda.data_emissao, hoje) : null;
  const prazo = venda ? prazoDeDevolucao(venda.data_emissao, dias, hoje) : null;

  const ler = () => {
    if (!venda || !leitura.trim()) return;
    const r = aplicarLeitura(venda.itens, quantidades, leitura);
    if (!r.ok) {
      aviso.atencao(t(`devolucao.nova.${r.chave}`));
      return;
    }
    setQuantidades(r.quantidades);
    setDigitadas({});
    setLeitura('');
    if (r.ajustada) aviso.info(t('devolucao.nova.ajustada'));
  };

  const finalizar = useCallback(async () => {
    if (!venda || enviando || concluida) return;
    const pedido = pedidoDeDevolucao(venda, empresaId ?? 0, quantidades, obs);
    if ((pedido.itens as unknown[]).length === 0) {
      aviso.atencao(t('devolucao.nova.informeItem'));
      return;
    }
    setEnviando(true);
    let id: number;
    try {
      id = await devolucaoService.criar(pedido);
    } catch (e) {
      aviso.erro(e instanceof Error ? e.message : t('devolucao.erros.criar'), t('devolucao.erros.criar'));
      setEnviando(false);
      return;
    }
    setConcluida(true);
    aviso.sucesso(t('devolucao.nova.criada'));
    try {
      if (impressao.temImpressora()) {
        const [detalhe, empresa] = await Promise.all([devolucaoService.getDetail(id), empresaDoRecibo()]);
        const doc = comprovanteDevolucao(detalhe, { empresa, colunas: impressao.colunas() });
        await imprimirComPerguntas(impressao, doc, {
          tipo: 'devolucao',
          perguntar: (pergunta) => confirmar({ titulo: pergunta }),
          mostrarFalha: (r) => aviso.erro(impressao.mensagem(r)),
          log: (ctx, m) => void logUi.general(ctx, m),
        });
      } else {
        const bytes = await devolucaoService.pdf(id, 'cupom');
        await mostrarPdf(bytes, `comprovante devolucao ${id}`);
      }
    } catch (e) {
      void logUi.general('devolucao.comprovante', e);
      aviso.erro(t('devolucao.erros.semComprovante'));
    }
    setEnviando(false);
    voltar();
  }, [venda, enviando, concluida, empresaId, quantidades, obs, t, voltar]);

  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (e.key !== 'F6' || camadaPopupAberta()) return;
      e.preventDefault();
      void finalizar();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, [finalizar]);

  const textoIdade = idade ? (idade.chave === 'dias' ? t('devolucao.nova.dias', { n: idade.n }) : t(`devolucao.nova.${idade.chave}`)) : '';

  return (
    <AppScreen titulo={t('app.titulos.devolucaoNova')}>
      {erro && (
        <Alert color="red" data-testid="devolucao-erro">
          {erro}
        </Alert>
      )}
      {!venda && !erro && <Loader />}
      {venda && (
        <Stack data-testid="tela-nova-devolucao">
          <Card withBorder>
            <Group justify="space-between" align="flex-start">
              <Stack gap={2}>
                <Group gap="xs">
                  <Text fw={700} data-testid="devolucao-venda-doc">
                    {t('devolucao.nova.venda')} {venda.documento ?? venda.codigo}
                  </Text>
                  <Button size="compact-xs" variant="subtle" onClick={() => setVerVenda(true)}>
                    {t('devolucao.nova.verVenda')}
                  </Button>
                </Group>
                <Text size="sm">
                  {t('devolucao.nova.emissao')}: {dataHoraBr(venda.data_emissao)} · {textoIdade}
                </Text>
                {prazo && (
                  <Text size="sm" c={prazo.vencido ? 'red' : undefined} data-testid="devolucao-prazo">
                    {t('devolucao.nova.prazo')}: {t('devolucao.nova.prazoDias', { n: prazo.dias })} ·{' '}
                    {prazo.vencido
                      ? t('devolucao.nova.vencido', { n: prazo.diasVencido, data: dataBr(prazo.limite) })
                      : t('devolucao.nova.noPrazo', { data: dataBr(prazo.limite) })}
                  </Text>
                )}
              </Stack>
              <Stack gap={2} align="flex-end">
                {venda.cli_nome && <Text size="sm">{t('devolucao.nova.cliente')}: {venda.cli_nome}</Text>}
                {venda.vend_nome && venda.vend_nome !== venda.cli_nome && <Text size="sm">{t('devolucao.nova.vendedor')}: {venda.vend_nome}</Text>}
                {venda.n_empresa_venda && <Text size="sm">{t('devolucao.nova.loja')}: {venda.n_empresa_venda}</Text>}
              </Stack>
            </Group>
          </Card>

          <TextInput
            ref={campoLeitura}
            label={t('devolucao.nova.leitura')}
            value={leitura}
            onChange={(e) => setLeitura(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                ler();
              } else if (e.key === 'Escape' && leitura) {
                e.preventDefault();
                e.stopPropagation();
                setLeitura('');
              }
            }}
            autoComplete="off"
            data-testid="devolucao-leitura"
          />

          <Table striped data-testid="devolucao-itens">
            <Table.Thead>
              <Table.Tr>
                {(['produto', 'descricao', 'vendido', 'disponivel', 'quantidade', 'total'] as const).map((c) => (
                  <Table.Th key={c}>{t(`devolucao.nova.colunas.${c}`)}</Table.Th>
                ))}
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {venda.itens.map((i) => {
                const q = quantidades[i.venda_item_id] ?? '0';
                return (
                  <Table.Tr key={i.venda_item_id} data-testid="devolucao-item">
                    <Table.Td>{i.produto_id}</Table.Td>
                    <Table.Td>
                      {i.descricao}
                      {i.variacao ? ` · ${i.variacao}` : ''}
                    </Table.Td>
                    <Table.Td>{formatarTotal(i.valor_vendido)}</Table.Td>
                    <Table.Td>{formatarQuantidade(i.disponivel)}</Table.Td>
                    <Table.Td w={110}>
                      <TextInput
                        size="xs"
                        value={digitadas[i.venda_item_id] ?? q}
                        disabled={Number(i.disponivel) <= 0}
                        onChange={(e) => setDigitadas({ ...digitadas, [i.venda_item_id]: e.currentTarget.value })}
                        onBlur={() => {
                          const d = digitadas[i.venda_item_id];
                          if (d === undefined) return;
                          setQuantidades({ ...quantidades, [i.venda_item_id]: limitarQuantidade(d, i.disponivel) });
                          const { [i.venda_item_id]: _, ...resto } = digitadas;
                          setDigitadas(resto);
                        }}
                        data-testid="devolucao-quantidade"
                      />
                    </Table.Td>
                    <Table.Td>{formatarTotal((Number(q) * Number(i.valor_vendido)).toFixed(2))}</Table.Td>
                  </Table.Tr>
                );
              })}
            </Table.Tbody>
          </Table>

          <Group justify="flex-end" gap="xl">
            <Text>
              {t('devolucao.nova.unidades')}: <b data-testid="devolucao-unidades">{formatarQuantidade(soma.unidades)}</b>
            </Text>
            <Text>
              {t('devolucao.nova.valor')}: <b data-testid="devolucao-total">{formatarTotal(soma.valor)}</b>
            </Text>
          </Group>
          <Textarea label={t('devolucao.nova.obs')} value={obs} onChange={(e) => setObs(e.currentTarget.value)} autosize minRows={2} data-testid="devolucao-obs" />
          <Group justify="flex-end">
            <Badge variant="light" color={prazo?.vencido ? 'red' : 'gray'} style={{ textTransform: 'none' }}>
              {venda.codigo}
            </Badge>
            <Button onClick={() => void finalizar()} loading={enviando} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="devolucao-finalizar">
              {t('devolucao.nova.finalizar')}
            </Button>
          </Group>
        </Stack>
      )}
      {verVenda && venda && <VisualizarVenda id={venda.venda_id} onFechar={() => setVerVenda(false)} onVerVenda={() => undefined} />}
    </AppScreen>
  );
}
