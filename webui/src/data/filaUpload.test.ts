import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { configurarDados } from './ambiente';
import { bancoLocal, emTransacao } from './banco';
import { envelope, identidadesFaltando } from './envelopes';
import { aplicar } from './estruturaDdl';
import { APAGAR_EM_GRUPOS_DE, ASSINAR_EM_GRUPOS_DE, filaUpload, lojaFila, proximaPassagemEm } from './filaUpload';
import { identidade } from './identidade';
import { clienteNode } from './teste/clienteNode';
import { DESCRICAO_MINIMA } from './teste/descricaoMinima';
import { preparar, type Preparo } from './teste/preparo';
import { servidorGravador, type Gravador } from './teste/servidorGravador';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const venda = (n: number, extra: Record<string, unknown> = {}) => ({ pdv_uuid: `v-${n}`, total: '10.00', itens: [{ pdv_uuid: `i-${n}` }], ...extra });

describe('identity checks and envelopes', () => {
  it.each<[string, string, unknown, string[]]>([
    ['login needs nothing', 'login', {}, []],
    ['sale complete', 'venda', venda(1, { pagamento: [{ pdv_uuid: 'p' }], sefaz: { pdv_uuid: 's' } }), []],
    ['sale whose second item lacks it', 'venda', { pdv_uuid: 'v', itens: [{ pdv_uuid: 'a' }, { pdv_uuid: '' }] }, ['itens[1]']],
    ['sale without its own', 'venda', { itens: [] }, ['venda']],
    ['register with bad single objects', 'financeiro_caixa', { pdv_uuid: 'c', caixaBalcao: {}, valeCredito: null, log: [{}, { pdv_uuid: 1 }] }, ['log[0]', 'log[1]', 'caixaBalcao']],
    ['not an object', 'venda', [1], ['(documento vazio)']],
    ['empty release list', 'liberacao', [], ['(lista de liberações vazia)']],
    ['release without origin identity', 'liberacao', [{ pdv_uuid: 'l', origem: {} }, { origem: { pdv_uuid: 'o' } }], ['liberacoes[0].origem', 'liberacoes[1]']],
    ['tef with both lists empty', 'tef', { tefLancamento: [], tefEvento: [] }, ['(envelope tef vazio)']],
    ['tef event unlinked', 'tef', { tefLancamento: [{ pdv_uuid: 'l' }], tefEvento: [{ pdv_uuid: 'e' }, {}] }, ['tefEvento[0].lancamento', 'tefEvento[1]', 'tefEvento[1].lancamento']],
    ['tef missing document', 'tef', null, ['(documento vazio)']],
  ])('%s', (_, tipo, doc, faltas) => expect(identidadesFaltando(tipo, doc)).toEqual(faltas));

  it.each<[string, unknown, Record<string, unknown>]>([
    ['venda', { a: 1 }, { usuario_id: 7, venda: { a: 1 } }],
    ['financeiro_caixa', { a: 1 }, { usuario_id: 7, caixa: { a: 1 } }],
    ['login', { a: 1 }, { usuario_id: 7, login: { a: 1 } }],
    ['liberacao', [{ a: 1 }], { usuario_id: 7, liberacoes: [{ a: 1 }] }],
    ['tef', { tefLancamento: [1], tefEvento: [2], usuario_id: 99 }, { usuario_id: 7, tefLancamento: [1], tefEvento: [2] }],
  ])('envelope of %s', (tipo, doc, esperado) => expect(envelope(tipo, 7, doc)).toEqual(esperado));
});

describe('outbox', () => {
  let p: Preparo;
  let erp: Gravador;
  beforeEach(async () => {
    p = preparar();
    erp = await servidorGravador();
    configurarDados({ http: clienteNode(erp.base, async () => 'HMAC teste'), usuarioLogado: () => 42 });
    await aplicar(DESCRICAO_MINIMA);
    await bancoLocal.execute(`INSERT INTO pdv (id, empresa_id, token, status) VALUES (1, 1, 'TOK', 'A')`);
  });
  afterEach(async () => {
    filaUpload.parar();
    await erp.fechar();
    p.fim();
  });

  const linhas = () => bancoLocal.select<any>('SELECT id, tipo, referencia, status, tentativas, ultimo_erro, usuario_id FROM sincronizacao ORDER BY id');
  const enviados = () => erp.pedidos.filter((x) => x.caminho === '/general/pdv/TOK/upload/v2').map((x) => x.json().venda?.pdv_uuid ?? x.json());

  it('refuses a document without identities and queues nothing', async () => {
    await expect(filaUpload.enfileirar('venda', 1, { pdv_uuid: 'v', itens: [{ pdv_uuid: 'a' }, {}] })).rejects.toThrow(
      'Documento sem `pdv_uuid`: itens[1]',
    );
    const muitas = { itens: Array.from({ length: 8 }, () => ({})) };
    await expect(filaUpload.enfileirar('venda', 1, muitas)).rejects.toThrow('Documento sem `pdv_uuid`: venda, itens[0], itens[1], itens[2], itens[3]');
    expect(await linhas()).toEqual([]);
  });

  it('writes the document in the same atomic group as its data', async () => {
    await expect(
      emTransacao(async (t) => {
        const r = await t.execute(`INSERT INTO vendas (pdv_uuid, total) VALUES ('v-1', '10.00')`);
        await filaUpload.enfileirar('venda', r.lastInsertId, venda(1), t);
        throw new Error('a impressora caiu');
      }),
    ).rejects.toThrow('a impressora caiu');
    await expect(
      emTransacao(async (t) => {
        await t.execute(`INSERT INTO vendas (pdv_uuid, total) VALUES ('v-2', '10.00')`);
        await filaUpload.enfileirar('venda', 2, { itens: [] }, t);
      }),
    ).rejects.toThrow('Documento sem `pdv_uuid`');
    expect(await bancoLocal.select('SELECT * FROM vendas')).toEqual([]);
    expect(await linhas()).toEqual([]);
    expect(erp.pedidos).toEqual([]);

    const id = await emTransacao(async (t) => {
      const r = await t.execute(`INSERT INTO vendas (pdv_uuid, total) VALUES ('v-3', '10.00')`);
      return filaUpload.enfileirar('venda', r.lastInsertId, venda(3), t);
    });
    expect(await bancoLocal.select('SELECT hibrido_id, pdv_uuid FROM vendas')).toEqual([{ hibrido_id: 1, pdv_uuid: 'v-3' }]);
    expect(await linhas()).toEqual([{ id, tipo: 'venda', referencia: 1, status: 'pendente', tentativas: 0, ultimo_erro: null, usuario_id: 42 }]);
    // nothing goes out before the caller dispatches
    expect(erp.pedidos).toEqual([]);
    filaUpload.despachar();
    await esperar(async () => (await linhas()).length === 0 && !lojaFila.obter().rodando);
    expect(enviados()).toEqual(['v-3']);
  });

  it('sends in creation order, stops at the first failure and resumes behind it', async () => {
    for (const n of [1, 2, 3]) await emTransacao((t) => filaUpload.enfileirar('venda', n, venda(n), t, 5));
    erp.responder = (x) => (x.json().venda.pdv_uuid === 'v-2' ? { status: 422, json: { error: 'Cliente bloqueado no ERP.' } } : { status: 201, json: { ok: true } });
    filaUpload.iniciar();
    await esperar(() => !lojaFila.obter().rodando && enviados().length === 2);
    expect(enviados()).toEqual(['v-1', 'v-2']);
    expect(await linhas()).toEqual([
      { id: 2, tipo: 'venda', referencia: 2, status: 'erro', tentativas: 1, ultimo_erro: 'Cliente bloqueado no ERP.', usuario_id: 5 },
      { id: 3, tipo: 'venda', referencia: 3, status: 'pendente', tentativas: 0, ultimo_erro: null, usuario_id: 5 },
    ]);
    expect(proximaPassagemEm()).toBe(30_000);
    expect(p.logs.find((l) => l.contexto === 'sincronizacao')?.mensagem).toBe(
      'parou em #2 (venda ref 2, tentativa 1) por servidor; 1 enviado(s) antes; próxima em 30s',
    );
    expect(await filaUpload.resumo()).toEqual({ pendentes: 2, comErro: 1, ultimoErro: 'Cliente bloqueado no ERP.' });
    expect((await filaUpload.listar()).map((l) => [l.id, l.status, l.tentativas])).toEqual([[2, 'erro', 1], [3, 'pendente', 0]]);

    erp.responder = () => ({ status: 201, json: { ok: true } });
    filaUpload.despachar();
    await esperar(() => enviados().length === 4 && !lojaFila.obter().rodando);
    expect(enviados()).toEqual(['v-1', 'v-2', 'v-2', 'v-3']);
    expect(await linhas()).toEqual([]);
    expect(lojaFila.obter().ultimoEnvioEm).toMatch(/^\d{4}-/);
    expect(erp.pedidos[0].json()).toEqual({ usuario_id: 5, venda: venda(1) });
  });

  it('deletes the accepted rows in groups: a failure past a group boundary keeps exactly the failed row and those behind it', async () => {
    const n = APAGAR_EM_GRUPOS_DE + 6;
    await emTransacao(async (t) => {
      for (let i = 1; i <= n; i++) await filaUpload.enfileirar('venda', i, venda(i), t, 5);
    });
    const falha = `v-${APAGAR_EM_GRUPOS_DE + 3}`;
    erp.responder = (x) => (x.json().venda.pdv_uuid === falha ? { status: 422, json: { error: 'recusado' } } : { status: 201, json: { ok: true } });
    await filaUpload.enviarPendentes();
    expect(enviados()).toEqual(Array.from({ length: APAGAR_EM_GRUPOS_DE + 3 }, (_, i) => `v-${i + 1}`));
    expect((await linhas()).map((l: any) => [l.referencia, l.status])).toEqual([
      [APAGAR_EM_GRUPOS_DE + 3, 'erro'],
      [APAGAR_EM_GRUPOS_DE + 4, 'pendente'],
      [APAGAR_EM_GRUPOS_DE + 5, 'pendente'],
      [APAGAR_EM_GRUPOS_DE + 6, 'pendente'],
    ]);
  });

  it('signs the rows in groups, one signature each, and a row that cannot be read needs none', async () => {
    const n = ASSINAR_EM_GRUPOS_DE * 2 + 5;
    await emTransacao(async (t) => {
      for (let i = 1; i <= n; i++) await filaUpload.enfileirar('venda', i, venda(i), t, 5);
    });
    await bancoLocal.execute(`UPDATE sincronizacao SET json = '{quebrado' WHERE referencia = 3`);
    const lotes: number[] = [];
    let sozinhas = 0;
    let proxima = 0;
    configurarDados({
      http: clienteNode(
        erp.base,
        async () => `HMAC sozinha ${++sozinhas}`,
        async (pedidos) => {
          lotes.push(pedidos.length);
          return pedidos.map(() => `HMAC antecipada ${++proxima}`);
        },
      ),
      usuarioLogado: () => 42,
    });
    erp.responder = (x) => (x.json().venda.pdv_uuid === 'v-3' ? { status: 422, json: {} } : { status: 201, json: { ok: true } });
    await filaUpload.enviarPendentes();
    // the unreadable row stops the pass: only the first group was signed, without it
    expect(lotes).toEqual([ASSINAR_EM_GRUPOS_DE - 1]);
    expect(enviados()).toEqual(['v-1', 'v-2']);
    await bancoLocal.execute(`DELETE FROM sincronizacao WHERE referencia = 3`);
    await filaUpload.enviarPendentes();
    expect(lotes).toEqual([ASSINAR_EM_GRUPOS_DE - 1, ASSINAR_EM_GRUPOS_DE, ASSINAR_EM_GRUPOS_DE, n - 3 - 2 * ASSINAR_EM_GRUPOS_DE]);
    expect(sozinhas).toBe(0);
    const assinaturas = erp.pedidos.filter((x) => x.caminho === '/general/pdv/TOK/upload/v2').map((x) => String(x.cabecalhos.authorization));
    expect(new Set(assinaturas).size).toBe(assinaturas.length);
    expect(await linhas()).toEqual([]);
  });

  it('backs off by attempt count and calls a dead server a network failure', async () => {
    await bancoLocal.execute(
      `INSERT INTO sincronizacao (tipo, referencia, json, status, tentativas, datacriacao) VALUES ('login', NULL, '{}', 'erro', 5, '2026-01-01'), ('login', NULL, '{}', 'pendente', 0, '2026-01-01')`,
    );
    const morto = await servidorGravador();
    await morto.fechar();
    configurarDados({ http: clienteNode(morto.base, async () => 'x') });
    filaUpload.iniciar();
    await esperar(() => p.logs.some((l) => l.contexto === 'sincronizacao'));
    expect(p.logs.find((l) => l.contexto === 'sincronizacao')?.mensagem).toMatch(/^parou em #1 \(login ref -, tentativa 6\) por rede; 0 enviado\(s\) antes; próxima em 60s$/);
    expect(proximaPassagemEm()).toBe(60_000);
  });

  it('fails without a terminal token and polls an empty queue every 30 s', async () => {
    await bancoLocal.execute('DELETE FROM pdv');
    await filaUpload.enfileirar('login', 42, { usuario_id: 42 });
    await esperar(async () => (await linhas())[0]?.status === 'erro');
    expect((await linhas())[0].ultimo_erro).toBe('PDV sem token');
    await bancoLocal.execute('DELETE FROM sincronizacao');
    filaUpload.iniciar();
    await esperar(() => !lojaFila.obter().rodando && proximaPassagemEm() === 30_000);
  });

  it('runs one pass at a time and never sends a row twice when dispatched repeatedly', async () => {
    let liberar!: () => void;
    const segura = new Promise<void>((ok) => (liberar = ok));
    erp.responder = async () => {
      await segura;
      return { status: 201, json: {} };
    };
    for (const n of [1, 2, 3, 4]) await emTransacao((t) => filaUpload.enfileirar('venda', n, venda(n), t));
    filaUpload.despachar();
    filaUpload.despachar();
    filaUpload.despachar();
    await esperar(() => erp.pedidos.length === 1);
    liberar();
    await esperar(async () => (await linhas()).length === 0 && !lojaFila.obter().rodando);
    expect(enviados()).toEqual(['v-1', 'v-2', 'v-3', 'v-4']);
  });
});

describe('identity repair', () => {
  let p: Preparo;
  beforeEach(async () => {
    p = preparar();
    await aplicar(DESCRICAO_MINIMA);
  });
  afterEach(() => p.fim());

  it('gives rows without server id and without pdv_uuid a fresh version-4 UUID', async () => {
    await bancoLocal.execute(`INSERT INTO vendas (id, pdv_uuid) VALUES (NULL, NULL), (NULL, ''), (NULL, 'tem'), (900, NULL)`);
    await bancoLocal.execute(`INSERT INTO venda_itens (hibrido_venda_id, pdv_uuid) VALUES (1, NULL), (1, NULL), (2, NULL)`);
    expect(await identidade.repararTudo()).toEqual({ vendas: 2, venda_itens: 3, financeiro_caixa: 0 });
    const v = await bancoLocal.select<any>('SELECT hibrido_id, pdv_uuid FROM vendas ORDER BY hibrido_id');
    expect(v[0].pdv_uuid).toMatch(UUID);
    expect(v[1].pdv_uuid).toMatch(UUID);
    expect(v[0].pdv_uuid).not.toBe(v[1].pdv_uuid);
    expect(v[2].pdv_uuid).toBe('tem');
    expect(v[3].pdv_uuid).toBeNull();
  });

  it('repairs one sale with its items and one register inside an atomic group', async () => {
    await bancoLocal.execute(`INSERT INTO vendas (hibrido_id) VALUES (1), (2)`);
    await bancoLocal.execute(`INSERT INTO venda_itens (hibrido_venda_id) VALUES (1), (2)`);
    await bancoLocal.execute(`INSERT INTO financeiro_caixa (hibrido_id, status) VALUES (7, 'A')`);
    const uuid = await emTransacao(async (t) => {
      await identidade.repararVenda(t, 1);
      return identidade.repararCaixa(t, 7);
    });
    expect(uuid).toMatch(UUID);
    expect((await bancoLocal.select<any>('SELECT pdv_uuid FROM vendas ORDER BY hibrido_id')).map((r) => r.pdv_uuid === null)).toEqual([false, true]);
    expect((await bancoLocal.select<any>('SELECT pdv_uuid FROM venda_itens ORDER BY hibrido_id')).map((r) => r.pdv_uuid === null)).toEqual([false, true]);
  });

  it('skips tables that do not exist yet', async () => {
    await bancoLocal.execute('DROP TABLE venda_itens');
    expect(await identidade.repararTudo()).toEqual({ vendas: 0, financeiro_caixa: 0 });
  });
});

async function esperar(cond: () => boolean | Promise<boolean>, ms = 5000): Promise<void> {
  const fim = Date.now() + ms;
  while (!(await cond())) {
    if (Date.now() > fim) throw new Error('condição não chegou a tempo');
    await new Promise((r) => setTimeout(r, 10));
  }
}
