// The lines of the sale screen: the cashier layout's list with the last item shown large,
// the counter layout's editable grid, the code field, and what both share (the marks a
// line wears, the scrolling that follows the newest line, the actions a row calls).
import { memo, useEffect, useRef, useState, type KeyboardEvent as KE } from 'react';
import { Badge, Box, Card, CloseButton, Group, Image, Loader, Stack, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { dec } from '../../domain/decimais';
import { formatarQuantidade, formatarTotal, formatarUnitario, textoDeEdicao } from '../../domain/numeros';
import { percentualDeDesconto } from '../../domain/precos';
import { ErroDeVenda, precoPorPercentual, type LinhaVenda } from '../../domain/venda';
import { useConfigMoeda } from '../../shell/campos/configMoeda';
import { useLoja, type Loja } from '../../shell/loja';
import { MarcaDaReserva } from '../reservas/MarcaDaReserva';
import { buscasEmAndamento, servicoDeProdutos } from '../produtos/servico';
import { MarcaDaCondicional } from './importacao/MarcaDaCondicional';
import { vendaService, type ResultadoDaLinha, type VendaAberta } from './servico';

export function ListaDeLinhas({
  venda,
  selecionada,
  onSelecionar,
  aplicar,
}: {
  venda: VendaAberta;
  selecionada: number | null;
  onSelecionar: (s: number) => void;
  aplicar: (n: number, f: (v: VendaAberta) => Promise<ResultadoDaLinha>) => Promise<ResultadoDaLinha | null>;
}) {
  const { t } = useTranslation();
  const moeda = useConfigMoeda();
  const acoes = useAcoesDasLinhas(venda.numero, aplicar, onSelecionar);
  const rolagem = useRolagemDasLinhas(venda.numero, venda.itens.length);
  return (
    <Box ref={rolagem} style={ROLAGEM_DAS_LINHAS}>
      {/* Fixed column widths: a new line then lays out alone instead of the whole table again. */}
      <Table striped highlightOnHover data-testid="linhas" style={{ tableLayout: 'fixed' }}>
        <Table.Thead>
          <Table.Tr>
            <Table.Th w={48}>#</Table.Th>
            <Table.Th>{t('venda.colunas.descricao')}</Table.Th>
            <Table.Th ta="right" w={110}>
              {t('venda.colunas.quantidade')}
            </Table.Th>
            <Table.Th ta="right" w={120}>
              {t('venda.colunas.unitario')}
            </Table.Th>
            <Table.Th ta="right" w={100}>
              {t('venda.colunas.desconto')}
            </Table.Th>
            <Table.Th ta="right" w={120}>
              {t('venda.colunas.total')}
            </Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {venda.itens.map((l) => (
            <LinhaDoCaixa key={l.pdvUuid} l={l} selecionada={l.sequencia === selecionada} moeda={moeda} acoes={acoes} />
          ))}
        </Table.Tbody>
      </Table>
    </Box>
  );
}

// The lines scroll in a box of their own, so the header, the totals and the page around
// them are neither laid out nor painted again when a line arrives. A new line is scrolled
// into view in the next frame, where the layout is done anyway (reading it at once would
// force an extra one).
const ROLAGEM_DAS_LINHAS: React.CSSProperties = { maxHeight: 'calc(100vh - 230px)', overflowY: 'auto', contain: 'content' };

function useRolagemDasLinhas(numero: number, linhas: number) {
  const ref = useRef<HTMLDivElement | null>(null);
  const antes = useRef({ numero, linhas });
  useEffect(() => {
    const a = antes.current;
    antes.current = { numero, linhas };
    if (a.numero !== numero || linhas <= a.linhas) return;
    const quadro = requestAnimationFrame(() => {
      const el = ref.current;
      if (el) el.scrollTop = el.scrollHeight;
    });
    return () => cancelAnimationFrame(quadro);
  }, [numero, linhas]);
  return ref;
}

// Rows are memoised on what they show: a scan re-renders the screen several times (busy
// mark, lines, highlight, picture) and a sale of hundreds of lines must not redraw them all.
// Their handlers go through a ref so that a kept row always calls the current screen.
type AcoesDasLinhas = {
  selecionar(seq: number): void;
  quantidade(seq: number, texto: string): void;
  preco(seq: number, texto: string): void;
  percentual(seq: number, texto: string): void;
  remover(seq: number): void;
};

function useAcoesDasLinhas(
  numero: number,
  aplicar: (n: number, f: (v: VendaAberta) => Promise<ResultadoDaLinha>) => Promise<ResultadoDaLinha | null>,
  onSelecionar: (s: number) => void,
  remover?: (seq: number) => void,
): { current: AcoesDasLinhas } {
  const ref = useRef<AcoesDasLinhas>(null as unknown as AcoesDasLinhas);
  ref.current = {
    selecionar: onSelecionar,
    quantidade: (seq, x) => void aplicar(numero, (v) => vendaService.alterarQuantidade(v, seq, normalizarDigitado(x))),
    preco: (seq, x) => void aplicar(numero, (v) => vendaService.alterarPreco(v, seq, x)),
    percentual: (seq, x) =>
      void aplicar(numero, async (v) => {
        const atual = v.itens.find((y) => y.sequencia === seq);
        if (!atual) throw new ErroDeVenda('venda.erros.itemAusente', `Item ${seq} não está na venda.`, { n: seq });
        const ref = atual.dados.descontoAplicado?.valorOriginal ?? atual.valor_unitario;
        return vendaService.alterarPreco(v, seq, precoPorPercentual(ref, normalizarDigitado(x)));
      }),
    remover: (seq) => remover?.(seq),
  };
  return ref;
}

type PropsDaLinha = { l: LinhaVenda; selecionada: boolean; moeda: ReturnType<typeof useConfigMoeda>; acoes: { current: AcoesDasLinhas }; saldo?: string | null };

/** Same row on screen: the fields a row shows, its selection, its stock badge and the money settings. */
function mesmaLinhaNaTela(a: PropsDaLinha, b: PropsDaLinha): boolean {
  const x = a.l;
  const y = b.l;
  return (
    a.selecionada === b.selecionada &&
    a.moeda === b.moeda &&
    a.saldo === b.saldo &&
    a.acoes === b.acoes &&
    (x === y ||
      (x.pdvUuid === y.pdvUuid &&
        x.sequencia === y.sequencia &&
        x.descricao === y.descricao &&
        x.grade === y.grade &&
        x.quantidade === y.quantidade &&
        x.valor_unitario === y.valor_unitario &&
        x.valor_final === y.valor_final &&
        x.sub_desconto === y.sub_desconto &&
        x.total === y.total &&
        x.dados.referenciaInformada === y.dados.referenciaInformada &&
        x.dados.orcamento === y.dados.orcamento &&
        x.dados.descontoAplicado?.valorOriginal === y.dados.descontoAplicado?.valorOriginal))
  );
}

/** What a line wears under its description: the variation, and its quote, reservation and conditional marks. */
function MarcasDaLinha({ l }: { l: LinhaVenda }) {
  return (
    <>
      {l.grade && (
        <Text size="xs" c="dimmed">
          {l.grade}
        </Text>
      )}
      <MarcaDoOrcamento l={l} />
      <MarcaDaReserva dados={l.dados} />
      <MarcaDaCondicional l={l} />
    </>
  );
}

const LinhaDoCaixa = memo(function LinhaDoCaixa({ l, selecionada, moeda, acoes }: PropsDaLinha) {
  return (
    <Table.Tr
      onClick={() => acoes.current.selecionar(l.sequencia)}
      bg={selecionada ? 'var(--mantine-color-indigo-light)' : undefined}
      data-testid="linha"
      data-sequencia={l.sequencia}
    >
      <Table.Td>{l.sequencia}</Table.Td>
      <Table.Td>
        <Text size="sm" data-testid="linha-descricao">
          {descricaoDaLinha(l)}
        </Text>
        <MarcasDaLinha l={l} />
      </Table.Td>
      <Table.Td ta="right" data-testid="linha-quantidade">
        <CelulaEditavel
          valor={textoDeEdicao(l.quantidade, 4)}
          testid="celula-quantidade"
          largura={90}
          onConfirmar={(x) => acoes.current.quantidade(l.sequencia, x)}
        />
      </Table.Td>
      <Table.Td ta="right" data-testid="linha-unitario">
        {formatarUnitario(l.valor_unitario, moeda)}
      </Table.Td>
      <Table.Td ta="right">{dec(l.sub_desconto).gt(0) ? formatarTotal(l.sub_desconto, moeda) : ''}</Table.Td>
      <Table.Td ta="right" data-testid="linha-total">
        {formatarTotal(l.total, moeda)}
      </Table.Td>
    </Table.Tr>
  );
}, mesmaLinhaNaTela);

/** The code field, with the busy mark of lookups in flight. */
export function CampoCodigo(props: {
  loja: Loja<string>;
  campo: React.RefObject<HTMLInputElement | null>;
  placeholder: string;
  onKeyDown: (e: KE<HTMLInputElement>) => void;
  disabled: boolean;
}) {
  const valor = useLoja(props.loja);
  // The busy mark shows only for lookups that take long enough to be noticed: a spinner
  // flashing for a few milliseconds on every scan only costs frames.
  const buscando = useLoja(buscasEmAndamento) > 0;
  const [mostrar, setMostrar] = useState(false);
  useEffect(() => {
    if (!buscando) {
      setMostrar(false);
      return;
    }
    const espera = setTimeout(() => setMostrar(true), 150);
    return () => clearTimeout(espera);
  }, [buscando]);
  return (
    <TextInput
      ref={props.campo}
      size="lg"
      autoFocus
      placeholder={props.placeholder}
      value={valor}
      onChange={(e) => props.loja.definir(e.currentTarget.value)}
      onKeyDown={props.onKeyDown}
      disabled={props.disabled}
      rightSection={mostrar ? <Loader size="sm" /> : null}
      data-testid="campo-codigo"
    />
  );
}

/** The mark a quote conversion leaves on a line whose price is not the quote's any more. */
function MarcaDoOrcamento({ l }: { l: LinhaVenda }) {
  const { t } = useTranslation();
  const moeda = useConfigMoeda();
  const m = l.dados.orcamento as { motivo?: string; valorOrcamento?: string; valorAtual?: string } | undefined;
  if (!m || !m.valorOrcamento || !m.valorAtual) return null;
  const valores = { orcamento: formatarUnitario(m.valorOrcamento, moeda), atual: formatarUnitario(m.valorAtual, moeda) };
  return (
    <Badge size="xs" color="orange" variant="light" data-testid="marca-orcamento">
      {t(m.motivo === 'campanha' ? 'historico.conversao.marca.campanha' : 'historico.conversao.marca.preco', valores)}
    </Badge>
  );
}

const descricaoDaLinha = (l: LinhaVenda) => (l.dados.referenciaInformada ? `${l.descricao} (${l.dados.referenciaInformada})` : l.descricao);

export function UltimoItem({
  venda,
  destaque,
  imagem: lojaImagem,
}: {
  venda: VendaAberta;
  destaque: { numero: number; sequencia: number; pedido: number } | null;
  imagem: Loja<{ pedido: number; src: string | null } | null>;
}) {
  const moeda = useConfigMoeda();
  const imagem = useLoja(lojaImagem);
  const l = destaque && destaque.numero === venda.numero ? venda.itens.find((x) => x.sequencia === destaque.sequencia) : venda.itens.at(-1);
  if (!l) return null;
  const src = imagem && destaque && imagem.pedido === destaque.pedido ? imagem.src : null;
  return (
    <Card withBorder data-testid="ultimo-item">
      <Group wrap="nowrap">
        {src && <Image src={src} w={96} h={96} fit="contain" />}
        <Stack gap={2}>
          <Text fw={600}>{descricaoDaLinha(l)}</Text>
          <Text size="sm">
            {formatarQuantidade(l.quantidade)} × {formatarUnitario(l.valor_final, moeda)} = {formatarTotal(l.total, moeda)}
          </Text>
        </Stack>
      </Group>
    </Card>
  );
}

// --- counter grid ---------------------------------------------------------------------------

function CelulaEditavel({ valor, onConfirmar, testid, largura = 100 }: { valor: string; onConfirmar: (texto: string) => void; testid: string; largura?: number }) {
  const [texto, setTexto] = useState(valor);
  const [editando, setEditando] = useState(false);
  useEffect(() => {
    if (!editando) setTexto(valor);
  }, [valor, editando]);
  const confirmar = () => {
    setEditando(false);
    if (texto.trim() !== valor) onConfirmar(texto.trim());
  };
  return (
    <TextInput
      size="xs"
      w={largura}
      value={texto}
      styles={{ input: { textAlign: 'right' } }}
      onFocus={(e) => {
        setEditando(true);
        e.currentTarget.select();
      }}
      onChange={(e) => setTexto(e.currentTarget.value)}
      onBlur={confirmar}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          (e.currentTarget as HTMLInputElement).blur();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          setTexto(valor);
          setEditando(false);
          (e.currentTarget as HTMLInputElement).blur();
        }
      }}
      data-testid={testid}
    />
  );
}

export function GradeDoBalcao(props: {
  venda: VendaAberta;
  selecionada: number | null;
  onSelecionar: (s: number) => void;
  aplicar: (n: number, f: (v: VendaAberta) => Promise<ResultadoDaLinha>) => Promise<ResultadoDaLinha | null>;
  remover: (seq: number) => void;
  exibirSaldo: boolean;
  armazenamentoId: number | null;
}) {
  const { t } = useTranslation();
  const moeda = useConfigMoeda();
  const { venda, aplicar } = props;
  const [saldos, setSaldos] = useState<Record<string, string | null>>({});
  const chaves = venda.itens.map((l) => `${l.produto_id}:${l.grade_id ?? ''}`).join(',');
  useEffect(() => {
    if (!props.exibirSaldo) return;
    let vivo = true;
    void (async () => {
      const r: Record<string, string | null> = {};
      for (const l of venda.itens) {
        const k = `${l.produto_id}:${l.grade_id ?? ''}`;
        if (k in r) continue;
        const p = await servicoDeProdutos.escolhido(l.produto_id, l.grade_id, venda.cabecalho.tabela_id ?? -1).catch(() => null);
        r[k] = p?.saldo ?? null;
      }
      if (vivo) setSaldos(r);
    })();
    return () => {
      vivo = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [chaves, props.exibirSaldo]);
  const acoes = useAcoesDasLinhas(venda.numero, aplicar, props.onSelecionar, props.remover);
  const rolagem = useRolagemDasLinhas(venda.numero, venda.itens.length);
  return (
    <Box ref={rolagem} style={ROLAGEM_DAS_LINHAS}>
      <Table data-testid="linhas">
        <Table.Thead>
          <Table.Tr>
            <Table.Th>#</Table.Th>
            <Table.Th>{t('venda.colunas.descricao')}</Table.Th>
            <Table.Th ta="right">{t('venda.colunas.quantidade')}</Table.Th>
            <Table.Th ta="right">{t('venda.colunas.unitario')}</Table.Th>
            <Table.Th ta="right">{t('balcao.colunas.descontoPct')}</Table.Th>
            <Table.Th ta="right">{t('balcao.colunas.valorFinal')}</Table.Th>
            <Table.Th ta="right">{t('venda.colunas.total')}</Table.Th>
            <Table.Th />
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {venda.itens.map((l) => (
            <LinhaDoBalcao
              key={l.pdvUuid}
              l={l}
              selecionada={l.sequencia === props.selecionada}
              moeda={moeda}
              acoes={acoes}
              saldo={props.exibirSaldo ? saldos[`${l.produto_id}:${l.grade_id ?? ''}`] : undefined}
            />
          ))}
        </Table.Tbody>
      </Table>
    </Box>
  );
}

const LinhaDoBalcao = memo(function LinhaDoBalcao({ l, selecionada, moeda, acoes, saldo }: PropsDaLinha) {
  const { t } = useTranslation();
  const referencia = l.dados.descontoAplicado?.valorOriginal ?? l.valor_unitario;
  return (
    <Table.Tr onClick={() => acoes.current.selecionar(l.sequencia)} bg={selecionada ? 'var(--mantine-color-indigo-light)' : undefined} data-testid="linha" data-sequencia={l.sequencia}>
      <Table.Td>{l.sequencia}</Table.Td>
      <Table.Td>
        <Text size="sm" data-testid="linha-descricao">
          {descricaoDaLinha(l)}
        </Text>
        <Group gap={4}>
          <MarcasDaLinha l={l} />
          {saldo !== undefined && (
            <Badge size="xs" color={saldo === null ? 'gray' : dec(saldo).gte(dec(l.quantidade)) ? 'green' : 'red'} data-testid="saldo">
              {saldo === null ? t('balcao.saldoDesconhecido') : t('balcao.saldo', { saldo: formatarQuantidade(saldo) })}
            </Badge>
          )}
        </Group>
      </Table.Td>
      <Table.Td ta="right">
        <CelulaEditavel valor={textoDeEdicao(l.quantidade, 4)} testid="celula-quantidade" largura={90} onConfirmar={(x) => acoes.current.quantidade(l.sequencia, x)} />
      </Table.Td>
      <Table.Td ta="right">
        <CelulaEditavel valor={textoDeEdicao(referencia, 7)} testid="celula-unitario" largura={110} onConfirmar={(x) => acoes.current.preco(l.sequencia, x)} />
      </Table.Td>
      <Table.Td ta="right">
        <CelulaEditavel valor={textoDeEdicao(percentualDeDesconto(l), 2)} testid="celula-desconto" largura={80} onConfirmar={(x) => acoes.current.percentual(l.sequencia, x)} />
      </Table.Td>
      <Table.Td ta="right">
        <CelulaEditavel valor={textoDeEdicao(l.valor_final, 7)} testid="celula-final" largura={110} onConfirmar={(x) => acoes.current.preco(l.sequencia, x)} />
      </Table.Td>
      <Table.Td ta="right" data-testid="linha-total">
        {formatarTotal(l.total, moeda)}
      </Table.Td>
      <Table.Td>
        <CloseButton size="sm" aria-label={t('checkout.acoes.removerItem')} onClick={() => acoes.current.remover(l.sequencia)} data-testid="remover-linha" />
      </Table.Td>
    </Table.Tr>
  );
}, mesmaLinhaNaTela);

/** "1,5" typed in a cell is 1.5; other text goes as typed (the rules refuse it). */
function normalizarDigitado(x: string): string {
  const t = x.trim();
  return /^[+-]?\d+(,\d+)?$/.test(t) ? t.replace(',', '.') : t;
}
