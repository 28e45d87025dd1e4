// The release-protocol retry against a guarded route that answers the recorded 403.
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { erpApi, repetirSeDuplicada } from './erpApi';
import { erpAuth } from './erpAuth';
import { protocolosDeLiberacao, type PedidoDeRota } from './protocolosDeLiberacao';
import { definirAssinador } from './servidorHttp';
import { definirImplantacao } from './implantacao';
import { sessaoOperador } from '../shell/sessao';
import { definirEscritorDeLog } from '../shell/log';
import { jwt, servidorDeTeste, type ServidorDeTeste } from './teste/servidor';

// What the ERP answers to a call that needs a supervisor's release.
const RECUSA_GRAVADA = {
  error: 'Fechar o caixa exige liberação do supervisor',
  msg: 'Fechar o caixa exige liberação do supervisor',
  permissao: { liberavel: true, metodo: 'PUT', url: '/finance/cashier/:id/close', chave: 'caixa.fechar' },
};

let srv: ServidorDeTeste;
let protocoloValido = 'P-1';

beforeAll(async () => {
  srv = await servidorDeTeste();
  definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
  definirAssinador({ passaporteAuth: async () => 'x', wbSignature: async () => 'x', canalToken: async () => 'c' });
  definirEscritorDeLog(async () => undefined);
  sessaoOperador.definir({ email: 'a@b', senha: 'x', usuarioId: 1, empresaId: 1, nome: 'A', terminal: false });
  erpAuth.definirFonteDoTokenDoPdv(async () => 'T');
});
afterAll(async () => {
  definirEscritorDeLog(undefined);
  protocolosDeLiberacao.definirPedido(null);
  await srv.fechar();
});
beforeEach(() => {
  srv.pedidos.length = 0;
  protocolosDeLiberacao.limpar();
  protocolosDeLiberacao.definirPedido(null);
  protocoloValido = 'P-1';
  srv.tratar((p) => {
    if (p.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }) } };
    if (p.caminho.startsWith('/finance/cashier/')) {
      const lib = String(p.cabecalhos.liberacao ?? '').split(',');
      return lib.includes(protocoloValido) ? { json: { fechado: true } } : { status: 403, json: RECUSA_GRAVADA };
    }
    if (p.caminho === '/sales/devolution') return { status: 403, json: { error: 'Proibido' } };
    return { json: {} };
  });
});

const chamadasAoCaixa = () => srv.pedidos.filter((p) => p.caminho.startsWith('/finance/cashier/'));

describe('guarded route', () => {
  test('a releasable 403 asks once and retries with the protocol', async () => {
    const pedir = vi.fn(async (_p: PedidoDeRota) => ({ protocolo: 'P-1', expiraEm: Date.now() + 600_000 }));
    protocolosDeLiberacao.definirPedido(pedir);
    const r = await erpApi.put('/finance/cashier/7/close/?x=1', { nota: 'ok' });
    expect(r).toMatchObject({ error: false, data: { fechado: true } });
    expect(pedir).toHaveBeenCalledTimes(1);
    expect(pedir.mock.calls[0][0]).toEqual({
      metodo: 'put',
      url: '/finance/cashier/:id/close',
      caminho: '/finance/cashier/7/close',
      msg: 'Fechar o caixa exige liberação do supervisor',
    });
    const [primeira, segunda] = chamadasAoCaixa();
    expect(primeira.cabecalhos.liberacao).toBeUndefined();
    expect(segunda.cabecalhos.liberacao).toBe('P-1');
    expect(segunda.corpo).toBe('{"nota":"ok"}');

    // While valid, the protocol goes with the first try.
    await erpApi.put('/finance/cashier/7/close', { nota: 'ok' });
    expect(chamadasAoCaixa()[2].cabecalhos.liberacao).toBe('P-1');
    expect(pedir).toHaveBeenCalledTimes(1);
  });

  test('an expired protocol is not sent, and a new 403 asks again', async () => {
    let n = 0;
    protocolosDeLiberacao.definirPedido(async () => ({ protocolo: `P-${++n}`, expiraEm: Date.now() + 50 }));
    await erpApi.put('/finance/cashier/7/close', {});
    await new Promise((r) => setTimeout(r, 80));
    protocoloValido = 'P-2';
    const r = await erpApi.put('/finance/cashier/7/close', {});
    expect(r.error).toBe(false);
    const c = chamadasAoCaixa();
    expect(c.map((p) => p.cabecalhos.liberacao)).toEqual([undefined, 'P-1', undefined, 'P-2']);
  });

  test('a refused release returns the original 403', async () => {
    protocolosDeLiberacao.definirPedido(async () => null);
    const r = await erpApi.put('/finance/cashier/7/close', {});
    expect(r).toMatchObject({ error: true, statusCode: 403, msg: 'Fechar o caixa exige liberação do supervisor' });
    expect(r.corpo?.permissao).toEqual(RECUSA_GRAVADA.permissao);
    expect(chamadasAoCaixa()).toHaveLength(1);
  });

  test('without anyone to ask, the release is refused and the 403 is returned', async () => {
    const r = await erpApi.put('/finance/cashier/7/close', {});
    expect(r).toMatchObject({ error: true, statusCode: 403, msg: 'Fechar o caixa exige liberação do supervisor' });
  });

  test('a 403 without permissao.liberavel is returned without asking', async () => {
    const pedir = vi.fn(async () => ({ protocolo: 'P-1', expiraEm: Date.now() + 600_000 }));
    protocolosDeLiberacao.definirPedido(pedir);
    const r = await erpApi.post('/sales/devolution', {});
    expect(r).toMatchObject({ error: true, statusCode: 403, msg: 'Proibido' });
    expect(pedir).not.toHaveBeenCalled();
  });

  test('concurrent 403s on one route share one release request', async () => {
    let liberar!: (v: { protocolo: string; expiraEm: number }) => void;
    const pedir = vi.fn(() => new Promise<{ protocolo: string; expiraEm: number }>((r) => (liberar = r)));
    protocolosDeLiberacao.definirPedido(pedir);
    const todas = Promise.all([erpApi.put('/finance/cashier/7/close', {}), erpApi.put('/finance/cashier/7/close/', {})]);
    while (pedir.mock.calls.length === 0 || chamadasAoCaixa().length < 2) await new Promise((r) => setTimeout(r, 5));
    liberar({ protocolo: 'P-1', expiraEm: Date.now() + 600_000 });
    const rs = await todas;
    expect(rs.every((r) => !r.error)).toBe(true);
    expect(pedir).toHaveBeenCalledTimes(1);
  });

  test("the caller's own liberacao header is joined with the protocol", async () => {
    protocolosDeLiberacao.definirPedido(async () => ({ protocolo: 'P-1', expiraEm: Date.now() + 600_000 }));
    await erpApi.put('/finance/cashier/7/close', {}, { headers: { liberacao: 'R-9' } });
    expect(chamadasAoCaixa().map((p) => p.cabecalhos.liberacao)).toEqual(['R-9', 'R-9,P-1']);
  });
});

describe('erpApi results', () => {
  test('never throws: no token gives status 0 with the error text', async () => {
    sessaoOperador.limpar();
    erpAuth.limpar();
    expect(await erpApi.get('/qualquer')).toMatchObject({ error: true, statusCode: 0, msg: 'Sem sessão — faça login novamente.' });
    sessaoOperador.definir({ email: 'a@b', senha: 'x', usuarioId: 1, empresaId: 1, nome: 'A', terminal: false });
  });

  test('an unreadable success body is status 0', async () => {
    srv.tratar((p) => (p.caminho === '/auth/token' ? { json: { jwt_token: jwt({ exp: 9e9 }) } } : { texto: '<html>' }));
    const r = await erpApi.get('/pagina');
    expect(r.error).toBe(true);
    expect(r.statusCode).toBe(0);
  });

  test('duplicada is marked and repeated up to 4 tries', async () => {
    let n = 0;
    srv.tratar((p) => {
      if (p.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: 9e9 }) } };
      n++;
      return { status: 409, json: { msg: 'Pedido em duplicidade', duplicada: true } };
    });
    const r = await repetirSeDuplicada(() => erpApi.post('/auth/permission', {}), 4, 10);
    expect(r).toMatchObject({ error: true, duplicada: true, statusCode: 409 });
    expect(n).toBe(4);

    n = 0;
    srv.tratar((p) => {
      if (p.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: 9e9 }) } };
      return ++n < 2 ? { status: 409, json: { duplicada: true } } : { json: { id: 5 } };
    });
    expect(await repetirSeDuplicada(() => erpApi.post('/auth/permission', {}), 4, 10)).toMatchObject({ error: false, data: { id: 5 } });
    expect(n).toBe(2);
  });
});

test('protocol cache keys ignore case, query and trailing slashes', () => {
  protocolosDeLiberacao.guardar('PUT', '/a/b/?x=1', { protocolo: 'Q', expiraEm: 2000 });
  expect(protocolosDeLiberacao.protocoloPara('put', '/a/b', 1000)).toBe('Q');
  expect(protocolosDeLiberacao.protocoloPara('put', '/a/b', 2000)).toBeUndefined();
  expect(protocolosDeLiberacao.protocoloPara('put', '/a/b', 1000)).toBeUndefined();
});
