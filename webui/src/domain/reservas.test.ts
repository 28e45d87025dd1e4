import { describe, expect, it } from 'vitest';
import { dec, texto } from './decimais';
import { faltaDeSaldo, reservaDaLinha, sugestaoDeReserva, totaisDoProduto } from './reservas';

const reserva = (quantidade: string) => ({ reserva: { remessa_item_id: 41, armazenamento_origem_id: 3, loja: 'LOJA SHOPPING', quantidade } });
const linha = (sequencia: number, quantidade: string, dados: Record<string, unknown> = {}, grade_id: number | null = 11, produto_id = 5) => ({
  sequencia,
  produto_id,
  grade_id,
  quantidade,
  dados,
});

describe('stock check of a sale with reserved pieces', () => {
  // product 5, variation 11: line 1 holds 2 with 3 reserved at another store; line 2 holds 1
  const linhas = [linha(1, '2', reserva('3')), linha(2, '1'), linha(3, '4', reserva('9'), 12), linha(4, '7', {}, 11, 6)];
  it.each([
    // local stock, quantity asked on a new line, changed line → missing pieces (null = passes)
    ['1', '1', undefined, null], // 1 local + 3 reserved = 4 ≥ 2 + 1 + 1
    ['1', '2', undefined, '1'],
    ['0', '2', 1, null], // the reserved pieces alone cover line 1 at 2 and line 2
    ['-2', '1', undefined, '3'], // negative local stock eats into the reservation: 1 available, 4 asked
    ['0', '4', 1, '2'], // changing line 1 to 4: 4 + 1 against 3
    [null, '99', undefined, null], // stock unknown: no check
  ])('stock %s, asking %s (line %s) → missing %s', (saldo, quantidade, excluir, falta) => {
    const f = faltaDeSaldo(saldo === null ? null : dec(saldo), linhas, 5, 11, quantidade, excluir);
    expect(f ? texto(f.falta) : null).toBe(falta);
  });

  it('counts nothing reserved when no line has a reservation', () => {
    const f = faltaDeSaldo(dec('2'), [linha(1, '2')], 5, 11, '1')!;
    expect([texto(f.estoque), texto(f.pedido), texto(f.outras), texto(f.falta)]).toEqual(['2', '3', '2', '1']);
  });
});

describe('reservation suggestion', () => {
  const linhas = [linha(1, '3', reserva('1')), linha(2, '2'), linha(3, '5', {}, null), linha(4, '1', { reserva: { quantidade: '4' } })];
  it('sums the sale and the reserved pieces of one product and variation', () => {
    const t = totaisDoProduto(linhas, 5, 11);
    expect([texto(t.naVenda), texto(t.reservado)]).toEqual(['6', '1']); // line 4's reservation has no id: not a reservation
  });

  it.each([
    // in the sale, local stock, already reserved → suggestion
    ['6', '2', '1', '3'],
    ['6', '-4', '1', '5'], // negative stock counts as none
    ['6', null, '0', '6'],
    ['3', '3', '0', null],
    ['3', '1', '2', null],
  ])('%s in the sale, %s here, %s reserved → %s', (naVenda, saldo, reservado, esperado) => {
    expect(sugestaoDeReserva(dec(naVenda), saldo === null ? null : dec(saldo), dec(reservado))).toBe(esperado);
  });

  it('reads a line reservation only with a shipment item id', () => {
    expect(reservaDaLinha({ dados: reserva('2') })).toEqual({ remessa_item_id: 41, armazenamento_origem_id: 3, loja: 'LOJA SHOPPING', quantidade: '2' });
    expect(reservaDaLinha({ dados: { reserva: { remessa_item_id: 0 } } })).toBeNull();
    expect(reservaDaLinha({ dados: {} })).toBeNull();
  });
});
