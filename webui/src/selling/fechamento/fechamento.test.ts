// The finishing service against a real SQLite file through the data layer's
// injectable database: one atomic group or nothing, the draft, and an upload that
// carries the same identities however often it is retried.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { bancoLocal, configurarDados, filaUpload, lojaFila } from '../../data';
import { preparar as prepararBanco, type Preparo as PreparoBanco } from '../../data/teste/preparo';
import { clienteNode } from '../../data/teste/clienteNode';
import { servidorGravador, type Gravador } from '../../data/teste/servidorGravador';
import { sessaoOperador } from '../../shell/sessao';
import type { Pagamento } from '../../domain/pagamentos';
import {
  aplicarVencidos,
  combinarPedidos,
  definirAntesDeConfirmar,
  fechar,
  lerRascunho,
  pedidosDeCredito,
  preparar,
  salvarRascunho,
  RASCUNHO_VAZIO,
  type PedidoDeFechar,
  type SituacaoDeCredito,
} from './servico';
import { criarEsquema, criarVenda, semearLoja } from './teste/base';

let db: PreparoBanco;

beforeEach(async () => {
  db = prepararBanco();
  await criarEsquema();
  await semearLoja();
  sessaoOperador.definir({ email: 'op@x', senha: '', usuarioId: 2, empresaId: 1, nome: 'OPERADOR', nivelId: 1, terminal: false });
});
afterEach(() => {
  definirAntesDeConfirmar(null);
  filaUpload.parar();
  sessaoOperador.limpar();
  db.fim();
});

const pedido = (hibridoId: number, pagamentos: Pagamento[], extra: Partial<PedidoDeFechar> = {}): PedidoDeFechar => ({
  hibridoId,
  pagamentos,
  ajustes: { desconto: '0', acrescimo: '0', frete: '0' },
  receberNaEntrega: false,
  observacao: '',
  trocoContraVale: false,
  presente: false,
  liberacoes: [],
  ...extra,
});

const contar = async (tabela: string) => (await bancoLocal.select<{ n: number }>(`SELECT count(*) AS n FROM "${tabela}"`))[0].n;
const fila = () => bancoLocal.select<{ id: number; tipo: string; referencia: number; json: string; usuario_id: number }>('SELECT * FROM sincronizacao ORDER BY id');

describe('finishing a cash sale with change', () => {
  test('the sale leaves the terminal and one outbox row holds the whole document', async () => {
    const id = await criarVenda(['60.00', '40.00']);
    const r = await fechar(pedido(id, [{ tipo: 'dinheiro', valor: '150.00' }]), { agora: new Date(2026, 1, 10, 14, 30) });
    expect(await contar('vendas')).toBe(0);
    expect(await contar('venda_itens')).toBe(0);
    const linhas = await fila();
    expect(linhas.map((l) => [l.tipo, l.referencia, l.usuario_id])).toEqual([['venda', id, 2]]);
    const doc = JSON.parse(linhas[0].json);
    expect(doc.pdv_uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(doc).toMatchObject({ status: 'salva', total_nota: '100', total_entrada: '100', modelo: 3, serie_fiscal: { id: 7, documento: 42 }, data_saida: '2026-02-10' });
    expect(doc.itens.map((i: any) => typeof i.pdv_uuid)).toEqual(['string', 'string']);
    expect(doc.financeiroLiquidacao.map((l: any) => [l.tipo_liquidacao, l.valor])).toEqual([['efetivo', '150'], ['troco', '-50']]);
    expect(doc.financeiro.map((f: any) => [f.status, f.valor])).toEqual([['P', '100']]);
    // The register got its identity in the same group and the settlement points to it.
    const [caixa] = await bancoLocal.select<{ pdv_uuid: string }>('SELECT pdv_uuid FROM financeiro_caixa');
    expect(doc.caixa_pdv_uuid).toBe(caixa.pdv_uuid);
    expect(doc.financeiroBaixa[0].caixa_pdv_uuid).toBe(caixa.pdv_uuid);
    expect(r.registro.troco).toBe('50');
  });

  test('adjustments are shared over the lines and travel on the items', async () => {
    const id = await criarVenda(['30.00', '30.00', '40.00']);
    const r = await fechar(pedido(id, [{ tipo: 'dinheiro', valor: '95.01' }], { ajustes: { desconto: '10.01', acrescimo: '0', frete: '5.02' } }));
    const itens = r.documentoUpload.itens as any[];
    expect(itens.map((i) => [i.sub_desconto, i.vl_produtos, i.sub_frete, i.dados.descontoRodape])).toEqual([
      ['3', '27', '1.5', '3'],
      ['3', '27', '1.5', '3'],
      ['4.01', '35.99', '2.02', '4.01'],
    ]);
    expect(r.documentoUpload).toMatchObject({ total_produtos: '100', total_desconto: '10.01', total_frete: '5.02', total_nota: '95.01' });
  });

  test('lines changed after the panel loaded are worked out again from what the group reads', async () => {
    const id = await criarVenda(['30.00', '30.00', '40.00']);
    const prep = await preparar(id);
    await bancoLocal.execute(`UPDATE venda_itens SET dados = json_set(coalesce(dados, '{}'), '$.marca', 'depois') WHERE sequencia = 2`);
    const r = await fechar(pedido(id, [{ tipo: 'dinheiro', valor: '95.01' }], { ajustes: { desconto: '10.01', acrescimo: '0', frete: '5.02' } }), { preparo: prep });
    const itens = r.documentoUpload.itens as any[];
    expect(itens.map((i) => [i.dados.marca ?? null, i.dados.descontoRodape, i.sub_desconto])).toEqual([
      [null, '3', '3'],
      ['depois', '3', '3'],
      [null, '4.01', '4.01'],
    ]);
  });
});

describe('all or nothing', () => {
  test('a statement failing inside the group leaves the open sale, its lines and no outbox row', async () => {
    const id = await criarVenda(['60.00', '40.00']);
    await salvarRascunho(id, { ...RASCUNHO_VAZIO, pagamentos: [{ tipo: 'dinheiro', valor: '150.00' }] });
    // A trigger in the test database refuses the outbox insert.
    await bancoLocal.execute(`CREATE TRIGGER recusa BEFORE INSERT ON sincronizacao BEGIN SELECT RAISE(ABORT, 'disco cheio'); END`);
    await expect(fechar(pedido(id, [{ tipo: 'dinheiro', valor: '150.00' }], { ajustes: { desconto: '5', acrescimo: '0', frete: '0' } }))).rejects.toThrow('disco cheio');
    const [venda] = await bancoLocal.select<any>('SELECT status, pdv_uuid, dados FROM vendas');
    expect(venda.status).toBe('andamento');
    expect(venda.pdv_uuid).toBeNull();
    expect(JSON.parse(venda.dados).fechamento.pagamentos).toHaveLength(1);
    expect((await bancoLocal.select<any>('SELECT sub_desconto, vl_produtos FROM venda_itens ORDER BY sequencia'))).toEqual([
      { sub_desconto: '0', vl_produtos: '60.00' },
      { sub_desconto: '0', vl_produtos: '40.00' },
    ]);
    expect(await contar('sincronizacao')).toBe(0);
    expect((await bancoLocal.select<any>('SELECT pdv_uuid FROM financeiro_caixa'))[0].pdv_uuid).toBeNull();

    // The same sale finishes once the fault is gone.
    await bancoLocal.execute('DROP TRIGGER recusa');
    await fechar(pedido(id, [{ tipo: 'dinheiro', valor: '150.00' }]));
    expect(await contar('vendas')).toBe(0);
    expect(await contar('sincronizacao')).toBe(1);
  });

  test('a failure after the last statement, just before commit, also undoes everything', async () => {
    const id = await criarVenda(['10.00']);
    definirAntesDeConfirmar(async () => {
      throw new Error('queda de energia');
    });
    await expect(fechar(pedido(id, [{ tipo: 'dinheiro', valor: '10' }]))).rejects.toThrow('queda de energia');
    expect([await contar('vendas'), await contar('venda_itens'), await contar('sincronizacao')]).toEqual([1, 1, 0]);
  });

  test('a validation failure writes nothing', async () => {
    const id = await criarVenda(['100.00']);
    await expect(fechar(pedido(id, [{ tipo: 'cartao', valor: '110', modalidade: 'credito', bandeiraId: 1, bandeira: 'VISA', parcelas: 1 }]))).rejects.toThrow(
      'O troco passa do valor pago em dinheiro',
    );
    expect([await contar('vendas'), await contar('sincronizacao')]).toEqual([1, 0]);
  });
});

describe('other modes and kinds', () => {
  test('split over PIX, cheque and crediário for a customer within the limit', async () => {
    const id = await criarVenda(['200.00', '100.00'], { cliente: 25 });
    const cheque = { banco: '341', agencia: '1', agencia_digito: '', conta: '2', conta_digito: '', emitente: 'MARIA', cpf_cnpj: '12345678909', numero: '77', vencimento: '2099-01-01' };
    const r = await fechar(
      pedido(id, [
        { tipo: 'pix', valor: '50', pixId: 2, conta: 'PIX SICOOB' },
        { tipo: 'cheque', valor: '100', cheque },
        {
          tipo: 'crediario',
          valor: '150',
          prazoId: 2,
          condicao: 'CREDIARIO 30/60/90',
          meioPagamentoId: 51,
          entradaMinima: '0',
          parcelas: [1, 2, 3].map((n) => ({ parcela: n, vencimento: `2099-0${n}-01`, valor: '50' })),
        },
      ]),
    );
    expect(r.documentoUpload).toMatchObject({ cliente_id: 25, prazo_id: 2, total_entrada: '150' });
    expect('meio_pagamento_id' in r.documentoUpload).toBe(false);
    expect((r.documentoUpload.desdobramento as any[]).length).toBe(3);
    expect((r.documentoUpload.pagamento as any[]).map((p) => p.tipo_liquidacao)).toEqual(['pix', 'cheque', 'crediario']);
  });

  test('a term no longer offered stops the closing', async () => {
    const id = await criarVenda(['30.00'], { cliente: 25 });
    const p = pedido(id, [{ tipo: 'crediario', valor: '30', prazoId: 99, condicao: 'X', meioPagamentoId: 51, entradaMinima: '0', parcelas: [{ parcela: 1, vencimento: '2099-01-01', valor: '30' }] }]);
    await expect(fechar(p)).rejects.toThrow('O prazo do crediário não está mais disponível — escolha outro.');
  });

  test('a quote records nothing received', async () => {
    const id = await criarVenda(['80.00'], { cliente: 25, serie: 8, documento: 1 });
    const prep = await preparar(id);
    expect(prep.modo).toBe('orcamento');
    await expect(fechar(pedido(id, [], { validadeOrcamento: '2000-01-01' }))).rejects.toThrow('A validade do orçamento não pode ser anterior a hoje.');
    const r = await fechar(pedido(id, [{ tipo: 'intencao', valor: '80', forma: 'pix', parcelas: 1 }], { validadeOrcamento: '2099-12-31' }));
    expect(r.documentoUpload).toMatchObject({
      total_entrada: '0',
      orcamento_validade: '2099-12-31',
      dados: { orcamento: { acordado: [{ tipo: 'pix', valor: 80 }] } },
      financeiro: [],
      financeiroBaixa: [],
      financeiroLiquidacao: [],
      pagamento: [],
      caixaBalcao: null,
    });
  });

  test('without an open register the counter records an intention', async () => {
    await bancoLocal.execute(`UPDATE financeiro_caixa SET status = 'F'`);
    const id = await criarVenda(['100.00']);
    expect((await preparar(id)).modo).toBe('intencao');
    const r = await fechar(pedido(id, [{ tipo: 'intencao', valor: '100', forma: 'credito', parcelas: 2 }]));
    expect(r.documentoUpload).toMatchObject({ caixa_pdv_uuid: null, financeiro: [], caixaBalcao: { valor: '100', dados: { acordado: [{ tipo: 'credito', valor: 100, vezes: 2 }] } } });
  });
});

describe('credit situation and its releases', () => {
  const sit = (o: Partial<SituacaoDeCredito>): SituacaoDeCredito => ({
    status: 'liberado',
    limite: '1000',
    disponivel: '300',
    vencido: '0',
    titulosVencidos: 0,
    diasVencido: 0,
    motivo: null,
    decisaoManual: null,
    origem: 'servidor',
    ...o,
  });
  test.each<[string, Partial<SituacaoDeCredito>, number | null, string]>([
    ['no overdue amount', {}, 5, 'liberado'],
    ['overdue for fewer days than the setting', { vencido: '50', diasVencido: 4 }, 5, 'liberado'],
    ['overdue for the setting\'s days', { vencido: '50', diasVencido: 5 }, 5, 'bloqueado'],
    ['any overdue days when the setting is empty', { vencido: '0.01', diasVencido: 0 }, null, 'bloqueado'],
    ['a manual release stays released', { status: 'liberado_manual', vencido: '50', diasVencido: 90 }, 5, 'liberado_manual'],
    ['a status that does not allow credit is kept', { status: 'em_analise', vencido: '50', diasVencido: 90 }, 5, 'em_analise'],
  ])('%s', (_, o, apos, status) => expect(aplicarVencidos(sit(o), apos).status).toBe(status));

  test('blocked for overdue titles and above the limit: one combined request', () => {
    const s = aplicarVencidos(sit({ vencido: '80', titulosVencidos: 2, diasVencido: 12 }), 5);
    const pedido = combinarPedidos(pedidosDeCredito(s, 'MARIA', '450', { moedaId: 1, simbolo: 'R$', casasTotal: 2, casasUnitario: 2, casasQuantidade: 2 }));
    expect(pedido).toMatchObject({
      tipo: 'varios',
      pedidos: [
        { tipo: 'crediarioBloqueado', porVencido: true, cliente: 'MARIA', situacao: 'bloqueado', disponivel: 'R$ 300,00', utilizado: 'R$ 700,00', diasVencido: 12 },
        { tipo: 'limiteCredito', valor: 'R$ 450,00', disponivel: 'R$ 300,00', excede: 'R$ 150,00', descricao: 'Crediário acima do limite — R$ 450,00 (disponível R$ 300,00)' },
      ],
    });
    expect(combinarPedidos(pedidosDeCredito(sit({}), 'MARIA', '300', { moedaId: 1, simbolo: 'R$', casasTotal: 2, casasUnitario: 2, casasQuantidade: 2 }))).toBeNull();
  });
});

describe('draft', () => {
  test('restored only with a payment list and adjustments; unreadable data reads empty', async () => {
    const id = await criarVenda(['10.00']);
    expect(await lerRascunho(id)).toBeNull();
    const r = { ...RASCUNHO_VAZIO, pagamentos: [{ tipo: 'pix', valor: '10', pixId: 2, conta: 'PIX' } as Pagamento], observacao: 'obs', presente: true };
    await salvarRascunho(id, r);
    expect(await lerRascunho(id)).toEqual(r);
    await bancoLocal.execute(`UPDATE vendas SET dados = '{"fechamento": {"pagamentos": []}}'`);
    expect(await lerRascunho(id)).toBeNull();
    await bancoLocal.execute(`UPDATE vendas SET dados = 'não é json'`);
    expect(await lerRascunho(id)).toBeNull();
  });
});

describe('upload', () => {
  let erp: Gravador;
  afterEach(async () => erp?.fechar());

  test('retries carry the same pdv_uuid values and the row goes after the first acceptance', async () => {
    let n = 0;
    erp = await servidorGravador(() => (++n <= 2 ? { status: 503, json: { error: 'fora do ar' } } : { status: 201, json: { ok: true } }));
    configurarDados({ http: clienteNode(erp.base, async () => 'HMAC teste') });
    const id = await criarVenda(['60.00', '40.00']);
    await fechar(pedido(id, [{ tipo: 'dinheiro', valor: '100' }]));
    for (let i = 0; i < 5; i++) {
      filaUpload.despachar();
      await esperar(() => !lojaFila.obter().rodando);
      await new Promise((r) => setTimeout(r, 20));
    }
    await esperar(async () => (await contar('sincronizacao')) === 0);
    const corpos = erp.pedidos.filter((p) => p.caminho === '/general/pdv/TOK/upload/v2').map((p) => p.json());
    expect(corpos.length).toBe(3);
    const ids = (c: any) => [c.venda.pdv_uuid, ...c.venda.itens.map((i: any) => i.pdv_uuid), ...c.venda.financeiroLiquidacao.map((l: any) => l.pdv_uuid)];
    expect(new Set(corpos.map((c) => JSON.stringify(ids(c)))).size).toBe(1);
    expect(new Set(corpos.map((c) => JSON.stringify(c))).size).toBe(1);
  });
});

async function esperar(cond: () => boolean | Promise<boolean>, ms = 5000): Promise<void> {
  const fim = Date.now() + ms;
  while (!(await cond())) {
    if (Date.now() > fim) throw new Error('condição não chegou a tempo');
    await new Promise((r) => setTimeout(r, 10));
  }
}
