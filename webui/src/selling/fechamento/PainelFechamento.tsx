// "Fechamento da venda" (F6): the option list, the totals and balance, the entries
// recorded so far and the panel of the kind being recorded; F6 again finishes.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ActionIcon, Alert, Badge, Box, Button, Checkbox, Divider, Grid, Group, Kbd, Loader, Modal, Stack, Table, Text, Textarea } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { criarLoja, useLoja } from '../../shell/loja';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { logUi } from '../../shell/log';
import { focarInicio, useFocoInicial, useTeclaConcluir } from '../../shell/teclado';
import { CampoData } from '../../shell/campos';
import { formatarTotal } from '../../domain/numeros';
import { dec } from '../../domain/decimais';
import { complementoDoPagamento, opcoesDoPainel, saldoDosPagamentos, totaisDoPainel, type Pagamento } from '../../domain/pagamentos';
import { cuponsDoSorteio, pedidosDoDescontoDeFechamento } from '../../domain/fechamento';
import { validadeDoOrcamento } from '../../domain/venda';
import { pedirLiberacao } from '../liberacao/entrada';
import type { PedidoDeFechamento } from '../venda/fechamento';
import { aposFechar } from './aposFechar';
import { lerSorteio, num, txt } from './consultas';
import type { FichaDoCliente } from './consultas';
import {
  combinarPedidos,
  conferirClienteParaCredito,
  fechar,
  fichaDoCliente,
  lerRascunho,
  preparar,
  problema,
  salvarRascunho,
  situacaoDeCredito,
  ErroDePagamento,
  RASCUNHO_VAZIO,
  type Preparo,
  type Rascunho,
} from './servico';
import { PainelTef } from '../tef/PainelTef';
import { ListaDeOpcoes, useListaDeOpcoes } from './ListaDeOpcoes';
import { desfazerEntradaTef } from '../tef/entrada';
import { PainelCartao, PainelCheque, PainelDinheiro, PainelPix, PainelVale, PainelValePresente, useTextoDoProblema } from './Paineis';
import { PainelCrediario, PainelIntencao } from './PainelCrediario';
import { PainelAjustes } from './PainelAjustes';

export const lojaFechamento = criarLoja<PedidoDeFechamento | null>(null);

/** What F6 on the sale screen calls. */
export function abrirPainelDeFechamento(pedido: PedidoDeFechamento): void {
  if (lojaFechamento.obter()) return;
  lojaFechamento.definir(pedido);
}

const hoje = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

const ROTULOS: Record<string, string> = {
  dinheiro: 'fechamento.opcoes.dinheiro',
  pix: 'fechamento.opcoes.pix',
  tef: 'fechamento.opcoes.tef',
  cartao: 'fechamento.opcoes.cartao',
  cheque: 'fechamento.opcoes.cheque',
  vale: 'fechamento.opcoes.vale',
  valePresente: 'fechamento.opcoes.valePresente',
  crediario: 'fechamento.opcoes.crediario',
  intencao: 'fechamento.opcoes.intencao',
  ajustes: 'fechamento.opcoes.ajustes',
  observacao: 'fechamento.opcoes.observacao',
  receberNaEntrega: 'fechamento.opcoes.receberNaEntrega',
  presente: 'fechamento.opcoes.presente',
  trocoContraVale: 'fechamento.opcoes.trocoContraVale',
};
const ALTERNAVEIS = new Set(['receberNaEntrega', 'presente', 'trocoContraVale']);

export function HostFechamento() {
  const pedido = useLoja(lojaFechamento);
  if (!pedido) return null;
  return <PainelFechamento key={pedido.venda.hibridoId} pedido={pedido} fechar={() => lojaFechamento.definir(null)} />;
}

export function PainelFechamento({ pedido, fechar: fecharPainel }: { pedido: PedidoDeFechamento; fechar: () => void }) {
  const { t } = useTranslation();
  const textoDoProblema = useTextoDoProblema();
  const hibridoId = pedido.venda.hibridoId;
  const [preparo, setPreparo] = useState<Preparo | null>(null);
  const [r, setR] = useState<Rascunho>(RASCUNHO_VAZIO);
  const [ficha, setFicha] = useState<FichaDoCliente | null>(null);
  const [aberto, setAberto] = useState<string | null>(null);
  const [finalizando, setFinalizando] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const [validade, setValidade] = useState('');
  const conteudo = useRef<HTMLDivElement>(null);
  const listaDeOpcoes = useRef<HTMLDivElement>(null);
  const painelAberto = useRef<HTMLDivElement>(null);
  // A question asked over the panel gives the focus back to what held it when it opened
  // (the close button, while the panel was loading): the list takes it again.
  const focarLista = () => setTimeout(() => focarInicio(listaDeOpcoes.current), 0);
  // the TEF kind uses Escape for its own steps and to cancel a charge
  const escDoPainel = useRef<(() => boolean) | null>(null);

  // Opening: options, draft, the quote and raffle questions, the gift question.
  useEffect(() => {
    let vivo = true;
    void (async () => {
      try {
        const p = await preparar(hibridoId);
        if (!vivo) return;
        if (p.linhas.length === 0) {
          aviso.atencao(t('fechamento.erros.semItens'));
          return fecharPainel();
        }
        if (p.modo === 'orcamento' && p.clienteId === null) {
          const informar = await confirmar({ titulo: t('fechamento.abertura.orcamentoSemClienteTitulo'), descricao: t('fechamento.abertura.orcamentoSemCliente') });
          if (informar) return fecharPainel();
        }
        if (p.terminal.participaSorteio && p.clienteId === null && p.modo !== 'orcamento') {
          const s = await lerSorteio(hoje());
          const total = totaisDoPainel(p.linhas, RASCUNHO_VAZIO.ajustes).totalAPagar;
          const cupons = cuponsDoSorteio(s, { total, orcamento: false, canalVendaId: num(p.venda.venda.canal_venda_id), dav: p.venda.modelo === 3 });
          if (s && cupons > 0) {
            const identificar = await confirmar({ titulo: t('fechamento.abertura.sorteio', { sorteio: s.descricao }), textoSim: t('fechamento.abertura.identificar'), textoNao: t('fechamento.abertura.seguirSem') });
            if (identificar) return fecharPainel();
          }
        }
        const rasc = (await lerRascunho(hibridoId)) ?? RASCUNHO_VAZIO;
        if (!vivo) return;
        setPreparo(p);
        setR(rasc);
        setValidade(txt(p.venda.venda.orcamento_validade) || validadeDoOrcamento(new Date(), null));
        if (p.clienteId !== null) {
          void fichaDoCliente(p.clienteId).then((f) => vivo && setFicha(f));
          void situacaoDeCredito(p.clienteId, p.terminal.empresaId).catch((e) => logUi.general('fechamento.situacaoCredito', e));
        }
        if (p.modo === 'recebimento' && p.terminal.perguntarPresente && rasc.presente === null) {
          const presente = await confirmar({ titulo: t('fechamento.presente.pergunta'), descricao: t('fechamento.presente.descricao') });
          if (vivo) {
            mudar({ ...rasc, presente });
            focarLista();
          }
        }
      } catch (e) {
        aviso.erro(e instanceof Error ? e.message : String(e), t('fechamento.titulo'));
        fecharPainel();
      }
    })();
    return () => {
      vivo = false;
    };
  }, [hibridoId]);

  const mudar = useCallback(
    (novo: Rascunho) => {
      setR(novo);
      setErro(null);
      salvarRascunho(hibridoId, novo).catch((e) => aviso.erro(t('fechamento.erros.rascunho', { erro: e instanceof Error ? e.message : String(e) })));
    },
    [hibridoId],
  );

  const totais = useMemo(() => (preparo ? totaisDoPainel(preparo.linhas, r.ajustes) : null), [preparo, r.ajustes]);
  const saldo = useMemo(() => saldoDosPagamentos(totais?.totalAPagar ?? '0', r.pagamentos), [totais, r.pagamentos]);
  const opcoes = useMemo(
    () => (preparo ? opcoesDoPainel({ modo: preparo.modo, tefAtivo: preparo.terminal.tefAtivo, oferecerTef: true, comCliente: preparo.clienteId !== null, temTroco: dec(saldo.troco).gt(0), contraValeMarcado: r.trocoContraVale }) : []),
    [preparo, saldo.troco, r.trocoContraVale],
  );
  const prob = preparo ? problema(preparo, r) : null;

  const adicionar = (p: Pagamento) => {
    mudar({ ...r, pagamentos: [...r.pagamentos, { ...p, chave: `${Date.now()}-${r.pagamentos.length}` }] });
    setAberto(null);
  };

  const remover = async (i: number) => {
    const p = r.pagamentos[i];
    const ok = await confirmar({ titulo: t('fechamento.remover.titulo'), descricao: t('fechamento.remover.descricao', { forma: t(ROTULOS[p.tipo] ?? p.tipo), valor: formatarTotal(p.valor, preparo?.moeda) }), destrutivo: true });
    if (!ok) return focarLista();
    // a card charge is undone with the client before its entry goes
    if (p.tipo === 'tef' && !(await desfazerEntradaTef(p))) return focarLista();
    mudar({ ...r, pagamentos: r.pagamentos.filter((_, k) => k !== i) });
    focarLista();
  };

  const abrirOpcao = async (op: string) => {
    if (!preparo) return;
    if (ALTERNAVEIS.has(op)) {
      const chave = op as 'receberNaEntrega' | 'presente' | 'trocoContraVale';
      return mudar({ ...r, [chave]: !r[chave] });
    }
    if (op === 'cheque' || op === 'crediario') {
      const recusa = await conferirClienteParaCredito(op, preparo.clienteId);
      if (recusa) return aviso.atencao(textoDoProblema(recusa));
    }
    setAberto(op);
  };

  const aplicarAjustes = async (a: Rascunho['ajustes']) => {
    if (!preparo) return;
    let liberacao = r.liberacaoDoRodape;
    if (!dec(a.desconto).gt(0)) liberacao = null;
    else if (a.desconto !== r.ajustes.desconto) {
      const pedidos = pedidosDoDescontoDeFechamento(
        preparo.linhas.map((l) => ({
          quantidade: txt(l.linha.quantidade) || '1',
          valor_unitario: txt(l.linha.valor_unitario) || '0',
          total: l.total as string,
          promocional: l.promocional,
          tabela_id: num(l.linha.tabela_id),
          dados: l.dados as never,
        })),
        a.desconto,
        num(preparo.venda.venda.tabela_id),
      );
      const combinado = combinarPedidos(pedidos as unknown as Parameters<typeof combinarPedidos>[0]);
      if (combinado) {
        const concedida = await pedirLiberacao(combinado);
        if (!concedida) return; // refused: the previous adjustments stay
        liberacao = concedida;
      }
    }
    mudar({ ...r, ajustes: a, liberacaoDoRodape: liberacao });
    setAberto(null);
  };

  const finalizar = async () => {
    if (!preparo || finalizando || aberto) return;
    if (prob) return setErro(textoDoProblema(prob));
    setFinalizando(true);
    setErro(null);
    try {
      const feito = await fechar(
        {
          hibridoId,
          pagamentos: r.pagamentos.map(({ chave: _c, ...p }) => p as Pagamento),
          ajustes: r.ajustes,
          receberNaEntrega: r.receberNaEntrega,
          observacao: r.observacao,
          trocoContraVale: r.trocoContraVale,
          presente: !!r.presente,
          validadeOrcamento: preparo.modo === 'orcamento' ? validade : null,
          liberacoes: [...r.liberacoes, ...(r.liberacaoDoRodape ? [r.liberacaoDoRodape] : [])],
        },
        { preparo },
      );
      fecharPainel();
      void aposFechar(feito, { preparo, presente: !!r.presente, concluida: pedido.concluida });
    } catch (e) {
      const msg = e instanceof ErroDePagamento ? textoDoProblema(e.problema) : e instanceof Error ? e.message : String(e);
      setErro(msg);
      void logUi.general('fechamento.fechar', msg);
    } finally {
      setFinalizando(false);
    }
  };

  useTeclaConcluir(() => void finalizar(), { ativo: !!preparo && !aberto, container: conteudo });

  // The focus follows the work: the option list when the panel is ready and whenever a
  // kind's panel closes, the kind's first field when one opens (typed digits land there).
  useFocoInicial(listaDeOpcoes, !!preparo && !aberto);
  useFocoInicial(painelAberto, aberto);

  // Arrows move in the option list, Enter opens; Escape goes back.
  const { foco, setFoco } = useListaDeOpcoes({ opcoes, ativa: !!preparo && !aberto, abrir: abrirOpcao, conteudo, alcance: 'pagina' });

  const voltar = () => {
    if (escDoPainel.current?.()) return;
    if (aberto) return setAberto(null);
    if (r.pagamentos.some((p) => p.tipo === 'tef')) return void aviso.atencao(t('tef.cobranca.naoPodeFechar'));
    fecharPainel();
  };

  const moeda = preparo?.moeda;
  const props = preparo && totais ? { preparo, rascunho: r, saldo, total: totais.totalAPagar, hoje: hoje(), adicionar, voltar: () => setAberto(null) } : null;

  return (
    <Modal
      opened
      onClose={voltar}
      size="80rem"
      title={<Text fw={700}>{t('fechamento.titulo')}</Text>}
      closeOnEscape
      zIndex={300}
    >
      <div ref={conteudo} data-testid="painel-fechamento">
        {!preparo || !totais || !props ? (
          <Group justify="center" p="xl">
            <Loader />
          </Group>
        ) : (
          <Grid>
            <Grid.Col span={3}>
              <Badge mb="xs" variant="light" data-testid="modo-fechamento">
                {t(`fechamento.modos.${preparo.modo}`)}
              </Badge>
              <ListaDeOpcoes
                opcoes={opcoes}
                foco={foco}
                setFoco={setFoco}
                abrir={abrirOpcao}
                rotulo={(op) => t(ROTULOS[op] ?? op)}
                marca={(op) => (ALTERNAVEIS.has(op) ? <Checkbox readOnly checked={!!r[op as 'presente']} tabIndex={-1} /> : undefined)}
                lista={listaDeOpcoes}
              />
            </Grid.Col>
            <Grid.Col span={5} ref={painelAberto}>
              {aberto === 'dinheiro' && <PainelDinheiro {...props} />}
              {aberto === 'tef' && <PainelTef {...props} esc={escDoPainel} />}
              {aberto === 'pix' && <PainelPix {...props} />}
              {aberto === 'cartao' && <PainelCartao {...props} />}
              {aberto === 'cheque' && <PainelCheque {...props} />}
              {aberto === 'vale' && <PainelVale {...props} clienteId={preparo.clienteId} />}
              {aberto === 'valePresente' && <PainelValePresente {...props} />}
              {aberto === 'intencao' && <PainelIntencao {...props} ficha={ficha} />}
              {aberto === 'crediario' && <PainelCrediario {...props} ficha={ficha} descontoFechamento={r.ajustes.desconto} />}
              {aberto === 'ajustes' && (
                <PainelAjustes preparo={preparo} rascunho={r} baseDesconto={totais.baseDesconto} somaLinhas={totais.somaLinhas} aplicar={(a) => void aplicarAjustes(a)} voltar={() => setAberto(null)} />
              )}
              {aberto === 'observacao' && (
                <Stack>
                  <Textarea label={t('fechamento.opcoes.observacao')} autosize minRows={3} defaultValue={r.observacao} onBlur={(e) => mudar({ ...r, observacao: e.currentTarget.value })} data-autofocus data-testid="campo-observacao" />
                  <Group justify="flex-end">
                    <Button onClick={() => setAberto(null)}>{t('fechamento.painel.ok')}</Button>
                  </Group>
                </Stack>
              )}
              {!aberto && (
                <Stack gap="xs">
                  <Text size="sm" c="dimmed">
                    {t('fechamento.painel.dica')}
                  </Text>
                  <Table data-testid="lancamentos">
                    <Table.Tbody>
                      {r.pagamentos.map((p, i) => (
                        <Table.Tr key={p.chave ?? i}>
                          <Table.Td>{t(ROTULOS[p.tipo] ?? p.tipo)}</Table.Td>
                          <Table.Td>
                            <Text size="xs" c="dimmed">
                              {p.tipo === 'intencao' ? t(`fechamento.intencao.formas.${p.forma}`) + (p.parcelas > 1 ? ` ${p.parcelas}x` : '') : (complementoDoPagamento(p, { moedas: preparo.moedas, simbolo: moeda?.simbolo, moedaEmpresaId: preparo.moedaEmpresa.id }) ?? '')}
                            </Text>
                          </Table.Td>
                          <Table.Td ta="right">{formatarTotal(p.valor, moeda)}</Table.Td>
                          <Table.Td w={40}>
                            <ActionIcon variant="subtle" color="red" onClick={() => void remover(i)} aria-label={t('fechamento.remover.titulo')}>
                              ×
                            </ActionIcon>
                          </Table.Td>
                        </Table.Tr>
                      ))}
                    </Table.Tbody>
                  </Table>
                  {preparo.modo === 'orcamento' && <CampoData label={t('fechamento.orcamento.validade')} value={validade} onChange={setValidade} somentePassado={false} />}
                  {r.observacao && (
                    <Text size="sm">
                      {t('fechamento.opcoes.observacao')}: {r.observacao}
                    </Text>
                  )}
                </Stack>
              )}
            </Grid.Col>
            <Grid.Col span={4}>
              <Box data-testid="totais-fechamento">
                <Linha rotulo={t('fechamento.totais.bruto')} valor={formatarTotal(totais.totalBruto, moeda)} />
                <Linha rotulo={t('fechamento.totais.desconto')} valor={formatarTotal(totais.desconto, moeda)} />
                <Linha rotulo={t('fechamento.totais.acrescimo')} valor={formatarTotal(totais.acrescimo, moeda)} />
                <Linha rotulo={t('fechamento.totais.frete')} valor={formatarTotal(totais.frete, moeda)} />
                <Divider my={4} />
                <Linha rotulo={t('fechamento.totais.aPagar')} valor={formatarTotal(totais.totalAPagar, moeda)} forte testid="total-a-pagar" />
                <Linha rotulo={t('fechamento.totais.pago')} valor={formatarTotal(saldo.pago, moeda)} />
                {saldo.estado === 'troco' && <Linha rotulo={t('fechamento.totais.troco')} valor={formatarTotal(saldo.troco, moeda)} forte cor="blue" testid="troco" />}
                {saldo.estado === 'falta' && <Linha rotulo={t('fechamento.totais.falta')} valor={formatarTotal(saldo.falta, moeda)} forte cor="red" testid="falta" />}
                {saldo.estado === 'pago' && <Text c="green" fw={700}>{t('fechamento.totais.quitado')}</Text>}
              </Box>
              {(erro || prob) && (
                <Alert mt="sm" color={erro ? 'red' : 'yellow'} data-testid="fechamento-problema">
                  {erro ?? textoDoProblema(prob)}
                </Alert>
              )}
              <Button fullWidth mt="md" size="md" onClick={() => void finalizar()} loading={finalizando} disabled={finalizando || !!aberto} data-testid="fechamento-finalizar" rightSection={<Kbd>F6</Kbd>}>
                {t('fechamento.finalizar')}
              </Button>
            </Grid.Col>
          </Grid>
        )}
      </div>
    </Modal>
  );
}

function Linha({ rotulo, valor, forte, cor, testid }: { rotulo: string; valor: string; forte?: boolean; cor?: string; testid?: string }) {
  return (
    <Group justify="space-between" gap="xs">
      <Text size={forte ? 'lg' : 'sm'} fw={forte ? 700 : 400} c={cor}>
        {rotulo}
      </Text>
      <Text size={forte ? 'lg' : 'sm'} fw={forte ? 700 : 400} c={cor} data-testid={testid}>
        {valor}
      </Text>
    </Group>
  );
}
