import { describe, expect, it } from 'vitest';
import { codificarDocumento, configEscPos } from '../../domain/escpos';
import { lerEscPos, type Modelo } from '../../selling/recibos/__testes__/leitorEscPos';
import { cupomCondicional, quebrar } from './recibo';
import { lerCondicional } from './regras';

const condicional = (extra: Record<string, unknown> = {}) =>
  lerCondicional({
    id: 321,
    tipo_operacao: 1,
    empresa_id: 1,
    cliente_id: 44,
    n_cliente: 'FERNANDA DE OLIVEIRA',
    cpf_cnpj: '52998224725',
    vendedor_id: 7,
    n_vendedor: 'MARCOS',
    data_emissao: '2026-03-01 10:30:00',
    data_limite_conclusao: '2026-03-08',
    status: 'pendente',
    itens: [
      { id: 1, condicional_id: 321, produto_id: 1691, grade_1: 'M', grade_2: 'AZUL', descricao: 'VESTIDO LONGO', quantidade: '1', devolvido: '1', faturado: '0', valor_unitario: '100.00', valor_final: '90.00' },
      { id: 2, condicional_id: 321, produto_id: 1700, descricao: 'CINTO', quantidade: '0', devolvido: '0', faturado: '2', valor_unitario: '25.00', valor_final: '25.00' },
    ],
    ...extra,
  });

const texto = (linhas: string[]) => linhas.map((l) => l.replace(/^[ECD?][-B][-2]\|/, '').replace(/\{[^}]*\}/g, ''));
const faixas = (blocos: Array<{ tipo: string }>) => blocos.flatMap((b) => ('texto' in b && b.tipo === 'faixa' ? [String(b.texto)] : []));

describe('conditional receipt', () => {
  it.each(['epson', 'bematech', 'elgin', 'daruma'] as Modelo[])('%s: every part reaches the paper within the width', (modelo) => {
    const doc = cupomCondicional(condicional(), {
      empresa: { razaoSocial: 'LOJA TESTE LTDA' },
      colunas: 42,
      contato: { fone: '41988887777', endereco: 'RUA DAS FLORES, 1234, APTO 56, JARDIM BOTÂNICO, CURITIBA, PR' },
    });
    const linhas = texto(lerEscPos(codificarDocumento(doc, configEscPos({ modelo, colunas: 42 })), modelo));
    const junto = linhas.join('\n');
    expect(doc.titulo).toBe('cupom condicional 321');
    expect(faixas(doc.blocos)).toEqual(['PEÇAS PENDENTES', 'PEÇAS DEVOLVIDAS', 'PEÇAS FATURADAS']);
    for (const esperado of ['CONDICIONAL Nº 321', 'EMISSÃO', '7 - MARCOS', 'DEVOLVER ATÉ', '08/03/2026', '44 - FERNANDA DE OLIVEIRA', '529.982.247-25', '(41) 98888-7777', 'JARDIM', 'VESTIDO LONGO - M / AZUL', 'CINTO', 'VALOR TOTAL'])
      expect(junto).toContain(esperado);
    expect(junto).toMatch(/VALOR TOTAL\s+R\$\s?230,00/);
    expect(linhas.filter((l) => [...l].length > 42 && !l.startsWith('['))).toEqual([]);
  });

  it('a reservation with one group, no deadline and no contact prints no grand total nor contact lines', () => {
    const doc = cupomCondicional(condicional({ tipo_operacao: 2, data_limite_conclusao: null, itens: [{ id: 1, produto_id: 5, descricao: 'BOLSA', quantidade: '2', valor_final: '50.00' }] }), { empresa: null, colunas: 48, contato: null });
    const junto = texto(lerEscPos(codificarDocumento(doc, configEscPos({ modelo: 'epson', colunas: 48 })))).join('\n');
    expect(junto).toContain('RESERVA Nº 321');
    expect(faixas(doc.blocos)).toEqual(['PEÇAS PENDENTES']);
    for (const ausente of ['VALOR TOTAL', 'DEVOLVER ATÉ', 'FONE']) expect(junto).not.toContain(ausente);
  });

  it.each([
    ['RUA A, 1', 10, ['RUA A, 1']],
    ['RUA DAS FLORES 1234 CENTRO', 10, ['RUA DAS', 'FLORES', '1234', 'CENTRO']],
    ['ABCDEFGHIJKLMN X', 5, ['ABCDE', 'FGHIJ', 'KLMN', 'X']],
    ['   ', 10, []],
  ])('address %j in %i columns → %j', (t, n, esperado) => {
    expect(quebrar(t, n)).toEqual(esperado);
  });
});
