// The release service against a real SQLite file (levels, sale parameters, users, the
// sale and the outbox) and the manager's network requests against a loopback ERP.
import { createHash } from 'node:crypto';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { bancoLocal, estruturaDdl, type TabelaDdl } from '../../data';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { erpAuth } from '../../api/erpAuth';
import { definirAssinador } from '../../api/servidorHttp';
import { definirImplantacao } from '../../api/implantacao';
import { jwt, servidorDeTeste, type ServidorDeTeste } from '../../api/teste/servidor';
import { usarMd5 } from '../../session/authLocal';
import { definirEscritorDeLog } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { iniciarIdiomas } from '../../i18n';
import { pedirLiberacao } from './entrada';
import { limiteDesconto, permissoesDoPdv } from './permissoes';
import { alvosDaRede, enviarAoGestor, esperarGestor, type EstadoDaEspera } from './rede';
import { liberacaoService } from './servico';
import { combinarPedidos, pedidoDeDescontoNoRecebimento, pedidoDeDispensaDeJuros, pedidoDePrecoDaLinha, percentualSobre } from './pedidos';
import { detalheDe, linhasDoPedido } from './textos';
import type { PedidoDeLiberacao } from './tipos';

const md5 = (t: string) => createHash('md5').update(t, 'utf8').digest('hex');
const col = (s: string) =>
  s.split(/\s+/).map((p) => {
    const [column_name, t] = p.split(':');
    return { column_name, data_type: t === 'i' ? 'integer' : t === 'bo' ? 'boolean' : 'text' };
  });
const tabela = (item: string, colunas: string): TabelaDdl => ({ item, ddl: col(colunas), chaves: { pk: { colunas: ['id'] } } });
const DESCRICAO: TabelaDdl[] = [
  tabela('nivel', 'id:i descricao permitir_venda_sem_saldo:bo permitir_limite_excedido:bo permitir_venda_inadimplente:bo dispensar_juros:bo permitir_visualizar_lucro:bo dados'),
  tabela('nivel_itens', 'id:i nivel_id:i cluster_recurso_acao_id:i permissao:bo'),
  tabela('recurso_acao', 'id:i cluster_recurso_acao_id:i metodo url'),
  tabela('parametros_venda', 'id:i exigir_liberacao_senha:bo venda_sem_estoque:bo'),
  tabela('pdv', 'id:i empresa_id:i apelido token'),
  tabela('usuarios', 'id:i usuario nome_completo apelido senha chavecartao avatar idioma nivel_id:i ativo:bo'),
  tabela('usuario_schema', 'id:i usuario_id:i schema_info_id:i nivel_id:i terminal:bo ativo:bo'),
  tabela('usuarios_empresas_acesso', 'id:i usuario_schema_id:i empresa_id:i acesso:bo'),
  { item: 'vendas', ddl: col('hibrido_id:i id:i pdv_uuid status dados'), chaves: { pk: { colunas: ['id'] } } },
  {
    item: 'financeiro_caixa',
    ddl: col('hibrido_id:i id:i pdv_uuid empresa_id:i pdv_id:i operador_id:i data_abertura saldo_abertura status'),
    chaves: { pk: { colunas: ['id'] } },
  },
];

let p: Preparo;
let logs: string[] = [];
const operador = (nivelId: number) =>
  sessaoOperador.definir({ email: 'ana@loja', senha: 'x', usuarioId: 3, empresaId: 1, nome: 'ANA', nivelId, terminal: false });

async function nivel(id: number, dados: string, campos: Record<string, boolean> = {}) {
  await bancoLocal.execute(
    `INSERT INTO "nivel" ("id", "descricao", "permitir_venda_sem_saldo", "permitir_limite_excedido", "permitir_venda_inadimplente", "dispensar_juros", "permitir_visualizar_lucro", "dados")
     VALUES ($1, 'N', $2, $3, $4, $5, $6, $7)`,
    [id, !!campos.saldo, !!campos.limite, !!campos.inadimplente, !!campos.juros, !!campos.custo, dados],
  );
}
async function usuario(id: number, login: string, nome: string, nivelId: number, o: { senha?: string; cartao?: string; ativo?: boolean } = {}) {
  await bancoLocal.execute(
    `INSERT INTO "usuarios" ("id", "usuario", "nome_completo", "apelido", "senha", "chavecartao", "nivel_id", "ativo") VALUES ($1, $2, $3, $3, $4, $5, $6, $7)`,
    [id, login, nome, md5(o.senha ?? 'segredo'), o.cartao ? Buffer.from(o.cartao).toString('base64') : null, nivelId, o.ativo ?? true],
  );
  await bancoLocal.execute(`INSERT INTO "usuario_schema" ("id", "usuario_id", "schema_info_id", "nivel_id", "terminal", "ativo") VALUES ($1, $1, 77, $2, 0, $3)`, [
    id,
    nivelId,
    o.ativo ?? true,
  ]);
  await bancoLocal.execute(`INSERT INTO "usuarios_empresas_acesso" ("id", "usuario_schema_id", "empresa_id", "acesso") VALUES ($1, $1, 1, 1)`, [id]);
}
const exigirSenha = (v: boolean) => bancoLocal.execute('UPDATE "parametros_venda" SET "exigir_liberacao_senha" = $1', [v]);
const fila = () => bancoLocal.select<Record<string, unknown>>('SELECT "tipo", "referencia", "json" FROM "sincronizacao" ORDER BY "id"');

beforeAll(() => {
  iniciarIdiomas();
  usarMd5(async (t) => md5(t));
  definirEscritorDeLog(async (_d, _n, linha) => void logs.push(linha));
});
afterAll(() => {
  usarMd5(undefined);
  definirEscritorDeLog(undefined);
});
beforeEach(async () => {
  logs = [];
  p = preparar();
  await estruturaDdl.aplicar(DESCRICAO);
  await bancoLocal.execute(`INSERT INTO "pdv" ("id", "empresa_id", "apelido", "token") VALUES (9, 1, 'CAIXA 01', 'T')`);
  await bancoLocal.execute(`INSERT INTO "parametros_venda" ("id", "exigir_liberacao_senha", "venda_sem_estoque") VALUES (1, 0, 0)`);
  // Operator: autonomy 10 on table 3, removes lines, stock release by its level.
  await nivel(3, JSON.stringify({ limiteDesconto: [{ tabela_id: 3, autonomia: 10 }], pdvItem: { removerItem: true } }), { saldo: true });
  // Supervisor: 30 on table 3, removes lines.
  await nivel(2, JSON.stringify({ limiteDesconto: [{ tabela_id: 3, autonomia: 30 }], pdvItem: { removerItem: true } }));
  // A level that covers nothing asked here.
  await nivel(4, JSON.stringify({ pdvCaixa: { abrirCaixa: false } }));
  await usuario(3, 'ana@loja', 'ANA', 3);
  await usuario(2, 'ricardo@loja', 'RICARDO', 2, { senha: 'super123', cartao: 'SUP-0001' });
  await usuario(4, 'marcos@loja', 'MARCOS', 4, { senha: 'venda123', cartao: 'VEN-0001' });
  await usuario(6, 'carlos@loja', 'CARLOS', 2, { senha: 'x', ativo: false });
  operador(3);
});
afterEach(() => {
  sessaoOperador.limpar();
  p.fim();
});

describe('terminal permissions from a level’s dados', () => {
  const todas = ['pdvCaixa.abrirCaixa', 'pdvCaixa.abrirGaveta', 'pdvCaixa.fecharCaixa', 'pdvConsulta.consultarProdutos'];
  test.each([
    ['no pdvCaixa at all: the four defaults', '{"pdvItem":{"removerItem":true,"aplicarDesconto":"true"}}', ['pdvItem.removerItem', ...todas]],
    ['an explicit false forbids that key only', '{"pdvCaixa":{"abrirCaixa":false}}', todas.slice(1)],
    ['not JSON: nothing, defaults included', '{pdvCaixa', []],
    ['non-object groups and non-pdv members are ignored', '{"pdvVenda":[true],"caixa":{"x":true}}', todas],
  ])('%s', (_n, dados, chaves) => {
    expect([...permissoesDoPdv(dados)].sort()).toEqual([...chaves].sort());
  });

  test.each([
    ['numbers and numeric texts', '{"limiteDesconto":[{"tabela_id":3,"autonomia":"10.5"},{"tabela_id":"x","autonomia":1},{"tabela_id":4}]}', [{ tabela_id: 3, autonomia: 10.5 }]],
    ['not a list', '{"limiteDesconto":{"tabela_id":3}}', []],
    ['not JSON', 'nada', []],
  ])('discount limits: %s', (_n, dados, esperado) => {
    expect(limiteDesconto(dados)).toEqual(esperado);
  });
});

describe('automatic decision', () => {
  const desconto = (tabelaId: number, percentual: string): PedidoDeLiberacao => ({ tipo: 'desconto', tabelaId, percentual, referente: 'x' });
  test.each([
    ['10.00 % on table 3 passes', desconto(3, '10.00'), true],
    ['10.01 % on table 3 asks', desconto(3, '10.01'), false],
    ['any discount on table 4 asks', desconto(4, '0.01'), false],
    ['line removal by the level key', { tipo: 'removerItem', item: '1 · X' }, true],
    ['void without the key asks', { tipo: 'inutilizarVenda' }, false],
    ['register opening allowed by default', { tipo: 'abrirCaixa' }, true],
    ['withdrawal without the level action asks', { tipo: 'sangria' }, false],
    ['a guarded route always asks', { tipo: 'rota', descricao: 'x' }, false],
    ['combined: passes only when every part does', { tipo: 'varios', pedidos: [desconto(3, '5'), { tipo: 'inutilizarVenda' }] }, false],
  ])('%s', async (_n, pedido, passa) => {
    const r = await liberacaoService.avaliar(pedido as PedidoDeLiberacao);
    expect(r?.meio ?? null).toBe(passa ? 'automatica' : null);
  });

  test('autonomy shown: the level’s, none for a table not in the level, no limit for root', async () => {
    expect(await liberacaoService.autonomiaDoOperador(3)).toBe(10);
    expect(await liberacaoService.autonomiaDoOperador(4)).toBe(0);
    const linhas = linhasDoPedido({ tipo: 'desconto', tabelaId: 4, percentual: '2.5', valores: { base: '100', final: '97.5', diferenca: '2.5' } }, 0);
    expect(linhas.at(-1)).toEqual({ rotulo: 'Autonomia do operador nesta tabela', valor: 'nenhuma (tabela não lançada no nível)', alerta: false });
    expect(linhas.at(-2)).toMatchObject({ rotulo: 'Desconto', valor: '− R$ 2,50 (2,50%)', alerta: true });
    operador(1);
    expect(await liberacaoService.autonomiaDoOperador(4)).toBeNull();
    sessaoOperador.limpar();
    expect(await liberacaoService.autonomiaDoOperador(3)).toBe(0);
    expect(await liberacaoService.podeNoNivel('pdvItem.removerItem')).toBe(false);
  });

  test('with exigir_liberacao_senha on, a removal asks while the register opening is still the level’s', async () => {
    await exigirSenha(true);
    expect(await liberacaoService.avaliar({ tipo: 'removerItem', item: '1 · X' })).toBeNull();
    expect(await liberacaoService.avaliar({ tipo: 'abrirCaixa' })).toMatchObject({ meio: 'automatica' });
  });

  test('an automatic stock grant is recorded as "ciencia"; an automatic removal records nothing', async () => {
    await bancoLocal.execute(`INSERT INTO "vendas" ("hibrido_id", "pdv_uuid", "status", "dados") VALUES (5, 'v', 'andamento', 'não é json')`);
    const saldo = await pedirLiberacao({ tipo: 'vendaSemSaldo', produto: '12 CAMISA', saldo: '1', quantidade: '3', nestaLinha: '3', falta: '2' });
    expect(saldo).toMatchObject({ meio: 'ciencia', detalhe: 'Venda sem saldo — 12 CAMISA (saldo 1, venda 3) — liberado por ANA, com a permissão do nível' });
    const remocao = await pedirLiberacao({ tipo: 'removerItem', item: '1 · CAMISA' });
    expect(remocao?.meio).toBe('automatica');
    await liberacaoService.registrarNaVenda(5, saldo!);
    await liberacaoService.registrarNaVenda(5, remocao!);
    const [v] = await bancoLocal.select<{ dados: string }>('SELECT "dados" FROM "vendas" WHERE "hibrido_id" = 5');
    expect(JSON.parse(v.dados).liberacoes).toEqual([expect.objectContaining({ tipo: 'vendaSemSaldo', flag: 'produto_sem_saldo', meio: 'ciencia', autorizadorId: 3 })]);
  });

  test('in a combined grant only the parts of the recorded kinds become "ciencia"', async () => {
    const r = await pedirLiberacao({ tipo: 'varios', pedidos: [{ tipo: 'vendaSemSaldo', produto: 'P', saldo: '0', quantidade: '1' }, { tipo: 'removerItem', item: '2 · Y' }] });
    expect(r?.partes?.map((x) => x.meio)).toEqual(['ciencia', 'automatica']);
  });
});

describe('supervisor check in the dialog', () => {
  const pedido: PedidoDeLiberacao = { tipo: 'desconto', tabelaId: 3, percentual: '20.00', referente: '1 · CAMISA (desconto da venda na tabela)' };
  test.each([
    ['wrong password', { modo: 'senha', usuario: 'ricardo@loja', senha: 'errada' }, 'Senha inválida.'],
    ['unknown user', { modo: 'senha', usuario: 'ninguem@loja', senha: 'x' }, 'Usuário inválido ou sem permissão para a empresa.'],
    ['inactive user', { modo: 'senha', usuario: 'carlos@loja', senha: 'x' }, 'Usuário inativo.'],
    ['empty card swipe', { modo: 'cartao', cartao: '   ' }, 'Passe o cartão.'],
    ['a supervisor whose level does not cover it', { modo: 'cartao', cartao: 'VEN-0001' }, 'MARCOS não tem permissão para liberar isto.'],
  ] as const)('%s', async (_n, cred, msg) => {
    await expect(liberacaoService.autorizar(pedido, cred)).rejects.toThrow(msg);
  });

  test('password and card grants name the supervisor', async () => {
    expect(await liberacaoService.autorizar(pedido, { modo: 'senha', usuario: ' Ricardo@Loja ', senha: 'super123' })).toMatchObject({
      tipo: 'desconto',
      flag: 'desconto',
      requerenteId: 3,
      autorizadorId: 2,
      autorizador: 'RICARDO',
      meio: 'senha',
      detalhe: 'Desconto de 20,00% — 1 · CAMISA (desconto da venda na tabela)',
    });
    expect(await liberacaoService.autorizar({ tipo: 'removerItem', item: '2 · CALÇA' }, { modo: 'cartao', cartao: 'SUP-0001\n' })).toMatchObject({
      autorizadorId: 2,
      meio: 'cartao',
      detalhe: 'Remoção de item — 2 · CALÇA',
    });
  });
});

describe('records outside a sale', () => {
  const registro = { tipo: 'sangria', flag: 'sangria', requerenteId: 3, autorizadorId: 2, autorizador: 'RICARDO', meio: 'senha' as const, em: '2026-03-10T10:00:00.000Z', detalhe: 'Sangria' };

  test('with no register open the release is logged and not queued', async () => {
    expect(await liberacaoService.registrarForaDaVenda([registro])).toBeNull();
    expect(await fila()).toEqual([]);
    expect(logs.some((l) => l.includes('| liberacao | Sangria — senha por RICARDO (usuário 2), pedido por 3, 2026-03-10T10:00:00.000Z'))).toBe(true);
  });

  test('with the register open it is queued tied to it, automatic parts left out', async () => {
    await bancoLocal.execute(`INSERT INTO "financeiro_caixa" ("hibrido_id", "pdv_uuid", "pdv_id", "operador_id", "status") VALUES (1, 'cx-1', 9, 3, 'A')`);
    const automatica = { ...registro, tipo: 'abrirGaveta', flag: 'abrir_gaveta', meio: 'automatica' as const, detalhe: 'Abertura da gaveta' };
    await liberacaoService.registrarForaDaVenda([{ ...registro, tipo: 'varios', flag: 'varios', partes: [registro, automatica] }]);
    const [l] = await fila();
    expect(l).toMatchObject({ tipo: 'liberacao', referencia: null });
    const lista = JSON.parse(String(l.json));
    expect(lista).toEqual([expect.objectContaining({ tipo: 'sangria', meio: 'senha', origem: { tabela: 'financeiro_caixa', pdv_uuid: 'cx-1' } })]);
    expect(lista[0].pdv_uuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(lista[0].partes).toBeUndefined();
  });
});

describe('network targets', () => {
  test.each([
    ['a stock part makes the network unavailable', { tipo: 'varios', pedidos: [{ tipo: 'desconto', tabelaId: 1 }, { tipo: 'vendaSemSaldo' }] }, null],
    ['discount and removal: one request per part, by key', { tipo: 'varios', pedidos: [{ tipo: 'desconto', tabelaId: 1 }, { tipo: 'removerItem' }] }, ['pdvItem.aplicarDesconto', 'pdvItem.removerItem']],
    ['server rules: one per rule', { tipo: 'regrasDoServidor', regras: [{ codigo: 'a' }, { codigo: 'b' }], clienteId: 7 }, ['a', 'b']],
    ['a guarded route: one', { tipo: 'rota', metodo: 'put', url: '/x/:id', caminho: '/x/1' }, ['rota']],
  ])('%s', (_n, pedido, esperado) => {
    const a = alvosDaRede(pedido as PedidoDeLiberacao);
    expect(a?.map((x) => (x.tipo === 'chave' ? x.chave : x.tipoLiberacao)) ?? null).toEqual(esperado);
  });
});

describe('asking the manager over the network', () => {
  let srv: ServidorDeTeste;
  const status = new Map<number, { status: string; autorizador_id?: number; n_autorizador?: string }>();
  let proximo = 40;
  let duplicadas = 0;
  const pedido: PedidoDeLiberacao = {
    tipo: 'varios',
    pedidos: [
      { tipo: 'desconto', tabelaId: 1, percentual: '20.00', referente: 'desconto no fechamento' },
      { tipo: 'removerItem', item: '2 · CALÇA' },
    ],
  };

  beforeAll(async () => {
    srv = await servidorDeTeste();
    definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
    definirAssinador({ passaporteAuth: async () => 'x', wbSignature: async () => 'x', canalToken: async () => 'c' });
    erpAuth.definirFonteDoTokenDoPdv(async () => 'T');
  });
  afterAll(() => srv.fechar());
  beforeEach(() => {
    srv.pedidos.length = 0;
    status.clear();
    duplicadas = 0;
    srv.tratar((r) => {
      if (r.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }) } };
      if (r.metodo === 'POST' && r.caminho === '/auth/permission') {
        if (duplicadas-- > 0) return { status: 409, json: { msg: 'Pedido de liberação em duplicidade.', duplicada: true } };
        const id = ++proximo;
        status.set(id, { status: 'pendente' });
        return { status: 201, json: { id, status: 'pendente' } };
      }
      const m = /^\/auth\/permission\/(\d+)$/.exec(r.caminho);
      if (m && r.metodo === 'GET') return { json: { id: Number(m[1]), ...status.get(Number(m[1])) } };
      if (m && r.metodo === 'PUT') {
        const s = status.get(Number(m[1]))!;
        if (s.status === 'pendente') s.status = 'cancelado';
        return { json: { id: Number(m[1]), status: s.status } };
      }
      return { status: 404, json: { msg: 'rota desconhecida' } };
    });
  });

  const corpos = (metodo: string, prefixo: string) => srv.pedidos.filter((r) => r.metodo === metodo && r.caminho.startsWith(prefixo));

  function esperar(pedidos: Awaited<ReturnType<typeof enviarAoGestor>>) {
    let ouvinte: ((x: unknown) => void) | null = null;
    const estados: EstadoDaEspera[] = [];
    let fim!: (e: EstadoDaEspera) => void;
    const final = new Promise<EstadoDaEspera>((ok) => (fim = ok));
    const espera = esperarGestor({
      pedido,
      pedidos,
      consultaMs: 60_000,
      ouvir: (f) => {
        ouvinte = f;
        return () => (ouvinte = null);
      },
      aoMudar: (e) => {
        estados.push(e);
        if (e.fase !== 'aguardando') fim(e);
      },
    });
    return { espera, estados, final, evento: (id: number) => ouvinte?.({ id, status: 'x' }), ouvindo: () => ouvinte !== null };
  }

  test('two requests, both authorised: the realtime event brings the combined grant', async () => {
    duplicadas = 1;
    const enviados = await enviarAoGestor(alvosDaRede(pedido)!);
    expect(enviados.map((e) => e.id)).toEqual([proximo - 1, proximo]);
    const [primeiro] = corpos('POST', '/auth/permission');
    expect(JSON.parse(primeiro.corpo)).toEqual({ pdv_uuid: enviados[0].pdvUuid, alvo: { permissao: 'pdvItem.aplicarDesconto', motivo: 'Desconto de 20,00% — desconto no fechamento' } });
    expect(corpos('POST', '/auth/permission')).toHaveLength(3); // the first one repeated after "duplicada"

    const w = esperar(enviados);
    status.set(enviados[0].id, { status: ' Autorizado ', autorizador_id: 2, n_autorizador: 'RICARDO' });
    w.evento(999); // not ours: nothing consulted
    await new Promise((r) => setTimeout(r, 50));
    expect(corpos('GET', '/auth/permission/')).toHaveLength(0);
    w.evento(enviados[0].id);
    await expect.poll(() => w.estados.some((e) => e.fase === 'aguardando' && e.conferidoEm !== null)).toBe(true);
    status.set(enviados[1].id, { status: 'autorizado', n_autorizador: '' });
    w.evento(enviados[1].id);
    const fim = await w.final;
    expect(fim.fase).toBe('concedido');
    const r = (fim as Extract<EstadoDaEspera, { fase: 'concedido' }>).registro;
    expect(r).toMatchObject({ tipo: 'varios', meio: 'rede', requerenteId: 3, autorizadorId: 2, autorizador: 'RICARDO, gestor' });
    expect(r.partes?.map((x) => [x.tipo, x.autorizador, x.pdv_uuid])).toEqual([
      ['desconto', 'RICARDO', enviados[0].pdvUuid],
      ['removerItem', 'gestor', enviados[1].pdvUuid],
    ]);
    expect(w.ouvindo()).toBe(false);
    expect(corpos('PUT', '/auth/permission/')).toHaveLength(0);
  });

  test('a denial of one part cancels the other in the ERP', async () => {
    const enviados = await enviarAoGestor(alvosDaRede(pedido)!);
    const w = esperar(enviados);
    status.set(enviados[1].id, { status: 'negado' });
    await w.espera.conferir();
    expect((await w.final).fase).toBe('negado');
    expect(status.get(enviados[0].id)?.status).toBe('cancelado');
    expect(corpos('PUT', '/auth/permission/').map((r) => JSON.parse(r.corpo))).toEqual([{ status: 'cancelado' }, { status: 'cancelado' }]);
  });

  test('giving up cancels every open request; the maximum wait does the same', async () => {
    const a = esperar(await enviarAoGestor(alvosDaRede(pedido)!));
    await a.espera.encerrar();
    expect([...status.values()].map((s) => s.status)).toEqual(['cancelado', 'cancelado']);
    expect(a.ouvindo()).toBe(false);

    status.clear();
    const enviados = await enviarAoGestor(alvosDaRede(pedido)!);
    const estados: string[] = [];
    await new Promise<void>((ok) =>
      esperarGestor({ pedido, pedidos: enviados, esperaMaximaMs: 30, ouvir: () => () => undefined, aoMudar: (e) => (estados.push(e.fase), e.fase === 'expirado' && ok()) }),
    );
    await expect.poll(() => [...status.values()].map((s) => s.status)).toEqual(['cancelado', 'cancelado']);
    expect(estados).toEqual(['aguardando', 'expirado']);
  });

  test('an answer without an id fails with the text and cancels what was created; an unreachable ERP sends nothing', async () => {
    let n = 0;
    srv.tratar((r) => {
      if (r.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }) } };
      if (r.metodo === 'POST') return n++ === 0 ? { json: { id: 7 } } : { json: { id: 'x' } };
      return { json: {} };
    });
    await expect(enviarAoGestor(alvosDaRede(pedido)!)).rejects.toThrow('O ERP não devolveu o pedido de liberação.');
    expect(corpos('PUT', '/auth/permission/').map((r) => r.caminho)).toEqual(['/auth/permission/7']);

    definirImplantacao({ api_url: 'http://127.0.0.1:9', tempo_real_url: 'http://127.0.0.1:9' });
    try {
      await expect(enviarAoGestor(alvosDaRede(pedido)!)).rejects.toThrow();
    } finally {
      definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
    }
  });

  test('a guarded route released by password carries the ERP’s protocol and expiry, or 10 minutes', async () => {
    const rota: PedidoDeLiberacao = { tipo: 'rota', metodo: 'put', url: '/relationship/person/:id/inactive', caminho: '/relationship/person/5/inactive', descricao: 'Inativar' };
    let expira: string | undefined = '2030-01-01T00:00:00Z';
    srv.tratar((r) => {
      if (r.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }) } };
      const b = JSON.parse(r.corpo);
      if (b.senha !== 'super123' && !b.cartao) return { status: 401, json: { msg: 'Usuário ou senha inválidos.' } };
      return { json: { protocolo: 'LIB-1', expira_em: expira } };
    });
    await expect(liberacaoService.autorizar(rota, { modo: 'senha', usuario: 'ricardo', senha: 'x' })).rejects.toThrow('Usuário ou senha inválidos.');
    const r = await liberacaoService.autorizar(rota, { modo: 'senha', usuario: ' ricardo ', senha: 'super123' });
    expect(r).toMatchObject({ tipo: 'rota', meio: 'senha', autorizadorId: 0, autorizador: 'ricardo', protocolos: ['LIB-1'], expiraEm: Date.parse('2030-01-01T00:00:00Z') });
    expect(JSON.parse(srv.pedidos.at(-1)!.corpo)).toEqual({ alvo: { tipo: 'rota', metodo: 'put', url: rota.url, caminho: rota.caminho }, usuario: 'ricardo', senha: 'super123' });
    expira = undefined;
    const antes = Date.now();
    const c = await liberacaoService.autorizar(rota, { modo: 'cartao', cartao: 'SUP-0001' });
    expect(c.autorizador).toBe('cartão');
    expect(c.expiraEm! - antes).toBeGreaterThanOrEqual(600_000);
    expect(JSON.parse(srv.pedidos.at(-1)!.corpo).cartao).toBe(Buffer.from('SUP-0001').toString('base64'));
  });
});

describe('request builders', () => {
  test.each([
    ['10 below 100', '100', '90', '10.00'],
    ['not below the reference', '100', '100', '0.00'],
    ['reference not positive', '0', '-1', '0.00'],
    ['a third, at 2 places', '3', '2', '33.33'],
  ])('percentage: %s', (_n, ref, novo, pct) => {
    expect(percentualSobre(ref, novo)).toBe(pct);
  });

  test('one line priced alone: unit prices at 7 places and the difference of the rounded totals', () => {
    expect(pedidoDePrecoDaLinha({ tabelaId: 3, precoTabela: '9.995', novoPreco: '8.333', quantidade: '3', referente: '1 · X' })).toEqual({
      tipo: 'desconto',
      tabelaId: 3,
      percentual: '16.63',
      referente: '1 · X',
      valores: { base: '9.9950000', final: '8.3330000', diferenca: '4.99', quantidade: '3' },
    });
    expect(pedidoDePrecoDaLinha({ tabelaId: 3, precoTabela: '5', novoPreco: '6', quantidade: '1', referente: 'x' })).toBeNull();
  });

  test('receivables: titles by document or id, their total, and the detail text', () => {
    const p = pedidoDeDispensaDeJuros([
      { id: 9, documento: ' 123/1 ', vencimento: '10/03/2026', valor: '2.5' },
      { id: 10, documento: '', valor: '1.255' },
      { id: 11, documento: 'Z', valor: '0' },
    ])!;
    expect(p).toMatchObject({ tipo: 'dispensarJuros', total: '3.76', titulos: [{ documento: '123/1' }, { documento: '#10', valor: '1.26' }] });
    expect(detalheDe(p)).toBe('Dispensa de juros e multa — 123/1 (2.50), #10 (1.26); total 3.76');
    expect(pedidoDeDescontoNoRecebimento([])).toBeNull();
  });

  test('combining: none, one, several flattened', () => {
    const a = { tipo: 'removerItem' };
    const b = { tipo: 'inutilizarVenda' };
    expect(combinarPedidos([null])).toBeNull();
    expect(combinarPedidos([a])).toBe(a);
    expect(combinarPedidos([{ tipo: 'varios', pedidos: [a] }, b])).toEqual({ tipo: 'varios', pedidos: [a, b] });
  });
});
