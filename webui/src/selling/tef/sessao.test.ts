// TEF sessions against the stand-in TEF client (standins/tef) running as its own process
// on a loopback address of its own (teste/substitutoTef.ts).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { SituacaoTef } from '../../domain/tef';
import type { PortaTef } from './dialogo';
import { cliente, disponivel, esperarDesconexao, falhas, iniciarSubstituto, portaDeSocket, recebidos, type Substituto } from './teste/substitutoTef';

describe.skipIf(!disponivel)('TEF session against the stand-in client', () => {
  let pasta: string;
  let roteiro: string;
  let tef: Substituto;
  // one counter for the whole run, as one web UI keeps it
  const contador = { valor: 0 };

  beforeAll(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'tef-sessao-'));
    roteiro = join(pasta, 'roteiro.json');
    tef = await iniciarSubstituto('127.0.0.41', ['--roteiro', roteiro]);
  }, 60000);
  afterAll(async () => {
    await tef?.parar();
    rmSync(pasta, { recursive: true, force: true });
  });
  beforeEach(() => {
    tef.eventos.length = 0;
  });

  test('the customer types the CPF: start, collect, the question answered, finish, disconnect', async () => {
    writeFileSync(roteiro, JSON.stringify({ coleta: 'digitar', dado: '529.982.247-25', demoraMs: 100 }));
    const porta = portaDeSocket();
    const { c, logs } = cliente(porta, '127.0.0.41', { contador });
    const textos: string[] = [];
    const cpf = await c.pedirNoPinpad('cpf', { aoMensagem: (t) => textos.push(t) });
    expect(cpf).toBe('52998224725');
    expect(porta.conexoes).toEqual(['127.0.0.41:60906']);
    expect(textos).toEqual(['Digite o dado no pinpad']);
    await esperarDesconexao(tef);
    const r = recebidos(tef);
    expect(r.map((p) => p.servico ?? `coleta ${p.automacao_coleta_sequencial}/${p.automacao_coleta_retorno}`)).toEqual(['iniciar', 'coletar', 'coleta 1/0', 'finalizar']);
    expect(r[0]).toEqual({
      sequencial: r[0].sequencial,
      servico: 'iniciar',
      retorno: '1',
      loja: '001',
      terminal: 'T-77',
      aplicacao: 'Zelvio GO',
      versao: '1.26.08.18',
      aplicacao_tela: 'Zelvio Sistemas',
      estabelecimento: '12345678000195',
    });
    expect(r[1]).toMatchObject({ servico: 'coletar', retorno: '1', mensagem: '7;0;;60', coleta_pinpad_formato: '1' });
    const numeros = [r[0], r[1], r[3]].map((p) => Number(p.sequencial));
    expect(numeros[1]).toBe(numeros[0] + 1);
    expect(numeros[2]).toBe(numeros[1] + 1);
    expect(falhas(tef)).toEqual([]);
    // the typed CPF never reaches the log in clear
    expect(logs.join('\n')).not.toContain('52998224725');
    expect(logs.join('\n')).toContain('transacao_informacao=<14 car.>');
  }, 20000);

  test('a phone number is asked without the CPF format; a client that answers in the older field is read too', async () => {
    writeFileSync(roteiro, JSON.stringify({ coleta: 'digitar', dado: '(11) 98765-4321', demoraMs: 0, campoDado: 'coleta_pinpad_informacao' }));
    const { c } = cliente(portaDeSocket(), '127.0.0.41', { contador });
    expect(await c.pedirNoPinpad('telefone')).toBe('11987654321');
    const coletar = recebidos(tef).find((p) => p.servico === 'coletar');
    expect(coletar?.mensagem).toBe('5;0;;60');
    expect(coletar).not.toHaveProperty('coleta_pinpad_formato');
  }, 20000);

  type CasoDeFalha = { nome: string; roteiro: object; cancelarApos?: 'pergunta' | 'resposta'; motivo: string; cancelNumero?: string };
  test.each<CasoDeFalha>([
    { nome: 'the customer presses cancel on the PIN pad', roteiro: { coleta: 'cancelar', demoraMs: 100 }, motivo: 'Cancelada pelo cliente', cancelNumero: '2' },
    { nome: 'the PIN pad times out', roteiro: { coleta: 'tempo', demoraMs: 100 }, motivo: 'Tempo de digitacao excedido', cancelNumero: '2' },
    { nome: 'the operator cancels as the question arrives', roteiro: { coleta: 'digitar', demoraMs: 5000 }, cancelarApos: 'pergunta', motivo: 'Cancelada pelo operador', cancelNumero: '1' },
    { nome: 'the operator cancels while the customer types', roteiro: { coleta: 'digitar', demoraMs: 8000 }, cancelarApos: 'resposta', motivo: 'Cancelada pelo operador', cancelNumero: '2' },
    { nome: 'the client answers nothing within the window', roteiro: { coleta: 'silencio' }, motivo: 'O client TEF não respondeu a tempo.' },
  ])('$nome: the failure comes back with its reason and the session still finishes', async (caso) => {
    writeFileSync(roteiro, JSON.stringify(caso.roteiro));
    let perguntou = 0;
    const { c } = cliente(portaDeSocket(), '127.0.0.41', { contador, janelaPinpadMs: 2500 });
    const inicio = Date.now();
    const erro = await c
      .pedirNoPinpad('cpf', {
        aoMensagem: () => (perguntou = Date.now()),
        deveCancelar: () => (caso.cancelarApos === 'pergunta' ? perguntou > 0 : caso.cancelarApos === 'resposta' ? perguntou > 0 && Date.now() - perguntou > 300 : false),
      })
      .then(
        () => null,
        (e: Error) => e,
      );
    expect(erro?.message).toBe(caso.motivo);
    await esperarDesconexao(tef);
    const r = recebidos(tef);
    expect(r.at(-1)?.servico).toBe('finalizar');
    const cancel = r.find((p) => p.automacao_coleta_retorno === '9');
    expect(cancel?.automacao_coleta_sequencial).toBe(caso.cancelNumero);
    expect(falhas(tef)).toEqual([]);
    // nothing waits for the customer's 5 or 8 seconds once cancelled
    expect(Date.now() - inicio).toBeLessThan(4500);
  }, 20000);

  test('the client check reports its version and the PIN pad', async () => {
    const { c } = cliente(portaDeSocket(), '127.0.0.41', { contador });
    expect(await c.verificarGerenciador()).toEqual({ versao: '9.1.0', pinpad: true });
  }, 20000);

  test('sessions asked at once run one after the other', async () => {
    writeFileSync(roteiro, JSON.stringify({ coleta: 'digitar', dado: '52998224725', demoraMs: 50 }));
    const { c } = cliente(portaDeSocket(), '127.0.0.41', { contador });
    const [a, b] = await Promise.all([c.pedirNoPinpad('cpf'), c.verificarGerenciador()]);
    expect([a, b.pinpad]).toEqual(['52998224725', true]);
    await esperarDesconexao(tef);
    expect(recebidos(tef).map((p) => p.servico ?? 'coleta')).toEqual(['iniciar', 'coletar', 'coleta', 'finalizar', 'iniciar', 'finalizar']);
    expect(falhas(tef)).toEqual([]);
  }, 20000);
});

describe.skipIf(!disponivel)('TEF session: sequence numbers and the client state', () => {
  let adiantado: Substituto;
  let semPinpad: Substituto;
  let semServidor: Substituto;
  beforeAll(async () => {
    [adiantado, semPinpad, semServidor] = await Promise.all([
      iniciarSubstituto('127.0.0.42', ['--sequencial', '57', '--dado', '11144477735']),
      iniciarSubstituto('127.0.0.43', ['--sem-pinpad', '--versao', '8.0']),
      iniciarSubstituto('127.0.0.44', ['--sem-servidor']),
    ]);
  }, 60000);
  afterAll(async () => {
    await Promise.all([adiantado, semPinpad, semServidor].map((s) => s?.parar()));
  });

  test('a client ahead of the terminal refuses the start with its number; the terminal follows it from there', async () => {
    const contador = { valor: 0 };
    const { c } = cliente(portaDeSocket(), '127.0.0.42', { contador });
    expect(await c.pedirNoPinpad('cpf')).toBe('11144477735');
    expect(await c.pedirNoPinpad('cpf')).toBe('11144477735');
    await esperarDesconexao(adiantado);
    const numeros = recebidos(adiantado)
      .filter((p) => p.servico)
      .map((p) => `${p.servico} ${p.sequencial}`);
    expect(numeros).toEqual(['iniciar 1', 'iniciar 58', 'coletar 59', 'finalizar 60', 'iniciar 61', 'coletar 62', 'finalizar 63']);
    expect(falhas(adiantado)).toEqual([]);
  }, 20000);

  test.each([
    ['without PIN pad', '127.0.0.43', { versao: '8.0', pinpad: false }],
    ['without its server', '127.0.0.44', 'O client TEF está aberto, mas sem conexão com o servidor do TEF.'],
  ])('client %s', async (_nome, endereco, esperado) => {
    const { c } = cliente(portaDeSocket(), endereco, {});
    const r = await c.verificarGerenciador().catch((e: Error) => e.message);
    expect(r).toEqual(esperado);
  }, 20000);
});

describe('TEF session before the client', () => {
  const semUso: PortaTef = {
    conectar: () => Promise.reject(new Error('não devia conectar')),
    enviar: () => Promise.reject(new Error('não devia enviar')),
    receber: () => Promise.reject(new Error('não devia receber')),
    desconectar: () => Promise.reject(new Error('não devia desconectar')),
  };
  const registro = { id: '1', status: '', codigoPDV: '', codigoAssinaturaTerminal: '', contaPix: [] };
  test.each<[string, SituacaoTef, string]>([
    ['no registration', { tipo: 'semTef' }, 'Este PDV não tem TEF ligado no ERP.'],
    ['cancelled', { tipo: 'inativo', status: 'cancelado', registro }, 'O TEF deste PDV está cancelado no ERP.'],
    ['pending', { tipo: 'inativo', status: 'pendente', registro }, 'O TEF deste PDV está incompleto no ERP (pendente) — complete o cadastro do TEF.'],
  ])('%s: refused without touching the connection', async (_nome, situacao, texto) => {
    const { c } = cliente(semUso, '127.0.0.1', { situacao: async () => situacao });
    await expect(c.pedirNoPinpad('cpf')).rejects.toThrow(texto);
  });

  test('an empty TEF_HOST means this machine; a failed connection is the whole answer', async () => {
    const tentativas: string[] = [];
    const recusa: PortaTef = { ...semUso, conectar: async (h, p, ms) => Promise.reject(new Error(`não conectou ao TEF em ${tentativas.push(`${h}:${p}:${ms}`) && h}:${p}: recusada`)) };
    const { c } = cliente(recusa, '  ');
    await expect(c.pedirNoPinpad('cpf')).rejects.toThrow('não conectou ao TEF em 127.0.0.1:60906: recusada');
    expect(tentativas).toEqual(['127.0.0.1:60906:3000']);
  });
});
