// The sale service and its line queue against a real SQLite file, wired the way the
// page wires the data layer (plugin connection + transaction session).
import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { lojaStatusSync } from '../../data/sincronizador';
import { sessaoOperador } from '../../shell/sessao';
import { GTIN_ARROZ, inserir, EMPRESA } from '../produtos/__testes__/fixtura';
import { vendasAbertas, lojaVendas } from './estado';
import { criarFilaSerial } from './fila';
import { esquecerColunas } from './repositorio';
import { vendaService, type VendaAberta } from './servico';
import { recarregarTerminal } from './terminal';
import { limparEstadoDaVenda, produto, semearTerminal } from './__testes__/apoio';

let p: Preparo;
let db: Database.Database;

function semear(layout: 'pdv' | 'balcao', extra: Record<string, unknown> = {}) {
  db = semearTerminal(p.motor.arquivo, { layout, coid_saida_id: 1, requisitar_cpf_nota: 1, ...extra });
  inserir(db, 'modelo_documento', { id: 2, abreviacao: 'NFC-e', ativo: 1 });
  inserir(db, 'modelo_documento', { id: 4, abreviacao: 'ORC', ativo: 1 });
  inserir(db, 'serie_fiscal', { id: 1, pdv_id: 7, modelo_documento_id: 3, ultimo_documento: 122, ativo: 1 });
  inserir(db, 'serie_fiscal', { id: 2, pdv_id: 7, modelo_documento_id: 2, ultimo_documento: 10, ativo: 1 });
  inserir(db, 'serie_fiscal', { id: 3, pdv_id: 7, modelo_documento_id: 4, ultimo_documento: 0, ativo: 1 });
  inserir(db, 'pessoas', { id: 50, nome: 'MARIA SOUZA', cpf_cnpj: '52998224725', clube_ativacao: 0, ativo: 1 });
  inserir(db, 'canais_vendas', { id: 4, descricao: 'TELEVENDAS', ativo: 0 });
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
  db
    .prepare('SELECT sequencia, produto_id, quantidade, valor_unitario, valor_final, sub_desconto, vl_produtos, status FROM venda_itens ORDER BY sequencia')
    .all() as Array<Record<string, unknown>>;

const visivel = (v: VendaAberta) => ({
  hibridoId: v.hibridoId,
  rotulo: v.rotulo,
  cabecalho: v.cabecalho,
  itens: v.itens.map((l) => ({
    hibridoId: l.hibridoId,
    sequencia: l.sequencia,
    produto_id: l.produto_id,
    descricao: l.descricao,
    quantidade: l.quantidade,
    valor_unitario: l.valor_unitario,
    valor_final: l.valor_final,
    sub_desconto: l.sub_desconto,
    total: l.total,
    vl_icms_st: l.vl_icms_st,
    dados: l.dados,
  })),
});

describe('serial queue', () => {
  it('runs jobs one at a time in arrival order, failures included', async () => {
    const fila = criarFilaSerial();
    const log: string[] = [];
    let emCurso = 0;
    const job = (n: number, falha = false) =>
      fila.rodar(async () => {
        emCurso++;
        expect(emCurso).toBe(1);
        await new Promise((r) => setTimeout(r, (7 - n) % 4));
        log.push(`${n}`);
        emCurso--;
        if (falha) throw new Error(`falha ${n}`);
        return n;
      });
    const rs = await Promise.allSettled([job(1), job(2, true), job(3), job(4), job(5, true), job(6)]);
    expect(log).toEqual(['1', '2', '3', '4', '5', '6']);
    expect(rs.map((r) => r.status)).toEqual(['fulfilled', 'rejected', 'fulfilled', 'fulfilled', 'rejected', 'fulfilled']);
    expect(fila.pendentes()).toBe(0);
  });
});

describe('sale on the cashier layout', () => {
  beforeEach(() => semear('pdv'));

  it('starts with the series number, the NFC-e conversion and the label', async () => {
    const v = await vendasAbertas.nova({ cpf: '529.982.247-25', clienteId: 50 });
    expect(v?.rotulo).toBe('00000123::DAV/NFC-e MARIA');
    expect(v?.cabecalho).toMatchObject({ documento: 123, cpf: '52998224725', modelo_conversao_id: 2, serie_conversao_id: 2, cliente_id: 50, vendedor_id: -1, status: 'andamento' });
    expect(db.prepare('SELECT ultimo_documento FROM serie_fiscal WHERE id = 1').get()).toEqual({ ultimo_documento: 123 });
    const sem = await vendasAbertas.nova({});
    expect(sem?.rotulo).toBe('00000124::DAV');
    expect(sem?.cabecalho.modelo_conversao_id).toBeNull();
  });

  it('refuses an invalid receipt tax id at start and later, leaving the sale as it was', async () => {
    await expect(vendasAbertas.nova({ cpf: '529.982.247-26' })).rejects.toThrow('CPF/CNPJ da nota inválido.');
    expect(db.prepare('SELECT count(*) AS n FROM vendas').get()).toEqual({ n: 0 });
    const v = (await vendasAbertas.nova({ cpf: null }))!;
    await expect(vendasAbertas.mudarCabecalho(v.numero, (x) => vendaService.alterarCpfNota(x, '111.111.111-11'))).rejects.toThrow('CPF/CNPJ da nota inválido.');
    expect(db.prepare('SELECT cpf, modelo_conversao_id FROM vendas').get()).toEqual({ cpf: null, modelo_conversao_id: null });
    const ok = await vendasAbertas.mudarCabecalho(v.numero, (x) => vendaService.alterarCpfNota(x, '11.222.333/0001-81'));
    expect(ok.rotulo).toBe('00000123::DAV/NFC-e');
    expect(db.prepare('SELECT cpf, modelo_conversao_id FROM vendas').get()).toEqual({ cpf: '11222333000181', modelo_conversao_id: 2 });
  });

  it('applies line changes typed faster than they are written in arrival order, none lost', async () => {
    const v = (await vendasAbertas.nova({}))!;
    const arroz = await produto(GTIN_ARROZ);
    const cerveja = await produto('124');
    const banana = await produto('12345');
    const pedidos: Array<Promise<unknown>> = [];
    // 12 scans without waiting, then quantity changes on lines that do not exist yet when typed.
    for (let i = 0; i < 12; i++) {
      const pr = [arroz, cerveja, banana][i % 3];
      const q = pr === banana ? `0.${i + 1}` : String(i + 1);
      pedidos.push(vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, pr, { quantidade: q })));
    }
    pedidos.push(vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.alterarQuantidade(x, 12, '2.5')));
    pedidos.push(vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.alterarQuantidade(x, 1, '1.23456'))); // refused, changes nothing
    pedidos.push(vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.alterarQuantidade(x, 2, '7')));
    pedidos.push(vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.remover(x, 4)));
    const rs = await Promise.allSettled(pedidos);
    expect(rs.filter((r) => r.status === 'rejected').map((r) => (r as PromiseRejectedResult).reason.message)).toEqual([
      'A quantidade aceita no máximo 4 casas decimais.',
    ]);
    const mem = vendasAbertas.ativa()!;
    const esperado = [
      [arroz, '1'],
      [cerveja, '7'],
      [banana, '0.3'],
      // line 4 (arroz 4) removed; the rest renumbered
      [cerveja, '5'],
      [banana, '0.6'],
      [arroz, '7'],
      [cerveja, '8'],
      [banana, '0.9'],
      [arroz, '10'],
      [cerveja, '11'],
      [banana, '2.5'], // line 12 before the removal
    ] as const;
    expect(mem.itens.map((l) => [l.sequencia, l.produto_id, l.quantidade])).toEqual(esperado.map(([pr, q], i) => [i + 1, pr.produto_id, q]));
    const banco = linhasNoBanco();
    expect(banco.map((l) => [l.sequencia, l.produto_id, l.quantidade])).toEqual(mem.itens.map((l) => [l.sequencia, l.produto_id, l.quantidade]));
    expect(banco.map((l) => [l.valor_unitario, l.valor_final, l.sub_desconto, l.vl_produtos])).toEqual(
      mem.itens.map((l) => [l.valor_unitario, l.valor_final, l.sub_desconto, l.total]),
    );
  });

  it('a restart reopens the same tabs with the same lines, prices and header', async () => {
    const a = (await vendasAbertas.nova({ clienteId: 50, cpf: '52998224725' }))!;
    const b = (await vendasAbertas.nova({}))!;
    const arroz = await produto(GTIN_ARROZ);
    await vendasAbertas.mudarLinhas(a.numero, (x) => vendaService.registrar(x, arroz, { quantidade: '3' }));
    await vendasAbertas.mudarLinhas(a.numero, async (x) => vendaService.registrar(x, await produto('123')));
    await vendasAbertas.mudarLinhas(a.numero, (x) => vendaService.alterarPreco(x, 2, '40,5'));
    await vendasAbertas.mudarLinhas(b.numero, (x) => vendaService.registrar(x, arroz, { quantidade: '2' }));
    await vendasAbertas.mudarCabecalho(b.numero, (x) => vendaService.alterarCanal(x, 1));
    const antes = lojaVendas.obter().abas.map(visivel);
    vendasAbertas.esquecer();
    recarregarTerminal();
    esquecerColunas();
    await vendasAbertas.carregar();
    const depois = lojaVendas.obter();
    expect(depois.abas.map((v) => v.numero)).toEqual([1, 2]);
    expect(depois.ativa).toBe(1);
    expect(depois.abas.map(visivel)).toEqual(antes);
    // the campaign price of the rice (10 % off) and the manual price survive as they were
    expect(depois.abas[0].itens.map((l) => [l.valor_final, l.total, l.dados.descontoAplicado?.origem])).toEqual([
      ['23.31', '69.93', 'promocao'],
      ['40.5', '40.5', 'ctrl+a'],
    ]);
  });

  it('bad input gives the message and leaves the sale as it was', async () => {
    const v = (await vendasAbertas.nova({}))!;
    await vendasAbertas.mudarLinhas(v.numero, async (x) => vendaService.registrar(x, await produto('123'), { quantidade: '2' }));
    const antes = visivel(vendasAbertas.ativa()!);
    const banco = linhasNoBanco();
    const casos: Array<[(x: VendaAberta) => Promise<unknown>, string]> = [
      [(x) => vendaService.alterarQuantidade(x, 1, '-1'), 'Quantidade inválida — o máximo por item é 999.999.'],
      [(x) => vendaService.alterarQuantidade(x, 1, '1.5'), 'UN não aceita fração — informe uma quantidade inteira.'],
      [(x) => vendaService.alterarQuantidade(x, 9, '1'), 'Item 9 não está na venda.'],
      [(x) => vendaService.alterarPreco(x, 1, 'doze'), 'Informe um valor maior que zero.'],
      [(x) => vendaService.alterarPreco(x, 1, '0'), 'Informe um valor maior que zero.'],
      [(x) => vendaService.alterarReferencia(x, 1, '  '), 'A referência é obrigatória.'],
    ];
    for (const [f, msg] of casos) await expect(vendasAbertas.mudarLinhas(v.numero, f as never)).rejects.toThrow(msg);
    await expect(vendasAbertas.mudarCabecalho(v.numero, (x) => vendaService.alterarCanal(x, 4))).rejects.toThrow('Canal de venda não encontrado ou inativo.');
    expect(visivel(vendasAbertas.ativa()!)).toEqual(antes);
    expect(linhasNoBanco()).toEqual(banco);
  });

  it('removing line 2 of 3 renumbers; voiding queues the upload and deletes the rows', async () => {
    const v = (await vendasAbertas.nova({}))!;
    for (const c of ['123', '124', GTIN_ARROZ]) await vendasAbertas.mudarLinhas(v.numero, async (x) => vendaService.registrar(x, await produto(c)));
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.remover(x, 2));
    expect(linhasNoBanco().map((l) => [l.sequencia, l.produto_id])).toEqual([
      [1, 123],
      [2, 1],
    ]);
    const dados = JSON.parse((db.prepare('SELECT dados FROM vendas').get() as { dados: string }).dados);
    expect(dados.liberacoes ?? []).toEqual([]); // the root level's automatic grant is not stored

    await expect(vendaService.inutilizar(vendasAbertas.ativa()!, 'cliente desistiu')).rejects.toThrow('O motivo precisa ter ao menos 3 palavras e 15 caracteres.');
    expect(await vendaService.inutilizar(vendasAbertas.ativa()!, 'cliente desistiu da compra')).toBe(true);
    expect(db.prepare('SELECT count(*) AS n FROM vendas').get()).toEqual({ n: 0 });
    expect(db.prepare('SELECT count(*) AS n FROM venda_itens').get()).toEqual({ n: 0 });
    const fila = db.prepare('SELECT tipo, referencia, json FROM sincronizacao').all() as Array<{ tipo: string; json: string }>;
    expect(fila).toHaveLength(1);
    const doc = JSON.parse(fila[0].json);
    expect(doc).toMatchObject({ status: 'inutilizada', documento: 123, log: [{ flag: 'venda_inutilizada', acao: 'U', tabela: 'vendas', text: 'cliente desistiu da compra', usuario_id: 1 }] });
    expect(doc.itens.map((i: { status: string; sequencia: number }) => [i.sequencia, i.status])).toEqual([
      [1, 'inutilizada'],
      [2, 'inutilizada'],
    ]);
    expect(doc.pdv_uuid).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('a release the operator level does not cover is refused, and nothing changes', async () => {
    inserir(db, 'nivel', { id: 3, descricao: 'OPERADOR', dados: JSON.stringify({ pdvCaixa: { abrirCaixa: true } }) });
    const v = (await vendasAbertas.nova({}))!;
    await vendasAbertas.mudarLinhas(v.numero, async (x) => vendaService.registrar(x, await produto('123')));
    sessaoOperador.definir({ email: 'op@x', senha: '', usuarioId: 3, empresaId: EMPRESA, nome: 'OP', nivelId: 3, terminal: false });
    const r = await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.remover(x, 1));
    expect(r.cancelado).toBe(true);
    expect(linhasNoBanco()).toHaveLength(1);
    expect(vendasAbertas.ativa()!.itens).toHaveLength(1);
  });
});

describe('what a scan keeps in memory', () => {
  beforeEach(() => semear('pdv'));

  it('tax rules are read once and read again after a data download', async () => {
    const v = (await vendasAbertas.nova({}))!;
    const arroz = await produto(GTIN_ARROZ);
    const aliquota = () => (db.prepare('SELECT aliq_icms FROM venda_itens ORDER BY sequencia DESC LIMIT 1').get() as { aliq_icms: unknown }).aliq_icms;
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, arroz));
    expect(Number(aliquota())).toBe(18);
    // the download would bring this; until it has finished the sale keeps what it read
    db.prepare("UPDATE parametros_fiscal SET aliq_icms = '12' WHERE id = 1").run();
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, arroz));
    expect(Number(aliquota())).toBe(18);
    lojaStatusSync.definir((s) => ({ ...s, dados: { estado: 'ok', em: new Date(Date.now() + 1000).toISOString() } }));
    const depois = await produto(GTIN_ARROZ);
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, depois));
    expect(Number(aliquota())).toBe(12);
  });
});

describe('sale on the counter layout', () => {
  beforeEach(() => semear('balcao'));

  it('refuses a product already on a line, offers quotes, never asks the receipt tax id', async () => {
    expect(await vendaService.modelos()).toEqual([3, 4]);
    expect(await vendaService.exigencias()).toEqual({ pedirCliente: false, pedirVendedor: false, perguntarCpf: false });
    const v = (await vendasAbertas.nova({ modelo: 4 }))!;
    expect(v.rotulo).toBe('00000001::ORC');
    expect(v.cabecalho.orcamento_validade).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    const camisa = await produto('123');
    await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, camisa));
    await expect(vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, camisa))).rejects.toThrow(
      'Este produto já está lançado na linha 1 — altere a quantidade nela.',
    );
    expect(linhasNoBanco()).toHaveLength(1);
  });

  it('ICMS ST of the lines adds up in the totals', async () => {
    const v = (await vendasAbertas.nova({}))!;
    const cerveja = await produto('124'); // NCM with ST: MVA 70 %, destination rate 25 %
    const r = await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, cerveja, { quantidade: '2' }));
    const l = r.venda.itens[0];
    // base 9.00 + 70 % = 15.30; 25 % of it = 3.825 → 3.83, less the own ICMS (0)
    expect(l.vl_icms_st).toBe('3.83');
    expect((db.prepare('SELECT vl_icms_st FROM venda_itens').get() as { vl_icms_st: string }).vl_icms_st).toBe('3.83');
  });
});
