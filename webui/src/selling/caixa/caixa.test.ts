// The register against a real SQLite file through the data layer: the situation and its
// rules, the opening written with its outbox row in one atomic group, the offline
// closing, the protective triggers in the register's life, and the server closing
// against a loopback ERP (answer, refusal, no answer at all).
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { bancoLocal, estruturaDdl, type TabelaDdl } from '../../data';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { contagemVazia, novoLancamento, payloadDeFechamento } from '../../domain/caixa';
import { erpAuth } from '../../api/erpAuth';
import { definirAssinador } from '../../api/servidorHttp';
import { definirImplantacao } from '../../api/implantacao';
import { jwt, servidorDeTeste, type ServidorDeTeste } from '../../api/teste/servidor';
import { definirEscritorDeLog } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { iniciarIdiomas } from '../../i18n';
import { fechamentoService } from './servidor';
import { anotarMovimento, anotarVenda } from './totais';
import {
  abrirCaixa,
  exigirCaixaDoOperador,
  exigirDonoDaGaveta,
  exigirPodeAbrir,
  impedimentoDeVenda,
  lerSituacao,
  vendaPermitida,
} from './situacao';

const col = (s: string) =>
  s.split(/\s+/).map((p) => {
    const [column_name, t] = p.split(':');
    return { column_name, data_type: t === 'i' ? 'integer' : t === 'bo' ? 'boolean' : t === 'n' ? 'numeric(14,2)' : 'text' };
  });

const DESCRICAO: TabelaDdl[] = [
  { item: 'pdv', ddl: col('id:i empresa_id:i apelido token active_checkout:bo gaveta_automatica:bo'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'empresa', ddl: col('id:i empresa pais:i moeda_padrao_id:i'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'usuarios', ddl: col('id:i usuario nome_completo apelido avatar'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'vendas', ddl: col('hibrido_id:i id:i pdv_uuid pdv_id:i caixa_id:i status'), chaves: { pk: { colunas: ['id'] } } },
  {
    item: 'financeiro_caixa',
    ddl: col(
      `hibrido_id:i id:i pdv_uuid empresa_id:i pdv_id:i operador_id:i data_abertura saldo_abertura:n conferido:bo status inf_caixa
       inf_conferencia saldo_fechamento:n saldo_fechamentocredito:n saldo_fechamentodebito:n saldo_fechamentopix:n
       saldo_fechamentocheque:n saldo_fechamentovale:n data_fechamento dados`,
    ),
    chaves: { pk: { colunas: ['id'] } },
  },
];

let p: Preparo;
const operador = (usuarioId: number) => sessaoOperador.definir({ email: `u${usuarioId}@loja`, senha: 'x', usuarioId, empresaId: 1, nome: `U${usuarioId}`, terminal: false });

async function terminal(opera = true, gaveta = false) {
  await bancoLocal.execute('INSERT INTO "pdv" ("id", "empresa_id", "apelido", "token", "active_checkout", "gaveta_automatica") VALUES (9, 1, $1, $2, $3, $4)', [
    'CAIXA 01',
    'T',
    opera,
    gaveta,
  ]);
}
const linhas = (sql: string) => bancoLocal.select<Record<string, unknown>>(sql);
const fila = () => linhas('SELECT "tipo", "referencia", "json", "usuario_id" FROM "sincronizacao" ORDER BY "id"');

beforeAll(() => {
  iniciarIdiomas();
  definirEscritorDeLog(async () => undefined);
});
beforeEach(async () => {
  p = preparar();
  await estruturaDdl.aplicar(DESCRICAO);
  await bancoLocal.execute(`INSERT INTO "usuarios" ("id", "usuario", "nome_completo", "apelido") VALUES (3, 'ana@loja', 'ANA PAULA', 'ANA'), (4, 'bia@loja', 'BEATRIZ', '')`);
  operador(3);
});
afterEach(() => p.fim());
afterAll(() => definirEscritorDeLog(undefined));

describe('situation and rules', () => {
  test.each([
    ['no terminal record', async () => undefined, 'nao-opera'],
    ['register off', () => terminal(false), 'nao-opera'],
    ['register on, none open', () => terminal(true), 'fechado'],
  ])('%s', async (_n, montar, estado) => {
    await montar();
    const s = await lerSituacao();
    expect(s.estado).toBe(estado);
    expect(vendaPermitida(s)).toBe(estado !== 'fechado');
  });

  test('the open row with the highest local key counts; whose it is decides the rules', async () => {
    await terminal();
    await bancoLocal.execute(
      `INSERT INTO "financeiro_caixa" ("hibrido_id", "pdv_id", "operador_id", "status", "pdv_uuid", "id") VALUES
       (1, 9, 3, 'F', 'u1', 50), (2, 9, 4, ' A ', 'u2', NULL), (3, 8, 3, 'A', 'u3', 60)`,
    );
    let s = await lerSituacao();
    expect(s.aberto).toMatchObject({ hibridoId: 2, operadorNome: 'BEATRIZ', id: null });
    expect(s.deOutroUsuario).toBe('BEATRIZ');
    expect(impedimentoDeVenda(s)).toMatchObject({ titulo: 'Este PDV tem caixa aberto para o usuário BEATRIZ' });
    expect(() => exigirCaixaDoOperador(s)).toThrow('Um usuário não opera no caixa de outro. BEATRIZ precisa entrar e fechar o caixa antes.');
    expect(() => exigirDonoDaGaveta(s)).toThrow('BEATRIZ');
    expect(() => exigirPodeAbrir(s)).toThrow('O caixa já está aberto.');

    operador(4);
    s = await lerSituacao();
    expect(s.deOutroUsuario).toBeNull();
    expect(impedimentoDeVenda(s)).toBeNull();
    expect(() => exigirDonoDaGaveta(s)).not.toThrow();
    expect(() => exigirCaixaDoOperador(s)).toThrow('O caixa ainda não foi sincronizado com o servidor — aguarde para lançar movimentos.');
    await bancoLocal.execute('UPDATE "financeiro_caixa" SET "id" = 51 WHERE "hibrido_id" = 2');
    expect(exigirCaixaDoOperador(await lerSituacao())).toMatchObject({ id: 51, hibridoId: 2 });

    // An operator the user table does not know yet is named by id.
    await bancoLocal.execute('UPDATE "financeiro_caixa" SET "operador_id" = 77 WHERE "hibrido_id" = 2');
    expect((await lerSituacao()).deOutroUsuario).toBe('#77');
  });

  test('refusals of a closed register and of a terminal without one', async () => {
    await terminal();
    const s = await lerSituacao();
    expect(impedimentoDeVenda(s)?.message).toBe('Não há caixa aberto — abra o caixa antes de vender.');
    expect(() => exigirCaixaDoOperador(s)).toThrow('Não há caixa aberto neste terminal.');
    expect(() => exigirPodeAbrir({ ...s, estado: 'nao-opera' })).toThrow('Este terminal não opera caixa.');
  });

  test('a missing register table counts as no open register', async () => {
    await terminal();
    await bancoLocal.execute('DROP TABLE "financeiro_caixa"');
    expect((await lerSituacao()).estado).toBe('fechado');
  });
});

describe('opening', () => {
  test.each([
    ['-10', 'O saldo de abertura não pode ser negativo.'],
    ['', 'Informe o saldo de abertura.'],
    ['dez', 'Informe um valor válido.'],
  ])('typed %j is refused and nothing is written', async (saldo, msg) => {
    await terminal();
    await expect(abrirCaixa({ saldo, origem: 'informado' })).rejects.toThrow(msg);
    expect(await linhas('SELECT * FROM "financeiro_caixa"')).toEqual([]);
    expect(await fila()).toEqual([]);
  });

  test('"0" opens: the row and its upload document, with the same identity, in one group', async () => {
    await terminal();
    const agora = new Date('2026-03-02T11:00:00Z');
    const c = await abrirCaixa({ saldo: '0', origem: 'informado' }, agora);
    const [row] = await linhas('SELECT * FROM "financeiro_caixa"');
    expect(row).toMatchObject({ hibrido_id: c.hibridoId, pdv_id: 9, empresa_id: 1, operador_id: 3, status: 'A', saldo_abertura: '0.00', conferido: 0, data_abertura: agora.toISOString(), inf_caixa: '' });
    expect(row.pdv_uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const [doc] = await fila();
    expect(doc).toMatchObject({ tipo: 'financeiro_caixa', referencia: c.hibridoId, usuario_id: 3 });
    expect(JSON.parse(String(doc.json))).toMatchObject({ pdv_uuid: row.pdv_uuid, hibrido_id: c.hibridoId, origem_saldo: 'informado', conferido: false, status: 'A', saldo_abertura: '0.00', data_abertura: agora.toISOString() });
    expect((await lerSituacao()).estado).toBe('aberto');
    await expect(abrirCaixa({ saldo: '5', origem: 'informado' })).rejects.toThrow('Já existe um caixa aberto neste terminal.');
  });

  test('an inherited balance is used as given', async () => {
    await terminal();
    await abrirCaixa({ saldo: '321.09', origem: 'herdado' });
    expect(JSON.parse(String((await fila())[0].json))).toMatchObject({ saldo_abertura: '321.09', origem_saldo: 'herdado' });
  });

  test('an outbox write that fails leaves no register behind', async () => {
    await terminal();
    await bancoLocal.execute(`CREATE TRIGGER "cheio" BEFORE INSERT ON "sincronizacao" BEGIN SELECT RAISE(ABORT, 'disco cheio'); END`);
    await expect(abrirCaixa({ saldo: '10', origem: 'informado' })).rejects.toThrow('disco cheio');
    expect(await linhas('SELECT * FROM "financeiro_caixa"')).toEqual([]);
    expect(p.motor.sessaoAberta()).toBe(false);
  });

  test.each([
    ['no terminal record', async () => undefined, () => operador(3), 'Terminal sem registro — não há caixa para abrir.'],
    ['nobody logged in', () => terminal(), () => sessaoOperador.limpar(), 'Sem operador logado — não há quem abra o caixa.'],
  ])('%s', async (_n, montar, quem, msg) => {
    await montar();
    quem();
    await expect(abrirCaixa({ saldo: '1', origem: 'informado' })).rejects.toThrow(msg);
  });
});

describe('closing offline and the protective triggers', () => {
  const payload = () => {
    const c = contagemVazia();
    c.lancamentos = [novoLancamento('50', null), novoLancamento('100', null)];
    c.saldo_fechamentopix = '12.00';
    c.inf_caixa = 'sem rede';
    return payloadDeFechamento(c, 1);
  };

  test('the closing document and the closed row go together; a later echo cannot reopen it', async () => {
    await terminal();
    const c = await abrirCaixa({ saldo: '20', origem: 'informado' });
    await bancoLocal.execute('INSERT INTO "vendas" ("hibrido_id", "pdv_id", "caixa_id", "status") VALUES (1, 9, $1, $2)', [c.hibridoId, 'F']);
    await fechamentoService.fecharOffline(payload(), new Date('2026-03-02T20:00:00Z'));
    const [row] = await linhas('SELECT * FROM "financeiro_caixa"');
    expect(row).toMatchObject({ status: 'F', saldo_fechamento: '150.00', saldo_fechamentopix: '12.00', inf_caixa: 'sem rede', data_fechamento: '2026-03-02T20:00:00.000Z', conferido: 0, pdv_uuid: c.pdvUuid });
    expect(JSON.parse(String(row.dados))).toEqual({ dinheiro: [{ moeda_id: 1, valor_base: 150 }] });
    const docs = await fila();
    expect(docs.map((d) => d.tipo)).toEqual(['financeiro_caixa', 'financeiro_caixa']);
    // The closing travels under the identity of the opening, with the opening's fields.
    expect(JSON.parse(String(docs[1].json))).toMatchObject({ pdv_uuid: c.pdvUuid, hibrido_id: c.hibridoId, status: 'F', saldo_abertura: '20.00', saldo_fechamento: '150.00', conferido: false });
    expect((await lerSituacao()).estado).toBe('fechado');

    // The server echoes the opening back (download): the merge trigger copies it onto
    // the local row, and the closed-row trigger refuses to reopen it.
    await bancoLocal.execute(`INSERT OR IGNORE INTO "financeiro_caixa" ("hibrido_id", "id", "pdv_id", "status", "saldo_fechamento") VALUES ($1, 700, 9, 'A', NULL)`, [c.hibridoId]);
    expect(await linhas('SELECT "status", "saldo_fechamento" FROM "financeiro_caixa"')).toEqual([{ status: 'F', saldo_fechamento: '150.00' }]);
    await bancoLocal.execute(`UPDATE "financeiro_caixa" SET "saldo_fechamento" = NULL`);
    expect(await linhas('SELECT "saldo_fechamento" FROM "financeiro_caixa"')).toEqual([{ saldo_fechamento: '150.00' }]);

    // The server's closed register arrives: the local one goes and its sales are unlinked.
    await bancoLocal.execute(`INSERT OR IGNORE INTO "financeiro_caixa" ("hibrido_id", "id", "pdv_id", "status", "saldo_fechamento") VALUES ($1, 700, 9, 'F', '150.00')`, [c.hibridoId]);
    expect(await linhas('SELECT * FROM "financeiro_caixa"')).toEqual([]);
    expect(await linhas('SELECT "caixa_id" FROM "vendas"')).toEqual([{ caixa_id: null }]);
  });

  test('an open register echoed by the download merges into the local row and gets its server id', async () => {
    await terminal();
    const c = await abrirCaixa({ saldo: '20', origem: 'informado' });
    await bancoLocal.execute(`INSERT OR IGNORE INTO "financeiro_caixa" ("hibrido_id", "id", "pdv_id", "pdv_uuid", "operador_id", "status", "saldo_abertura") VALUES ($1, 701, 9, $2, 3, 'A', '20.00')`, [
      c.hibridoId,
      c.pdvUuid,
    ]);
    expect(await linhas('SELECT count(*) AS n FROM "financeiro_caixa"')).toEqual([{ n: 1 }]);
    expect(exigirCaixaDoOperador(await lerSituacao())).toMatchObject({ id: 701, hibridoId: c.hibridoId, pdvUuid: c.pdvUuid });
  });

  test("the offline summary compares the count with the register's own tally: opening, sales and movements", async () => {
    await terminal();
    const c = await abrirCaixa({ saldo: '200', origem: 'informado' });
    await anotarVenda(bancoLocal, c.pdvUuid!, 'venda-1', [
      { tipo_liquidacao: 'efetivo', valor: '50' },
      { tipo_liquidacao: 'pix', valor: '75.43' },
    ]);
    await anotarVenda(bancoLocal, c.pdvUuid!, 'venda-2', [
      { tipo_liquidacao: 'efetivo', valor: '10' },
      { tipo_liquidacao: 'troco', valor: '-7.23' },
    ]);
    // another register's sale is not this one's
    await anotarVenda(bancoLocal, 'outro-caixa', 'venda-3', [{ tipo_liquidacao: 'efetivo', valor: '999' }]);
    await bancoLocal.execute('UPDATE "financeiro_caixa" SET "id" = 700 WHERE "hibrido_id" = $1', [c.hibridoId]);
    await anotarMovimento(700, 'sangria', 20, 1);
    await anotarMovimento(700, 'suprimento', 20, 2);
    const contagem = contagemVazia();
    contagem.lancamentos = [novoLancamento('252.77', null)];
    contagem.saldo_fechamentopix = '75.43';
    const r = await fechamentoService.fecharOffline(payloadDeFechamento(contagem, 1), new Date('2026-03-02T20:00:00Z'));
    expect(r.dinheiro).toEqual({ abertura: '200.00', vendas: '52.77', recebimentos: '0.00', suprimentos: '20.00', sangrias: '20.00', esperado: '252.77', informado: '252.77' });
    expect(r.formas.filter((f) => f.esperado !== '0.00' || f.informado !== '0.00').map((f) => [f.forma, f.esperado, f.informado])).toEqual([['pix', '75.43', '75.43']]);
  });

  test('an outbox failure keeps the register open', async () => {
    await terminal();
    await abrirCaixa({ saldo: '20', origem: 'informado' });
    await bancoLocal.execute(`CREATE TRIGGER "cheio" BEFORE INSERT ON "sincronizacao" BEGIN SELECT RAISE(ABORT, 'disco cheio'); END`);
    await expect(fechamentoService.fecharOffline(payload())).rejects.toThrow('disco cheio');
    expect(await linhas('SELECT "status", "saldo_fechamento" FROM "financeiro_caixa"')).toEqual([{ status: 'A', saldo_fechamento: null }]);
    expect((await fila()).length).toBe(1);
  });

  test('a local register without identity cannot be closed offline', async () => {
    await terminal();
    await bancoLocal.execute(`INSERT INTO "financeiro_caixa" ("pdv_id", "operador_id", "status", "pdv_uuid") VALUES (9, 3, 'A', '')`);
    await expect(fechamentoService.fecharOffline(payload())).rejects.toThrow('O caixa local está sem identidade — não é possível fechar.');
    expect(await fila()).toEqual([]);
  });
});

describe('closing on the server', () => {
  let srv: ServidorDeTeste;
  let resposta: { status: number; json: unknown };
  beforeAll(async () => {
    srv = await servidorDeTeste((q) => {
      if (q.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }) } };
      if (q.caminho === '/finance/cashier/51/close') return resposta;
      if (q.caminho === '/finance/cashier/51/summary') return { json: { id: 51, status: 'F', dinheiro: { esperado: '170.00', informado: '150.00' } } };
      return { status: 404, json: { error: 'nada' } };
    });
    definirAssinador({ passaporteAuth: async () => 'x', wbSignature: async () => 'x', canalToken: async () => 'c' });
    erpAuth.definirFonteDoTokenDoPdv(async () => 'T');
  });
  afterAll(() => srv.fechar());
  beforeEach(async () => {
    definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
    erpAuth.limpar();
    srv.pedidos.length = 0;
    await terminal();
    await bancoLocal.execute(`INSERT INTO "financeiro_caixa" ("hibrido_id", "id", "pdv_id", "operador_id", "status", "pdv_uuid", "saldo_abertura") VALUES (5, 51, 9, 3, 'A', 'u5', '20.00')`);
  });

  const payload = () => {
    const c = contagemVazia();
    c.lancamentos = [novoLancamento('150', null)];
    return payloadDeFechamento(c, 1);
  };
  const fechamentos = () => srv.pedidos.filter((q) => q.caminho.endsWith('/close'));

  test('an answer closes the local row; the summary comes from GET summary when the answer has none', async () => {
    resposta = { status: 200, json: { ok: true } };
    const r = await fechamentoService.fecharEResumir({ id: 51, hibridoId: 5 }, payload());
    expect(r).toMatchObject({ tipo: 'fechado', resumo: { id: 51, dinheiro: { esperado: '170.00', informado: '150.00', sangrias: '0.00' } } });
    expect(JSON.parse(fechamentos()[0].corpo)).toMatchObject({ saldo_fechamento: 150, dinheiro: [{ moeda_id: 1, valor_base: 150 }] });
    expect(await linhas('SELECT "status", "saldo_fechamento", "id", "pdv_uuid" FROM "financeiro_caixa"')).toEqual([{ status: 'F', saldo_fechamento: '150.00', id: 51, pdv_uuid: 'u5' }]);
  });

  test('a refusal (register closed by another operator) shows the server text and changes nothing', async () => {
    resposta = { status: 422, json: { error: 'O caixa #51 já foi fechado por RICARDO.' } };
    expect(await fechamentoService.fecharEResumir({ id: 51, hibridoId: 5 }, payload())).toEqual({ tipo: 'erro', mensagem: 'O caixa #51 já foi fechado por RICARDO.' });
    expect(fechamentos()).toHaveLength(1);
    expect(await linhas('SELECT "status" FROM "financeiro_caixa"')).toEqual([{ status: 'A' }]);
    expect(await fila()).toEqual([]);
  });

  test('no answer twice: asked again once, then the offline question; nothing local changes', async () => {
    resposta = { status: 200, json: { ok: true } };
    await fechamentoService.rascunho(51).catch(() => null); // the token is taken while the server is up
    definirImplantacao({ api_url: 'http://127.0.0.1:9', tempo_real_url: 'http://127.0.0.1:9' });
    expect(await fechamentoService.fecharEResumir({ id: 51, hibridoId: 5 }, payload())).toEqual({ tipo: 'semResposta' });
    expect(fechamentos()).toHaveLength(0);
    expect(await linhas('SELECT "status" FROM "financeiro_caixa"')).toEqual([{ status: 'A' }]);
  });
});
