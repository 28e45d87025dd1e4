import { describe, expect, test } from 'vitest';
import { aoEncerrar, envioDaVenda, type EventoRegistrado, type RegistroTef, type StatusTef } from './tefRegistros';

const tx = (nsu: string) => ({ fornecedor: 'destaxa', identificador: Number(nsu), nsu, resposta: { retorno: '0', transacao_nsu: nsu }, vias: [['X']] });

function registro(id: number, status: StatusTef, comTransacao = true): RegistroTef {
  return { id, pdv_uuid: `u-${id}`, origem: 'venda', origem_id: 7, status, nsu: comTransacao ? String(id) : null, documento: null, cliente_id: 3, tef_id: 1, transacao: comTransacao ? tx(String(id)) : null };
}
const evento = (id: number, lanc: number, ev: EventoRegistrado['evento']): EventoRegistrado => ({ id, pdv_uuid: `e-${id}`, tef_lancamento_id: lanc, evento: ev, data_evento: '2026-03-10T10:00:00Z', dados: { n: id } });

describe('later confirmation or undo', () => {
  test.each<[StatusTef, 'confirmacao' | 'desfazimento', boolean, StatusTef]>([
    ['aprovada', 'confirmacao', false, 'confirmada'],
    ['aprovada', 'desfazimento', false, 'desfeita'],
    ['gravada', 'confirmacao', true, 'confirmada'],
    ['gravada', 'desfazimento', true, 'desfeita'],
    ['a_desfazer', 'desfazimento', true, 'desfeita'],
  ])('%s + %s → event uploaded alone %s, status %s', (atual, ev, alone, status) => {
    expect(aoEncerrar(atual, ev)).toEqual({ enfileirarEvento: alone, status });
  });
});

describe('records at the end of a sale', () => {
  const registros = [
    registro(1, 'enviada', false),
    registro(2, 'erro', false),
    registro(3, 'negada'),
    registro(4, 'aprovada'),
    registro(5, 'desfeita'),
    registro(6, 'confirmada'),
    registro(7, 'a_desfazer'),
    registro(8, 'aprovada', false),
  ];
  const eventos = [evento(10, 4, 'autorizacao'), evento(11, 5, 'autorizacao'), evento(12, 5, 'desfazimento'), evento(13, 2, 'autorizacao')];
  const envio = envioDaVenda(registros, eventos, { tipo: 'venda', vendaPdvUuid: 'venda-1', documento: '123' });

  test('only answered records with a transaction go, with the status the ERP knows', () => {
    expect(envio.documento!.tefLancamento.map((l) => [l.pdv_uuid, l.status])).toEqual([
      ['u-3', 'negada'],
      ['u-4', 'aprovada'],
      ['u-5', 'desfeita'],
      ['u-6', 'aprovada'],
      ['u-7', 'aprovada'],
    ]);
  });

  test('a record carries the sale, the whole answer plus who answered, no cancel date', () => {
    expect(envio.documento!.tefLancamento[1]).toEqual({
      pdv_uuid: 'u-4',
      origem: 'venda',
      venda_pdv_uuid: 'venda-1',
      tef_id: 1,
      cliente_id: 3,
      nsu: '4',
      documento: '123',
      status: 'aprovada',
      data_cancelada: null,
      transacao: { retorno: '0', transacao_nsu: '4', fornecedor: 'destaxa', identificador: 4 },
    });
  });

  test('events of the records sent go with their record\'s UUID; the others stay', () => {
    expect(envio.documento!.tefEvento).toEqual([
      { pdv_uuid: 'e-10', lancamento_pdv_uuid: 'u-4', evento: 'autorizacao', data_evento: '2026-03-10T10:00:00Z', dados: { n: 10 } },
      { pdv_uuid: 'e-11', lancamento_pdv_uuid: 'u-5', evento: 'autorizacao', data_evento: '2026-03-10T10:00:00Z', dados: { n: 11 } },
      { pdv_uuid: 'e-12', lancamento_pdv_uuid: 'u-5', evento: 'desfazimento', data_evento: '2026-03-10T10:00:00Z', dados: { n: 12 } },
    ]);
    expect(envio.eventosEnviados).toEqual([10, 11, 12]);
  });

  test('approved ones wait as "gravada"; finished ones go; "a_desfazer" stays as it is', () => {
    expect(envio.gravar).toEqual([4]);
    expect(envio.apagar).toEqual([3, 5, 6]);
  });

  test('a receivables payment names its settlement instead of the sale', () => {
    const r = envioDaVenda([registro(4, 'aprovada')], [], { tipo: 'recebimento', baixaId: 55 });
    expect(r.documento!.tefLancamento[0]).toMatchObject({ financeiro_baixa_id: 55, documento: 'Recebimento 55' });
    expect(r.documento!.tefLancamento[0]).not.toHaveProperty('venda_pdv_uuid');
  });

  test('nothing answered: no document', () => {
    expect(envioDaVenda([registro(1, 'enviada', false), registro(2, 'erro', false)], [], { tipo: 'venda', vendaPdvUuid: 'v', documento: null }).documento).toBeNull();
  });
});
