// "Consulta de preço": a product looked up without selling it — its price at every
// table with quantity tiers, stock and variations here, pictures, observation, the
// server's extras (pieces on conditionals, other stores) and the cost on release.
// Opened from a sale line it shows the line's price, uses the sale's currency and
// can reserve pieces at another store for that line.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Badge, Button, Card, Collapse, Group, Image, Loader, Modal, SimpleGrid, Stack, Table, Text, TextInput, Title } from '@mantine/core';
import { useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { AppScreen } from '../../shell/tela/AppScreen';
import { aviso } from '../../shell/avisos';
import { logUi, mensagemDeErro } from '../../shell/log';
import { camadaPopupAberta } from '../../shell/teclado';
import { useNumeros } from '../../shell/campos/useNumeros';
import type { BuscaConsultarPreco } from '../../shell/buscaDeRotas';
import { texto } from '../../domain/decimais';
import { custoDaOperacao } from '../../domain/venda';
import type { MoedaOperacao } from '../../domain/numeros';
import { totaisDoProduto } from '../../domain/reservas';
import { DialogoBuscaProduto, pesquisar, ErroDeProduto } from '../produtos';
import { liberacaoService, pedirLiberacao } from '../liberacao/entrada';
import { configDoTerminal } from '../venda/terminal';
import { moedasDaOperacao, vendaService } from '../venda/servico';
import { acharProduto, custoDoProduto, descreverProduto, ErroDaConsulta, imagensDoProduto, linhaDaVenda, type ProdutoConsultado } from '../consultaPreco/consulta';
import { DialogoReserva, PainelCondicionais, PainelOutrasLojas, useDoServidor, type ContextoDaReserva } from '../consultaPreco/Extras';
import { pecasEmCondicional, saldoNasLojas, type SaldoNaLoja } from '../reservas/servidor';
import { ErroDaReserva, reservarNaLinha } from '../reservas/servico';

type Custo = { tipo: 'ok'; custo: string; margem: string | null; markup: string | null } | { tipo: 'sem' } | { tipo: 'erro' };

export default function TelaConsultarPreco() {
  const { t } = useTranslation();
  const n = useNumeros();
  const busca = useSearch({ strict: false }) as BuscaConsultarPreco;
  const [codigo, setCodigo] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const [produto, setProduto] = useState<ProdutoConsultado | null>(null);
  const [gradeId, setGradeId] = useState<number | null>(null);
  const [imagens, setImagens] = useState<string[]>([]);
  const [foto, setFoto] = useState(0);
  const [ampliada, setAmpliada] = useState(false);
  const [outrosPrecos, setOutrosPrecos] = useState(false);
  const [custo, setCusto] = useState<Custo | null>(null);
  const [exibirSaldo, setExibirSaldo] = useState(false);
  const [armazenamentoId, setArmazenamentoId] = useState<number | null>(null);
  const [moeda, setMoeda] = useState<MoedaOperacao | null>(null);
  const [linha, setLinha] = useState<{ quantidade: string; valor: string; descricao: string; sequencia: number } | null>(null);
  const [reserva, setReserva] = useState<ContextoDaReserva | null>(null);
  const [reservandoEm, setReservandoEm] = useState<SaldoNaLoja | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const [buscando, setBuscando] = useState(false);
  const [pesquisando, setPesquisando] = useState(false);
  const [versao, setVersao] = useState(0);

  const daLinha = busca.venda !== undefined && busca.item !== undefined ? { venda: busca.venda, item: busca.item } : null;

  const mostrarErro = useCallback(
    (e: unknown) => {
      if (e instanceof ErroDaConsulta || e instanceof ErroDeProduto || e instanceof ErroDaReserva)
        return t((e as ErroDaConsulta).chave, { ...((e as ErroDaConsulta).valores ?? {}), defaultValue: e.message });
      return mensagemDeErro(e);
    },
    [t],
  );

  const abrir = useCallback(
    async (produtoId: number, grade: number | null) => {
      setErro(null);
      setCusto(null);
      setOutrosPrecos(false);
      try {
        const p = await descreverProduto(produtoId, grade);
        setProduto(p);
        setGradeId(p.gradeId);
        setFoto(0);
        setImagens([]);
        setVersao((v) => v + 1);
        void imagensDoProduto(produtoId).then(setImagens);
      } catch (e) {
        setProduto(null);
        setErro(mostrarErro(e));
      }
    },
    [mostrarErro],
  );

  // The terminal's settings; the product, line and currency of the search parameters.
  useEffect(() => {
    void (async () => {
      const c = await configDoTerminal();
      setExibirSaldo(!!c?.exibirSaldo);
      setArmazenamentoId(c?.armazenamentoId ?? null);
      if (busca.moeda !== undefined && busca.cambio !== undefined) {
        const m = (await moedasDaOperacao().catch(() => [])).find((x) => x.id === busca.moeda);
        if (m) setMoeda({ simbolo: m.simbolo, casas: 2, cambio: busca.cambio, operacao: m.operacao });
      }
      if (busca.produto !== undefined) await abrir(busca.produto, busca.grade ?? null);
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The line the lookup came from and what the sale already holds of its product.
  const lerLinha = useCallback(async () => {
    if (!daLinha || !produto) return;
    const l = await linhaDaVenda(daLinha.venda, daLinha.item).catch(() => null);
    setLinha(l);
    if (!l) return setReserva(null);
    const venda = (await vendaService.reabrir().catch(() => [])).find((v) => v.hibridoId === daLinha.venda);
    const daVenda = venda?.itens.find((x) => x.hibridoId === daLinha.item);
    if (!venda || !daVenda) return setReserva(null);
    const tot = totaisDoProduto(venda.itens, daVenda.produto_id, daVenda.grade_id);
    const saldoLocal = daVenda.grade_id !== null ? (produto.variacoes.find((v) => v.gradeId === daVenda.grade_id)?.saldo ?? null) : produto.saldo;
    setReserva({
      naVenda: texto(tot.naVenda),
      jaReservado: texto(tot.reservado),
      saldoLocal,
      descricaoDaLinha: `${l.sequencia} · ${daVenda.descricao}${daVenda.grade ? ` · ${daVenda.grade}` : ''}`,
      podeReservar: await liberacaoService.podeNoNivel('pdvReserva.reservar').catch(() => false),
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [produto, busca.venda, busca.item]);
  useEffect(() => {
    void lerLinha();
  }, [lerLinha]);

  const chaveServidor = produto ? `${produto.produtoId}:${versao}` : null;
  const condicionais = useDoServidor(chaveServidor, () => pecasEmCondicional(produto!.produtoId));
  const lojas = useDoServidor(exibirSaldo ? chaveServidor : null, () => saldoNasLojas(produto!.produtoId));
  useEffect(() => {
    for (const [nome, e] of [['consultaPreco.condicionais', condicionais], ['consultaPreco.lojas', lojas]] as const)
      if (e?.tipo === 'erro') void logUi.general(nome, e.texto);
  }, [condicionais, lojas]);

  const consultar = async () => {
    setBuscando(true);
    try {
      const { produtoId, gradeId: g } = await acharProduto(codigo);
      await abrir(produtoId, g);
      setCodigo('');
    } catch (e) {
      setProduto(null);
      setErro(mostrarErro(e));
    } finally {
      setBuscando(false);
    }
  };

  const verCusto = async () => {
    if (!produto) return;
    const r = await pedirLiberacao({ tipo: 'verCusto' });
    if (!r) return;
    void liberacaoService.registrarForaDaVenda([r]).catch((e) => logUi.general('consultaPreco.custo', e));
    try {
      const c = await custoDoProduto(produto.produtoId);
      if (c === null) return setCusto({ tipo: 'sem' });
      const calc = custoDaOperacao([{ sequencia: 1, valor: preco ?? '0', custo: c }]).total;
      setCusto({ tipo: 'ok', custo: c, margem: calc.margem, markup: calc.markup });
    } catch (e) {
      void logUi.general('consultaPreco.custo', e);
      setCusto({ tipo: 'erro' });
    }
  };

  const reservar = async (quantidade: string) => {
    if (!daLinha || !reservandoEm) return;
    setOcupado(true);
    try {
      const r = await reservarNaLinha({ vendaId: daLinha.venda, itemId: daLinha.item, armazenamentoId: reservandoEm.armazenamentoId, loja: reservandoEm.loja, quantidade });
      aviso.sucesso(t('consultaPreco.reserva.feita', { quantidade: n.quantidade(r.quantidade), loja: r.loja }));
      setReservandoEm(null);
      setVersao((v) => v + 1);
      await lerLinha();
    } catch (e) {
      void logUi.general('reserva', e);
      aviso.erro(mostrarErro(e) || t('consultaPreco.reserva.erros.falha'));
    } finally {
      setOcupado(false);
    }
  };

  // F3: search by description.
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (e.key !== 'F3' || camadaPopupAberta()) return;
      e.preventDefault();
      setPesquisando(true);
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, []);

  const variacao = produto?.variacoes.find((v) => v.gradeId === gradeId) ?? null;
  const preco = produto?.valor ?? null;
  const dinheiro = (v: string | null) => (v === null ? '—' : moeda ? n.emMoeda(v, moeda) : n.unitario(v));
  const nomesDasVariacoes = useMemo(() => new Map((produto?.variacoes ?? []).map((v) => [v.gradeId, v.descricao])), [produto]);
  const outrasTabelas = produto?.tabelas ?? [];

  return (
    <AppScreen titulo={t('app.titulos.consultarPreco')}>
      <Stack gap="md" data-testid="consulta-preco">
        <TextInput
          size="lg"
          placeholder={t('consultaPreco.placeholder')}
          value={codigo}
          onChange={(e) => setCodigo(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void consultar();
            }
          }}
          data-autofocus
          autoFocus
          rightSection={buscando ? <Loader size="sm" /> : null}
          data-testid="consulta-codigo"
        />
        {erro && (
          <Text c="red" data-testid="consulta-erro">
            {erro}
          </Text>
        )}

        {produto && (
          <SimpleGrid cols={{ base: 1, md: 2 }}>
            <Stack gap="sm">
              <Card withBorder data-testid="consulta-produto">
                <Text size="sm" c="dimmed">{`#${produto.produtoId}`}{produto.referencia ? ` · ${t('consultaPreco.referencia')}: ${produto.referencia}` : ''}</Text>
                <Title order={3} data-testid="consulta-descricao">{produto.descricao}</Title>
                <Group gap="xs">
                  {produto.marca && <Badge variant="light">{produto.marca}</Badge>}
                  {produto.unidade && <Badge variant="light" color="gray">{produto.unidade}</Badge>}
                  {produto.colecao && <Badge variant="light" color="grape">{produto.colecao}</Badge>}
                </Group>
                <Text size="sm" mt="sm" c="dimmed">{produto.tabela ?? ''}</Text>
                {preco === null ? (
                  <Text c="orange" fw={600} data-testid="consulta-sem-preco">{t('consultaPreco.semPreco')}</Text>
                ) : (
                  <Title order={1} data-testid="consulta-preco-valor">{dinheiro(preco)}</Title>
                )}
                {linha && (
                  <Text size="sm" data-testid="consulta-preco-na-venda">{t('consultaPreco.naVenda', { valor: dinheiro(linha.valor), quantidade: n.quantidade(linha.quantidade) })}</Text>
                )}
                {outrasTabelas.length > 0 && (
                  <>
                    <Button variant="subtle" size="xs" mt="xs" onClick={() => setOutrosPrecos((x) => !x)} data-testid="consulta-outros-precos">
                      {t('consultaPreco.outrosPrecos', { total: outrasTabelas.length })}
                    </Button>
                    <Collapse expanded={outrosPrecos}>
                      <Table data-testid="consulta-tabelas">
                        <Table.Tbody>
                          {outrasTabelas.map((x) => (
                            <Table.Tr key={x.tabelaId} data-testid="consulta-tabela">
                              <Table.Td>{x.tabela}</Table.Td>
                              <Table.Td ta="right">
                                <Text size="sm">{x.valor === null ? t('consultaPreco.semPreco') : dinheiro(x.valor)}</Text>
                                {x.acimaDe && (
                                  <Text size="xs" c="dimmed" data-testid="consulta-faixa">
                                    {t('consultaPreco.faixa', { quantidade: n.quantidade(x.acimaDe), valor: dinheiro(x.valorAcima) })}
                                  </Text>
                                )}
                              </Table.Td>
                            </Table.Tr>
                          ))}
                        </Table.Tbody>
                      </Table>
                    </Collapse>
                  </>
                )}
              </Card>

              <Card withBorder>
                <Group justify="space-between">
                  <Text>{t('consultaPreco.saldo')}</Text>
                  <Text fw={700} data-testid="consulta-saldo">{produto.saldo === null ? '—' : n.quantidade(variacao?.saldo ?? produto.saldo)}</Text>
                </Group>
                {produto.emCompra && <Text size="sm" c="dimmed">{t('consultaPreco.emCompra', { quantidade: n.quantidade(produto.emCompra) })}</Text>}
                {produto.vidaUtil && (
                  <Text size="sm" c="dimmed">
                    {t('consultaPreco.vidaUtil', { dias: produto.vidaUtil.dias ?? '—' })}
                    {produto.vidaUtil.inativaSemEstoque ? ` · ${t('consultaPreco.inativaSemEstoque')}` : ''}
                  </Text>
                )}
                {produto.variacoes.length > 0 && (
                  <>
                    <Text fw={600} mt="sm">{t('consultaPreco.variacoes')}</Text>
                    <Table highlightOnHover data-testid="consulta-variacoes">
                      <Table.Tbody>
                        {produto.variacoes.map((v) => (
                          <Table.Tr
                            key={v.gradeId}
                            data-testid="consulta-variacao"
                            data-grade={v.gradeId}
                            bg={v.gradeId === gradeId ? 'var(--mantine-color-indigo-light)' : undefined}
                            style={{ cursor: 'pointer' }}
                            onClick={() => setGradeId((g) => (g === v.gradeId ? null : v.gradeId))}
                          >
                            <Table.Td>{v.descricao}</Table.Td>
                            <Table.Td c="dimmed">{v.referencia ?? ''}</Table.Td>
                            <Table.Td ta="right" data-testid="consulta-variacao-saldo">{v.saldo === null ? '—' : n.quantidade(v.saldo)}</Table.Td>
                          </Table.Tr>
                        ))}
                      </Table.Tbody>
                    </Table>
                  </>
                )}
              </Card>

              <Card withBorder>
                <Group justify="space-between">
                  <Text fw={600}>{t('consultaPreco.custo.titulo')}</Text>
                  <Button size="xs" variant="light" onClick={() => void verCusto()} data-testid="consulta-ver-custo">{t('consultaPreco.custo.ver')}</Button>
                </Group>
                {custo?.tipo === 'sem' && <Text size="sm" c="dimmed">{t('consultaPreco.custo.sem')}</Text>}
                {custo?.tipo === 'erro' && <Text size="sm" c="red">{t('consultaPreco.custo.erro')}</Text>}
                {custo?.tipo === 'ok' && (
                  <Stack gap={2} data-testid="consulta-custo">
                    <Text size="sm">{`${t('consultaPreco.custo.custo')}: ${dinheiro(custo.custo)}`}</Text>
                    <Text size="sm">{`${t('consultaPreco.custo.margem')}: ${custo.margem === null ? '—' : n.percentual(custo.margem)}`}</Text>
                    <Text size="sm">{`${t('consultaPreco.custo.markup')}: ${custo.markup === null ? '—' : n.percentual(custo.markup)}`}</Text>
                  </Stack>
                )}
              </Card>
            </Stack>

            <Stack gap="sm">
              <Card withBorder data-testid="consulta-imagens">
                {imagens.length === 0 ? (
                  <Text size="sm" c="dimmed">{t('consultaPreco.semImagem')}</Text>
                ) : (
                  <Stack align="center" gap="xs">
                    <Image src={imagens[foto]} h={200} fit="contain" onClick={() => setAmpliada(true)} style={{ cursor: 'zoom-in' }} alt={produto.descricao} />
                    <Group>
                      <Button size="xs" variant="default" disabled={foto === 0} onClick={() => setFoto((f) => f - 1)}>{t('consultaPreco.anterior')}</Button>
                      <Text size="sm">{`${foto + 1} / ${imagens.length}`}</Text>
                      <Button size="xs" variant="default" disabled={foto >= imagens.length - 1} onClick={() => setFoto((f) => f + 1)}>{t('consultaPreco.proxima')}</Button>
                      <Button size="xs" variant="light" onClick={() => setAmpliada(true)}>{t('consultaPreco.ampliar')}</Button>
                    </Group>
                  </Stack>
                )}
              </Card>
              <PainelCondicionais estado={condicionais} variacoes={nomesDasVariacoes} />
              {exibirSaldo && (
                <PainelOutrasLojas
                  estado={lojas}
                  armazenamentoId={armazenamentoId}
                  gradeId={gradeId}
                  temVariacoes={produto.variacoes.length > 0}
                  reserva={reserva}
                  aoReservar={setReservandoEm}
                />
              )}
              <Card withBorder>
                <Text fw={600}>{t('consultaPreco.observacao')}</Text>
                <Text size="sm" style={{ whiteSpace: 'pre-line' }} data-testid="consulta-observacao">{produto.observacao ?? t('consultaPreco.semObservacao')}</Text>
                {produto.cadastradoEm && (
                  <Text size="xs" c="dimmed" mt="xs">{`${t('consultaPreco.cadastradoEm')} ${new Date(produto.cadastradoEm.replace(' ', 'T')).toLocaleDateString()}${produto.empresa ? ` · ${produto.empresa}` : ''}`}</Text>
                )}
              </Card>
            </Stack>
          </SimpleGrid>
        )}
      </Stack>

      <Modal opened={ampliada} onClose={() => setAmpliada(false)} size="xl" title={produto?.descricao}>
        {imagens[foto] && <Image src={imagens[foto]} fit="contain" alt={produto?.descricao ?? ''} />}
      </Modal>
      {reservandoEm && reserva && (
        <DialogoReserva loja={reservandoEm} gradeId={gradeId} contexto={reserva} ocupado={ocupado} aoFechar={() => setReservandoEm(null)} aoConfirmar={(q) => void reservar(q)} />
      )}
      {pesquisando && (
        <DialogoBuscaProduto
          aberto
          onFechar={() => setPesquisando(false)}
          onEscolher={(l) => {
            setPesquisando(false);
            void abrir(l.id, l.grade_id ?? null);
          }}
          pesquisar={pesquisar}
          tabelas={[]}
          tabelaPadrao={produto?.tabelaId ?? null}
          exibirSaldo={exibirSaldo}
          formatarValor={(v) => (v === null ? '—' : n.unitario(v))}
        />
      )}
    </AppScreen>
  );
}
