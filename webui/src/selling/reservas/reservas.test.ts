// Reservations of a sale line against a real SQLite sale and a loopback ERP: the
// request, the line's record, the undo when the line cannot be written, and the
// cancellation that a line removal needs first.
import Database from 'better-sqlite3';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { erpAuth } from '../../api/erpAuth';
import { definirImplantacao } from '../../api/implantacao';
import { definirAssinador } from '../../api/servidorHttp';
import { jwt, servidorDeTeste, type Resposta, type ServidorDeTeste } from '../../api/teste/servidor';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { definirEscritorDeLog } from '../../shell/log';
import { GTIN_CAMISA_M } from '../produtos/__testes__/fixtura';
import { vendasAbertas } from '../venda/estado';
import { vendaService } from '../venda/servico';
import { limparEstadoDaVenda, produto, semearTerminal } from '../venda/__testes__/apoio';
import { reservarNaLinha } from './servico';

let p: Preparo;
let db: Database.Database;
let srv: ServidorDeTeste;
let reservar: Resposta;
let cancelar: Resposta;
const linhasDeLog: string[] = [];

beforeAll(async () => {
  const responder = (q: { caminho: string }): Resposta => {
    if (q.caminho === '/auth/token') return { json: { jwt_token: jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }) } };
    if (q.caminho === '/inventory/shipping/reserve') return reservar;
    if (/^\/inventory\/shipping\/reserve\/\d+\/cancel$/.test(q.caminho)) return cancelar;
    return { status: 404, json: { error: 'nada' } };
  };
  // each answer closes its connection: a kept-alive socket the server drops between two
  // slow tests would otherwise fail the next request now and then
  srv = await servidorDeTeste((q) => {
    const r = responder(q);
    return { ...r, cabecalhos: { ...(r.cabecalhos ?? {}), Connection: 'close' } };
  });
  definirAssinador({ passaporteAuth: async () => 'x', wbSignature: async () => 'x', canalToken: async () => 'c' });
  erpAuth.definirFonteDoTokenDoPdv(async () => 'T');
  definirEscritorDeLog(async (_data, nome, linha) => void linhasDeLog.push(`${nome} ${linha}`));
});
afterAll(async () => {
  await srv.fechar();
  definirEscritorDeLog(undefined);
});

beforeEach(() => {
  p = preparar();
  limparEstadoDaVenda();
  definirImplantacao({ api_url: srv.url, tempo_real_url: srv.url });
  erpAuth.limpar();
  srv.pedidos.length = 0;
  linhasDeLog.length = 0;
  reservar = { json: { item_id: 77, remessa_id: 3001 } };
  cancelar = { json: { item_id: 77, status: 'cancelado' } };
  db = semearTerminal(p.motor.arquivo);
  db.prepare("INSERT INTO serie_fiscal (id, pdv_id, modelo_documento_id, ultimo_documento, ativo) VALUES (1, 7, 3, 0, 1)").run();
});
afterEach(() => {
  db.close();
  p.fim();
});

/** A sale with one line of the shirt's M variation (2 pieces); its ids. */
async function vendaComCamisa() {
  const v = (await vendasAbertas.nova({}))!;
  const camisa = await produto(GTIN_CAMISA_M);
  const r = await vendasAbertas.mudarLinhas(v.numero, (x) => vendaService.registrar(x, camisa, { quantidade: '2' }));
  const l = r.venda.itens[0];
  return { vendaId: v.hibridoId, itemId: l.hibridoId! };
}
const dadosDaLinha = () => JSON.parse((db.prepare('SELECT dados FROM venda_itens').get() as { dados: string }).dados);
const chamadas = () => srv.pedidos.filter((q) => q.caminho.startsWith('/inventory')).map((q) => `${q.metodo} ${q.caminho}`);

describe('reserving pieces for a sale line', () => {
  it('sends the request and writes the reservation on the line; a second one is refused', async () => {
    const { vendaId, itemId } = await vendaComCamisa();
    const r = await reservarNaLinha({ vendaId, itemId, armazenamentoId: 3, loja: 'LOJA SHOPPING', quantidade: '2' });
    expect(r).toEqual({ remessa_item_id: 77, armazenamento_origem_id: 3, loja: 'LOJA SHOPPING', quantidade: '2' });
    const corpo = JSON.parse(srv.pedidos.find((q) => q.caminho === '/inventory/shipping/reserve')!.corpo);
    expect(corpo).toEqual({ pdv_id: 7, armazenamento_origem_id: 3, produto_id: 3, grade_id: 33, quantidade: 2, venda_hibrido_id: vendaId, item_hibrido_id: itemId, dados: {} });
    expect(dadosDaLinha().reserva).toEqual(r);
    expect(linhasDeLog.some((l) => l.startsWith('eventos ') && l.endsWith(`| reserva | venda ${vendaId}, item ${itemId}: 2 de LOJA SHOPPING (remessa_item 77)`))).toBe(true);

    await expect(reservarNaLinha({ vendaId, itemId, armazenamentoId: 3, loja: 'LOJA SHOPPING', quantidade: '1' })).rejects.toThrow(
      'Esta linha já tem uma reserva — cancele-a antes de reservar de novo.',
    );
    expect(chamadas()).toEqual(['POST /inventory/shipping/reserve']);
  });

  it.each([
    ['0', null, 'Informe quantas peças reservar.'],
    ['1', { status: 422, json: { error: 'Saldo insuficiente em LOJA SHOPPING: disponível 0.' } }, 'Saldo insuficiente em LOJA SHOPPING: disponível 0.'],
  ])('quantity %s with answer %j is refused with %j and leaves the line alone', async (quantidade, resposta, texto) => {
    if (resposta) reservar = resposta;
    const { vendaId, itemId } = await vendaComCamisa();
    await expect(reservarNaLinha({ vendaId, itemId, armazenamentoId: 3, loja: 'LOJA SHOPPING', quantidade })).rejects.toThrow(texto);
    expect(dadosDaLinha().reserva).toBeUndefined();
  });

  it('undoes the reservation on the server when the line cannot be written', async () => {
    const { vendaId, itemId } = await vendaComCamisa();
    db.exec("CREATE TRIGGER sem_escrita BEFORE UPDATE ON venda_itens BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
    await expect(reservarNaLinha({ vendaId, itemId, armazenamentoId: 3, loja: 'LOJA SHOPPING', quantidade: '1' })).rejects.toThrow(
      'A reserva não pôde ser gravada na venda e foi desfeita — tente de novo.',
    );
    expect(chamadas()).toEqual(['POST /inventory/shipping/reserve', 'PUT /inventory/shipping/reserve/77/cancel']);
  });
});

describe('removing a reserved line', () => {
  it('keeps the line while the server does not cancel, and removes it once it does', async () => {
    const { vendaId, itemId } = await vendaComCamisa();
    await reservarNaLinha({ vendaId, itemId, armazenamentoId: 3, loja: 'LOJA SHOPPING', quantidade: '1' });
    // the sale screen reads the sale again when it comes back from the lookup
    await vendasAbertas.carregar();
    const aba = vendasAbertas.ativa()!.numero;

    cancelar = { status: 500, json: { error: 'remessa já despachada' } };
    await expect(vendasAbertas.mudarLinhas(aba, (x) => vendaService.remover(x, 1))).rejects.toThrow(
      'O item 1 tem peça reservada em LOJA SHOPPING e a reserva não pôde ser cancelada (remessa já despachada) — ele não sai da venda agora.',
    );
    expect(db.prepare('SELECT count(*) AS n FROM venda_itens').get()).toEqual({ n: 1 });

    cancelar = { json: { item_id: 77, status: 'cancelado' } };
    await vendasAbertas.mudarLinhas(aba, (x) => vendaService.remover(x, 1));
    expect(db.prepare('SELECT count(*) AS n FROM venda_itens').get()).toEqual({ n: 0 });
    expect(chamadas()).toEqual(['POST /inventory/shipping/reserve', 'PUT /inventory/shipping/reserve/77/cancel', 'PUT /inventory/shipping/reserve/77/cancel']);
  });
});

describe('voiding a sale with a reserved line', () => {
  it('keeps the sale while the server does not cancel; once it does, the sale goes up voided without the reservation', async () => {
    const { vendaId, itemId } = await vendaComCamisa();
    await reservarNaLinha({ vendaId, itemId, armazenamentoId: 3, loja: 'LOJA SHOPPING', quantidade: '1' });
    await vendasAbertas.carregar();
    const motivo = 'cliente desistiu da compra toda';

    cancelar = { status: 500, json: { error: 'remessa já despachada' } };
    await expect(vendaService.inutilizar(vendasAbertas.ativa()!, motivo)).rejects.toThrow(
      'O item 1 tem peça reservada em LOJA SHOPPING e a reserva não pôde ser cancelada (remessa já despachada) — a venda não é inutilizada agora.',
    );
    expect(db.prepare("SELECT count(*) AS n FROM vendas WHERE status = 'andamento'").get()).toEqual({ n: 1 });
    expect(dadosDaLinha().reserva).toBeDefined();

    cancelar = { json: { item_id: 77, status: 'cancelado' } };
    expect(await vendaService.inutilizar(vendasAbertas.ativa()!, motivo)).toBe(true);
    expect(db.prepare('SELECT count(*) AS n FROM vendas').get()).toEqual({ n: 0 });
    const doc = JSON.parse((db.prepare("SELECT json FROM sincronizacao WHERE tipo = 'venda'").get() as { json: string }).json);
    expect(doc.status).toBe('inutilizada');
    expect(doc.itens[0].dados.reserva).toBeUndefined();
    expect(chamadas()).toEqual(['POST /inventory/shipping/reserve', 'PUT /inventory/shipping/reserve/77/cancel', 'PUT /inventory/shipping/reserve/77/cancel']);
  });
});
