// The closing service: loads what the panel offers, keeps the draft in the sale's
// `dados`, checks, and finishes — the closed sale, its financial records and the
// outbox row in one atomic group, then the sale is gone from the terminal.
import { lancamentosTef } from '../tef/lancamentos';
import { randomUuid } from './uuid';
import { bancoLocal, colunasDe, criarMemoria, downloadDados, emTransacao, filaUpload, identidade, sqlUpdate, sqlUpdateVarios, type Executor, type Transacao } from '../../data';
import { erpApi, rotasApi } from '../../api';
import { CEM, ZERO, dec, r2, texto } from '../../domain/decimais';
import { formatarTotal, CONFIG_MOEDA_PADRAO, type ConfigMoeda } from '../../domain/numeros';
import {
  AJUSTES_ZERO,
  ErroDePagamento,
  MEIO,
  percentualDescontoOperador,
  problemaDoFechamento,
  totaisDoPainel,
  type Ajustes,
  type CambioMoeda,
  type LinhaDoPainel,
  type Modo,
  type Pagamento,
  type PagamentoDe,
  type Problema,
} from '../../domain/pagamentos';
import { maiorOpcao, type OpcaoDeParcelas, type PrazoCrediario } from '../../domain/parcelas';
import { aplicarCotas, distribuirAjustes, documentoDaVenda, montarFechamento, type RegistroDoFechamento } from '../../domain/fechamento';
import { impostosDaOperacao } from '../produtos';
import { liberacaoService, pedirLiberacao, registrosParaGuardar, type PedidoDeLiberacao, type RegistroDeLiberacao } from '../liberacao/entrada';
import { sessaoOperador } from '../../shell/sessao';
import { combinarPedidos } from '../liberacao/pedidos';
import { logUi } from '../../shell/log';
import { anotarVenda } from '../caixa/totais';
import { versaoDoApp } from '../../shell/versao';
import {
  lerBancos,
  lerBandeiras,
  lerBloquearVencidosApos,
  lerBoletos,
  lerCaixaAberto,
  lerCliente,
  lerContasPix,
  lerCrediarioLocal,
  lerFicha,
  lerMoedas,
  lerOpcoesDoPrazo,
  lerPrazosCrediario,
  lerTerminal,
  lerVenda,
  num,
  txt,
  MODELO_ORCAMENTO,
  type BancoCheque,
  type Bandeira,
  type ClienteDoFechamento,
  type ContaBoleto,
  type ContaPix,
  type FichaDoCliente,
  type MoedaDaEmpresa,
  type TerminalDoFechamento,
  type VendaLida,
} from './consultas';

type Linha = Record<string, unknown>;

export { ErroDePagamento };

/** A refusal of the closing, with its dictionary key. */
export class ErroDeFechamento extends ErroDePagamento {}

const erro = (chave: string, mensagem: string, valores: Record<string, string | number> = {}) => new ErroDeFechamento(chave, mensagem, valores);

export interface Rascunho {
  pagamentos: Pagamento[];
  ajustes: Ajustes;
  receberNaEntrega: boolean;
  observacao: string;
  trocoContraVale: boolean;
  /** null = not asked yet. */
  presente: boolean | null;
  liberacoes: RegistroDeLiberacao[];
  liberacaoDoRodape: RegistroDeLiberacao | null;
}

export const RASCUNHO_VAZIO: Rascunho = Object.freeze({
  pagamentos: [],
  ajustes: AJUSTES_ZERO,
  receberNaEntrega: false,
  observacao: '',
  trocoContraVale: false,
  presente: null,
  liberacoes: [],
  liberacaoDoRodape: null,
}) as Rascunho;

export function objetoDe(v: unknown, contexto = 'fechamentoHelper.dadosDaVenda'): Linha {
  if (v && typeof v === 'object' && !Array.isArray(v)) return v as Linha;
  if (typeof v !== 'string' || v.trim() === '') return {};
  try {
    const o = JSON.parse(v) as unknown;
    if (o && typeof o === 'object' && !Array.isArray(o)) return o as Linha;
  } catch (e) {
    void logUi.general(contexto, e);
  }
  return {};
}

const hojeLocal = (d = new Date()) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

// --- what the panel works with ------------------------------------------------------

export interface LinhaDoFechamento extends LinhaDoPainel {
  hibridoId: number;
  linha: Linha;
  dados: Linha;
}

export function linhasDoPainel(itens: Linha[]): LinhaDoFechamento[] {
  return itens.map((l) => {
    const dados = objetoDe(l.dados, 'fechamentoHelper.dadosDaLinha');
    const da = dados.descontoAplicado as { origem?: string } | undefined;
    return {
      hibridoId: Number(l.hibrido_id),
      linha: l,
      dados,
      total: txt(l.vl_produtos ?? l.total) || '0',
      sub_desconto: txt(l.sub_desconto) || '0',
      promocional: l.promocional === 1 || l.promocional === true || l.promocional === '1' || l.promocional === 'true',
      precoManual: da?.origem === 'ctrl+a',
    };
  });
}

export interface Preparo {
  hibridoId: number;
  venda: VendaLida;
  linhas: LinhaDoFechamento[];
  modo: Modo;
  terminal: TerminalDoFechamento;
  clienteId: number | null;
  cliente: ClienteDoFechamento | null;
  contasPix: ContaPix[];
  bandeiras: Bandeira[];
  bancos: BancoCheque[];
  moedaEmpresa: MoedaDaEmpresa;
  moeda: ConfigMoeda;
  moedas: CambioMoeda[];
  opcoesCartao: OpcaoDeParcelas[];
  maiorOpcao900: number | null;
  prazos: PrazoCrediario[];
  boletos: ContaBoleto[];
  caixaAberto: boolean;
  /** The operator's level lets instalment values / due dates be edited. */
  podeEditarValorParcela: boolean;
  podeEditarVencimento: boolean;
}

const podeNoNivel = (chave: string): Promise<boolean> => liberacaoService.podeNoNivel(chave);

/** The closing mode: a quote, a sale received at this register, or an intention at the counter. */
export function modoDe(modelo: number | null, caixaAberto: boolean): Modo {
  if (modelo === MODELO_ORCAMENTO) return 'orcamento';
  return caixaAberto ? 'recebimento' : 'intencao';
}

export async function preparar(hibridoId: number, ex: Executor = bancoLocal): Promise<Preparo> {
  const terminal = await lerTerminal(ex);
  if (!terminal) throw erro('fechamento.erros.semTerminal', 'Terminal sem registro.');
  const venda = await lerVenda(hibridoId, ex);
  if (!venda) throw erro('fechamento.erros.vendaNaoEncontrada', 'A venda não está mais neste terminal.');
  const clienteBruto = num(venda.venda.cliente_id);
  const clienteId = clienteBruto !== null && clienteBruto !== 1 ? clienteBruto : null;
  const tabela = num(venda.venda.tabela_id ?? venda.venda.tabela_preco_id);
  const [caixa, cliente, contasPix, bandeiras, bancos, moedas, opcoesCartao, opcoes900, prazos, boletos, editaValor, editaData] = await Promise.all([
    terminal.operaCaixa ? lerCaixaAberto(terminal.id, ex) : Promise.resolve(null),
    clienteId !== null ? lerCliente(clienteId, ex) : Promise.resolve(null),
    lerContasPix(terminal.empresaId, ex),
    lerBandeiras(ex),
    lerBancos(ex),
    lerMoedas(terminal.moedaEmpresaId, terminal.paraguai, ex),
    lerOpcoesDoPrazo(1, ex),
    lerOpcoesDoPrazo(900, ex),
    lerPrazosCrediario(tabela, ex),
    lerBoletos(terminal.empresaId, ex),
    podeNoNivel('pdvCrediario.editarValorParcela'),
    podeNoNivel('pdvCrediario.editarVencimento'),
  ]);
  const caixaAberto = terminal.operaCaixa && caixa !== null;
  return {
    hibridoId,
    venda,
    linhas: linhasDoPainel(venda.itens),
    modo: modoDe(venda.modelo, caixaAberto),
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
    maiorOpcao900: opcoes900.length ? maiorOpcao(opcoes900) : null,
    prazos,
    boletos,
    caixaAberto,
    podeEditarValorParcela: editaValor,
    podeEditarVencimento: editaData,
  };
}

// --- draft --------------------------------------------------------------------------

export async function lerRascunho(hibridoId: number, ex: Executor = bancoLocal): Promise<Rascunho | null> {
  const r = await ex.select<Linha>('SELECT "dados" FROM "vendas" WHERE "hibrido_id" = $1', [hibridoId]);
  const f = objetoDe(r[0]?.dados).fechamento as Partial<Rascunho> | undefined;
  if (!f || !Array.isArray(f.pagamentos) || !f.ajustes || typeof f.ajustes !== 'object') return null;
  return {
    ...RASCUNHO_VAZIO,
    ...f,
    ajustes: { ...AJUSTES_ZERO, ...f.ajustes },
    liberacoes: Array.isArray(f.liberacoes) ? f.liberacoes : [],
    presente: typeof f.presente === 'boolean' ? f.presente : null,
  } as Rascunho;
}

async function mudarDados(t: Executor, hibridoId: number, f: (d: Linha) => Linha): Promise<void> {
  const r = await t.select<Linha>('SELECT "dados" FROM "vendas" WHERE "hibrido_id" = $1', [hibridoId]);
  if (!r[0]) throw erro('fechamento.erros.vendaNaoEncontrada', 'A venda não está mais neste terminal.');
  await t.execute('UPDATE "vendas" SET "dados" = $1 WHERE "hibrido_id" = $2', [JSON.stringify(f(objetoDe(r[0].dados))), hibridoId]);
}

export function salvarRascunho(hibridoId: number, rascunho: Rascunho): Promise<void> {
  return emTransacao((t) => mudarDados(t, hibridoId, (d) => ({ ...d, fechamento: rascunho })));
}

// --- credit -------------------------------------------------------------------------

export type StatusCredito = 'liberado' | 'liberado_manual' | 'atencao' | 'em_analise' | 'bloqueado' | 'suspenso_manual' | 'sem_crediario';
const PERMITEM = new Set(['liberado', 'liberado_manual', 'atencao']);

export interface SituacaoDeCredito {
  status: StatusCredito | string;
  limite: string;
  disponivel: string;
  vencido: string;
  titulosVencidos: number;
  diasVencido: number;
  motivo: string | null;
  decisaoManual: { motivo?: string; em?: string; por?: string } | null;
  origem: 'servidor' | 'local' | 'sem_crediario';
}

export const permiteCredito = (s: Pick<SituacaoDeCredito, 'status'>) => PERMITEM.has(String(s.status));

/** Overdue titles turn a situation that allows credit into "bloqueado" (manual releases excepted). */
export function aplicarVencidos(s: SituacaoDeCredito, bloquearApos: number | null): SituacaoDeCredito {
  if (!PERMITEM.has(String(s.status)) || s.status === 'liberado_manual') return s;
  if (!dec(s.vencido).gt(0)) return s;
  if (bloquearApos !== null && s.diasVencido < bloquearApos) return s;
  return { ...s, status: 'bloqueado', motivo: 'titulo_vencido' };
}

function situacaoDe(o: Linha, origem: SituacaoDeCredito['origem']): SituacaoDeCredito {
  const dm = o.decisao_manual ?? o.decisaoManual;
  return {
    status: txt(o.status) || 'sem_crediario',
    limite: txt(o.limite) || '0',
    disponivel: txt(o.limite_disponivel ?? o.disponivel) || '0',
    vencido: txt(o.valor_vencido ?? o.vencido) || '0',
    titulosVencidos: num(o.titulos_vencidos ?? o.titulosVencidos) ?? 0,
    diasVencido: num(o.dias_vencido ?? o.diasVencido) ?? 0,
    motivo: txt(o.motivo_bloqueio ?? o.motivo) || null,
    decisaoManual: dm && typeof dm === 'object' ? (dm as SituacaoDeCredito['decisaoManual']) : null,
    origem,
  };
}

const ultimaSituacao = new Map<number, SituacaoDeCredito>();

/** The last situation read for a customer (kept in memory for the panel). */
export const situacaoConhecida = (clienteId: number) => ultimaSituacao.get(clienteId);

/** Server first; a 400 means no credit; any other failure falls back to the local row. */
export async function situacaoDeCredito(clienteId: number, empresaId: number): Promise<SituacaoDeCredito> {
  const r = await erpApi.get<Linha>(rotasApi.RELATIONSHIP.PERSON_CREDIT_SITUATION(clienteId));
  let s: SituacaoDeCredito;
  if (!r.error) s = situacaoDe((r.data ?? {}) as Linha, 'servidor');
  else if (r.statusCode === 400) s = situacaoDe({ status: 'sem_crediario' }, 'sem_crediario');
  else {
    const local = await lerCrediarioLocal(clienteId);
    s = local ? situacaoDe(local, 'local') : situacaoDe({ status: 'sem_crediario' }, 'sem_crediario');
  }
  s = aplicarVencidos(s, await lerBloquearVencidosApos(empresaId));
  ultimaSituacao.set(clienteId, s);
  return s;
}

export const fichaDoCliente = (clienteId: number): Promise<FichaDoCliente | null> => lerFicha(clienteId);

/** Opening cheque or crediário first checks the customer; answers the refusal, if any. */
export async function conferirClienteParaCredito(tipo: 'cheque' | 'crediario', clienteId: number | null): Promise<Problema | null> {
  if (tipo === 'cheque') {
    if (clienteId === null) return { chave: 'fechamento.cheque.semCliente', mensagem: 'Cheque exige um cliente identificado na venda.' };
    const ficha = await lerFicha(clienteId);
    if (!ficha) return { chave: 'fechamento.cheque.semFicha', mensagem: 'Cheque só para cliente com crediário ativo — escolha outra forma de pagamento.' };
    if (!ficha.meios.includes(MEIO.cheque)) return { chave: 'fechamento.cheque.naoLiberado', mensagem: 'O cheque não está liberado na ficha do crediário deste cliente.' };
    return null;
  }
  const s = clienteId === null ? undefined : situacaoConhecida(clienteId);
  if (s && s.status === 'sem_crediario')
    return { chave: 'fechamento.crediario.semCrediario', mensagem: 'Este cliente não tem crediário ativo — escolha outra forma de pagamento.' };
  return null;
}

/** The release requests a credit sale needs: a customer that cannot take credit, an amount above the limit. */
export function pedidosDeCredito(s: SituacaoDeCredito, cliente: string, valor: string, moeda: ConfigMoeda): PedidoDeLiberacao[] {
  const pedidos: PedidoDeLiberacao[] = [];
  const f = (v: string) => formatarTotal(v, moeda);
  const utilizado = texto(r2(dec(s.limite).minus(dec(s.disponivel))));
  if (!permiteCredito(s)) {
    const pendencias: string[] = [];
    if (s.motivo === 'titulo_vencido' || dec(s.vencido).gt(0)) pendencias.push(`Títulos vencidos: ${f(s.vencido)} em ${s.titulosVencidos} título(s), há ${s.diasVencido} dias`);
    if (s.motivo && s.motivo !== 'titulo_vencido') pendencias.push(s.motivo);
    const vencidoTxt = dec(s.vencido).gt(0) ? `, vencido ${f(s.vencido)} em ${s.titulosVencidos} título(s), há ${s.diasVencido} dias` : '';
    pedidos.push({
      tipo: 'crediarioBloqueado',
      // The detail text stored with the record (the release entry shows it for kinds it does not word itself).
      descricao: `Crediário com o cliente bloqueado — ${cliente} (${pendencias.length ? pendencias.join('; ') : String(s.status)}; limite ${f(s.limite)}, disponível ${f(s.disponivel)}${vencidoTxt})`,
      porVencido: s.status === 'bloqueado' && s.motivo === 'titulo_vencido',
      cliente,
      situacao: String(s.status),
      pendencias,
      limite: f(s.limite),
      utilizado: f(utilizado),
      disponivel: f(s.disponivel),
      vencido: f(s.vencido),
      titulosVencidos: s.titulosVencidos,
      diasVencido: s.diasVencido,
    });
  }
  if (dec(valor).gt(dec(s.disponivel)))
    pedidos.push({
      tipo: 'limiteCredito',
      descricao: `Crediário acima do limite — ${f(valor)} (disponível ${f(s.disponivel)})`,
      valor: f(valor),
      disponivel: f(s.disponivel),
      excede: f(texto(dec(valor).minus(dec(s.disponivel)))),
    });
  return pedidos;
}

export { combinarPedidos };

// --- finishing ----------------------------------------------------------------------

export interface PedidoDeFechar {
  hibridoId: number;
  pagamentos: Pagamento[];
  ajustes: Ajustes;
  receberNaEntrega: boolean;
  observacao: string;
  trocoContraVale: boolean;
  presente: boolean;
  validadeOrcamento?: string | null;
  /** Granted in the panel (the closing-discount release included). */
  liberacoes: RegistroDeLiberacao[];
}

export interface VendaFechada {
  hibridoId: number;
  pdvUuid: string;
  documento: number | null;
  serieId: number | null;
  serieTexto: string | null;
  modelo: number | null;
  modo: Modo;
  clienteId: number | null;
  canalVendaId: number | null;
  /** The uploaded document (what the receipts print from). */
  documentoUpload: Linha;
  registro: RegistroDoFechamento;
  valeCredito: Linha | null;
  filaId: number;
  /** The payments recorded (the card ones are confirmed after the closing). */
  pagamentos: Pagamento[];
}

export function problema(p: Pick<Preparo, 'modo' | 'linhas' | 'clienteId'>, r: Pick<PedidoDeFechar, 'pagamentos' | 'ajustes' | 'receberNaEntrega' | 'trocoContraVale'>): Problema | null {
  return problemaDoFechamento({ modo: p.modo, linhas: p.linhas, ajustes: r.ajustes, pagamentos: r.pagamentos, receberNaEntrega: r.receberNaEntrega, trocoContraVale: r.trocoContraVale, clienteId: p.clienteId });
}

/** Test hook: runs inside the atomic group just before it commits. */
let antesDeConfirmar: ((t: Transacao) => Promise<void>) | null = null;
export function definirAntesDeConfirmar(f: ((t: Transacao) => Promise<void>) | null): void {
  antesDeConfirmar = f;
}

async function verificarCredito(preparo: Preparo, pedido: PedidoDeFechar): Promise<RegistroDeLiberacao | null> {
  const credito = pedido.pagamentos.filter((p) => p.tipo === 'crediario' || p.tipo === 'cheque');
  if (credito.length === 0 || preparo.clienteId === null) return null;
  if (pedido.pagamentos.some((p) => p.tipo === 'cheque')) {
    const recusa = await conferirClienteParaCredito('cheque', preparo.clienteId);
    if (recusa) throw erro(recusa.chave, recusa.mensagem);
  }
  const s = await situacaoDeCredito(preparo.clienteId, preparo.terminal.empresaId);
  if (s.status === 'sem_crediario')
    throw erro('fechamento.crediario.semCrediario', 'Este cliente não tem crediário ativo — escolha outra forma de pagamento.');
  const valor = texto(credito.reduce((x, p) => x.plus(dec(p.valor)), ZERO));
  const pedidoLib = combinarPedidos(pedidosDeCredito(s, preparo.cliente?.nome ?? `#${preparo.clienteId}`, valor, preparo.moeda));
  if (!pedidoLib) return null;
  const r = await pedirLiberacao(pedidoLib);
  if (!r) throw erro('fechamento.erros.liberacaoNegada', 'A liberação não foi dada — a venda não pode ser concluída assim.');
  return r;
}

/** The lines as the closing reads them; the identity repair may fill `pdv_uuid` in between. */
function assinaturaDasLinhas(itens: Linha[]): string {
  return JSON.stringify(itens.map(({ pdv_uuid: _uuid, ...resto }) => resto));
}

// Columns of the sale tables, read once per data download (which may rebuild the schema).
const colunasGuardadas = criarMemoria<string[]>();
downloadDados.aoConcluir(() => colunasGuardadas.esquecer());

/**
 * Finishes the sale: checks, credit release, then one atomic group that closes the
 * sale, queues its document and deletes it from the terminal. Answers what the
 * follow-up prints need. Nothing is written when anything fails.
 */
export async function fechar(pedido: PedidoDeFechar, opcoes: { preparo?: Preparo; agora?: Date; uuid?: () => string } = {}): Promise<VendaFechada> {
  const preparo = opcoes.preparo ?? (await preparar(pedido.hibridoId));
  const pags = pedido.pagamentos.filter((p) => dec(p.valor).gt(0));
  const prob = problema(preparo, { ...pedido, pagamentos: pags });
  if (prob) throw erro(prob.chave, prob.mensagem, prob.valores);
  const agora = opcoes.agora ?? new Date();
  const hoje = hojeLocal(agora);
  const uuid = opcoes.uuid ?? randomUuid;
  if (preparo.modo === 'orcamento') {
    const v = pedido.validadeOrcamento?.trim() ?? '';
    if (!/^\d{4}-\d{2}-\d{2}$/.test(v)) throw erro('fechamento.erros.validadeOrcamento', 'Informe a validade do orçamento (dd/mm/aaaa).');
    if (v < hoje) throw erro('fechamento.erros.validadeAnterior', 'A validade do orçamento não pode ser anterior a hoje.');
  }
  const liberacaoCredito = preparo.modo === 'orcamento' ? null : await verificarCredito(preparo, { ...pedido, pagamentos: pags });

  const op = sessaoOperador.obter();
  const usuarioId = op?.usuarioId;
  if (usuarioId === undefined || usuarioId === null) throw erro('fechamento.erros.semOperador', 'Sem operador logado.');
  // What a sale does not change (terminal, company, currencies, PIX accounts) comes from
  // the preparation at F6; the register is read again (it may have been closed since).
  const terminal = preparo.terminal;
  const caixa = terminal.operaCaixa ? await lerCaixaAberto(terminal.id) : null;
  const crediario = pags.find((p): p is PagamentoDe<'crediario'> => p.tipo === 'crediario');
  let prazo: PrazoCrediario | undefined;
  if (crediario) {
    const tabela = num(preparo.venda.venda.tabela_id ?? preparo.venda.venda.tabela_preco_id);
    prazo = (await lerPrazosCrediario(tabela)).find((x) => x.id === crediario.prazoId);
    if (!prazo) throw erro('fechamento.erros.prazoIndisponivel', 'O prazo do crediário não está mais disponível — escolha outro.');
  }
  const cliente = preparo.clienteId !== null ? await lerCliente(preparo.clienteId) : null;
  const tefPix = preparo.contasPix.find((c) => terminal.tefContasPix.includes(c.id));
  // tax rules and table layouts change only with a data download: kept until the next one
  const [impostos, colunasItens, colunasVenda] = await Promise.all([
    impostosDaOperacao((sql, v) => bancoLocal.select(sql, v), terminal.coiId, terminal.empresaId),
    colunasGuardadas.obter('venda_itens', () => colunasDe('venda_itens')),
    colunasGuardadas.obter('vendas', () => colunasDe('vendas')),
  ]);

  const registros = [...pedido.liberacoes, ...(liberacaoCredito ? [liberacaoCredito] : [])].flatMap(registrosParaGuardar);

  // Changed lines get their taxes again; pure work, kept out of the atomic group.
  const calcularLinhas = (itens: Linha[]) => {
    const linhas = linhasDoPainel(itens);
    const cotas = distribuirAjustes(linhas, pedido.ajustes);
    const itensFinais: Linha[] = [];
    const linhasFechadas = [];
    const atualizacoes: Linha[] = [];
    for (let i = 0; i < linhas.length; i++) {
      const l = linhas[i];
      const c = aplicarCotas({ total: l.total as string, sub_desconto: l.sub_desconto as string, dados: l.dados }, cotas[i]);
      const custo = txt(l.linha.vl_custo) !== '' ? dec(txt(l.linha.vl_custo)) : dec(txt(l.linha.custo_unitario)).mul(dec(txt(l.linha.quantidade)));
      let campos: Linha = {};
      if (c.mudou) {
        const tributos = impostos.calcular({
          quantidade: l.linha.quantidade as string,
          valor_unitario: l.linha.valor_unitario as string,
          valor_final: l.linha.valor_final as string,
          sub_desconto: c.sub_desconto,
          sub_frete: c.sub_frete,
          sub_outros: c.sub_outros,
          ncm: (l.linha.ncm as string) ?? null,
          origem_mercadoria: (l.linha.origem_mercadoria as string) ?? null,
          cest: (l.linha.cest as string) ?? null,
          custo_unitario: (l.linha.custo_unitario as string) ?? '0',
        });
        campos = {
          ...tributos,
          vl_produtos: c.total,
          sub_desconto: c.sub_desconto,
          sub_outros: c.sub_outros,
          sub_frete: c.sub_frete,
          dados: JSON.stringify(c.dados),
          ...(c.vl_cashback !== null ? { vl_cashback: c.vl_cashback } : {}),
        };
        atualizacoes.push({ ...campos, hibrido_id: l.hibridoId });
      }
      itensFinais.push({ ...campos, dados: c.mudou ? c.dados : l.dados });
      linhasFechadas.push({ total: c.total, sub_desconto: c.sub_desconto, vl_custo: texto(r2(custo)), vl_cashback: c.vl_cashback ?? (txt(l.linha.vl_cashback) || '0') });
    }
    return { linhas, itensFinais, linhasFechadas, atualizacoes };
  };
  const assinaturaPrevia = assinaturaDasLinhas(preparo.venda.itens);
  const previo = calcularLinhas(preparo.venda.itens);

  const resultado = await emTransacao(async (t) => {
    // Statements issued together reach the host in one call; each read is queued after
    // the repairs before it, so it sees them.
    const [, lida, uuidDoCaixa] = await Promise.all([
      identidade.repararVenda(t, pedido.hibridoId),
      lerVenda(pedido.hibridoId, t),
      caixa ? identidade.repararCaixa(t, caixa.hibridoId) : undefined,
    ]);
    if (!lida || txt(lida.venda.status) !== 'andamento') throw erro('fechamento.erros.vendaNaoEncontrada', 'A venda não está mais neste terminal.');
    const v = lida.venda;
    const caixaUuid = caixa ? (uuidDoCaixa ?? null) : null;

    // Adjustments over the lines, worked out before the group from the lines read at
    // F6; worked out again here only when the lines changed since.
    const calculo = assinaturaDasLinhas(lida.itens) === assinaturaPrevia ? previo : calcularLinhas(lida.itens);
    const { linhas, itensFinais, linhasFechadas } = calculo;
    // Changed lines are saved in a few joined statements, not one per line.
    const gravacoes = sqlUpdateVarios('venda_itens', calculo.atualizacoes, colunasItens, { chave: 'hibrido_id', ignorar: ['pdv_uuid', 'hibrido_venda_id', 'id'] }).map(
      (cmd) => t.execute(cmd.sql, cmd.valores),
    );

    const tot = totaisDoPainel(linhas, pedido.ajustes);
    const clienteId = preparo.clienteId;
    const registro = montarFechamento({
      modo: preparo.modo,
      venda: {
        hibridoId: pedido.hibridoId,
        pdvUuid: txt(v.pdv_uuid),
        empresaId: num(v.empresa_id) ?? terminal.empresaId,
        pdvId: num(v.pdv_id) ?? terminal.id,
        clienteId,
        documento: num(v.documento),
        serieId: num(v.serie_id),
        serieTexto: lida.serieTexto,
      },
      linhas: linhasFechadas,
      totalBruto: tot.totalBruto,
      descontoLinhas: tot.descontoLinhas,
      ajustes: pedido.ajustes,
      totalAPagar: tot.totalAPagar,
      pagamentos: pags,
      receberNaEntrega: pedido.receberNaEntrega,
      observacao: pedido.observacao,
      trocoContraVale: pedido.trocoContraVale,
      presente: pedido.presente,
      orcamentoValidade: pedido.validadeOrcamento ?? null,
      caixaPdvUuid: caixaUuid,
      contaCorrenteId: terminal.contaCorrenteId,
      usuarioId,
      moedaEmpresaId: terminal.moedaEmpresaId,
      moedas: preparo.moedas,
      moeda: preparo.moeda,
      prazoCrediario: prazo ? { id: prazo.id, descricao: prazo.descricao } : null,
      clienteNoCashback: !!cliente?.cashback,
      contaTefPix: tefPix ? { id: tefPix.id, contaCorrenteId: tefPix.contaCorrenteId } : null,
      hoje,
      agora: agora.toISOString(),
      versao: versaoDoApp,
      uuid,
    });

    // Releases, draft and header in the sale's row, in one statement (the `dados`
    // read a moment ago in this same group).
    const { fechamento: _rascunho, ...resto } = objetoDe(v.dados);
    const lista = Array.isArray(resto.liberacoes) ? resto.liberacoes : [];
    const dados: Linha = { ...resto, liberacoes: [...lista, ...registros] };
    if (registro.orcamento) dados.orcamento = registro.orcamento;
    const cab = sqlUpdate(
      'vendas',
      { dados: JSON.stringify(dados), ...registro.cabecalho, meio_pagamentos: JSON.stringify(registro.cabecalho.meio_pagamentos), hibrido_id: pedido.hibridoId },
      colunasVenda,
      { chave: 'hibrido_id', ignorar: ['id', 'pdv_uuid'] },
    );
    if (cab) gravacoes.push(t.execute(cab.sql, cab.valores));

    // What was written, read back (queued after the writes, in the same call); the series
    // did not change in the group.
    const [[relida], itensRelidos] = await Promise.all([
      t.select<Linha>('SELECT * FROM "vendas" WHERE "hibrido_id" = $1', [pedido.hibridoId]),
      t.select<Linha>('SELECT * FROM "venda_itens" WHERE "hibrido_venda_id" = $1 ORDER BY "sequencia", "hibrido_id"', [pedido.hibridoId]),
      ...gravacoes,
    ]);
    if (!relida) throw erro('fechamento.erros.vendaNaoEncontrada', 'A venda não está mais neste terminal.');
    const documento = documentoDaVenda({
      venda: relida,
      cabecalho: registro.cabecalho,
      modelo: lida.modelo,
      itens: itensRelidos.map((it, i) => ({ ...it, ...itensFinais[i] })),
      registro,
      caixaPdvUuid: caixaUuid,
    });
    // the register's own tally, for a closing without the server
    if (caixaUuid) await anotarVenda(t, caixaUuid, txt(v.pdv_uuid), registro.financeiroLiquidacao);
    const filaId = await filaUpload.enfileirar('venda', pedido.hibridoId, documento, t, usuarioId);
    // the card charges go up after their sale, and are read from its rows: before the rows go
    await lancamentosTef.enfileirarDaVenda(t, pedido.hibridoId, { tipo: 'venda', vendaPdvUuid: txt(v.pdv_uuid), documento: txt(v.documento) || null }, usuarioId);
    await Promise.all([
      t.execute('DELETE FROM "venda_itens" WHERE "hibrido_venda_id" = $1', [pedido.hibridoId]),
      t.execute('DELETE FROM "vendas" WHERE "hibrido_id" = $1', [pedido.hibridoId]),
    ]);
    if (antesDeConfirmar) await antesDeConfirmar(t);
    return {
      hibridoId: pedido.hibridoId,
      pdvUuid: txt(v.pdv_uuid),
      documento: num(v.documento),
      serieId: num(v.serie_id),
      serieTexto: lida.serieTexto,
      modelo: lida.modelo,
      modo: preparo.modo,
      clienteId,
      canalVendaId: num(v.canal_venda_id),
      documentoUpload: documento,
      registro,
      valeCredito: registro.valeCredito,
      filaId,
      pagamentos: pags,
    } satisfies VendaFechada;
  });
  filaUpload.despachar();
  return resultado;
}

/** The payment agreed in the quote this sale came from, when it carries one. */
export function combinadoDoOrcamento(venda: Linha): Array<{ tipo: string; valor: number; vezes?: number }> {
  const d = objetoDe(venda.dados);
  const origem = (d.combinadoDoOrcamento ?? (d.orcamentoOrigem as Linha | undefined)?.acordado) as unknown;
  return Array.isArray(origem) ? (origem as Array<{ tipo: string; valor: number; vezes?: number }>) : [];
}

/** Percentage of a discount typed as percent over its base (2 places). */
export function valorDoPercentual(pct: string, base: string): string {
  return texto(r2(dec(base).mul(dec(pct)).div(CEM)));
}

export const percentualDoOperador = (linhas: LinhaDoPainel[], desconto: string) => percentualDescontoOperador(linhas, desconto);
