// The pending counter sales at the register: the server's list, what the settlement
// panel offers, the settlement (credit check of cheques, the supervisor release, the
// request) and what follows it (the notice, the drawer, the change voucher), and the
// row's papers (the DAV from the server's printable data, or the server's DANFE).
import { createElement } from 'react';
import { erpApi, repetirSeDuplicada, rotasApi } from '../../../api';
import { dec, ZERO, texto } from '../../../domain/decimais';
import { CONFIG_MOEDA_PADRAO } from '../../../domain/numeros';
import type { Pagamento, Problema } from '../../../domain/pagamentos';
import {
  cpfDaNota,
  lerLinhaPendente,
  lerRespostaDaQuitacao,
  pedidoDeQuitacao,
  problemaDaQuitacao,
  type LinhaPendente,
  type RespostaDaQuitacao,
} from '../../../domain/quitacao';
import { t } from '../../../i18n';
import { avisar, aviso } from '../../../shell/avisos';
import { logUi, mensagemDeErro } from '../../../shell/log';
import { cupomDoVale } from '../../../customers/vale/recibo';
import { voucherCredit } from '../../../customers/vale/servico';
import { empresaDoRecibo, gavetaAutomatica, registrarLiberacaoNoCaixa } from '../../caixa/acoes';
import { caixaStore } from '../../caixa/loja';
import { erroDeOutroUsuario, exigirCaixaDoOperador, ErroDoCaixa, type CaixaLocal } from '../../caixa/situacao';
import { anotarVenda } from '../../caixa/totais';
import { bancoLocal } from '../../../data';
import { lerBancos, lerBandeiras, lerCliente, lerContasPix, lerMoedas, lerOpcoesDoPrazo, lerTerminal } from '../../fechamento/consultas';
import { combinarPedidos, conferirClienteParaCredito, pedidosDeCredito, situacaoDeCredito, type Preparo } from '../../fechamento/servico';
import { randomUuid } from '../../fechamento/uuid';
import { dadosImpressosDaVenda, pdfDaVenda } from '../../historico/servidor';
import { pedirLiberacao, type RegistroDeLiberacao } from '../../liberacao/entrada';
import { davDoServidor, imprimirDocumentoDaVenda, impressao, mostrarPdf } from '../../recibos';

/** The consumer is not a customer of record. */
const CONSUMIDOR = 1;

/** A refusal meant for the operator, with its dictionary key. */
export class ErroDaQuitacao extends Error {
  constructor(readonly problema: Problema) {
    super(problema.mensagem);
    this.name = 'ErroDaQuitacao';
  }
}

const recusa = (chave: string, mensagem: string) => new ErroDaQuitacao({ chave, mensagem });

/** The open register of this operator that the server already knows (its id). */
export async function caixaDaQuitacao(): Promise<CaixaLocal & { id: number }> {
  const s = await caixaStore.recarregar();
  if (s.estado !== 'aberto' || !s.aberto || s.aberto.id === null) throw new ErroDoCaixa(t('quitacao.semCaixa'));
  if (s.deOutroUsuario) throw erroDeOutroUsuario(s.deOutroUsuario);
  return s.aberto as CaixaLocal & { id: number };
}

export async function listarPendentes(): Promise<LinhaPendente[]> {
  const r = await erpApi.get<unknown>(rotasApi.FINANCE.CASHIER_CHECKOUT_PENDING_ITEMS);
  if (r.error) throw new Error(r.statusCode === 0 ? t('quitacao.lista.semConexao') : r.msg || t('quitacao.lista.erro'));
  const d = r.data as unknown;
  const lista = Array.isArray(d) ? d : d && typeof d === 'object' && Array.isArray((d as { data?: unknown }).data) ? (d as { data: unknown[] }).data : [];
  return lista.map(lerLinhaPendente).filter((l): l is LinhaPendente => l !== null);
}

const clienteDe = (l: Pick<LinhaPendente, 'clienteId'>) => (l.clienteId === null || l.clienteId === CONSUMIDOR ? null : l.clienteId);

/**
 * What the payment panels of the sale closing need, for the settlement: the company's
 * PIX accounts, card brands and instalment options, banks and currencies, and the customer.
 */
export async function prepararPainel(linhas: Pick<LinhaPendente, 'clienteId'>[]): Promise<Preparo> {
  const terminal = await lerTerminal();
  if (!terminal) throw recusa('fechamento.erros.semTerminal', 'Terminal sem registro.');
  const clienteId = linhas.length ? clienteDe(linhas[0]) : null;
  const [cliente, contasPix, bandeiras, bancos, moedas, opcoesCartao] = await Promise.all([
    clienteId !== null ? lerCliente(clienteId) : Promise.resolve(null),
    lerContasPix(terminal.empresaId),
    lerBandeiras(),
    lerBancos(),
    lerMoedas(terminal.moedaEmpresaId, terminal.paraguai),
    lerOpcoesDoPrazo(1),
  ]);
  return {
    hibridoId: 0,
    venda: { venda: {}, itens: [], modelo: null, serieTexto: null },
    linhas: [],
    modo: 'recebimento',
    terminal,
    clienteId,
    cliente,
    contasPix,
    bandeiras,
    bancos,
    moedaEmpresa: moedas.empresa,
    moeda: { ...CONFIG_MOEDA_PADRAO, moedaId: moedas.empresa.id, simbolo: moedas.empresa.simbolo },
    moedas: moedas.estrangeiras,
    opcoesCartao,
    maiorOpcao900: null,
    prazos: [],
    boletos: [],
    caixaAberto: true,
    podeEditarValorParcela: false,
    podeEditarVencimento: false,
  };
}

/** Opening the cheque panel first checks the customer's credit file. */
export const conferirCheque = (linhas: Pick<LinhaPendente, 'clienteId'>[]): Promise<Problema | null> =>
  conferirClienteParaCredito('cheque', linhas.length ? clienteDe(linhas[0]) : null);

export interface PedidoDaQuitacao {
  linhas: LinhaPendente[];
  pagamentos: Pagamento[];
  trocoContraVale: boolean;
  gerarNfc: boolean;
  cpf: string;
  preparo: Preparo;
  /** One per panel: a repeated request is the same settlement on the server. */
  pdvUuid: string;
}

/** Cheques go through the customer's credit situation; a release may be needed. */
async function conferirCredito(pedido: PedidoDaQuitacao): Promise<RegistroDeLiberacao | null> {
  const cheques = pedido.pagamentos.filter((p) => p.tipo === 'cheque');
  if (cheques.length === 0) return null;
  const clienteId = pedido.preparo.clienteId;
  const recusado = await conferirClienteParaCredito('cheque', clienteId);
  if (recusado) throw new ErroDaQuitacao(recusado);
  const s = await situacaoDeCredito(clienteId!, pedido.preparo.terminal.empresaId);
  if (s.status === 'sem_crediario') throw recusa('fechamento.crediario.semCrediario', 'Este cliente não tem crediário ativo — escolha outra forma de pagamento.');
  const valor = texto(cheques.reduce((x, p) => x.plus(dec(p.valor)), ZERO));
  const pedidoLib = combinarPedidos(pedidosDeCredito(s, pedido.preparo.cliente?.nome ?? `#${clienteId}`, valor, pedido.preparo.moeda));
  if (!pedidoLib) return null;
  const r = await pedirLiberacao(pedidoLib);
  if (!r) throw recusa('quitacao.erros.liberacaoNegada', 'A liberação não foi dada — a quitação não pode ser concluída assim.');
  return r;
}

/**
 * Settles the chosen rows: the checks in order, the cheque credit check, the release
 * `baixarPendentes` (its record queued with the register), then the request. Answers
 * null when the release was refused (the panel stays as it was).
 */
export async function quitar(pedido: PedidoDaQuitacao): Promise<RespostaDaQuitacao | null> {
  const total = texto(pedido.linhas.reduce((s, l) => s.plus(dec(l.valor)), ZERO));
  const prob = problemaDaQuitacao({ total, pagamentos: pedido.pagamentos, trocoContraVale: pedido.trocoContraVale, gerarNfc: pedido.gerarNfc, cpf: pedido.cpf });
  if (prob) throw new ErroDaQuitacao(prob);
  const caixa = exigirCaixaDoOperador(await caixaStore.recarregar());
  const credito = await conferirCredito(pedido);
  if (credito) void registrarLiberacaoNoCaixa(credito, caixa.pdvUuid);
  const liberacao = await pedirLiberacao({ tipo: 'baixarPendentes' });
  if (!liberacao) return null;
  void registrarLiberacaoNoCaixa(liberacao, caixa.pdvUuid);
  const cpf = cpfDaNota(pedido.cpf);
  const corpo = pedidoDeQuitacao({
    caixaId: caixa.id,
    linhas: pedido.linhas,
    pagamentos: pedido.pagamentos,
    trocoContraVale: pedido.trocoContraVale,
    gerarNfc: pedido.gerarNfc,
    cpf: cpf.ok ? cpf.digitos : null,
    moedaEmpresaId: pedido.preparo.moedaEmpresa.id,
    moedas: pedido.preparo.moedas,
    simbolo: pedido.preparo.moeda.simbolo,
    pdvUuid: pedido.pdvUuid,
  });
  const r = await repetirSeDuplicada(() => erpApi.post<unknown>(rotasApi.FINANCE.CASHIER_LIQUIDATE_SALES, corpo));
  if (r.error) throw new Error(r.msg || t('quitacao.erros.naoConcluida'));
  const resposta = lerRespostaDaQuitacao(r.data);
  if (resposta.id === null) throw recusa('quitacao.erros.naoConcluida', 'Não foi possível concluir a quitação.');
  // the money of these sales came in at this register: its own tally counts it for the offline closing
  if (caixa.pdvUuid)
    await anotarVenda(bancoLocal, caixa.pdvUuid, `quitacao ${resposta.id}`, corpo.liquidacoes as Record<string, unknown>[]).catch((e) => logUi.general('caixa.totais', e));
  return resposta;
}

/**
 * After the server has the settlement: the notice (the NFC-e failures stay 10 seconds,
 * one line per sale), the drawer, and with a receipt printer the change voucher.
 * Nothing here undoes the settlement; failures are logged.
 */
export async function aposQuitar(resposta: RespostaDaQuitacao): Promise<void> {
  if (resposta.falhasNfce.length > 0)
    avisar({
      variante: 'atencao',
      autoClose: 10_000,
      titulo: t('quitacao.nfce.naoSaiu'),
      // one line per sale whose NFC-e did not come out
      mensagem: createElement(
        'div',
        { 'data-testid': 'quitacao-falhas-nfce' },
        resposta.falhasNfce.map((f) => createElement('div', { key: f.vendaId, 'data-testid': 'falha-nfce' }, `${t('quitacao.nfce.venda', { id: f.vendaId })}${f.erro}`)),
      ),
      id: `quitacao-nfce-${resposta.id}`,
    });
  else aviso.sucesso(t('quitacao.concluida'));
  await gavetaAutomatica('quitacao');
  if (resposta.valeCreditoId !== null && impressao.temImpressora()) {
    try {
      const vale = await voucherCredit.detalhe(resposta.valeCreditoId);
      const r = await impressao.imprimir(cupomDoVale(vale, { empresa: await empresaDoRecibo(), colunas: impressao.colunas() }));
      if (!r.ok) void logUi.general('quitacao.contraVale', impressao.mensagem(r));
    } catch (e) {
      void logUi.general('quitacao.contraVale', e);
    }
  }
}

/**
 * The row's paper: a sale with a fiscal document offers only the server's DANFE (A4, in
 * the PDF viewer, printed from there); any other sale prints its DAV from the server's
 * printable data. A service order or a row without a sale has none.
 */
export async function imprimirLinha(l: LinhaPendente): Promise<void> {
  if (l.vendaId === null || l.modelo.toUpperCase() === 'OS') return void aviso.atencao(t('quitacao.erros.selecione'));
  try {
    if (l.docFiscal) {
      const bytes = await pdfDaVenda(l.vendaId, 'pdf', 'danfe');
      const titulo = t('quitacao.danfe', { id: l.vendaId });
      if (!(await mostrarPdf(bytes, titulo))) return;
      const r = await impressao.imprimirPdf(bytes, impressao.config().impressoraA4, `danfe ${l.vendaId}`);
      if (r.ok) aviso.sucesso(impressao.mensagem(r));
      else aviso.erro(impressao.mensagem(r));
      return;
    }
    const dados = davDoServidor(await dadosImpressosDaVenda(l.vendaId));
    await imprimirDocumentoDaVenda(dados, { contexto: { empresa: await empresaDoRecibo() } });
  } catch (e) {
    void logUi.general('quitacao.imprimir', e);
    aviso.erro(mensagemDeErro(e));
  }
}

export const novoUuidDaQuitacao = randomUuid;
