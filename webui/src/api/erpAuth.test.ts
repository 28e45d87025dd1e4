import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { erpAuth, lerPayload, TokenRecusado } from './erpAuth';
import { definirAssinador } from './servidorHttp';
import { definirImplantacao } from './implantacao';
import { sessaoOperador } from '../shell/sessao';
import { definirEscritorDeLog } from '../shell/log';
import { jwt, servidorDeTeste, type ServidorDeTeste } from './teste/servidor';

let srv: ServidorDeTeste;
let agora = 1_700_000_000_000;
const logs: string[] = [];

const operador = {
  email: 'Maria@Loja.com ',
  senha: 's3nh@',
  usuarioId: 7,
  empresaId: 1,
  nome: 'Maria',
  terminal: false,
};

beforeAll(async () => {
  srv = await servidorDeTeste();
  definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
  definirAssinador({ passaporteAuth: async () => 'x', wbSignature: async () => 'x', canalToken: async () => 'canal-abc' });
  erpAuth.definirRelogio(() => agora);
  erpAuth.definirFonteDoTokenDoPdv(async () => 'PDV-TOKEN');
  definirEscritorDeLog(async (_d, nome, linha) => {
    logs.push(`${nome}: ${linha}`);
  });
});
afterAll(async () => {
  erpAuth.definirRelogio(undefined);
  definirEscritorDeLog(undefined);
  await srv.fechar();
});
beforeEach(() => {
  erpAuth.limpar();
  sessaoOperador.definir(operador);
  srv.pedidos.length = 0;
  logs.length = 0;
});

const emSegundos = (s: number) => Math.floor(agora / 1000) + s;
const pedidosDeToken = () => srv.pedidos.filter((p) => p.caminho === '/auth/token').length;

describe('obterToken', () => {
  test('asks with the operator credentials, the channel token and the terminal token, then caches', async () => {
    const token = jwt({ exp: emSegundos(3600) });
    srv.tratar(() => ({ json: { jwt_token: token } }));
    expect(await erpAuth.obterToken()).toBe(token);
    expect(await erpAuth.obterToken()).toBe(token);
    expect(pedidosDeToken()).toBe(1);
    const h = srv.pedidos[0].cabecalhos;
    expect(h.authorization).toBe(`Basic ${Buffer.from('maria@loja.com:s3nh@').toString('base64')}`);
    expect(h['canal-token']).toBe('canal-abc');
    expect(h['pdv-token']).toBe('PDV-TOKEN');
  });

  test('a token 30 s from expiry is not reused (60 s margin)', async () => {
    srv.tratar(() => ({ json: { jwt_token: jwt({ exp: emSegundos(30) }) } }));
    await erpAuth.obterToken();
    await erpAuth.obterToken();
    expect(pedidosDeToken()).toBe(2);
  });

  test('a token without exp lasts 6 hours', async () => {
    srv.tratar(() => ({ json: { jwt_token: jwt({}) } }));
    await erpAuth.obterToken();
    agora += 6 * 3600_000 - 61_000;
    await erpAuth.obterToken();
    expect(pedidosDeToken()).toBe(1);
    agora += 2000;
    await erpAuth.obterToken();
    expect(pedidosDeToken()).toBe(2);
  });

  test('after a 401 no request is made until limpar (the next login)', async () => {
    srv.tratar(() => ({ status: 401, json: { error: 'Usuário sem acesso ao ERP' } }));
    const e1 = await erpAuth.obterToken().catch((e: unknown) => e);
    expect(e1).toBeInstanceOf(TokenRecusado);
    expect((e1 as Error).name).toBe('TokenRecusado');
    expect((e1 as Error).message).toBe('Usuário sem acesso ao ERP');
    agora += 24 * 3600_000;
    await expect(erpAuth.obterToken()).rejects.toThrow('Usuário sem acesso ao ERP');
    erpAuth.esquecerToken();
    await expect(erpAuth.obterToken()).rejects.toBeInstanceOf(TokenRecusado);
    expect(pedidosDeToken()).toBe(1);
    expect(erpAuth.motivoDaRecusa()).toBe('Usuário sem acesso ao ERP');
    erpAuth.limpar();
    srv.tratar(() => ({ json: { jwt_token: jwt({ exp: emSegundos(3600) }) } }));
    await erpAuth.obterToken();
    expect(pedidosDeToken()).toBe(2);
  });

  test('after a 429 no request is made for 15 minutes', async () => {
    srv.tratar(() => ({ status: 429, json: { msg: 'Muitas tentativas' } }));
    await expect(erpAuth.obterToken()).rejects.toBeInstanceOf(TokenRecusado);
    agora += 14 * 60_000;
    await expect(erpAuth.obterToken()).rejects.toThrow('Muitas tentativas');
    expect(pedidosDeToken()).toBe(1);
    agora += 61_000;
    srv.tratar(() => ({ json: { jwt_token: jwt({ exp: emSegundos(3600) }) } }));
    await erpAuth.obterToken();
    expect(pedidosDeToken()).toBe(2);
  });

  test('another error status is a plain failure and clears the refusal', async () => {
    srv.tratar(() => ({ status: 500, texto: '' }));
    const e = (await erpAuth.obterToken().then(
      () => null,
      (x: unknown) => x,
    )) as Error;
    expect(e).not.toBeInstanceOf(TokenRecusado);
    expect(e.message).toBe('Erro 500');
    srv.tratar(() => ({ status: 503, json: {} }));
    await erpAuth.obterToken().catch(() => undefined);
    expect(pedidosDeToken()).toBe(2);
  });

  test.each([
    ['no session', () => sessaoOperador.limpar(), 'Sem sessão — faça login novamente.'],
    ['no terminal token', () => erpAuth.definirFonteDoTokenDoPdv(async () => '  '), 'PDV sem token.'],
  ])('%s', async (_n, preparar, msg) => {
    preparar();
    await expect(erpAuth.obterToken()).rejects.toThrow(msg);
    expect(pedidosDeToken()).toBe(0);
    erpAuth.definirFonteDoTokenDoPdv(async () => 'PDV-TOKEN');
  });

  test('an answer without jwt_token', async () => {
    srv.tratar(() => ({ json: { ok: true } }));
    await expect(erpAuth.obterToken()).rejects.toThrow('O servidor não devolveu o token de acesso. Entre novamente.');
  });

  test('renovarEmSegundoPlano logs and never throws', async () => {
    srv.tratar(() => ({ status: 401, json: { error: 'bloqueado' } }));
    await erpAuth.renovarEmSegundoPlano();
    expect(logs.some((l) => l.startsWith('geral:') && l.endsWith('| erpAuth.renovar | token indisponível agora — bloqueado'))).toBe(true);
  });
});

describe('autenticarInstalacao', () => {
  test('202 asks to choose the company', async () => {
    srv.tratar(() => ({ status: 202, json: { empresas: [{ empresa_id: 3, empresa: 'Loja A' }] } }));
    expect(await erpAuth.autenticarInstalacao('adm', 'x')).toEqual({ tipo: 'escolherEmpresa', empresas: [{ empresa_id: 3, empresa: 'Loja A' }] });
    expect(srv.pedidos[0].cabecalhos['empresa-id']).toBeUndefined();
    expect(srv.pedidos[0].cabecalhos['pdv-token']).toBeUndefined();
  });

  test('202 with an empty list fails', async () => {
    srv.tratar(() => ({ status: 202, json: [] }));
    await expect(erpAuth.autenticarInstalacao('adm', 'x')).rejects.toThrow('O servidor pediu para escolher a empresa mas não enviou nenhuma.');
  });

  test('with the chosen company the token is stored and read', async () => {
    sessaoOperador.limpar();
    const token = jwt({
      exp: emSegundos(3600),
      colaborador_id: 44,
      empresa: [{ empresa_id: 3, pais_fiscal: { pais_id: 1 }, armazenamento_id: 0, tabela_preco_id: 9, nomeresumido: ' ', n_unidade: ' Centro ' }],
    });
    srv.tratar(() => ({ json: { jwt_token: token } }));
    expect(await erpAuth.autenticarInstalacao('adm', 'x', 3)).toEqual({ tipo: 'ok' });
    expect(srv.pedidos[0].cabecalhos['empresa-id']).toBe('3');
    expect(srv.pedidos[0].cabecalhos['canal-token']).toBe('canal-abc');
    expect(erpAuth.empresaDoToken()).toBe(3);
    expect(erpAuth.paisDaEmpresa()).toBe(1);
    expect(erpAuth.padroesDaEmpresa()).toEqual({ tabelaPrecoId: 9, unidade: 'Centro' });
    sessaoOperador.definir(operador);
    expect(await erpAuth.obterColaboradorId()).toBe(44);
  });

  test('an error answer fails with its text', async () => {
    srv.tratar(() => ({ status: 401, json: { msg: 'Senha incorreta' } }));
    await expect(erpAuth.autenticarInstalacao('adm', 'x')).rejects.toThrow('Senha incorreta');
  });
});

test('an undecodable token reads as an empty payload', () => {
  expect(lerPayload('a.b')).toEqual({});
  expect(lerPayload('a.!!!.c')).toEqual({});
  expect(lerPayload(jwt({ exp: 5 }))).toEqual({ exp: 5 });
});
