import { describe, expect, it } from 'vitest';
import { codificarDocumento, configEscPos, type Bloco } from '../../domain/escpos';
import { confirmarDecisao, tituloCarregado, type TituloAberto } from '../../domain/recebimento';
import { lerEscPos } from '../recibos/__testes__/leitorEscPos';
import { colunasDasPendencias, comprovantePagamento, cupomPendencias, linhasDeEncargos } from './recibos';
import { chaveDoPedido, pedidoAPerguntar } from './regras';

const titulo = (id: number, extra: Record<string, unknown> = {}): TituloAberto =>
  tituloCarregado({
    financeiro_id: id,
    documento: `CR-${id}`,
    vencimento: '2026-11-10',
    dias_atraso: 33,
    valor: '100.00',
    valor_multa: '2.00',
    valor_juros: '3.30',
    valor_pagar: '105.30',
    ...extra,
  });

describe('releases of a settlement', () => {
  const decidir = (t: TituloAberto, d: { dispensar?: boolean; desconto?: string; pago?: string }) =>
    confirmarDecisao(t, { dispensar: d.dispensar ?? false, desconto: d.desconto ?? '0', pago: d.pago ?? '105.30' });

  // Each step changes the titles; the last grant is remembered when something was asked.
  const passos: Array<[string, (ts: TituloAberto[]) => TituloAberto[], string[] | null]> = [
    ['nothing waived: nothing to ask', (ts) => ts, null],
    ['one title waived and paid', (ts) => [decidir(ts[0], { dispensar: true, pago: '100' }), ts[1]], ['dispensarJuros']],
    ['the same set again: not asked', (ts) => ts, null],
    ['only the paid amount changed: not asked', (ts) => [decidir(ts[0], { dispensar: true, pago: '60' }), ts[1]], null],
    ['a discount joins: both asked together', (ts) => [ts[0], decidir(ts[1], { desconto: '1.00' })], ['dispensarJuros', 'descontoRecebimento']],
    ['a waived title no longer paid leaves the set', (ts) => [decidir(ts[0], { dispensar: true, pago: '0' }), ts[1]], ['descontoRecebimento']],
  ];
  it('asks only when the set of waived or discounted titles changed', () => {
    let titulos = [titulo(1), titulo(2)];
    let ultima: string | null = null;
    for (const [nome, mudar, esperado] of passos) {
      titulos = mudar(titulos);
      const p = pedidoAPerguntar(titulos, ultima);
      const tipos = p ? (p.tipo === 'varios' ? p.pedidos!.map((x) => x.tipo) : [p.tipo]) : null;
      expect(tipos, nome).toEqual(esperado);
      if (p) ultima = chaveDoPedido(p);
    }
  });

  it('asks the waived interest and fine of the reference values', () => {
    const p = pedidoAPerguntar([decidir(titulo(1), { dispensar: true, pago: '100' })], null);
    expect(p).toMatchObject({ tipo: 'dispensarJuros', total: '5.30', titulos: [{ documento: 'CR-1', valor: '5.30' }] });
  });
});

describe('open-titles receipt columns', () => {
  it.each([
    [48, { documento: 12, vencimento: 8, atraso: 6, valor: 9, aPagar: 9 }],
    [42, { documento: 16, vencimento: 8, atraso: 6, valor: 0, aPagar: 9 }],
    [32, { documento: 6, vencimento: 8, atraso: 6, valor: 0, aPagar: 9 }],
    [24, { documento: 6, vencimento: 8, atraso: 6, valor: 0, aPagar: 9 }],
  ])('%i columns', (w, esperado) => expect(colunasDasPendencias(w)).toEqual(esperado));

  it.each([
    [48, ['        multa 2,00    juros 3,30     desc 1,50']],
    [32, ['      multa 2,00    juros 3,30', '       desc 1,50']],
    [14, ['    multa 2,00', '    juros 3,30', '     desc 1,50']],
  ])('charges at %i columns', (w, linhas) => {
    expect(linhasDeEncargos({ valor_multa: '2.00', valor_juros: '3.30', valor_desconto: '1.50' }, w)).toEqual(linhas);
  });

  it('skips blank charge lines and titles without charges', () => {
    expect(linhasDeEncargos({ valor_multa: '0', valor_juros: '0', valor_desconto: '1.50' }, 32)).toEqual(['       desc 1,50']);
    expect(linhasDeEncargos({ valor_multa: '0', valor_juros: '0', valor_desconto: '0' }, 48)).toEqual([]);
  });

  const linhas = (blocos: Bloco[]) => blocos.filter((b): b is { tipo: 'linha'; texto: string } => b.tipo === 'linha').map((b) => b.texto);
  const dados = { cliente: { id: 5, pessoa_id: 5, nome: 'MARIA DA SILVA', cpf_cnpj: '12345678909' }, hoje: '2026-12-13', titulos: [titulo(1, { documento: 'CARNE-2026-000123' }), titulo(2, { documento: null, valor_multa: '0', valor_juros: '0', valor_pagar: '100.00', dias_atraso: 0 })] };

  it('lays the titles out at 48 and 32 columns', () => {
    const l48 = linhas(cupomPendencias(dados, { colunas: 48, empresa: null }).blocos);
    expect(l48).toEqual([
      'DOCUMENTO      VENCTO ATRASO     VALOR   A PAGAR',
      'CARNE-2026-0 10/11/26    33d    100,00    105,30',
      '        multa 2,00    juros 3,30',
      '2            10/11/26           100,00    100,00',
    ]);
    expect(l48.every((l) => l.length <= 48)).toBe(true);
    const l32 = linhas(cupomPendencias(dados, { colunas: 32, empresa: null }).blocos);
    expect(l32).toEqual(['DOCUME   VENCTO ATRASO   A PAGAR', 'CARNE- 10/11/26    33d    105,30', '      multa 2,00    juros 3,30', '2      10/11/26           100,00']);
  });

  it('prints the totals and the title on every command set', () => {
    const doc = cupomPendencias(dados, { colunas: 48, empresa: null });
    expect(doc.titulo).toBe('pendências 5');
    for (const modelo of ['epson', 'bematech', 'elgin', 'daruma'] as const) {
      const texto = lerEscPos(codificarDocumento(doc, configEscPos({ modelo, colunas: 48 })), modelo).join('\n');
      expect(texto).toContain('PENDÊNCIAS DO CLIENTE');
      expect(texto).toMatch(/Nº TÍTULOS\s+2/);
      expect(texto).toMatch(/MULTA\s+R\$\s2,00/);
      expect(texto).toMatch(/TOTAL A PAGAR\s+R\$\s205,30/);
      expect(texto).not.toContain('DESCONTO');
    }
  });
});

describe('payment receipt', () => {
  const registro = {
    id: 41,
    data_pagamento: '2026-12-13',
    unidade: 'LOJA CENTRO',
    operador: 'ANA',
    caixa_id: 9,
    pessoa: { nome: 'MARIA DA SILVA', cpf_cnpj: '12345678909' },
    titulos: [
      { documento: 'CR-1', parcela: 1, parcela_de: 3, vencimento: '2026-11-10', valor_original: '100.00', valor_juros: '0.00', valor_multa: '0.00', valor_pago: '100.00', valor_pendente: '0' },
      { documento: null, vencimento: '2026-12-10', valor: '50.00', valor_juros: '0.30', valor_multa: '1.00', valor_desconto: '0.30', valor_pago: '20.00', valor_pendente: '31.00' },
    ],
    liquidacoes: [
      { tipo_liquidacao: 'efetivo', complemento: 'Efetivo', valor: '100.00' },
      { tipo_liquidacao: 'pix', complemento: 'PIX Banco', valor: '30.00' },
      { tipo_liquidacao: 'troco', complemento: 'Troco', valor: '-10.00' },
    ],
  };

  it.each([32, 48])('reads back at %i columns', (colunas) => {
    const doc = comprovantePagamento(registro, { colunas, empresa: { razaoSocial: 'LOJA TESTE LTDA', cnpj: '45997418000153' } });
    expect(doc.titulo).toBe('comprovante pagamento 41');
    const l = lerEscPos(codificarDocumento(doc, configEscPos({ modelo: 'epson', colunas })));
    const texto = l.join('\n');
    for (const esperado of ['COMPROVANTE DE PAGAMENTO', 'Protocolo # 41', 'SESSÃO CAIXA', '#9', 'CR-1 - 1/3', 'Venc: 10/11/2026', 'Original: 50,00', 'Pago: 20,00', 'Troco', 'Assinatura'])
      expect(texto).toContain(esperado);
    expect(texto).toMatch(/Juros\/Multa\s+R\$ 1,00/);
    expect(texto).toMatch(/TOTAL A PAGAR\s+R\$ 151,00/);
    expect(texto).toMatch(/TOTAL PAGO\s+R\$ 120,00/);
    expect(texto).toMatch(/SALDO PENDENTE\s+R\$ 31,00/);
    expect(l.every((x) => x.split('|').slice(1).join('|').replace(/\{[^}]*\}/g, '').length <= colunas)).toBe(true);
  });
});
