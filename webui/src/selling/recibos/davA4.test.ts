import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import type { DadosVendaRecibo, ItemRecibo } from './cupomVenda';
import { aliquotaDesconto, gerarDavA4 } from './davA4';
import { empresaExemplo, vendaExemplo } from './__testes__/vendaExemplo';

const pasta = mkdtempSync(join(tmpdir(), 'dav-a4-'));
afterAll(() => rmSync(pasta, { recursive: true, force: true }));

let n = 0;
function lerPdf(bytes: Uint8Array): { paginas: string[]; info: string; fontes: string } {
  const arquivo = join(pasta, `dav-${++n}.pdf`);
  writeFileSync(arquivo, bytes);
  const info = execFileSync('pdfinfo', [arquivo], { encoding: 'utf8' });
  const total = Number(/Pages:\s+(\d+)/.exec(info)?.[1]);
  const paginas = Array.from({ length: total }, (_, i) =>
    execFileSync('pdftotext', ['-layout', '-f', String(i + 1), '-l', String(i + 1), arquivo, '-'], { encoding: 'utf8' }),
  );
  return { paginas, info, fontes: execFileSync('pdffonts', [arquivo], { encoding: 'utf8' }) };
}

const opcoes = { empresa: empresaExemplo, agora: new Date(2026, 1, 10, 15, 0), operador: 'ANA', terminal: { id: 4, nome: 'CAIXA 2' } };
const compacto = (s: string) => s.replace(/[ \t]+/g, ' ');

describe('A4 DAV rendered with pdfmake and read back with pdftotext', () => {
  test('a short sale: both copies on one A4 page, with the sale lines and totals', async () => {
    const { bytes, meiaFolha } = await gerarDavA4(vendaExemplo, opcoes);
    expect(meiaFolha).toBe(true);
    const { paginas, info, fontes } = lerPdf(bytes);
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts/);
    expect(paginas).toHaveLength(1);
    const texto = compacto(paginas[0]);
    expect(texto).toContain('1ª VIA — CLIENTE');
    expect(texto).toContain('2ª VIA — LOJA');
    expect(texto.indexOf('1ª VIA')).toBeLessThan(texto.indexOf('2ª VIA'));
    for (const linha of [
      'COMERCIO DE CALCADOS PASSO FIRME LTDA',
      '123 / 1',
      '1042 1 PAR TÊNIS CORRIDA LEVE (42 / AZUL) 299,90 10,00 269,91 269,91',
      '77 3 UN MEIA ESPORTIVA CANO CURTO (REF 9A) 19,90 0,00 19,90 59,70',
      '5 2,5 UN PALMILHA GEL 10,00 0,00 10,00 25,00',
      'TOTAL NOTA R$ 357,11',
      'Total Entrada R$ 157,11',
      'Total a Pagar R$ 200,00',
      'Cartão VISA Crédito 1x R$ 100,00',
      '1/3 10/03/2026 R$ 66,66',
      'Código da venda: 00100123',
      '10/02/2026 15:00 · ANA · 4 - CAIXA 2',
      '3071 - MARIA APARECIDA DOS SANTOS OLIVEIRA',
    ])
      expect(texto.split(linha).length - 1, linha).toBe(2);
    // Roboto embedded as subsets (regular and bold)
    expect(fontes).toMatch(/\+Roboto-Regular\s.*yes\s+yes/);
    expect(fontes).toMatch(/\+Roboto-Medium\s.*yes\s+yes/);
  }, 30_000);

  const muitosItens: ItemRecibo[] = Array.from({ length: 70 }, (_, i) => ({
    produtoId: 5000 + i,
    descricao: `PRODUTO DE TESTE NÚMERO ${i + 1} COM UMA DESCRIÇÃO BEM LONGA QUE PRECISA QUEBRAR DENTRO DA COLUNA DA TABELA`,
    quantidade: '1',
    unidade: 'UN',
    valorUnitario: '10',
    valorFinal: '10',
    total: '10.00',
  }));
  const grande: DadosVendaRecibo = {
    ...vendaExemplo,
    itens: muitosItens,
    parcelas: [],
    pagamentos: [{ tipo: 'efetivo', valor: '700.00' }],
    totais: { produtos: '700', desconto: '0', frete: '0', acrescimo: '0', total: '700', entrada: '700' },
  };

  test('a long sale: one copy per page run, the header row repeated on every page, labels only with the 2nd copy', async () => {
    const uma = await gerarDavA4(grande, opcoes);
    expect(uma.meiaFolha).toBe(false);
    const lida = lerPdf(uma.bytes);
    expect(lida.paginas.length).toBeGreaterThan(1);
    const comItens = lida.paginas.filter((p) => p.includes('PRODUTO DE TESTE'));
    expect(comItens.length).toBeGreaterThan(1);
    for (const p of comItens) expect(p).toMatch(/CÓDIGO\s+QTDE\s+UN\s+DESCRIÇÃO/);
    const tudo = lida.paginas.join('\n');
    expect(tudo).not.toContain('VIA —');
    expect(compacto(tudo)).toContain('5069 1 UN PRODUTO DE TESTE NÚMERO 70');
    expect(compacto(tudo)).toContain('TOTAL NOTA R$ 700,00');

    const duas = lerPdf((await gerarDavA4(grande, { ...opcoes, segundaVia: true })).bytes);
    expect(duas.paginas.length).toBe(lida.paginas.length * 2);
    const segunda = duas.paginas.slice(lida.paginas.length);
    expect(duas.paginas[0]).toContain('1ª VIA — CLIENTE');
    expect(segunda[0]).toContain('2ª VIA — LOJA');
    expect(compacto(segunda.join('\n'))).toContain('TOTAL NOTA R$ 700,00');
  }, 60_000);

  test('a quote without unit values: no price columns, proposed payment and quote total', async () => {
    const orcamento: DadosVendaRecibo = {
      ...vendaExemplo,
      tipo: 'orcamento',
      validade: '2026-02-17',
      imprimirValores: false,
      pagamentos: [],
      parcelas: [],
      combinado: [{ tipo: 'credito', valor: '357.11', vezes: 2 }],
    };
    const texto = compacto(lerPdf((await gerarDavA4(orcamento, opcoes)).bytes).paginas.join('\n'));
    expect(texto).toContain('ORÇAMENTO');
    expect(texto).toContain('Válido até');
    expect(texto).toContain('17/02/2026');
    expect(texto).toContain('FORMA DE PAGAMENTO PROPOSTA');
    expect(texto).toContain('Cartão Crédito 2x R$ 357,11');
    expect(texto).toContain('TOTAL DO ORÇAMENTO R$ 357,11');
    expect(texto).not.toContain('V. UNITÁRIO');
    expect(texto).not.toContain('TOTAL NOTA');
    expect(texto).not.toContain('Código da venda');
    expect(texto).toContain('1042 1 PAR TÊNIS CORRIDA LEVE (42 / AZUL)\n');
  }, 30_000);
});

test.each([
  ['100', '90', '10,00'],
  ['19.9', '19.9', '0,00'],
  ['3', '2', '33,33'],
  ['0', '0', '0,00'],
])('discount percentage of %s → %s is %s', (u, f, p) => {
  expect(aliquotaDesconto(u, f)).toBe(p);
});
