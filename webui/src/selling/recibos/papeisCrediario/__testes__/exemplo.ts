// A crediário sale in three instalments and a conditional with two pieces, as the
// readers hand them to the paper builders.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CONFIG_MOEDA_PADRAO } from '../../../../domain/numeros';
import { textoDeMora } from '../../../../domain/papeisCrediario';
import { lojaDe } from '../dados';
import type { Confissao, PapeisDeVenda, Parcela } from '../tipos';
import { empresaExemplo } from '../../__testes__/vendaExemplo';

export const loja = lojaDe(empresaExemplo);

export const parcelas = (n: number, valor = '100.00'): Parcela[] =>
  Array.from({ length: n }, (_, i) => ({ numero: i + 1, total: n, vencimento: `2026-0${3 + i}-10`, valor, documento: '001-000123' }));

/** Fine of 10 %: uncapped on the booklet and notes, capped on the acknowledgements. */
export const mora = { multa: '10', mes: '1', diaria: '0.033' };

export const venda: PapeisDeVenda = {
  loja,
  devedor: { nome: 'MARIA APARECIDA DOS SANTOS', codigo: '3071', documento: '529.982.247-25', telefone: '(12) 3945-1234', endereco: 'RUA DAS FLORES, 45 - JARDIM SATÉLITE - SÃO JOSÉ DOS CAMPOS/SP' },
  numeroVenda: '001 / 123',
  documento: '001-000123',
  emissao: '2026-02-10T14:35:00',
  parcelas: [
    { numero: 1, total: 3, vencimento: '2026-03-10', valor: '412.34', documento: '001-000123' },
    { numero: 2, total: 3, vencimento: '2026-04-10', valor: '412.33', documento: '001-000123' },
    { numero: 3, total: 3, vencimento: '2026-05-10', valor: '412.33', documento: '001-000123' },
  ],
  mora: textoDeMora(mora),
  moeda: CONFIG_MOEDA_PADRAO,
  logo: null,
  agora: new Date(2026, 1, 10, 14, 40),
};

export const confissaoVenda: Confissao = {
  tipo: 'venda',
  numero: '001 / 123',
  dataEmissao: '2026-02-10T14:35:00',
  loja,
  devedor: venda.devedor,
  parcelas: venda.parcelas,
  pecas: [],
  valorTotal: '1237.00',
  dataLimite: null,
  mora: textoDeMora(mora, true),
  moeda: CONFIG_MOEDA_PADRAO,
  logo: null,
};

export const confissaoCondicional: Confissao = {
  ...confissaoVenda,
  tipo: 'condicional',
  numero: '88',
  parcelas: [],
  pecas: [
    { codigo: '1042', descricao: 'VESTIDO LONGO (M / AZUL)', quantidade: '2', valorUnitario: '150', total: '300.00' },
    { codigo: '77', descricao: 'BLUSA TRICÔ', quantidade: '1', valorUnitario: '89.9', total: '89.90' },
  ],
  valorTotal: '389.90',
  dataLimite: '2026-02-17',
};

const pasta = mkdtempSync(join(tmpdir(), 'papeis-crediario-'));
export const limparPdfs = () => rmSync(pasta, { recursive: true, force: true });
let n = 0;

/** The text of each page, read back with pdftotext (-layout), spaces squeezed. */
export function paginasDoPdf(bytes: Uint8Array): string[] {
  const arquivo = join(pasta, `papel-${++n}.pdf`);
  writeFileSync(arquivo, bytes);
  const info = execFileSync('pdfinfo', [arquivo], { encoding: 'utf8' });
  const total = Number(/Pages:\s+(\d+)/.exec(info)?.[1]);
  return Array.from({ length: total }, (_, i) =>
    execFileSync('pdftotext', ['-layout', '-f', String(i + 1), '-l', String(i + 1), arquivo, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' '),
  );
}

/** The whole text in reading order (no layout), lines joined by spaces: for sentences that wrap. */
export function textoCorrido(bytes: Uint8Array): string {
  const arquivo = join(pasta, `papel-${++n}.pdf`);
  writeFileSync(arquivo, bytes);
  return execFileSync('pdftotext', [arquivo, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
}
