import { describe, expect, test } from 'vitest';
import type { Pagamento } from './pagamentos';
import {
  filtrarPendentes,
  lerLinhaPendente,
  lerRespostaDaQuitacao,
  nfceTravada,
  pedidoDeQuitacao,
  problemaDaQuitacao,
  problemaDaSelecao,
  totalDasLinhas,
  type LinhaPendente,
} from './quitacao';

const linha = (o: Record<string, unknown>): LinhaPendente =>
  lerLinhaPendente({ operacao: 'venda', operacao_id: 1, venda_id: 1, cliente_id: 10, n_cliente: 'Ana', valor: '10.00', docfiscal: false, data: {}, ...o })!;

const dinheiro = (valor: string): Pagamento => ({ tipo: 'dinheiro', valor, moedaId: 1 });
const pix = (valor: string): Pagamento => ({ tipo: 'pix', valor, pixId: 4, conta: 'Conta da loja' });
const cartao = (valor: string): Pagamento => ({ tipo: 'cartao', valor, modalidade: 'credito', bandeiraId: 2, bandeira: 'VISA', parcelas: 3, nsu: '991' });

describe('the pending list', () => {
  test('rows: identity, fiscal state and the server fields', () => {
    const l = lerLinhaPendente({ operacao: 'os', operacao_id: 55, venda_id: null, modelo: 'OS', valor: 80, docfiscal: 1, data: { fiscal_modelo: 'NFC-e', message: 'autorizada' } });
    expect(l).toMatchObject({ chave: 'os-55', vendaId: null, modelo: 'OS', valor: '80', docFiscal: true, fiscalModelo: 'NFC-e', mensagemFiscal: 'autorizada' });
    expect(lerLinhaPendente({ operacao: 'venda' })).toBeNull();
  });

  test('the filter matches id, customer, document or seller, ignoring case and accents', () => {
    const ls = [
      linha({ operacao_id: 301, n_cliente: 'João Silva', documento: '4410', n_vendedor: 'Carla' }),
      linha({ operacao_id: 302, n_cliente: 'Maria', documento: '4411', n_vendedor: 'Bruno' }),
    ];
    expect(filtrarPendentes(ls, 'joao').map((l) => l.operacaoId)).toEqual([301]);
    expect(filtrarPendentes(ls, '4411').map((l) => l.operacaoId)).toEqual([302]);
    expect(filtrarPendentes(ls, 'BRU').map((l) => l.operacaoId)).toEqual([302]);
    expect(filtrarPendentes(ls, '30').map((l) => l.operacaoId)).toEqual([301, 302]);
    expect(filtrarPendentes(ls, '  ')).toHaveLength(2);
    expect(totalDasLinhas(ls)).toBe('20');
  });

  test.each([
    [[], 'Selecione um registro.'],
    [[{ clienteId: 10 }, { clienteId: 11 }], 'Todos os registros devem ser do mesmo cliente.'],
    [[{ clienteId: 10 }, { clienteId: 10 }], null],
  ])('selection %j → %s', (sel, esperado) => expect(problemaDaSelecao(sel)?.mensagem ?? null).toBe(esperado));

  test('a sale that already has a fiscal document locks the NFC-e', () => {
    expect(nfceTravada([{ docFiscal: false }, { docFiscal: true }])).toBe(true);
    expect(nfceTravada([{ docFiscal: false }])).toBe(false);
  });
});

describe('settlement checks, in order', () => {
  const base = { total: '100', pagamentos: [dinheiro('100')], trocoContraVale: false, gerarNfc: false, cpf: '' };
  test.each<[string, Partial<typeof base>, string | null]>([
    ['no payment', { pagamentos: [], cpf: 'x', gerarNfc: true }, 'Informe a forma de pagamento.'],
    ['short, even with a bad tax id', { pagamentos: [dinheiro('99.99')], gerarNfc: true, cpf: '123' }, 'Os pagamentos não cobrem o total.'],
    ['voucher marked without change', { trocoContraVale: true }, '"Troco em contra-vale" está marcado, mas não há troco — desmarque para concluir.'],
    [
      'card change above the cash',
      { pagamentos: [cartao('110')] },
      'O troco passa do valor pago em dinheiro — cartão, pix e vale não viram troco. Marque "Troco em contra-vale" para continuar.',
    ],
    ['card change as a voucher', { pagamentos: [cartao('110')], trocoContraVale: true }, null],
    ['card 80 and cash 30: change within the cash', { pagamentos: [cartao('80'), dinheiro('30')] }, null],
    ['NFC-e with an invalid tax id', { gerarNfc: true, cpf: '111.111.111-11' }, 'O CPF/CNPJ da nota é inválido.'],
    ['the tax id is not checked without NFC-e', { gerarNfc: false, cpf: '111' }, null],
    ['NFC-e for the consumer', { gerarNfc: true, cpf: '' }, null],
  ])('%s', (_caso, mudanca, esperado) => expect(problemaDaQuitacao({ ...base, ...mudanca })?.mensagem ?? null).toBe(esperado));
});

describe('the settlement request', () => {
  const ctx = {
    caixaId: 42,
    linhas: [linha({ operacao_id: 7, valor: '60.00' }), linha({ operacao_id: 8, valor: '40.00' })],
    trocoContraVale: false,
    gerarNfc: true,
    cpf: '52998224725',
    moedaEmpresaId: 1,
    pdvUuid: 'u-1',
  };

  test('120.00 in cash for 100.00: "efetivo" 120 and a last "troco" row of −20', () => {
    const r = pedidoDeQuitacao({ ...ctx, pagamentos: [dinheiro('120')] });
    expect(r).toMatchObject({ caixa_id: 42, vendas: [7, 8], gerar_nfc: true, cpf: '52998224725', troco_contra_vale: false, conta_corrente_id: null, pdv_uuid: 'u-1' });
    const liq = r.liquidacoes as Record<string, unknown>[];
    expect(liq.map((l) => [l.tipo_liquidacao, l.valor, l.complemento])).toEqual([
      ['efetivo', 120, null],
      ['troco', -20, 'Troco'],
    ]);
    expect(liq[0]).toMatchObject({ parcelas: 1, vale_id: null, troco_contra_vale: false, moeda_id: 1, valor_efetivo: null, ativo: true, conta_corrente_id: null, cartao_bandeira_id: null });
  });

  test('each kind brings its own fields; the change as a voucher has no "troco" row', () => {
    const cheque: Pagamento = {
      tipo: 'cheque',
      valor: '20',
      cheque: { banco: '001', agencia: '1234', agencia_digito: '', conta: '5678', conta_digito: '9', emitente: 'Ana', cpf_cnpj: '52998224725', numero: '000123', vencimento: '2026-04-10' },
    };
    const vale: Pagamento = { tipo: 'vale', valor: '15', valeId: 31, codigo: 'V31' };
    const r = pedidoDeQuitacao({ ...ctx, gerarNfc: false, trocoContraVale: true, pagamentos: [pix('30'), cartao('40'), cheque, vale] });
    const [p, c, ch, v] = r.liquidacoes as Record<string, unknown>[];
    expect(p).toMatchObject({ tipo_liquidacao: 'pix', cartao_bandeira_id: 4, complemento: 'Conta da loja' });
    expect(c).toMatchObject({ tipo_liquidacao: 'credito', cartao_bandeira_id: 2, n_cartao_bandeira: 'VISA', parcelas: 3, nsu: '991' });
    expect(ch).toMatchObject({ tipo_liquidacao: 'cheque', cheque_banco: '001', cheque_agencia_digito: null, cheque_numero: '000123', cheque_vencimento: '2026-04-10', cheque_valor: 20, complemento: '001 · 000123' });
    expect(v).toMatchObject({ tipo_liquidacao: 'vale', vale_id: 31, valor: 15 });
    expect(r.liquidacoes).toHaveLength(4);
    expect(r).toMatchObject({ troco_contra_vale: true, gerar_nfc: false, cpf: null });
  });

  test('a foreign currency keeps its amount and currency', () => {
    const r = pedidoDeQuitacao({ ...ctx, pagamentos: [{ tipo: 'dinheiro', valor: '100', moedaId: 3, valorEfetivo: '700000' }] });
    expect((r.liquidacoes as Record<string, unknown>[])[0]).toMatchObject({ moeda_id: 3, valor_efetivo: 700000 });
  });
});

test('the answer: only the sales whose NFC-e failed are reported; a missing id is a failure', () => {
  expect(lerRespostaDaQuitacao({ id: 9, nfc: [{ venda_id: 1, numero: 10 }, { venda_id: 2, erro: 'Rejeição 778' }], valeCreditoID: 5 })).toEqual({
    id: 9,
    falhasNfce: [{ vendaId: '2', erro: 'Rejeição 778' }],
    valeCreditoId: 5,
  });
  expect(lerRespostaDaQuitacao({ id: 0 }).id).toBeNull();
  expect(lerRespostaDaQuitacao(null)).toEqual({ id: null, falhasNfce: [], valeCreditoId: null });
});
