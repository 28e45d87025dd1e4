// The registration service against a real SQLite file and a loopback ERP.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { bancoLocal } from '../../data';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { erpAuth } from '../../api/erpAuth';
import { definirAssinador } from '../../api/servidorHttp';
import { definirImplantacao } from '../../api/implantacao';
import { jwt, servidorDeTeste, type ServidorDeTeste, type Tratador } from '../../api/teste/servidor';
import { definirEscritorDeLog } from '../../shell/log';
import { credenciaisInstalacao, registroPdv } from './registroPdv';

let srv: ServidorDeTeste;
let p: Preparo;
const TOKEN_ERP = jwt({ exp: Math.floor(Date.now() / 1000) + 3600, empresa: [{ empresa_id: 1, nomeresumido: 'CENTRO' }] });

const PEDIDO = {
  apelido: ' caixa 07 ',
  configuracao: { empresa_id: 1, layout: 'pdv', tabela_preco_id: 1, token: '', status: '', id: 0 },
  documentos: [{ modelo_documento_id: 3, ativo: true }],
  tabelas: [{ tabela_id: 1, permissao: true }],
};

function erp(novo: Tratador): Tratador {
  return (pedido) => {
    if (pedido.caminho === '/auth/token') return { json: { jwt_token: TOKEN_ERP } };
    return novo(pedido);
  };
}

async function tabelaPdv() {
  await bancoLocal.execute(
    'CREATE TABLE pdv (id INTEGER, apelido TEXT, empresa_id INTEGER, token TEXT, status TEXT, layout TEXT, first_sinc INTEGER, active_checkout INTEGER, documentos TEXT)',
  );
}

const linhas = () => bancoLocal.select<Record<string, unknown>>('SELECT * FROM pdv ORDER BY rowid');

beforeAll(async () => {
  srv = await servidorDeTeste();
  definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
  definirAssinador({ passaporteAuth: async () => 'x', wbSignature: async () => 'x', canalToken: async () => 'canal-abc' });
  definirEscritorDeLog(async () => undefined);
});
afterAll(async () => {
  definirEscritorDeLog(undefined);
  await srv.fechar();
});
beforeEach(async () => {
  p = preparar();
  erpAuth.limpar();
  srv.pedidos.length = 0;
  srv.tratar(erp(() => ({ status: 404, json: { error: 'rota' } })));
  await registroPdv.entrar('admin@loja', 'segredo', 1);
});
afterEach(() => p.fim());

describe('entrar and listas', () => {
  test('the installer logs in for the chosen company; the lists are asked for that company', async () => {
    const token = srv.pedidos.find((x) => x.caminho === '/auth/token')!;
    expect(token.cabecalhos['empresa-id']).toBe('1');
    expect(token.cabecalhos.authorization).toBe(`Basic ${Buffer.from('admin@loja:segredo').toString('base64')}`);
    expect(credenciaisInstalacao.obter()).toEqual({ usuario: 'admin@loja', senha: 'segredo' });

    srv.tratar(erp(() => ({ json: { canal_venda: [{ id: 1, descricao: 'LOJA FISICA', ativo: true }], tabela_preco: 'x' } })));
    const l = await registroPdv.listas(1);
    expect(l.canal_venda).toHaveLength(1);
    expect(l.tabela_preco).toEqual([]);
    expect(l.pix_full).toEqual([]);
    const pedido = srv.pedidos.at(-1)!;
    expect(pedido.caminho).toBe('/general/short-list');
    expect(pedido.cabecalhos['serie-empresa']).toBe('1');
    expect(pedido.cabecalhos['armazenamento-empresa']).toBe('1');
    expect(pedido.cabecalhos.authorization).toBe(`Bearer ${TOKEN_ERP}`);
    expect(JSON.parse(pedido.corpo)).toEqual({
      get: ['tabela_preco', 'canal_venda', 'produto_armazenamento', 'conta_corrente', 'modelo_documento', 'pix_full'],
    });
  });
});

describe('registrarLiberado', () => {
  test('creates the terminal and stores the answer as the only local record, first download pending', async () => {
    await tabelaPdv();
    await bancoLocal.execute("INSERT INTO pdv (id, apelido, token) VALUES (NULL, 'RASCUNHO', '')");
    srv.tratar(
      erp(() => ({
        status: 201,
        json: { id: 31, apelido: 'CAIXA 07', empresa_id: 1, token_pdv: 'tok-31', layout: 'pdv', active_checkout: true, documentos: [{ modelo_documento_id: 3, ativo: true }], extra: 'x' },
      })),
    );
    const r = await registroPdv.registrarLiberado(PEDIDO);
    expect(r).toMatchObject({ token: 'tok-31', status: 'A', first_sinc: true });

    const post = srv.pedidos.at(-1)!;
    expect([post.metodo, post.caminho]).toEqual(['POST', '/general/pdv/new']);
    expect(post.cabecalhos.authorization).toBe(`Bearer ${TOKEN_ERP}`);
    expect(JSON.parse(post.corpo)).toEqual({
      ...PEDIDO.configuracao,
      apelido: 'CAIXA 07',
      origem: 'D',
      documentos: PEDIDO.documentos,
      tabelas: PEDIDO.tabelas,
    });

    expect(await linhas()).toEqual([
      {
        id: 31,
        apelido: 'CAIXA 07',
        empresa_id: 1,
        token: 'tok-31',
        status: 'A',
        layout: 'pdv',
        first_sinc: 1,
        active_checkout: 1,
        documentos: '[{"modelo_documento_id":3,"ativo":true}]',
      },
    ]);
  });

  test("the server's status wins over the default", async () => {
    await tabelaPdv();
    srv.tratar(erp(() => ({ status: 201, json: { id: 2, token: 'tok-2', status: 'P' } })));
    await registroPdv.registrarLiberado(PEDIDO);
    expect((await linhas())[0]).toMatchObject({ token: 'tok-2', status: 'P', first_sinc: 1 });
  });

  test.each([
    ['a blank name', async () => tabelaPdv(), { ...PEDIDO, apelido: '   ' }, 'Informe a identificação do PDV.'],
    [
      'a terminal already registered here',
      async () => {
        await tabelaPdv();
        await bancoLocal.execute("INSERT INTO pdv (id, token, status) VALUES (1, 'tok-1', 'A')");
      },
      PEDIDO,
      'Este PDV já está registrado.',
    ],
    [
      'no local pdv table yet',
      async () => undefined,
      PEDIDO,
      'Estrutura do banco ainda não sincronizada. Verifique a conexão e reabra o aplicativo antes de registrar.',
    ],
  ])('refused before the ERP is asked: %s', async (_n, preparo, pedido, texto) => {
    await preparo();
    const antes = srv.pedidos.length;
    await expect(registroPdv.registrarLiberado(pedido)).rejects.toThrow(texto);
    expect(srv.pedidos.length).toBe(antes);
  });

  test.each([
    ['an answer without a token', { status: 201, json: { id: 9, apelido: 'CAIXA 07' } }, 'O servidor criou o PDV mas não devolveu o token. O cadastro não foi salvo — tente novamente.'],
    ["the server's refusal", { status: 409, json: { error: 'Já existe um PDV chamado CAIXA 07 nesta empresa.' } }, 'Já existe um PDV chamado CAIXA 07 nesta empresa.'],
  ])('nothing is stored after %s', async (_n, resposta, texto) => {
    await tabelaPdv();
    srv.tratar(erp(() => resposta));
    await expect(registroPdv.registrarLiberado(PEDIDO)).rejects.toThrow(texto);
    expect(await linhas()).toEqual([]);
  });
});
