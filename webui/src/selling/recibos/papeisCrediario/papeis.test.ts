// The papers' content: the A4 ones rendered with pdfmake and read back with pdftotext,
// the thermal acknowledgement as its blocks.
import { afterAll, describe, expect, test } from 'vitest';
import type { Bloco } from '../../../domain/escpos';
import { CONFIG_MOEDA_PADRAO } from '../../../domain/numeros';
import { gerarCarne } from './carne';
import { gerarConfissaoA4 } from './confissaoA4';
import { confissaoCupom } from './confissaoCupom';
import { gerarPromissorias } from './promissoria';
import { empresaExemplo } from '../__testes__/vendaExemplo';
import { confissaoCondicional, confissaoVenda, limparPdfs, paginasDoPdf, parcelas, textoCorrido, venda } from './__testes__/exemplo';

afterAll(limparPdfs);

const contar = (texto: string, trecho: string) => texto.split(trecho).length - 1;

describe('booklet', () => {
  test('one leaf per instalment, three per page: five instalments make two pages', async () => {
    const paginas = paginasDoPdf(await gerarCarne({ ...venda, parcelas: parcelas(5, '80.00') }));
    expect(paginas).toHaveLength(2);
    expect(['PARCELA 1 DE 5', 'PARCELA 2 DE 5', 'PARCELA 3 DE 5'].every((t) => paginas[0].includes(t))).toBe(true);
    expect(['PARCELA 4 DE 5', 'PARCELA 5 DE 5'].every((t) => paginas[1].includes(t))).toBe(true);
    expect(paginas[1]).not.toContain('PARCELA 3 DE 5');
    // stub and customer part both carry the instalment label
    expect(contar(paginas[1], '001-000123-4')).toBe(2);
    expect(paginas[1]).toContain('10/07/2026');
  }, 30_000);

  test('a leaf: stub and customer part with the debtor, the sale, the amount, the due date and the uncapped late fee', async () => {
    const [pagina] = paginasDoPdf(await gerarCarne(venda));
    for (const t of [
      'CANHOTO · LOJA',
      'COMERCIO DE CALCADOS PASSO FIRME LTDA',
      'PASSO FIRME · Carnê de pagamento',
      'CPF/CNPJ: 529.982.247-25 · Telefone (12) 3945-1234',
      'Guarde este comprovante até a quitação.',
    ])
      expect(contar(pagina, t), t).toBe(3);
    expect(contar(pagina, 'CLIENTE: MARIA APARECIDA DOS SANTOS')).toBe(6);
    expect(contar(pagina, 'VENDA: 001 / 123 · Emissão 10/02/2026')).toBe(6);
    expect(contar(pagina, 'R$ 412,33')).toBe(4);
    expect(contar(pagina, '10/03/2026')).toBe(2);
    expect(contar(textoCorrido(await gerarCarne(venda)), 'Após o vencimento: multa de 10,00% e juros de 1,00% ao mês.')).toBe(3);
  }, 30_000);
});

describe('promissory notes', () => {
  test('three per page, each with its number, amount in figures and words, due date and the promise', async () => {
    const bytes = await gerarPromissorias(venda);
    const [pagina] = paginasDoPdf(bytes);
    expect(contar(pagina, 'NOTA PROMISSÓRIA')).toBe(3);
    for (const t of ['Nº 001-000123-1', 'Nº 001-000123-2', 'Nº 001-000123-3', 'Parcela 2/3 · Emissão 10/02/2026', '10/05/2026'])
      expect(pagina, t).toContain(t);
    expect(contar(pagina, 'Beneficiário: COMERCIO DE CALCADOS PASSO FIRME LTDA · PASSO FIRME · CNPJ 11.222.333/0001-81')).toBe(3);
    const corrido = textoCorrido(bytes);
    // a line may break after the "/" of the city: compared without white space
    const sem = (t: string) => t.replace(/\s+/g, '');
    expect(sem(corrido)).toContain(
      sem('No vencimento desta Nota Promissória, devo(emos) pagar por esta única via a COMERCIO DE CALCADOS PASSO FIRME LTDA (CNPJ: 11.222.333/0001-81), localizada em AVENIDA DAS PALMEIRAS, 1500 - SÃO JOSÉ DOS CAMPOS/SP, a importância de R$ 412,34 (quatrocentos e doze reais e trinta e quatro centavos), referente à venda nº 001 / 123, parcela 1/3. Após o vencimento: multa de 10,00% e juros de 1,00% ao mês.'),
    );
    expect(contar(corrido, 'Assinatura do emitente (devedor) — MARIA APARECIDA DOS SANTOS')).toBe(3);
    expect(contar(corrido, 'Doc.: 001-000123 · Emitido em: 10/02/2026 14:40')).toBe(3);
  }, 30_000);

  test.each([
    ['guaranis: words without cents', { ...CONFIG_MOEDA_PADRAO, simbolo: '₲', casasTotal: 0 }, '150000', '(cento e cinquenta mil guaranis)'],
    ['a currency without words shows the figure alone', { ...CONFIG_MOEDA_PADRAO, simbolo: 'US$' }, '10', 'a importância de US$ 10,00, referente'],
  ])('%s', async (_caso, moeda, valor, esperado) => {
    const texto = textoCorrido(await gerarPromissorias({ ...venda, moeda, parcelas: parcelas(1, valor) }));
    expect(texto).toContain(esperado);
  }, 30_000);
});

describe('debt acknowledgement on A4', () => {
  test('a sale: parties, clauses with the total in words, the instalment table and the capped fine', async () => {
    const bytes = await gerarConfissaoA4(confissaoVenda);
    const paginas = paginasDoPdf(bytes);
    expect(paginas).toHaveLength(1);
    const p = paginas[0];
    for (const t of [
      'INSTRUMENTO PARTICULAR DE CONFISSÃO DE DÍVIDA',
      'Venda nº 001 / 123',
      'Emissão 10/02/2026',
      'CPF/CNPJ 529.982.247-25 · (12) 3945-1234',
      'PARCELA VENCIMENTO DOCUMENTO VALOR',
      '1/3 10/03/2026 001-000123-1 R$ 412,34',
      '3/3 10/05/2026 001-000123-3 R$ 412,33',
      'Total R$ 1.237,00',
      'SÃO JOSÉ DOS CAMPOS/SP, 10/02/2026.',
      'DEVEDOR — MARIA APARECIDA DOS SANTOS',
      'CREDOR — COMERCIO DE CALCADOS PASSO FIRME LTDA',
      'Nome: ______________________ CPF: ____________',
    ])
      expect(p, t).toContain(t);
    const corrido = textoCorrido(bytes);
    for (const t of [
      'Cláusula 1ª. O DEVEDOR reconhece e confessa dever ao CREDOR a quantia líquida, certa e exigível de R$ 1.237,00 (mil, duzentos e trinta e sete reais), referente à compra realizada na venda nº 001 / 123, de 10/02/2026.',
      'Cláusula 2ª. A dívida será paga em 3 parcela(s), nos valores e vencimentos abaixo:',
      'Cláusula 3ª. O não pagamento de qualquer parcela no vencimento acarreta o vencimento antecipado das demais',
      'Cláusula 4ª. Sobre os valores em atraso incidirão os encargos de mora. Após o vencimento: multa de 2,00% e juros de 1,00% ao mês.',
      'Título executivo. Este instrumento, assinado pelo DEVEDOR e por duas testemunhas',
    ])
      expect(corrido, t).toContain(t);
    expect(corrido).not.toContain('10,00%');
  }, 30_000);

  test.each([
    ['with a limit date', '2026-02-17', ['perfeito estado até 17/02/2026.', 'As peças não devolvidas até 17/02/2026 serão consideradas adquiridas']],
    ['without one', null, ['comprometendo-se a devolvê-las em perfeito estado. ', 'As peças não devolvidas no prazo combinado serão consideradas adquiridas']],
  ])('a conditional %s: the pieces table and the return clauses', async (_caso, dataLimite, trechos) => {
    const bytes = await gerarConfissaoA4({ ...confissaoCondicional, dataLimite });
    const [p] = paginasDoPdf(bytes);
    expect(p).toContain('TERMO DE RESPONSABILIDADE E CONFISSÃO DE DÍVIDA');
    expect(p).toContain('Condicional nº 88');
    expect(p).toContain('PEÇA QTD UNITÁRIO TOTAL');
    expect(p).toContain('1042 - VESTIDO LONGO (M / AZUL) 2 R$ 150,00 R$ 300,00');
    expect(p).toContain('Total R$ 389,90');
    const corrido = textoCorrido(bytes);
    expect(corrido).toContain('em condicional nº 88, de 10/02/2026, as peças abaixo, no valor total de R$ 389,90 (trezentos e oitenta e nove reais e noventa centavos)');
    for (const t of trechos) expect(corrido).toContain(t);
  }, 30_000);

  test('a long list of pieces runs onto a second page with the table header repeated', async () => {
    const pecas = Array.from({ length: 45 }, (_, i) => ({ codigo: String(100 + i), descricao: `PEÇA ${i + 1}`, quantidade: '1', valorUnitario: '10', total: '10.00' }));
    const paginas = paginasDoPdf(await gerarConfissaoA4({ ...confissaoCondicional, pecas, valorTotal: '450.00' }));
    expect(paginas.length).toBeGreaterThan(1);
    for (const p of paginas.filter((x) => x.includes('PEÇA 4'))) expect(p).toContain('PEÇA QTD UNITÁRIO TOTAL');
    expect(paginas.at(-1)).toContain('Testemunha 2');
  }, 30_000);
});

describe('debt acknowledgement on the receipt printer', () => {
  const linhas = (blocos: Bloco[]) =>
    blocos.map((b) => {
      switch (b.tipo) {
        case 'texto':
        case 'linha':
        case 'faixa':
          return b.texto;
        case 'par':
          return `${b.rotulo} | ${b.valor}${b.destaque ? ` (${b.destaque})` : ''}`;
        case 'item':
          return `${b.codigo} - ${b.descricao} | ${b.detalhe} | ${b.total}`;
        case 'separador':
          return (b.caractere ?? '-').repeat(3);
        default:
          return `[${b.tipo}]`;
      }
    });

  test('a sale: header, checking-copy title, debtor, instalments, total, declaration with words, signatures', () => {
    const doc = confissaoCupom(confissaoVenda, { colunas: 48, empresa: empresaExemplo });
    expect(doc.titulo).toBe('confissão de dívida venda 001 / 123');
    const l = linhas(doc.blocos);
    const trecho = l.slice(l.indexOf('INSTRUMENTO PARTICULAR DE CONFISSÃO DE DÍVIDA'), l.indexOf('TOTAL | R$ 1.237,00 (grande)') + 1);
    expect(trecho).toEqual([
      'INSTRUMENTO PARTICULAR DE CONFISSÃO DE DÍVIDA',
      'Via de conferência - o documento válido é a via A4 assinada',
      '═══',
      'Venda nº 001 / 123 · 10/02/2026',
      'DEVEDOR',
      'NOME | MARIA APARECIDA DOS SANTOS (true)',
      'CPF/CNPJ | 529.982.247-25',
      'FONE | (12) 3945-1234',
      'PARCELAS',
      '1/3 · 10/03/2026 | R$ 412,34',
      '2/3 · 10/04/2026 | R$ 412,33',
      '3/3 · 10/05/2026 | R$ 412,33',
      '───',
      'TOTAL | R$ 1.237,00 (grande)',
    ]);
    expect(l).not.toContain('DOCUMENTO SEM VALOR FISCAL');
    expect(l).toContain(
      'O DEVEDOR reconhece e confessa dever ao CREDOR R$ 1.237,00 (mil, duzentos e trinta e sete reais), da venda nº 001 / 123, a pagar nas parcelas acima. O atraso de qualquer parcela VENCE ANTECIPADAMENTE AS DEMAIS.',
    );
    expect(l).toContain('Após o vencimento: multa de 2,00% e juros de 1,00% ao mês.');
    const fim = l.slice(l.indexOf('DEVEDOR - MARIA APARECIDA DOS SANTOS'));
    expect(fim).toEqual([
      'DEVEDOR - MARIA APARECIDA DOS SANTOS',
      '[espaco]',
      '________________________________',
      'Testemunha 1 - nome e CPF',
      '[espaco]',
      '________________________________',
      'Testemunha 2 - nome e CPF',
      '[espaco]',
      'SÃO JOSÉ DOS CAMPOS/SP, 10/02/2026',
      'ZELVIO SISTEMAS',
      'www.zelvio.com.br',
    ]);
  });

  test('a conditional: the pieces received and the return declaration', () => {
    const l = linhas(confissaoCupom({ ...confissaoCondicional, devedor: { ...confissaoCondicional.devedor, telefone: '' } }, { colunas: 42 }).blocos);
    expect(l).toContain('Condicional nº 88 · 10/02/2026');
    const longo = linhas(confissaoCupom({ ...confissaoCondicional, devedor: { ...confissaoCondicional.devedor, nome: 'MARIA APARECIDA DOS SANTOS DE OLIVEIRA FERNANDES' } }, { colunas: 32 }).blocos);
    expect(longo).toContain('NOME | MARIA A. S. O. FERNANDES (true)');
    expect(l).not.toContain('FONE | ');
    expect(l.slice(l.indexOf('PEÇAS RECEBIDAS'), l.indexOf('PEÇAS RECEBIDAS') + 3)).toEqual([
      'PEÇAS RECEBIDAS',
      '1042 - VESTIDO LONGO (M / AZUL) | 2 x 150,00 | R$ 300,00',
      '77 - BLUSA TRICÔ | 1 x 89,90 | R$ 89,90',
    ]);
    expect(l).toContain(
      'O DEVEDOR declara ter recebido as peças acima (R$ 389,90) e se compromete a devolvê-las em perfeito estado até 17/02/2026. As não devolvidas no prazo serão consideradas adquiridas, e o DEVEDOR confessa dever o valor delas, com vencimento nessa mesma data.',
    );
  });
});
