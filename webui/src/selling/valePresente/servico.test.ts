// The gift-card service against a loopback server, and the receipt company read from a
// real SQLite file.
import Database from 'better-sqlite3';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { erpAuth } from '../../api/erpAuth';
import { definirImplantacao } from '../../api/implantacao';
import { definirAssinador } from '../../api/servidorHttp';
import { jwt, servidorDeTeste, type Resposta, type ServidorDeTeste } from '../../api/teste/servidor';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { definirEscritorDeLog } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { criarTabelas, EMPRESA, inserir } from '../produtos/__testes__/fixtura';
import { empresaDoRecibo } from '../caixa/acoes';
import { ErroDoValePresente, lerExtrato, valePresenteService } from './servico';

let p: Preparo;
let srv: ServidorDeTeste;
let resposta: (caminho: string) => Resposta;

beforeAll(async () => {
  definirEscritorDeLog(async () => undefined);
  srv = await servidorDeTeste((q) => {
    if (q.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }) } };
    return resposta(q.caminho);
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
  sessaoOperador.definir({ email: 'admin@x', senha: 'x', usuarioId: 1, empresaId: EMPRESA, nome: 'ADMIN', nivelId: 1, terminal: false });
  definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
  erpAuth.limpar();
  srv.pedidos.length = 0;
  resposta = () => ({ status: 404, json: { error: 'nada' } });
});
afterEach(() => p.fim());

const pedidosAoVale = () => srv.pedidos.filter((q) => q.caminho.startsWith('/finance/'));

async function erroDe(f: () => Promise<unknown>): Promise<ErroDoValePresente> {
  try {
    await f();
  } catch (e) {
    expect(e).toBeInstanceOf(ErroDoValePresente);
    return e as ErroDoValePresente;
  }
  throw new Error('não falhou');
}

/** Points the client at a port where nothing answers any more. */
async function semServidor(): Promise<void> {
  const fechado = await servidorDeTeste();
  await fechado.fechar();
  definirImplantacao({ api_url: fechado.url, tempo_real_url: fechado.url });
}

describe('statement', () => {
  it('comes oldest first whatever the server order, read leniently, with the code encoded in the path', async () => {
    resposta = (c) =>
      c === '/finance/gift-voucher/GC%207%2F1/historic'
        ? {
            json: [
              { id: 9, datacriacao: '2026-02-02 11:05:00', operacao: 'compra', documento: 1301, valor: -25, saldo: '75.00', cliente: { id: 4, nome: 'JOAO' } },
              { id: 7, datacriacao: '2026-01-21 09:03:00', operacao: 'extorno', documento: '1234', valor: '30.00', saldo: '100.00', cliente: 'MARIA' },
              { id: 8, datacriacao: '2026-01-21 09:03:00', operacao: 'compra', documento: null, valor: '-0.005', saldo: '99.99', cliente: null },
              'lixo',
              { id: 1, datacriacao: '2026-01-05 10:12:00', operacao: 'recarga', valor: '150', saldo: '150' },
            ],
          }
        : { status: 404, json: { error: 'nada' } };
    const m = await valePresenteService.extrato('  GC 7/1 ');
    expect(m).toEqual([
      { data: '2026-01-05 10:12:00', operacao: 'recarga', documento: '', valor: '150.00', saldo: '150.00', cliente: '' },
      { data: '2026-01-21 09:03:00', operacao: 'extorno', documento: '1234', valor: '30.00', saldo: '100.00', cliente: 'MARIA' },
      { data: '2026-01-21 09:03:00', operacao: 'compra', documento: '', valor: '-0.01', saldo: '99.99', cliente: '' },
      { data: '2026-02-02 11:05:00', operacao: 'compra', documento: '1301', valor: '-25.00', saldo: '75.00', cliente: 'JOAO' },
    ]);
  });

  it.each([
    ['a wrapped list', { movimentos: [{ datacriacao: '2026-01-02', valor: '5', saldo: '5' }, { datacriacao: '2026-01-01', valor: '1', saldo: '1' }] }, ['1.00', '5.00']],
    ['same time and no ids: the order received', [{ datacriacao: 'x', valor: '1', saldo: '1' }, { datacriacao: 'x', valor: '2', saldo: '3' }], ['1.00', '2.00']],
    ['something that is not a list', { mensagem: 'ok' }, []],
  ])('reading %s', (_n, dados, valores) => {
    expect(lerExtrato(dados).map((m) => m.valor)).toEqual(valores);
  });

  it('an unknown code (404) has no movements; a server failure and no answer are reported', async () => {
    expect(await valePresenteService.extrato('NADA')).toEqual([]);

    resposta = () => ({ status: 500, json: { error: 'banco fora' } });
    const e = await erroDe(() => valePresenteService.extrato('GC-1'));
    expect([e.message, e.detalhe]).toEqual(['Não foi possível consultar o vale-presente', 'banco fora']);

    await semServidor();
    expect((await erroDe(() => valePresenteService.extrato('GC-1'))).message).toBe('Não foi possível consultar o vale-presente');
  });

  it('an empty code is refused before any request, in every operation', async () => {
    for (const f of [valePresenteService.extrato, valePresenteService.porCodigo, valePresenteService.pdf]) {
      expect((await erroDe(() => f('   '))).message).toBe('Informe o código do vale-presente.');
    }
    expect(pedidosAoVale()).toEqual([]);
  });
});

describe('card and PDF', () => {
  it('reads a card, null when unknown, and needs the connection', async () => {
    resposta = (c) => (c === '/finance/gift-voucher/GC-1' ? { json: { id: 3, codigo: 'GC-1', status: 'A', saldo: 100 } } : { status: 404, json: { error: 'Vale-presente não encontrado.' } });
    expect(await valePresenteService.porCodigo('GC-1')).toEqual({ id: 3, codigo: 'GC-1', status: 'A', saldo: '100.00' });
    expect(await valePresenteService.porCodigo('GC-2')).toBeNull();
    await semServidor();
    expect((await erroDe(() => valePresenteService.porCodigo('GC-1'))).message).toBe('Não foi possível consultar o vale-presente — é preciso conexão com o servidor.');
  });

  it('fetches the A4 statement as bytes, asking for the report kind', async () => {
    const pdf = '%PDF-1.4\n%%EOF\n';
    resposta = () => ({ texto: pdf, cabecalhos: { 'Content-Type': 'application/pdf' } });
    const bytes = await valePresenteService.pdf('GC-1');
    expect(Buffer.from(bytes).toString('latin1')).toBe(pdf);
    const q = pedidosAoVale()[0];
    expect([q.caminho, q.cabecalhos['kind-report']]).toEqual(['/finance/gift-voucher/GC-1/historic', 'a4']);

    resposta = () => ({ status: 500, texto: 'sem gerador' });
    const e = await erroDe(() => valePresenteService.pdf('GC-1'));
    expect([e.message, e.detalhe]).toEqual(['Não foi possível gerar o PDF', 'sem gerador']);
  });
});

describe('company of the receipt', () => {
  it('is the terminal company, and nothing before the first download', async () => {
    expect(await empresaDoRecibo()).toBeNull();
    const db = new Database(p.motor.arquivo);
    try {
      criarTabelas(db);
      inserir(db, 'pdv', { id: 7, empresa_id: EMPRESA, layout: 'pdv' });
      inserir(db, 'empresa', { id: EMPRESA, empresa: 'LOJA DEMO LTDA', fantasia: 'DEMO', cnpj: '11222333000181', cidade: 'CURITIBA', uf: 'PR' });
      expect(await empresaDoRecibo()).toEqual({
        razaoSocial: 'LOJA DEMO LTDA',
        fantasia: 'DEMO',
        cnpj: '11222333000181',
        logradouro: null,
        numero: null,
        cidade: 'CURITIBA',
        uf: 'PR',
        fone: null,
      });
    } finally {
      db.close();
    }
  });
});
