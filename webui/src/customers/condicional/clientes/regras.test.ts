import { describe, expect, it } from 'vitest';
import { alternar, conferirGravacao, faixaDoScore, faltasDoMotivo, fichaInicial, type FichaEditavel } from './regras';

const MOTIVO = 'Cliente antiga e sempre pontual';
/** A file on the server: conditional allowed up to 500.00 in 7 days, reservation blocked. */
const LIDA = { existe: true, permite_condicional: true, limite_condicional_valor: '500.00', prazo_condicional_dias: 7, permite_reserva: false, limite_reserva_valor: null, prazo_reserva_dias: null };
const original = fichaInicial(LIDA);
const com = (f: Partial<{ [K in keyof FichaEditavel]: Partial<FichaEditavel[K]> }>): FichaEditavel => ({
  condicional: { ...original.condicional, ...f.condicional },
  reserva: { ...original.reserva, ...f.reserva },
});

describe('starting the editor', () => {
  it.each([
    ['no file: conditional allowed, reservation blocked', null, { condicional: { permitida: true, limite: '', prazo: '' }, reserva: { permitida: false, limite: '', prazo: '' } }],
    ['a file the server says does not exist', { existe: false, permite_reserva: true }, { condicional: { permitida: true, limite: '', prazo: '' }, reserva: { permitida: false, limite: '', prazo: '' } }],
    [
      'missing permissions read as allowed; a blocked line shows no deadline or limit',
      { existe: true, limite_condicional_valor: '80', permite_reserva: false, limite_reserva_valor: '90', prazo_reserva_dias: 4 },
      { condicional: { permitida: true, limite: '80', prazo: '' }, reserva: { permitida: false, limite: '', prazo: '' } },
    ],
  ])('%s', (_n, lida, esperado) => {
    expect(fichaInicial(lida)).toEqual(esperado);
  });

  it('blocking a line clears it; allowing it again starts empty', () => {
    const b = alternar(original.condicional, false);
    expect(b).toEqual({ permitida: false, limite: '', prazo: '' });
    expect(alternar(b, true)).toEqual({ permitida: true, limite: '', prazo: '' });
  });
});

describe('saving a file', () => {
  it.each([
    ['no customer', null, com({ condicional: { limite: '600' } }), MOTIVO, { erro: 'condicionalClientes.erros.escolhaCliente' }],
    ['nothing changed comes before the reason', 9, original, '', { erro: 'condicionalClientes.erros.nadaAlterado' }],
    ['the same limit written another way is no change', 9, com({ condicional: { limite: '500,0' } }), MOTIVO, { erro: 'condicionalClientes.erros.nadaAlterado' }],
    ['conditional allowed with its limit emptied', 9, com({ condicional: { limite: '' } }), MOTIVO, { erro: 'condicionalClientes.erros.limiteCondicional' }],
    ['a zero limit is no limit', 9, com({ condicional: { limite: '0' } }), MOTIVO, { erro: 'condicionalClientes.erros.limiteCondicional' }],
    ['reservation allowed without a limit', 9, com({ reserva: { permitida: true } }), MOTIVO, { erro: 'condicionalClientes.erros.limiteReserva' }],
    ['a short reason', 9, com({ condicional: { limite: '600' } }), 'muito curto', { erro: 'condicionalClientes.erros.motivo' }],
    ['a long reason of two words', 9, com({ condicional: { limite: '600' } }), 'paciencia esgotadíssima', { erro: 'condicionalClientes.erros.motivo' }],
    ['only the changed limit goes, with the trimmed reason', 9, com({ condicional: { limite: '600,5' } }), `  ${MOTIVO} `, { corpo: { limite_condicional_valor: '600.5', motivo: MOTIVO } }],
    ['an emptied deadline goes back to the store (null)', 9, com({ condicional: { prazo: '' } }), MOTIVO, { corpo: { prazo_condicional_dias: null, motivo: MOTIVO } }],
    [
      'blocking the conditional sends the switch and the cleared deadline and limit',
      9,
      com({ condicional: alternar(original.condicional, false) }),
      MOTIVO,
      { corpo: { permite_condicional: false, prazo_condicional_dias: null, limite_condicional_valor: null, motivo: MOTIVO } },
    ],
    [
      'allowing the reservation with a limit and a deadline',
      9,
      com({ reserva: { permitida: true, limite: '250', prazo: '30' } }),
      MOTIVO,
      { corpo: { permite_reserva: true, prazo_reserva_dias: 30, limite_reserva_valor: '250', motivo: MOTIVO } },
    ],
  ])('%s', (_n, cliente, atual, motivo, esperado) => {
    expect(conferirGravacao(cliente, original, atual, motivo)).toEqual(esperado);
  });

  it('a new file sends every field, the blocked reservation included', () => {
    const nova = fichaInicial(null);
    expect(conferirGravacao(4, nova, nova, MOTIVO, true)).toEqual({ erro: 'condicionalClientes.erros.nadaAlterado' });
    expect(conferirGravacao(4, nova, { ...nova, condicional: { permitida: true, limite: '300', prazo: '5' } }, MOTIVO, true)).toEqual({
      corpo: {
        permite_condicional: true,
        permite_reserva: false,
        prazo_condicional_dias: 5,
        prazo_reserva_dias: null,
        limite_condicional_valor: '300',
        limite_reserva_valor: null,
        motivo: MOTIVO,
      },
    });
  });

  it.each([
    ['', 15, 3],
    ['duas palavras', 2, 1],
    ['uma duas tres', 2, 0],
    ['umapalavramuitolonga', 0, 2],
    [MOTIVO, 0, 0],
  ])('reason %j lacks %i characters and %i words', (m, caracteres, palavras) => {
    expect(faltasDoMotivo(m)).toEqual({ caracteres, palavras });
  });
});

describe('score bands', () => {
  it.each([
    [0, 'bloqueado'],
    [100, 'bloqueado'],
    [100.7, 'bloqueado'],
    [101, 'inseguro'],
    [200, 'inseguro'],
    [201, 'observacao'],
    [500, 'regular'],
    [501, 'confiavel'],
    [701, 'vip'],
    [1000, 'premium'],
    [1200, 'premium'],
    ['450', 'regular'],
    [null, null],
    ['x', null],
  ])('%j → %s', (score, chave) => {
    expect(faixaDoScore(score)?.chave ?? null).toBe(chave);
  });
});
