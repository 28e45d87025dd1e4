import { describe, expect, it } from 'vitest';
import { lancamentoDeVale } from '../../domain/pagamentos';
import { cupomDoVale, textoDaReferencia } from './recibo';
import { codigoDoVale, destinoDoVale, lerVale, origemDoVale } from './regras';

describe('voucher state by the first letter', () => {
  it.each([
    [{ status: 'P' }, 'P'],
    [{ status: 'Pendente' }, 'P'],
    [{ status: ' utilizado' }, 'U'],
    [{ status: 'Cancelado' }, 'C'],
    [{ status: 'B' }, 'B'],
    [{ status: 'X' }, '?'],
    [{ situacao: 'Disponível' }, '?'],
    [{ n_situacao: 'Pendente' }, 'P'],
    [{}, '?'],
  ])('%o → %s', (d, estado) => {
    expect(lerVale({ id: 1, valor: '10', ...d }).estado).toBe(estado);
  });
});

describe('the voucher as a payment', () => {
  const ctx = (clienteId: number | null) => ({ pagamentos: [], clienteId, falta: '30.00' });
  it.each([
    ['of customer A in a sale of customer B', 10, 20, 'Este vale é de outro cliente e não pode ser usado nesta venda.'],
    ['an unknown state counts as blocked', null, 20, 'Este vale está bloqueado.', 'Z'],
    ['a used one', null, 20, 'Este vale já foi utilizado.', 'U'],
  ])('%s is refused', (_n, dono, cliente, mensagem, status = 'P') => {
    expect(() => lancamentoDeVale({ id: 1, codigo: 'A', valor: '50', status, pessoa_id: dono }, ctx(cliente))).toThrow(mensagem);
  });

  it.each([
    ['of customer A in a sale without customer', 10, null],
    ['"Pendente" in a sale of its own customer', 10, 10],
  ])('%s is taken whole', (_n, dono, cliente) => {
    expect(lancamentoDeVale({ id: 1, codigo: 'A', valor: '50', status: 'Pendente', pessoa_id: dono }, ctx(cliente)).valor).toBe('50');
  });
});

describe('origin and destination texts', () => {
  const base = { devolucao_id: null, origem: null, origem_id: null } as const;
  it.each([
    [{ ...base, devolucao_id: 8 }, 'Gerado por devolução #8'],
    [{ ...base, origem: 'venda', origem_id: 31 }, 'Troco em contra-vale · Venda #31'],
    [{ ...base, origem: 'devolução', origem_id: 9 }, 'Gerado por devolução #9'],
    [{ ...base, origem: 'Ajuste manual', origem_id: 4 }, 'Ajuste manual #4'],
    [{ ...base, origem: 'venda' }, 'venda'],
    [base, ''],
  ])('origin %o', (v, esperado) => {
    expect(textoDaReferencia(origemDoVale(v))).toBe(esperado);
  });

  it.each([
    [{ destino: 'NF', destino_id: 55 }, 'Usado na venda #55'],
    [{ destino: 'Estorno', destino_id: 3 }, 'Estorno #3'],
    [{ destino: null, destino_id: null }, ''],
  ])('destination %o', (v, esperado) => {
    expect(textoDaReferencia(destinoDoVale(v))).toBe(esperado);
  });

  it('the code is the offline code, else the id padded to 6', () => {
    expect(codigoDoVale({ id: 77, codigooff: null })).toBe('000077');
    expect(codigoDoVale({ id: 77, codigooff: '00300001000012' })).toBe('00300001000012');
  });
});

describe('voucher receipt', () => {
  it('an available voucher carries the CODE128 of its id padded to 12; a used one the "no balance" line and where it went', () => {
    const v = lerVale({ id: 123, valor: '25.5', status: 'P', pessoa_id: 12, n_pessoa: 'MARIA', devolucao_id: 8, referente: 'Devolução N. 8', dataemissao: '2026-03-10 10:00:00' });
    const doc = cupomDoVale(v, { empresa: null, colunas: 42 });
    expect(doc.titulo).toBe('vale 000123');
    expect(doc.blocos).toContainEqual({ tipo: 'codigoBarras', dados: '000000000123' });
    expect(doc.blocos).toContainEqual({ tipo: 'par', rotulo: 'ORIGEM', valor: 'Gerado por devolução #8', destaque: false });
    const usado = cupomDoVale({ ...v, estado: 'U', destino: 'NF', destino_id: 55 }, { empresa: null, colunas: 42 });
    expect(usado.blocos.some((b) => b.tipo === 'codigoBarras')).toBe(false);
    expect(usado.blocos).toContainEqual({ tipo: 'texto', texto: 'SEM SALDO PARA UTILIZAÇÃO', alinhamento: 'centro', destaque: true });
    expect(usado.blocos).toContainEqual({ tipo: 'par', rotulo: 'UTILIZADO EM', valor: 'Usado na venda #55', destaque: false });
  });
});
