import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { codificarDocumento, configEscPos, type Bloco } from '../../domain/escpos';
import { comprovantesTroca, cupomVenda, rotuloDoPagamento, type DadosVendaRecibo } from './cupomVenda';
import { comprovantesTef, cupomSorteio } from './outrosRecibos';
import { assinatura, blocoTitulo, cabecalhoEmpresa, codigoNome, nomeCurto } from './pecas';
import { lerEscPos } from './__testes__/leitorEscPos';
import { empresaExemplo, vendaExemplo } from './__testes__/vendaExemplo';

const PASTA = join(__dirname, '__testes__');
const CARIMBO = 'Impresso em 10/02/2026 14:40 por ANA';
const atualizar = process.env.ATUALIZAR_GOLDEN === '1';

/** Printed text only: the style prefix and in-line style marks removed. */
const semEstilo = (l: string) => l.replace(/^[ECD?][-B][-2]\|/, '').replace(/\{[^}]*\}/g, '');
/** A 48-column pair line. */
const L = (r: string, v: string) => r + ' '.repeat(48 - [...r].length - [...v].length) + v;

function conferirGolden(nome: string, atual: Uint8Array | string) {
  const caminho = join(PASTA, nome);
  if (atualizar) writeFileSync(caminho, atual);
  expect(existsSync(caminho), `${nome} missing: run with ATUALIZAR_GOLDEN=1`).toBe(true);
  const esperado = readFileSync(caminho);
  if (typeof atual === 'string') expect(atual).toBe(esperado.toString('utf8'));
  else expect(Buffer.from(atual).equals(esperado)).toBe(true);
}

describe('sale receipt against the golden file', () => {
  test.each(['epson', 'bematech'] as const)('%s, 48 columns', (modelo) => {
    const cfg = configEscPos({ modelo, pagina: 'pc850', colunas: 48, pular: 3, cortar: true });
    const doc = cupomVenda(vendaExemplo, { colunas: 48, empresa: empresaExemplo });
    expect(doc.titulo).toBe('cupom venda 123');
    const bytes = codificarDocumento(doc, cfg, { carimbo: CARIMBO });
    const linhas = lerEscPos(bytes, modelo);
    conferirGolden(`cupom-venda-${modelo}.bin`, bytes);
    conferirGolden(`cupom-venda-${modelo}.txt`, linhas.join('\n') + '\n');
    // every printed line fits the paper: 48 columns, 24 in double size on bematech
    for (const l of linhas) {
      const [estilo, texto = ''] = l.split('|');
      const limpo = texto.replace(/\{[^}]*\}/g, '');
      expect(limpo.length, l).toBeLessThanOrEqual(estilo.endsWith('2') && modelo === 'bematech' ? 24 : 48);
    }
  });

  test('what the operator reads on the paper', () => {
    const cfg = configEscPos({ modelo: 'epson', colunas: 48 });
    const texto = lerEscPos(codificarDocumento(cupomVenda(vendaExemplo, { colunas: 48, empresa: empresaExemplo }), cfg, { carimbo: CARIMBO }))
      .map(semEstilo)
      .join('\n');
    for (const esperado of [
      'COMERCIO DE CALCADOS PASSO FIRME LTDA',
      'CNPJ: 11.222.333/0001-81',
      'AVENIDA DAS PALMEIRAS, 1500',
      'SÃO JOSÉ DOS CAMPOS/SP',
      'Fone: (12) 3945-1234',
      'DOCUMENTO AUXILIAR DE VENDA',
      'DOCUMENTO SEM VALOR FISCAL',
      L('DOCUMENTO', 'Nº 123 - Série 1'),
      L('EMISSÃO', '10/02/2026 14:35'),
      L('VENDEDOR', '12 - JOÃO CARLOS DA SILVA'),
      'CLIENTE   3071 - MARIA APARECIDA SANTOS OLIVEIRA',
      L('CPF/CNPJ', '529.982.247-25'),
      '[IMAGEM 576x41]',
      '1042 - TÊNIS CORRIDA LEVE (42 / AZUL)',
      L('  1 x 299,90  Desc: 29,99', '269,91'),
      '77 - MEIA ESPORTIVA CANO CURTO (REF 9A)',
      L('  3 x 19,90  Frete: 2,50', '59,70'),
      'Em campanha: LEVE MAIS até 31/03/2026',
      L('  2,5 x 10,00', '25,00'),
      L('Total Produtos', 'R$ 384,60'),
      L('Total da Venda', 'R$ 357,11'),
      L('Total Entrada', 'R$ 157,11'),
      L('Cartão VISA Crédito 1x', 'R$ 100,00'),
      L('Dinheiro', 'R$ 60,00'),
      L('Troco', 'R$ -2,89'),
      'PARCELAS - CREDIÁRIO 3X',
      L('1/3  10/03/2026', 'R$ 66,66'),
      'OBSERVAÇÃO',
      'Entregar na portaria.',
      '[CODE128 00100123]',
      'ZELVIO SISTEMAS',
      CARIMBO,
      '[CORTE]',
    ])
      expect(texto).toContain(esperado);
    expect(texto).not.toContain('Total Acréscimo');
    expect(texto).not.toContain('A pagar no caixa');
  });
});

describe('quote', () => {
  const orcamento: DadosVendaRecibo = {
    ...vendaExemplo,
    tipo: 'orcamento',
    validade: '2026-02-17',
    totais: { ...vendaExemplo.totais, entrada: '0' },
    combinado: [
      { tipo: 'credito', valor: '300.00', vezes: 3 },
      { tipo: 'efetivo', valor: '57.11' },
    ],
    aPagarNoCaixa: '357.11',
  };
  const ler = (d: DadosVendaRecibo) =>
    lerEscPos(codificarDocumento(cupomVenda(d, { colunas: 48, empresa: empresaExemplo }), configEscPos({ colunas: 48 })))
      .map(semEstilo)
      .join('\n');

  test('title, validity, proposed payment, no payments, installments or barcode', () => {
    const texto = ler(orcamento);
    expect(texto).toContain('ORÇAMENTO');
    expect(texto).toContain(L('VÁLIDO ATÉ', '17/02/2026'));
    expect(texto).toContain(L('Total do Orçamento', 'R$ 357,11'));
    expect(texto).not.toContain('Total da Venda');
    expect(texto).toContain(L('Cartão Crédito 3x', 'R$ 300,00'));
    expect(texto).toContain(L('Dinheiro', 'R$ 57,11'));
    expect(texto).not.toContain('Troco');
    expect(texto).not.toContain('A pagar no caixa');
    expect(texto).not.toContain('PARCELAS');
    expect(texto).not.toContain('[CODE128');
  });

  test('without unit values: quantity and unit only, no line totals', () => {
    const texto = ler({ ...orcamento, imprimirValores: false });
    expect(texto).toContain('1042 - TÊNIS CORRIDA LEVE (42 / AZUL)\n  1 PAR\n');
    expect(texto).not.toContain('299,90');
    expect(texto).toContain('Total do Orçamento');
  });
});

describe('operation currency', () => {
  test('totals in the operation currency, rate and company-currency total', () => {
    const d: DadosVendaRecibo = {
      ...vendaExemplo,
      pagamentos: [],
      parcelas: [],
      totais: { produtos: '100', desconto: '0', frete: '0', acrescimo: '0', total: '100', entrada: '0' },
      moedaOperacao: { simbolo: 'US$', casas: 2, cambio: '5', operacao: '/' },
    };
    const linhas = lerEscPos(codificarDocumento(cupomVenda(d, { colunas: 48 }), configEscPos({ colunas: 48 }))).map(semEstilo);
    expect(linhas).toContain(L('Total da Venda', 'US$ 20,00'));
    expect(linhas).toContain(L('Câmbio', '1 US$ = 5,00'));
    expect(linhas).toContain(L('Total na moeda da empresa', 'R$ 100,00'));
  });
});

describe('payment labels', () => {
  test.each([
    [{ tipo: 'efetivo', valor: '1' }, 'Dinheiro'],
    [{ tipo: 'pix', complemento: 'CONTA ITAU', valor: '1' }, 'PIX CONTA ITAU'],
    [{ tipo: 'credito', complemento: 'VISA', valor: '1' }, 'Cartão Crédito VISA'],
    [{ tipo: 'credito', complemento: 'TEF MASTER Crédito 2x', valor: '1' }, 'Cartão TEF MASTER Crédito 2x'],
    [{ tipo: 'debito', complemento: 'ELO Débito 1x', valor: '1' }, 'Cartão ELO Débito 1x'],
    [{ tipo: 'vale_presente', complemento: 'GP-1', valor: '1' }, 'Vale-presente GP-1'],
    [{ tipo: 'boleto_x', valor: '1' }, 'BOLETO_X'],
  ])('%j → %s', (p, rotulo) => {
    expect(rotuloDoPagamento(p)).toBe(rotulo);
  });
});

describe('shared pieces', () => {
  test.each([
    ['MARIA DA SILVA', 20, 'MARIA DA SILVA'],
    ['MARIA APARECIDA DOS SANTOS OLIVEIRA', 31, 'MARIA APARECIDA SANTOS OLIVEIRA'],
    ['MARIA APARECIDA DOS SANTOS OLIVEIRA', 30, 'MARIA A. S. OLIVEIRA'],
    ['JOSE E MARIA', 11, 'JOSE MARIA'],
    ['E DA SILVA', 5, 'E SIL'],
    ['  ANA   LIMA ', 20, 'ANA LIMA'],
    ['ABCDEFGHIJKLMNOP', 10, 'ABCDEFGHIJ'],
  ])('nomeCurto(%s, %i)', (nome, largura, esperado) => {
    expect(nomeCurto(nome, largura)).toBe(esperado);
  });

  test('code-name keeps the code and shortens the name to what is left', () => {
    expect(codigoNome(3071, 'MARIA APARECIDA DOS SANTOS OLIVEIRA', 30)).toBe('3071 - MARIA A. S. OLIVEIRA');
    expect(codigoNome(null, 'ANA', 30)).toBe('ANA');
  });

  test('company header: long name falls back to the trade name, long address splits at its last " - "', () => {
    const blocos = cabecalhoEmpresa(empresaExemplo, 32);
    expect(blocos[0]).toMatchObject({ tipo: 'texto', texto: 'PASSO FIRME', destaque: true });
    const textos = blocos.map((b) => (b as { texto?: string }).texto);
    expect(textos).toContain('AVENIDA DAS PALMEIRAS, 1500');
    expect(textos).toContain('SÃO JOSÉ DOS CAMPOS/SP');
    const semFantasia = cabecalhoEmpresa({ ...empresaExemplo, fantasia: null }, 20);
    expect(semFantasia[0]).toMatchObject({ texto: 'COMERCIO DE CALCADOS' });
  });

  test('title block without the fiscal notice; signature rule between 16 and 32', () => {
    expect(blocoTitulo('FECHAMENTO DE CAIXA', { subtitulo: 'Caixa nº 9 · conferido', semAviso: true })).toEqual<Bloco[]>([
      { tipo: 'separador', caractere: '═' },
      { tipo: 'texto', texto: 'FECHAMENTO DE CAIXA', alinhamento: 'centro', destaque: true },
      { tipo: 'texto', texto: 'Caixa nº 9 · conferido', alinhamento: 'centro', destaque: false },
      { tipo: 'separador', caractere: '═' },
    ]);
    const regua = (w: number) => (assinatura('OPERADOR', w)[1] as { texto: string }).texto.length;
    expect([regua(20), regua(32), regua(48), regua(80)]).toEqual([16, 24, 32, 32]);
  });
});

describe('other receipts', () => {
  test('exchange receipt: document pairs and barcode, no items or values; 0 to 20 copies', () => {
    const [doc] = comprovantesTroca(vendaExemplo, { colunas: 48, empresa: empresaExemplo }, 1);
    const texto = lerEscPos(codificarDocumento(doc, configEscPos({})))
      .map(semEstilo)
      .join('\n');
    expect(texto).toContain('COMPROVANTE PARA TROCA');
    expect(texto).toContain('[CODE128 00100123]');
    expect(texto).toContain('CLIENTE');
    expect(texto).not.toContain('R$');
    expect(texto).not.toContain('TÊNIS');
    expect(comprovantesTroca(vendaExemplo, { colunas: 48 }, 25)).toHaveLength(20);
    expect(comprovantesTroca(vendaExemplo, { colunas: 48 }, -1)).toHaveLength(0);
  });

  test('raffle coupon: one copy per coupon, each cut', () => {
    const { documento, vias } = cupomSorteio(
      { sorteio: 'DIA DAS MÃES', dataSorteio: '2026-05-10', cliente: { codigo: 3071, nome: 'MARIA', fone: '12991234567' }, documento: 123, dataCompra: '2026-02-10', cupons: 3 },
      48,
    );
    expect(documento.titulo).toBe('cupom sorteio 123');
    const linhas = lerEscPos(codificarDocumento(documento, configEscPos({ pular: 0 }), { vias }));
    expect(linhas.filter((l) => l === '[CORTE]')).toHaveLength(3);
    expect(linhas.filter((l) => l.endsWith('SORTEIO DIA DAS MÃES'))).toHaveLength(3);
    expect(linhas).toContain('C--|Dia 10/05/2026');
    expect(linhas).toContain('E--|' + L('TELEFONE', '(12) 99123-4567'));
  });

  test('card receipt: each copy its own document of raw lines', () => {
    const docs = comprovantesTef(['  VIA CLIENTE\nVISA  CREDITO\n', '', ['VIA LOJA', '']]);
    expect(docs).toHaveLength(2);
    expect(docs[0]).toEqual({ titulo: 'Comprovante TEF', blocos: [{ tipo: 'linha', texto: '  VIA CLIENTE' }, { tipo: 'linha', texto: 'VISA  CREDITO' }] });
    expect(docs[1].blocos).toHaveLength(2);
  });
});
