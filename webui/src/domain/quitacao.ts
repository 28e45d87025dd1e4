// Settling at the register the counter sales whose payment was only agreed: the rows
// the server lists, the selection rules, the checks of the settlement panel and the
// request that settles them. Pure data; nothing here reads or writes.
import { Dec, ZERO, dec, r2, texto } from './decimais';
import { lerCpfCnpj } from './documentos';
import { complementoDoPagamento, saldoDosPagamentos, type CambioMoeda, type Pagamento, type Problema } from './pagamentos';

/** One row of the server's pending list. */
export interface LinhaPendente {
  /** `operacao` + "-" + `operacao_id`. */
  chave: string;
  operacao: string;
  operacaoId: number;
  vendaId: number | null;
  /** "OS" for a service order. */
  modelo: string;
  emissao: string;
  clienteId: number | null;
  cliente: string;
  vendedor: string;
  documento: string;
  pagamento: string;
  meioPagamento: string;
  valor: string;
  docFiscal: boolean;
  fiscalModelo: string | null;
  mensagemFiscal: string | null;
}

type Obj = Record<string, unknown>;
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const num = (v: unknown): number | null => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
const sim = (v: unknown) => v === true || v === 1 || v === '1' || v === 'true' || v === 't';

/** A row as the terminal works with it; null for anything without an operation id. */
export function lerLinhaPendente(bruto: unknown): LinhaPendente | null {
  if (!bruto || typeof bruto !== 'object' || Array.isArray(bruto)) return null;
  const l = bruto as Obj;
  const operacaoId = num(l.operacao_id);
  if (operacaoId === null) return null;
  const operacao = txt(l.operacao) || 'venda';
  const dados = l.data && typeof l.data === 'object' && !Array.isArray(l.data) ? (l.data as Obj) : {};
  return {
    chave: `${operacao}-${operacaoId}`,
    operacao,
    operacaoId,
    vendaId: num(l.venda_id),
    modelo: txt(l.modelo),
    emissao: txt(l.data_emissao),
    clienteId: num(l.cliente_id),
    cliente: txt(l.n_cliente),
    vendedor: txt(l.n_vendedor),
    documento: txt(l.documento),
    pagamento: txt(l.n_pagamento),
    meioPagamento: txt(l.n_meio_pagamento),
    valor: texto(r2(dec(txt(l.valor) || '0'))),
    docFiscal: sim(l.docfiscal),
    fiscalModelo: txt(dados.fiscal_modelo) || null,
    mensagemFiscal: txt(dados.message) || null,
  };
}

/** The text filter: id, customer, document or seller, without case or accents. */
export function filtrarPendentes(linhas: LinhaPendente[], filtro: string): LinhaPendente[] {
  const f = normalizar(filtro);
  if (!f) return linhas;
  return linhas.filter((l) => [String(l.operacaoId), l.vendaId === null ? '' : String(l.vendaId), l.cliente, l.documento, l.vendedor].some((c) => normalizar(c).includes(f)));
}

const normalizar = (s: string) =>
  s
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .trim();

export const totalDasLinhas = (linhas: Pick<LinhaPendente, 'valor'>[]): string => texto(r2(linhas.reduce((s, l) => s.plus(dec(l.valor)), ZERO)));

const p = (chave: string, mensagem: string, valores?: Record<string, string | number>): Problema => ({ chave, mensagem, valores });

/** "Quitar" needs rows, all of one customer. */
export function problemaDaSelecao(linhas: Pick<LinhaPendente, 'clienteId'>[]): Problema | null {
  if (linhas.length === 0) return p('quitacao.erros.selecione', 'Selecione um registro.');
  if (new Set(linhas.map((l) => l.clienteId)).size > 1) return p('quitacao.erros.mesmoCliente', 'Todos os registros devem ser do mesmo cliente.');
  return null;
}

/** The NFC-e cannot be asked when a chosen sale already has a fiscal document. */
export const nfceTravada = (linhas: Pick<LinhaPendente, 'docFiscal'>[]): boolean => linhas.some((l) => l.docFiscal);

/** The receipt tax id typed in the panel: empty is the consumer; else a valid CPF/CNPJ. */
export function cpfDaNota(textoDigitado: string): { ok: true; digitos: string | null } | { ok: false } {
  if (textoDigitado.trim() === '') return { ok: true, digitos: null };
  const lido = lerCpfCnpj(textoDigitado);
  return lido ? { ok: true, digitos: lido.digitos } : { ok: false };
}

export interface EstadoDaQuitacao {
  total: string;
  pagamentos: Pagamento[];
  trocoContraVale: boolean;
  gerarNfc: boolean;
  cpf: string;
}

/** The first rule the settlement breaks, in the order the operator fixes them; null when it may go. */
export function problemaDaQuitacao(e: EstadoDaQuitacao): Problema | null {
  if (e.pagamentos.length === 0) return p('quitacao.erros.semPagamento', 'Informe a forma de pagamento.');
  const saldo = saldoDosPagamentos(e.total, e.pagamentos);
  if (dec(saldo.falta).gt(0)) return p('quitacao.erros.naoCobre', 'Os pagamentos não cobrem o total.');
  const troco = dec(saldo.troco);
  if (e.trocoContraVale && !troco.gt(0))
    return p('quitacao.erros.contraValeSemTroco', '"Troco em contra-vale" está marcado, mas não há troco — desmarque para concluir.');
  if (!e.trocoContraVale && troco.gt(dec(saldo.dinheiro)))
    return p(
      'quitacao.erros.trocoAcimaDoDinheiro',
      'O troco passa do valor pago em dinheiro — cartão, pix e vale não viram troco. Marque "Troco em contra-vale" para continuar.',
    );
  if (e.gerarNfc && !cpfDaNota(e.cpf).ok) return p('quitacao.erros.cpfInvalido', 'O CPF/CNPJ da nota é inválido.');
  return null;
}

export interface ContextoDoPedido {
  caixaId: number;
  linhas: Pick<LinhaPendente, 'operacaoId' | 'valor'>[];
  pagamentos: Pagamento[];
  trocoContraVale: boolean;
  gerarNfc: boolean;
  /** Digits of the receipt tax id, or null. */
  cpf: string | null;
  moedaEmpresaId: number | null;
  moedas?: CambioMoeda[];
  simbolo?: string;
  /** Makes a repeated request the same settlement on the server. */
  pdvUuid: string;
}

const numero = (v: Dec | string) => Number(texto(r2(dec(v))));

function liquidacao(pg: Pagamento, c: ContextoDoPedido): Obj {
  const base: Obj = {
    tipo_liquidacao: null,
    valor: numero(pg.valor),
    parcelas: 1,
    vale_id: null,
    troco_contra_vale: false,
    moeda_id: c.moedaEmpresaId,
    complemento: complementoDoPagamento(pg, { moedas: c.moedas, simbolo: c.simbolo, moedaEmpresaId: c.moedaEmpresaId }),
    valor_efetivo: null,
    ativo: true,
    conta_corrente_id: null,
    cartao_bandeira_id: null,
  };
  switch (pg.tipo) {
    case 'dinheiro': {
      const estrangeira = pg.moedaId !== null && pg.moedaId !== undefined && pg.moedaId !== c.moedaEmpresaId;
      return { ...base, tipo_liquidacao: 'efetivo', moeda_id: pg.moedaId ?? c.moedaEmpresaId, valor_efetivo: estrangeira && pg.valorEfetivo ? numero(pg.valorEfetivo) : null };
    }
    case 'pix':
      return { ...base, tipo_liquidacao: 'pix', cartao_bandeira_id: pg.pixId };
    case 'cartao':
      return { ...base, tipo_liquidacao: pg.modalidade, cartao_bandeira_id: pg.bandeiraId, n_cartao_bandeira: pg.bandeira, parcelas: Math.max(1, pg.parcelas), nsu: pg.nsu ?? null };
    case 'cheque': {
      const ch = pg.cheque;
      const ou = (v: string) => (v.trim() === '' ? null : v.trim());
      return {
        ...base,
        tipo_liquidacao: 'cheque',
        cheque_banco: ou(ch.banco),
        cheque_agencia: ou(ch.agencia),
        cheque_agencia_digito: ou(ch.agencia_digito),
        cheque_conta: ou(ch.conta),
        cheque_conta_digito: ou(ch.conta_digito),
        cheque_emitente: ou(ch.emitente),
        cheque_cpf_cnpj: ou(ch.cpf_cnpj),
        cheque_numero: ou(ch.numero),
        cheque_vencimento: ou(ch.vencimento),
        cheque_valor: numero(pg.valor),
      };
    }
    case 'vale':
      return { ...base, tipo_liquidacao: 'vale', vale_id: pg.valeId };
    default:
      throw new Error(`forma de pagamento fora da quitação: ${pg.tipo}`);
  }
}

/** The settlement request: one liquidation per entry, then the change (unless it becomes a voucher). */
export function pedidoDeQuitacao(c: ContextoDoPedido): Obj {
  const total = totalDasLinhas(c.linhas);
  const liquidacoes = c.pagamentos.map((pg) => liquidacao(pg, c));
  const troco = dec(saldoDosPagamentos(total, c.pagamentos).troco);
  if (troco.gt(0) && !c.trocoContraVale)
    liquidacoes.push({
      tipo_liquidacao: 'troco',
      valor: -numero(troco),
      parcelas: 1,
      vale_id: null,
      troco_contra_vale: false,
      moeda_id: c.moedaEmpresaId,
      complemento: 'Troco',
      valor_efetivo: null,
      ativo: true,
      conta_corrente_id: null,
      cartao_bandeira_id: null,
    });
  return {
    caixa_id: c.caixaId,
    vendas: c.linhas.map((l) => l.operacaoId),
    liquidacoes,
    gerar_nfc: c.gerarNfc,
    cpf: c.gerarNfc ? c.cpf : null,
    troco_contra_vale: c.trocoContraVale && troco.gt(0),
    conta_corrente_id: null,
    pdv_uuid: c.pdvUuid,
  };
}

export interface RespostaDaQuitacao {
  id: number | null;
  falhasNfce: Array<{ vendaId: string; erro: string }>;
  valeCreditoId: number | null;
}

/** The server's answer: the settlement id (≤ 0 or missing = failure), the NFC-e failures, the change voucher. */
export function lerRespostaDaQuitacao(bruto: unknown): RespostaDaQuitacao {
  const r = bruto && typeof bruto === 'object' && !Array.isArray(bruto) ? (bruto as Obj) : {};
  const id = num(r.id);
  const nfc = Array.isArray(r.nfc) ? r.nfc : [];
  const falhasNfce = nfc
    .filter((n): n is Obj => !!n && typeof n === 'object' && txt((n as Obj).erro) !== '')
    .map((n) => ({ vendaId: txt(n.venda_id), erro: txt(n.erro) }));
  const vale = num(r.valeCreditoID);
  return { id: id !== null && id > 0 ? id : null, falhasNfce, valeCreditoId: vale !== null && vale > 0 ? vale : null };
}
