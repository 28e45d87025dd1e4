// "Recebimento": the customer, their open titles with the operator's decisions and the
// totals; "Baixar" (F6) asks the releases the decisions need and opens the settlement.
// Closing without paying queues the dialog's releases against the register.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Alert, Badge, Button, Card, Group, Kbd, Loader, Modal, ScrollArea, SimpleGrid, Stack, Table, Text, TextInput, Tooltip, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { obterPdf, rotasApi } from '../../api';
import { formatarTotal } from '../../domain/numeros';
import { corpoDoPagamento, registrosDeLiquidacao, situacaoDaBaixa, titulosPagos, totaisDaTela, vemDeOrdemDeServico, vemDeVenda, type TituloAberto } from '../../domain/recebimento';
import { aviso } from '../../shell/avisos';
import { useLoja } from '../../shell/loja';
import { logUi } from '../../shell/log';
import { formatarCpfCnpj } from '../recibos';
import { dataBr, davDoServidor, impressao, imprimirDocumentoDaVenda } from '../recibos';
import { empresaDoRecibo } from '../caixa/acoes';
import { VisualizarVenda } from '../historico/VisualizarVenda';
import { dadosImpressosDaVenda } from '../historico/servidor';
import { liberacaoService, pedirLiberacao } from '../liberacao/entrada';
import { buscarClientes, type PessoaDaLista } from '../venda/consultas';
import { DialogoTitulo } from './DialogoTitulo';
import { aposPagar, escolherFormato, HostFormato, imprimirTermico, verEImprimirPdf } from './impressoes';
import { lojaRecebimento, type SessaoDeRecebimento } from './loja';
import { PainelLiquidacao, type ResultadoDaLiquidacao } from './PainelLiquidacao';
import { cupomPendencias } from './recibos';
import { chaveDoPedido, pedidoAPerguntar } from './regras';
import { ErroDoRecebimento, hojeIso, recebimentoService, type Pendencias } from './servico';

export function HostRecebimento() {
  const s = useLoja(lojaRecebimento);
  return (
    <>
      {s && <DialogoRecebimento key={s.vez} sessao={s} />}
      <HostFormato />
    </>
  );
}

/** The customer field: local search, arrows to move, Enter to choose. */
function BuscaCliente({ onEscolher }: { onEscolher: (c: PessoaDaLista) => void }) {
  const { t } = useTranslation();
  const [texto, setTexto] = useState('');
  const [itens, setItens] = useState<PessoaDaLista[]>([]);
  const [buscado, setBuscado] = useState<string | null>(null);
  const [foco, setFoco] = useState(0);
  const [aberto, setAberto] = useState(false);
  useEffect(() => {
    if (!aberto || !texto.trim()) return;
    let vivo = true;
    const h = setTimeout(() => {
      void buscarClientes(texto).then((r) => {
        if (!vivo) return;
        setItens(r.slice(0, 12));
        setBuscado(texto);
        setFoco(0);
      });
    }, 150);
    return () => {
      vivo = false;
      clearTimeout(h);
    };
  }, [texto, aberto]);
  const escolher = (c: PessoaDaLista | undefined) => {
    if (!c) return;
    setTexto(c.nome);
    setAberto(false);
    onEscolher(c);
  };
  const tecla = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setFoco((f) => Math.max(0, Math.min(itens.length - 1, f + (e.key === 'ArrowDown' ? 1 : -1))));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      e.stopPropagation();
      if (buscado === texto) return escolher(itens[foco]);
      const pedido = texto;
      void buscarClientes(pedido).then((r) => escolher(r[0]));
    }
  };
  return (
    <Stack gap={2} style={{ position: 'relative' }}>
      <TextInput
        data-autofocus
        label={t('recebimento.cliente')}
        placeholder={t('recebimento.buscarCliente')}
        value={texto}
        onChange={(e) => {
          setTexto(e.currentTarget.value);
          setAberto(true);
        }}
        onKeyDown={tecla}
        data-testid="recebimento-cliente"
      />
      {aberto && texto.trim() && buscado === texto && (
        <Card withBorder p={4} shadow="sm" style={{ position: 'absolute', top: '100%', left: 0, right: 0, zIndex: 10 }}>
          {itens.length === 0 ? (
            <Text size="sm" c="dimmed" p="xs">
              {t('recebimento.nenhumCliente')}
            </Text>
          ) : (
            itens.map((c, i) => (
              <UnstyledButton key={c.id} display="block" w="100%" p={6} bg={i === foco ? 'var(--mantine-color-indigo-light)' : undefined} onMouseDown={() => escolher(c)} data-testid="recebimento-cliente-opcao">
                <Group justify="space-between">
                  <Text size="sm">{c.nome}</Text>
                  <Text size="xs" c="dimmed">
                    {c.documento ? formatarCpfCnpj(c.documento) : `#${c.id}`}
                  </Text>
                </Group>
              </UnstyledButton>
            ))
          )}
        </Card>
      )}
    </Stack>
  );
}

const vermelhoSePositivo = (v: string) => (Number(v) > 0 ? 'red' : undefined);

function DialogoRecebimento({ sessao }: { sessao: SessaoDeRecebimento }) {
  const { t } = useTranslation();
  const [cliente, setCliente] = useState<PessoaDaLista | null>(null);
  const [pend, setPend] = useState<Pendencias | null>(null);
  const [titulos, setTitulos] = useState<TituloAberto[]>([]);
  const [carregando, setCarregando] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const [foco, setFoco] = useState(0);
  const [decidindo, setDecidindo] = useState<number | null>(null);
  const [liquidando, setLiquidando] = useState(false);
  const [escondido, setEscondido] = useState(false);
  const [vendaAberta, setVendaAberta] = useState<number | null>(null);
  const liberacoes = useRef([...sessao.liberacoes]);
  const ultimaConcedida = useRef<string | null>(null);
  const pendenciaLiberada = useRef(false);
  const linhas = useRef<Array<HTMLTableRowElement | null>>([]);
  const pago = useRef(false);
  const totais = useMemo(() => totaisDaTela(titulos), [titulos]);
  const comCorrecao = Number(totais.colunas.correcao) !== 0;

  const fechar = () => {
    if (!pago.current) void liberacaoService.registrarForaDaVenda(liberacoes.current, 'caixa');
    lojaRecebimento.definir(null);
  };

  const focarLinha = (i: number) => {
    setFoco(i);
    // at once when the row is there (an Enter right after the arrow acts on the new row)
    const el = linhas.current[i];
    if (el && el.isConnected) el.focus();
    else setTimeout(() => linhas.current[i]?.focus(), 30);
  };

  const carregar = async (c: PessoaDaLista) => {
    setCliente(c);
    setCarregando(true);
    setErro(null);
    setTitulos([]);
    setPend(null);
    try {
      const p = await recebimentoService.pendencias(c.id);
      setPend(p);
      setTitulos(p.titulos);
      if (p.titulos.length > 0) focarLinha(0);
    } catch (e) {
      void logUi.general('recebimento.pendencias', e);
      setErro(e instanceof ErroDoRecebimento ? e.message : t('recebimento.erros.generico'));
    } finally {
      setCarregando(false);
    }
  };

  const baixar = async () => {
    if (titulosPagos(titulos).length === 0) {
      aviso.atencao(t('recebimento.erros.nenhumValor'));
      return;
    }
    const pedido = pedidoAPerguntar(titulos, ultimaConcedida.current);
    if (pedido) {
      const r = await pedirLiberacao(pedido);
      if (!r) return;
      liberacoes.current.push(r);
      ultimaConcedida.current = chaveDoPedido(pedido);
    }
    setLiquidando(true);
  };

  const concluir = async (r: ResultadoDaLiquidacao): Promise<string | null> => {
    if (!pend) return t('recebimento.erros.generico');
    const corpo = corpoDoPagamento({
      resposta: pend.resposta,
      titulos,
      pdvUuid: sessao.uuid,
      liquidacoes: registrosDeLiquidacao(r.entradas, totais.selecionado, r.moedaEmpresaId),
      trocoContraVale: r.trocoContraVale,
    });
    let id: number;
    try {
      id = await recebimentoService.pagar(sessao.caixa.id, corpo);
    } catch (e) {
      void logUi.general('recebimento.pagar', e);
      return e instanceof ErroDoRecebimento ? e.message : t('recebimento.erros.generico');
    }
    pago.current = true;
    setLiquidando(false);
    setEscondido(true);
    await aposPagar({ id, caixaId: sessao.caixa.id, uuid: sessao.uuid, liberacoes: liberacoes.current, gavetaAutomatica: sessao.gavetaAutomatica });
    fechar();
    return null;
  };

  const imprimirPendencias = async () => {
    if (!pend) return;
    if (!pendenciaLiberada.current) {
      const r = await pedirLiberacao({ tipo: 'imprimirPendencia' });
      if (!r) return;
      liberacoes.current.push(r);
      pendenciaLiberada.current = true;
    }
    const formato = await escolherFormato({
      titulo: t('recebimento.imprimirPendencias'),
      descricao: t('recebimento.pendenciasComo'),
      opcoes: impressao.temImpressora() ? ['termica', 'a4', 'cupom'] : ['a4', 'cupom'],
      textoNao: t('recebimento.fechar'),
    });
    if (!formato) return;
    try {
      if (formato === 'termica') await imprimirTermico((ctx) => cupomPendencias({ cliente: pend.cliente, titulos: pend.titulos, hoje: hojeIso() }, ctx));
      else await verEImprimirPdf(await recebimentoService.pendenciasPdf(pend.cliente.id, formato === 'a4' ? 'pdf' : 'cupom'), t('recebimento.pendenciasPdf'), `pendências ${pend.cliente.pessoa_id}`);
    } catch (e) {
      void logUi.general('recebimento.pendenciasPdf', e);
      aviso.erro(e instanceof Error ? e.message : t('recebimento.erros.generico'));
    }
  };

  // the dialogs of printing and releases leave the focus on the page: back to the row
  const devolverFoco = () => {
    if (linhas.current[foco]?.isConnected) setTimeout(() => linhas.current[foco]?.focus(), 50);
  };

  const focado = titulos[foco] ?? null;
  const imprimirDocumento = async () => {
    if (!focado) return;
    try {
      if (vemDeOrdemDeServico(focado)) {
        const blob = await obterPdf(rotasApi.SALES.ORDER_OF_SERVICE_PDF(focado.origem_id!), { headers: { 'kind-report': 'pdf' } });
        await verEImprimirPdf(new Uint8Array(await blob.arrayBuffer()), t('recebimento.imprimirOs'), `os ${focado.origem_id}`);
        return;
      }
      if (!vemDeVenda(focado)) return;
      // The sale's own document from the server's data, through the usual thermal / A4 choice.
      const dados = davDoServidor(await dadosImpressosDaVenda(focado.origem_id!));
      await imprimirDocumentoDaVenda(dados, { contexto: { empresa: await empresaDoRecibo() } });
    } catch (e) {
      void logUi.general('recebimento.documento', e);
      aviso.erro(e instanceof Error && e.message ? e.message : t('recebimento.erros.generico'));
    }
  };

  const teclaDaLinha = (i: number) => (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      focarLinha(Math.max(0, Math.min(titulos.length - 1, i + (e.key === 'ArrowDown' ? 1 : -1))));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      setFoco(i);
      setDecidindo(i);
    }
  };
  const teclaDoDialogo = (e: KeyboardEvent) => {
    if (e.key === 'F6' && decidindo === null && !liquidando && !e.defaultPrevented) {
      e.preventDefault();
      void baixar();
    }
  };

  const semDocumento = focado && !vemDeVenda(focado) && !vemDeOrdemDeServico(focado);
  const colunasMoeda: Array<[keyof typeof totais.colunas, string]> = [
    ['valor', 'valor'],
    ...(comCorrecao ? ([['correcao', 'correcao']] as Array<[keyof typeof totais.colunas, string]>) : []),
    ['multa', 'multa'],
    ['juros', 'juros'],
    ['desconto', 'desconto'],
    ['aPagar', 'aPagar'],
    ['pago', 'pago'],
  ];

  return (
    <>
      <Modal
        opened={!escondido}
        onClose={fechar}
        size="95%"
        centered
        closeOnEscape={decidindo === null && !liquidando}
        title={
          <Stack gap={0}>
            <Text fw={700}>{t('recebimento.titulo')}</Text>
            <Text size="xs" c="dimmed">
              {t('recebimento.subtitulo')}
            </Text>
          </Stack>
        }
      >
        <Stack onKeyDown={teclaDoDialogo} data-testid="dialogo-recebimento">
          <BuscaCliente onEscolher={(c) => void carregar(c)} />
          <SimpleGrid cols={3}>
            <Card withBorder p="xs">
              <Text size="xs" c="dimmed">
                {t('recebimento.totais.aPagar')}
              </Text>
              <Text fw={700} data-testid="recebimento-total-apagar">
                {formatarTotal(totais.aPagar)}
              </Text>
            </Card>
            <Card withBorder p="xs">
              <Text size="xs" c="dimmed">
                {t('recebimento.totais.selecionado')}
              </Text>
              <Text fw={700} data-testid="recebimento-total-selecionado">
                {formatarTotal(totais.selecionado)}
              </Text>
            </Card>
            <Card withBorder p="xs">
              {totais.liquidado ? (
                <Text fw={700} c="green" data-testid="recebimento-liquidado">
                  {t('recebimento.totais.liquidado')}
                </Text>
              ) : (
                <>
                  <Text size="xs" c="dimmed">
                    {t('recebimento.totais.pendencia')}
                  </Text>
                  <Text fw={700}>{formatarTotal(totais.pendencia)}</Text>
                </>
              )}
            </Card>
          </SimpleGrid>
          {erro && <Alert color="red">{erro}</Alert>}
          {carregando && <Loader size="sm" />}
          {cliente && !carregando && !erro && titulos.length === 0 && <Text c="dimmed">{t('recebimento.nenhumaPendencia')}</Text>}
          {!cliente && (
            <Text size="sm" c="dimmed">
              {t('recebimento.escolhaCliente')}
            </Text>
          )}
          {titulos.length > 0 && (
            <ScrollArea.Autosize mah="50vh">
              <Table highlightOnHover stickyHeader fz="sm" style={{ whiteSpace: 'nowrap' }} data-testid="recebimento-titulos">
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>{t('recebimento.colunas.id')}</Table.Th>
                    <Table.Th>{t('recebimento.colunas.documento')}</Table.Th>
                    <Table.Th>{t('recebimento.colunas.vencimento')}</Table.Th>
                    <Table.Th>{t('recebimento.colunas.atraso')}</Table.Th>
                    {colunasMoeda.map(([, k]) => (
                      <Table.Th key={k} ta="right">
                        {t(`recebimento.colunas.${k}`)}
                      </Table.Th>
                    ))}
                    <Table.Th>{t('recebimento.colunas.situacao')}</Table.Th>
                    <Table.Th>{t('recebimento.colunas.empresa')}</Table.Th>
                    <Table.Th />
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {titulos.map((ti, i) => {
                    const situacao = situacaoDaBaixa(ti);
                    return (
                      <Table.Tr
                        key={ti.financeiro_id}
                        ref={(el) => {
                          linhas.current[i] = el;
                        }}
                        tabIndex={0}
                        onFocus={() => setFoco(i)}
                        onKeyDown={teclaDaLinha(i)}
                        onDoubleClick={() => setDecidindo(i)}
                        bg={i === foco ? 'var(--mantine-color-indigo-light)' : undefined}
                        data-testid="recebimento-titulo"
                      >
                        <Table.Td>{ti.financeiro_id}</Table.Td>
                        <Table.Td>{ti.documento ?? '—'}</Table.Td>
                        <Table.Td>{ti.vencimento ? dataBr(ti.vencimento) : '—'}</Table.Td>
                        <Table.Td c={ti.dias_atraso > 0 ? 'red' : undefined}>{ti.dias_atraso > 0 ? ti.dias_atraso : '—'}</Table.Td>
                        <Table.Td ta="right">{formatarTotal(ti.valor)}</Table.Td>
                        {comCorrecao && <Table.Td ta="right">{formatarTotal(ti.valor_correcao)}</Table.Td>}
                        <Table.Td ta="right" c={vermelhoSePositivo(ti.valor_multa)}>
                          {formatarTotal(ti.valor_multa)}
                        </Table.Td>
                        <Table.Td ta="right" c={vermelhoSePositivo(ti.valor_juros)}>
                          {Number(ti.juros_diario) > 0 ? (
                            <Tooltip label={t('recebimento.jurosDica', { valor: formatarTotal(ti.juros_diario), dias: ti.dias_atraso })}>
                              <span>{formatarTotal(ti.valor_juros)}</span>
                            </Tooltip>
                          ) : (
                            formatarTotal(ti.valor_juros)
                          )}
                        </Table.Td>
                        <Table.Td ta="right">{formatarTotal(ti.valor_desconto)}</Table.Td>
                        <Table.Td ta="right" data-testid="titulo-apagar">
                          {formatarTotal(ti.valor_pagar)}
                        </Table.Td>
                        <Table.Td ta="right" c={Number(ti.valor_pago) > 0 ? 'green' : undefined} data-testid="titulo-pago-coluna">
                          {formatarTotal(ti.valor_pago)}
                        </Table.Td>
                        <Table.Td>
                          {situacao && (
                            <Badge color={situacao === 'integral' ? 'green' : 'yellow'} variant="light" data-testid="titulo-situacao">
                              {t(situacao === 'integral' ? 'recebimento.pagoIntegral' : 'recebimento.pagoParcial')}
                            </Badge>
                          )}
                        </Table.Td>
                        <Table.Td>{ti.n_unidade}</Table.Td>
                        <Table.Td>
                          {vemDeVenda(ti) && (
                            <Button size="compact-xs" variant="subtle" tabIndex={-1} onClick={() => setVendaAberta(ti.origem_id)}>
                              {t('recebimento.visualizarVenda')}
                            </Button>
                          )}
                        </Table.Td>
                      </Table.Tr>
                    );
                  })}
                </Table.Tbody>
                <Table.Tfoot style={{ position: 'sticky', bottom: 0, background: 'var(--mantine-color-body)' }}>
                  <Table.Tr>
                    <Table.Th colSpan={4} data-testid="recebimento-rodape">
                      {t('recebimento.rodapeTitulos', { n: titulos.length })}
                    </Table.Th>
                    {colunasMoeda.map(([c]) => (
                      <Table.Th key={c} ta="right">
                        {formatarTotal(totais.colunas[c])}
                      </Table.Th>
                    ))}
                    <Table.Th colSpan={3} />
                  </Table.Tr>
                </Table.Tfoot>
              </Table>
            </ScrollArea.Autosize>
          )}
          <Group justify="space-between">
            <Text size="xs" c="dimmed">
              <Kbd size="xs">Enter</Kbd> {t('recebimento.dicaEnter')}
            </Text>
            <Group>
              <Button variant="default" onClick={() => void imprimirPendencias().finally(devolverFoco)} disabled={!pend} data-testid="recebimento-imprimir-pendencias">
                {t('recebimento.imprimirPendencias')}
              </Button>
              <Tooltip label={t('recebimento.semDocumento')} disabled={!semDocumento} multiline w={280}>
                <span>
                  <Button variant="default" onClick={() => void imprimirDocumento().finally(devolverFoco)} disabled={!focado || !!semDocumento} data-testid="recebimento-imprimir-documento">
                    {focado && vemDeOrdemDeServico(focado) ? t('recebimento.imprimirOs') : t('recebimento.imprimirVenda')}
                  </Button>
                </span>
              </Tooltip>
              <Button variant="default" onClick={fechar}>
                {t('recebimento.fechar')}
              </Button>
              <Button onClick={() => void baixar()} disabled={!(Number(totais.selecionado) > 0)} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="recebimento-baixar">
                {t('recebimento.baixar')}
              </Button>
            </Group>
          </Group>
        </Stack>
      </Modal>
      {decidindo !== null && titulos[decidindo] && (
        <DialogoTitulo
          titulo={titulos[decidindo]}
          onFechar={() => {
            const i = decidindo;
            setDecidindo(null);
            focarLinha(i);
          }}
          onConfirmar={(novo) => {
            const i = decidindo;
            setTitulos((l) => l.map((x, k) => (k === i ? novo : x)));
            setDecidindo(null);
            focarLinha(Math.min(titulos.length - 1, i + 1));
          }}
        />
      )}
      {liquidando && cliente && (
        <PainelLiquidacao cliente={{ id: cliente.id, nome: pend?.cliente.nome || cliente.nome }} total={totais.selecionado} empresaId={sessao.empresaId} concluir={concluir} onFechar={() => setLiquidando(false)} />
      )}
      {vendaAberta !== null && <VisualizarVenda id={vendaAberta} onFechar={() => setVendaAberta(null)} onVerVenda={(id) => setVendaAberta(id)} />}
    </>
  );
}
