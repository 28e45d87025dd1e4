// Chosen conditional pieces entering the sale tabs, against a real SQLite file wired the
// way the page wires the data layer.
import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { preparar, type Preparo } from '../../../data/teste/preparo';
import { inserir } from '../../produtos/__testes__/fixtura';
import { lojaVendas, vendasAbertas } from '../estado';
import { limparEstadoDaVenda, semearTerminal } from '../__testes__/apoio';
import { agruparPorVendedor, vendasNovas, type CondicionalAberta, type PecaEscolhida } from './regras';
import { entradaNaVenda, lerCondicionalAberta, lerItemPendente } from './servico';

let p: Preparo;
let db: Database.Database;

beforeEach(() => {
  p = preparar();
  limparEstadoDaVenda();
  db = semearTerminal(p.motor.arquivo);
  inserir(db, 'serie_fiscal', { id: 1, pdv_id: 7, modelo_documento_id: 3, ultimo_documento: 0, ativo: 1 });
  inserir(db, 'pessoas', { id: 50, nome: 'MARIA SOUZA', ativo: 1 });
  inserir(db, 'pessoas', { id: 60, nome: 'JOANA VENDEDORA', ativo: 1 });
  inserir(db, 'pessoas', { id: 61, nome: 'RUI VENDEDOR', ativo: 1 });
  inserir(db, 'canais_vendas', { id: 6, descricao: 'CONDICIONAL', ativo: 1 });
});

afterEach(() => {
  db.close();
  p.fim();
});

const cond = (id: number, vendedor_id: number, tipo_operacao = 1): CondicionalAberta =>
  lerCondicionalAberta({ id, tipo_operacao, cliente_id: 50, vendedor_id, n_cliente: 'MARIA SOUZA', pecas_pendentes: '2', valor_pendente: '100' });

/** A chosen piece of product 123 (in the catalogue of the fixture) from a conditional. */
const peca = (itemId: number, c: CondicionalAberta, quantidade = '1', pendente = '2'): PecaEscolhida => ({
  peca: {
    condicional: c,
    item: lerItemPendente({ id: itemId, condicional_id: c.id, produto_id: 123, descricao: `PECA ${itemId}`, quantidade: pendente, valor_unitario: '60', valor_final: '50', vl_desconto: '10' }),
    pendente,
    naVenda: '0',
    disponivel: pendente,
  },
  quantidade,
});

const vendasNoBanco = () =>
  db
    .prepare(
      `SELECT v.vendedor_id, v.cliente_id, v.modalidade_id, group_concat(i.condicional_item_id) AS itens FROM vendas v
       JOIN venda_itens i ON i.hibrido_venda_id = v.hibrido_id GROUP BY v.hibrido_id ORDER BY v.hibrido_id`,
    )
    .all();

describe('pieces into new sales', () => {
  it('one sale per seller opens a tab for each, with its seller, and the last one is active', async () => {
    const joana = cond(900, 60);
    const rui = cond(910, 61, 2);
    const plano = vendasNovas(agruparPorVendedor([peca(1, joana), peca(2, rui), peca(3, joana, '2')]), 'porVendedor')!;
    const r = await entradaNaVenda.emNovas(50, plano);
    expect([r.entraram, r.erro]).toEqual([3, null]);
    expect(vendasNoBanco()).toEqual([
      { vendedor_id: 60, cliente_id: 50, modalidade_id: 3, itens: '1,3' },
      { vendedor_id: 61, cliente_id: 50, modalidade_id: 4, itens: '2' },
    ]);
    const s = lojaVendas.obter();
    expect(s.abas.map((a) => a.vendedorNome)).toEqual(['JOANA VENDEDORA', 'RUI VENDEDOR']);
    expect(s.ativa).toBe(r.numero);
    expect(s.ativa).toBe(s.abas[1].numero);
  });

  it('one sale with the chosen seller keeps that seller for every piece', async () => {
    const plano = vendasNovas(agruparPorVendedor([peca(1, cond(900, 60)), peca(2, cond(910, 61))]), { vendedorId: 61 })!;
    await entradaNaVenda.emNovas(50, plano);
    expect(vendasNoBanco()).toEqual([{ vendedor_id: 61, cliente_id: 50, modalidade_id: 3, itens: '1,2' }]);
  });

  it('stops at the first refused piece and tells how many went in', async () => {
    const c = cond(900, 60);
    const r = await entradaNaVenda.emNovas(50, [{ vendedor_id: 60, pecas: [peca(1, c), peca(2, c, '3'), peca(3, c)] }]);
    expect(r.entraram).toBe(1);
    expect(String((r.erro as Error).message)).toBe('PECA 2: só há 2 pendente(s) na condicional.');
    expect(vendasNoBanco()).toEqual([{ vendedor_id: 60, cliente_id: 50, modalidade_id: 3, itens: '1' }]);
  });
});

describe('pieces into the open sale', () => {
  it.each([
    ["keeping the sale's seller", true, 61],
    ["switching to the conditional's seller", false, 60],
  ])('%s', async (_n, manter, vendedor) => {
    const v = (await vendasAbertas.nova({ clienteId: 50, vendedorId: 61 }))!;
    const r = await entradaNaVenda.naAberta(v, [peca(1, cond(900, 60)), peca(2, cond(900, 60))], () => manter);
    expect(r.entraram).toBe(2);
    expect(vendasNoBanco()).toEqual([{ vendedor_id: vendedor, cliente_id: 50, modalidade_id: 3, itens: '1,2' }]);
  });
});
