import { gzipSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { acessoSync } from './acessoSync';
import { configurarDados } from './ambiente';
import { bancoLocal } from './banco';
import { downloadDados, LOTES_POR_DOWNLOAD } from './downloadDados';
import { aplicar, estruturaDdl } from './estruturaDdl';
import { nomeDoArquivo, planejar } from './imagemService';
import { esperaDeRetentativa, lojaStatusSync, sincronizador, tipoDoPdvSync } from './sincronizador';
import { clienteNode } from './teste/clienteNode';
import { DESCRICAO_MINIMA } from './teste/descricaoMinima';
import { preparar, type Preparo } from './teste/preparo';
import { servidorGravador, type Gravador, type Pedido, type Resposta } from './teste/servidorGravador';

const gz = (sql: string) => gzipSync(Buffer.from(sql, 'utf8'));

let p: Preparo;
let erp: Gravador;
let rotas: Record<string, (x: Pedido) => Resposta | Promise<Resposta>>;

beforeEach(async () => {
  p = preparar();
  rotas = {};
  erp = await servidorGravador((x) => {
    const f = rotas[`${x.metodo} ${x.caminho}`];
    return f ? f(x) : { status: 404, json: { error: `sem rota ${x.caminho}` } };
  });
  configurarDados({ http: clienteNode(erp.base, async () => 'HMAC teste') });
  await aplicar(DESCRICAO_MINIMA);
  estruturaDdl.marcarSincronizada(true);
  await bancoLocal.execute(`INSERT INTO pdv (id, empresa_id, token, status, first_sinc) VALUES (1, 1, 'TOK', 'A', 1)`);
});
afterEach(async () => {
  sincronizador.limpar();
  await erp.fechar();
  p.fim();
});

const chamadas = () => erp.pedidos.map((x) => `${x.metodo} ${x.caminho.replace('/general/pdv/TOK/', '')}`);
const firstSinc = async () => (await bancoLocal.select<any>('SELECT first_sinc FROM pdv'))[0].first_sinc;
const chaves = () => p.eventos.map((e) => `${e.tipo}:${e.chave}${e.registros !== undefined ? `(${e.registros})` : ''}`);

describe('data download', () => {
  it('applies the batch, confirms it, clears the first-download flag and tells the listeners', async () => {
    let lotes = 0;
    rotas['GET /general/pdv/TOK/download'] = () =>
      lotes++ === 0
        ? { corpo: gz(`INSERT INTO produtos (id, descricao) VALUES (1, 'A'), (2, 'B');\nUPDATE pdv SET apelido = 'CAIXA 01';`), cabecalhos: { 'X-Pdv-Registros': '3' } }
        : { status: 204 };
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ json: { ok: true } });
    let avisado = 0;
    const parar = downloadDados.aoConcluir(() => avisado++);
    await downloadDados.sincronizar();
    parar();
    expect(await bancoLocal.select('SELECT id, descricao FROM produtos ORDER BY id')).toEqual([{ id: 1, descricao: 'A' }, { id: 2, descricao: 'B' }]);
    expect(chamadas()).toEqual(['GET download', 'PUT confirm-download', 'GET download', 'PUT confirm-download']);
    expect(await firstSinc()).toBe(0);
    expect(avisado).toBe(1);
    expect(chaves()).toEqual([
      'passo:db.download',
      'passo:db.downloadAplicando(3)',
      'passo:db.downloadConfirmando',
      'passo:db.download',
      'passo:db.downloadConfirmando',
      'ok:db.downloadConcluido',
    ]);
  });

  it('goes on batch after batch until the server has nothing new, and stops at a batch that fails', async () => {
    // a server with three batches; the second fails once (applied whole or not at all)
    const lotes = [
      `BEGIN IMMEDIATE;\nINSERT INTO produtos (id, descricao) VALUES (1, 'A');\nCOMMIT;`,
      `BEGIN IMMEDIATE;\nINSERT INTO produtos (id, descricao) VALUES (2, 'B');\nINSERT INTO nada VALUES (1);\nCOMMIT;`,
      `BEGIN IMMEDIATE;\nINSERT INTO produtos (id, descricao) VALUES (3, 'C');\nCOMMIT;`,
    ];
    let cursor = 0;
    let pendente: number | null = null;
    rotas['GET /general/pdv/TOK/download'] = () => {
      if (cursor >= lotes.length) return { status: 204 };
      pendente = cursor;
      return { corpo: gz(lotes[cursor]), cabecalhos: { 'X-Pdv-Registros': String(cursor + 1) } };
    };
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => {
      if (pendente !== null) cursor = pendente + 1;
      pendente = null;
      return { json: { ok: true } };
    };
    await expect(downloadDados.sincronizar()).rejects.toThrow(/no such table: nada/);
    expect(await bancoLocal.select('SELECT id FROM produtos ORDER BY id')).toEqual([{ id: 1 }]);
    expect(await firstSinc()).toBe(1);

    lotes[1] = lotes[1].replace('INSERT INTO nada VALUES (1);\n', '');
    p.eventos.length = 0;
    await downloadDados.sincronizar();
    expect(await bancoLocal.select('SELECT id FROM produtos ORDER BY id')).toEqual([{ id: 1 }, { id: 2 }, { id: 3 }]);
    expect(await firstSinc()).toBe(0);
    expect(chaves().filter((c) => c.includes('Aplicando'))).toEqual(['passo:db.downloadAplicando(2)', 'passo:db.downloadAplicando(3)']);
    expect(chaves()).not.toContain('ok:db.semNovidade');
    expect(chaves().at(-1)).toBe('ok:db.downloadConcluido');
  });

  it('stops after its most batches when the server never runs out', async () => {
    rotas['GET /general/pdv/TOK/download'] = () => ({ corpo: gz('SELECT 1;') });
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ json: { ok: true } });
    await downloadDados.sincronizar();
    expect(chamadas().filter((c) => c === 'GET download')).toHaveLength(LOTES_POR_DOWNLOAD);
    expect(p.logs.find((l) => l.contexto === 'download/lotes')).toBeDefined();
  }, 60_000);

  it('confirms a 204 too', async () => {
    rotas['GET /general/pdv/TOK/download'] = () => ({ status: 204 });
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ json: { ok: true } });
    await downloadDados.sincronizar();
    expect(chamadas()).toEqual(['GET download', 'PUT confirm-download']);
    expect(await firstSinc()).toBe(0);
    expect(chaves()).toContain('ok:db.semNovidade');
  });

  it.each<[string, Resposta, RegExp]>([
    ['a script that fails half-way', { corpo: gz(`INSERT INTO produtos (id) VALUES (1);\nINSERT INTO nada VALUES (1);`) }, /no such table: nada/],
    ['bytes that are not gzip', { corpo: Buffer.from('isto não é gzip') }, /^gunzip: /],
    ['a server error', { status: 500, json: { error: 'banco do ERP fora' } }, /^download: HTTP 500 — banco do ERP fora$/],
  ])('never confirms after %s', async (_, resposta, erro) => {
    rotas['GET /general/pdv/TOK/download'] = () => resposta;
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ json: { ok: true } });
    await expect(downloadDados.sincronizar()).rejects.toThrow(erro);
    expect(chamadas()).toEqual(['GET download']);
    expect(await firstSinc()).toBe(1);
    expect(p.eventos.at(-1)).toMatchObject({ chave: 'db.downloadFalha', tipo: 'erro' });
  });

  it('reports a refused confirmation and keeps the first download due', async () => {
    rotas['GET /general/pdv/TOK/download'] = () => ({ corpo: gz('SELECT 1;') });
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ status: 503, json: { error: 'ocupado' } });
    await expect(downloadDados.sincronizar()).rejects.toThrow('Falha ao confirmar o download.');
    expect(await firstSinc()).toBe(1);
    expect(p.logs.find((l) => l.contexto === 'download/confirm')?.mensagem).toBe('HTTP 503 — ocupado');
  });

  it('builds the schema first when it was not synchronised in this run', async () => {
    estruturaDdl.marcarSincronizada(false);
    rotas['GET /general/pdv/table/full-ddl'] = () => ({ json: [...DESCRICAO_MINIMA, { item: 'moeda', ddl: [{ column_name: 'id', data_type: 'integer' }] }] });
    rotas['GET /general/pdv/TOK/download'] = () => ({ status: 204 });
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ json: {} });
    await downloadDados.sincronizar();
    expect(chaves().slice(0, 3)).toEqual(['passo:db.ddlDownload', 'passo:db.ddlCriando', 'passo:db.ddlIndices']);
    expect(await bancoLocal.select(`SELECT name FROM sqlite_master WHERE name = 'moeda'`)).toHaveLength(1);
    expect(estruturaDdl.sincronizada).toBe(true);
  });

  it('refuses without a terminal token', async () => {
    await bancoLocal.execute('UPDATE pdv SET token = NULL');
    await expect(downloadDados.sincronizar()).rejects.toThrow('PDV sem token — não é possível baixar dados.');
  });
});

describe('access refresh', () => {
  it.each<[string, Resposta | undefined, Resposta | undefined, unknown, string]>([
    ['nothing new', { status: 204 }, undefined, { tipo: 'semNovidade' }, 'ok:acesso.semNovidade'],
    ['applied and confirmed', { corpo: gz("UPDATE pdv SET status = 'A';"), cabecalhos: { 'X-Pdv-Registros': '1' } }, { json: {} }, { tipo: 'atualizado', registros: 1 }, 'ok:acesso.executou(1)'],
    ['applied, confirmation refused', { corpo: gz('SELECT 1;'), cabecalhos: { 'X-Pdv-Registros': 'x' } }, { status: 500, json: {} }, { tipo: 'atualizado', registros: 0 }, 'erro:acesso.confirmFalha'],
  ])('%s', async (_, baixar, confirmar, resultado, ultimo) => {
    if (baixar) rotas['GET /general/pdv/TOK/download-acesso'] = () => baixar;
    if (confirmar) rotas['PUT /general/pdv/TOK/confirm-download-acesso'] = () => confirmar;
    expect(await acessoSync.sincronizar()).toEqual(resultado);
    expect(chaves().at(-1)).toBe(ultimo);
  });

  it('throws on a server error and answers semToken without a token', async () => {
    rotas['GET /general/pdv/TOK/download-acesso'] = () => ({ status: 502, json: {} });
    await expect(acessoSync.sincronizar()).rejects.toThrow('download-acesso: HTTP 502');
    await bancoLocal.execute('DELETE FROM pdv');
    expect(await acessoSync.sincronizar()).toEqual({ tipo: 'semToken' });
  });
});

describe('picture planning', () => {
  it.each<[unknown, string, string]>([
    [7, 'a.jpg', '007_a.jpg'],
    [12.9, 'b.png', '012_b.png'],
    [-3, 'c.png', '000_c.png'],
    ['x', 'd.png', '000_d.png'],
    [1234, 'e.png', '1234_e.png'],
  ])('sequence %s of %s → %s', (seq, arq, nome) => expect(nomeDoArquivo(seq, arq)).toBe(nome));

  it('keeps, renames, downloads, removes and refuses entries', () => {
    const arquivos = new Map([[1, ['003_a.jpg', '001_b.jpg', '002_velha.png']]]);
    const plano = planejar(
      [
        { produto_id: 1, filename: 'a.jpg', sequencia: 7, url: 'u/a' },
        { produto_id: 1, filename: 'b.jpg', sequencia: 1 },
        { produto_id: 1, file: 'c.jpg', sequencia: 2, url: 'u/c' },
        { produto_id: 1, filename: 'velha.png', sequencia: 2, img_ativa: false },
        { produto_id: 2, filename: 'nunca.png', sequencia: 1, img_ativa: false },
        { produto_id: 0, filename: 'z.png' },
        { produto_id: 3, arquivo_id: 9 },
      ],
      arquivos,
    );
    expect(plano.acoes).toEqual([
      { tipo: 'renomear', produtoId: 1, de: '003_a.jpg', para: '007_a.jpg' },
      { tipo: 'baixar', produtoId: 1, arquivo: '002_c.jpg', url: 'u/c' },
      { tipo: 'remover', produtoId: 1, arquivo: '002_velha.png' },
      { tipo: 'remover', produtoId: 2, arquivo: '001_nunca.png' },
    ]);
    expect(plano.semAcao).toBe(1);
    expect(plano.invalidas).toEqual(['produto_id inválido: 0', 'sem filename — produto 3, arquivo 9']);
  });
});

describe('synchronisation cycle', () => {
  it.each([
    [1, 30_000],
    [5, 30_000],
    [6, 60_000],
    [10, 60_000],
    [11, 300_000],
  ])('after %i failures in a row the retry waits %i ms', (n, ms) => expect(esperaDeRetentativa(n)).toBe(ms));

  it.each<[unknown, string]>([
    [{ dados: true, imagem: true }, 'tudo'],
    [{ imagem: true }, 'imagens'],
    [{ dados: true }, 'dados'],
    [null, 'dados'],
  ])('pdv_sync %j runs %s', (payload, tipo) => expect(tipoDoPdvSync(payload)).toBe(tipo));

  it('merges requests made during a cycle into one further cycle of kind "tudo"', async () => {
    let soltar!: () => void;
    const preso = new Promise<void>((ok) => (soltar = ok));
    let downloads = 0;
    rotas['GET /general/pdv/TOK/download'] = async () => {
      if (++downloads === 1) await preso;
      return { status: 204 };
    };
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ json: {} });
    rotas['GET /general/pdv/TOK/download-img'] = () => ({ status: 204 });
    const primeiro = sincronizador.agora('dados');
    await esperar(() => downloads === 1);
    void sincronizador.agora('dados');
    void sincronizador.agora('imagens');
    expect(lojaStatusSync.obter().dados.estado).toBe('rodando');
    soltar();
    await primeiro;
    await esperar(() => !sincronizador.emAndamento && chamadas().length === 5);
    expect(chamadas()).toEqual(['GET download', 'PUT confirm-download', 'GET download', 'PUT confirm-download', 'GET download-img']);
    expect(lojaStatusSync.obter()).toMatchObject({ dados: { estado: 'ok' }, imagens: { estado: 'ok' } });
    expect(sincronizador.falhasSeguidas).toBe(0);
  });

  it('counts failed cycles, resets on success, and a logout hides a cycle still running', async () => {
    rotas['GET /general/pdv/TOK/download'] = () => ({ status: 500, json: { error: 'fora' } });
    await sincronizador.agora('dados');
    await sincronizador.agora('dados');
    expect(sincronizador.falhasSeguidas).toBe(2);
    expect(lojaStatusSync.obter().dados.estado).toBe('erro');
    rotas['GET /general/pdv/TOK/download'] = () => ({ status: 204 });
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ json: {} });
    await sincronizador.agora('dados');
    expect(sincronizador.falhasSeguidas).toBe(0);

    let soltar!: () => void;
    const preso = new Promise<void>((ok) => (soltar = ok));
    rotas['GET /general/pdv/TOK/download'] = async () => {
      await preso;
      return { status: 204 };
    };
    const ciclo = sincronizador.agora('dados');
    await esperar(() => lojaStatusSync.obter().dados.estado === 'rodando');
    sincronizador.limpar();
    soltar();
    await ciclo;
    expect(lojaStatusSync.obter()).toEqual({ dados: { estado: 'parado' }, imagens: { estado: 'parado' } });
  });

  it('the start-up download refuses to overlap a running cycle', async () => {
    let soltar!: () => void;
    const preso = new Promise<void>((ok) => (soltar = ok));
    rotas['GET /general/pdv/TOK/download'] = async () => {
      await preso;
      return { status: 204 };
    };
    rotas['PUT /general/pdv/TOK/confirm-download'] = () => ({ json: {} });
    const ciclo = sincronizador.agora('dados');
    await esperar(() => erp.pedidos.length === 1);
    await sincronizador.noBoot(true);
    expect(p.logs.find((l) => l.contexto === 'sync/dados')?.mensagem).toBe('ciclo já em andamento — o boot não abre outro');
    soltar();
    await ciclo;
    expect(chamadas()).toEqual(['GET download', 'PUT confirm-download']);
  });
});

async function esperar(cond: () => boolean | Promise<boolean>, ms = 5000): Promise<void> {
  const fim = Date.now() + ms;
  while (!(await cond())) {
    if (Date.now() > fim) throw new Error('condição não chegou a tempo');
    await new Promise((r) => setTimeout(r, 10));
  }
}
