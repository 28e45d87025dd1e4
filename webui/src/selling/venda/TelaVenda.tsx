// The sale screen, both layouts: tabs of open sales, the code field, the lines (a list
// on the cashier layout, an editable grid on the counter), the header card, the actions
// with their keys and the dialogs they open.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as KE } from 'react';
import { Badge, Button, Card, CloseButton, Group, Kbd, Loader, SimpleGrid, Stack, Text, Tooltip } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatarCpfCnpj, lerCpfCnpj } from '../../domain/documentos';
import { formatarQuantidade, formatarTotal, formatarUnitario } from '../../domain/numeros';
import { ErroDePreco } from '../../domain/precos';
import {
  acaoDoAtalho,
  acoesVisiveis,
  colunasDoMenu,
  dicasOciosas,
  ErroDeVenda,
  MODELO_ORCAMENTO,
  totaisDaVenda,
  type AcaoDaTela,
  type ConfigDaTela,
  type LinhaDeAcao,
} from '../../domain/venda';
import { aviso } from '../../shell/avisos';
import { useConfigMoeda } from '../../shell/campos/configMoeda';
import { confirmar } from '../../shell/confirmacao';
import { criarLoja, useLoja } from '../../shell/loja';
import { logUi } from '../../shell/log';
import { useReferencia } from '../../shell/referencia/ReferenciaProvider';
import { sessaoOperador } from '../../shell/sessao';
import { camadaPopupAberta } from '../../shell/teclado';
import { AppScreen, useGuardaDeSaida } from '../../shell/tela/AppScreen';
import { LimiteDeErro } from '../../shell/tela/LimiteDeErro';
import { configLocal } from '../../session/configLocal';
import { acoesDoCaixa, lojaSituacaoCaixa } from '../caixa';
import { liberacaoService, pedirLiberacao } from '../liberacao/entrada';
import { historico } from '../historico';
import { DialogoBuscaProduto } from '../produtos/DialogoBuscaProduto';
import { EscolhaDeVariacao } from '../produtos/EscolhaDeVariacao';
import { CpfNoPinpad } from '../tef/CpfNoPinpad';
import { ErroDeProduto } from '../produtos/leituraCodigo';
import type { ProdutoDaVenda } from '../produtos/busca';
import { escanear, pesquisar, servicoDeProdutos } from '../produtos/servico';
import { buscarClientes, listarVendedores } from './consultas';
import {
  DialogoCampos,
  DialogoCusto,
  DialogoDocumento,
  DialogoEscolha,
  DialogoTabelas,
  MenuDoCaixa,
  TABELA_DA_VENDA,
  textoDoErro,
  type OpcaoDeTabela,
  type PedidoDeCampos,
  type PedidoDeEscolha,
  type RespostaDeEscolha,
} from './dialogos';
import { DialogoNovaOperacao, type RespostaNovaOperacao } from './DialogoNovaOperacao';
import { novoClienteRapido } from '../../customers/pessoas/NovoCliente';
import { lojaVendas, vendasAbertas } from './estado';
import { DialogoCambio } from './DialogoCambio';
import { abrirNovaDevolucao } from '../../customers/devolucao/DialogoNovaDevolucao';
import { abrirNovaCondicional } from '../../customers/condicional/DialogoNovaCondicional';
import { abrirExtratoValePresente } from '../valePresente/DialogoExtrato';
import { abrirRecebimento } from '../recebimento';
import { abrirFechamento } from './fechamento';
import { importarCondicional } from './importacao/importar';
import {
  documentoDoCliente,
  moedasDaOperacao,
  vendaService,
  type Exigencias,
  type OpcoesDeTabela,
  type MoedaDaOperacao,
  type ResultadoDaLinha,
  type VendaAberta,
} from './servico';
import { configDoTerminal, recarregarTerminal, situacaoDoCaixa, type ConfigDoTerminal, type SituacaoDoCaixa } from './terminal';
import { CampoCodigo, GradeDoBalcao, ListaDeLinhas, UltimoItem } from './LinhasDaVenda';
import { CartaoCabecalho, COR_NFCE } from './CartaoCabecalho';

export type Layout = 'pdv' | 'balcao';

/** A pause in the key presses this long ends a scanner's burst (its keys come a few ms apart). */
const PAUSA_DO_LEITOR_MS = 150;

const ehCampoDeTexto = (el: EventTarget | null) => {
  const h = el as HTMLElement | null;
  if (!h) return false;
  if (h.isContentEditable) return true;
  if (h.tagName === 'TEXTAREA' || h.tagName === 'SELECT') return true;
  return h.tagName === 'INPUT' && !['button', 'checkbox', 'radio', 'submit'].includes((h as HTMLInputElement).type);
};

type Dialogo =
  | { tipo: 'campos'; pedido: PedidoDeCampos; fim: (v: Record<string, string> | null) => void }
  | { tipo: 'escolha'; pedido: PedidoDeEscolha; fim: (v: RespostaDeEscolha | null) => void }
  | { tipo: 'documento'; fim: (m: number | null) => void }
  | { tipo: 'novaOperacao'; exigencias: Exigencias; vendedores: Awaited<ReturnType<typeof listarVendedores>>; sugerido: number | null; fim: (r: RespostaNovaOperacao | null) => void }
  | { tipo: 'variacao'; candidatos: ProdutoDaVenda[]; fim: (p: ProdutoDaVenda | null) => void }
  | { tipo: 'menu' }
  | { tipo: 'custo'; dados: ReturnType<typeof vendaService.custoDaOperacao> }
  | { tipo: 'busca'; texto?: string }
  | { tipo: 'cambio' }
  | { tipo: 'tabelas'; titulo: string; descricao?: string; opcoes: OpcaoDeTabela[]; somenteLeitura: boolean; outra?: string; fim: (id: number | null) => void };

export function TelaVenda({ layout }: { layout: Layout }) {
  const { t, i18n } = useTranslation();
  const navegar = useNavigate();
  const moeda = useConfigMoeda();
  const pedirReferencia = useReferencia();
  const estado = useLoja(lojaVendas);
  const ativa = estado.abas.find((v) => v.numero === estado.ativa) ?? null;
  const [terminal, setTerminal] = useState<ConfigDoTerminal | null>(null);
  const [caixa, setCaixa] = useState<SituacaoDoCaixa | null>(null);
  // The code field keeps its text in a store of its own: typing and clearing it must not
  // redraw the whole screen.
  const codigoLoja = useMemo(() => criarLoja(''), []);
  const setCodigo = codigoLoja.definir;
  const [dialogo, setDialogo] = useState<Dialogo | null>(null);
  const [linhaSelecionada, setLinhaSelecionada] = useState<number | null>(null);
  // The last item's picture arrives after its line: only the card that shows it redraws.
  const imagemLoja = useMemo(() => criarLoja<{ pedido: number; src: string | null } | null>(null), []);
  const [moedas, setMoedas] = useState<MoedaDaOperacao[]>([]);
  const campoCodigo = useRef<HTMLInputElement | null>(null);
  const abrindoNova = useRef(false);

  const erro = useCallback((e: unknown, titulo?: string) => {
    if (!(e instanceof ErroDeVenda || e instanceof ErroDeProduto || e instanceof ErroDePreco)) void logUi.general('venda', e);
    aviso.erro(textoDoErro(e, t, t('venda.erros.alterar')), titulo);
  }, [t]);

  const perguntar = useCallback((pedido: PedidoDeCampos) => new Promise<Record<string, string> | null>((fim) => setDialogo({ tipo: 'campos', pedido, fim })), []);
  const escolher = useCallback((pedido: PedidoDeEscolha) => new Promise<RespostaDeEscolha | null>((fim) => setDialogo({ tipo: 'escolha', pedido, fim })), []);
  const fechar = () => setDialogo(null);
  // A dialog that failed to draw is answered as cancelled, so whoever waits for it goes on.
  const dialogoAtual = useRef(dialogo);
  dialogoAtual.current = dialogo;
  const cancelarDialogo = useCallback(() => {
    const d = dialogoAtual.current;
    setDialogo(null);
    if (d && 'fim' in d) (d.fim as (r: null) => void)(null);
  }, []);

  // --- opening the screen ------------------------------------------------------------------
  useEffect(() => {
    let vivo = true;
    void (async () => {
      try {
        recarregarTerminal();
        const c = await configDoTerminal();
        if (!vivo) return;
        setTerminal(c);
        setCaixa(await situacaoDoCaixa(c, sessaoOperador.obter()?.usuarioId ?? null));
        if (c?.paraguai) setMoedas(await moedasDaOperacao());
        await vendasAbertas.carregar();
      } catch (e) {
        erro(e);
      }
    })();
    return () => {
      vivo = false;
      vendasAbertas.esquecer();
    };
  }, [erro]);

  // The register opened or closed elsewhere (its dialogs): read the situation again.
  const situacaoDoRegistro = useLoja(lojaSituacaoCaixa);
  useEffect(() => {
    if (!terminal) return;
    void situacaoDoCaixa(terminal, sessaoOperador.obter()?.usuarioId ?? null).then(setCaixa, () => undefined);
  }, [terminal, situacaoDoRegistro]);

  const configTela: ConfigDaTela = useMemo(
    () => ({ layout, paraguai: !!terminal?.paraguai, operaCaixa: !!terminal?.operaCaixa }),
    [layout, terminal],
  );
  const visiveis = useMemo(() => acoesVisiveis(configTela), [configTela]);
  const rotulo = useCallback((a: LinhaDeAcao) => t(`checkout.acoes.${a.acao}`, { defaultValue: a.rotulo }), [t]);
  const podeVender = caixa !== null && caixa.estado !== 'fechado';
  // The code field starts disabled until the register's situation is known: once it can
  // take a code, it takes the focus (unless something else already has it).
  const campoLivre = podeVender || !!ativa;
  useEffect(() => {
    if (!campoLivre) return;
    const h = setTimeout(() => {
      const foco = document.activeElement;
      if ((!foco || foco === document.body) && !camadaPopupAberta()) campoCodigo.current?.focus();
    }, 0);
    return () => clearTimeout(h);
  }, [campoLivre]);

  // --- leaving -----------------------------------------------------------------------------
  const sair = useCallback(() => {
    void (async () => {
      const comLinhas = lojaVendas.obter().abas.some((v) => v.itens.length > 0);
      if (comLinhas && !(await confirmar({ titulo: t('venda.sair.titulo'), descricao: t('venda.sair.texto') }))) return;
      void navegar({ to: '/' });
    })();
  }, [navegar, t]);
  useGuardaDeSaida(false, sair);

  // --- new sale ----------------------------------------------------------------------------
  // Time of the last key press anywhere: a dialog that would take the focus waits for a
  // pause, so that a scanner's burst is not split between the code field and the dialog.
  const ultimaTecla = useRef(0);
  useEffect(() => {
    const ouvir = () => {
      ultimaTecla.current = performance.now();
    };
    document.addEventListener('keydown', ouvir, true);
    return () => document.removeEventListener('keydown', ouvir, true);
  }, []);
  const tecladoQuieto = useCallback(async () => {
    for (;;) {
      const falta = PAUSA_DO_LEITOR_MS - (performance.now() - ultimaTecla.current);
      if (falta <= 0) return;
      await new Promise((r) => setTimeout(r, falta));
    }
  }, []);

  const abrirVenda = useCallback(async (): Promise<VendaAberta | null> => {
    if (abrindoNova.current || vendasAbertas.abrindo()) return null;
    abrindoNova.current = true;
    try {
      const c = await situacaoDoCaixa(terminal, sessaoOperador.obter()?.usuarioId ?? null);
      setCaixa(c);
      if (c.estado === 'fechado') {
        aviso.erro(t('venda.erros.abraOCaixa'));
        return null;
      }
      const modelos = await vendaService.modelos();
      let modelo = modelos[0];
      if (modelos.length > 1) {
        await tecladoQuieto();
        const m = await new Promise<number | null>((fim) => setDialogo({ tipo: 'documento', fim }));
        setDialogo(null);
        if (m === null) return null;
        modelo = m;
      }
      const ex = await vendaService.exigencias();
      const sugerido = await vendaService.vendedorSugerido(configLocal.getSettings().usuarioComoVendedor);
      let resposta: RespostaNovaOperacao = { clienteId: null, clienteNome: null, vendedorId: sugerido?.id ?? null, cpf: null };
      if (ex.pedirCliente || ex.pedirVendedor || ex.perguntarCpf) {
        const vendedores = ex.pedirVendedor ? await listarVendedores() : [];
        // codes still arriving from the scanner finish in the code field, not in the dialog
        await tecladoQuieto();
        const r = await new Promise<RespostaNovaOperacao | null>((fim) => setDialogo({ tipo: 'novaOperacao', exigencias: ex, vendedores, sugerido: sugerido?.id ?? null, fim }));
        setDialogo(null);
        if (!r) return null;
        resposta = r;
      }
      return await vendasAbertas.nova({ clienteId: resposta.clienteId, vendedorId: resposta.vendedorId, cpf: resposta.cpf, modelo });
    } catch (e) {
      aviso.erro(textoDoErro(e, t, t('venda.erros.iniciar')), e instanceof ErroDeVenda ? undefined : t('venda.erros.iniciar'));
      return null;
    } finally {
      abrindoNova.current = false;
      campoCodigo.current?.focus();
    }
  }, [t, terminal, tecladoQuieto]);

  // --- line changes ------------------------------------------------------------------------
  const aplicar = useCallback(
    async (numero: number, f: (v: VendaAberta) => Promise<ResultadoDaLinha>, junto?: (r: ResultadoDaLinha) => void): Promise<ResultadoDaLinha | null> => {
      try {
        const r = await vendasAbertas.mudarLinhas(numero, f, junto);
        for (const a of r.avisos) aviso.atencao(t(a.chave, { ...(a.valores ?? {}), defaultValue: a.texto }));
        return r;
      } catch (e) {
        erro(e);
        return null;
      }
    },
    [erro, t],
  );

  const escolherVariacao = (candidatos: ProdutoDaVenda[]) =>
    new Promise<ProdutoDaVenda | null>((fim) => setDialogo({ tipo: 'variacao', candidatos, fim }));

  // What the screen shows after a line was added: the line selected, the last-item card
  // on it and, on the cashier layout, its picture (only the newest addition's).
  const mostrarAdicionada = useCallback(
    (numero: number, r: ResultadoDaLinha) => {
      if (r.cancelado) return;
      const ultima = r.venda.itens.find((l) => l.sequencia === r.sequencia);
      if (!ultima) return;
      setLinhaSelecionada(ultima.sequencia);
      const pedido = vendasAbertas.destacar(numero, ultima.sequencia, ultima.produto_id);
      if (layout === 'pdv')
        void servicoDeProdutos
          .imagem(ultima.produto_id)
          .catch(() => null)
          .then((src) => imagemLoja.definir((atual) => (atual && atual.pedido > pedido ? atual : { pedido, src })));
    },
    [layout, imagemLoja],
  );

  /** Scans `entrada` into tab `numero` (queued behind the changes already asked). */
  const lancarNa = useCallback(
    async (numero: number, entrada: string) => {
      setCodigo('');
      let recusado = false;
      const r = await vendasAbertas
        .mudarLinhas(numero, async (v) => {
          const { lido, resultado } = await escanear(entrada, v.cabecalho.tabela_id ?? -1);
          if (resultado.tipo === 'nenhum' || resultado.tipo === 'foraDeVenda') throw resultado.erro;
          let produto: ProdutoDaVenda | null = resultado.tipo === 'um' ? resultado.produto : null;
          if (resultado.tipo === 'varios') {
            produto = await escolherVariacao(resultado.produtos);
            setDialogo(null);
            if (!produto) return { venda: v, cancelado: true, avisos: [] };
          }
          const quantidade = servicoDeProdutos.quantidadeDoItem(produto!, lido.quantidade, lido.totalEtiqueta);
          return vendaService.registrar(v, produto!, { quantidade, etiquetaDeValor: lido.totalEtiqueta }, { pedirReferencia: (p) => pedirReferencia(p) });
        }, (r) => mostrarAdicionada(numero, r))
        .catch((e) => {
          recusado = true;
          erro(e);
          return null;
        });
      if (recusado) {
        // the typed code comes back selected, so the next key replaces it
        setCodigo(entrada);
        requestAnimationFrame(() => campoCodigo.current?.select());
        return;
      }
      if (r && !r.cancelado) for (const a of r.avisos) aviso.atencao(t(a.chave, { ...(a.valores ?? {}), defaultValue: a.texto }));
    },
    [erro, pedirReferencia, mostrarAdicionada, t],
  );

  // Codes read while no sale is open ("Caixa Livre"): the first one opens the sale and
  // every code read until it is open waits here, to become its lines in reading order.
  const esperandoVenda = useRef<string[]>([]);
  const lerParaNovaVenda = useCallback((codigo: string) => {
    esperandoVenda.current.push(codigo);
  }, []);

  /** Opens a new tab; the codes read meanwhile become its first lines. */
  const novaVenda = useCallback(async (): Promise<VendaAberta | null> => {
    const nova = await abrirVenda();
    const codigos = esperandoVenda.current.splice(0);
    if (!nova) {
      // nothing opened: the first code comes back, so it is not lost without a word
      if (codigos.length) setCodigo(codigos[0]);
      return null;
    }
    // queued now, in reading order, before anything typed later
    void Promise.all(codigos.map((c) => lancarNa(nova.numero, c)));
    return nova;
  }, [abrirVenda, lancarNa, setCodigo]);

  const lancar = useCallback(
    async (entrada: string) => {
      const venda = vendasAbertas.ativa();
      if (venda) return lancarNa(venda.numero, entrada);
      if (!podeVender || entrada.trim() === '') return;
      setCodigo('');
      esperandoVenda.current.push(entrada);
      // a sale is already being opened: this code goes with it
      if (esperandoVenda.current.length > 1 || abrindoNova.current) return;
      await novaVenda();
    },
    [podeVender, novaVenda, lancarNa, setCodigo],
  );

  // --- actions -----------------------------------------------------------------------------
  const pedirSequencia = async (titulo: string, descricao: string): Promise<number | null> => {
    const r = await perguntar({
      titulo,
      descricao,
      campos: [{ nome: 'sequencia', rotulo: t('venda.campos.sequencia'), inicial: linhaSelecionada ? String(linhaSelecionada) : '' }],
      validar: (v) => (/^\d+$/.test(v.sequencia.trim()) ? null : t('venda.erros.sequenciaInvalida')),
    });
    fechar();
    return r ? Number(r.sequencia.trim()) : null;
  };

  const removerLinha = async (venda: VendaAberta, seq: number) => {
    try {
      const linhas = vendaService.linhasDaRemocao(venda, seq);
      const l = linhas.find((x) => x.sequencia === seq)!;
      if (l.hash_kit) {
        const ok = await confirmar({
          titulo: t('checkout.acoes.removerItem'),
          descricao: t('venda.remover.kit', { item: l.descricao, kit: String((l.dados.kit as { descricao?: string } | undefined)?.descricao ?? ''), count: linhas.length }),
          destrutivo: true,
        });
        if (!ok) return;
      }
      await aplicar(venda.numero, (v) => vendaService.remover(v, seq));
    } catch (e) {
      erro(e);
    }
  };

  const trocarCliente = async (venda: VendaAberta) => {
    const escolha = await escolher({
      titulo: t('venda.cliente.titulo'),
      descricao: t('venda.cliente.dica'),
      buscar: buscarClientes,
      vazio: t('venda.cliente.consumidor'),
      novo: t('novoCliente.titulo'),
    });
    fechar();
    if (!escolha) return;
    // F2 in the chooser: the quick registration, whose customer goes on the sale at once.
    const r = escolha.novo !== undefined ? await registrarCliente(escolha.novo) : escolha;
    if (!r) return;
    try {
      const v = await vendasAbertas.mudarCabecalho(venda.numero, (x) => vendaService.alterarCliente(x, r.id));
      const doc = documentoDoCliente(v.cliente);
      const ex = await vendaService.exigencias();
      if (doc && ex.perguntarCpf && v.cabecalho.cpf === null && (await confirmar({ titulo: t('venda.cpf.informarNaNota'), descricao: formatarCpfCnpj(doc) })))
        await vendasAbertas.mudarCabecalho(venda.numero, (x) => vendaService.alterarCpfNota(x, doc));
    } catch (e) {
      erro(e);
    }
  };

  const registrarCliente = async (inicial: string) =>
    novoClienteRapido({
      inicial,
      paraguai: !!(await configDoTerminal())?.paraguai,
      abrirFormulario: () => void navegar({ to: '/pessoas/$id', params: { id: 'novo' } } as never),
    });

  const alterarCpf = async (venda: VendaAberta) => {
    const r = await perguntar({
      titulo: t('checkout.acoes.alterarCpf'),
      campos: [{ nome: 'cpf', rotulo: t('venda.cpf.rotulo'), inicial: venda.cabecalho.cpf ?? '' }],
      extra: ({ preencher }) => <CpfNoPinpad aoTrazer={(cpf) => preencher({ cpf })} />,
      validar: async (v) => {
        try {
          await vendasAbertas.mudarCabecalho(venda.numero, (x) => vendaService.alterarCpfNota(x, v.cpf));
          return null;
        } catch (e) {
          return textoDoErro(e, t, t('venda.erros.alterar'));
        }
      },
    });
    void r;
    fechar();
  };

  const alterarVendedor = async (venda: VendaAberta) => {
    const lista = await listarVendedores();
    const r = await escolher({
      titulo: t('checkout.acoes.alterarVendedor'),
      buscar: async (x) => lista.filter((v) => v.nome.toLowerCase().includes(x.trim().toLowerCase())),
      vazio: t('venda.vendedor.nenhum'),
    });
    fechar();
    if (!r) return;
    await vendasAbertas.mudarCabecalho(venda.numero, (x) => vendaService.alterarVendedor(x, r.id)).catch(erro);
  };

  const alterarPrecoDialogo = async (venda: VendaAberta) => {
    const r = await perguntar({
      titulo: t('checkout.acoes.alterarPreco'),
      campos: [
        { nome: 'sequencia', rotulo: t('venda.campos.sequencia'), inicial: linhaSelecionada ? String(linhaSelecionada) : '' },
        { nome: 'preco', rotulo: t('venda.campos.novoPreco') },
      ],
      validar: (v) => (/^\d+$/.test(v.sequencia.trim()) ? null : t('venda.erros.sequenciaInvalida')),
    });
    fechar();
    if (r) await aplicar(venda.numero, (v) => vendaService.alterarPreco(v, Number(r.sequencia.trim()), r.preco));
  };

  const inutilizar = async (venda: VendaAberta) => {
    const r = await perguntar({
      titulo: t('venda.inutilizar.titulo', { rotulo: venda.rotulo }),
      descricao: t('venda.inutilizar.texto'),
      campos: [{ nome: 'motivo', rotulo: t('venda.inutilizar.motivo'), area: true }],
      textoOk: t('checkout.acoes.cancelamento'),
      validar: async (v) => {
        try {
          // the void runs after the line changes already queued for this sale
          await vendasAbertas.ocioso();
          const atual = lojaVendas.obter().abas.find((x) => x.numero === venda.numero);
          if (!atual) return null;
          if (await vendaService.inutilizar(atual, v.motivo)) vendasAbertas.fecharAba(venda.numero);
          return null;
        } catch (e) {
          return textoDoErro(e, t, t('venda.erros.alterar'));
        }
      },
    });
    void r;
    fechar();
  };

  // Price table of the sale or of one line: the simulation tells what to ask first; a
  // discount release refused offers to drop the manual prices instead.
  const escolherTabela = (d: Omit<Extract<Dialogo, { tipo: 'tabelas' }>, 'tipo' | 'fim'>) =>
    new Promise<number | null>((fim) => setDialogo({ tipo: 'tabelas', ...d, fim }));

  const trocarTabela = async (numero: number, tabelaId: number, sequencia: number | null) => {
    const atual = () => lojaVendas.obter().abas.find((x) => x.numero === numero);
    let opcoes: OpcoesDeTabela = {};
    try {
      await vendasAbertas.ocioso();
      const v = atual();
      if (!v) return;
      if (sequencia === null) {
        const s = await vendaService.simularTrocaDeTabela(v, tabelaId);
        if (s.temCondicionais) opcoes.condicionais = await confirmar({ titulo: t('venda.tabela.tituloVenda'), descricao: t('venda.tabela.condicionais') });
        if (s.temTabelaPropria) opcoes.tabelaPropria = await confirmar({ titulo: t('venda.tabela.tituloVenda'), descricao: t('venda.tabela.tabelaPropria') });
      }
    } catch (e) {
      erro(e);
      return;
    }
    const rodar = (o: OpcoesDeTabela) =>
      aplicar(numero, (v) => (sequencia === null ? vendaService.trocarTabela(v, tabelaId, o) : vendaService.trocarTabelaDoItem(v, sequencia, tabelaId, o)));
    const r = await rodar(opcoes);
    if (r?.cancelado && (await confirmar({ titulo: t('venda.tabela.removerDescontos'), descricao: t('venda.tabela.removerDescontosPergunta') }))) {
      opcoes = { ...opcoes, removerDescontos: true };
      await rodar(opcoes);
    }
  };

  const tabelaDaVenda = async (venda: VendaAberta) => {
    try {
      const c = await configDoTerminal();
      const tabelas = await vendaService.tabelasDoTerminal();
      const id = await escolherTabela({
        titulo: t('venda.tabela.tituloVenda'),
        opcoes: tabelas.map((x) => ({ ...x, atual: x.id === venda.cabecalho.tabela_id })),
        somenteLeitura: !c?.trocaTabela,
      });
      fechar();
      if (id !== null) await trocarTabela(venda.numero, id, null);
    } catch (e) {
      fechar();
      erro(e);
    }
  };

  const tabelaDoItem = async (venda: VendaAberta) => {
    const l = venda.itens.find((x) => x.sequencia === linhaSelecionada);
    if (!l) {
      aviso.info(t('venda.tabela.selecione'));
      return;
    }
    try {
      if (l.hash_kit || l.dados.etiquetaDeValor) await vendaService.simularTabelaDoItem(venda, l.sequencia, l.tabela_id ?? venda.cabecalho.tabela_id ?? -1);
      const c = await configDoTerminal();
      const precos = await vendaService.precosDoItemNasTabelas(venda, l.sequencia);
      const id = await escolherTabela({
        titulo: t('venda.tabela.tituloItem'),
        descricao: `${l.sequencia} · ${l.descricao}`,
        opcoes: precos,
        somenteLeitura: !c?.trocaTabela,
        outra: t('venda.tabela.tituloVenda'),
      });
      fechar();
      if (id === TABELA_DA_VENDA) await tabelaDaVenda(venda);
      else if (id !== null) await trocarTabela(venda.numero, id, l.sequencia);
    } catch (e) {
      fechar();
      erro(e);
    }
  };

  const fecharVenda = async (venda: VendaAberta) => {
    await vendasAbertas.ocioso();
    const atual = lojaVendas.obter().abas.find((x) => x.numero === venda.numero);
    if (!atual) return;
    await abrirFechamento({ venda: atual, layout, concluida: () => vendasAbertas.fecharAba(venda.numero) });
  };

  const executar = useCallback(
    async (a: LinhaDeAcao, sub?: 'nova' | 'ver') => {
      const venda = vendasAbertas.ativa();
      if (!a.ativa) return;
      if (a.precisaVenda && !venda && a.acao !== 'novaVenda') {
        if (a.acao === 'buscarProdutos') aviso.info(t('venda.erros.inicieAntesDeBuscar'));
        return;
      }
      const acao: AcaoDaTela = a.acao;
      switch (acao) {
        case 'novaVenda':
          await novaVenda();
          return;
        case 'proximaAba':
          vendasAbertas.proxima();
          return;
        case 'trocarCliente':
          return trocarCliente(venda!);
        case 'alterarCpf':
          return alterarCpf(venda!);
        case 'alterarVendedor':
          return alterarVendedor(venda!);
        case 'alterarPreco':
          return alterarPrecoDialogo(venda!);
        case 'removerItem': {
          const seq = await pedirSequencia(t('checkout.acoes.removerItem'), t('venda.remover.pergunta'));
          if (seq !== null) await removerLinha(venda!, seq);
          return;
        }
        case 'cancelamento':
          return inutilizar(venda!);
        case 'fecharVenda':
          return fecharVenda(venda!);
        case 'buscarProdutos': {
          const r = await pedirLiberacao({ tipo: 'consultarProdutos' });
          if (!r) return;
          void liberacaoService.registrarForaDaVenda([r]);
          setDialogo({ tipo: 'busca' });
          return;
        }
        case 'custoOperacao': {
          const r = await pedirLiberacao({ tipo: 'verCusto' });
          if (!r) return;
          await liberacaoService.registrarNaVenda(venda!.hibridoId, r).catch((e) => {
            void logUi.general('venda/liberacao', e);
            aviso.atencao(t('liberacaoVenda.naoRegistrada'));
          });
          setDialogo({ tipo: 'custo', dados: vendaService.custoDaOperacao(venda!) });
          return;
        }
        case 'consultaPreco':
          void navegar({ to: '/consultar-preco' });
          return;
        case 'consultaPrecoDoItem': {
          const l = venda?.itens.find((x) => x.sequencia === linhaSelecionada);
          if (!l) {
            aviso.info(t('venda.erros.selecioneLinha'));
            return;
          }
          const cab = venda!.cabecalho;
          const search = {
            produto: l.produto_id,
            ...(l.grade_id ? { grade: l.grade_id } : {}),
            ...(l.hibridoId !== null ? { venda: venda!.hibridoId, item: l.hibridoId } : {}),
            ...(cab.moeda_operacao_id && cab.cambio ? { moeda: cab.moeda_operacao_id, cambio: cab.cambio } : {}),
          };
          void navegar({ to: '/consultar-preco', search } as never);
          return;
        }
        case 'consultaValePresente':
          abrirExtratoValePresente();
          return;
        case 'alterarCambio':
          setDialogo({ tipo: 'cambio' });
          return;
        case 'recebimento':
          await abrirRecebimento();
          return;
        case 'tabelaDoItem':
          return tabelaDoItem(venda!);
        case 'historico':
          historico.doCliente(venda?.cliente ? { id: venda.cliente.id, nome: venda.cliente.nome } : null);
          return;
        case 'historicoItem': {
          const l = venda!.itens.find((x) => x.sequencia === linhaSelecionada);
          const cliente = venda!.cliente ? { id: venda!.cliente.id, nome: venda!.cliente.nome } : null;
          historico.doItem({ produto: l ? { id: l.produto_id, descricao: l.descricao } : null, cliente, tabelaId: venda!.cabecalho.tabela_id ?? -1 });
          return;
        }
        case 'pendentes':
          void navegar({ to: '/pendentes' });
          return;
        case 'devolucao':
          abrirNovaDevolucao();
          return;
        case 'condicional':
          abrirNovaCondicional();
          return;
        case 'importarCondicional':
          await importarCondicional();
          return;
        case 'abrirCaixa':
          await acoesDoCaixa.abrir();
          return;
        case 'fecharCaixa':
          await acoesDoCaixa.fechar();
          return;
        case 'abrirGaveta':
          await acoesDoCaixa.abrirGaveta();
          return;
        case 'sangria':
        case 'suprimento':
          await acoesDoCaixa.movimento(acao, sub === 'ver' ? 'lista' : 'nova');
          return;
        default:
          void sub;
          aviso.info(t('dashboard.indisponivel'), rotulo(a));
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [novaVenda, linhaSelecionada, t, navegar, rotulo],
  );

  // --- keyboard ----------------------------------------------------------------------------
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      // Shortcuts are ignored while a dialog is open; the input policy has already
      // cancelled the browser's own meaning of F5, F7… so defaultPrevented says nothing here.
      if (camadaPopupAberta()) return;
      // Ctrl+A in a field of its own (a quantity being edited) selects its text there.
      if (e.key.toLowerCase() === 'a' && ehCampoDeTexto(e.target) && e.target !== campoCodigo.current) return;
      const a = acaoDoAtalho(visiveis, e);
      if (a) {
        e.preventDefault();
        void executar(a);
        return;
      }
      if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) return;
      if (ehCampoDeTexto(e.target)) return;
      const podeDigitar = !!vendasAbertas.ativa() || podeVender;
      if (e.key === 'Enter') {
        e.preventDefault();
        void lancar(codigoLoja.obter());
      } else if (e.key === 'Backspace') {
        e.preventDefault();
        setCodigo((c) => c.slice(0, -1));
      } else if (e.key.length === 1 && podeDigitar) {
        e.preventDefault();
        setCodigo((c) => c + e.key);
        campoCodigo.current?.focus();
      }
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, [visiveis, executar, lancar, codigoLoja, podeVender]);

  // Escape clears the code; with a sale open it never leaves the screen (a stray Escape
  // must not take the cashier away from the sale): only an idle screen is left. Taken in
  // the capture phase, ahead of the frame's own Escape (back), which then lets it be.
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || camadaPopupAberta()) return;
      if (!codigoLoja.obter() && !vendasAbertas.ativa()) return;
      e.preventDefault();
      setCodigo('');
    };
    document.addEventListener('keydown', ouvir, true);
    return () => document.removeEventListener('keydown', ouvir, true);
  }, [codigoLoja, setCodigo]);

  // While a sale is being opened by a code, a scanner's burst that began on the code
  // field stays there even when the "Nova operação" dialog takes the focus mid-way (the
  // field holds text then only because a code is still arriving: the last one was taken).
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (esperandoVenda.current.length === 0 || !codigoLoja.obter()) return;
      if (e.target === campoCodigo.current || e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key === 'Enter') {
        e.preventDefault();
        e.stopPropagation();
        void lancar(codigoLoja.obter());
      } else if (e.key.length === 1) {
        e.preventDefault();
        e.stopPropagation();
        setCodigo((c) => c + e.key);
      }
    };
    document.addEventListener('keydown', ouvir, true);
    return () => document.removeEventListener('keydown', ouvir, true);
  }, [lancar, codigoLoja, setCodigo]);

  const teclaNoCodigo = (e: KE<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void lancar(codigoLoja.obter());
    }
  };

  // --- render ------------------------------------------------------------------------------
  // The header card is memoised: its handlers stay the same functions and reach the newest sale.
  const cabecalhoRef = useRef<{ cliente(): void; cpf(): void; vendedor(): void } | null>(null);
  cabecalhoRef.current = ativa
    ? { cliente: () => void trocarCliente(ativa), cpf: () => void alterarCpf(ativa), vendedor: () => void alterarVendedor(ativa) }
    : null;
  const aoCabecalho = useMemo(
    () => ({
      cliente: () => cabecalhoRef.current?.cliente(),
      cpf: () => cabecalhoRef.current?.cpf(),
      vendedor: () => cabecalhoRef.current?.vendedor(),
    }),
    [],
  );
  // The tab bar changes with the tabs, not with their lines: kept as the same element
  // while labels, the active tab and the register badge stay (it closes over the newest
  // handlers through a ref; voiding looks the tab up again by number).
  const badge =
    caixa?.estado === 'aberto' ? t('venda.caixa.livre') : caixa?.estado === 'fechado' ? t('venda.caixa.fechado') : t('venda.caixa.terminalLivre');
  const barraRef = useRef({ inutilizar, novaVenda });
  barraRef.current = { inutilizar, novaVenda };
  const chaveDasAbas = estado.abas.map((v) => `${v.numero}\u0001${v.rotulo}`).join('\u0002');
  const barraDeAbas = useMemo(
    () => (
      <Group justify="space-between" wrap="nowrap">
        <Group gap={4} wrap="wrap" data-testid="abas">
          {estado.abas.map((v) => (
            <Group
              key={v.numero}
              gap={0}
              wrap="nowrap"
              // a DAV that becomes an NFC-e wears the NFC-e colour
              style={{ border: `1px solid var(--mantine-color-${v.cabecalho.modelo_conversao_id !== null ? COR_NFCE : 'gray'}-4)`, borderRadius: 6 }}
              bg={v.numero === estado.ativa ? `var(--mantine-color-${v.cabecalho.modelo_conversao_id !== null ? COR_NFCE : 'indigo'}-light)` : undefined}
            >
              <Button
                variant="subtle"
                size="xs"
                color={v.cabecalho.modelo_conversao_id !== null ? COR_NFCE : undefined}
                onClick={() => vendasAbertas.ativar(v.numero)}
                data-testid="aba"
                data-ativa={v.numero === estado.ativa}
                data-nfce={v.cabecalho.modelo_conversao_id !== null || undefined}
              >
                {v.rotulo}
              </Button>
              <Tooltip label={t('checkout.acoes.cancelamento')}>
                <CloseButton size="sm" aria-label={t('checkout.acoes.cancelamento')} onClick={() => void barraRef.current.inutilizar(v)} />
              </Tooltip>
            </Group>
          ))}
          <Button size="xs" variant="light" onClick={() => void barraRef.current.novaVenda()} loading={estado.abrindo} data-testid="nova-venda">
            {t('venda.novaVendaF5')}
          </Button>
        </Group>
        <Group gap="xs" wrap="nowrap">
          <Badge color={caixa?.estado === 'fechado' ? 'red' : 'green'} data-testid="situacao-caixa">
            {badge}
          </Badge>
          <Button size="xs" variant="default" onClick={() => setDialogo({ tipo: 'menu' })} data-testid="abrir-menu">
            {t('venda.menu.titulo')}
          </Button>
        </Group>
      </Group>
    ),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [chaveDasAbas, estado.ativa, estado.abrindo, caixa?.estado, badge, t],
  );
  const itensAtivos = ativa?.itens;
  const totais = useMemo(() => (itensAtivos ? totaisDaVenda(itensAtivos) : null), [itensAtivos]);
  const titulo = layout === 'pdv' ? t('app.titulos.checkout') : t('app.titulos.balcao');
  const [colA, colB] = useMemo(() => colunasDoMenu(visiveis, rotulo, i18n.language), [visiveis, rotulo, i18n.language]);

  return (
    <AppScreen titulo={titulo}>
      <Stack gap="sm" data-testid={`tela-venda-${layout}`}>
        {barraDeAbas}

        <Group align="flex-start" wrap="nowrap" gap="md">
          <Stack style={{ flex: 1, minWidth: 0 }} gap="sm">
            <CampoCodigo
              loja={codigoLoja}
              campo={campoCodigo}
              placeholder={t('venda.codigo.placeholder')}
              onKeyDown={teclaNoCodigo}
              disabled={!ativa && !podeVender}
            />
            {ativa ? (
              layout === 'pdv' ? (
                <ListaDeLinhas venda={ativa} selecionada={linhaSelecionada} onSelecionar={setLinhaSelecionada} aplicar={aplicar} />
              ) : (
                <GradeDoBalcao
                  venda={ativa}
                  selecionada={linhaSelecionada}
                  onSelecionar={setLinhaSelecionada}
                  aplicar={aplicar}
                  remover={(seq) => void removerLinha(ativa, seq)}
                  exibirSaldo={!!terminal?.exibirSaldo}
                  armazenamentoId={terminal?.armazenamentoId ?? null}
                />
              )
            ) : (
              <Ociosa config={configTela} rotulo={rotulo} carregando={estado.carregando} podeVender={podeVender} />
            )}
          </Stack>
          {ativa && totais && (
            <Stack w={360} gap="sm">
              {layout === 'pdv' && <UltimoItem venda={ativa} destaque={estado.destaque} imagem={imagemLoja} />}
              <CartaoCabecalho
                venda={ativa}
                layout={layout}
                paraguai={!!terminal?.paraguai}
                operaCaixa={!!terminal?.operaCaixa}
                moedas={moedas}
                onCliente={aoCabecalho.cliente}
                onCpf={aoCabecalho.cpf}
                onVendedor={aoCabecalho.vendedor}
                onErro={erro}
              />
              <Card withBorder data-testid="totais">
                <Stack gap={4}>
                  <Par rotulo={t('venda.totais.itens')} valor={formatarQuantidade(totais.totalItens)} id="total-itens" />
                  <Par rotulo={t('venda.totais.diversidade')} valor={String(totais.diversidade)} id="diversidade" />
                  <Par rotulo={t('venda.totais.bruto')} valor={formatarTotal(totais.totalBruto, moeda)} id="total-bruto" />
                  <Par rotulo={t('venda.totais.desconto')} valor={formatarTotal(totais.totalDesconto, moeda)} id="total-desconto" />
                  {layout === 'balcao' && <Par rotulo={t('balcao.icmsSt')} valor={formatarTotal(totais.totalIcmsSt, moeda)} id="total-icms-st" />}
                  <Group justify="space-between">
                    <Text fw={700} size="lg">
                      {t('venda.totais.total')}
                    </Text>
                    <Text fw={700} size="xl" data-testid="total-venda">
                      {formatarTotal(totais.total, moeda)}
                    </Text>
                  </Group>
                  <Button mt="xs" onClick={() => void fecharVenda(ativa)} rightSection={<Kbd size="xs">F6</Kbd>} disabled={ativa.itens.length === 0} data-testid="fechar-venda">
                    {ativa.modelo === MODELO_ORCAMENTO ? t('balcao.fecharOrcamento') : t('checkout.acoes.fecharVenda')}
                  </Button>
                </Stack>
              </Card>
            </Stack>
          )}
        </Group>
      </Stack>

      <LimiteDeErro chave={dialogo} aoErro={cancelarDialogo}>
      {dialogo?.tipo === 'campos' && <DialogoCampos pedido={dialogo.pedido} onFim={dialogo.fim} />}
      {dialogo?.tipo === 'escolha' && <DialogoEscolha pedido={dialogo.pedido} onFim={dialogo.fim} />}
      {dialogo?.tipo === 'documento' && <DialogoDocumento onFim={dialogo.fim} />}
      {dialogo?.tipo === 'novaOperacao' && (
        <DialogoNovaOperacao
          exigencias={dialogo.exigencias}
          buscarClientes={buscarClientes}
          vendedores={dialogo.vendedores}
          vendedorSugerido={dialogo.sugerido}
          aoLerCodigo={lerParaNovaVenda}
          validarCpf={(x) => (terminal?.paraguai || lerCpfCnpj(x) ? null : t('venda.erros.cpfInvalido'))}
          onFim={dialogo.fim}
        />
      )}
      {dialogo?.tipo === 'variacao' && (
        <EscolhaDeVariacao
          aberto
          candidatos={dialogo.candidatos}
          titulo={t('produto.variacao.titulo')}
          descricao={t('produto.variacao.descricao')}
          imagem={(id) => servicoDeProdutos.imagem(id)}
          onEscolher={(p) => dialogo.fim(p)}
          onFechar={() => dialogo.fim(null)}
        />
      )}
      {dialogo?.tipo === 'menu' && (
        <MenuDoCaixa
          colunas={[colA, colB]}
          rotulo={rotulo}
          habilitada={(a) =>
            a.ativa &&
            (!a.precisaVenda || !!ativa || a.acao === 'novaVenda') &&
            // opening needs a closed register, closing an open one
            !(a.acao === 'abrirCaixa' && caixa?.estado === 'aberto') &&
            !(a.acao === 'fecharCaixa' && caixa?.estado !== 'aberto')
          }
          onFechar={fechar}
          onAcao={(a, sub) => {
            fechar();
            void executar(a, sub);
          }}
        />
      )}
      {dialogo?.tipo === 'cambio' && <DialogoCambio onFechar={fechar} />}
      {dialogo?.tipo === 'tabelas' && (
        <DialogoTabelas
          titulo={dialogo.titulo}
          descricao={dialogo.descricao}
          opcoes={dialogo.opcoes}
          somenteLeitura={dialogo.somenteLeitura}
          outra={dialogo.outra}
          onFim={dialogo.fim}
        />
      )}
      {dialogo?.tipo === 'custo' && <DialogoCusto linhas={dialogo.dados.linhas} total={dialogo.dados.total} onFechar={fechar} />}
      {dialogo?.tipo === 'busca' && ativa && (
        <DialogoBuscaProduto
          aberto
          onFechar={fechar}
          pesquisar={pesquisar}
          tabelas={[]}
          tabelaPadrao={ativa.cabecalho.tabela_id}
          exibirSaldo={!!terminal?.exibirSaldo}
          manterHistorico={configLocal.getSettings().manterHistoricoItens}
          focarMarca={(configLocal.getSettings() as { buscaProdutoFoco?: string }).buscaProdutoFoco === 'marca'}
          formatarValor={(v) => (v === null ? '—' : formatarUnitario(v, moeda))}
          onEscolher={(l) => {
            fechar();
            const numero = ativa.numero;
            void aplicar(numero, async (v) => {
              const p = await servicoDeProdutos.escolhido(l.id, l.grade_id ?? null, v.cabecalho.tabela_id ?? -1);
              if (!p) throw new ErroDeProduto('produto.erros.naoEncontrado', `Produto não encontrado: ${l.id}`, { codigo: String(l.id) });
              return vendaService.registrar(v, p, {}, { pedirReferencia: (x) => pedirReferencia(x) });
            }, (r) => mostrarAdicionada(numero, r));
          }}
        />
      )}
      </LimiteDeErro>
    </AppScreen>
  );
}

function Par({ rotulo, valor, id }: { rotulo: string; valor: string; id: string }) {
  return (
    <Group justify="space-between">
      <Text size="sm" c="dimmed">
        {rotulo}
      </Text>
      <Text size="sm" data-testid={id}>
        {valor}
      </Text>
    </Group>
  );
}

function Ociosa({ config, rotulo, carregando, podeVender }: { config: ConfigDaTela; rotulo: (a: LinhaDeAcao) => string; carregando: boolean; podeVender: boolean }) {
  const { t } = useTranslation();
  const dicas = dicasOciosas(config);
  return (
    <Card withBorder p="xl" data-testid="tela-ociosa">
      <Stack align="center">
        {carregando ? <Loader /> : <Text size="xl" fw={700}>{podeVender ? t('venda.ociosa.livre') : t('venda.erros.abraOCaixa')}</Text>}
        <Text c="dimmed">{t('venda.ociosa.dica')}</Text>
        <SimpleGrid cols={2}>
          {dicas.map((a) => (
            <Group key={a.acao} gap="xs">
              <Kbd>{a.atalho}</Kbd>
              <Text size="sm">{rotulo(a)}</Text>
            </Group>
          ))}
        </SimpleGrid>
      </Stack>
    </Card>
  );
}
