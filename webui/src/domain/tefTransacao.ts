// What a TEF charge becomes once the client answers: the approved-transaction record kept
// in the payment entry and the local record, its receipt copies, the charge request and
// the administrative menu. Pure functions; the dialogue is in selling/tef.
import { dec } from './decimais';
import { numeroDoCampo, partes, type CamposTef, type MensagemTef } from './tef';

export const FORNECEDOR_TEF = 'destaxa';

export type ModalidadeTef = 'debito' | 'credito' | 'pix';
/** Who pays the interest of a credit in instalments. */
export type Financiador = 'loja' | 'administradora';

export type EscolhaTef = { modalidade: ModalidadeTef; parcelas: number; financiador: Financiador };

export type TransacaoTef = {
  fornecedor: string;
  identificador: number | null;
  aprovada: boolean;
  mensagemOperador: string;
  valor: string | null;
  modalidade: string;
  parcelas: number;
  bandeira: string;
  rede: string;
  cnpjRede: string;
  nsu: string;
  autorizacao: string;
  vias: string[][];
  resposta: MensagemTef;
  /** `transacao` of the charge request (confirm and undo name it again). */
  transacao?: string;
};

export const TRANSACAO_CARTAO = 'Cartao Vender';
export const TRANSACAO_PIX = 'Digital Pagar';

/** The `executar` fields of a card or PIX charge. */
export function pedidoDeCobranca(valor: string, e: EscolhaTef): CamposTef {
  const v = dec(valor).toFixed(2);
  if (e.modalidade === 'pix') return { transacao: TRANSACAO_PIX, transacao_valor: v };
  const parcelado = e.modalidade === 'credito' && e.parcelas > 1;
  return {
    transacao: TRANSACAO_CARTAO,
    transacao_valor: v,
    transacao_tipo_cartao: e.modalidade === 'debito' ? 'Debito' : 'Credito',
    transacao_pagamento: parcelado ? 'Parcelado' : 'A vista',
    transacao_financiado: parcelado ? (e.financiador === 'loja' ? 'Estabelecimento' : 'Administradora') : undefined,
    transacao_parcela: parcelado ? e.parcelas : undefined,
  };
}

/** One receipt copy as lines: CR removed, trailing empty lines dropped. */
function linhasDaVia(texto: string | undefined): string[] {
  const linhas = (texto ?? '').replace(/\r/g, '').split('\n');
  while (linhas.length > 0 && linhas[linhas.length - 1].trim() === '') linhas.pop();
  return linhas;
}

/** The receipt copies of an answer; empty copies are skipped and a single one is used twice. */
export function viasDoComprovante(m: MensagemTef): string[][] {
  const vias = [linhasDaVia(m.transacao_comprovante_1via), linhasDaVia(m.transacao_comprovante_2via)].filter((v) => v.length > 0);
  return vias.length === 1 ? [vias[0], vias[0]] : vias;
}

/** Approved: `transacao_resposta` 0 and, for PIX, at least one receipt copy. */
export function transacaoAprovada(m: MensagemTef, pix: boolean): boolean {
  if (numeroDoCampo(m.transacao_resposta) !== 0) return false;
  return !pix || viasDoComprovante(m).length > 0;
}

function modalidadeDoCartao(tipo: string | undefined): ModalidadeTef | null {
  const t = (tipo ?? '').trim().toLowerCase();
  if (t.startsWith('deb') || t.startsWith('déb')) return 'debito';
  if (t.startsWith('cred') || t.startsWith('créd')) return 'credito';
  return null;
}

/** The transaction record of a final answer (approved or not). */
export function montarTransacao(m: MensagemTef, e: EscolhaTef): TransacaoTef {
  const pix = e.modalidade === 'pix';
  const valor = m.transacao_valor !== undefined && /^\s*\d+([.,]\d+)?\s*$/.test(m.transacao_valor) ? dec(m.transacao_valor.trim().replace(',', '.')) : null;
  const bandeira = (m.transacao_administradora ?? '').trim();
  const rede = (m.transacao_rede ?? '').trim();
  const nsu = (m.transacao_nsu ?? '').trim();
  let autorizacao = (m.transacao_autorizacao ?? '').trim();
  // this acquirer pair leaves the authorisation empty and reports it as the NSU
  if (!autorizacao && /BANRI/i.test(bandeira) && rede === 'VERO') autorizacao = nsu;
  const parcelas = numeroDoCampo(m.transacao_parcela);
  return {
    fornecedor: FORNECEDOR_TEF,
    identificador: numeroDoCampo(m.sequencial),
    aprovada: transacaoAprovada(m, pix),
    mensagemOperador: (m.mensagem ?? '').trim(),
    valor: valor && valor.gt(0) ? valor.toFixed(2) : null,
    modalidade: pix ? 'pix' : (modalidadeDoCartao(m.transacao_tipo_cartao) ?? e.modalidade),
    parcelas: parcelas !== null && parcelas > 0 ? parcelas : e.modalidade === 'credito' ? e.parcelas : 1,
    bandeira,
    rede,
    cnpjRede: (m.transacao_rede_cnpj ?? '').trim(),
    nsu,
    autorizacao,
    vias: viasDoComprovante(m),
    resposta: m,
    transacao: pix ? TRANSACAO_PIX : TRANSACAO_CARTAO,
  };
}

// --- administrative menu ------------------------------------------------------------

export type OperacaoAdministrativa = {
  /** `transacao` sent to the client. */
  nome: string;
  tipo: 'reimprimirUltimo' | 'reimprimir' | 'estornar' | 'pendente' | 'extrato' | 'outra';
  /** Shown as is for operations this terminal does not know. */
  rotulo: string;
  nsu?: string;
};

const CONHECIDAS: Record<string, OperacaoAdministrativa['tipo']> = {
  'Administracao Reimprimir': 'reimprimir',
  'Administracao Cancelar': 'estornar',
  'Administracao Pendente': 'pendente',
  'Administracao Extrato Transacao': 'extrato',
};
const ORDEM: OperacaoAdministrativa['tipo'][] = ['reimprimirUltimo', 'reimprimir', 'estornar', 'pendente', 'extrato', 'outra'];

/** The operations of `consultar` in the menu's order; reprint is offered twice (last one, another one). */
export function operacoesDoMenu(transacao: string | undefined): OperacaoAdministrativa[] {
  const lista: OperacaoAdministrativa[] = [];
  const vistos = new Set<string>();
  for (const bruto of partes(transacao)) {
    const nome = bruto.trim();
    if (!nome || vistos.has(nome)) continue;
    vistos.add(nome);
    const tipo = CONHECIDAS[nome] ?? 'outra';
    if (tipo === 'reimprimir') lista.push({ nome, tipo: 'reimprimirUltimo', rotulo: '', nsu: '0' });
    lista.push({ nome, tipo, rotulo: tipo === 'outra' ? nome.replace(/^Administracao /, '') : '' });
  }
  // stable: unknown operations keep the client's order
  return lista.map((o, i) => [o, i] as const).sort((a, b) => ORDEM.indexOf(a[0].tipo) - ORDEM.indexOf(b[0].tipo) || a[1] - b[1]).map(([o]) => o);
}

// --- instalment options of a TEF credit ------------------------------------------------

export type RecusaDoTeto = { chave: string; mensagem: string; valores: Record<string, string | number> };

/** Why an instalment option cannot take the sale's operator discount (percent), if it cannot. */
export function recusaDoTeto(parcela: number, teto: number | null, percentualDesconto: string): RecusaDoTeto | null {
  const pct = dec(percentualDesconto);
  if (teto === null || !pct.gt(0)) return null;
  if (teto === 0)
    return { chave: 'fechamento.crediario.semDesconto', mensagem: '{{opcao}}x não aceita desconto — retire o desconto da venda ou escolha outra opção.', valores: { opcao: parcela } };
  if (pct.gt(teto))
    return {
      chave: 'fechamento.crediario.descontoAcima',
      mensagem: '{{opcao}}x aceita até {{teto}}% de desconto, e a venda tem {{desconto}}% — reduza o desconto ou escolha outra opção.',
      valores: { opcao: parcela, teto: String(teto).replace('.', ','), desconto: pct.toFixed(2).replace('.', ',') },
    };
  return null;
}
