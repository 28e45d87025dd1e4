import { describe, expect, it } from 'vitest';
import { codificarDocumento, configEscPos, type Bloco } from '../../domain/escpos';
import { lerEscPos } from '../../selling/recibos/__testes__/leitorEscPos';
import { comprovanteDePagamento } from './comprovante';

const baixa = (extra: Record<string, unknown> = {}) => ({
  id: 31,
  data_quitacao: '2026-03-10',
  data_compensacao: '2026-03-11',
  n_conta_corrente: 'CAIXA LOJA CENTRO',
  n_unidade: 'LOJA CENTRO',
  n_usuario: 'JULIANA',
  caixa_id: 42,
  n_pessoa: 'MARIA DE SOUZA',
  cpf_cnpj: '52998224725',
  titulos: [
    { documento: 'DAV 101', parcela: 2, parcela_de: 3, vencimento: '2026-02-26', valor_original: '65.00', valor: '99.00', valor_juros: '1.10', valor_multa: '1.30', valor_correcao: '0.45', valor_desconto: '0.85', valor_pago: '20.00', valor_pendente: '47.00' },
    { documento: null, parcela: 3, parcela_de: null, vencimento: '2026-03-28', valor: '65.00', valor_pago: '65.00', valor_pendente: '0' },
  ],
  liquidacoes: [
    { tipo_liquidacao: 'efetivo', valor: '95.00', complemento: 'Efetivo' },
    { tipo_liquidacao: 'troco', valor: '-10.00', complemento: null },
  ],
  ...extra,
});

const pares = (blocos: Bloco[]) => blocos.filter((b) => b.tipo === 'par').map((b) => [b.rotulo, b.valor, !!b.destaque]);
const textos = (blocos: Bloco[]) => blocos.filter((b) => b.tipo === 'texto').map((b) => b.texto);

describe('payment receipt', () => {
  it('lists the settlement, each title with what it got, the forms and what stays pending', () => {
    const doc = comprovanteDePagamento(baixa(), { empresa: null, colunas: 48 });
    expect(doc.titulo).toBe('comprovante pagamento 31');
    expect(textos(doc.blocos)).toEqual(expect.arrayContaining(['COMPROVANTE DE PAGAMENTO', 'Protocolo # 31', 'TÍTULOS LIQUIDADOS', 'DAV 101 — 2/3', '—', 'FORMAS DE PAGAMENTO']));
    expect(pares(doc.blocos)).toEqual([
      ['DATA PAGAMENTO', '10/03/2026', false],
      ['COMPENSAÇÃO', '11/03/2026', false],
      ['CONTA', 'CAIXA LOJA CENTRO', false],
      ['UNIDADE', 'LOJA CENTRO', false],
      ['OPERADOR', 'JULIANA', false],
      ['SESSÃO CAIXA', '#42', false],
      ['PESSOA', 'MARIA DE SOUZA', true],
      ['CPF/CNPJ', '529.982.247-25', true],
      // one positive form: its name goes on each title
      ['Venc: 26/02/2026', 'Efetivo', false],
      ['Original: R$ 65,00', 'Pago: R$ 20,00', false],
      ['Venc: 28/03/2026', 'Efetivo', false],
      ['Original: R$ 65,00', 'Pago: R$ 65,00', false],
      // charges 2.85 less the 0.85 discount; the total adds them to the original values
      ['Juros/Multa', 'R$ 2,00', true],
      ['TOTAL A PAGAR', 'R$ 132,00', true],
      ['Efetivo', 'R$ 95,00', false],
      ['troco', 'R$ -10,00', false],
      ['TOTAL PAGO', 'R$ 85,00', true],
      ['SALDO PENDENTE', 'R$ 47,00', true],
    ]);
  });

  it('leaves out what is missing: data pairs, charges, pending balance, the form name when there are several', () => {
    const doc = comprovanteDePagamento(
      baixa({
        data_compensacao: null,
        n_conta_corrente: '',
        caixa_id: null,
        cpf_cnpj: null,
        titulos: [{ documento: 'DAV 9', parcela: 1, parcela_de: 1, vencimento: '2026-03-01', valor: '50.00', valor_pago: '50.00', valor_pendente: '0.00' }],
        liquidacoes: [
          { tipo_liquidacao: 'pix', valor: '30.00', complemento: 'PIX' },
          { tipo_liquidacao: '', valor: '20.00' },
        ],
      }),
      { empresa: null, colunas: 48 },
    );
    const rotulos = pares(doc.blocos).map((p) => p[0]);
    for (const ausente of ['COMPENSAÇÃO', 'CONTA', 'SESSÃO CAIXA', 'CPF/CNPJ', 'Juros/Multa', 'SALDO PENDENTE']) expect(rotulos).not.toContain(ausente);
    expect(pares(doc.blocos)).toContainEqual(['Venc: 01/03/2026', '', false]);
    expect(pares(doc.blocos)).toContainEqual(['Pagamento', 'R$ 20,00', false]);
    expect(pares(doc.blocos)).toContainEqual(['TOTAL A PAGAR', 'R$ 50,00', true]);
  });

  it('fits 32 columns on the paper', () => {
    const doc = comprovanteDePagamento(baixa(), { empresa: { razaoSocial: 'LOJA TESTE LTDA' }, colunas: 32 });
    const linhas = lerEscPos(codificarDocumento(doc, configEscPos({ modelo: 'epson', colunas: 32 })), 'epson').map((l) => l.replace(/^[ECD?][-B][-2]\|/, '').replace(/\{[^}]*\}/g, ''));
    expect(linhas.join('\n')).toContain('MARIA DE SOUZA');
    expect(linhas.filter((l) => [...l].length > 32 && !l.startsWith('['))).toEqual([]);
  });
});
