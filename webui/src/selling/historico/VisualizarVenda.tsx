// The sale view: the server's printable data of a sale or quote in sections, with a side
// index that follows the scroll, and its PDFs (A4 and receipt) in the document viewer.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Alert, Badge, Box, Button, Group, Loader, Modal, NavLink, ScrollArea, SimpleGrid, Stack, Table, Text, Title } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { dec } from '../../domain/decimais';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../domain/numeros';
import { MODELO_DAV } from '../../domain/venda';
import { useConfigMoeda } from '../../shell/campos/configMoeda';
import { logUi, mensagemDeErro } from '../../shell/log';
import { impressao, mostrarPdf } from '../recibos';
import { dadosImpressosDaVenda, pdfDaVenda } from './servidor';

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const arr = (v: unknown): Obj[] => (Array.isArray(v) ? v.map(obj) : []);
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());

/** "2026-03-10 14:05:00" or ISO → "10/03/2026 14:05"; a date alone → "10/03/2026". */
export function dataHora(v: unknown): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}))?/.exec(txt(v));
  if (!m) return txt(v);
  return `${m[3]}/${m[2]}/${m[1]}${m[4] ? ` ${m[4]}:${m[5]}` : ''}`;
}

/** The sold state of a quote line. */
export function estadoVendido(quantidade: string, vendida: string | undefined): { chave: string; valores?: Record<string, string> } | null {
  if (vendida === undefined) return null;
  const v = dec(vendida);
  if (!v.gt(0)) return { chave: 'saleView.itens.naoVendido' };
  if (v.gte(dec(quantidade))) return { chave: 'saleView.itens.vendido' };
  return { chave: 'saleView.itens.vendidoParcial', valores: { vendida: formatarQuantidade(vendida), orcada: formatarQuantidade(quantidade) } };
}

function Campo({ rotulo, valor }: { rotulo: string; valor: ReactNode }) {
  return (
    <Stack gap={0}>
      <Text size="xs" c="dimmed">
        {rotulo}
      </Text>
      {/* amounts never break between the symbol and the digits */}
      <Text size="sm" style={{ whiteSpace: typeof valor === 'string' && valor.length <= 24 ? 'nowrap' : undefined }}>
        {valor === '' || valor === null || valor === undefined ? '—' : valor}
      </Text>
    </Stack>
  );
}

export function VisualizarVenda({ id, onFechar, onVerVenda, noTopo = true }: { id: number; onFechar: () => void; onVerVenda: (id: number) => void; noTopo?: boolean }) {
  const { t } = useTranslation();
  const moedaEmpresa = useConfigMoeda();
  const [d, setD] = useState<Obj | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ativa, setAtiva] = useState('cliente');
  const [gerando, setGerando] = useState<string | null>(null);
  const viewport = useRef<HTMLDivElement>(null);
  const secoes = useRef<Record<string, HTMLDivElement | null>>({});

  useEffect(() => {
    let vivo = true;
    dadosImpressosDaVenda(id).then(
      (x) => vivo && setD(x),
      (e) => {
        void logUi.general('saleView', e);
        if (vivo) setErro(mensagemDeErro(e, t('saleView.erro')));
      },
    );
    return () => {
      vivo = false;
    };
  }, [id, t]);

  const orcamento = !!d?.orcamento;
  const moedaOp = obj(d?.moeda);
  const simbolo = txt(moedaOp.simbolo);
  const moeda = simbolo ? { ...moedaEmpresa, simbolo } : moedaEmpresa;
  const total = (v: unknown) => formatarTotal(txt(v) || '0', moeda);
  const itens = arr(d?.itens);
  const pagamentos = arr(d?.pagamentos);
  const parcelas = arr(d?.parcelas);
  const entrega = obj(d?.entrega);
  const totais = obj(d?.totais);
  const cliente = obj(d?.cliente);
  const geradas = arr(d?.vendas_geradas);
  const lista = [
    { id: 'cliente', rotulo: t('saleView.secoes.cliente') },
    { id: 'itens', rotulo: t('saleView.secoes.itens') },
    ...(pagamentos.length || parcelas.length ? [{ id: 'pagamento', rotulo: t('saleView.secoes.pagamento') }] : []),
    { id: 'entrega', rotulo: t('saleView.secoes.entrega') },
    { id: 'totais', rotulo: t('saleView.secoes.totais') },
    ...(txt(d?.dados_adicionais) ? [{ id: 'adicionais', rotulo: t('saleView.secoes.adicionais') }] : []),
  ];

  const aoRolar = () => {
    const topo = viewport.current?.getBoundingClientRect().top ?? 0;
    let atual = lista[0].id;
    for (const s of lista) {
      const el = secoes.current[s.id];
      if (el && el.getBoundingClientRect().top - topo <= 24) atual = s.id;
    }
    setAtiva(atual);
  };
  const irPara = (s: string) => secoes.current[s]?.scrollIntoView({ behavior: 'smooth', block: 'start' });

  const pdf = async (tipo: 'pdf' | 'cupom') => {
    if (!d) return;
    setGerando(tipo);
    try {
      const modelo = Number(d.modelo_documento_id) === MODELO_DAV ? 'dav' : 'danfe';
      const bytes = await pdfDaVenda(id, tipo, modelo);
      setGerando(null);
      const titulo = `${tipo === 'pdf' ? t('saleView.pdfA4') : t('saleView.pdfCupom')} — #${id}`;
      if (await mostrarPdf(bytes, titulo)) {
        const r = await impressao.imprimirPdf(bytes, impressao.config().impressoraA4, `venda ${id}`);
        if (!r.ok) setErro(r.mensagem);
      }
    } catch (e) {
      void logUi.general('saleView.pdf', e);
      setErro(mensagemDeErro(e, t('saleView.erro')));
    } finally {
      setGerando(null);
    }
  };

  const secao = (sid: string, filhos: ReactNode) =>
    lista.some((s) => s.id === sid) ? (
      <Box
        ref={(el: HTMLDivElement | null) => {
          secoes.current[sid] = el;
        }}
        data-testid={`venda-secao-${sid}`}
        mb="lg"
      >
        <Title order={5} mb="xs">
          {lista.find((s) => s.id === sid)!.rotulo}
        </Title>
        {filhos}
      </Box>
    ) : null;

  return (
    <Modal
      opened
      onClose={onFechar}
      closeOnEscape={noTopo}
      size="90%"
      centered
      zIndex={320}
      title={
        <Text fw={700} data-testid="visualizar-venda-titulo">
          {(orcamento ? t('saleView.tituloOrcamento') : t('saleView.titulo')) + t('saleView.numero', { id })}
        </Text>
      }
    >
      <Box data-testid="visualizar-venda">
      {erro && (
        <Alert color="red" mb="sm" data-testid="visualizar-venda-erro">
          {erro}
        </Alert>
      )}
      {!d && !erro && <Loader />}
      {d && (
        <Group align="flex-start" wrap="nowrap">
          <Stack w={200} gap={2}>
            {lista.map((s) => (
              <NavLink key={s.id} label={s.rotulo} active={ativa === s.id} onClick={() => irPara(s.id)} />
            ))}
            <Button mt="md" variant="light" loading={gerando === 'pdf'} onClick={() => void pdf('pdf')} data-testid="venda-pdf-a4">
              {t('saleView.pdfA4')}
            </Button>
            <Button variant="light" loading={gerando === 'cupom'} onClick={() => void pdf('cupom')} data-testid="venda-pdf-cupom">
              {t('saleView.pdfCupom')}
            </Button>
            {simbolo && txt(moedaOp.cambio) && (
              <Text size="xs" c="dimmed" mt="sm">
                {t('saleView.moeda', { simbolo, cambio: formatarUnitario(txt(moedaOp.cambio), moedaEmpresa) })}
              </Text>
            )}
          </Stack>
          <ScrollArea h="70vh" style={{ flex: 1 }} viewportRef={viewport} onScrollPositionChange={aoRolar}>
            {secao(
              'cliente',
              <SimpleGrid cols={3}>
                <Campo rotulo={t('saleView.campos.documento')} valor={`${txt(d.modelo)} ${txt(d.documento)}`} />
                <Campo rotulo={t('saleView.campos.serie')} valor={txt(d.serie)} />
                <Campo rotulo={t('saleView.campos.entradaSaida')} valor={txt(d.entrada_saida) === 'E' ? t('saleView.campos.entrada') : t('saleView.campos.saida')} />
                <Campo rotulo={t('saleView.campos.status')} valor={txt(d.status)} />
                <Campo rotulo={t('saleView.campos.emissao')} valor={dataHora(d.data_emissao)} />
                <Campo rotulo={t('saleView.campos.cliente')} valor={txt(cliente.nome)} />
                <Campo rotulo={t('saleView.campos.natureza')} valor={txt(d.natureza_operacao)} />
                <Campo rotulo={t('saleView.campos.vendedor')} valor={txt(d.vendedor)} />
                <Campo rotulo={orcamento ? t('saleView.campos.condicaoProposta') : t('saleView.campos.condicao')} valor={txt(d.condicao_pagamento)} />
                {orcamento && <Campo rotulo={t('saleView.campos.validoAte')} valor={dataHora(d.orcamento_validade)} />}
                <Campo rotulo={t('saleView.campos.modalidade')} valor={txt(d.modalidade)} />
                <Campo rotulo={t('saleView.campos.canal')} valor={txt(d.canal)} />
                <Campo rotulo={t('saleView.campos.tipo')} valor={txt(d.tipo)} />
                <Campo rotulo={t('saleView.campos.loja')} valor={txt(d.loja)} />
              </SimpleGrid>,
            )}
            {secao(
              'itens',
              <>
                <Table striped data-testid="venda-itens">
                  <Table.Thead>
                    <Table.Tr>
                      <Table.Th>{t('saleView.itens.cod')}</Table.Th>
                      <Table.Th>{t('saleView.itens.descricao')}</Table.Th>
                      <Table.Th>{t('saleView.itens.marca')}</Table.Th>
                      <Table.Th>{t('saleView.itens.un')}</Table.Th>
                      <Table.Th ta="right">{t('saleView.itens.qtd')}</Table.Th>
                      <Table.Th ta="right">{t('saleView.itens.unitario')}</Table.Th>
                      <Table.Th ta="right">{t('saleView.itens.desconto')}</Table.Th>
                      <Table.Th ta="right">{t('saleView.itens.subtotal')}</Table.Th>
                    </Table.Tr>
                  </Table.Thead>
                  <Table.Tbody>
                    {itens.map((i, n) => {
                      const estado = orcamento ? estadoVendido(txt(i.quantidade), i.quantidade_vendida === undefined ? undefined : txt(i.quantidade_vendida)) : null;
                      return (
                        <Table.Tr key={n} data-testid="venda-item">
                          <Table.Td>{txt(i.codigo)}</Table.Td>
                          <Table.Td>
                            {txt(i.descricao)}
                            {estado && (
                              <Badge ml="xs" size="xs" color={estado.chave.endsWith('naoVendido') ? 'gray' : 'green'}>
                                {t(estado.chave, estado.valores)}
                              </Badge>
                            )}
                          </Table.Td>
                          <Table.Td>{txt(i.marca)}</Table.Td>
                          <Table.Td>{txt(i.unidade)}</Table.Td>
                          <Table.Td ta="right">{formatarQuantidade(txt(i.quantidade) || '0')}</Table.Td>
                          <Table.Td ta="right" style={{ whiteSpace: 'nowrap' }}>{formatarUnitario(txt(i.valor_unitario) || '0', moeda)}</Table.Td>
                          <Table.Td ta="right" style={{ whiteSpace: 'nowrap' }}>{total(i.desconto)}</Table.Td>
                          <Table.Td ta="right" style={{ whiteSpace: 'nowrap' }}>{total(i.subtotal)}</Table.Td>
                        </Table.Tr>
                      );
                    })}
                  </Table.Tbody>
                </Table>
                {itens.length === 0 && (
                  <Text size="sm" c="dimmed">
                    {t('saleView.itens.vazio')}
                  </Text>
                )}
                {orcamento && geradas.length > 0 && (
                  <Stack gap={4} mt="sm">
                    <Text fw={600} size="sm">
                      {t('saleView.itens.vendasGeradas', { total: geradas.length })}
                    </Text>
                    {geradas.map((g) => (
                      <Group key={txt(g.id)} justify="space-between">
                        <Text size="sm">
                          {txt(g.modelo)} {txt(g.documento)} · {dataHora(g.data_emissao)} · {total(g.total)}
                        </Text>
                        <Button size="compact-xs" variant="subtle" onClick={() => onVerVenda(Number(g.id))}>
                          {t('saleView.itens.verVenda')}
                        </Button>
                      </Group>
                    ))}
                  </Stack>
                )}
              </>,
            )}
            {secao(
              'pagamento',
              <Stack>
                {pagamentos.length > 0 && (
                  <Table>
                    <Table.Thead>
                      <Table.Tr>
                        <Table.Th>{t('saleView.pagamento.forma')}</Table.Th>
                        <Table.Th ta="right">{t('saleView.pagamento.valor')}</Table.Th>
                      </Table.Tr>
                    </Table.Thead>
                    <Table.Tbody>
                      {pagamentos.map((p, n) => (
                        <Table.Tr key={n} data-testid="venda-pagamento">
                          <Table.Td>
                            {txt(p.forma)}
                            {txt(p.complemento) && (
                              <Text span size="xs" c="dimmed">
                                {' · '}
                                {txt(p.complemento)}
                              </Text>
                            )}
                          </Table.Td>
                          <Table.Td ta="right" style={{ whiteSpace: 'nowrap' }}>
                            {total(p.valor)}
                          </Table.Td>
                        </Table.Tr>
                      ))}
                    </Table.Tbody>
                  </Table>
                )}
                {parcelas.length > 0 && (
                  <Table>
                    <Table.Thead>
                      <Table.Tr>
                        <Table.Th>{t('saleView.pagamento.doc')}</Table.Th>
                        <Table.Th>{t('saleView.pagamento.vencimento')}</Table.Th>
                        <Table.Th ta="right">{t('saleView.pagamento.valor')}</Table.Th>
                      </Table.Tr>
                    </Table.Thead>
                    <Table.Tbody>
                      {parcelas.map((p, n) => (
                        <Table.Tr key={n}>
                          <Table.Td>{txt(p.doc)}</Table.Td>
                          <Table.Td>{dataHora(p.vencimento)}</Table.Td>
                          <Table.Td ta="right" style={{ whiteSpace: 'nowrap' }}>{total(p.valor)}</Table.Td>
                        </Table.Tr>
                      ))}
                    </Table.Tbody>
                  </Table>
                )}
              </Stack>,
            )}
            {secao(
              'entrega',
              <SimpleGrid cols={3}>
                <Campo rotulo={t('saleView.entrega.transportador')} valor={txt(entrega.transportador)} />
                <Campo rotulo={t('saleView.entrega.fretePorConta')} valor={txt(entrega.frete_por_conta)} />
                <Campo rotulo={t('saleView.entrega.pesoLiquido')} valor={txt(entrega.peso_liquido)} />
                <Campo rotulo={t('saleView.entrega.pesoBruto')} valor={txt(entrega.peso_bruto)} />
                <Campo rotulo={t('saleView.entrega.especie')} valor={txt(entrega.especie)} />
                <Campo rotulo={t('saleView.entrega.volume')} valor={txt(entrega.volume)} />
              </SimpleGrid>,
            )}
            {secao(
              'totais',
              <SimpleGrid cols={4}>
                {(
                  [
                    ['baseIcms', 'base_icms'],
                    ['totalIcms', 'total_icms'],
                    ['baseIcmsSt', 'base_icms_st'],
                    ['totalIcmsSt', 'total_icms_st'],
                    ['totalIpi', 'total_ipi'],
                    ['totalPis', 'total_pis'],
                    ['totalCofins', 'total_cofins'],
                    ['ibpt', 'imposto_aproximado'],
                    ['frete', 'frete'],
                    ['outras', 'outras_despesas'],
                    ['produtos', 'total_produtos'],
                    ['desconto', 'desconto'],
                  ] as const
                ).map(([k, c]) => (
                  <Campo key={k} rotulo={t(`saleView.totais.${k}`)} valor={total(totais[c])} />
                ))}
                <Campo rotulo={orcamento ? t('saleView.totais.totalOrcamento') : t('saleView.totais.totalNota')} valor={<b data-testid="venda-total">{total(totais.total_nota)}</b>} />
              </SimpleGrid>,
            )}
            {secao('adicionais', <Text size="sm" style={{ whiteSpace: 'pre-wrap' }}>{txt(d.dados_adicionais)}</Text>)}
          </ScrollArea>
        </Group>
      )}
      </Box>
    </Modal>
  );
}
