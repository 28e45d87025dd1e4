// "Detalhe do Título" (read-only): the state badge and due-date text, then the tabs Dados
// (with the origin sale, the note and the boleto), Extrato (running balance, reversed
// settlements on request, the statement PDF), Anexos and Baixas (each settlement's detail).
import { useEffect, useRef, useState } from 'react';
import { Alert, Badge, Button, Divider, Group, Loader, Modal, SimpleGrid, Stack, Switch, Table, Tabs, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { avisarEncargosFuturos, estadoDoTitulo, montarExtrato, prazoDoTitulo, type EstadoDoTitulo } from '../../domain/titulos';
import { baixarArquivo } from '../../api';
import { mostrarPdf } from '../../selling/recibos';
import { dataBr, formatarCpfCnpj } from '../../selling/recibos/formatos';
import { VisualizarVenda } from '../../selling/historico/VisualizarVenda';
import { aviso } from '../../shell/avisos';
import { abrirLinkExterno } from '../../shell/links';
import { logUi, mensagemDeErro } from '../../shell/log';
import { Campo, DetalheBaixa, ListaDeAnexos } from './DetalheBaixa';
import { listaDe, tipoConta, tituloServidor, type Obj } from './servidor';

const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const dinheiro = (v: unknown) => (txt(v) ? formatarTotal(txt(v)) : '—');
const data = (v: unknown) => (txt(v) ? dataBr(txt(v)) : '—');
const COR: Record<EstadoDoTitulo, string> = { cancelado: 'gray', liquidado: 'green', parcial: 'yellow', aberto: 'blue' };

async function copiar(texto: string, ok: string, falhou: string) {
  try {
    await navigator.clipboard.writeText(texto);
    aviso.sucesso(ok);
  } catch {
    aviso.erro(falhou);
  }
}

export function DetalheTitulo({ id, onFechar }: { id: number; onFechar: () => void }) {
  const { t } = useTranslation();
  const [d, setD] = useState<Obj | null>(null);
  const [extrato, setExtrato] = useState<{ titulo: Obj; movimentos: Obj[] } | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [aba, setAba] = useState<string>('dados');
  const [verEstornadas, setVerEstornadas] = useState(false);
  const [venda, setVenda] = useState<number | null>(null);
  const [baixa, setBaixa] = useState<number | null>(null);
  const [gerando, setGerando] = useState(false);
  // The tabs come with the data: the first one takes the focus then.
  const primeiraAba = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    let vivo = true;
    Promise.all([tituloServidor.detalhe(id), tituloServidor.extrato(id)]).then(
      ([det, ext]) => {
        if (!vivo) return;
        setD(det);
        setExtrato(ext);
      },
      (e) => {
        void logUi.general('titulo.detalhe', e);
        if (vivo) setErro(mensagemDeErro(e, t('titulo.erro')));
      },
    );
    return () => {
      vivo = false;
    };
  }, [id, t]);

  useEffect(() => {
    if (d) primeiraAba.current?.focus();
  }, [d]);

  const k = (x: string, o?: Record<string, unknown>) => t(`titulo.${x}`, o);
  const hoje = new Date();
  const ti = extrato?.titulo ?? {};
  const movimentos = extrato?.movimentos ?? [];
  const estado = estadoDoTitulo(txt(ti.status) || txt(d?.status), ti.valor, movimentos);
  const prazo = prazoDoTitulo(estado, txt(ti.vencimento) || txt(d?.vencimento), hoje);
  const conta = tipoConta(ti.tipo_conta ?? d?.tipo_conta);
  const correcao = ((ti.correcao ?? d?.correcao) as Obj | undefined)?.aplica === true;
  const ext = montarExtrato(txt(d?.valor_original) || txt(d?.valor) || ti.valor, movimentos, verEstornadas);
  const boleto = conta === 'C' && d?.boleto && typeof d.boleto === 'object' ? (d.boleto as Obj) : null;
  const origemVenda = txt(d?.origem).toLowerCase() === 'venda' && Number.isInteger(Number(d?.origem_id)) && Number(d?.origem_id) > 0 ? Number(d?.origem_id) : null;
  const baixas = listaDe(d?.baixas);
  // Escape belongs to the dialog on top (a sale, a settlement or a PDF over this one).
  const filho = venda !== null || baixa !== null || gerando;

  const pdfDoExtrato = async () => {
    setGerando(true);
    try {
      await mostrarPdf(await tituloServidor.extratoPdf(id), k('extrato.tituloPdf', { id }));
    } catch (e) {
      void logUi.general('titulo.extratoPdf', e);
      aviso.erro(mensagemDeErro(e, k('extrato.pdfErro')));
    } finally {
      setGerando(false);
    }
  };
  const pdfDoBoleto = async (url: string) => {
    setGerando(true);
    try {
      const a = await baixarArquivo(url);
      await mostrarPdf(a.bytes, k('boleto.titulo'));
    } catch (e) {
      void logUi.general('titulo.boleto', e);
      aviso.erro(k('boleto.erro'));
    } finally {
      setGerando(false);
    }
  };

  return (
    <Modal
      opened
      onClose={onFechar}
      closeOnEscape={!filho}
      size="90%"
      centered
      zIndex={310}
      title={
        <Group gap="sm">
          <Text fw={700} data-testid="detalhe-titulo-cabecalho">
            {k('detalhe')} {k('numero', { id })}
          </Text>
          {extrato && (
            <Badge color={COR[estado]} data-testid="titulo-estado">
              {k(`estado.${estado}`)}
            </Badge>
          )}
          {prazo && (
            <Text size="sm" c={prazo.chave === 'vencidoHa' ? 'red' : 'dimmed'} data-testid="titulo-prazo">
              {prazo.chave === 'venceHoje' ? k('prazo.venceHoje') : k(`prazo.${prazo.chave}`, { count: prazo.dias })}
            </Text>
          )}
        </Group>
      }
    >
      <Stack data-testid="detalhe-titulo">
        {erro && <Alert color="red">{erro}</Alert>}
        {!d && !erro && <Loader size="sm" />}
        {d && (
          <Tabs value={aba} onChange={(v) => v && setAba(v)}>
            <Tabs.List>
              {['dados', 'extrato', 'anexos', 'baixas'].map((a, i) => (
                <Tabs.Tab key={a} value={a} data-testid={`titulo-aba-${a}`} data-autofocus={i === 0 ? true : undefined} ref={i === 0 ? primeiraAba : undefined}>
                  {k(`abas.${a}`)}
                </Tabs.Tab>
              ))}
            </Tabs.List>

            <Tabs.Panel value="dados" pt="md">
              <Stack>
                <SimpleGrid cols={3}>
                  <Campo rotulo={k('dados.pessoa')} valor={[txt(d.n_pessoa), txt(d.cpf_cnpj) && formatarCpfCnpj(txt(d.cpf_cnpj))].filter(Boolean).join(' · ')} testid="titulo-pessoa" />
                  <Campo rotulo={k('dados.documento')} valor={txt(d.documento)} />
                  <Campo rotulo={k('dados.parcela')} valor={txt(d.parcela) && txt(d.parcela_de) ? `${txt(d.parcela)}/${txt(d.parcela_de)}` : txt(d.parcela)} />
                  <Campo rotulo={k('dados.valorOriginal')} valor={dinheiro(txt(d.valor_original) || d.valor)} testid="titulo-valor-original" />
                  <Campo rotulo={k('dados.vencimento')} valor={data(d.vencimento)} />
                  <Campo rotulo={k('dados.planoContas')} valor={txt(d.plano_contas) || k('dados.semPlano')} />
                </SimpleGrid>
                <Group gap="sm">
                  <Campo rotulo={k('dados.origem')} valor={origemVenda ? k('dados.origemVenda', { id: origemVenda }) : k('dados.semOrigem')} />
                  {origemVenda && (
                    <Button size="xs" variant="light" onClick={() => setVenda(origemVenda)} data-testid="titulo-ver-venda">
                      {k('dados.verVenda')}
                    </Button>
                  )}
                </Group>
                <Group gap="sm" align="flex-end">
                  <Campo rotulo={k('dados.observacao')} valor={txt(d.obs) || k('dados.semObservacao')} testid="titulo-obs" />
                  {txt(d.obs) && (
                    <Button size="xs" variant="subtle" onClick={() => void copiar(txt(d.obs), k('dados.copiado'), k('dados.naoCopiado'))}>
                      {k('dados.copiar')}
                    </Button>
                  )}
                </Group>
                {boleto && (
                  <Stack gap="xs" data-testid="titulo-boleto">
                    <Divider label={k('boleto.titulo')} labelPosition="left" />
                    <Group gap="sm">
                      <Badge color={boleto.registrado === true ? 'green' : 'gray'}>{boleto.registrado === true ? k('boleto.registrado') : k('boleto.naoRegistrado')}</Badge>
                      <Campo rotulo={k('boleto.nossoNumero')} valor={txt(boleto.nosso_numero)} />
                    </Group>
                    <Group gap="sm" align="flex-end">
                      <Campo rotulo={k('boleto.linhaDigitavel')} valor={txt(boleto.linha_digitavel)} />
                      {txt(boleto.linha_digitavel) && (
                        <Button size="xs" variant="subtle" onClick={() => void copiar(txt(boleto.linha_digitavel), k('dados.copiado'), k('dados.naoCopiado'))}>
                          {k('dados.copiar')}
                        </Button>
                      )}
                    </Group>
                    {txt(boleto.url) && (
                      <Group gap="sm">
                        <Button size="xs" variant="light" onClick={() => void abrirLinkExterno(txt(boleto.url)).catch(() => aviso.erro(k('boleto.erro')))}>
                          {k('boleto.ver')}
                        </Button>
                        <Button size="xs" variant="light" onClick={() => void pdfDoBoleto(txt(boleto.url))}>
                          {k('boleto.pdf')}
                        </Button>
                      </Group>
                    )}
                  </Stack>
                )}
              </Stack>
            </Tabs.Panel>

            <Tabs.Panel value="extrato" pt="md">
              <Stack>
                {ext.temEstornadas && <Switch label={k('extrato.verEstornadas')} checked={verEstornadas} onChange={(e) => setVerEstornadas(e.currentTarget.checked)} data-testid="ver-estornadas" />}
                {ext.linhas.length === 0 ? (
                  <Text c="dimmed">{k('extrato.semMovimentos')}</Text>
                ) : (
                  <Table data-testid="titulo-extrato">
                    <Table.Thead>
                      <Table.Tr>
                        {['data', 'saldoAnterior', 'encargos', 'desconto', 'pago', 'saldo', 'conta', 'obs'].map((c) => (
                          <Table.Th key={c}>{k(`extrato.${c}`)}</Table.Th>
                        ))}
                      </Table.Tr>
                    </Table.Thead>
                    <Table.Tbody>
                      {ext.linhas.map((l, i) => (
                        <Table.Tr key={i} data-testid="movimento" data-estornada={l.estornada ? 'true' : undefined} style={l.estornada ? { textDecoration: 'line-through', opacity: 0.7 } : undefined}>
                          <Table.Td>
                            {data(l.movimento.data_quitacao)}{' '}
                            {l.estornada && (
                              <Badge color="red" size="xs" style={{ textDecoration: 'none' }}>
                                {k('extrato.estornada')}
                              </Badge>
                            )}
                          </Table.Td>
                          <Table.Td>{formatarTotal(l.saldoAnterior.toFixed(2))}</Table.Td>
                          <Table.Td>{formatarTotal(l.encargos.toFixed(2))}</Table.Td>
                          <Table.Td>{dinheiro((l.movimento as Obj).valor_desconto)}</Table.Td>
                          <Table.Td>{dinheiro((l.movimento as Obj).valor_pago)}</Table.Td>
                          <Table.Td>{formatarTotal(l.saldo.toFixed(2))}</Table.Td>
                          <Table.Td>{txt((l.movimento as Obj).n_conta)}</Table.Td>
                          <Table.Td>{[txt((l.movimento as Obj).obs), txt((l.movimento as Obj).detalhes)].filter(Boolean).join(' — ')}</Table.Td>
                        </Table.Tr>
                      ))}
                    </Table.Tbody>
                  </Table>
                )}
                <Group gap="xl">
                  <Campo rotulo={k('extrato.totalPago')} valor={formatarTotal(ext.totalPago.toFixed(2))} testid="extrato-total-pago" />
                  <Campo rotulo={k('extrato.saldoDevedor')} valor={formatarTotal(ext.saldoDevedor.toFixed(2))} testid="extrato-saldo-devedor" />
                </Group>
                <Text size="xs" c="dimmed">
                  {k('extrato.notaEncargos')}
                </Text>
                {avisarEncargosFuturos(ti.valor, txt(ti.vencimento) || txt(d.vencimento), correcao, hoje) && (
                  <Text size="xs" c="orange" data-testid="extrato-aviso-saldo">
                    {k('extrato.notaSaldo')}
                  </Text>
                )}
                <Group>
                  <Button variant="light" loading={gerando} onClick={() => void pdfDoExtrato()} data-testid="extrato-pdf">
                    {k('extrato.pdf')}
                  </Button>
                </Group>
              </Stack>
            </Tabs.Panel>

            <Tabs.Panel value="anexos" pt="md">
              <ListaDeAnexos anexos={listaDe(d.anexos)} vazio={k('anexos.nenhum')} />
            </Tabs.Panel>

            <Tabs.Panel value="baixas" pt="md">
              {baixas.length === 0 ? (
                <Text c="dimmed">{k('baixas.nenhuma')}</Text>
              ) : (
                <Table data-testid="titulo-baixas">
                  <Table.Thead>
                    <Table.Tr>
                      {['baixa', 'data', 'valorPago', 'situacao'].map((c) => (
                        <Table.Th key={c}>{k(`baixas.${c}`)}</Table.Th>
                      ))}
                      <Table.Th />
                    </Table.Tr>
                  </Table.Thead>
                  <Table.Tbody>
                    {baixas.map((b, i) => (
                      <Table.Tr key={txt(b.id) || i} data-testid="baixa">
                        <Table.Td>#{txt(b.id)}</Table.Td>
                        <Table.Td>{data(b.data_quitacao)}</Table.Td>
                        <Table.Td>{dinheiro(b.valor_pago)}</Table.Td>
                        <Table.Td>
                          <Badge color={b.ativa === false ? 'red' : 'green'}>{b.ativa === false ? t('titulo.baixa.estornada') : t('titulo.baixa.ativa')}</Badge>
                        </Table.Td>
                        <Table.Td>
                          <Button size="xs" variant="light" onClick={() => setBaixa(Number(b.id))} data-testid="visualizar-baixa">
                            {k('baixas.visualizar')}
                          </Button>
                        </Table.Td>
                      </Table.Tr>
                    ))}
                  </Table.Tbody>
                </Table>
              )}
            </Tabs.Panel>
          </Tabs>
        )}
      </Stack>
      {venda !== null && <VisualizarVenda id={venda} onFechar={() => setVenda(null)} onVerVenda={(v) => setVenda(v)} />}
      {baixa !== null && <DetalheBaixa id={baixa} conta={conta} onFechar={() => setBaixa(null)} />}
    </Modal>
  );
}
