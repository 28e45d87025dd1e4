// The local TEF records through a real SQLite file: queued with their sale inside the
// closing group (or not at all when it rolls back), a later confirmation uploaded alone,
// and a table without a usable key leaving sales closable.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { bancoLocal, filaUpload } from '../../data';
import { preparar as prepararBanco, type Preparo as PreparoBanco } from '../../data/teste/preparo';
import { sessaoOperador } from '../../shell/sessao';
import { montarTransacao } from '../../domain/tefTransacao';
import type { Pagamento } from '../../domain/pagamentos';
import { definirAntesDeConfirmar, fechar, type PedidoDeFechar } from '../fechamento/servico';
import { criarEsquema, criarVenda, semearLoja } from '../fechamento/teste/base';
import { esquecerEstrutura, lancamentosTef } from './lancamentos';

let db: PreparoBanco;
beforeEach(async () => {
  db = prepararBanco();
  esquecerEstrutura();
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

const tx = montarTransacao(
  { servico: 'executar', retorno: '0', sequencial: '9', transacao_resposta: '0', transacao_valor: '100.00', transacao_tipo_cartao: 'Debito', transacao_nsu: '555', transacao_comprovante_1via: 'VIA' },
  { modalidade: 'debito', parcelas: 1, financiador: 'loja' },
);

const pedido = (hibridoId: number, pagamentos: Pagamento[]): PedidoDeFechar => ({
  hibridoId,
  pagamentos,
  ajustes: { desconto: '0', acrescimo: '0', frete: '0' },
  receberNaEntrega: false,
  observacao: '',
  trocoContraVale: false,
  presente: false,
  liberacoes: [],
});

async function vendaComTef(): Promise<{ venda: number; id: number; entrada: Pagamento }> {
  const venda = await criarVenda(['100.00']);
  const id = (await lancamentosTef.iniciar({ pdvUuid: 'pedido-1', origem: 'venda', origemId: venda, clienteId: 1, tefId: 1, pdvId: 3 }))!;
  await lancamentosTef.aprovada(id, tx);
  // a denied attempt before it, and one that never got an answer
  const negada = (await lancamentosTef.iniciar({ pdvUuid: 'pedido-0', origem: 'venda', origemId: venda, clienteId: 1, tefId: 1, pdvId: 3 }))!;
  await lancamentosTef.atualizar(negada, 'negada', { ...tx, aprovada: false });
  const perdida = (await lancamentosTef.iniciar({ pdvUuid: 'pedido-x', origem: 'venda', origemId: venda, clienteId: 1, tefId: 1, pdvId: 3 }))!;
  await lancamentosTef.atualizar(perdida, 'erro');
  return { venda, id, entrada: { tipo: 'tef', valor: '100.00', pedido: 'pedido-1', transacao: tx as unknown as Record<string, unknown>, tetoDesconto: null } };
}

const linhas = (sql: string) => bancoLocal.select<Record<string, unknown>>(sql);

describe('TEF records and the closing', () => {
  test('closing queues the sale and one "tef" document; the approved record waits as "gravada"', async () => {
    const { venda, entrada } = await vendaComTef();
    await fechar(pedido(venda, [entrada]));
    const fila = await linhas('SELECT tipo, referencia, json FROM sincronizacao ORDER BY id');
    expect(fila.map((f) => f.tipo)).toEqual(['venda', 'tef']);
    const doc = JSON.parse(String(fila[1].json));
    const vendaDoc = JSON.parse(String(fila[0].json));
    expect(doc.tefLancamento.map((l: { pdv_uuid: string; status: string }) => [l.pdv_uuid, l.status])).toEqual([
      ['pedido-1', 'aprovada'],
      ['pedido-0', 'negada'],
    ]);
    expect(doc.tefLancamento[0]).toMatchObject({ venda_pdv_uuid: vendaDoc.pdv_uuid, nsu: '555', documento: '42', transacao: { fornecedor: 'destaxa', identificador: 9, transacao_nsu: '555' } });
    expect(doc.tefEvento.map((e: { evento: string; lancamento_pdv_uuid: string }) => [e.evento, e.lancamento_pdv_uuid])).toEqual([['autorizacao', 'pedido-1']]);
    expect(await linhas('SELECT pdv_uuid, status FROM tef_lancamento ORDER BY id')).toEqual([
      { pdv_uuid: 'pedido-1', status: 'gravada' },
      { pdv_uuid: 'pedido-x', status: 'erro' },
    ]);
    expect(await linhas('SELECT count(*) AS n FROM tef_eventos')).toEqual([{ n: 0 }]);

    // the confirmation after the sale goes up alone and the record is gone
    await lancamentosTef.confirmado((await lancamentosTef.porPedido('pedido-1'))!, { nsu: '555' });
    const ultima = (await linhas('SELECT tipo, json FROM sincronizacao ORDER BY id')).at(-1)!;
    expect(ultima.tipo).toBe('tef');
    expect(JSON.parse(String(ultima.json))).toMatchObject({ tefLancamento: [], tefEvento: [{ lancamento_pdv_uuid: 'pedido-1', evento: 'confirmacao', dados: { nsu: '555' } }] });
    expect(await lancamentosTef.porPedido('pedido-1')).toBeNull();
  });

  test('a closing that rolls back leaves the records and their events as they were', async () => {
    const { venda, entrada } = await vendaComTef();
    definirAntesDeConfirmar(async () => {
      throw new Error('queda de energia');
    });
    await expect(fechar(pedido(venda, [entrada]))).rejects.toThrow('queda de energia');
    expect((await linhas('SELECT status FROM tef_lancamento ORDER BY id')).map((l) => l.status)).toEqual(['aprovada', 'negada', 'erro']);
    expect(await linhas('SELECT evento FROM tef_eventos')).toEqual([{ evento: 'autorizacao' }]);
    expect(await linhas('SELECT count(*) AS n FROM sincronizacao')).toEqual([{ n: 0 }]);
  });

  test('a confirmation before the sale closed stays local until the sale queues it', async () => {
    const { id } = await vendaComTef();
    await lancamentosTef.confirmado((await lancamentosTef.porPedido('pedido-1'))!, {});
    expect(await linhas(`SELECT status FROM tef_lancamento WHERE id = ${id}`)).toEqual([{ status: 'confirmada' }]);
    expect((await linhas('SELECT evento FROM tef_eventos ORDER BY id')).map((e) => e.evento)).toEqual(['autorizacao', 'confirmacao']);
    expect(await linhas('SELECT count(*) AS n FROM sincronizacao')).toEqual([{ n: 0 }]);
  });

  test('a record table without a one-column INTEGER key: nothing recorded, the sale still closes', async () => {
    await bancoLocal.execute('DROP TABLE tef_lancamento');
    await bancoLocal.execute('CREATE TABLE tef_lancamento (pdv_uuid TEXT, status TEXT, PRIMARY KEY (pdv_uuid, status))');
    esquecerEstrutura();
    const venda = await criarVenda(['100.00']);
    expect(await lancamentosTef.iniciar({ pdvUuid: 'p', origem: 'venda', origemId: venda, clienteId: null, tefId: null, pdvId: 3 })).toBeNull();
    await fechar(pedido(venda, [{ tipo: 'tef', valor: '100.00', pedido: 'p', transacao: tx as unknown as Record<string, unknown>, tetoDesconto: null }]));
    expect((await linhas('SELECT tipo FROM sincronizacao')).map((f) => f.tipo)).toEqual(['venda']);
  });
});
