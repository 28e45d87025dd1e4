// The purchase-history dialogs of the sale screen, mounted once at the root and opened
// from anywhere through `historico`: who bought a product (Ctrl+F8), the customer's
// documents (F8) with conversion and copy, and the sale view.
import { useEffect, useRef, useState } from 'react';
import { Alert, Badge, Button, Group, Loader, Modal, ScrollArea, SegmentedControl, Stack, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { bancoLocal, lerOuVazio } from '../../data';
import { ErroDeVenda, MODELO_DAV, MODELO_ORCAMENTO } from '../../domain/venda';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../domain/numeros';
import { aviso } from '../../shell/avisos';
import { DateRangeFilter, type Periodo } from '../../shell/campos/DateRangeFilter';
import { isoLocal } from '../../shell/campos/datas';
import { AbaHistorico } from '../../customers/pessoas/abasHistorico';
import { useConfigMoeda } from '../../shell/campos/configMoeda';
import { confirmar } from '../../shell/confirmacao';
import { criarLoja, useLoja } from '../../shell/loja';
import { logUi, mensagemDeErro } from '../../shell/log';
import { escanear } from '../produtos/servico';
import { buscarClientes } from '../venda/consultas';
import { DialogoEscolha, textoDoErro } from '../venda/dialogos';
import { vendaService } from '../venda/servico';
import { conversao, type ResultadoDaCopia } from './conversao';
import { corpoDaConsulta, precisaConsultar, type ConsultaDoItem, type ItemRecusado } from './regras';
import { documentosDoCliente, historicoDoItem, type DocumentoDoCliente, type LinhaDoHistoricoDoItem } from './servidor';
import { dataHora, VisualizarVenda } from './VisualizarVenda';

type Cliente = { id: number; nome: string };
type PedidoItem = { produto: { id: number; descricao: string } | null; cliente: Cliente | null; tabelaId: number };
type Copia = { doc: DocumentoDoCliente; cliente: Cliente | null; modelos: number[] };
type Estado = {
  item?: PedidoItem;
  cliente?: Cliente;
  escolherCliente?: boolean;
  copia?: Copia;
  naoEntraram?: { titulo: string; itens: ItemRecusado[] };
  /** Sale views open, the last on top. */
  vistas: number[];
};
const loja = criarLoja<Estado>({ vistas: [] });
const mudar = (f: (s: Estado) => Estado) => loja.definir(f);

/** How the history is opened from the sale screen. */
export const historico = {
  /** Ctrl+F8: the product of the selected line, else a typed code. */
  doItem(p: PedidoItem): void {
    mudar((s) => ({ ...s, item: p }));
  },
  /** F8: the sale's customer, else the operator picks one. */
  doCliente(cliente: Cliente | null): void {
    mudar((s) => (cliente ? { ...s, cliente } : { ...s, escolherCliente: true }));
  },
  verVenda(id: number): void {
    mudar((s) => ({ ...s, vistas: [...s.vistas, id] }));
  },
};

type T = (k: string, o?: Record<string, unknown>) => string;

// --- item history ----------------------------------------------------------------------

function HistoricoDoItem({ p }: { p: PedidoItem }) {
  const { t } = useTranslation();
  const moeda = useConfigMoeda();
  const [produto, setProduto] = useState(p.produto);
  const [codigo, setCodigo] = useState('');
  const [erroCodigo, setErroCodigo] = useState<string | null>(null);
  const [doCliente, setDoCliente] = useState(!!p.cliente);
  const [periodo, setPeriodo] = useState<Periodo | null>(null);
  const [linhas, setLinhas] = useState<LinhaDoHistoricoDoItem[] | null>(null);
  const [carregando, setCarregando] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const ultima = useRef<ConsultaDoItem | null>(null);
  const geracao = useRef(0);

  const consulta: ConsultaDoItem | null =
    produto && periodo
      ? {
          produtoId: produto.id,
          clienteId: doCliente && p.cliente ? p.cliente.id : null,
          inicio: periodo.dataInicio ? isoLocal(periodo.dataInicio) : null,
          fim: periodo.dataFinal ? isoLocal(periodo.dataFinal) : null,
        }
      : null;
  const chave = consulta ? JSON.stringify(consulta) : '';

  useEffect(() => {
    if (!consulta || !precisaConsultar(ultima.current, consulta)) return;
    ultima.current = consulta;
    const minha = ++geracao.current;
    setCarregando(true);
    setErro(null);
    historicoDoItem(corpoDaConsulta(consulta))
      .then((l) => minha === geracao.current && setLinhas(l))
      .catch((e) => {
        void logUi.general('useHistoricoDoItem', e);
        if (minha === geracao.current) {
          setLinhas(null);
          setErro(mensagemDeErro(e));
        }
      })
      .finally(() => minha === geracao.current && setCarregando(false));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [chave]);

  const buscar = async () => {
    setErroCodigo(null);
    try {
      const { resultado } = await escanear(codigo, p.tabelaId);
      if (resultado.tipo === 'um') setProduto({ id: resultado.produto.produto_id, descricao: resultado.produto.descricao });
      else if (resultado.tipo === 'varios') setProduto({ id: resultado.produtos[0].produto_id, descricao: resultado.produtos[0].descricao });
      else throw resultado.erro;
    } catch (e) {
      setErroCodigo(textoDoErro(e, t, t('historico.item.erro')));
    }
  };

  const fechar = () => mudar((s) => ({ ...s, item: undefined }));
  const coberto = useLoja(loja).vistas.length > 0;
  return (
    <Modal opened onClose={fechar} closeOnEscape={!coberto} size="90%" centered zIndex={300} title={<Text fw={700}>{t('historico.item.titulo')}</Text>}>
      <Stack data-testid="historico-item">
        {produto ? (
          <Text fw={600} data-testid="historico-item-produto">
            {produto.id} · {produto.descricao}
          </Text>
        ) : (
          <TextInput
            label={t('historico.item.codigo')}
            value={codigo}
            onChange={(e) => setCodigo(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                void buscar();
              }
            }}
            error={erroCodigo}
            data-autofocus
            data-testid="historico-item-codigo"
          />
        )}
        <Group justify="space-between" align="flex-end">
          {p.cliente ? (
            <SegmentedControl
              value={doCliente ? 'cliente' : 'todos'}
              onChange={(v) => setDoCliente(v === 'cliente')}
              data={[
                { value: 'cliente', label: t('historico.item.clienteDaVenda', { nome: p.cliente.nome }) },
                { value: 'todos', label: t('historico.item.todos') },
              ]}
              data-testid="historico-item-segmento"
            />
          ) : (
            <span />
          )}
          <DateRangeFilter label={t('historico.item.periodo')} presetInicial="ultimos_3_meses" onChange={setPeriodo} data-testid="historico-item-periodo" />
        </Group>
        {erro && (
          <Alert color="red" data-testid="historico-item-erro">
            {erro}
          </Alert>
        )}
        {carregando && <Loader size="sm" />}
        {linhas && !carregando && (
          <>
            <ScrollArea h="55vh">
              <Table striped data-testid="historico-item-linhas">
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>{t('historico.item.colunas.emissao')}</Table.Th>
                    <Table.Th>{t('historico.item.colunas.documento')}</Table.Th>
                    <Table.Th>{t('historico.item.colunas.cliente')}</Table.Th>
                    <Table.Th ta="right">{t('historico.item.colunas.quantidade')}</Table.Th>
                    <Table.Th ta="right">{t('historico.item.colunas.unitario')}</Table.Th>
                    <Table.Th ta="right">{t('historico.item.colunas.total')}</Table.Th>
                    <Table.Th>{t('historico.item.colunas.loja')}</Table.Th>
                    <Table.Th>{t('historico.item.colunas.vendedor')}</Table.Th>
                    <Table.Th />
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {linhas.map((l, n) => (
                    <Table.Tr key={`${l.vendaId}-${n}`} data-testid="historico-item-linha">
                      <Table.Td>{dataHora(l.emissao)}</Table.Td>
                      <Table.Td>{l.documento}</Table.Td>
                      <Table.Td>{l.cliente}</Table.Td>
                      <Table.Td ta="right">{formatarQuantidade(l.quantidade)}</Table.Td>
                      <Table.Td ta="right">{formatarUnitario(l.unitario, moeda)}</Table.Td>
                      <Table.Td ta="right">{formatarTotal(l.total, moeda)}</Table.Td>
                      <Table.Td>{l.loja}</Table.Td>
                      <Table.Td>{l.vendedor}</Table.Td>
                      <Table.Td>
                        <Button size="compact-xs" variant="subtle" onClick={() => historico.verVenda(l.vendaId)} data-testid="historico-ver-venda">
                          {t('historico.item.verVenda')}
                        </Button>
                      </Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
              {linhas.length === 0 && (
                <Text c="dimmed" data-testid="historico-item-vazio">
                  {doCliente && p.cliente ? t('historico.item.vazioCliente') : t('historico.item.vazioTodos')}
                </Text>
              )}
            </ScrollArea>
            <Text size="sm" c="dimmed" data-testid="historico-item-contagem">
              {t('historico.item.vendas', { vendas: new Set(linhas.map((l) => l.vendaId)).size })}
            </Text>
          </>
        )}
      </Stack>
    </Modal>
  );
}

// --- customer history ------------------------------------------------------------------

const ehOrcamento = (d: DocumentoDoCliente) => d.modeloId === MODELO_ORCAMENTO;

function situacao(d: DocumentoDoCliente, t: T): string {
  if (ehOrcamento(d)) return t(`historico.cliente.situacao.${d.statusOrcamento === 'ganho' ? 'ganho' : d.statusOrcamento === 'cancelado' ? 'cancelado' : 'aberto'}`);
  return d.status === 'inutilizada' || d.status.startsWith('cancel') ? t('historico.cliente.situacao.cancelado') : t('historico.cliente.situacao.venda');
}

function mostrarNaoEntraram(r: ResultadoDaCopia, titulo: string) {
  if (r.naoEntraram.length) mudar((s) => ({ ...s, naoEntraram: { titulo, itens: r.naoEntraram } }));
}

async function nomeDoCliente(id: number): Promise<string> {
  const r = await lerOuVazio(() => bancoLocal.select<{ nome: string }>('SELECT "nome" FROM "pessoas" WHERE "id" = $1', [id]), []);
  return r[0]?.nome ?? `#${id}`;
}

function HistoricoDoCliente({ cliente }: { cliente: Cliente }) {
  const { t } = useTranslation();
  const moeda = useConfigMoeda();
  const [docs, setDocs] = useState<DocumentoDoCliente[] | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  useEffect(() => {
    let vivo = true;
    documentosDoCliente(cliente.id).then(
      (d) => vivo && setDocs(d),
      (e) => {
        void logUi.general('historicoDoCliente', e);
        if (vivo) setErro(mensagemDeErro(e));
      },
    );
    return () => {
      vivo = false;
    };
  }, [cliente.id]);

  const fechar = () => mudar((s) => ({ ...s, cliente: undefined }));
  // Escape closes only the dialog on top (a sale view or the copy over this list)
  const st = useLoja(loja);
  const [cobertoNasAbas, setCobertoNasAbas] = useState(false);
  const coberto = st.vistas.length > 0 || !!st.copia || cobertoNasAbas;
  const motivo = (e: unknown) => textoDoErro(e, t, t('venda.erros.alterar'));

  const converter = async (d: DocumentoDoCliente) => {
    if (!(await confirmar({ titulo: t('historico.cliente.titulo'), descricao: t('historico.conversao.pergunta', { numero: d.documento }) }))) return;
    const venceu = conversao.venceu(d.validade);
    if (venceu) aviso.atencao(t('historico.conversao.vencido', { data: venceu }));
    setOcupado(true);
    try {
      const r = await conversao.converter(d.id, motivo);
      fechar();
      aviso.sucesso(t('historico.conversao.convertido'));
      if (r.mudaram > 0) aviso.atencao(t('historico.conversao.mudaram', { count: r.mudaram }));
      mostrarNaoEntraram(r, t('historico.conversao.naoEntraram'));
    } catch (e) {
      if (!(e instanceof ErroDeVenda)) void logUi.general('historico.conversao', e);
      aviso.erro(motivo(e));
    } finally {
      setOcupado(false);
    }
  };

  const copiar = async (d: DocumentoDoCliente) => {
    const modelos = await vendaService.modelos().catch(() => [MODELO_DAV]);
    mudar((s) => ({ ...s, copia: { doc: d, cliente, modelos } }));
  };

  return (
    <Modal
      opened
      onClose={fechar}
      closeOnEscape={!coberto}
      size="90%"
      centered
      zIndex={300}
      title={
        <Text fw={700}>
          {t('historico.cliente.titulo')} · {cliente.nome}
        </Text>
      }
     
    >
      <Stack data-testid="historico-cliente">
        {erro && <Alert color="red">{erro}</Alert>}
        {!docs && !erro && <Loader size="sm" />}
        {/* The documents are the sales tab; the other tabs are the customer form's history. */}
        <AbaHistorico
          id={cliente.id}
          aoCobrir={setCobertoNasAbas}
          vendas={
            docs && (
              <ScrollArea h="60vh">
                <Table striped data-testid="historico-cliente-documentos">
                  <Table.Thead>
                    <Table.Tr>
                      <Table.Th>{t('historico.cliente.colunas.emissao')}</Table.Th>
                      <Table.Th>{t('historico.cliente.colunas.documento')}</Table.Th>
                      <Table.Th>{t('historico.cliente.colunas.situacao')}</Table.Th>
                      <Table.Th ta="right">{t('historico.cliente.colunas.total')}</Table.Th>
                      <Table.Th>{t('historico.cliente.colunas.vendedor')}</Table.Th>
                      <Table.Th>{t('historico.cliente.colunas.loja')}</Table.Th>
                      <Table.Th />
                    </Table.Tr>
                  </Table.Thead>
                  <Table.Tbody>
                    {docs.map((d) => (
                      <Table.Tr key={d.id} data-testid="historico-documento" data-id={d.id} data-modelo={d.modelo} data-situacao={d.statusOrcamento ?? d.status}>
                        <Table.Td>{dataHora(d.emissao)}</Table.Td>
                        <Table.Td>
                          {d.modelo} {d.documento}
                        </Table.Td>
                        <Table.Td>
                          <Badge size="sm" variant="light">
                            {situacao(d, t)}
                          </Badge>
                        </Table.Td>
                        <Table.Td ta="right">{formatarTotal(d.total, moeda)}</Table.Td>
                        <Table.Td>{d.vendedor}</Table.Td>
                        <Table.Td>{d.loja}</Table.Td>
                        <Table.Td>
                          <Group gap={4} wrap="nowrap" justify="flex-end">
                            <Button size="compact-xs" variant="subtle" onClick={() => historico.verVenda(d.id)} data-testid="documento-ver">
                              {t('historico.item.verVenda')}
                            </Button>
                            <Button size="compact-xs" variant="subtle" disabled={ocupado} onClick={() => void copiar(d)} data-testid="documento-copiar">
                              {t('historico.cliente.copiar')}
                            </Button>
                            {ehOrcamento(d) && (
                              <Button size="compact-xs" variant="light" disabled={ocupado} onClick={() => void converter(d)} data-testid="documento-converter">
                                {t('historico.cliente.converter')}
                              </Button>
                            )}
                          </Group>
                        </Table.Td>
                      </Table.Tr>
                    ))}
                  </Table.Tbody>
                </Table>
                {docs.length === 0 && <Text c="dimmed">{t('historico.cliente.vazio')}</Text>}
              </ScrollArea>
            )
          }
        />
      </Stack>
    </Modal>
  );
}

// --- copy --------------------------------------------------------------------------------

function DialogoCopia({ c }: { c: Copia }) {
  const { t } = useTranslation();
  const [modelo, setModelo] = useState(String(ehOrcamento(c.doc) && c.modelos.includes(MODELO_ORCAMENTO) ? MODELO_ORCAMENTO : MODELO_DAV));
  const [cliente, setCliente] = useState<Cliente | null>(c.cliente);
  const [escolhendo, setEscolhendo] = useState(false);
  const [ocupado, setOcupado] = useState(false);
  const fechar = () => mudar((s) => ({ ...s, copia: undefined }));
  const motivo = (e: unknown) => textoDoErro(e, t, t('venda.erros.alterar'));
  const copiar = async () => {
    setOcupado(true);
    try {
      const r = await conversao.copiar(c.doc.id, { modelo: Number(modelo), clienteId: cliente?.id ?? null }, motivo);
      mudar((s) => ({ ...s, copia: undefined, cliente: undefined }));
      aviso.sucesso(t('historico.copia.copiado'));
      mostrarNaoEntraram(r, t('historico.copia.naoEntraram'));
    } catch (e) {
      if (!(e instanceof ErroDeVenda)) void logUi.general('historico.copia', e);
      aviso.erro(motivo(e));
    } finally {
      setOcupado(false);
    }
  };
  return (
    <>
      <Modal opened onClose={fechar} centered zIndex={330} title={<Text fw={700}>{t('historico.copia.titulo', { numero: c.doc.documento })}</Text>}>
        <Stack data-testid="historico-copia">
          <Text size="sm">{t('historico.copia.descricao')}</Text>
          {c.modelos.length > 1 && (
            <SegmentedControl
              value={modelo}
              onChange={setModelo}
              data={[
                { value: String(MODELO_DAV), label: t('historico.copia.dav') },
                { value: String(MODELO_ORCAMENTO), label: t('historico.copia.orcamento') },
              ]}
            />
          )}
          <Group justify="space-between">
            <Stack gap={0}>
              <Text size="xs" c="dimmed">
                {t('historico.copia.cliente')}
              </Text>
              <Text size="sm" data-testid="copia-cliente">
                {cliente ? cliente.nome : t('historico.copia.semCliente')}
              </Text>
            </Stack>
            <Button size="xs" variant="default" onClick={() => setEscolhendo(true)}>
              {t('historico.copia.trocarCliente')}
            </Button>
          </Group>
          <Group justify="flex-end">
            <Button variant="default" onClick={fechar}>
              {t('historico.copia.cancelar')}
            </Button>
            <Button onClick={() => void copiar()} loading={ocupado} data-testid="copia-confirmar">
              {t('historico.copia.confirmar')}
            </Button>
          </Group>
        </Stack>
      </Modal>
      {escolhendo && (
        <DialogoEscolha
          pedido={{ titulo: t('historico.copia.cliente'), buscar: buscarClientes, vazio: t('historico.copia.semCliente') }}
          onFim={(r) => {
            setEscolhendo(false);
            if (!r) return;
            if (r.id === null) setCliente(null);
            else void nomeDoCliente(r.id).then((nome) => setCliente({ id: r.id!, nome }));
          }}
        />
      )}
    </>
  );
}

function NaoEntraram({ titulo, itens }: { titulo: string; itens: ItemRecusado[] }) {
  const { t } = useTranslation();
  const fechar = () => mudar((s) => ({ ...s, naoEntraram: undefined }));
  return (
    <Modal opened onClose={fechar} centered zIndex={340} title={<Text fw={700}>{titulo}</Text>}>
      <Stack data-testid="historico-nao-entraram" gap={4}>
        {itens.map((i, n) => (
          <Text key={n} size="sm">
            {i.descricao} — {i.texto ?? t(i.chave ?? '')}
          </Text>
        ))}
        <Group justify="flex-end" mt="sm">
          <Button onClick={fechar}>{t('historico.fechar')}</Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** Mounted once at the root. */
export function HostHistorico() {
  const { t } = useTranslation();
  const s = useLoja(loja);
  return (
    <>
      {s.item && <HistoricoDoItem key={`${s.item.produto?.id ?? 'codigo'}`} p={s.item} />}
      {s.escolherCliente && (
        <DialogoEscolha
          pedido={{ titulo: t('historico.cliente.titulo'), descricao: t('historico.cliente.escolha'), buscar: buscarClientes }}
          onFim={(r) => {
            mudar((x) => ({ ...x, escolherCliente: false }));
            if (!r || r.id === null) return;
            const id = r.id;
            void nomeDoCliente(id).then((nome) => historico.doCliente({ id, nome }));
          }}
        />
      )}
      {s.cliente && <HistoricoDoCliente key={s.cliente.id} cliente={s.cliente} />}
      {s.copia && <DialogoCopia c={s.copia} />}
      {s.naoEntraram && <NaoEntraram titulo={s.naoEntraram.titulo} itens={s.naoEntraram.itens} />}
      {s.vistas.map((id, n) => (
        <VisualizarVenda
          key={`${id}-${n}`}
          id={id}
          noTopo={n === s.vistas.length - 1}
          onFechar={() => mudar((x) => ({ ...x, vistas: x.vistas.filter((_, i) => i !== n) }))}
          onVerVenda={(outra) => historico.verVenda(outra)}
        />
      ))}
    </>
  );
}
