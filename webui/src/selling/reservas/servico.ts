// Reserving pieces at another store for a line of an open sale: the request to the
// ERP, then the line's `dados.reserva` written at once. A reservation that cannot be
// written to the line is cancelled on the server, so no piece stays held for nothing.
import { reservaDaLinha, type ReservaDaLinha } from '../../domain/reservas';
import { logUi, mensagemDeErro } from '../../shell/log';
import { gravarLinhas, vendaService } from '../venda/servico';
import { configDoTerminal } from '../venda/terminal';
import { cancelarReserva, pedirReserva } from './servidor';

/** A refusal with its dictionary key and the text in Portuguese. */
export class ErroDaReserva extends Error {
  constructor(
    readonly chave: string,
    texto: string,
    readonly valores: Record<string, unknown> = {},
  ) {
    super(texto);
  }
}

export interface PedidoNaLinha {
  /** `hibrido_id` of the sale and of the line. */
  vendaId: number;
  itemId: number;
  armazenamentoId: number;
  loja: string;
  quantidade: string;
}

async function vendaELinha(vendaId: number, itemId: number) {
  const venda = (await vendaService.reabrir()).find((v) => v.hibridoId === vendaId);
  const linha = venda?.itens.find((l) => l.hibridoId === itemId);
  if (!venda || !linha) throw new ErroDaReserva('consultaPreco.reserva.erros.semLinha', 'A linha da venda não está mais aberta.');
  return { venda, linha };
}

export async function reservarNaLinha(p: PedidoNaLinha): Promise<ReservaDaLinha> {
  const q = Number(p.quantidade);
  if (!Number.isFinite(q) || q <= 0) throw new ErroDaReserva('consultaPreco.reserva.erros.quantidade', 'Informe quantas peças reservar.');
  const { linha } = await vendaELinha(p.vendaId, p.itemId);
  if (reservaDaLinha(linha))
    throw new ErroDaReserva('consultaPreco.reserva.erros.jaReservada', 'Esta linha já tem uma reserva — cancele-a antes de reservar de novo.');
  const t = await configDoTerminal();
  if (!t || !t.id) throw new ErroDaReserva('consultaPreco.reserva.erros.semRegistro', 'Terminal sem registro.');
  let id: number;
  try {
    id = await pedirReserva({
      pdv_id: t.id,
      armazenamento_origem_id: p.armazenamentoId,
      produto_id: linha.produto_id,
      grade_id: linha.grade_id ?? null,
      quantidade: q,
      venda_hibrido_id: p.vendaId,
      item_hibrido_id: p.itemId,
      dados: {},
    });
  } catch (e) {
    throw new Error(mensagemDeErro(e, 'Não foi possível reservar.'));
  }
  const reserva: ReservaDaLinha = { remessa_item_id: id, armazenamento_origem_id: p.armazenamentoId, loja: p.loja, quantidade: String(q) };
  try {
    // read again: the line may have changed while the server answered
    const { venda } = await vendaELinha(p.vendaId, p.itemId);
    await gravarLinhas(
      venda,
      venda.itens.map((l) => (l.hibridoId === p.itemId ? { ...l, dados: { ...l.dados, reserva } } : l)),
    );
  } catch (e) {
    void logUi.general('reserva.gravar', e);
    await cancelarReserva(id).catch((erro) => logUi.general('reserva.desfazer', erro));
    throw new ErroDaReserva('consultaPreco.reserva.erros.naoGravada', 'A reserva não pôde ser gravada na venda e foi desfeita — tente de novo.');
  }
  void logUi.evento('reserva', `venda ${p.vendaId}, item ${p.itemId}: ${reserva.quantidade} de ${p.loja} (remessa_item ${id})`);
  return reserva;
}
