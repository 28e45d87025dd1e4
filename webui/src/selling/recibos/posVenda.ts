// What the checkout calls after a sale is saved: the DAV or quote (thermal, or A4
// through the dialog), card receipts, raffle coupons and exchange receipts. Every
// function here resolves; nothing thrown reaches the finished sale.
import type { BlocoImagem } from '../../domain/escpos';
import { host } from '../../shell/comandosHost';
import { confirmar } from '../../shell/confirmacao';
import { aviso } from '../../shell/avisos';
import { logUi } from '../../shell/log';
import { t } from '../../i18n';
import { comprovantesTroca, cupomVenda, type ContextoRecibo, type DadosVendaRecibo } from './cupomVenda';
import { cabeEmMeiaFolha, gerarDavA4, type OpcoesDavA4 } from './davA4';
import { comMontagem, mostrarPdf, pedirEscolhaDav, pedirQuantidade, type EscolhaDav } from './HostImpressao';
import { impressao as impressaoPadrao, type ConfigImpressao, type Impressao, type ResultadoImpressao } from './impressao';
import { base64ParaBytes, logoParaPdf, logoTermico } from './logo';
import { comprovantesTef, cupomSorteio, type DadosSorteio } from './outrosRecibos';
import { imprimirComPerguntas, type Desfecho } from './perguntas';

export type Perguntar = (pergunta: string, descricao?: string) => Promise<boolean>;

export type OpcoesPosVenda = {
  impressao?: Impressao;
  /** Company (when the document carries none), currency, stamp data of the A4 copy. */
  contexto?: Omit<ContextoRecibo, 'colunas' | 'logo'> & Pick<OpcoesDavA4, 'operador' | 'terminal'>;
  /** Saves the DAV dialog's choices to conf.ini. */
  salvarEscolhas?: (escolhas: Pick<ConfigImpressao, 'davFormato' | 'impressoraA4' | 'davSegundaVia' | 'davAcao'>) => Promise<unknown>;
  perguntar?: Perguntar;
  /** Print the company logo at the top of thermal receipts (default true). */
  logoNoCupom?: boolean;
  log?: (contexto: string, mensagem: string) => void;
};

const perguntarPadrao: Perguntar = (titulo, descricao) => confirmar({ titulo, descricao });

function registrar(o: OpcoesPosVenda, contexto: string, mensagem: string) {
  try {
    if (o.log) o.log(contexto, mensagem);
    else void logUi.general(contexto, mensagem);
  } catch {
    // logging never interrupts printing
  }
}

function mostrarResultado(imp: Impressao, r: ResultadoImpressao) {
  try {
    if (r.ok) aviso.sucesso(imp.mensagem(r));
    else if (r.motivo === 'semImpressora') aviso.atencao(imp.mensagem(r));
    else aviso.erro(imp.mensagem(r));
  } catch {
    // a toast that cannot be shown is not worth a failure
  }
}

async function lerLogo(): Promise<Uint8Array | undefined> {
  try {
    return base64ParaBytes(await host.logoLer());
  } catch {
    return undefined;
  }
}

async function logoDoCupom(o: OpcoesPosVenda, colunas: number): Promise<BlocoImagem | undefined> {
  if (o.logoNoCupom === false) return undefined;
  const bytes = await lerLogo();
  if (!bytes) return undefined;
  try {
    return await logoTermico(bytes, colunas);
  } catch (e) {
    registrar(o, 'logo.converter', e instanceof Error ? e.message : String(e));
    return undefined;
  }
}

async function logoDoPdf(o: OpcoesPosVenda): Promise<string | undefined> {
  const bytes = await lerLogo();
  if (!bytes) return undefined;
  try {
    return await logoParaPdf(bytes);
  } catch (e) {
    registrar(o, 'logo.converter', e instanceof Error ? e.message : String(e));
    return undefined;
  }
}

async function contextoTermico(o: OpcoesPosVenda, imp: Impressao): Promise<ContextoRecibo> {
  const colunas = imp.colunas();
  return { ...o.contexto, colunas, logo: await logoDoCupom(o, colunas) };
}

async function termico(dados: DadosVendaRecibo, o: OpcoesPosVenda, imp: Impressao, perguntar: Perguntar): Promise<Desfecho> {
  if (!imp.temImpressora()) {
    registrar(o, 'impressao', `cupom venda ${dados.documento}: não impresso — sem impressora no conf.ini`);
    return 'semImpressora';
  }
  const doc = cupomVenda(dados, await contextoTermico(o, imp));
  return imprimirComPerguntas(imp, doc, {
    tipo: dados.tipo,
    direto: true,
    perguntar,
    mostrarFalha: (r) => mostrarResultado(imp, r),
    log: (c, m) => registrar(o, c, m),
  });
}

async function a4(dados: DadosVendaRecibo, escolha: EscolhaDav, o: OpcoesPosVenda, imp: Impressao): Promise<Desfecho> {
  if (escolha.acao === 'imprimir' && !escolha.impressoraA4.trim()) {
    mostrarResultado(imp, { ok: false, motivo: 'semImpressora', mensagem: t('impressao.escolhaA4') });
    return 'semImpressora';
  }
  let bytes: Uint8Array;
  try {
    bytes = await comMontagem(async () => {
      const logo = await logoDoPdf(o);
      return (await gerarDavA4(dados, { ...o.contexto, logo, segundaVia: escolha.segundaVia })).bytes;
    });
  } catch (e) {
    const erro = e instanceof Error ? e.message : String(e);
    registrar(o, 'impressao', `dav a4 ${dados.documento} FALHOU — ${erro}`);
    mostrarResultado(imp, { ok: false, motivo: 'falha', mensagem: erro });
    return 'falhou';
  }
  if (escolha.acao === 'visualizar') {
    const imprimir = await mostrarPdf(bytes, t('davImpressao.tituloVisualizar', { documento: dados.documento }));
    if (!imprimir) return 'recusado';
  }
  const r = await imp.imprimirPdf(bytes, escolha.impressoraA4, `dav a4 ${dados.documento}`);
  mostrarResultado(imp, r);
  return r.ok ? 'impresso' : r.motivo === 'semImpressora' ? 'semImpressora' : 'falhou';
}

/**
 * The sale document after finishing: a quote first asks about unit values; then the
 * DAV prints at once on the receipt printer (IMPRIMIR_DAV_DIRETO) or the DAV dialog
 * offers thermal or A4, remembering the choice in conf.ini.
 */
export async function imprimirDocumentoDaVenda(dadosVenda: DadosVendaRecibo, o: OpcoesPosVenda = {}): Promise<Desfecho> {
  const imp = o.impressao ?? impressaoPadrao;
  const perguntar = o.perguntar ?? perguntarPadrao;
  try {
    let dados = dadosVenda;
    if (dados.tipo === 'orcamento') {
      const valores = await perguntar(t('impressao.valoresUnitarios'), t('impressao.valoresUnitariosDescricao'));
      dados = { ...dados, imprimirValores: valores };
    }
    const cfg = imp.config();
    if (cfg.imprimirDavDireto) return await termico(dados, o, imp, perguntar);

    const escolha = await pedirEscolhaDav({
      inicial: { formato: cfg.davFormato, impressoraA4: cfg.impressoraA4, segundaVia: cfg.davSegundaVia, acao: cfg.davAcao },
      impressoras: () => host.listPrinters(),
      meiaFolha: () => cabeEmMeiaFolha(dados, { ...o.contexto }),
    });
    if (!escolha) return 'recusado';
    try {
      await o.salvarEscolhas?.({
        davFormato: escolha.formato,
        impressoraA4: escolha.impressoraA4,
        davSegundaVia: escolha.segundaVia,
        davAcao: escolha.acao,
      });
    } catch (e) {
      registrar(o, 'impressao.escolhasDav', e instanceof Error ? e.message : String(e));
    }
    return escolha.formato === 'cupom' ? await termico(dados, o, imp, perguntar) : await a4(dados, escolha, o, imp);
  } catch (e) {
    registrar(o, 'impressao', `cupom venda ${dadosVenda.documento} FALHOU — ${e instanceof Error ? e.message : String(e)}`);
    return 'falhou';
  }
}

/**
 * The sale's document as a PDF on screen, for a terminal without a receipt printer:
 * built here, shown, and sent to the A4 printer when the operator asks for it there.
 */
export async function verDocumentoEmPdf(dados: DadosVendaRecibo, o: OpcoesPosVenda = {}): Promise<Desfecho> {
  const imp = o.impressao ?? impressaoPadrao;
  try {
    const cfg = imp.config();
    return await a4(dados, { formato: 'a4', impressoraA4: cfg.impressoraA4, segundaVia: false, acao: 'visualizar' }, o, imp);
  } catch (e) {
    registrar(o, 'impressao', `pdf venda ${dados.documento} FALHOU — ${e instanceof Error ? e.message : String(e)}`);
    return 'falhou';
  }
}

/** Each copy sent by the card-payment client, each its own document with a cut. */
export async function imprimirComprovantesTef(vias: (string | string[])[], o: OpcoesPosVenda = {}): Promise<ResultadoImpressao[]> {
  const imp = o.impressao ?? impressaoPadrao;
  const resultados: ResultadoImpressao[] = [];
  try {
    for (const doc of comprovantesTef(vias)) {
      const r = await imp.imprimir(doc, { cortar: true });
      resultados.push(r);
      if (!r.ok) mostrarResultado(imp, r);
    }
  } catch (e) {
    registrar(o, 'impressao', `Comprovante TEF FALHOU — ${e instanceof Error ? e.message : String(e)}`);
  }
  return resultados;
}

/** The raffle coupons: one copy per coupon, each cut. */
export async function imprimirCuponsSorteio(d: DadosSorteio, o: OpcoesPosVenda = {}): Promise<ResultadoImpressao | null> {
  const imp = o.impressao ?? impressaoPadrao;
  try {
    const { documento, vias } = cupomSorteio(d, imp.colunas());
    if (vias <= 0) return null;
    const r = await imp.imprimir(documento, { vias, cortar: true });
    if (!r.ok) {
      registrar(o, 'fechamento.sorteio', r.mensagem);
      mostrarResultado(imp, r);
    }
    return r;
  } catch (e) {
    registrar(o, 'fechamento.sorteio', e instanceof Error ? e.message : String(e));
    return null;
  }
}

/** Asks how many exchange receipts (0 to 20) and prints each as its own document. */
export async function imprimirComprovantesTroca(dados: DadosVendaRecibo, o: OpcoesPosVenda = {}): Promise<number> {
  const imp = o.impressao ?? impressaoPadrao;
  try {
    const n = await pedirQuantidade({
      titulo: t('impressao.comprovantesTroca'),
      descricao: t('impressao.comprovantesTrocaDescricao'),
      minimo: 0,
      maximo: 20,
      inicial: 1,
    });
    if (!n) return 0;
    const ctx = await contextoTermico(o, imp);
    let impressos = 0;
    for (const doc of comprovantesTroca(dados, ctx, n)) {
      const r = await imp.imprimir(doc);
      if (!r.ok) {
        registrar(o, 'fechamento.comprovanteTroca', r.mensagem);
        mostrarResultado(imp, r);
        break;
      }
      impressos++;
    }
    return impressos;
  } catch (e) {
    registrar(o, 'fechamento.comprovanteTroca', e instanceof Error ? e.message : String(e));
    return 0;
  }
}
