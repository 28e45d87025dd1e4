// The open sales of the sale screen as tabs, and the one queue every line change of
// every tab goes through: each change starts after the previous one finished and
// works on the latest version of its tab, so quickly typed changes pile up in order.
import { criarLoja } from '../../shell/loja';
import { abaAposRemover, ErroDeVenda, proximaAba } from '../../domain/venda';
import { criarFilaSerial } from './fila';
import { vendaService, type OpcoesDeInicio, type ResultadoDaLinha, type VendaAberta } from './servico';

export interface DestaqueDaLinha {
  numero: number;
  sequencia: number;
  produtoId: number;
  /** Increases with every addition: only the latest one shows its picture. */
  pedido: number;
}

export interface EstadoDasVendas {
  abas: VendaAberta[];
  ativa: number | null;
  carregando: boolean;
  abrindo: boolean;
  destaque: DestaqueDaLinha | null;
}

const INICIAL: EstadoDasVendas = { abas: [], ativa: null, carregando: false, abrindo: false, destaque: null };

export const lojaVendas = criarLoja<EstadoDasVendas>(INICIAL);

const filaDeLinhas = criarFilaSerial();
let proximoNumero = 1;
let geracao = 0;
let pedidoDeDestaque = 0;

const buscar = (numero: number) => lojaVendas.obter().abas.find((v) => v.numero === numero);

function trocar(numero: number, f: (v: VendaAberta) => VendaAberta): void {
  lojaVendas.definir((s) => ({ ...s, abas: s.abas.map((v) => (v.numero === numero ? f(v) : v)) }));
}

export const vendasAbertas = {
  /** The screen opened: its open sales become tabs 1..n (unless a tab was opened meanwhile). */
  async carregar(): Promise<void> {
    const minha = ++geracao;
    proximoNumero = 1;
    lojaVendas.definir({ ...INICIAL, carregando: true });
    try {
      const lidas = await vendaService.reabrir(1);
      if (minha !== geracao) return;
      lojaVendas.definir((s) => {
        if (s.abas.length > 0) {
          // A tab opened while reading: the reopened sales go after it.
          const outras = lidas.filter((v) => !s.abas.some((a) => a.hibridoId === v.hibridoId)).map((v) => ({ ...v, numero: proximoNumero++ }));
          return { ...s, carregando: false, abas: [...s.abas, ...outras] };
        }
        proximoNumero = lidas.length + 1;
        return { ...s, carregando: false, abas: lidas, ativa: lidas[0]?.numero ?? null };
      });
    } catch (e) {
      if (minha === geracao) lojaVendas.definir((s) => ({ ...s, carregando: false }));
      throw e;
    }
  },

  /** The screen was left: the sales stay in the database and come back with it. */
  esquecer(): void {
    geracao++;
    lojaVendas.definir(INICIAL);
  },

  ativa(): VendaAberta | null {
    const s = lojaVendas.obter();
    return s.abas.find((v) => v.numero === s.ativa) ?? null;
  },

  ativar(numero: number): void {
    if (buscar(numero)) lojaVendas.definir((s) => ({ ...s, ativa: numero }));
  },

  proxima(): void {
    const s = lojaVendas.obter();
    const n = proximaAba(
      s.abas.map((v) => v.numero),
      s.ativa,
    );
    if (n !== s.ativa && n !== null) lojaVendas.definir((x) => ({ ...x, ativa: n }));
  },

  abrindo: () => lojaVendas.obter().abrindo,

  /** Opens a new tab with a new sale; a second call while one is opening is ignored (null). */
  async nova(op: OpcoesDeInicio): Promise<VendaAberta | null> {
    if (lojaVendas.obter().abrindo) return null;
    lojaVendas.definir((s) => ({ ...s, abrindo: true }));
    try {
      const numero = proximoNumero++;
      const v = await vendaService.iniciar(numero, op);
      lojaVendas.definir((s) => ({ ...s, abas: [...s.abas, v], ativa: v.numero }));
      return v;
    } finally {
      lojaVendas.definir((s) => ({ ...s, abrindo: false }));
    }
  },

  /** Queues a line change of a tab; its lines are replaced when the write succeeded. */
  mudarLinhas(
    numero: number,
    f: (v: VendaAberta) => Promise<ResultadoDaLinha>,
    // Runs in the same tick as the new lines are stored, so that what the screen sets
    // along with them (selection, highlight) is drawn in the same pass.
    junto?: (r: ResultadoDaLinha) => void,
  ): Promise<ResultadoDaLinha> {
    return filaDeLinhas.rodar(async () => {
      const atual = buscar(numero);
      if (!atual) throw new ErroDeVenda('venda.erros.abaFechada', 'Esta venda não está mais aberta.');
      const r = await f(atual);
      if (!r.cancelado) trocar(numero, (v) => ({ ...v, itens: r.venda.itens }));
      junto?.(r);
      return r;
    });
  },

  /** A header change of a tab (a single write, not queued); lines are never touched. */
  async mudarCabecalho(numero: number, f: (v: VendaAberta) => Promise<VendaAberta>): Promise<VendaAberta> {
    const atual = buscar(numero);
    if (!atual) throw new ErroDeVenda('venda.erros.abaFechada', 'Esta venda não está mais aberta.');
    const nova = await f(atual);
    trocar(numero, (v) => ({ ...nova, itens: v.itens }));
    return buscar(numero)!;
  },

  /** Takes a tab away (voided or closed); the active one stays unless it was that one. */
  fecharAba(numero: number): void {
    lojaVendas.definir((s) => {
      const abas = s.abas.filter((v) => v.numero !== numero);
      return {
        ...s,
        abas,
        ativa: abaAposRemover(
          abas.map((v) => v.numero),
          s.ativa,
          numero,
        ),
        destaque: s.destaque?.numero === numero ? null : s.destaque,
      };
    });
  },

  destacar(numero: number, sequencia: number, produtoId: number): number {
    const pedido = ++pedidoDeDestaque;
    lojaVendas.definir((s) => ({ ...s, destaque: { numero, sequencia, produtoId, pedido } }));
    return pedido;
  },

  /** Line changes queued and not finished. */
  pendentes: () => filaDeLinhas.pendentes(),
  ocioso: () => filaDeLinhas.ocioso(),
};
