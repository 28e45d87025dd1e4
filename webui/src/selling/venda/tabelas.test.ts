// Price table changes of the sale and of one line, against a real SQLite file.
import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { ATACADO, EMPRESA, GTIN_ARROZ, inserir, LOJA, VAREJO } from '../produtos/__testes__/fixtura';
import { lojaVendas, vendasAbertas } from './estado';
import { esquecerColunas } from './repositorio';
import { vendaService, type VendaAberta } from './servico';
import { recarregarTerminal } from './terminal';
import { limparEstadoDaVenda, produto, semearTerminal } from './__testes__/apoio';

const PROMO = 9;
let p: Preparo;
let db: Database.Database;

function semear(trocaTabela: number) {
  db = semearTerminal(p.motor.arquivo, { coid_saida_id: 1, update_table_sell: trocaTabela });
  inserir(db, 'tabela_preco', { id: PROMO, empresa_id: EMPRESA, descricao: 'PROMO', ativo: 1 });
  inserir(db, 'pdv_tabelas_preco', { id: 1, pdv_id: 7, tabela_id: ATACADO, permissao: 1 });
  inserir(db, 'pdv_tabelas_preco', { id: 2, pdv_id: 7, tabela_id: PROMO, permissao: 0 });
  // A product priced at both tables with no campaign on either.
  inserir(db, 'produtos', { id: 200, descricao: 'FEIJAO PRETO 1KG', ativo: 1, permitido_venda: 1, tipo_produto: 'P', unidade_id: 1, marca_id: 1, grupo_id: 1 });
  inserir(db, 'produtos_empresa', { id: 200, produto_id: 200, empresa_id: EMPRESA, ativo: 1 });
  inserir(db, 'produtos_preco_venda', { id: 200, produtos_empresa_id: 200, produto_id: 200, tabela_id: VAREJO, valor: '10', permitir_desconto: 1, ativo: 1 });
  inserir(db, 'produtos_preco_venda', { id: 201, produtos_empresa_id: 200, produto_id: 200, tabela_id: ATACADO, valor: '8', permitir_desconto: 1, ativo: 1 });
  inserir(db, 'produtos_estoque', { id: 200, produto_id: 200, armazenamento_id: LOJA, saldo_gerencial: '50', saldo_contabil: '50' });
  inserir(db, 'serie_fiscal', { id: 1, pdv_id: 7, modelo_documento_id: 3, ultimo_documento: 0, ativo: 1 });
}

beforeEach(() => {
  p = preparar();
  limparEstadoDaVenda();
});

afterEach(() => {
  db?.close();
  p.fim();
});

const linhasNoBanco = () =>
  db.prepare('SELECT sequencia, produto_id, tabela_id, valor_unitario, valor_final, sub_desconto, vl_produtos FROM venda_itens ORDER BY sequencia').all();
const cabecalhoNoBanco = () => db.prepare('SELECT tabela_id, tabela_preco_id FROM vendas').get();

async function vendaCom(...codigos: string[]): Promise<VendaAberta> {
  const v = (await vendasAbertas.nova({}))!;
  for (const c of codigos) await vendasAbertas.mudarLinhas(v.numero, async (x) => vendaService.registrar(x, await produto(c)));
  return vendasAbertas.ativa()!;
}

describe('price table of the sale', () => {
  it('refusals leave the sale and its rows as they were', async () => {
    semear(1);
    const v = await vendaCom(GTIN_ARROZ, '123');
    const banco = linhasNoBanco();
    const casos: Array<[(x: VendaAberta) => Promise<unknown>, string]> = [
      [(x) => vendaService.trocarTabela(x, PROMO), 'Tabela de preço não liberada para este terminal.'],
      [(x) => vendaService.trocarTabela(x, 77), 'Tabela de preço não liberada para este terminal.'],
      [(x) => vendaService.trocarTabela(x, ATACADO), 'A tabela não foi trocada — sem preço na tabela ATACADO: CAMISA AZUL LISA.'],
      [(x) => vendaService.trocarTabelaDoItem(x, 2, ATACADO), 'A tabela não foi trocada — sem preço na tabela ATACADO: CAMISA AZUL LISA.'],
      [(x) => vendaService.trocarTabelaDoItem(x, 5, ATACADO), 'Item 5 não está na venda.'],
    ];
    for (const [f, msg] of casos) await expect(vendasAbertas.mudarLinhas(v.numero, f as never)).rejects.toThrow(msg);
    expect(linhasNoBanco()).toEqual(banco);
    expect(cabecalhoNoBanco()).toEqual({ tabela_id: VAREJO, tabela_preco_id: VAREJO });
  });

  it('a terminal without the flag refuses the change but still lists the prices', async () => {
    semear(0);
    const v = await vendaCom(GTIN_ARROZ);
    await expect(vendaService.trocarTabela(v, ATACADO)).rejects.toThrow('Este terminal não permite trocar a tabela de preço da venda.');
    await expect(vendaService.trocarTabelaDoItem(v, 1, ATACADO)).rejects.toThrow('Este terminal não permite trocar a tabela de preço da venda.');
    expect((await vendaService.precosDoItemNasTabelas(v, 1)).map((t) => [t.descricao, t.valor, t.atual])).toEqual([
      ['VAREJO', '25.9', true],
      ['ATACADO', '23.5', false],
    ]);
  });

  it('kit and by-value label lines keep their table', async () => {
    semear(1);
    const v = await vendaCom(GTIN_ARROZ);
    const casos: Array<[Partial<VendaAberta['itens'][number]>, string]> = [
      [{ hash_kit: 'k1' }, 'Item de kit usa o preço do cadastro do kit — a tabela dele não se troca sozinha.'],
      [{ dados: { etiquetaDeValor: '12.50' } }, 'Item de etiqueta de balança por valor: o total está impresso no produto — a tabela dele não se troca.'],
    ];
    for (const [mudanca, msg] of casos) {
      const x = { ...v, itens: v.itens.map((l) => ({ ...l, ...mudanca })) };
      await expect(vendaService.simularTabelaDoItem(x, 1, ATACADO)).rejects.toThrow(msg);
    }
  });

  it('reprices every line at the new table, keeps manual prices against it, survives a restart', async () => {
    semear(1);
    const v = await vendaCom('200', '200', GTIN_ARROZ);
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.alterarPreco(x, 2, '7'));
    const s = await vendaService.simularTrocaDeTabela(vendasAbertas.ativa()!, ATACADO);
    expect(s.alteradas).toEqual([1, 2, 3]);
    // 1.00 off 16.00 of the wholesale lines that take manual prices
    expect(s.pedidos.map((x) => [x.tipo, x.tabelaId, x.percentual])).toEqual([['desconto', ATACADO, '6.25']]);
    const r = await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.trocarTabela(x, ATACADO));
    expect(r.cancelado).toBeFalsy();
    // line 2 keeps 7 as a discount on 8; the rice leaves the retail campaign for the wholesale one
    expect(linhasNoBanco()).toEqual([
      { sequencia: 1, produto_id: 200, tabela_id: ATACADO, valor_unitario: '8', valor_final: '8', sub_desconto: '0', vl_produtos: '8' },
      { sequencia: 2, produto_id: 200, tabela_id: ATACADO, valor_unitario: '8', valor_final: '7', sub_desconto: '1', vl_produtos: '7' },
      { sequencia: 3, produto_id: 1, tabela_id: ATACADO, valor_unitario: '23.5', valor_final: '16.45', sub_desconto: '7.05', vl_produtos: '16.45' },
    ]);
    expect(cabecalhoNoBanco()).toEqual({ tabela_id: ATACADO, tabela_preco_id: ATACADO });
    const antes = lojaVendas.obter().abas[0];
    vendasAbertas.esquecer();
    recarregarTerminal();
    esquecerColunas();
    await vendasAbertas.carregar();
    const depois = lojaVendas.obter().abas[0];
    expect(depois.cabecalho.tabela_id).toBe(ATACADO);
    const vista = (x: VendaAberta) => x.itens.map((l) => [l.tabela_id, l.total, l.dados.descontoAplicado?.origem ?? null]);
    expect(vista(depois)).toEqual(vista(antes));
  });

  it('dropping the manual prices instead asks no release', async () => {
    semear(1);
    const v = await vendaCom('200');
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.alterarPreco(x, 1, '7'));
    const s = await vendaService.simularTrocaDeTabela(vendasAbertas.ativa()!, ATACADO, { removerDescontos: true });
    expect(s.pedidos).toEqual([]);
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.trocarTabela(x, ATACADO, { removerDescontos: true }));
    expect(vendasAbertas.ativa()!.itens.map((l) => [l.valor_final, l.dados.descontoAplicado ?? null])).toEqual([['8', null]]);
  });

  it('one line moves to its own table; the sale change takes it along only when asked', async () => {
    semear(1);
    const v = await vendaCom('200', '200');
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.trocarTabelaDoItem(x, 2, ATACADO));
    expect(linhasNoBanco().map((l) => [(l as { tabela_id: number }).tabela_id, (l as { valor_final: string }).valor_final])).toEqual([
      [VAREJO, '10'],
      [ATACADO, '8'],
    ]);
    expect(cabecalhoNoBanco()).toEqual({ tabela_id: VAREJO, tabela_preco_id: VAREJO });
    const s = await vendaService.simularTrocaDeTabela(vendasAbertas.ativa()!, VAREJO);
    expect([s.temTabelaPropria, s.alteradas]).toEqual([true, [1]]);
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.trocarTabela(x, VAREJO, { tabelaPropria: true }));
    expect(linhasNoBanco().map((l) => (l as { tabela_id: number }).tabela_id)).toEqual([VAREJO, VAREJO]);
  });
});
