// The exchange table read from a real SQLite file and saved to a loopback server.
import Database from 'better-sqlite3';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { erpAuth } from '../../api/erpAuth';
import { definirImplantacao } from '../../api/implantacao';
import { definirAssinador } from '../../api/servidorHttp';
import { jwt, servidorDeTeste, type ServidorDeTeste } from '../../api/teste/servidor';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { definirEscritorDeLog } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { criarTabelas, EMPRESA, inserir } from '../produtos/__testes__/fixtura';
import { lerTabelaDeCambio, salvarCambio } from './cambio';
import { recarregarTerminal } from './terminal';

let p: Preparo;
let db: Database.Database;
let srv: ServidorDeTeste;
let resposta: { status: number; json: unknown };

beforeAll(async () => {
  definirEscritorDeLog(async () => undefined);
  srv = await servidorDeTeste((q) => {
    if (q.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }) } };
    if (q.caminho === '/general/coin/1/cambio') return resposta;
    return { status: 404, json: { error: 'nada' } };
  });
  definirAssinador({ passaporteAuth: async () => 'x', wbSignature: async () => 'x', canalToken: async () => 'c' });
  erpAuth.definirFonteDoTokenDoPdv(async () => 'T');
});
afterAll(async () => {
  await srv.fechar();
  definirEscritorDeLog(undefined);
});

beforeEach(() => {
  p = preparar();
  recarregarTerminal();
  sessaoOperador.definir({ email: 'admin@x', senha: 'x', usuarioId: 1, empresaId: EMPRESA, nome: 'ADMIN', nivelId: 1, terminal: false });
  definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
  erpAuth.limpar();
  srv.pedidos.length = 0;
  db = new Database(p.motor.arquivo);
  criarTabelas(db);
  inserir(db, 'pdv', { id: 7, empresa_id: EMPRESA, layout: 'pdv', modelo_pre_venda: 'nenhum' });
});
afterEach(() => {
  db.close();
  p.fim();
});

const moedas = (transacoes: unknown, padrao: number | null = 1) => {
  db.prepare('INSERT OR REPLACE INTO empresa (id, moeda_padrao_id) VALUES (?, ?)').run(EMPRESA, padrao);
  const ins = db.prepare('INSERT INTO moeda (id, descricao, simbolo, transacoes, ativo) VALUES (?, ?, ?, ?, 1)');
  ins.run(1, 'REAL', 'R$', typeof transacoes === 'string' ? transacoes : JSON.stringify(transacoes));
  ins.run(2, 'DOLAR', 'US$', null);
  ins.run(3, 'GUARANI', '₲', null);
};

describe('exchange table', () => {
  it.each([
    [
      'sorted by description, unknown currency dropped, operation read',
      [{ moeda_id: 3, operacao: '/', cambio: '1380.00' }, { moeda_id: 9, operacao: '*', cambio: '2' }, { moeda_id: 2, operacao: '*', cambio: '5.4200' }],
      [
        { moeda_id: 2, descricao: 'DOLAR', simbolo: 'US$', operacao: '*', cambio: '5.42' },
        { moeda_id: 3, descricao: 'GUARANI', simbolo: '₲', operacao: '/', cambio: '1380' },
      ],
    ],
    ['empty list', [], []],
    ['unreadable list', '{não é json', []],
  ])('%s', async (_n, transacoes, esperado) => {
    moedas(transacoes);
    expect(await lerTabelaDeCambio()).toEqual({ base: { id: 1, descricao: 'REAL' }, moedas: esperado });
  });

  it('a company without a currency has no table', async () => {
    moedas([], null);
    expect(await lerTabelaDeCambio()).toEqual({ base: null, moedas: [] });
  });

  it.each([
    ['saved', { status: 200, json: { ok: true } }, { ok: true }],
    ['the server text on a refusal', { status: 422, json: { error: 'Câmbio fora da faixa.' } }, { ok: false, chave: '', texto: 'Câmbio fora da faixa.' }],
  ])('%s', async (_n, r, esperado) => {
    resposta = r;
    expect(await salvarCambio(1, [{ moeda_id: 2, cambio: '5,5' }, { moeda_id: 3, cambio: '1400' }])).toEqual(esperado);
    const put = srv.pedidos.filter((q) => q.caminho === '/general/coin/1/cambio');
    expect(put.map((q) => [q.metodo, JSON.parse(q.corpo)])).toEqual([['PUT', { transacoes: [{ moeda_id: 2, cambio: '5.5' }, { moeda_id: 3, cambio: '1400' }] }]]);
  });

  it('a rate that is not a number is refused before sending', async () => {
    expect(await salvarCambio(1, [{ moeda_id: 2, cambio: 'abc' }])).toEqual({ ok: false, chave: 'venda.cambio.erroSalvar', texto: 'Erro ao salvar' });
    expect(srv.pedidos).toEqual([]);
  });
});
