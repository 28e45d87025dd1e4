// "Pendentes": the counter sales whose payment was only agreed, waiting for this open
// register. The server's list with a text filter and a pinned total, row selection of
// one customer, "Quitar" (F6) with the settlement panel, the fiscal badge, and per row
// the sale view (Enter) and its paper (F9).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Alert, Badge, Box, Button, Checkbox, Group, Kbd, Loader, Stack, Table, Text, TextInput, Tooltip } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { filtrarPendentes, problemaDaSelecao, totalDasLinhas, type LinhaPendente, type RespostaDaQuitacao } from '../../domain/quitacao';
import { aviso } from '../../shell/avisos';
import { camadaPopupAberta } from '../../shell/teclado';
import { AppScreen } from '../../shell/tela/AppScreen';
import { VisualizarVenda } from '../historico/VisualizarVenda';
import { dataHoraBr } from '../recibos/formatos';
import { PainelQuitacao } from './pendentes/PainelQuitacao';
import { aposQuitar, caixaDaQuitacao, imprimirLinha, listarPendentes } from './pendentes/servico';

type Estado = { tipo: 'carregando' } | { tipo: 'semCaixa'; mensagem: string } | { tipo: 'erro'; mensagem: string } | { tipo: 'pronto'; linhas: LinhaPendente[] };

export default function TelaPendentes() {
  const { t } = useTranslation();
  const [estado, setEstado] = useState<Estado>({ tipo: 'carregando' });
  const [filtro, setFiltro] = useState('');
  const [marcadas, setMarcadas] = useState<Set<string>>(new Set());
  const [cursor, setCursor] = useState(0);
  const [quitando, setQuitando] = useState<LinhaPendente[] | null>(null);
  const [ver, setVer] = useState<number | null>(null);
  const campoFiltro = useRef<HTMLInputElement>(null);
  const tabela = useRef<HTMLDivElement>(null);
  const geracao = useRef(0);

  const carregar = useCallback(async () => {
    const minha = ++geracao.current;
    setEstado({ tipo: 'carregando' });
    try {
      await caixaDaQuitacao();
    } catch (e) {
      if (minha === geracao.current) setEstado({ tipo: 'semCaixa', mensagem: e instanceof Error ? e.message : String(e) });
      return;
    }
    try {
      const linhas = await listarPendentes();
      if (minha !== geracao.current) return;
      setEstado({ tipo: 'pronto', linhas });
      // rows that left the list leave the selection
      setMarcadas((m) => new Set([...m].filter((k) => linhas.some((l) => l.chave === k))));
    } catch (e) {
      if (minha === geracao.current) setEstado({ tipo: 'erro', mensagem: e instanceof Error ? e.message : String(e) });
    }
  }, []);

  useEffect(() => {
    void carregar();
  }, [carregar]);

  const todas = estado.tipo === 'pronto' ? estado.linhas : [];
  const visiveis = useMemo(() => filtrarPendentes(todas, filtro), [todas, filtro]);
  const atual = visiveis[Math.min(cursor, visiveis.length - 1)] ?? null;
  const selecionadas = todas.filter((l) => marcadas.has(l.chave));

  const alternar = (l: LinhaPendente) =>
    setMarcadas((m) => {
      const n = new Set(m);
      if (n.has(l.chave)) n.delete(l.chave);
      else n.add(l.chave);
      return n;
    });

  const abrirQuitacao = () => {
    if (estado.tipo !== 'pronto' || quitando) return;
    const prob = problemaDaSelecao(selecionadas);
    if (prob) return void aviso.atencao(t(prob.chave, { defaultValue: prob.mensagem }));
    setQuitando(selecionadas);
  };

  const quitado = (r: RespostaDaQuitacao) => {
    setQuitando(null);
    setMarcadas(new Set());
    void aposQuitar(r).finally(() => void carregar());
  };

  // Keys of the list: arrows move the cursor, Space marks the row, Enter shows the sale,
  // F9 prints its paper, F6 settles the marked rows.
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (e.defaultPrevented || quitando || ver !== null || camadaPopupAberta()) return;
      const alvo = e.target as HTMLElement;
      const noFiltro = alvo === campoFiltro.current;
      const emCampo = alvo.tagName === 'INPUT' || alvo.tagName === 'TEXTAREA' || alvo.tagName === 'BUTTON';
      if (e.key === 'F6') abrirQuitacao();
      else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        // from the filter the arrows first take the focus to the list, where Space marks
        const passo = e.key === 'ArrowDown' ? 1 : -1;
        if (noFiltro) tabela.current?.focus();
        else setCursor((c) => Math.min(Math.max(visiveis.length - 1, 0), Math.max(0, c + passo)));
      } else if (e.key === ' ' && !emCampo && atual) alternar(atual);
      else if (e.key === 'Enter' && atual && alvo.tagName !== 'BUTTON') {
        if (atual.vendaId === null) aviso.atencao(t('quitacao.erros.selecione'));
        else setVer(atual.vendaId);
      } else if (e.key === 'F9' && atual) void imprimirLinha(atual);
      else return;
      e.preventDefault();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  });

  useEffect(() => {
    setCursor(0);
  }, [filtro]);

  return (
    <AppScreen titulo={t('app.titulos.pendentes')} subtitulo={t('quitacao.lista.subtitulo')}>
      <Stack gap="sm" data-testid="tela-pendentes">
        <Group align="end">
          <TextInput
            ref={campoFiltro}
            label={t('quitacao.lista.filtro')}
            placeholder={t('quitacao.lista.filtroDica')}
            value={filtro}
            onChange={(e) => setFiltro(e.currentTarget.value)}
            data-autofocus
            autoFocus
            w={360}
            data-testid="pendentes-filtro"
          />
          <Button variant="default" onClick={() => void carregar()} data-testid="pendentes-atualizar">
            {t('quitacao.lista.atualizar')}
          </Button>
          <Button onClick={abrirQuitacao} disabled={estado.tipo !== 'pronto'} rightSection={<Kbd>F6</Kbd>} data-testid="pendentes-quitar">
            {t('quitacao.lista.quitar')}
          </Button>
          <Text size="sm" c="dimmed" data-testid="pendentes-selecao">
            {t('quitacao.lista.selecionadas', { count: selecionadas.length, total: formatarTotal(totalDasLinhas(selecionadas)) })}
          </Text>
        </Group>
        <Text size="xs" c="dimmed">
          {t('quitacao.lista.teclas')}
        </Text>
        {estado.tipo === 'carregando' && (
          <Group justify="center" p="xl">
            <Loader />
          </Group>
        )}
        {estado.tipo === 'semCaixa' && (
          <Alert color="yellow" data-testid="pendentes-sem-caixa">
            {estado.mensagem}
          </Alert>
        )}
        {estado.tipo === 'erro' && (
          <Alert color="red" data-testid="pendentes-erro">
            <Group justify="space-between">
              <Text size="sm">{estado.mensagem}</Text>
              <Button size="xs" variant="light" onClick={() => void carregar()}>
                {t('quitacao.lista.tentarDeNovo')}
              </Button>
            </Group>
          </Alert>
        )}
        {estado.tipo === 'pronto' && todas.length === 0 && (
          <Text c="dimmed" data-testid="pendentes-vazia">
            {t('quitacao.lista.vazia')}
          </Text>
        )}
        {estado.tipo === 'pronto' && todas.length > 0 && (
          <Box ref={tabela} tabIndex={0} style={{ maxHeight: 'calc(100vh - 260px)', overflow: 'auto', outline: 'none' }} data-testid="pendentes-lista">
            <Table striped highlightOnHover stickyHeader data-testid="pendentes-tabela">
              <Table.Thead>
                <Table.Tr>
                  <Table.Th w={36} />
                  <Table.Th>{t('quitacao.colunas.venda')}</Table.Th>
                  <Table.Th>{t('quitacao.colunas.emissao')}</Table.Th>
                  <Table.Th>{t('quitacao.colunas.cliente')}</Table.Th>
                  <Table.Th>{t('quitacao.colunas.vendedor')}</Table.Th>
                  <Table.Th>{t('quitacao.colunas.documento')}</Table.Th>
                  <Table.Th>{t('quitacao.colunas.pagamento')}</Table.Th>
                  <Table.Th ta="right">{t('quitacao.colunas.valor')}</Table.Th>
                  <Table.Th>{t('quitacao.colunas.fiscal')}</Table.Th>
                  <Table.Th w={170} />
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {visiveis.map((l) => {
                  const noCursor = l === atual;
                  return (
                    <Table.Tr
                      key={l.chave}
                      data-testid="pendente"
                      data-chave={l.chave}
                      data-cursor={noCursor || undefined}
                      data-marcada={marcadas.has(l.chave) || undefined}
                      bg={noCursor ? 'var(--mantine-color-blue-light)' : undefined}
                      onClick={() => setCursor(visiveis.indexOf(l))}
                    >
                      <Table.Td>
                        <Checkbox checked={marcadas.has(l.chave)} onChange={() => alternar(l)} tabIndex={-1} aria-label={t('quitacao.lista.marcar')} />
                      </Table.Td>
                      <Table.Td>{l.vendaId ?? l.operacaoId}</Table.Td>
                      <Table.Td>{dataHoraBr(l.emissao)}</Table.Td>
                      <Table.Td>{l.cliente}</Table.Td>
                      <Table.Td>{l.vendedor}</Table.Td>
                      <Table.Td>{[l.modelo, l.documento].filter(Boolean).join(' ')}</Table.Td>
                      <Table.Td>{[l.pagamento, l.meioPagamento && l.meioPagamento !== l.pagamento ? `(${l.meioPagamento})` : ''].filter(Boolean).join(' ')}</Table.Td>
                      <Table.Td ta="right">{formatarTotal(l.valor)}</Table.Td>
                      <Table.Td>
                        <SeloFiscal l={l} />
                      </Table.Td>
                      <Table.Td>
                        <Group gap={4} wrap="nowrap">
                          <Button size="compact-xs" variant="subtle" disabled={l.vendaId === null} onClick={() => l.vendaId !== null && setVer(l.vendaId)} data-testid="pendente-ver">
                            {t('quitacao.lista.ver')}
                          </Button>
                          <Button size="compact-xs" variant="subtle" onClick={() => void imprimirLinha(l)} data-testid="pendente-imprimir">
                            {t('quitacao.lista.imprimir')}
                          </Button>
                        </Group>
                      </Table.Td>
                    </Table.Tr>
                  );
                })}
              </Table.Tbody>
              <Table.Tfoot style={{ position: 'sticky', bottom: 0, background: 'var(--mantine-color-body)' }}>
                <Table.Tr data-testid="pendentes-total">
                  <Table.Td />
                  <Table.Td colSpan={6} fw={700}>
                    {t('quitacao.lista.total', { count: visiveis.length })}
                  </Table.Td>
                  <Table.Td ta="right" fw={700} data-testid="pendentes-total-valor">
                    {formatarTotal(totalDasLinhas(visiveis))}
                  </Table.Td>
                  <Table.Td colSpan={2} />
                </Table.Tr>
              </Table.Tfoot>
            </Table>
          </Box>
        )}
      </Stack>
      {quitando && <PainelQuitacao linhas={quitando} aoQuitar={quitado} aoFechar={() => setQuitando(null)} />}
      {ver !== null && <VisualizarVenda id={ver} onFechar={() => setVer(null)} onVerVenda={setVer} />}
    </AppScreen>
  );
}

/** The fiscal state: the document's model when it has one, with the server's status text as its tooltip. */
function SeloFiscal({ l }: { l: LinhaPendente }) {
  const { t } = useTranslation();
  if (l.modelo.toUpperCase() === 'OS' && !l.docFiscal) return null;
  const selo = l.docFiscal ? (
    <Badge color="green" variant="light" data-testid="selo-fiscal" data-docfiscal="sim">
      {l.fiscalModelo || t('quitacao.fiscal.emitido')}
    </Badge>
  ) : (
    <Badge color={l.mensagemFiscal ? 'red' : 'gray'} variant="light" data-testid="selo-fiscal" data-docfiscal="nao">
      {l.mensagemFiscal ? t('quitacao.fiscal.falhou') : t('quitacao.fiscal.semDocumento')}
    </Badge>
  );
  return l.mensagemFiscal ? (
    <Tooltip label={l.mensagemFiscal} multiline w={320} withArrow>
      {selo}
    </Tooltip>
  ) : (
    selo
  );
}
