// The editor of one conditional (/condicional/$id): pieces added by code (with the
// multiplier), by search, with variations and ambiguous items, price editing with its
// discount release and the ERP's releases; giving back; invoicing pieces in a sale; the
// fiscal document; printouts; notes and history. Closing with pieces still out prints
// the receipt (asked) and, when the terminal asks for it, the liability acknowledgement.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Alert, Badge, Button, Card, Group, Kbd, Loader, SimpleGrid, Stack, Switch, Table, Text, TextInput } from '@mantine/core';
import { useParams } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { dec } from '../../domain/decimais';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../domain/numeros';
import { empresaDoRecibo } from '../../selling/caixa/acoes';
import { pedirLiberacao } from '../../selling/liberacao/entrada';
import { pedidoDePrecoDaLinha } from '../../selling/liberacao/pedidos';
import { DialogoBuscaProduto } from '../../selling/produtos/DialogoBuscaProduto';
import { EscolhaDeVariacao, type CandidatoDeEscolha } from '../../selling/produtos/EscolhaDeVariacao';
import { escanear, pesquisar } from '../../selling/produtos/servico';
import { dataBr, dataHoraBr, impressao, imprimirComPerguntas, mostrarPdf } from '../../selling/recibos';
import { DialogoCampos, textoDoErro, type PedidoDeCampos } from '../../selling/venda/dialogos';
import { configDoTerminal } from '../../selling/venda/terminal';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { logUi } from '../../shell/log';
import { camadaPopupAberta, useTeclaConcluir } from '../../shell/teclado';
import { AppScreen, useVoltarPadrao } from '../../shell/tela/AppScreen';
import { imprimirConfissaoDaCondicional } from './confissao';
import { tomarCriada } from './criada';
import { DialogoDevolver, DialogoFaturar } from './DialogosDePecas';
import { DialogoDocumentoFiscal, DialogoImprimir, DialogoNotas, type EscolhaDeImpressao } from './DialogosDoEditor';
import { importadorParaVenda } from './paraVenda';
import { cupomCondicional, type ContatoDoCliente } from './recibo';
import { itensMarcados, lerEntradaDePeca, pendentes, prazoVencido, quantidadeDaPeca, textoDaGrade, valorPendente, type Condicional } from './regras';
import { condicionalService, type OpcaoDeItem } from './servico';

type Dialogo = 'devolver' | 'faturar' | 'fiscal' | 'imprimir' | 'notas' | 'historico' | null;
type Candidato = CandidatoDeEscolha & { opcao?: OpcaoDeItem };
type Escolha = { candidatos: Candidato[]; responder: (c: Candidato | null) => void } | null;
type Busca = { texto: string; quantidade: string | null } | null;

const EDITAR_PRECO = 'zelvio.condicional.editarPreco';

export default function TelaCondicional() {
  const { t } = useTranslation();
  const voltar = useVoltarPadrao();
  const { id } = useParams({ strict: false }) as { id?: string };
  const [c, setC] = useState<Condicional | null>(() => tomarCriada(Number(id)));
  const [contato, setContato] = useState<ContatoDoCliente | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [erroPeca, setErroPeca] = useState<string | null>(null);
  const [entrada, setEntrada] = useState('');
  const [ocupado, setOcupado] = useState(false);
  const [dialogo, setDialogo] = useState<Dialogo>(null);
  const [perguntar, setPerguntar] = useState<{ pedido: PedidoDeCampos; responder: (v: Record<string, string> | null) => void } | null>(null);
  const [escolha, setEscolha] = useState<Escolha>(null);
  const [busca, setBusca] = useState<Busca>(null);
  const [exibirSaldo, setExibirSaldo] = useState(false);
  const [editarPreco, setEditarPreco] = useState(() => localStorage.getItem(EDITAR_PRECO) === '1');
  const campo = useRef<HTMLInputElement>(null);
  const fechando = useRef(false);

  const carregar = useCallback(async () => {
    try {
      setC(await condicionalService.detalhe(String(id)));
    } catch (e) {
      setErro(e instanceof Error ? e.message : t('condicional.erros.carregar'));
    }
  }, [id, t]);

  useEffect(() => {
    if (!c) void carregar();
    void configDoTerminal().then((x) => setExibirSaldo(!!x?.exibirSaldo));
    // The printable data tells whether the customer can be reached; what is missing is only logged.
    condicionalService.dadosImpressao(String(id)).then(
      (d) => {
        const cli = (d.cliente ?? {}) as Record<string, unknown>;
        const fone = cli.fone ? String(cli.fone) : null;
        const endereco = cli.endereco ? String(cli.endereco) : null;
        setContato({ fone, endereco });
        if (!fone || !endereco) void logUi.general('condicional.contato', `condicional ${id}: cliente sem ${!fone ? 'telefone' : ''}${!fone && !endereco ? ' e ' : ''}${!endereco ? 'endereço' : ''}`);
      },
      (e: unknown) => void logUi.general('condicional.contato', e),
    );
    // Once per conditional.
  }, [id]);

  const pedirCampos = (pedido: PedidoDeCampos) => new Promise<Record<string, string> | null>((responder) => setPerguntar({ pedido, responder: (v) => (setPerguntar(null), responder(v)) }));
  const escolher = (candidatos: Candidato[]) => new Promise<Candidato | null>((responder) => setEscolha({ candidatos, responder: (x) => (setEscolha(null), responder(x)) }));
  const deOpcoes = (opcoes: OpcaoDeItem[]): Candidato[] =>
    opcoes.map((o) => ({ produto_id: o.produto_id, grade_id: o.grade_id, descricao: o.descricao, grade_item1: o.grade_1, grade_item2: o.grade_2, saldo: o.estoque, opcao: o }));

  const vencido = c ? prazoVencido(c.data_limite_conclusao, new Date()) : false;
  const aberta = c?.status === 'pendente';

  /** Looks the product up on the conditional, asks what is needed, then registers it. */
  const registrarProduto = async (cond: Condicional, produtoId: number, gradeId: number | null, multiplicador: string | null) => {
    let p = await condicionalService.produto(cond.id, produtoId, gradeId);
    let opcao: OpcaoDeItem & { quantidade?: string };
    if (p.tipo === 'ambiguo') {
      const x = await escolher(deOpcoes(p.opcoes));
      if (!x?.opcao) return;
      p = await condicionalService.produto(cond.id, x.opcao.produto_id, x.opcao.grade_id);
      if (p.tipo !== 'produto') return;
    }
    opcao = p.produto;
    let quantidade = quantidadeDaPeca(multiplicador, opcao.quantidade);
    let preco = opcao.valor_venda ?? '';
    if (editarPreco) {
      const v = await pedirCampos({
        titulo: `${opcao.descricao}${textoDaGrade(opcao)}`,
        campos: [
          { nome: 'quantidade', rotulo: t('condicional.editor.quantidade'), inicial: quantidade },
          { nome: 'preco', rotulo: t('condicional.editor.preco'), inicial: preco },
        ],
        validar: (x) => (!dec(x.quantidade.replace(',', '.')).gt(0) || !dec(x.preco.replace(',', '.')).gt(0) ? t('condicional.editor.valoresInvalidos') : null),
      });
      if (!v) return;
      quantidade = dec(v.quantidade.replace(',', '.')).toString();
      preco = dec(v.preco.replace(',', '.')).toString();
      // A price below the conditional's table needs the discount release.
      const pedido = pedidoDePrecoDaLinha({ tabelaId: cond.tabela_preco_id, precoTabela: opcao.valor_venda, novoPreco: preco, quantidade, referente: opcao.descricao });
      if (pedido && !(await pedirLiberacao(pedido))) return setErroPeca(t('condicional.editor.liberacaoNegada'));
    }
    let reenviar = false;
    let protocolos: string[] = [];
    let grade = opcao.grade_id;
    for (;;) {
      const r = await condicionalService.registrarItem(cond.id, { produtoId: opcao.produto_id, gradeId: grade, quantidade, preco, reenviar, protocolos });
      if (r.tipo === 'registrado') {
        setC(r.condicional);
        aviso.sucesso(t('condicional.editor.registrado'));
        return;
      }
      if (r.tipo === 'ambiguo') {
        const x = await escolher(deOpcoes(r.opcoes));
        if (!x) return;
        grade = x.grade_id;
        continue;
      }
      if (r.tipo === 'jaEnviado') {
        if (!(await confirmar({ titulo: t('condicional.editor.jaEnviado'), descricao: r.mensagem, textoSim: t('condicional.editor.reenviar') }))) return;
        reenviar = true;
        continue;
      }
      const reg = await pedirLiberacao({ tipo: 'regrasDoServidor', regras: r.regras, clienteId: cond.cliente_id, limite: r.limite ?? undefined });
      if (!reg?.protocolos?.length) return setErroPeca(t('condicional.editor.liberacaoNegada'));
      protocolos = reg.protocolos;
    }
  };

  const comOcupado = async (f: () => Promise<void>, padrao: string) => {
    if (ocupado) return;
    setOcupado(true);
    setErroPeca(null);
    try {
      await f();
    } catch (e) {
      setErroPeca(textoDoErro(e, t, t(padrao)));
    } finally {
      setOcupado(false);
      setTimeout(() => campo.current?.focus(), 0);
    }
  };

  const ler = () => {
    if (!c) return;
    const texto = entrada;
    setEntrada('');
    const lido = lerEntradaDePeca(texto);
    if (lido.tipo === 'invalida') return setErroPeca(t('condicional.pecas.quantidadeInvalida'));
    if (lido.tipo === 'busca') return setBusca({ texto: lido.texto, quantidade: lido.quantidade });
    void comOcupado(async () => {
      const { resultado } = await escanear(lido.codigo, c.tabela_preco_id ?? 1);
      if (resultado.tipo === 'nenhum' || resultado.tipo === 'foraDeVenda') throw resultado.erro;
      let produto = resultado.tipo === 'um' ? resultado.produto : null;
      if (resultado.tipo === 'varios') {
        const x = await escolher(resultado.produtos);
        if (!x) return;
        produto = resultado.produtos.find((p) => p.produto_id === x.produto_id && p.grade_id === x.grade_id) ?? null;
      }
      if (produto) await registrarProduto(c, produto.produto_id, produto.grade_id, lido.quantidade);
    }, 'condicional.erros.localizar');
  };

  const levarParaVenda = async (marcadas: Record<number, string>) => {
    if (!c) return;
    const importar = importadorParaVenda();
    if (!importar) throw new Error(t('condicional.pecas.vendaIndisponivel'));
    const escolhidas = Object.fromEntries(itensMarcados(c.itens, marcadas).map((m) => [m.id, m.quantidade]));
    setDialogo(null);
    await importar({ clienteId: c.cliente_id, marcadas: escolhidas });
  };

  const imprimir = async (e: EscolhaDeImpressao, o: { faturados: boolean; devolvidos: boolean }) => {
    if (!c) return;
    setDialogo(null);
    try {
      if (e === 'termica') {
        const doc = cupomCondicional(c, { empresa: await empresaDoRecibo(), colunas: impressao.colunas(), contato });
        await imprimirComPerguntas(impressao, doc, { tipo: 'condicional', perguntar: (p) => confirmar({ titulo: p }), mostrarFalha: (r) => aviso.erro(impressao.mensagem(r)), log: (x, m) => void logUi.general(x, m) });
      } else if (e === 'pendencias') await mostrarPdf(await condicionalService.pdfDePendencias(c.cliente_id, o), t('condicional.imprimir.pendencias'));
      else await mostrarPdf(await condicionalService.pdf(c.id, e), `condicional ${c.id}`);
    } catch (err) {
      void logUi.general('condicional.imprimir', err);
      aviso.erro(err instanceof Error ? err.message : t('condicional.erros.pdf'));
    }
  };

  /** Closing with pieces out: the receipt (asked), then the liability acknowledgement when the terminal asks for it. */
  const fechar = async () => {
    if (!c || fechando.current) return;
    fechando.current = true;
    try {
      if (c.status === 'pendente' && pendentes(c).length > 0) {
        if (impressao.temImpressora()) {
          const doc = cupomCondicional(c, { empresa: await empresaDoRecibo(), colunas: impressao.colunas(), contato });
          await imprimirComPerguntas(impressao, doc, { tipo: 'condicional', perguntar: (p) => confirmar({ titulo: p }), mostrarFalha: (r) => aviso.erro(impressao.mensagem(r)), log: (x, m) => void logUi.general(x, m) });
        }
        if (await condicionalService.pedeConfissao()) await imprimirConfissaoDaCondicional(c, contato);
      }
      voltar();
    } finally {
      fechando.current = false;
    }
  };

  useTeclaConcluir(() => void fechar(), { ativo: !!c && dialogo === null && !perguntar && !escolha && !busca });

  useEffect(() => {
    const teclas: Record<string, () => void> = {
      F2: () => aberta && setDialogo('devolver'),
      F3: () => aberta && setDialogo('faturar'),
      F4: () => aberta && setDialogo('fiscal'),
      F7: () => setDialogo('imprimir'),
      F8: () => setDialogo('notas'),
    };
    const ouvir = (e: KeyboardEvent) => {
      const f = teclas[e.key];
      // F3 and F7 arrive with their default already cancelled by the page's shortcut guard,
      // so a cancelled default says nothing about whether the key was handled.
      if (!f || e.ctrlKey || e.altKey || camadaPopupAberta()) return;
      e.preventDefault();
      f();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, [aberta]);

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
  const botao = (rotulo: string, tecla: string, acao: () => void, desligado = false, testid?: string) => (
    <Button variant="light" onClick={acao} disabled={desligado} rightSection={<Kbd size="xs">{tecla}</Kbd>} data-testid={testid}>
      {rotulo}
    </Button>
  );

  return (
    <AppScreen titulo={c ? t(c.tipo_operacao === 2 ? 'condicional.editor.tituloReserva' : 'condicional.editor.titulo', { id: c.id }) : t('app.titulos.condicionalDetalhe')}>
      {erro && (
        <Alert color="red" data-testid="condicional-erro">
          {erro}
        </Alert>
      )}
      {!c && !erro && <Loader />}
      {c && (
        <Stack data-testid="tela-condicional" data-status={c.status}>
          <Card withBorder>
            <SimpleGrid cols={4}>
              {par(t('condicional.editor.cliente'), `${c.cliente_id} — ${c.n_cliente}`, 'condicional-cliente')}
              {par(t('condicional.editor.vendedor'), c.n_vendedor ?? '—')}
              {par(t('condicional.editor.emissao'), dataHoraBr(c.data_emissao))}
              {par(
                t('condicional.editor.prazo'),
                c.data_limite_conclusao ? (
                  <Text span size="sm" c={vencido && aberta ? 'red' : undefined}>
                    {dataBr(c.data_limite_conclusao)}
                  </Text>
                ) : (
                  t('condicional.lista.semPrazo')
                ),
              )}
              {par(t('condicional.editor.situacao'), <Badge variant="light">{t(`condicional.status.${c.status}`, { defaultValue: c.status })}</Badge>, 'condicional-status')}
              {par(t('condicional.editor.tabela'), c.n_tabela ?? '—')}
              {par(t('condicional.editor.canal'), c.n_canal ?? '—')}
              {par(t('condicional.editor.pendente'), <b>{formatarTotal(valorPendente(c.itens))}</b>, 'condicional-valor-pendente')}
            </SimpleGrid>
          </Card>
          {aberta && vencido && (
            <Alert color="orange" data-testid="condicional-prazo-vencido">
              {t('condicional.editor.prazoVencido', { data: dataBr(c.data_limite_conclusao) })}
            </Alert>
          )}
          {aberta && !vencido && (
            <Group align="flex-end">
              <TextInput
                ref={campo}
                style={{ flex: 1 }}
                label={t('condicional.editor.peca')}
                placeholder={t('condicional.editor.pecaPlaceholder')}
                value={entrada}
                onChange={(e) => setEntrada(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    ler();
                  }
                }}
                disabled={ocupado}
                autoComplete="off"
                autoFocus
                data-testid="condicional-peca"
              />
              <Switch
                label={t('condicional.editor.editarPreco')}
                checked={editarPreco}
                onChange={(e) => {
                  const v = e.currentTarget.checked;
                  setEditarPreco(v);
                  localStorage.setItem(EDITAR_PRECO, v ? '1' : '0');
                }}
              />
            </Group>
          )}
          {erroPeca && (
            <Alert color="red" data-testid="condicional-peca-erro" withCloseButton onClose={() => setErroPeca(null)}>
              {erroPeca}
            </Alert>
          )}
          <Table striped data-testid="condicional-itens">
            <Table.Thead>
              <Table.Tr>
                {(['codigo', 'descricao', 'pendente', 'devolvido', 'faturado', 'valor', 'total'] as const).map((k) => (
                  <Table.Th key={k} ta={k === 'codigo' || k === 'descricao' ? undefined : 'right'}>
                    {t(`condicional.editor.colunas.${k}`)}
                  </Table.Th>
                ))}
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {c.itens.map((i) => (
                <Table.Tr key={i.id} data-testid="condicional-item">
                  <Table.Td>{i.produto_id}</Table.Td>
                  <Table.Td>
                    {i.descricao}
                    {textoDaGrade(i)}
                    {dec(i.desconto_unitario).gt(0) && (
                      <Text span size="xs" c="dimmed">
                        {' '}
                        ({t('condicional.editor.desconto')} {formatarTotal(i.desconto_unitario)})
                      </Text>
                    )}
                  </Table.Td>
                  <Table.Td ta="right" data-testid="item-pendente">
                    {formatarQuantidade(i.quantidade)}
                  </Table.Td>
                  <Table.Td ta="right" data-testid="item-devolvido">
                    {formatarQuantidade(i.devolvido)}
                  </Table.Td>
                  <Table.Td ta="right" data-testid="item-faturado">
                    {formatarQuantidade(i.faturado)}
                  </Table.Td>
                  <Table.Td ta="right">{formatarUnitario(i.valor_final)}</Table.Td>
                  <Table.Td ta="right">{formatarTotal(dec(i.quantidade).plus(i.devolvido).plus(i.faturado).mul(i.valor_final).toFixed(2))}</Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
          {c.itens.length === 0 && (
            <Text size="sm" c="dimmed">
              {t('condicional.editor.semItens')}
            </Text>
          )}
          <Group>
            {botao(t('condicional.editor.devolver'), 'F2', () => setDialogo('devolver'), !aberta || pendentes(c).length === 0, 'condicional-devolver')}
            {botao(t('condicional.editor.faturar'), 'F3', () => setDialogo('faturar'), !aberta || pendentes(c).length === 0, 'condicional-faturar')}
            {botao(t('condicional.editor.fiscal'), 'F4', () => setDialogo('fiscal'), !aberta || pendentes(c).length === 0, 'condicional-fiscal')}
            {botao(t('condicional.editor.imprimir'), 'F7', () => setDialogo('imprimir'), false, 'condicional-imprimir')}
            {botao(t('condicional.editor.notas'), 'F8', () => setDialogo('notas'), false, 'condicional-notas-abrir')}
            <Button variant="subtle" onClick={() => setDialogo('historico')}>
              {t('condicional.editor.historico')}
            </Button>
            <Button onClick={() => void fechar()} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="condicional-fechar" ml="auto">
              {t('condicional.editor.fechar')}
            </Button>
          </Group>
        </Stack>
      )}
      {c && dialogo === 'devolver' && <DialogoDevolver condicional={c} onAtualizada={setC} onFechar={() => setDialogo(null)} />}
      {c && dialogo === 'faturar' && <DialogoFaturar condicional={c} onLevar={levarParaVenda} onFechar={() => setDialogo(null)} />}
      {c && dialogo === 'fiscal' && (
        <DialogoDocumentoFiscal
          condicional={c}
          onGerado={() => {
            setDialogo(null);
            void carregar();
          }}
          onFechar={() => setDialogo(null)}
        />
      )}
      {c && dialogo === 'imprimir' && <DialogoImprimir temImpressora={impressao.temImpressora()} onEscolher={(e, o) => void imprimir(e, o)} onFechar={() => setDialogo(null)} />}
      {c && (dialogo === 'notas' || dialogo === 'historico') && <DialogoNotas condicional={c} abaInicial={dialogo} onFechar={() => setDialogo(null)} />}
      {perguntar && <DialogoCampos pedido={perguntar.pedido} onFim={perguntar.responder} />}
      {escolha && (
        <EscolhaDeVariacao
          aberto
          candidatos={escolha.candidatos}
          onEscolher={(x) => escolha.responder(x)}
          onFechar={() => escolha.responder(null)}
          titulo={t('condicional.editor.qualVariacao')}
        />
      )}
      {busca && c && (
        <DialogoBuscaProduto
          aberto
          onFechar={() => setBusca(null)}
          pesquisar={pesquisar}
          tabelas={[]}
          tabelaPadrao={c.tabela_preco_id}
          exibirSaldo={exibirSaldo}
          textoInicial={busca.texto}
          formatarValor={(v) => (v === null ? '—' : formatarUnitario(v))}
          onEscolher={(l) => {
            const q = busca.quantidade;
            setBusca(null);
            void comOcupado(() => registrarProduto(c, l.id, l.grade_id, q), 'condicional.erros.registrar');
          }}
        />
      )}
    </AppScreen>
  );
}
