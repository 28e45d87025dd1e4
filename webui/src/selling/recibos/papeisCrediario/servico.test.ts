// What a closed crediário sale and a closed conditional print, read from a real SQLite
// file of the local tables; the host bridge records what it was asked to print (the
// bytes reaching CUPS are the end-to-end scenario's business).
import Database from 'better-sqlite3';
import { afterAll, beforeEach, describe, expect, test } from 'vitest';
import { traduzirParametros } from '../../../data/teste/motorSqlite';
import { CONFIG_MOEDA_PADRAO } from '../../../domain/numeros';
import { CONFIG_PADRAO, type ConfigLocal } from '../../../domain/confIni';
import { criarImpressao, type HostDeImpressao } from '../impressao';
import { lerEscPos } from '../__testes__/leitorEscPos';
import { daCondicional } from './confissaoCondicional';
import { daVenda, type VendaDosPapeis } from './daVenda';
import type { LeitorSql } from './dados';
import { limparPdfs, textoCorrido } from './__testes__/exemplo';

function banco(flags: { promissoria?: boolean; venda?: boolean; condicional?: boolean } = {}) {
  const db = new Database(':memory:');
  db.exec(`
    CREATE TABLE pdv (id INTEGER, empresa_id INTEGER, print_promissoria INTEGER, confissao_divida_venda TEXT, confissao_divida_promissoria INTEGER);
    CREATE TABLE empresa (id INTEGER, empresa TEXT, fantasia TEXT, cnpj TEXT, endereco TEXT, numero TEXT, cidade TEXT, uf TEXT, telefone TEXT, moeda_padrao_id INTEGER, parametros_financeiro_id INTEGER);
    CREATE TABLE parametros_financeiro (id INTEGER, empresa_id INTEGER, mora_multa TEXT, mora_mes TEXT, mora_diaria TEXT);
    CREATE TABLE moeda (id INTEGER, simbolo TEXT);
    CREATE TABLE pessoas (id INTEGER, nome TEXT, cpf_cnpj TEXT);
    CREATE TABLE pessoas_fone (id INTEGER, pessoa_id INTEGER, numero TEXT, principal INTEGER);
    CREATE TABLE pessoas_endereco (id INTEGER, pessoa_id INTEGER, principal INTEGER, endereco TEXT, numero TEXT, bairro TEXT, cidade TEXT, uf TEXT);
    INSERT INTO empresa VALUES (1, 'ZELVIO COMERCIO LTDA', 'LOJA CENTRO', '45997418000153', 'RUA XV DE NOVEMBRO', '1250', 'CURITIBA', 'PR', '4132245500', 1, 7);
    INSERT INTO parametros_financeiro VALUES (7, 1, '10.00', '1.00', '0');
    INSERT INTO moeda VALUES (1, 'R$');
    INSERT INTO pessoas VALUES (40, 'JOANA PEREIRA LIMA', '52998224725');
    INSERT INTO pessoas_fone VALUES (1, 40, '41991234567', 1), (2, 40, '4133334444', 0);
    INSERT INTO pessoas_endereco VALUES (1, 40, 1, 'RUA DAS ARAUCARIAS', '88', 'BATEL', 'CURITIBA', 'PR');`);
  db.prepare('INSERT INTO pdv VALUES (1, 1, ?, ?, ?)').run(flags.promissoria ? 1 : 0, flags.venda ? 'true' : 'false', flags.condicional ? 1 : 0);
  const leitor: LeitorSql = async (sql, valores) => {
    const t = traduzirParametros(sql, valores);
    return db.prepare(t.sql).all(...(t.valores as never[])) as Record<string, unknown>[];
  };
  return { db, leitor };
}

type Envio = { tipo: 'pdf' | 'bytes'; impressora: string; bytes: Uint8Array };

afterAll(limparPdfs);

let envios: Envio[];
let avisos: string[];
let logs: string[];
let falhaPdf: string | null;

beforeEach(() => {
  envios = [];
  avisos = [];
  logs = [];
  falhaPdf = null;
});

function opcoes(conf: Partial<ConfigLocal>, leitor: LeitorSql) {
  const host: HostDeImpressao = {
    imprimirBytes: async (impressora, bytes) => void envios.push({ tipo: 'bytes', impressora, bytes: Uint8Array.from(bytes) }),
    imprimirPdf: async (impressora, bytes) => {
      if (falhaPdf) throw new Error(falhaPdf);
      envios.push({ tipo: 'pdf', impressora, bytes: Uint8Array.from(bytes) });
    },
    listPrinters: async () => [],
    listPorts: async () => [],
    cupsUsb: async () => [[], []],
  };
  const impressao = criarImpressao({ config: () => ({ ...CONFIG_PADRAO, ...conf }), host, dentroDoHost: () => true, log: (c, m) => logs.push(`${c} | ${m}`) });
  return {
    impressao,
    leitor,
    moeda: CONFIG_MOEDA_PADRAO,
    logo: null,
    log: (c: string, m: string) => logs.push(`${c} | ${m}`),
    avisar: (tipo: string, m: string) => avisos.push(`${tipo}: ${m}`),
  };
}

const vendaCrediario = (meio: number, n = 3): VendaDosPapeis => ({
  documento: 123,
  serieTexto: '001',
  clienteId: 40,
  registro: {
    cabecalho: { data_emissao: '2026-02-10T14:35:00', empresa_id: 1 },
    desdobramento: Array.from({ length: n }, (_, i) => ({ parcela: i + 1, documento: '001-000123', vencimento: `2026-0${3 + i}-10`, valor: '100.00' })),
  },
  pagamentos: [{ tipo: 'crediario', meioPagamentoId: meio }],
});

const SEM_A4 = (d: string) => `atencao: ${d}: nenhuma impressora A4 definida neste terminal — configure em Configuração › Carnê, promissória e confissão.`;

describe('after a crediário sale', () => {
  test('carnê means and every flag on: booklet, then notes to the A4 queue, the acknowledgement on the receipt printer', async () => {
    const { leitor } = banco({ promissoria: true, venda: true });
    const r = await daVenda(vendaCrediario(51), opcoes({ impressoraA4: 'a4', impressoraEscPos: 'recibo', confissaoFormato: 'cupom' }, leitor));
    expect(r).toEqual({ carne: 'impresso', promissorias: 'impresso', confissao: 'impresso' });
    expect(envios.map((e) => [e.tipo, e.impressora])).toEqual([
      ['pdf', 'a4'],
      ['pdf', 'a4'],
      ['bytes', 'recibo'],
    ]);
    expect(textoCorrido(envios[0].bytes)).toContain('CANHOTO · LOJA');
    expect(textoCorrido(envios[1].bytes)).toContain('NOTA PROMISSÓRIA');
    const cupom = lerEscPos(envios[2].bytes).join('\n');
    expect(cupom).toContain('Venda nº 001 / 123 · 10/02/2026');
    expect(cupom).toContain('JOANA PEREIRA LIMA');
    expect(cupom).toContain('(41) 3333-4444');
    expect(cupom).toContain('trezentos reais');
    expect(cupom).toContain('multa de 2,00%');
    expect(cupom).toContain('CURITIBA/PR, 10/02/2026');
    expect(avisos).toEqual([]);
    expect(logs.filter((l) => l.startsWith('impressao |'))).toEqual([
      expect.stringMatching(/^impressao \| carnê venda 001 \/ 123 → a4 \(\d+ bytes\)$/),
      expect.stringMatching(/^impressao \| notas promissórias venda 001 \/ 123 → a4 \(\d+ bytes\)$/),
      expect.stringMatching(/^impressao \| confissão de dívida venda 001 \/ 123 → recibo \(\d+ bytes\)$/),
    ]);
  }, 30_000);

  test('no A4 printer: each A4 paper is warned about and logged; the acknowledgement in A4 too', async () => {
    const { leitor } = banco({ promissoria: true, venda: true });
    const r = await daVenda(vendaCrediario(51), opcoes({ impressoraA4: ' ', impressoraEscPos: 'recibo', confissaoFormato: 'a4' }, leitor));
    expect(r).toEqual({ carne: 'semImpressora', promissorias: 'semImpressora', confissao: 'semImpressora' });
    expect(envios).toEqual([]);
    expect(avisos).toEqual([SEM_A4('Carnê'), SEM_A4('Nota promissória'), SEM_A4('Confissão de dívida')]);
    expect(logs).toEqual([
      'papeisCrediario | Carnê: sem IMPRESSORA_A4 no conf.ini',
      'papeisCrediario | Nota promissória: sem IMPRESSORA_A4 no conf.ini',
      'papeisCrediario | Confissão de dívida: sem IMPRESSORA_A4 no conf.ini',
    ]);
  });

  test('the acknowledgement on the receipt printer without one: the printer warning', async () => {
    const { leitor } = banco({ venda: true });
    const r = await daVenda(vendaCrediario(1), opcoes({ impressoraA4: 'a4', impressoraEscPos: '' }, leitor));
    expect(r).toEqual({ confissao: 'semImpressora' });
    expect(avisos).toEqual(['atencao: Nenhuma porta ou impressora definida neste terminal — configure em Configuração › Impressora.']);
  });

  test('a refused job names the paper and the printer error; the next paper still goes', async () => {
    const { leitor } = banco({ promissoria: true });
    falhaPdf = 'impressora recusou: lp: The printer or class does not exist.';
    const r = await daVenda(vendaCrediario(51), opcoes({ impressoraA4: 'sumida' }, leitor));
    expect(r).toEqual({ carne: 'falhou', promissorias: 'falhou' });
    expect(avisos).toEqual([
      'erro: Carnê: impressora recusou: lp: The printer or class does not exist.',
      'erro: Nota promissória: impressora recusou: lp: The printer or class does not exist.',
    ]);
  }, 30_000);

  test.each([
    ['a sale without instalments', { ...vendaCrediario(51, 0), pagamentos: [] }, { promissoria: true, venda: true }],
    ['another crediário means with the flags off', vendaCrediario(1), {}],
  ])('%s prints nothing', async (_caso, venda, flags) => {
    const { leitor } = banco(flags);
    expect(await daVenda(venda, opcoes({ impressoraA4: 'a4', impressoraEscPos: 'recibo' }, leitor))).toEqual({});
    expect([envios, avisos]).toEqual([[], []]);
  });

  test('a failure while building: the generic message and a log line, nothing thrown', async () => {
    const { leitor } = banco({ venda: true });
    const quebrado: LeitorSql = async (sql, v) => {
      if (sql.includes('"empresa"')) throw new Error('disk I/O error');
      return leitor(sql, v);
    };
    expect(await daVenda(vendaCrediario(1), opcoes({ impressoraEscPos: 'recibo' }, quebrado))).toEqual({});
    expect(avisos).toEqual(['erro: Não foi possível concluir a operação.']);
    expect(logs).toEqual(['papeisCrediario.venda | disk I/O error']);
  });
});

describe('after a conditional', () => {
  const condicional = {
    numero: 88,
    data: '2026-02-10T10:00:00',
    cliente: { nome: 'JOANA PEREIRA LIMA', documento: '52998224725', telefone: '41991234567' },
    pecas: [
      { codigo: 1042, descricao: 'VESTIDO LONGO (M / AZUL)', quantidade: '2', valorUnitario: '150', total: '300' },
      { codigo: 9, descricao: 'LENÇO', quantidade: 0, valorUnitario: '20', total: '0' },
    ],
    dataLimite: '2026-02-17',
  };

  test.each([
    ['flag off', {}, condicional, 'desligado'],
    ['no pieces left', { condicional: true }, { ...condicional, pecas: [condicional.pecas[1]] }, 'semPecas'],
  ])('%s: nothing printed', async (_caso, flags, dados, esperado) => {
    const { leitor } = banco(flags);
    expect(await daCondicional(dados, opcoes({ impressoraEscPos: 'recibo', impressoraA4: 'a4' }, leitor))).toBe(esperado);
    expect(envios).toEqual([]);
  });

  test('the liability acknowledgement on the receipt printer, the empty line left out', async () => {
    const { leitor } = banco({ condicional: true });
    expect(await daCondicional(condicional, opcoes({ impressoraEscPos: 'recibo' }, leitor))).toBe('impresso');
    const cupom = lerEscPos(envios[0].bytes).join('\n');
    expect(cupom).toContain('TERMO DE RESPONSABILIDADE E CONFISSÃO DE DÍVIDA');
    expect(cupom).toContain('Condicional nº 88 · 10/02/2026');
    expect(cupom).toContain('1042 - VESTIDO LONGO (M / AZUL)');
    expect(cupom).not.toContain('LENÇO');
    expect(cupom).toContain('(R$ 300,00)');
    expect(cupom).toContain('até 17/02/2026');
    expect(cupom).toContain('(41) 99123-4567');
  });

  test('in A4 when conf.ini says so', async () => {
    const { leitor } = banco({ condicional: true });
    expect(await daCondicional(condicional, opcoes({ impressoraA4: 'a4', confissaoFormato: 'a4' }, leitor))).toBe('impresso');
    expect(envios.map((e) => [e.tipo, e.impressora])).toEqual([['pdf', 'a4']]);
    expect(logs).toContainEqual(expect.stringMatching(/^impressao \| confissão de dívida condicional 88 → a4 \(\d+ bytes\)$/));
  }, 30_000);
});
