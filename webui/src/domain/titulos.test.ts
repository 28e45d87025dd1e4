import { describe, expect, it } from 'vitest';
import { avisarEncargosFuturos, estadoDoTitulo, montarExtrato, prazoDoTitulo, type MovimentoDoTitulo } from './titulos';

const ativo: MovimentoDoTitulo = { baixa_ativa: true, valor_pago: '10.00' };
const estornado: MovimentoDoTitulo = { baixa_ativa: false, valor_pago: '10.00' };

describe('title state badge', () => {
  it.each([
    ['CANCELADO', '50.00', [ativo], 'cancelado'],
    ['inativo', '0', [], 'cancelado'],
    // the status text wins over the movements
    ['Liquidado', '50.00', [], 'liquidado'],
    ['pago', '50.00', [], 'liquidado'],
    ['recebido', '50.00', [], 'liquidado'],
    ['aberto', '0.00', [ativo], 'liquidado'],
    ['aberto', '-0.01', [ativo], 'liquidado'],
    ['aberto', '40.00', [ativo], 'parcial'],
    // a reversed settlement does not count as a movement
    ['aberto', '0.00', [estornado], 'aberto'],
    ['aberto', '40.00', [estornado], 'aberto'],
    [null, null, [], 'aberto'],
  ] as const)('status %s, value %s → %s', (status, valor, movs, esperado) => {
    expect(estadoDoTitulo(status, valor, [...movs])).toBe(esperado);
  });
});

describe('due date text', () => {
  const hoje = new Date(2026, 2, 10, 23, 30);
  it.each([
    ['aberto', '2026-03-15', { chave: 'venceEm', dias: 5 }],
    ['parcial', '2026-03-11', { chave: 'venceEm', dias: 1 }],
    ['aberto', '2026-03-10', { chave: 'venceHoje', dias: 0 }],
    ['aberto', '2026-03-10T00:00:00', { chave: 'venceHoje', dias: 0 }],
    ['aberto', '2026-02-28', { chave: 'vencidoHa', dias: 10 }],
    ['liquidado', '2026-02-28', null],
    ['cancelado', '2026-03-15', null],
    ['aberto', '', null],
  ] as const)('%s due %s', (estado, venc, esperado) => {
    expect(prazoDoTitulo(estado, venc, hoje)).toEqual(esperado);
  });
});

describe('statement', () => {
  const movimentos: MovimentoDoTitulo[] = [
    { baixa_id: 1, baixa_ativa: false, valor_pago: '65.00' },
    { baixa_id: 2, baixa_ativa: true, valor_juros: '1.10', valor_multa: '1.30', valor_correcao: '0.45', valor_pago: '20.00' },
    { baixa_id: 3, baixa_ativa: true, valor_desconto: '2.85', valor_pago: '10.00' },
  ];
  const resumo = (verEstornadas: boolean) => {
    const e = montarExtrato('65.00', movimentos, verEstornadas);
    return {
      linhas: e.linhas.map((l) => [l.movimento.baixa_id, l.estornada, l.saldoAnterior.toFixed(2), l.encargos.toFixed(2), l.saldo.toFixed(2)]),
      totalPago: e.totalPago.toFixed(2),
      saldoDevedor: e.saldoDevedor.toFixed(2),
      temEstornadas: e.temEstornadas,
    };
  };

  it('runs the balance over the active movements; charges are interest + fine + correction', () => {
    expect(resumo(false)).toEqual({
      linhas: [
        [2, false, '65.00', '2.85', '47.85'],
        [3, false, '47.85', '0.00', '35.00'],
      ],
      totalPago: '30.00',
      saldoDevedor: '35.00',
      temEstornadas: true,
    });
  });

  it('lists a reversed settlement when asked, marked and without moving the balance', () => {
    const r = resumo(true);
    expect(r.linhas[0]).toEqual([1, true, '65.00', '0.00', '65.00']);
    expect(r.linhas.length).toBe(3);
    expect(r.totalPago).toBe('30.00');
    expect(r.saldoDevedor).toBe('35.00');
  });

  it('starts from the original value with no movement, and reads blank amounts as zero', () => {
    const e = montarExtrato('80', [{ baixa_ativa: null, valor_pago: '' }], false);
    expect([e.linhas.length, e.totalPago.toFixed(2), e.saldoDevedor.toFixed(2), e.temEstornadas]).toEqual([1, '0.00', '80.00', false]);
  });
});

describe('warning that future charges are not in the debt', () => {
  const hoje = new Date(2026, 2, 10);
  it.each([
    ['47.85', '2026-03-01', false, true],
    ['47.85', '2026-03-20', true, true],
    ['47.85', '2026-03-20', false, false],
    ['47.85', '2026-03-10', false, false],
    ['0.00', '2026-03-01', true, false],
  ] as const)('value %s due %s corrected %s → %s', (valor, venc, correcao, esperado) => {
    expect(avisarEncargosFuturos(valor, venc, correcao, hoje)).toBe(esperado);
  });
});
