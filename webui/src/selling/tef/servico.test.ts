// Charges, confirmation, undo and the administrative operations against the stand-in TEF
// client as its own process (one loopback address per describe).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { EscolhaTef } from '../../domain/tefTransacao';
import type { Relogio } from './dialogo';
import { criarServicoTef } from './servico';
import { cliente, disponivel, esperarDesconexao, falhas, iniciarSubstituto, portaDeSocket, recebidos, type Substituto } from './teste/substitutoTef';

const ENDERECO = '127.0.0.45';
const DEBITO: EscolhaTef = { modalidade: 'debito', parcelas: 1, financiador: 'loja' };
const PIX: EscolhaTef = { modalidade: 'pix', parcelas: 1, financiador: 'loja' };

describe.skipIf(!disponivel)('TEF service against the stand-in client', () => {
  let pasta: string;
  let roteiro: string;
  let tef: Substituto;
  const contador = { valor: 0 };
  const roteirizar = (r: object) => writeFileSync(roteiro, JSON.stringify(r));
  const servico = (extras: Parameters<typeof cliente>[2] = {}) => {
    const { c, logs } = cliente(portaDeSocket(), ENDERECO, { contador, ...extras });
    return { s: criarServicoTef(c, (ctx, m) => logs.push(`${ctx} ${m}`), async () => [1, 2]), logs };
  };
  const servicos = () => recebidos(tef).map((p) => (p.servico ? `${p.servico}${p.servico === 'executar' ? `/${p.retorno}` : ''}` : `coleta ${p.automacao_coleta_sequencial}/${p.automacao_coleta_retorno}`));

  beforeAll(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'tef-servico-'));
    roteiro = join(pasta, 'roteiro.json');
    tef = await iniciarSubstituto(ENDERECO, ['--roteiro', roteiro]);
  }, 60000);
  afterAll(async () => {
    await tef?.parar();
    rmSync(pasta, { recursive: true, force: true });
  });
  beforeEach(() => {
    tef.eventos.length = 0;
    roteirizar({});
  });

  test('a debit approved, then confirmed in a session of its own', async () => {
    const { s, logs } = servico();
    const estados: string[] = [];
    const mensagens: string[] = [];
    const tx = await s.cobrar('25.9', DEBITO, { aoMudar: (e) => estados.push(e), aoMensagem: (m) => mensagens.push(m) });
    expect(tx).toMatchObject({ aprovada: true, modalidade: 'debito', valor: '25.90', parcelas: 1, bandeira: 'VISA', rede: 'REDE', autorizacao: 'A1B2C3', fornecedor: 'destaxa' });
    expect(tx.vias).toHaveLength(2);
    // doubled quotes inside the copy come back single
    expect(tx.vias[0]).toContain('DEBITO "ONLINE"');
    expect(estados).toEqual(['processando', 'concluido']);
    expect(mensagens).toEqual(['INSIRA OU APROXIME O CARTAO']);
    const cobranca = recebidos(tef).find((p) => p.servico === 'executar')!;
    expect(cobranca).toMatchObject({ retorno: '1', transacao: 'Cartao Vender', transacao_valor: '25.90', transacao_tipo_cartao: 'Debito', transacao_pagamento: 'A vista' });
    await s.confirmar(tx);
    await esperarDesconexao(tef);
    expect(servicos()).toEqual(['iniciar', 'executar/1', 'finalizar', 'iniciar', 'executar/0', 'finalizar']);
    const confirmacao = recebidos(tef)[4];
    expect(confirmacao).toEqual({ sequencial: String(tx.identificador), servico: 'executar', retorno: '0', transacao: 'Cartao Vender' });
    expect(tef.eventos.some((e) => (e as { transacao?: { estado: string } }).transacao?.estado === 'confirmada')).toBe(true);
    expect(falhas(tef)).toEqual([]);
    const log = logs.join('\n');
    expect(log).toMatch(/tef\.destaxa\.cobrar retorno=0 sequencial=\d+ aprovada=true vias=2 campos=servico,retorno,sequencial,/);
    expect(log).toContain('transacao_comprovante_1via=<');
    expect(log).not.toContain('VIA CLIENTE');
  }, 20000);

  test('credit in 3, the customer pays the interest; a menu and a typed field answered by the operator', async () => {
    roteirizar({
      cobranca: {
        passos: [
          { mensagem: 'Cartao com chip ou aproximacao?', opcoes: ['Chip', 'Aproximacao'] },
          { mensagem: 'So uma opcao', opcoes: ['Continuar'] },
          { mensagem: 'Digite os 4 ultimos digitos', tipo: 'N', mascara: '####' },
        ],
      },
    });
    const { s } = servico();
    const perguntas: string[] = [];
    const tx = await s.cobrar('90', { modalidade: 'credito', parcelas: 3, financiador: 'administradora' }, {
      aoPerguntar: async (p) => {
        perguntas.push(`${p.texto} [${p.opcoes.join('|')}] ${p.tipo}`);
        return p.opcoes.length ? p.opcoes[1] : '1234';
      },
    });
    expect(tx).toMatchObject({ aprovada: true, modalidade: 'credito', parcelas: 3 });
    // one option is answered without asking
    expect(perguntas).toEqual(['Cartao com chip ou aproximacao? [Chip|Aproximacao] ', 'Digite os 4 ultimos digitos [] N']);
    const r = recebidos(tef);
    expect(r.find((p) => p.servico === 'executar')).toMatchObject({ transacao_tipo_cartao: 'Credito', transacao_pagamento: 'Parcelado', transacao_financiado: 'Administradora', transacao_parcela: '3' });
    expect(r.filter((p) => p.automacao_coleta_sequencial).map((p) => [p.automacao_coleta_sequencial, p.automacao_coleta_retorno, p.automacao_coleta_informacao])).toEqual([
      ['1', '0', 'Aproximacao'],
      ['2', '0', 'Continuar'],
      ['3', '0', '1234'],
    ]);
    await s.desfazer(tx);
    expect(falhas(tef)).toEqual([]);
  }, 20000);

  test('PIX: the QR code is handed to the screen and cleared by the final answer', async () => {
    const { s } = servico();
    const qr: Array<{ png: string; link: string } | null> = [];
    const tx = await s.cobrar('7.1', PIX, { aoQrCode: (q) => qr.push(q) });
    expect(tx).toMatchObject({ aprovada: true, modalidade: 'pix', transacao: 'Digital Pagar' });
    expect(qr[0]).toEqual({ png: expect.stringMatching(/^iVBOR/), link: 'https://pix.exemplo/qr/0001' });
    expect(qr.at(-1)).toBeNull();
    expect(recebidos(tef).find((p) => p.servico === 'executar')).toEqual(expect.not.objectContaining({ transacao_tipo_cartao: expect.anything() }));
    await s.confirmar(tx);
    expect(falhas(tef)).toEqual([]);
  }, 20000);

  type Caso = { nome: string; roteiro: object; escolha?: EscolhaTef; mensagem: string | RegExp; desfazimento: boolean };
  test.each<Caso>([
    { nome: 'a denial', roteiro: { cobranca: { resultado: 'negar' } }, mensagem: 'NEGADA: SALDO INSUFICIENTE', desfazimento: false },
    { nome: 'code 0 not approved is undone at once', roteiro: { cobranca: { resultado: 'nao_aprovada' } }, mensagem: 'NAO AUTORIZADA PELO EMISSOR', desfazimento: true },
    { nome: 'the undo refused warns the operator', roteiro: { cobranca: { resultado: 'nao_aprovada' }, desfazer: 'recusar' }, mensagem: 'NAO AUTORIZADA PELO EMISSOR ⚠️ O cartão pode ter sido cobrado: resolva em TEF Menu → Pendente (Desfazer).', desfazimento: true },
    { nome: 'PIX approved without a copy is undone', roteiro: { cobranca: { resultado: 'sem_via' } }, escolha: PIX, mensagem: 'Transacao aprovada', desfazimento: true },
    { nome: 'a malformed answer is not an approval', roteiro: { cobranca: { resultado: 'malformado' } }, mensagem: '', desfazimento: false },
  ])('$nome', async (caso) => {
    roteirizar(caso.roteiro);
    const { s } = servico();
    const tx = await s.cobrar('10', caso.escolha ?? DEBITO);
    expect(tx.aprovada).toBe(false);
    expect(tx.mensagemOperador).toEqual(caso.mensagem);
    await esperarDesconexao(tef);
    const lista = servicos();
    expect(lista).toEqual(['iniciar', 'executar/1', ...(caso.desfazimento ? ['executar/9'] : []), 'finalizar']);
    if (caso.desfazimento) expect(recebidos(tef)[2].sequencial).toBe(String(tx.identificador));
    expect(falhas(tef)).toEqual([]);
  }, 20000);

  test('the operator cancels while the QR code is shown: a cancel for the next collection, code 3', async () => {
    roteirizar({ cobranca: { demoraMs: 10000 } });
    const { s } = servico();
    let viu = false;
    const tx = await s.cobrar('5', PIX, { aoQrCode: (q) => (viu ||= !!q), deveCancelar: () => viu });
    expect(tx.aprovada).toBe(false);
    expect(tx.resposta.retorno).toBe('3');
    const cancel = recebidos(tef).find((p) => p.automacao_coleta_retorno === '9');
    expect(cancel?.automacao_coleta_sequencial).toBe('2');
    expect(falhas(tef)).toEqual([]);
  }, 20000);

  test('cancel before any collection: abandoned after 5 s, the session still finishes', async () => {
    roteirizar({ cobranca: { passos: [{ mensagem: 'tarde demais', demoraMs: 30000 }] } });
    const { s, logs } = servico();
    const inicio = Date.now();
    await expect(s.cobrar('5', DEBITO, { deveCancelar: () => Date.now() - inicio > 200 })).rejects.toThrow('O client TEF não respondeu — a operação foi abandonada.');
    expect(Date.now() - inicio).toBeGreaterThanOrEqual(5000);
    await esperarDesconexao(tef);
    expect(servicos()).toEqual(['iniciar', 'executar/1', 'finalizar']);
    expect(tef.eventos.some((e) => 'abandonada' in e)).toBe(true);
    expect(logs.join('\n')).toContain('abandonada');
  }, 20000);

  test.each([['picada'], ['junta']])('answers delivered %s: the terminator split across reads, other services and stray collections ignored', async (entrega) => {
    roteirizar({ entrega });
    const { s } = servico();
    const tx = await s.cobrar('3', DEBITO);
    expect(tx.aprovada).toBe(true);
    await s.confirmar(tx);
    await esperarDesconexao(tef);
    expect(servicos()).toEqual(['iniciar', 'executar/1', 'finalizar', 'iniciar', 'executar/0', 'finalizar']);
    expect(falhas(tef)).toEqual([]);
  }, 30000);

  test('a confirmation or undo the client refuses fails with its message', async () => {
    const { s } = servico();
    const tx = await s.cobrar('4', DEBITO);
    roteirizar({ confirmar: 'recusar', desfazer: 'recusar' });
    await expect(s.confirmar(tx)).rejects.toThrow('Sem conexao com o servidor');
    await expect(s.desfazer(tx)).rejects.toThrow('Desfazimento nao permitido');
    roteirizar({});
    await s.desfazer(tx);
  }, 20000);

  test('administrative operations: the list in order, reprint of the last receipt and of another by NSU', async () => {
    const { s } = servico();
    const aprovada = await s.cobrar('12', DEBITO);
    await s.confirmar(aprovada);
    const ops = await s.operacoes();
    expect(ops.map((o) => o.tipo)).toEqual(['reimprimirUltimo', 'reimprimir', 'estornar', 'pendente', 'extrato', 'outra']);
    expect(ops[5].rotulo).toBe('Teste Comunicacao');
    const ultima = await s.administrativa(ops[0]);
    expect(ultima.concluida).toBe(true);
    expect(ultima.vias).toEqual(aprovada.vias);
    expect(recebidos(tef).filter((p) => p.servico === 'executar').at(-1)).toMatchObject({ transacao: 'Administracao Reimprimir', transacao_nsu: '0' });
    const outra = await s.administrativa(ops[1], { aoPerguntar: async () => aprovada.nsu });
    expect(outra.vias).toEqual(aprovada.vias);
    const nada = await s.administrativa(ops[1], { aoPerguntar: async () => '999999' });
    expect(nada).toEqual({ concluida: false, mensagem: 'Comprovante nao encontrado', vias: [] });
    expect(falhas(tef)).toEqual([]);
  }, 30000);
});

describe.skipIf(!disponivel)('TEF service: a client that stops answering', () => {
  let pasta: string;
  let tef: Substituto;
  beforeAll(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'tef-mudo-'));
    writeFileSync(join(pasta, 'r.json'), JSON.stringify({ mudo: true }));
    tef = await iniciarSubstituto('127.0.0.46', ['--roteiro', join(pasta, 'r.json')]);
  }, 60000);
  afterAll(async () => {
    await tef?.parar();
    rmSync(pasta, { recursive: true, force: true });
  });

  test('the start gets no answer: the text of the time-out, and nothing is charged', async () => {
    // a clock that runs 20 s for every look at it
    let t = 0;
    const relogio: Relogio = { agora: () => (t += 20000), dormir: async () => undefined };
    const { c } = cliente(portaDeSocket(), '127.0.0.46', { relogio });
    const s = criarServicoTef(c, () => undefined, async () => []);
    await expect(s.cobrar('5', DEBITO)).rejects.toThrow('O client TEF não respondeu a tempo.');
    expect(recebidos(tef).map((p) => p.servico)).toEqual(['iniciar', 'finalizar']);
  }, 20000);
});
