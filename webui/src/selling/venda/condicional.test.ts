// Conditional pieces brought into an open sale, against a real SQLite file wired the
// way the page wires the data layer.
import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { GTIN_ARROZ, inserir } from '../produtos/__testes__/fixtura';
import { condicionalNaVenda, precoDaCondicional, type PecaDaCondicional } from './condicional';
import { lojaVendas, vendasAbertas } from './estado';
import { vendaService } from './servico';
import { recarregarTerminal } from './terminal';
import { limparEstadoDaVenda, produto, semearTerminal } from './__testes__/apoio';

let p: Preparo;
let db: Database.Database;

beforeEach(() => {
  p = preparar();
  limparEstadoDaVenda();
  db = semearTerminal(p.motor.arquivo);
  inserir(db, 'serie_fiscal', { id: 1, pdv_id: 7, modelo_documento_id: 3, ultimo_documento: 0, ativo: 1 });
  inserir(db, 'pessoas', { id: 50, nome: 'MARIA SOUZA', ativo: 1 });
  inserir(db, 'pessoas', { id: 51, nome: 'PEDRO LIMA', ativo: 1 });
  inserir(db, 'pessoas', { id: 60, nome: 'JOANA VENDEDORA', ativo: 1 });
  inserir(db, 'pessoas', { id: 61, nome: 'RUI VENDEDOR', ativo: 1 });
  inserir(db, 'canais_vendas', { id: 6, descricao: 'CONDICIONAL', ativo: 1 });
});

afterEach(() => {
  db.close();
  p.fim();
});

/** A piece of product 123 (CAMISA AZUL LISA) agreed at 89.90 with 10.00 off per unit. */
const camisa = (extra: Partial<PecaDaCondicional['item']> = {}, condicional: Partial<PecaDaCondicional['condicional']> = {}): PecaDaCondicional => ({
  condicional: { id: 900, tipo_operacao: 1, cliente_id: 50, vendedor_id: 60, ...condicional },
  item: { id: 901, produto_id: 123, grade_id: null, descricao: 'CAMISA AZUL LISA', quantidade: '3', valor_unitario: '99.90', valor_final: '89.90', desconto_unitario: '10.00', ...extra },
});

const linhas = () =>
  db
    .prepare('SELECT sequencia, produto_id, quantidade, valor_unitario, valor_final, sub_desconto, vl_produtos, promocional, condicional_id, condicional_item_id, dados FROM venda_itens ORDER BY sequencia')
    .all() as Array<Record<string, unknown>>;
const cabecalho = () => db.prepare('SELECT cliente_id, vendedor_id, canal_venda_id, modalidade_id, imp_condicional, cliente_endereco_id FROM vendas').get();

describe('conditional price', () => {
  it.each([
    ['final plus the unit discount; discount per quantity', { valor_unitario: '99.9', valor_final: '89.9', desconto_unitario: '10' }, '2', ['99.9', '89.9', '20', '179.8', true]],
    ['no final price: the unit price is the final one', { valor_unitario: '50', valor_final: null, desconto_unitario: null }, '3', ['50', '50', '0', '150', false]],
    ['7 places on prices, the discount rounded to cents half up', { valor_unitario: null, valor_final: '10.12345678', desconto_unitario: '0.005' }, '3', ['10.1284568', '10.1234568', '0.02', '30.37', true]],
    ['a discount under half a cent rounds to none', { valor_unitario: '2', valor_final: '1.998', desconto_unitario: '0.002' }, '1', ['2', '1.998', '0', '2', false]],
    ['fractional quantity', { valor_unitario: '12', valor_final: '10', desconto_unitario: '2' }, '0.375', ['12', '10', '0.75', '3.75', true]],
  ])('%s', (_n, item, q, [valor_unitario, valor_final, sub_desconto, total, promocional]) => {
    expect(precoDaCondicional(item, q)).toEqual({ valor_unitario, valor_final, sub_desconto, total, promocional });
  });
});

describe('conditional pieces in a sale', () => {
  it('enter at the agreed price, add to their own line, stop at the pending quantity and mark the sale', async () => {
    const v = (await vendasAbertas.nova({}))!;
    const arroz = await produto(GTIN_ARROZ);
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, arroz));
    const arrozAntes = linhas()[0];

    const r = await condicionalNaVenda.registrarNaAba(v.numero, camisa());
    expect(r.sequencia).toBe(2);
    expect(linhas()[1]).toMatchObject({
      sequencia: 2,
      produto_id: 123,
      quantidade: '1',
      valor_unitario: '99.9',
      valor_final: '89.9',
      sub_desconto: '10',
      vl_produtos: '89.9',
      promocional: 1,
      condicional_id: 900,
      condicional_item_id: 901,
    });
    expect(JSON.parse(linhas()[1].dados as string)).toEqual({ condicional: { id: 900, itemId: 901, pendente: '3', valorCombinado: '89.9' } });
    expect(cabecalho()).toMatchObject({ cliente_id: 50, vendedor_id: 60, canal_venda_id: 6, modalidade_id: 3, imp_condicional: 1 });
    // the tab shows the new header as well as the line
    const aba = vendasAbertas.ativa()!;
    expect([aba.rotulo, aba.cliente?.nome, aba.vendedorNome, aba.canalNome, aba.itens.length]).toEqual(['00000001::DAV MARIA', 'MARIA SOUZA', 'JOANA VENDEDORA', 'CONDICIONAL', 2]);

    // the same item again: its line grows, keeping the conditional price
    await condicionalNaVenda.registrarNaAba(v.numero, camisa(), '2');
    expect(linhas().map((l) => [l.sequencia, l.quantidade, l.valor_final, l.sub_desconto, l.vl_produtos])).toEqual([
      [1, arrozAntes.quantidade, arrozAntes.valor_final, arrozAntes.sub_desconto, arrozAntes.vl_produtos],
      [2, '3', '89.9', '30', '269.7'],
    ]);

    // beyond the pending quantity nothing changes, in the database or on screen
    const antes = JSON.stringify(lojaVendas.obter().abas);
    await expect(condicionalNaVenda.registrarNaAba(v.numero, camisa())).rejects.toThrow('CAMISA AZUL LISA: só há 3 pendente(s) na condicional.');
    await expect(vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.alterarQuantidade(x, 2, '4'))).rejects.toThrow(
      'CAMISA AZUL LISA: só há 3 pendente(s) na condicional.',
    );
    expect(JSON.stringify(lojaVendas.obter().abas)).toBe(antes);
    expect(linhas()[1]).toMatchObject({ quantidade: '3', vl_produtos: '269.7' });

    // a quantity change keeps the agreed price
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.alterarQuantidade(x, 2, '1'));
    expect(linhas()[1]).toMatchObject({ quantidade: '1', valor_unitario: '99.9', valor_final: '89.9', sub_desconto: '10', vl_produtos: '89.9' });

    // the sale now refuses changes of customer, seller and channel
    const casos: Array<[Parameters<typeof vendasAbertas.mudarCabecalho>[1], string]> = [
      [(x) => vendaService.alterarCliente(x, 51), 'O cliente não pode ser alterado numa venda que veio de condicional/reserva.'],
      [(x) => vendaService.alterarCliente(x, null), 'O cliente não pode ser alterado numa venda que veio de condicional/reserva.'],
      [(x) => vendaService.alterarVendedor(x, 61), 'O vendedor não pode ser alterado numa venda com peças de condicional.'],
      [(x) => vendaService.alterarCanal(x, 1), 'O canal de venda não pode ser alterado numa venda com peças de condicional.'],
    ];
    for (const [f, msg] of casos) await expect(vendasAbertas.mudarCabecalho(v.numero, f)).rejects.toThrow(msg);
    expect(cabecalho()).toMatchObject({ cliente_id: 50, vendedor_id: 60, canal_venda_id: 6, modalidade_id: 3 });

    // reopened after a restart, the sale is the same
    const visivel = JSON.stringify(lojaVendas.obter().abas.map(({ cabecalho: c, rotulo, itens }) => ({ c, rotulo, itens: itens.map((l) => [l.quantidade, l.valor_final, l.dados]) })));
    vendasAbertas.esquecer();
    recarregarTerminal();
    await vendasAbertas.carregar();
    expect(JSON.stringify(lojaVendas.obter().abas.map(({ cabecalho: c, rotulo, itens }) => ({ c, rotulo, itens: itens.map((l) => [l.quantidade, l.valor_final, l.dados]) })))).toBe(visivel);
  });

  it('a reservation marks modality 4; the sale seller may be kept, and is locked once pieces are in', async () => {
    const v = (await vendasAbertas.nova({ vendedorId: 61 }))!;
    await condicionalNaVenda.registrarNaAba(v.numero, camisa({}, { tipo_operacao: 2 }), '1', { manterVendedor: true });
    expect(cabecalho()).toMatchObject({ cliente_id: 50, vendedor_id: 61, modalidade_id: 4, canal_venda_id: 6, imp_condicional: 1 });
    // another item of another conditional of the same customer, with another seller: the sale's seller stays
    const variacao = camisa({ id: 902, produto_id: 3, grade_id: 32, descricao: 'CAMISA GOLA AZUL', quantidade: '1', valor_unitario: '79.9', valor_final: '79.9', desconto_unitario: '0' }, { id: 910, vendedor_id: 60, tipo_operacao: 2 });
    await condicionalNaVenda.registrarNaAba(v.numero, variacao);
    expect(cabecalho()).toMatchObject({ vendedor_id: 61 });
    const [, segunda] = vendasAbertas.ativa()!.itens;
    expect([segunda.sequencia, segunda.grade, segunda.promocional, segunda.sub_desconto, segunda.condicional_item_id]).toEqual([2, 'P · AZUL', false, '0', 902]);
  });

  it('refuses a piece of another customer, bad quantities and quantities above the pending', async () => {
    const v = (await vendasAbertas.nova({}))!;
    await condicionalNaVenda.registrarNaAba(v.numero, camisa());
    const casos: Array<[PecaDaCondicional, string, string]> = [
      [camisa({ id: 905 }, { id: 950, cliente_id: 51 }), '1', 'O cliente não pode ser alterado numa venda que veio de condicional/reserva.'],
      [camisa({ id: 906 }), '1.5', 'UN não aceita fração — informe uma quantidade inteira.'],
      [camisa({ id: 906 }), '1.23456', 'A quantidade aceita no máximo 4 casas decimais.'],
      [camisa({ id: 906 }), '0', 'Quantidade inválida — o máximo por item é 999.999.'],
      [camisa({ id: 906, quantidade: '2' }), '3', 'CAMISA AZUL LISA: só há 2 pendente(s) na condicional.'],
      [camisa({ id: 906, quantidade: '0' }), '1', 'CAMISA AZUL LISA: só há 0 pendente(s) na condicional.'],
      [camisa(), '3', 'CAMISA AZUL LISA: só há 3 pendente(s) na condicional.'], // 1 already in the sale
    ];
    for (const [peca, q, msg] of casos) await expect(condicionalNaVenda.registrarNaAba(v.numero, peca, q)).rejects.toThrow(msg);
    expect(linhas().map((l) => [l.condicional_item_id, l.quantidade])).toEqual([[901, '1']]);
    expect(cabecalho()).toMatchObject({ cliente_id: 50 });
  });

  it('a piece whose product is not in the local catalogue enters with the conditional data', async () => {
    const v = (await vendasAbertas.nova({}))!;
    await condicionalNaVenda.registrarNaAba(
      v.numero,
      camisa({ id: 907, produto_id: 777, descricao: 'BLUSA BORDADA', grade_1: 'M', grade_2: 'ROSA', unidade_medida: 'PC', valor_final: '120', desconto_unitario: '0' }, { vendedor_id: null }),
    );
    const [l] = vendasAbertas.ativa()!.itens;
    expect([l.descricao, l.grade, l.unidade, l.valor_final, l.total]).toEqual(['BLUSA BORDADA', 'M · ROSA', 'PC', '120', '120']);
    expect(cabecalho()).toMatchObject({ vendedor_id: -1, cliente_id: 50 });
  });
});
