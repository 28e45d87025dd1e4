// The price lookup against a real SQLite file with the product fixture: the texts of
// each refusal, every table with its tier, the variations' stock and the cost.
import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { GTIN_CAMISA, GTIN_CAMISA_M, GTIN_INATIVO } from '../produtos/__testes__/fixtura';
import { limparEstadoDaVenda, semearTerminal } from '../venda/__testes__/apoio';
import { acharProduto, custoDoProduto, descreverProduto, textoDoHtml } from './consulta';

let p: Preparo;
let db: Database.Database;

beforeEach(() => {
  p = preparar();
  limparEstadoDaVenda();
  db = semearTerminal(p.motor.arquivo);
  db.prepare("UPDATE produtos_preco_venda SET acima_de = '6', valor_acima = '22.5' WHERE produto_id = 1 AND tabela_id = 1").run();
  db.prepare('DELETE FROM produtos_estoque WHERE produto_id = 123').run();
  db.prepare("UPDATE produtos SET codigo_anterior = '124' WHERE id = 123").run();
});
afterEach(() => {
  db?.close();
  p.fim();
});

const recusa = (codigo: string) => acharProduto(codigo).then(() => 'achou', (e: Error) => e.message);

describe('price lookup', () => {
  it.each([
    ['', 'Informe o código do produto.'],
    ['99999', 'Produto não encontrado.'],
    // the id of product 124 and the previous code of product 123
    ['124', 'O código casa com mais de um produto — consulte pela descrição (F3).'],
    [GTIN_INATIVO, '4 PRODUTO INATIVO está INATIVO no cadastro — não pode ser vendido.'],
  ])('code %j is refused with %j', async (codigo, texto) => {
    expect(await recusa(codigo)).toBe(texto);
  });

  it('refuses a terminal without stock location and a product without stock here', async () => {
    await expect(descreverProduto(123)).rejects.toThrow('Produto não encontrado no estoque desta loja.');
    db.prepare('UPDATE pdv SET produtos_armazenamento_id = NULL').run();
    limparEstadoDaVenda();
    expect(await recusa('1')).toBe('Este terminal não tem armazenamento configurado — ajuste o cadastro do PDV no ERP.');
  });

  it('shows every table with its quantity tier, the price of the terminal table and the cost', async () => {
    const d = await descreverProduto((await acharProduto('1')).produtoId);
    expect(d.tabelas).toEqual([
      { tabelaId: 1, tabela: 'VAREJO', valor: '25.9', acimaDe: '6', valorAcima: '22.5' },
      { tabelaId: 2, tabela: 'ATACADO', valor: '23.5', acimaDe: null, valorAcima: null },
    ]);
    expect([d.tabela, d.valor, d.saldo, d.variacoes]).toEqual(['VAREJO', '25.9', '10', []]);
    expect(await custoDoProduto(1)).toBe('4.5');
    expect((await descreverProduto(6)).valor).toBeNull();
  });

  it("sums the active variations' stock and keeps the variation a code names", async () => {
    const todas = await acharProduto(GTIN_CAMISA);
    expect(todas).toEqual({ produtoId: 3, gradeId: null });
    const d = await descreverProduto(3, todas.gradeId);
    expect(d.variacoes.map((v) => [v.descricao, v.saldo])).toEqual([
      ['P · AZUL', '0'],
      ['M · AZUL', '4'],
      ['G · AZUL', '4'],
    ]);
    expect(d.saldo).toBe('8');
    expect(await acharProduto(GTIN_CAMISA_M)).toEqual({ produtoId: 3, gradeId: 33 });
  });

  it.each([
    ['<p>Produto <b>destaque</b> da semana.</p>', 'Produto destaque da semana.'],
    ['linha 1<br>linha 2&nbsp;&amp; mais', 'linha 1\nlinha 2 & mais'],
    ['<p></p>', null],
    [null, null],
  ])('observation %j reads %j', (html, texto) => {
    expect(textoDoHtml(html)).toBe(texto);
  });
});
