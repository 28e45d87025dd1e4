// The sale operations: start, reopen, lines (add, quantity, price, reference,
// removal), header changes and voiding. Each answers the updated open sale only after
// the database write succeeded, so the screen and the database stay equal.
import { lancamentosTef } from '../tef/lancamentos';
import { desfazerDaVenda as desfazerTefDaVenda } from '../tef/venda';
import { bancoLocal, emTransacao, filaUpload, identidade, lerOuVazio, type Executor } from '../../data';
import { Dec, ZERO, dec, decOuNulo, r2, texto } from '../../domain/decimais';
import { lerCpfCnpj, somenteDigitos } from '../../domain/documentos';
import { aplicarPrecoManual, ehPrecoManual, removerPrecoManual, reprecificarVenda, totaisDaLinha, type ContextoDaVenda, type DadosLinha } from '../../domain/precos';
import {
  CLIENTE_CONSUMIDOR,
  COI_PADRAO,
  ErroDeVenda,
  MODELO_DAV,
  MODELO_NFCE,
  MODELO_ORCAMENTO,
  PESSOA_DESCONHECIDA,
  lerPrecoDigitado,
  motivoValido,
  precoCobrado,
  precoMudou,
  registroDaLinha,
  renumerar,
  rotuloDaAba,
  validadeDoOrcamento,
  validarQuantidade,
  custoDaOperacao,
  type LinhaVenda,
} from '../../domain/venda';
import { marcacaoNfce } from '../../domain/nfce';
import { sessaoOperador } from '../../shell/sessao';
import { logUi, mensagemDeErro } from '../../shell/log';
import { pedirLiberacao, registrosParaGuardar, type PedidoDeLiberacao, type RegistroDeLiberacao } from '../liberacao/entrada';
import type { ProdutoDaVenda } from '../produtos/busca';
import { impostosDaOperacao } from '../produtos/fontesFiscais';
import { servicoDeProdutos } from '../produtos/servico';
import {
  anexarLiberacoes,
  apagarLinhas,
  atualizarLinha,
  atualizarVenda,
  inserirLinha,
  inserirVenda,
  lerVenda,
  lerVendasAbertas,
  objetoDe,
} from './repositorio';
import { configDoTerminal, situacaoDoCaixa, terminalFiscal, type ConfigDoTerminal } from './terminal';
import { faltaDeSaldo, reservaDaLinha } from '../../domain/reservas';
import { cancelarReserva } from '../reservas/servidor';

type Linha = Record<string, unknown>;

const num = (v: unknown): number | null => {
  if (v === null || v === undefined || String(v).trim() === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};
const txt = (v: unknown): string | null => (v === null || v === undefined || String(v).trim() === '' ? null : String(v).trim());
const decTxt = (v: unknown, padrao = '0'): string => {
  const d = decOuNulo(v as string);
  return d ? texto(d) : padrao;
};
const bool = (v: unknown) => v === true || v === 1 || v === '1' || (typeof v === 'string' && ['true', 't'].includes(v.toLowerCase()));

const select = (sql: string, valores?: unknown[]) => bancoLocal.select<Linha>(sql, valores);

/** Header of an open sale (row of `vendas`). */
export interface Cabecalho {
  hibrido_id: number;
  pdv_uuid: string;
  status: string;
  empresa_id: number;
  pdv_id: number;
  caixa_id: number | null;
  operador_id: number;
  vendedor_id: number;
  cliente_id: number;
  coi_id: number;
  serie_id: number;
  documento: number;
  modelo_conversao_id: number | null;
  serie_conversao_id: number | null;
  cpf: string | null;
  data_emissao: string;
  tabela_preco_id: number | null;
  tabela_id: number | null;
  armazenamento_id: number | null;
  canal_venda_id: number | null;
  cliente_endereco_id: number | null;
  cliente_endereco_entrega_id: number | null;
  orcamento_validade: string | null;
  moeda_operacao_id: number | null;
  cambio: string | null;
  prazo_id: number;
  modalidade_id: number;
  imp_condicional: boolean;
  entrada_saida: string;
  tipo_emissao: string;
  entrega: string;
}

export interface ClienteDaVenda {
  id: number;
  nome: string;
  cpfCnpj: string | null;
  saldoCashback: string | null;
  clube: boolean;
}

export interface VendaAberta {
  numero: number;
  hibridoId: number;
  rotulo: string;
  modelo: number;
  cabecalho: Cabecalho;
  iniciadaEm: string;
  itens: LinhaVenda[];
  cliente: ClienteDaVenda | null;
  vendedorNome: string | null;
  canalNome: string | null;
  abreviacao: string;
  abreviacaoConversao: string | null;
}

export interface Ganchos {
  /** Asks the reference of a product that requires one; nothing when cancelled. */
  pedirReferencia?: (produto: { produto_id: number; descricao: string }) => Promise<string | undefined>;
}

export interface ResultadoDaLinha {
  venda: VendaAberta;
  /** The change did not happen (a release refused or a prompt cancelled). */
  cancelado?: boolean;
  avisos: Array<{ chave: string; texto: string; valores?: Record<string, string> }>;
  /** Line added or changed last. */
  sequencia?: number;
}

// --- context ----------------------------------------------------------------------------

async function terminal(): Promise<ConfigDoTerminal> {
  const c = await configDoTerminal();
  if (!c) throw new ErroDeVenda('venda.erros.semTerminal', 'Terminal sem registro — não há como abrir venda.');
  return c;
}

function operador() {
  const op = sessaoOperador.obter();
  if (!op) throw new ErroDeVenda('venda.erros.semOperador', 'Sem operador logado.');
  return op;
}

export async function lerCliente(id: number | null): Promise<ClienteDaVenda | null> {
  if (id === null || id === CLIENTE_CONSUMIDOR) return null;
  const r = await lerOuVazio(() => select('SELECT "id", "nome", "cpf_cnpj", "saldo_cashback", "clube_ativacao" FROM "pessoas" WHERE "id" = $1', [id]), []);
  const l = r[0];
  if (!l) return { id, nome: `#${id}`, cpfCnpj: null, saldoCashback: null, clube: false };
  return { id, nome: txt(l.nome) ?? `#${id}`, cpfCnpj: txt(l.cpf_cnpj), saldoCashback: txt(l.saldo_cashback), clube: bool(l.clube_ativacao) };
}

export async function nomeDoVendedor(id: number | null): Promise<string | null> {
  if (id === null || id === PESSOA_DESCONHECIDA) return null;
  const r = await lerOuVazio(() => select('SELECT "nome", "fantasia" FROM "pessoas" WHERE "id" = $1', [id]), []);
  return txt(r[0]?.fantasia) ?? txt(r[0]?.nome) ?? `#${id}`;
}

export async function nomeDoCanal(id: number | null): Promise<string | null> {
  if (id === null) return null;
  const r = await lerOuVazio(() => select('SELECT "descricao" FROM "canais_vendas" WHERE "id" = $1', [id]), []);
  return txt(r[0]?.descricao);
}

function contextoDePreco(venda: VendaAberta, t: ConfigDoTerminal): ContextoDaVenda {
  return { membroClube: !!venda.cliente?.clube, atacarejo: t.atacarejo, semCashback: venda.modelo !== MODELO_DAV };
}

export function rotuloDe(v: Pick<VendaAberta, 'cabecalho' | 'abreviacao' | 'abreviacaoConversao' | 'cliente'>): string {
  return rotuloDaAba({
    documento: v.cabecalho.documento,
    abreviacao: v.abreviacao,
    abreviacaoConversao: v.abreviacaoConversao,
    nomeCliente: v.cliente?.nome ?? null,
  });
}

// --- rows ↔ memory ----------------------------------------------------------------------

function cabecalhoDe(l: Linha): Cabecalho {
  return {
    hibrido_id: Number(l.hibrido_id),
    pdv_uuid: String(l.pdv_uuid ?? ''),
    status: String(l.status ?? 'andamento'),
    empresa_id: Number(l.empresa_id),
    pdv_id: Number(l.pdv_id),
    caixa_id: num(l.caixa_id),
    operador_id: num(l.operador_id) ?? PESSOA_DESCONHECIDA,
    vendedor_id: num(l.vendedor_id) ?? PESSOA_DESCONHECIDA,
    cliente_id: num(l.cliente_id) ?? CLIENTE_CONSUMIDOR,
    coi_id: num(l.coi_id) ?? COI_PADRAO,
    serie_id: Number(l.serie_id),
    documento: num(l.documento) ?? 0,
    modelo_conversao_id: num(l.modelo_conversao_id),
    serie_conversao_id: num(l.serie_conversao_id),
    cpf: txt(l.cpf),
    data_emissao: String(l.data_emissao ?? ''),
    tabela_preco_id: num(l.tabela_preco_id),
    tabela_id: num(l.tabela_id),
    armazenamento_id: num(l.armazenamento_id),
    canal_venda_id: num(l.canal_venda_id),
    cliente_endereco_id: num(l.cliente_endereco_id),
    cliente_endereco_entrega_id: num(l.cliente_endereco_entrega_id),
    orcamento_validade: txt(l.orcamento_validade),
    moeda_operacao_id: num(l.moeda_operacao_id),
    cambio: txt(l.cambio),
    prazo_id: num(l.prazo_id) ?? 1,
    modalidade_id: num(l.modalidade_id) ?? 1,
    imp_condicional: bool(l.imp_condicional),
    entrada_saida: String(l.entrada_saida ?? 'S'),
    tipo_emissao: String(l.tipo_emissao ?? 'normal'),
    entrega: String(l.entrega ?? ''),
  };
}

const COLUNAS_FISCAIS = [
  'cfop',
  'cst_icms',
  'csosn',
  'bc_icms',
  'aliq_icms',
  'vl_icms',
  'aliq_redicms',
  'bc_icms_st',
  'aliq_mva',
  'aliq_redicmsst',
  'aliq_icmsufdest',
  'cst_pis',
  'bc_pis',
  'aliq_pis',
  'vl_pis',
  'cst_cofins',
  'bc_cofins',
  'aliq_cofins',
  'vl_cofins',
  'cst_ipi',
  'bc_ipi',
  'aliq_ipi',
  'vl_ipi',
  'vl_custo',
];

export function linhaDoRegistro(r: Linha): LinhaVenda {
  const dados = objetoDe(r.dados) as DadosLinha;
  const impostos: LinhaVenda['impostos'] = {};
  for (const c of COLUNAS_FISCAIS) if (r[c] !== undefined && r[c] !== null) impostos[c] = typeof r[c] === 'number' ? texto(r[c] as number) : (r[c] as string);
  const grade = [txt(r._grade1), txt(r._grade2)].filter((x): x is string => x !== null);
  const tipo = txt(r._tipovalor)?.toUpperCase();
  return {
    hibridoId: num(r.hibrido_id),
    pdvUuid: String(r.pdv_uuid ?? ''),
    sequencia: Number(r.sequencia),
    produto_id: Number(r.produto_id),
    grade_id: num(r.grade_id),
    grade: grade.length ? grade.join(' · ') : null,
    descricao: String(r.descricao ?? ''),
    referencia: txt(r.referencia),
    gtin: txt(r.gtin),
    marca: txt(r._marca),
    unidade: txt(r.medida_descricao),
    unidade_id: num(r.unidade_medida_id),
    fracionavel: tipo === 'F' ? true : tipo === 'I' ? false : null,
    quantidade: decTxt(r.quantidade, '1'),
    valor_unitario: decTxt(r.valor_unitario),
    valor_final: decTxt(r.valor_final),
    sub_desconto: decTxt(r.sub_desconto),
    total: decTxt(r.vl_produtos),
    sub_frete: decTxt(r.sub_frete),
    promocional: bool(r.promocional),
    tabela_id: num(r.tabela_id),
    vl_icms_st: decTxt(r.vl_icms_st),
    condicional_id: num(r.condicional_id),
    condicional_item_id: num(r.condicional_item_id),
    hash_kit: txt(r.hash_kit),
    produtos_kits_tabela_id: num(r.produtos_kits_tabela_id),
    ncm: txt(r.ncm),
    origem_mercadoria: txt(r.origem_mercadoria),
    cest: txt(r.cest),
    custo_unitario: decTxt(r.custo_unitario),
    impostos,
    dados,
  };
}

async function montarVenda(numero: number, l: Linha, itens: Linha[], t: ConfigDoTerminal): Promise<VendaAberta> {
  const cab = cabecalhoDe(l);
  const serie = Object.values(t.series).find((s) => s?.id === cab.serie_id);
  const conv = cab.serie_conversao_id !== null ? Object.values(t.series).find((s) => s?.id === cab.serie_conversao_id) : undefined;
  const modelo = serie?.modelo ?? MODELO_DAV;
  const [cliente, vendedorNome, canalNome] = await Promise.all([lerCliente(cab.cliente_id), nomeDoVendedor(cab.vendedor_id), nomeDoCanal(cab.canal_venda_id)]);
  const v: VendaAberta = {
    numero,
    hibridoId: cab.hibrido_id,
    rotulo: '',
    modelo,
    cabecalho: cab,
    iniciadaEm: cab.data_emissao,
    itens: itens.map(linhaDoRegistro),
    cliente,
    vendedorNome,
    canalNome,
    abreviacao: serie?.abreviacao ?? 'DAV',
    abreviacaoConversao: cab.modelo_conversao_id !== null ? (conv?.abreviacao ?? 'NFC-e') : null,
  };
  return { ...v, rotulo: rotuloDe(v) };
}

// --- stock ------------------------------------------------------------------------------

const fmt3 = (d: Dec) => texto(d.toDecimalPlaces(3, Dec.ROUND_HALF_UP));

async function lerVendaSemEstoque(): Promise<boolean> {
  const r = await lerOuVazio(() => select('SELECT "venda_sem_estoque" FROM "parametros_venda" ORDER BY "id" LIMIT 1'), []);
  if (!r[0] || r[0].venda_sem_estoque === null || r[0].venda_sem_estoque === undefined) return true;
  return bool(r[0].venda_sem_estoque);
}

// A company setting read with the terminal's (and forgotten with them, see terminal.ts).
let semEstoque: { de: Promise<unknown>; valor: Promise<boolean> } | null = null;
function vendaSemEstoque(): Promise<boolean> {
  const de = configDoTerminal();
  if (!semEstoque || semEstoque.de !== de) {
    const valor = lerVendaSemEstoque();
    semEstoque = { de, valor };
    valor.catch(() => (semEstoque = null));
  }
  return semEstoque.valor;
}

async function saldoLocal(produtoId: number, gradeId: number | null, armazenamentoId: number | null): Promise<Dec | null> {
  const r =
    gradeId !== null
      ? await lerOuVazio(() => select('SELECT "saldo_gerencial" FROM "produtos_estoque_grade" WHERE "grade_id" = $1 AND "armazenamento_id" = $2', [gradeId, armazenamentoId ?? -1]), [])
      : await lerOuVazio(() => select('SELECT "saldo_gerencial" FROM "produtos_estoque" WHERE "produto_id" = $1 AND "armazenamento_id" = $2', [produtoId, armazenamentoId ?? -1]), []);
  if (!r[0]) return null;
  return dec(r[0].saldo_gerencial as string);
}

/** Stock release request for one product and variation, or nothing when it passes. */
async function pedidoDeSaldo(
  venda: VendaAberta,
  p: { produto_id: number; grade_id: number | null; descricao: string; grade: string | null },
  quantidade: string,
  excluirSequencia?: number,
): Promise<PedidoDeLiberacao | null> {
  const saldo = await saldoLocal(p.produto_id, p.grade_id, venda.cabecalho.armazenamento_id);
  const f = faltaDeSaldo(saldo, venda.itens, p.produto_id, p.grade_id, quantidade, excluirSequencia);
  if (!f) return null;
  const { estoque, pedido, outras, falta } = f;
  return {
    tipo: 'vendaSemSaldo',
    produto: `${p.produto_id} ${p.descricao}`,
    variacao: p.grade ?? '',
    saldo: fmt3(estoque),
    quantidade: fmt3(pedido),
    nestaLinha: fmt3(dec(quantidade)),
    ...(outras.gt(0) ? { outrasLinhas: fmt3(outras) } : {}),
    falta: fmt3(falta),
  };
}

// --- writing line changes ---------------------------------------------------------------

async function comImpostos(venda: VendaAberta, linhas: LinhaVenda[]): Promise<LinhaVenda[]> {
  if (linhas.length === 0) return linhas;
  const calc = await impostosDaOperacao(select, venda.cabecalho.coi_id, venda.cabecalho.empresa_id);
  return linhas.map((l) => {
    const imp = calc.calcular({
      quantidade: l.quantidade,
      valor_unitario: l.valor_unitario,
      valor_final: l.valor_final,
      sub_desconto: l.sub_desconto,
      sub_frete: l.sub_frete,
      ncm: l.ncm,
      origem_mercadoria: l.origem_mercadoria,
      cest: l.cest,
      custo_unitario: l.custo_unitario,
    });
    const impostos: LinhaVenda['impostos'] = {};
    for (const [k, v] of Object.entries(imp)) if (!['valor_final', 'sub_desconto', 'vl_produtos', 'sub_frete', 'custo_unitario'].includes(k)) impostos[k] = v;
    return { ...l, impostos, vl_icms_st: decTxt(imp.vl_icms_st) };
  });
}

/**
 * Writes a new line list: inserts lines without a key, updates lines whose price
 * fields changed and deletes the removed ones, all in one transaction (a lone row is
 * written without one). Answers the sale with the new lines (keys of inserted lines
 * filled in).
 */
export async function gravarLinhas(venda: VendaAberta, novas: LinhaVenda[], removidas: LinhaVenda[] = [], extra?: (t: Executor) => Promise<void>): Promise<VendaAberta> {
  const antes = new Map(venda.itens.filter((l) => l.hibridoId !== null).map((l) => [l.hibridoId!, l]));
  const mudadas = novas.filter((l) => l.hibridoId === null || !antes.has(l.hibridoId) || precoMudou(antes.get(l.hibridoId)!, l));
  const precoDiferente = mudadas.filter((l) => {
    const a = l.hibridoId !== null ? antes.get(l.hibridoId) : undefined;
    return !a || a.quantidade !== l.quantidade || a.valor_unitario !== l.valor_unitario || a.valor_final !== l.valor_final || a.sub_desconto !== l.sub_desconto;
  });
  const tributadas = new Map((await comImpostos(venda, precoDiferente)).map((l) => [l.pdvUuid, l]));
  const finais = novas.map((l) => tributadas.get(l.pdvUuid) ?? l);
  const ctx = {
    hibridoVendaId: venda.hibridoId,
    pdvId: venda.cabecalho.pdv_id,
    empresaId: venda.cabecalho.empresa_id,
    tabelaIdDaVenda: venda.cabecalho.tabela_id,
    armazenamentoId: venda.cabecalho.armazenamento_id,
  };
  const aGravar = new Set(mudadas.map((l) => l.pdvUuid));
  const chaves = new Map<string, number>();
  const escrever = async (t: Executor) => {
    await apagarLinhas(
      t,
      removidas.map((l) => l.hibridoId).filter((x): x is number => x !== null),
    );
    for (const l of finais) {
      if (!aGravar.has(l.pdvUuid)) continue;
      const reg = registroDaLinha(l, ctx);
      if (l.hibridoId === null) chaves.set(l.pdvUuid, await inserirLinha(t, reg));
      else await atualizarLinha(t, l.hibridoId, reg);
    }
    if (extra) await extra(t);
  };
  // One row and nothing else is one statement, atomic on its own: no transaction session
  // (three round trips fewer on the commonest change, a scan that adds a line).
  if (aGravar.size === 1 && removidas.length === 0 && !extra) await escrever(bancoLocal);
  else await emTransacao(escrever);
  return { ...venda, itens: finais.map((l) => (l.hibridoId === null ? { ...l, hibridoId: chaves.get(l.pdvUuid) ?? null } : l)) };
}

async function guardarLiberacoes(venda: VendaAberta, registros: RegistroDeLiberacao[], avisos: ResultadoDaLinha['avisos']): Promise<void> {
  const lista = registros.flatMap(registrosParaGuardar);
  if (lista.length === 0) return;
  try {
    await emTransacao((t) => anexarLiberacoes(t, venda.hibridoId, lista));
  } catch (e) {
    void logUi.general('venda/liberacao', e);
    avisos.push({ chave: 'venda.avisos.liberacaoNaoRegistrada', texto: 'A liberação foi dada, mas não ficou registrada na venda — avise o suporte.' });
  }
}

const linhaAchada = (venda: VendaAberta, sequencia: number): LinhaVenda => {
  const l = venda.itens.find((x) => x.sequencia === sequencia);
  if (!l || l.hibridoId === null) throw new ErroDeVenda('venda.erros.itemAusente', `Item ${sequencia} não está na venda.`, { n: sequencia });
  return l;
};

/** A sale that came from a conditional or reservation keeps that conditional's customer. */
export const erroClienteDeCondicional = () =>
  new ErroDeVenda('venda.erros.clienteDeCondicional', 'O cliente não pode ser alterado numa venda que veio de condicional/reserva.');

/** A conditional piece asked beyond the quantity still pending on its conditional. */
export const erroDePendente = (descricao: string, pendente: string) =>
  new ErroDeVenda('venda.erros.condicionalPendente', `${descricao}: só há ${pendente} pendente(s) na condicional.`, { descricao, pendente });

const ORIGENS_DE_REGRA = new Set(['promocional', 'quantidade', 'clube', 'promocao', 'atacarejo']);

// --- the operations ---------------------------------------------------------------------

export interface Exigencias {
  pedirCliente: boolean;
  pedirVendedor: boolean;
  perguntarCpf: boolean;
}

export interface OpcoesDeInicio {
  clienteId?: number | null;
  vendedorId?: number | null;
  /** Receipt tax id typed; null when the question was not asked, "" when answered empty. */
  cpf?: string | null;
  modelo?: number;
}

export const vendaService = {
  async exigencias(): Promise<Exigencias> {
    const t = await terminal();
    return {
      pedirCliente: t.solicitarCadastro,
      pedirVendedor: t.requisitarVendedor,
      perguntarCpf: t.requisitarCpfNota && t.layout !== 'balcao' && !t.paraguai,
    };
  },

  async modelos(): Promise<number[]> {
    const t = await terminal();
    return t.layout === 'balcao' && t.series[MODELO_ORCAMENTO] ? [MODELO_DAV, MODELO_ORCAMENTO] : [MODELO_DAV];
  },

  /** The collaborator linked to the logged-in user, when the setting asks for it. */
  async vendedorSugerido(usarOperador: boolean): Promise<{ id: number; nome: string } | null> {
    const op = sessaoOperador.obter();
    if (!usarOperador || !op) return null;
    const r = await lerOuVazio(
      () =>
        select(
          `SELECT p."id", p."nome", p."fantasia" FROM "pessoas_rh" r JOIN "pessoas" p ON p."id" = r."pessoa_id"
           WHERE r."usuario_id" = $1 AND r."ativo" = 1 AND p."ativo" = 1 ORDER BY r."id" LIMIT 1`,
          [op.usuarioId],
        ),
      [],
    );
    return r[0] ? { id: Number(r[0].id), nome: txt(r[0].fantasia) ?? txt(r[0].nome) ?? '' } : null;
  },

  /** Starts a sale: header row, series number, the tab label. */
  async iniciar(numero: number, op: OpcoesDeInicio = {}): Promise<VendaAberta> {
    const t = await terminal();
    const oper = operador();
    const cpfTexto = op.cpf ?? null;
    // an invalid tax id stops the start before anything else is read
    if (cpfTexto !== null && cpfTexto.trim() !== '' && !t.paraguai && !lerCpfCnpj(cpfTexto))
      throw new ErroDeVenda('venda.erros.cpfInvalido', 'CPF/CNPJ da nota inválido.');
    const caixa = await situacaoDoCaixa(t, oper.usuarioId);
    if (caixa.estado === 'fechado') throw new ErroDeVenda('venda.erros.semCaixa', 'Não há caixa aberto — abra o caixa antes de vender.');
    if (caixa.deOutroUsuario)
      throw new ErroDeVenda(
        'venda.erros.caixaDeOutro',
        `Este PDV tem caixa aberto para o usuário ${caixa.deOutroUsuario}. Ele precisa fechar o caixa antes de outro usuário operar.`,
        { nome: caixa.deOutroUsuario },
      );
    const modelo = op.modelo === MODELO_ORCAMENTO ? MODELO_ORCAMENTO : MODELO_DAV;
    const serie = t.series[modelo];
    if (!serie)
      throw modelo === MODELO_DAV
        ? new ErroDeVenda('venda.erros.semSerieDav', 'Terminal sem série DAV — sincronize a base.')
        : new ErroDeVenda('venda.erros.semSerieOrcamento', 'Terminal sem série de orçamento — sincronize a base.');
    const marca = marcacaoNfce(terminalFiscal(t), modelo, cpfTexto);
    let prazo: number | null = null;
    if (modelo === MODELO_ORCAMENTO) {
      const r = await lerOuVazio(() => select('SELECT "prazo_validade_orcamento" FROM "parametros_venda" ORDER BY "id" LIMIT 1'), []);
      prazo = num(r[0]?.prazo_validade_orcamento);
    }
    const clienteId = op.clienteId ?? CLIENTE_CONSUMIDOR;
    const cobranca = clienteId !== CLIENTE_CONSUMIDOR ? await enderecoPrincipal(clienteId) : null;
    const uuid = crypto.randomUUID();
    const agora = new Date();
    const linha = await emTransacao(async (tx) => {
      const s = await tx.select<Linha>('SELECT "ultimo_documento" FROM "serie_fiscal" WHERE "id" = $1', [serie.id]);
      const documento = (num(s[0]?.ultimo_documento) ?? 0) + 1;
      await tx.execute('UPDATE "serie_fiscal" SET "ultimo_documento" = $1 WHERE "id" = $2', [documento, serie.id]);
      await inserirVenda(tx, {
        pdv_uuid: uuid,
        status: 'andamento',
        empresa_id: t.empresaId,
        pdv_id: t.id,
        caixa_id: caixa.aberto?.hibridoId ?? null,
        operador_id: oper.usuarioId,
        vendedor_id: op.vendedorId ?? PESSOA_DESCONHECIDA,
        cliente_id: clienteId,
        coi_id: COI_PADRAO,
        serie_id: serie.id,
        documento,
        ...marca,
        data_emissao: agora.toISOString(),
        tabela_preco_id: t.tabelaPrecoId,
        tabela_id: t.tabelaPrecoId,
        armazenamento_id: t.armazenamentoId,
        canal_venda_id: t.canalVendaId,
        cliente_endereco_id: cobranca,
        cliente_endereco_entrega_id: null,
        orcamento_validade: modelo === MODELO_ORCAMENTO ? validadeDoOrcamento(agora, prazo) : null,
        moeda_operacao_id: null,
        cambio: null,
        prazo_id: 1,
        modalidade_id: 1,
        imp_condicional: false,
        entrada_saida: 'S',
        tipo_emissao: 'normal',
        entrega: '',
        dados: JSON.stringify({}),
      });
      const lida = await tx.select<Linha>('SELECT * FROM "vendas" WHERE "pdv_id" = $1 ORDER BY "hibrido_id" DESC LIMIT 1', [t.id]);
      if (!lida[0] || lida[0].pdv_uuid !== uuid) throw new ErroDeVenda('venda.erros.naoGravada', 'A venda não foi gravada.');
      return lida[0];
    });
    return montarVenda(numero, linha, [], t);
  },

  /** Every open sale of this terminal, numbered from `primeiroNumero`. */
  async reabrir(primeiroNumero = 1): Promise<VendaAberta[]> {
    const t = await configDoTerminal();
    if (!t) return [];
    const lidas = await lerVendasAbertas(t.id);
    const saida: VendaAberta[] = [];
    for (const [i, { venda, itens }] of lidas.entries()) saida.push(await montarVenda(primeiroNumero + i, venda, itens, t));
    return saida;
  },

  /** Adds a product or kit (the steps of an addition, all inside the caller's line queue). */
  async registrar(
    venda: VendaAberta,
    produto: ProdutoDaVenda,
    op: { quantidade?: string; referencia?: string; etiquetaDeValor?: string | null } = {},
    ganchos: Ganchos = {},
  ): Promise<ResultadoDaLinha> {
    const t = await terminal();
    const avisos: ResultadoDaLinha['avisos'] = [];
    const kit = (produto.tipo_produto ?? '').toUpperCase() === 'K';
    const quantidade = validarQuantidade(op.quantidade ?? '1', {
      fracionavel: produto.fracionavel,
      unidade: produto.unidade,
      linhasNaVenda: venda.itens.length,
    });
    if (t.layout === 'balcao' && !kit) {
      const ja = venda.itens.find((l) => l.produto_id === produto.produto_id && l.grade_id === produto.grade_id && !l.hash_kit && !l.condicional_item_id);
      if (ja)
        throw ja.grade
          ? new ErroDeVenda('venda.erros.jaLancadoVariacao', `Este produto já está lançado na linha ${ja.sequencia} (${ja.grade}) — altere a quantidade nela.`, {
              sequencia: ja.sequencia,
              variacao: ja.grade,
            })
          : new ErroDeVenda('venda.erros.jaLancado', `Este produto já está lançado na linha ${ja.sequencia} — altere a quantidade nela.`, { sequencia: ja.sequencia });
    }
    const componentes = kit ? await componentesDoKit(venda, produto, quantidade) : [];

    const liberacoes: RegistroDeLiberacao[] = [];
    if (!(await vendaSemEstoque())) {
      const pedidos: PedidoDeLiberacao[] = [];
      if (kit) {
        for (const c of componentes) {
          const p = await pedidoDeSaldo(venda, c.produto, texto(dec(c.quantidade).mul(quantidade)));
          if (p) pedidos.push(p);
        }
      } else {
        const p = await pedidoDeSaldo(venda, produto, quantidade);
        if (p) pedidos.push(p);
      }
      for (const p of pedidos) {
        const r = await pedirLiberacao(p);
        if (!r) return { venda, cancelado: true, avisos };
        liberacoes.push(r);
      }
    }

    let referenciaInformada = op.referencia;
    if (!kit && produto.requisitar_referencia && !referenciaInformada) {
      referenciaInformada = (await ganchos.pedirReferencia?.({ produto_id: produto.produto_id, descricao: produto.descricao }))?.trim();
      if (!referenciaInformada) return { venda, cancelado: true, avisos };
    }

    const base = (p: ProdutoDaVenda, q: string, preco: string, seq: number): LinhaVenda => ({
      hibridoId: null,
      pdvUuid: crypto.randomUUID(),
      sequencia: seq,
      produto_id: p.produto_id,
      grade_id: p.grade_id,
      grade: p.grade,
      descricao: p.descricao,
      referencia: p.referencia,
      gtin: p.gtin,
      marca: p.marca,
      unidade: p.unidade,
      unidade_id: p.unidade_id,
      fracionavel: p.fracionavel,
      quantidade: q,
      ...totaisDaLinha(preco, preco, q),
      promocional: false,
      tabela_id: venda.cabecalho.tabela_id,
      vl_icms_st: '0',
      sub_frete: '0',
      condicional_id: null,
      condicional_item_id: null,
      hash_kit: null,
      produtos_kits_tabela_id: null,
      ncm: p.ncm,
      origem_mercadoria: p.origem_mercadoria,
      cest: p.cest,
      custo_unitario: p.custo_unitario,
      impostos: {},
      dados: {},
    });

    let seq = venda.itens.length;
    const novas: LinhaVenda[] = [];
    if (kit) {
      const unidades = Number(quantidade);
      for (let u = 0; u < unidades; u++) {
        const hash = crypto.randomUUID();
        for (const c of componentes) {
          const l = base(c.produto, c.quantidade, c.valor, ++seq);
          novas.push({
            ...l,
            promocional: true,
            hash_kit: hash,
            produtos_kits_tabela_id: c.kitsTabelaId,
            dados: { kit: { id: produto.produto_id, descricao: produto.descricao } },
          });
        }
      }
    } else {
      const preco = produto.precoTabela.valor;
      const l = base(produto, quantidade, preco, ++seq);
      const dados: DadosLinha = { precoTabela: produto.precoTabela };
      if (referenciaInformada) dados.referenciaInformada = referenciaInformada;
      if (op.etiquetaDeValor) dados.etiquetaDeValor = op.etiquetaDeValor;
      novas.push({ ...l, dados });
      if (!dec(preco).gt(0)) avisos.push({ chave: 'venda.avisos.semPreco', texto: 'Produto sem preço na tabela deste terminal' });
    }

    const todas = reprecificarVenda([...venda.itens, ...novas], contextoDePreco(venda, t));
    const nova = await gravarLinhas(venda, todas);
    await guardarLiberacoes(nova, liberacoes, avisos);
    return { venda: nova, avisos, sequencia: novas[0]?.sequencia };
  },

  async alterarQuantidade(venda: VendaAberta, sequencia: number, quantidade: string): Promise<ResultadoDaLinha> {
    const t = await terminal();
    const avisos: ResultadoDaLinha['avisos'] = [];
    const l = linhaAchada(venda, sequencia);
    const q = validarQuantidade(quantidade, { fracionavel: l.fracionavel, unidade: l.unidade });
    const pendente = l.dados.condicional?.pendente;
    if (l.condicional_item_id && pendente !== undefined && dec(q).gt(dec(pendente))) throw erroDePendente(l.descricao, String(pendente));
    const liberacoes: RegistroDeLiberacao[] = [];
    if (!(await vendaSemEstoque())) {
      const p = await pedidoDeSaldo(venda, l, q, l.sequencia);
      if (p) {
        const r = await pedirLiberacao(p);
        if (!r) return { venda, cancelado: true, avisos };
        liberacoes.push(r);
      }
    }
    const cobrado = precoCobrado(l);
    const manual = ehPrecoManual(l);
    const ref = manual ? l.dados.descontoAplicado!.valorOriginal : l.valor_unitario;
    let nova: LinhaVenda = { ...l, quantidade: q, ...totaisDaLinha(ref, cobrado, q) };
    if (manual) nova = { ...nova, dados: { ...nova.dados, descontoAplicado: { ...l.dados.descontoAplicado!, quantidade: q } } };
    let itens = venda.itens.map((x) => (x.sequencia === sequencia ? nova : x));
    if (l.dados.precoTabela && !manual) itens = reprecificarVenda(itens, contextoDePreco(venda, t));
    const v = await gravarLinhas(venda, itens);
    await guardarLiberacoes(v, liberacoes, avisos);
    return { venda: v, avisos, sequencia };
  },

  /** Manual price (Ctrl+A; the unit-price and final-value cells on the counter). */
  async alterarPreco(venda: VendaAberta, sequencia: number, preco: string): Promise<ResultadoDaLinha> {
    const avisos: ResultadoDaLinha['avisos'] = [];
    const l = linhaAchada(venda, sequencia);
    if (l.hash_kit)
      throw new ErroDeVenda('venda.erros.precoDeKit', 'O preço de um item de kit não pode ser alterado — o valor é o do cadastro do kit.');
    const origem = l.dados.descontoAplicado?.origem;
    if (origem && ORIGENS_DE_REGRA.has(origem))
      throw new ErroDeVenda(
        'venda.erros.precoDeRegra',
        'O preço deste item vem de uma regra (promoção, campanha, quantidade, clube ou atacado) e não pode ser alterado.',
      );
    const p = lerPrecoDigitado(preco);
    const manual = ehPrecoManual(l);
    const referencia = manual ? l.dados.descontoAplicado!.valorOriginal : l.valor_unitario;
    if (dec(p).eq(dec(l.valor_final)) || (manual && dec(p).eq(dec(l.dados.descontoAplicado!.novoValor)))) return { venda, avisos, sequencia };
    if (manual && dec(p).eq(dec(referencia))) return vendaService.removerAlteracaoDePreco(venda, sequencia);
    const nova = aplicarPrecoManual(l, p, 'ctrl+a', { semCashback: venda.modelo !== MODELO_DAV });
    const liberacoes: RegistroDeLiberacao[] = [];
    if (dec(p).lt(dec(referencia))) {
      const pedido = pedidoDeDescontoDaTabela(venda, nova);
      if (pedido) {
        const r = await pedirLiberacao(pedido);
        if (!r) return { venda, cancelado: true, avisos };
        liberacoes.push(r);
      }
    }
    const v = await gravarLinhas(
      venda,
      venda.itens.map((x) => (x.sequencia === sequencia ? nova : x)),
    );
    await guardarLiberacoes(v, liberacoes, avisos);
    return { venda: v, avisos, sequencia };
  },

  async removerAlteracaoDePreco(venda: VendaAberta, sequencia: number): Promise<ResultadoDaLinha> {
    const t = await terminal();
    const l = linhaAchada(venda, sequencia);
    if (!l.dados.descontoAplicado) return { venda, avisos: [], sequencia };
    const outras = venda.itens.filter((x) => x.sequencia !== sequencia);
    const nova = removerPrecoManual(l, outras, contextoDePreco(venda, t));
    const v = await gravarLinhas(
      venda,
      venda.itens.map((x) => (x.sequencia === sequencia ? nova : x)),
    );
    return { venda: v, avisos: [], sequencia };
  },

  async alterarReferencia(venda: VendaAberta, sequencia: number, referencia: string): Promise<ResultadoDaLinha> {
    const l = linhaAchada(venda, sequencia);
    const r = (referencia ?? '').trim();
    if (!r) throw new ErroDeVenda('venda.erros.referenciaObrigatoria', 'A referência é obrigatória.');
    const nova = { ...l, dados: { ...l.dados, referenciaInformada: r } };
    const v = await gravarLinhas(
      venda,
      venda.itens.map((x) => (x.sequencia === sequencia ? nova : x)),
    );
    return { venda: v, avisos: [], sequencia };
  },

  /** The lines a removal takes: the line, or every line of its kit unit. */
  linhasDaRemocao(venda: VendaAberta, sequencia: number): LinhaVenda[] {
    const l = linhaAchada(venda, sequencia);
    return l.hash_kit ? venda.itens.filter((x) => x.hash_kit === l.hash_kit) : [l];
  },

  async remover(venda: VendaAberta, sequencia: number): Promise<ResultadoDaLinha> {
    const t = await terminal();
    const avisos: ResultadoDaLinha['avisos'] = [];
    const l = linhaAchada(venda, sequencia);
    const r = await pedirLiberacao({ tipo: 'removerItem', item: `${l.sequencia} · ${l.descricao}` });
    if (!r) return { venda, cancelado: true, avisos };
    const saem = vendaService.linhasDaRemocao(venda, sequencia);
    // Pieces reserved at another store go back first; a line whose reservation stays
    // on the server stays in the sale.
    for (const x of saem) {
      const reserva = reservaDaLinha(x);
      if (!reserva) continue;
      try {
        await cancelarReserva(reserva.remessa_item_id);
        void logUi.evento('reserva', `venda ${venda.hibridoId}, item ${x.hibridoId}: reserva cancelada (remessa_item ${reserva.remessa_item_id})`);
      } catch (e) {
        const motivo = mensagemDeErro(e);
        throw new ErroDeVenda(
          'venda.erros.reservaNaoCancelada',
          `O item ${x.sequencia} tem peça reservada em ${reserva.loja} e a reserva não pôde ser cancelada (${motivo}) — ele não sai da venda agora.`,
          { n: x.sequencia, loja: reserva.loja, erro: motivo },
        );
      }
    }
    const fora = new Set(saem.map((x) => x.pdvUuid));
    let itens = renumerar(venda.itens.filter((x) => !fora.has(x.pdvUuid)));
    if (!l.hash_kit) itens = reprecificarVenda(itens, contextoDePreco(venda, t));
    const v = await gravarLinhas(venda, itens, saem);
    await guardarLiberacoes(v, [r], avisos);
    return { venda: v, avisos };
  },

  // --- header changes (single writes, not queued) ---------------------------------------

  async alterarCliente(venda: VendaAberta, clienteId: number | null): Promise<VendaAberta> {
    if (venda.cabecalho.modalidade_id === 3 || venda.cabecalho.modalidade_id === 4) throw erroClienteDeCondicional();
    const id = clienteId ?? CLIENTE_CONSUMIDOR;
    const cobranca = id !== CLIENTE_CONSUMIDOR ? await enderecoPrincipal(id) : null;
    const campos = { cliente_id: id, cliente_endereco_id: cobranca, cliente_endereco_entrega_id: null };
    await emTransacao((t) => atualizarVenda(t, venda.hibridoId, campos));
    const cliente = await lerCliente(id);
    const v = { ...venda, cliente, cabecalho: { ...venda.cabecalho, ...campos } };
    return { ...v, rotulo: rotuloDe(v) };
  },

  async alterarVendedor(venda: VendaAberta, vendedorId: number | null): Promise<VendaAberta> {
    if (venda.itens.some((l) => l.condicional_item_id))
      throw new ErroDeVenda('venda.erros.vendedorComCondicional', 'O vendedor não pode ser alterado numa venda com peças de condicional.');
    const id = vendedorId ?? PESSOA_DESCONHECIDA;
    await emTransacao((t) => atualizarVenda(t, venda.hibridoId, { vendedor_id: id }));
    return { ...venda, cabecalho: { ...venda.cabecalho, vendedor_id: id }, vendedorNome: await nomeDoVendedor(id) };
  },

  async alterarCanal(venda: VendaAberta, canalId: number): Promise<VendaAberta> {
    if (venda.itens.some((l) => l.condicional_item_id))
      throw new ErroDeVenda('venda.erros.canalComCondicional', 'O canal de venda não pode ser alterado numa venda com peças de condicional.');
    const r = await lerOuVazio(() => select('SELECT "descricao", "ativo" FROM "canais_vendas" WHERE "id" = $1', [canalId]), []);
    if (!r[0] || !bool(r[0].ativo)) throw new ErroDeVenda('venda.erros.canalInvalido', 'Canal de venda não encontrado ou inativo.');
    await emTransacao((t) => atualizarVenda(t, venda.hibridoId, { canal_venda_id: canalId }));
    return { ...venda, cabecalho: { ...venda.cabecalho, canal_venda_id: canalId }, canalNome: txt(r[0].descricao) };
  },

  /** Receipt tax id: null clears it; the NFC-e conversion rule is applied again. */
  async alterarCpfNota(venda: VendaAberta, texto: string | null): Promise<VendaAberta> {
    const t = await terminal();
    const campos = { ...marcacaoNfce(terminalFiscal(t), venda.modelo, texto) };
    const converte = campos.modelo_conversao_id !== null;
    const serieNfce = t.series[MODELO_NFCE];
    await emTransacao((tx) => atualizarVenda(tx, venda.hibridoId, campos));
    const v: VendaAberta = { ...venda, cabecalho: { ...venda.cabecalho, ...campos }, abreviacaoConversao: converte ? (serieNfce?.abreviacao ?? 'NFC-e') : null };
    return { ...v, rotulo: rotuloDe(v) };
  },

  async alterarEnderecos(venda: VendaAberta, cobrancaId: number | null, entregaId: number | null): Promise<VendaAberta> {
    const campos = { cliente_endereco_id: cobrancaId, cliente_endereco_entrega_id: entregaId };
    await emTransacao((t) => atualizarVenda(t, venda.hibridoId, campos));
    return { ...venda, cabecalho: { ...venda.cabecalho, ...campos } };
  },

  /** Operation currency (Paraguay): active, with a rate in the company currency's table. */
  async alterarMoeda(venda: VendaAberta, moedaId: number | null): Promise<VendaAberta> {
    if (moedaId === null) {
      await emTransacao((t) => atualizarVenda(t, venda.hibridoId, { moeda_operacao_id: null, cambio: null }));
      return { ...venda, cabecalho: { ...venda.cabecalho, moeda_operacao_id: null, cambio: null } };
    }
    const moedas = await moedasDaOperacao();
    const m = moedas.find((x) => x.id === moedaId);
    if (!m) throw new ErroDeVenda('venda.erros.moedaInvalida', 'Moeda não encontrada ou inativa.');
    if (!m.cambio) throw new ErroDeVenda('venda.erros.semCambio', `Câmbio não informado para ${m.descricao} — informe o câmbio antes.`, { moeda: m.descricao });
    await emTransacao((t) => atualizarVenda(t, venda.hibridoId, { moeda_operacao_id: moedaId, cambio: m.cambio }));
    return { ...venda, cabecalho: { ...venda.cabecalho, moeda_operacao_id: moedaId, cambio: m.cambio } };
  },

  // --- price table of the sale or of one line (rewrites lines: run inside the line queue) ---

  /** Tables this terminal may sell at: its own first, then the permitted extra ones. */
  tabelasDoTerminal,

  /** What a change of the sale's table would do; fails when a line has no price there. */
  async simularTrocaDeTabela(venda: VendaAberta, tabelaId: number, opcoes: OpcoesDeTabela = {}): Promise<SimulacaoDeTabela> {
    const t = await terminal();
    if (!t.trocaTabela) throw new ErroDeVenda('venda.erros.trocaTabelaProibida', 'Este terminal não permite trocar a tabela de preço da venda.');
    const tabela = await tabelaLiberada(t, tabelaId);
    const propria = (l: LinhaVenda) => l.tabela_id !== null && l.tabela_id !== venda.cabecalho.tabela_id;
    const alvo = (l: LinhaVenda) =>
      !l.dados.etiquetaDeValor && (!l.condicional_item_id || !!opcoes.condicionais) && (!propria(l) || !!opcoes.tabelaPropria);
    return simularTabela(venda, t, tabela, alvo, {
      temCondicionais: venda.itens.some((l) => !!l.condicional_item_id && !l.dados.etiquetaDeValor),
      temTabelaPropria: venda.itens.some((l) => propria(l) && !l.dados.etiquetaDeValor),
      removerDescontos: !!opcoes.removerDescontos,
      cabecalho: true,
    });
  },

  /** Changes the sale's table: header and repriced lines in one transaction. */
  async trocarTabela(venda: VendaAberta, tabelaId: number, opcoes: OpcoesDeTabela = {}): Promise<ResultadoDaLinha> {
    const s = await vendaService.simularTrocaDeTabela(venda, tabelaId, opcoes);
    return aplicarSimulacao(venda, s);
  },

  /** The line's price at every table of the terminal (null where it has none). */
  async precosDoItemNasTabelas(venda: VendaAberta, sequencia: number): Promise<PrecoNaTabela[]> {
    const t = await terminal();
    const l = linhaAchada(venda, sequencia);
    const saida: PrecoNaTabela[] = [];
    for (const tb of await tabelasDoTerminal()) {
      const preco = await precoNaTabela(venda, l, tb.id);
      saida.push({ ...tb, valor: preco && dec(preco.valor).gt(0) ? preco.valor : null, atual: (l.tabela_id ?? venda.cabecalho.tabela_id) === tb.id });
    }
    void t;
    return saida;
  },

  /** What moving one line to another table would do. */
  async simularTabelaDoItem(venda: VendaAberta, sequencia: number, tabelaId: number, opcoes: OpcoesDeTabela = {}): Promise<SimulacaoDeTabela> {
    const t = await terminal();
    const l = linhaAchada(venda, sequencia);
    if (l.hash_kit)
      throw new ErroDeVenda('venda.erros.tabelaDeKit', 'Item de kit usa o preço do cadastro do kit — a tabela dele não se troca sozinha.');
    if (l.dados.etiquetaDeValor)
      throw new ErroDeVenda(
        'venda.erros.tabelaDeEtiqueta',
        'Item de etiqueta de balança por valor: o total está impresso no produto — a tabela dele não se troca.',
      );
    if (!t.trocaTabela) throw new ErroDeVenda('venda.erros.trocaTabelaProibida', 'Este terminal não permite trocar a tabela de preço da venda.');
    const tabela = await tabelaLiberada(t, tabelaId);
    return simularTabela(venda, t, tabela, (x) => x.sequencia === sequencia, {
      temCondicionais: false,
      temTabelaPropria: false,
      removerDescontos: !!opcoes.removerDescontos,
      cabecalho: false,
    });
  },

  async trocarTabelaDoItem(venda: VendaAberta, sequencia: number, tabelaId: number, opcoes: OpcoesDeTabela = {}): Promise<ResultadoDaLinha> {
    const s = await vendaService.simularTabelaDoItem(venda, sequencia, tabelaId, opcoes);
    return { ...(await aplicarSimulacao(venda, s)), sequencia };
  },

  /** Voids an open sale: uploaded with its number and motive, gone locally. */
  async inutilizar(venda: VendaAberta, motivo: string): Promise<boolean> {
    if (!motivoValido(motivo))
      throw new ErroDeVenda('venda.erros.motivoCurto', 'O motivo precisa ter ao menos 3 palavras e 15 caracteres.');
    const oper = operador();
    const r = await pedirLiberacao({ tipo: 'inutilizarVenda' });
    if (!r) return false;
    await cancelarReservasDaVenda(venda);
    await desfazerTefDaVenda(venda.hibridoId);
    await emTransacao(async (t) => {
      await identidade.repararVenda(t, venda.hibridoId);
      await anexarLiberacoes(t, venda.hibridoId, registrosParaGuardar(r));
      const { venda: cab, itens } = await lerVenda(t, venda.hibridoId);
      if (!cab || cab.status !== 'andamento' || (cab.id !== null && cab.id !== undefined))
        throw new ErroDeVenda('venda.erros.soEmAndamento', 'Só uma venda em andamento pode ser inutilizada.');
      const pessoa = r.meio === 'automatica' ? null : r.flag;
      const documento = {
        ...cab,
        dados: objetoDe(cab.dados),
        status: 'inutilizada',
        itens: itens.map((i) => ({ ...i, dados: objetoDe(i.dados), status: 'inutilizada', condicional_id: null, condicional_item_id: null })),
        log: [
          {
            pdv_uuid: crypto.randomUUID(),
            flag: 'venda_inutilizada',
            acao: 'U',
            tabela: 'vendas',
            tipo_liberacao: pessoa,
            text: motivo.trim(),
            usuario_id: oper.usuarioId,
          },
        ],
      };
      await filaUpload.enfileirar('venda', venda.hibridoId, documento, t, oper.usuarioId);
      await lancamentosTef.enfileirarDaVenda(t, venda.hibridoId, { tipo: 'venda', vendaPdvUuid: String(cab.pdv_uuid ?? ''), documento: cab.documento === null || cab.documento === undefined ? null : String(cab.documento) }, oper.usuarioId);
      await t.execute('DELETE FROM "venda_itens" WHERE "hibrido_venda_id" = $1', [venda.hibridoId]);
      await t.execute('DELETE FROM "vendas" WHERE "hibrido_id" = $1', [venda.hibridoId]);
    });
    filaUpload.despachar();
    return true;
  },

  /** Per line and total: value, cost, profit, margin, markup. */
  custoDaOperacao(venda: VendaAberta) {
    const linhas = venda.itens.map((l) => ({
      sequencia: l.sequencia,
      valor: l.total,
      custo: (l.impostos.vl_custo as string | undefined) ?? r2(dec(l.custo_unitario).mul(dec(l.quantidade))).toString(),
    }));
    return custoDaOperacao(linhas);
  },
};

// --- helpers of the operations ----------------------------------------------------------

/**
 * Pieces reserved at other stores for a sale being voided go back first, as when their
 * lines are removed: a reservation the server keeps keeps the sale open. A line whose
 * reservation is gone forgets it at once, so a second try does not ask again.
 */
async function cancelarReservasDaVenda(venda: VendaAberta): Promise<void> {
  let atual = venda;
  for (const x of venda.itens) {
    const reserva = reservaDaLinha(x);
    if (!reserva) continue;
    try {
      await cancelarReserva(reserva.remessa_item_id);
    } catch (e) {
      const motivo = mensagemDeErro(e);
      throw new ErroDeVenda(
        'venda.erros.reservaNaoCanceladaInutilizar',
        `O item ${x.sequencia} tem peça reservada em ${reserva.loja} e a reserva não pôde ser cancelada (${motivo}) — a venda não é inutilizada agora.`,
        { n: x.sequencia, loja: reserva.loja, erro: motivo },
      );
    }
    void logUi.evento('reserva', `venda ${venda.hibridoId}, item ${x.hibridoId}: reserva cancelada (remessa_item ${reserva.remessa_item_id})`);
    const { reserva: _fora, ...dados } = x.dados;
    atual = await gravarLinhas(
      atual,
      atual.itens.map((l) => (l.pdvUuid === x.pdvUuid ? { ...l, dados } : l)),
    );
  }
}

/** The customer's main address: active, with a CEP, main first, then lowest id. */
export async function enderecoPrincipal(pessoaId: number): Promise<number | null> {
  const r = await lerOuVazio(
    () =>
      select(
        `SELECT "id" FROM "pessoas_endereco" WHERE "pessoa_id" = $1 AND "ativo" = 1 AND trim(coalesce("cep", '')) <> ''
         ORDER BY CASE WHEN "principal" = 1 THEN 0 ELSE 1 END, "id" LIMIT 1`,
        [pessoaId],
      ),
    [],
  );
  return num(r[0]?.id);
}

export interface MoedaDaOperacao {
  id: number;
  descricao: string;
  simbolo: string;
  operacao: string;
  cambio: string | null;
}

/** Foreign currencies of the company currency's exchange table (active ones only). */
export async function moedasDaOperacao(): Promise<MoedaDaOperacao[]> {
  const t = await terminal();
  const emp = await lerOuVazio(() => select('SELECT "moeda_padrao_id" FROM "empresa" WHERE "id" = $1', [t.empresaId]), []);
  const padrao = num(emp[0]?.moeda_padrao_id);
  if (padrao === null) return [];
  const m = await lerOuVazio(() => select('SELECT "transacoes" FROM "moeda" WHERE "id" = $1', [padrao]), []);
  let lista: unknown = [];
  try {
    lista = typeof m[0]?.transacoes === 'string' ? JSON.parse(m[0].transacoes as string) : (m[0]?.transacoes ?? []);
  } catch {
    lista = [];
  }
  const saida: MoedaDaOperacao[] = [];
  for (const e of Array.isArray(lista) ? (lista as Linha[]) : []) {
    const id = num(e.moeda_id);
    if (id === null) continue;
    const row = (await lerOuVazio(() => select('SELECT "descricao", "simbolo", "ativo" FROM "moeda" WHERE "id" = $1', [id]), []))[0];
    if (!row || !bool(row.ativo)) continue;
    const c = decOuNulo(e.cambio as string);
    saida.push({ id, descricao: txt(row.descricao) ?? '', simbolo: txt(row.simbolo) ?? '', operacao: txt(e.operacao) ?? '/', cambio: c && c.gt(0) ? texto(c) : null });
  }
  return saida.sort((a, b) => a.descricao.localeCompare(b.descricao));
}

interface ComponenteDoKit {
  produto: ProdutoDaVenda;
  quantidade: string;
  valor: string;
  kitsTabelaId: number;
}

async function componentesDoKit(venda: VendaAberta, kit: ProdutoDaVenda, quantidade: string): Promise<ComponenteDoKit[]> {
  const tabela = venda.cabecalho.tabela_id ?? -1;
  const r = await lerOuVazio(
    () =>
      select(
        `SELECT k."id", k."produto_id", k."grade_id", k."quantidade", kt."id" AS kt_id, kt."valor"
         FROM "produtos_kits" k
         LEFT JOIN "produtos_kits_tabela" kt ON kt."produtos_kits_id" = k."id" AND kt."tabela_id" = $2 AND kt."empresa_id" = $3 AND kt."ativo" = 1
         WHERE k."kit_id" = $1 AND k."ativo" = 1 ORDER BY k."id"`,
        [kit.produto_id, tabela, venda.cabecalho.empresa_id],
      ),
    [],
  );
  if (r.length === 0 || r.every((c) => c.kt_id === null || c.kt_id === undefined))
    throw new ErroDeVenda('venda.erros.kitSemComponentes', 'Este kit não tem componentes com preço nesta tabela de preço e nesta loja.');
  const q = dec(quantidade);
  if (!q.isInteger() || q.lt(1))
    throw new ErroDeVenda('venda.erros.kitFracionado', 'Kit se vende por unidade inteira — informe uma quantidade sem fração.');
  const saida: ComponenteDoKit[] = [];
  for (const c of r) {
    const produtoId = Number(c.produto_id);
    if (num(c.grade_id) !== null)
      throw new ErroDeVenda('venda.erros.kitComGrade', 'Este kit tem componente com grade, e a escolha da variação no kit ainda não existe no caixa.');
    const grades = await lerOuVazio(() => select('SELECT count(*) AS n FROM "produtos_gradeamento" WHERE "produto_id" = $1 AND "ativo" = 1', [produtoId]), []);
    if (Number(grades[0]?.n ?? 0) > 0)
      throw new ErroDeVenda('venda.erros.kitComGrade', 'Este kit tem componente com grade, e a escolha da variação no kit ainda não existe no caixa.');
    const produto = await servicoDeProdutos.escolhido(produtoId, null, tabela);
    if (!produto) throw new ErroDeVenda('venda.erros.kitComponenteInativo', 'Um componente deste kit está inativo ou fora de venda.');
    if (c.kt_id === null || c.kt_id === undefined)
      throw new ErroDeVenda(
        'venda.erros.kitComponenteSemPreco',
        'Um componente deste kit não tem preço nesta tabela de preço e nesta loja — o kit não pode entrar sem ele.',
      );
    saida.push({ produto, quantidade: decTxt(c.quantidade, '1'), valor: decTxt(c.valor), kitsTabelaId: Number(c.kt_id) });
  }
  if (venda.itens.length + saida.length * q.toNumber() > 950)
    throw new ErroDeVenda('venda.erros.kitPassaLimite', 'O kit passaria a venda de 950 itens, o máximo permitido — feche-a e abra outra.');
  return saida;
}

/** Discount release for a manual price: that line's table, with the new price applied. */
function pedidoDeDescontoDaTabela(venda: VendaAberta, nova: LinhaVenda): PedidoDeLiberacao | null {
  const tabelaId = nova.tabela_id ?? venda.cabecalho.tabela_id;
  let base = ZERO;
  let desconto = ZERO;
  for (const x of venda.itens) {
    const l = x.sequencia === nova.sequencia ? nova : x;
    const origem = l.dados.descontoAplicado?.origem;
    if (origem && ORIGENS_DE_REGRA.has(origem)) continue;
    if ((l.tabela_id ?? venda.cabecalho.tabela_id) !== tabelaId) continue;
    const ref = dec(l.dados.descontoAplicado?.valorOriginal ?? l.valor_unitario);
    const q = dec(l.quantidade);
    base = base.plus(q.mul(ref));
    if (origem === 'ctrl+a') desconto = desconto.plus(q.mul(ref.minus(dec(l.dados.descontoAplicado!.novoValor))));
  }
  const b = r2(base);
  const d = r2(desconto);
  if (!d.gt(0) || !b.gt(0)) return null;
  const percentual = r2(d.div(b).toDecimalPlaces(10, Dec.ROUND_HALF_UP).mul(100));
  return {
    tipo: 'desconto',
    tabelaId,
    percentual: percentual.toFixed(2),
    referente: `${nova.sequencia} · ${nova.descricao} (desconto da venda na tabela)`,
    valores: { base: b.toFixed(2), final: b.minus(d).toFixed(2), diferenca: d.toFixed(2) },
    ...(venda.cabecalho.moeda_operacao_id ? { moeda: { id: venda.cabecalho.moeda_operacao_id, cambio: venda.cabecalho.cambio } } : {}),
  };
}

/** A valid receipt tax id from a customer's document, or nothing. */
export function documentoDoCliente(c: ClienteDaVenda | null): string | null {
  const d = somenteDigitos(c?.cpfCnpj);
  return lerCpfCnpj(d)?.digitos ?? null;
}

// --- price tables -----------------------------------------------------------------------

export interface TabelaDoTerminal {
  id: number;
  descricao: string;
}

export interface PrecoNaTabela extends TabelaDoTerminal {
  valor: string | null;
  /** The table the line is priced at now. */
  atual: boolean;
}

export interface OpcoesDeTabela {
  /** Reprice conditional pieces too (the operator agreed). */
  condicionais?: boolean;
  /** Move lines on a table of their own too (the operator agreed). */
  tabelaPropria?: boolean;
  /** Drop the manual prices instead of asking a discount release. */
  removerDescontos?: boolean;
}

export interface SimulacaoDeTabela {
  tabela: TabelaDoTerminal;
  /** The sale's table changes (else only lines move). */
  cabecalho: boolean;
  itens: LinhaVenda[];
  /** Sequences of the lines whose price changes. */
  alteradas: number[];
  /** Questions the screen asks before the change. */
  temCondicionais: boolean;
  temTabelaPropria: boolean;
  /** Discount releases the kept manual prices need, one per table. */
  pedidos: PedidoDeLiberacao[];
}

const eTabelaLivre = (v: unknown) => v === undefined || v === null || bool(v);

async function tabelasDoTerminal(): Promise<TabelaDoTerminal[]> {
  const t = await terminal();
  const ids: number[] = [];
  if (t.tabelaPrecoId !== null) ids.push(t.tabelaPrecoId);
  const extras = await lerOuVazio(() => select('SELECT * FROM "pdv_tabelas_preco" WHERE "pdv_id" = $1 ORDER BY "id"', [t.id]), []);
  for (const e of extras) {
    const id = num(e.tabela_id ?? e.tabela_preco_id);
    if (id === null || ids.includes(id)) continue;
    if (!eTabelaLivre(e.ativo) || !eTabelaLivre(e.permissao ?? e.permitir)) continue;
    ids.push(id);
  }
  const saida: TabelaDoTerminal[] = [];
  for (const id of ids) {
    const r = await lerOuVazio(() => select('SELECT "descricao", "ativo" FROM "tabela_preco" WHERE "id" = $1', [id]), []);
    if (r[0] && !eTabelaLivre(r[0].ativo)) continue;
    saida.push({ id, descricao: txt(r[0]?.descricao) ?? `#${id}` });
  }
  return saida;
}

async function tabelaLiberada(t: ConfigDoTerminal, tabelaId: number): Promise<TabelaDoTerminal> {
  void t;
  const tb = (await tabelasDoTerminal()).find((x) => x.id === tabelaId);
  if (!tb) throw new ErroDeVenda('venda.erros.tabelaNaoLiberada', 'Tabela de preço não liberada para este terminal.');
  return tb;
}

/** A line's price at a table: the price record for a product, the kit price for a kit component. */
async function precoNaTabela(venda: VendaAberta, l: LinhaVenda, tabelaId: number): Promise<{ valor: string; precoTabela?: ProdutoDaVenda['precoTabela']; kitsTabelaId?: number } | null> {
  if (l.hash_kit) {
    const kitId = num((l.dados.kit as Linha | undefined)?.id);
    const r = await lerOuVazio(
      () =>
        select(
          `SELECT kt."id" AS kt_id, kt."valor" FROM "produtos_kits" k
           JOIN "produtos_kits_tabela" kt ON kt."produtos_kits_id" = k."id" AND kt."tabela_id" = $3 AND kt."empresa_id" = $4 AND kt."ativo" = 1
           WHERE k."kit_id" = $1 AND k."produto_id" = $2 AND k."ativo" = 1 ORDER BY k."id" LIMIT 1`,
          [kitId ?? -1, l.produto_id, tabelaId, venda.cabecalho.empresa_id],
        ),
      [],
    );
    return r[0] ? { valor: decTxt(r[0].valor), kitsTabelaId: Number(r[0].kt_id) } : null;
  }
  const p = await servicoDeProdutos.escolhido(l.produto_id, l.grade_id, tabelaId);
  return p ? { valor: p.precoTabela.valor, precoTabela: p.precoTabela } : null;
}

type ExtrasDaSimulacao = Pick<SimulacaoDeTabela, 'temCondicionais' | 'temTabelaPropria' | 'cabecalho'> & { removerDescontos: boolean };

async function simularTabela(
  venda: VendaAberta,
  t: ConfigDoTerminal,
  tabela: TabelaDoTerminal,
  alvo: (l: LinhaVenda) => boolean,
  extras: ExtrasDaSimulacao,
): Promise<SimulacaoDeTabela> {
  const semPreco: string[] = [];
  const alteradas: number[] = [];
  const itens: LinhaVenda[] = [];
  for (const l of venda.itens) {
    if (!alvo(l)) {
      itens.push(l);
      continue;
    }
    const preco = await precoNaTabela(venda, l, tabela.id);
    if (!preco || !dec(preco.valor).gt(0)) {
      semPreco.push(l.descricao);
      continue;
    }
    alteradas.push(l.sequencia);
    const manual = ehPrecoManual(l) ? l.dados.descontoAplicado! : null;
    if (l.hash_kit) {
      itens.push({ ...l, ...totaisDaLinha(preco.valor, preco.valor, l.quantidade), tabela_id: tabela.id, produtos_kits_tabela_id: preco.kitsTabelaId ?? null });
      continue;
    }
    const { descontoAplicado: _d, clube: _c, promocao: _p, cashback: _cb, descontoBloqueado: _b, ...resto } = l.dados;
    let nova: LinhaVenda = {
      ...l,
      ...totaisDaLinha(preco.valor, preco.valor, l.quantidade),
      promocional: false,
      tabela_id: tabela.id,
      dados: { ...resto, ...(preco.precoTabela ? { precoTabela: preco.precoTabela } : {}) },
    };
    if (manual && !extras.removerDescontos) {
      // The manual price stays; its discount is measured against the new table price.
      nova = reprecificarVenda([nova], contextoDePreco(venda, t))[0];
      nova = aplicarPrecoManual({ ...nova, dados: { ...nova.dados, descontoAplicado: undefined } }, manual.novoValor, 'ctrl+a', {
        semCashback: venda.modelo !== MODELO_DAV,
      });
    }
    itens.push(nova);
  }
  if (semPreco.length > 0)
    throw new ErroDeVenda('venda.erros.tabelaSemPreco', `A tabela não foi trocada — sem preço na tabela ${tabela.descricao}: ${semPreco.join(', ')}.`, {
      tabela: tabela.descricao,
      produtos: semPreco.join(', '),
    });
  const cabecalho = extras.cabecalho ? { ...venda.cabecalho, tabela_id: tabela.id, tabela_preco_id: tabela.id } : venda.cabecalho;
  const depois = { ...venda, cabecalho };
  const repreciadas = reprecificarVenda(itens, contextoDePreco(depois, t)).map((l) => (l.dados.descontoAplicado === undefined && 'descontoAplicado' in l.dados ? limparDados(l) : l));
  const vista: VendaAberta = { ...depois, itens: repreciadas };
  const pedidos: PedidoDeLiberacao[] = [];
  const vistas = new Set<number | null>();
  for (const l of repreciadas) {
    if (!alteradas.includes(l.sequencia) || !ehPrecoManual(l)) continue;
    const tb = l.tabela_id ?? cabecalho.tabela_id;
    if (vistas.has(tb)) continue;
    vistas.add(tb);
    const p = pedidoDeDescontoDaTabela(vista, l);
    if (p) pedidos.push(p);
  }
  return { tabela, cabecalho: extras.cabecalho, itens: repreciadas, alteradas, temCondicionais: extras.temCondicionais, temTabelaPropria: extras.temTabelaPropria, pedidos };
}

function limparDados(l: LinhaVenda): LinhaVenda {
  const { descontoAplicado: _d, ...resto } = l.dados;
  return { ...l, dados: resto };
}

async function aplicarSimulacao(venda: VendaAberta, s: SimulacaoDeTabela): Promise<ResultadoDaLinha> {
  const avisos: ResultadoDaLinha['avisos'] = [];
  const liberacoes: RegistroDeLiberacao[] = [];
  for (const p of s.pedidos) {
    const r = await pedirLiberacao(p);
    if (!r) return { venda, cancelado: true, avisos };
    liberacoes.push(r);
  }
  const campos = { tabela_id: s.tabela.id, tabela_preco_id: s.tabela.id };
  const base: VendaAberta = s.cabecalho ? { ...venda, cabecalho: { ...venda.cabecalho, ...campos } } : venda;
  const v = await gravarLinhas(base, s.itens, [], s.cabecalho ? (tx) => atualizarVenda(tx, venda.hibridoId, campos) : undefined);
  await guardarLiberacoes(v, liberacoes, avisos);
  return { venda: v, avisos };
}
