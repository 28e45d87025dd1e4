// The register's server operations: closing (draft, close, offline close, summary,
// note, printable summary) and cash movements (withdrawal and deposit).
import { erpApi, obterPdf, rotasApi, type ResultadoApi } from '../../api';
import { bancoLocal, emTransacao, filaUpload, sincronizador, type Executor } from '../../data';
import { arred, decOuNulo } from '../../domain/decimais';
import { contagemDoRascunho, dadosDoFechamento, type ContagemDeFechamento, type PayloadDeFechamento } from '../../domain/caixa';
import { t } from '../../i18n';
import { logUi } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { esperadoDoCaixa, FORMAS_DO_RESUMO } from '../../domain/caixaEsperado';
import { caixaStore } from './loja';
import { anotarMovimento, lancamentosDoCaixa } from './totais';
import { caixaAbertoLocal, ErroDoCaixa, lerTerminal } from './situacao';

type Objeto = Record<string, unknown>;
const ehObjeto = (v: unknown): v is Objeto => !!v && typeof v === 'object' && !Array.isArray(v);
const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());
const dinheiro = (v: unknown): string => {
  const d = decOuNulo(txt(v));
  return d && d.isFinite() ? arred(d, 2).toFixed(2) : '0.00';
};

// --- server summary ----------------------------------------------------------------------

export interface LinhaDeMoeda {
  moedaId: number | null;
  descricao: string;
  simbolo: string;
  padrao: boolean;
  cambio: string | null;
  valorMoeda: string | null;
  esperado: string;
  informado: string;
}

export interface FormaDoResumo {
  forma: string;
  rotulo: string;
  esperado: string;
  informado: string;
  tef: string;
  /** Counted on the card machine (POS) rather than in the drawer. */
  pos: boolean;
}

export interface ResumoDoCaixa {
  id: number;
  status: string;
  conferido: boolean;
  origem: { tipo: 'pdv' | 'caixa'; nome: string };
  operador: string;
  loja: string;
  dataAbertura: string;
  dataFechamento: string;
  dinheiro: { abertura: string; vendas: string; recebimentos: string; suprimentos: string; sangrias: string; esperado: string; informado: string };
  moedas: LinhaDeMoeda[];
  tef: { credito: string; debito: string; pix: string; outros: string; total: string };
  formas: FormaDoResumo[];
  infCaixa: string;
  infConferencia: string;
}

/** The server's summary, read leniently: missing amounts are zero, missing texts empty. */
export function lerResumo(bruto: unknown): ResumoDoCaixa | null {
  if (!ehObjeto(bruto)) return null;
  const id = Number(bruto.id);
  if (!Number.isInteger(id) || id <= 0) return null;
  const d = ehObjeto(bruto.dinheiro) ? bruto.dinheiro : {};
  const tef = ehObjeto(bruto.tef) ? bruto.tef : {};
  const origem = ehObjeto(bruto.origem) ? bruto.origem : {};
  return {
    id,
    status: txt(bruto.status),
    conferido: bruto.conferido === true || bruto.conferido === 1 || bruto.conferido === '1',
    origem: { tipo: origem.tipo === 'caixa' ? 'caixa' : 'pdv', nome: txt(origem.nome) },
    operador: txt(bruto.operador),
    loja: txt(bruto.loja),
    dataAbertura: txt(bruto.data_abertura),
    dataFechamento: txt(bruto.data_fechamento),
    dinheiro: {
      abertura: dinheiro(d.saldo_abertura),
      vendas: dinheiro(d.vendas),
      recebimentos: dinheiro(d.recebimentos),
      suprimentos: dinheiro(d.suprimentos),
      sangrias: dinheiro(d.sangrias),
      esperado: dinheiro(d.esperado),
      informado: dinheiro(d.informado),
    },
    moedas: (Array.isArray(bruto.moedas) ? bruto.moedas : []).filter(ehObjeto).map((m) => ({
      moedaId: m.moeda_id == null ? null : Number(m.moeda_id),
      descricao: txt(m.descricao),
      simbolo: txt(m.simbolo),
      padrao: m.padrao === true,
      cambio: m.cambio == null ? null : txt(m.cambio),
      valorMoeda: m.valor_moeda == null ? null : txt(m.valor_moeda),
      esperado: dinheiro(m.esperado),
      informado: dinheiro(m.informado),
    })),
    tef: { credito: dinheiro(tef.credito), debito: dinheiro(tef.debito), pix: dinheiro(tef.pix), outros: dinheiro(tef.outros), total: dinheiro(tef.total) },
    formas: (Array.isArray(bruto.formas) ? bruto.formas : []).filter(ehObjeto).map((f) => ({
      forma: txt(f.forma),
      rotulo: txt(f.rotulo) || txt(f.forma),
      esperado: dinheiro(f.esperado),
      informado: dinheiro(f.informado),
      tef: dinheiro(f.tef),
      pos: f.pos === true,
    })),
    infCaixa: txt(bruto.inf_caixa),
    infConferencia: txt(bruto.inf_conferencia),
  };
}

const ROTULO_DA_FORMA: Record<string, string> = { credito: 'Cartão Crédito', debito: 'Cartão Débito', pix: 'PIX', cheque: 'Cheque', vale: 'Vale-crédito' };
const CONTADO: Record<string, keyof PayloadDeFechamento> = {
  credito: 'saldo_fechamentocredito',
  debito: 'saldo_fechamentodebito',
  pix: 'saldo_fechamentopix',
  cheque: 'saldo_fechamentocheque',
  vale: 'saldo_fechamentovale',
};

/**
 * The summary of a register closed on this terminal alone: expected amounts from the
 * terminal's own tally of the register (opening, sales, withdrawals and deposits),
 * against the count.
 */
export function resumoLocal(
  c: { id: number | null; saldoAbertura: string | null; dataAbertura: string; operadorNome: string },
  lancamentos: Parameters<typeof esperadoDoCaixa>[1],
  payload: PayloadDeFechamento,
  agora: Date,
  origem = '',
): ResumoDoCaixa {
  const e = esperadoDoCaixa(c.saldoAbertura || '0', lancamentos);
  return {
    id: c.id ?? 0,
    status: 'F',
    conferido: false,
    origem: { tipo: 'pdv', nome: origem },
    operador: c.operadorNome,
    loja: '',
    dataAbertura: c.dataAbertura,
    dataFechamento: agora.toISOString(),
    dinheiro: { ...e.dinheiro, informado: payload.saldo_fechamento.toFixed(2) },
    moedas: [],
    tef: e.tef,
    formas: FORMAS_DO_RESUMO.map((f) => ({
      forma: f,
      rotulo: ROTULO_DA_FORMA[f],
      esperado: e.formas[f].esperado,
      informado: Number(payload[CONTADO[f]] ?? 0).toFixed(2),
      tef: e.formas[f].tef,
      pos: f === 'credito' || f === 'debito',
    })),
    infCaixa: payload.inf_caixa,
    infConferencia: '',
  };
}

const erroDoServidor = (r: ResultadoApi<unknown>) => new ErroDoCaixa(r.msg || t('cashier.erroGenerico'));

// --- closing ---------------------------------------------------------------------------------

export type ResultadoFechamento =
  | { tipo: 'fechado'; resumo: ResumoDoCaixa | null }
  | { tipo: 'erro'; mensagem: string }
  | { tipo: 'semResposta' };

/** Closing fields written to the local row and carried by the offline upload document. */
function camposDeFechamento(p: PayloadDeFechamento, agora: Date): Objeto {
  return {
    status: 'F',
    saldo_fechamento: p.saldo_fechamento.toFixed(2),
    saldo_fechamentocredito: p.saldo_fechamentocredito.toFixed(2),
    saldo_fechamentodebito: p.saldo_fechamentodebito.toFixed(2),
    saldo_fechamentopix: p.saldo_fechamentopix.toFixed(2),
    saldo_fechamentocheque: p.saldo_fechamentocheque.toFixed(2),
    saldo_fechamentovale: p.saldo_fechamentovale.toFixed(2),
    inf_caixa: p.inf_caixa,
    data_fechamento: agora.toISOString(),
    conferido: 0,
    dados: dadosDoFechamento(p),
  };
}

async function gravarFechamentoLocal(ex: Executor, hibridoId: number, campos: Objeto): Promise<number> {
  const nomes = Object.keys(campos);
  const r = await ex.execute(
    `UPDATE "financeiro_caixa" SET ${nomes.map((n, i) => `"${n}" = $${i + 1}`).join(', ')} WHERE "hibrido_id" = $${nomes.length + 1}`,
    [...nomes.map((n) => campos[n]), hibridoId],
  );
  return r.rowsAffected;
}

export const fechamentoService = {
  async rascunho(caixaId: number): Promise<ContagemDeFechamento | null> {
    const r = await erpApi.get<unknown>(rotasApi.FINANCE.CASHIER_PRE_CLOSING(caixaId));
    if (r.error) throw erroDoServidor(r);
    const d = ehObjeto(r.data) && 'rascunho' in r.data ? r.data.rascunho : r.data;
    return ehObjeto(d) && Object.keys(d).length > 0 ? contagemDoRascunho(d) : null;
  },

  async salvarRascunho(caixaId: number, contagem: ContagemDeFechamento): Promise<void> {
    const r = await erpApi.put(rotasApi.FINANCE.CASHIER_PRE_CLOSING(caixaId), contagem);
    if (r.error) throw erroDoServidor(r);
  },

  async resumo(caixaId: number): Promise<ResumoDoCaixa | null> {
    const r = await erpApi.get<unknown>(rotasApi.FINANCE.CASHIER_SUMMARY(caixaId));
    if (r.error) throw erroDoServidor(r);
    return lerResumo(ehObjeto(r.data) && ehObjeto(r.data.resumo) ? r.data.resumo : r.data);
  },

  async observacao(caixaId: number, obs: string): Promise<void> {
    const r = await erpApi.put(rotasApi.FINANCE.CASHIER_NOTE(caixaId), { obs });
    if (r.error) throw erroDoServidor(r);
  },

  /** The server's printable summary (PDF). */
  cupomResumo(caixaId: number, tipo: 'cupom' | 'pdf'): Promise<Blob> {
    return obterPdf(rotasApi.FINANCE.CASHIER_SUMMARY(caixaId), { headers: { 'kind-report': tipo } });
  },

  /**
   * Closes on the server (two attempts, the second only when no answer came at all).
   * On success the local row is closed, the store refreshed and a download started.
   */
  async fecharEResumir(caixa: { id: number; hibridoId: number }, payload: PayloadDeFechamento, agora: () => Date = () => new Date()): Promise<ResultadoFechamento> {
    let r: ResultadoApi<unknown> | undefined;
    for (let tentativa = 0; tentativa < 2; tentativa++) {
      r = await erpApi.put<unknown>(rotasApi.FINANCE.CASHIER_CLOSE(caixa.id), payload);
      if (r.statusCode !== 0) break;
    }
    if (!r || r.statusCode === 0) {
      void logUi.general('fechamentoService.fecharEResumir', r?.msg || 'sem resposta');
      return { tipo: 'semResposta' };
    }
    if (r.error) return { tipo: 'erro', mensagem: r.msg || t('cashier.erroGenerico') };
    try {
      await gravarFechamentoLocal(bancoLocal, caixa.hibridoId, camposDeFechamento(payload, agora()));
    } catch (e) {
      // The server closed it; the next download brings the closed row anyway.
      void logUi.general('fechamentoService.gravarLocal', e);
    }
    await caixaStore.recarregar();
    void sincronizador.agora('dados');
    let resumo = ehObjeto(r.data) ? lerResumo(r.data.resumo) : null;
    if (!resumo) {
      try {
        resumo = await fechamentoService.resumo(caixa.id);
      } catch (e) {
        void logUi.general('fechamentoService.resumo', e);
      }
    }
    return { tipo: 'fechado', resumo };
  },

  /**
   * Closes on the terminal alone: the upload document and the local row change in one
   * atomic group; the server learns it when the queue gets through.
   */
  async fecharOffline(payload: PayloadDeFechamento, agora: Date = new Date()): Promise<ResumoDoCaixa> {
    const terminal = await lerTerminal();
    if (!terminal) throw new ErroDoCaixa(t('cashier.abrir.semTerminal'));
    const usuarioId = sessaoOperador.obter()?.usuarioId;
    const resumo = await emTransacao(async (tx) => {
      const c = await caixaAbertoLocal(terminal.id, tx);
      if (!c) throw new ErroDoCaixa(t('cashier.regras.semCaixa'));
      if (!c.pdvUuid || !c.hibridoId) throw new ErroDoCaixa(t('fechamento.semIdentidade'));
      const linha = (await tx.select<Objeto>('SELECT * FROM "financeiro_caixa" WHERE "hibrido_id" = $1', [c.hibridoId]))[0] ?? {};
      const campos = camposDeFechamento(payload, agora);
      // The whole row travels: a register opened and closed while offline reaches the
      // server complete, under the identity it was opened with.
      const documento: Objeto = { ...linha, ...campos, conferido: false, hibrido_id: c.hibridoId, pdv_uuid: c.pdvUuid };
      if (documento.id === null || documento.id === undefined) delete documento.id;
      await filaUpload.enfileirar('financeiro_caixa', c.hibridoId, documento, tx, typeof usuarioId === 'number' && usuarioId > 0 ? usuarioId : (c.operadorId ?? undefined));
      if ((await gravarFechamentoLocal(tx, c.hibridoId, campos)) !== 1) throw new ErroDoCaixa(t('fechamento.naoFechou'));
      return resumoLocal(c, await lancamentosDoCaixa(c.pdvUuid, tx), payload, agora);
    });
    await caixaStore.recarregar();
    filaUpload.despachar();
    return resumo;
  },
};

// --- movements ----------------------------------------------------------------------------------

export type TipoMovimento = 'sangria' | 'suprimento';

export interface Movimento {
  id: number;
  caixaId: number;
  tipo: TipoMovimento;
  valor: string;
  obs: string;
  pessoaId: number | null;
  pessoaNome: string;
  operador: string;
  data: string;
}

export function lerMovimento(tipo: TipoMovimento, caixaId: number, bruto: unknown): Movimento | null {
  if (!ehObjeto(bruto)) return null;
  const id = Number(bruto.id);
  if (!Number.isInteger(id) || id <= 0) return null;
  return {
    id,
    caixaId: Number(bruto.caixa_id ?? caixaId),
    tipo,
    valor: dinheiro(bruto.valor),
    obs: txt(bruto.obs),
    pessoaId: bruto.pessoa_id == null ? null : Number(bruto.pessoa_id),
    pessoaNome: txt(bruto.n_pessoa ?? bruto.pessoa_nome),
    operador: txt(bruto.n_operador ?? bruto.operador),
    data: txt(bruto.datacriacao ?? bruto.data),
  };
}

const rotaDoMovimento = (tipo: TipoMovimento, caixaId: number) =>
  tipo === 'sangria' ? rotasApi.FINANCE.CASHIER_SANGRIA_CREATE(caixaId) : rotasApi.FINANCE.CASHIER_SUPRIMENTO_CREATE(caixaId);
const rotaDeUm = (tipo: TipoMovimento, caixaId: number, id: number) =>
  tipo === 'sangria' ? rotasApi.FINANCE.CASHIER_SANGRIA(caixaId, id) : rotasApi.FINANCE.CASHIER_SUPRIMENTO(caixaId, id);

export const movimentoService = {
  async registrar(tipo: TipoMovimento, caixaId: number, corpo: { pessoa_id: number; valor: number; obs: string }): Promise<Movimento> {
    const r = await erpApi.post<unknown>(rotaDoMovimento(tipo, caixaId), corpo);
    if (r.error) throw erroDoServidor(r);
    const m = lerMovimento(tipo, caixaId, ehObjeto(r.data) && ehObjeto(r.data.registro) ? r.data.registro : r.data);
    if (!m) throw new ErroDoCaixa(t('cashier.erroGenerico'));
    await anotarMovimento(caixaId, tipo, Number(m.valor), m.id);
    return m;
  },

  async listarDoCaixa(tipo: TipoMovimento, caixaId: number): Promise<Movimento[]> {
    const r = await erpApi.get<unknown>(rotaDoMovimento(tipo, caixaId));
    if (r.error) throw erroDoServidor(r);
    const lista = Array.isArray(r.data) ? r.data : ehObjeto(r.data) && Array.isArray(r.data.registros) ? r.data.registros : [];
    return lista.map((x) => lerMovimento(tipo, caixaId, x)).filter((m): m is Movimento => m !== null);
  },

  async obter(tipo: TipoMovimento, caixaId: number, registro: number): Promise<Movimento> {
    const r = await erpApi.get<unknown>(rotaDeUm(tipo, caixaId, registro));
    if (r.error) throw erroDoServidor(r);
    const m = lerMovimento(tipo, caixaId, r.data);
    if (!m) throw new ErroDoCaixa(t('cashier.erroGenerico'));
    return m;
  },

  /** The server's printable receipt of one movement (PDF). */
  cupom(tipo: TipoMovimento, caixaId: number, registro: number): Promise<Blob> {
    return obterPdf(rotaDeUm(tipo, caixaId, registro), { headers: { 'kind-report': 'cupom' } });
  },

  /** Registers, then fetches the server's receipt of the new movement. */
  async registrarComCupom(tipo: TipoMovimento, caixaId: number, corpo: { pessoa_id: number; valor: number; obs: string }): Promise<{ movimento: Movimento; cupom: Blob | null; erroCupom?: string }> {
    const movimento = await movimentoService.registrar(tipo, caixaId, corpo);
    try {
      return { movimento, cupom: await movimentoService.cupom(tipo, caixaId, movimento.id) };
    } catch (e) {
      return { movimento, cupom: null, erroCupom: e instanceof Error ? e.message : String(e) };
    }
  },
};
