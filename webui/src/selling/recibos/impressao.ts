// The printer service: turns printable documents into bytes for the receipt printer
// of conf.ini and sends them; sends A4 PDFs; lists printers. It never throws: a sale
// is already saved when its paper is printed, so every failure comes back as a result.
import { codificarDocumento, configEscPos, type ConfigEscPos, type DocumentoImpresso } from '../../domain/escpos';
import type { ConfigLocal } from '../../domain/confIni';
import { CONFIG_PADRAO } from '../../domain/confIni';
import { host as hostReal } from '../../shell/comandosHost';
import { dentroDoHost as dentroDoHostReal } from '../../shell/host';
import { logUi } from '../../shell/log';
import { t } from '../../i18n';
import { dataHoraBr } from './formatos';
import { DOCUMENTO_GAVETA } from './outrosRecibos';

/** The conf.ini settings printing reads. */
export type ConfigImpressao = Pick<
  ConfigLocal,
  | 'impressoraEscPos'
  | 'impressoraModelo'
  | 'impressoraPaginaCodigo'
  | 'impressoraColunas'
  | 'impressoraPular'
  | 'impressoraCortarPapel'
  | 'impressoraA4'
  | 'imprimirDavDireto'
  | 'imprimirDevolucaoDireto'
  | 'davFormato'
  | 'davAcao'
  | 'davSegundaVia'
  | 'confissaoFormato'
>;

export type ResultadoImpressao =
  | { ok: true; impressora: string; bytes: number }
  | { ok: false; motivo: 'semImpressora' | 'foraDoApp' | 'falha'; mensagem: string };

export type HostDeImpressao = {
  imprimirBytes(impressora: string, bytes: Uint8Array | number[]): Promise<unknown>;
  imprimirPdf(impressora: string, bytes: Uint8Array | number[]): Promise<unknown>;
  listPrinters(): Promise<string[]>;
  listPorts(): Promise<string[]>;
  cupsUsb(): Promise<[string[], string[]]>;
};

export type DependenciasImpressao = {
  config: () => ConfigImpressao;
  /** Name of the logged-in operator, for the "Impresso em … por …" line. */
  operador?: () => string | null | undefined;
  host?: HostDeImpressao;
  dentroDoHost?: () => boolean;
  log?: (contexto: string, mensagem: string) => void;
  agora?: () => Date;
};

export type OpcoesImpressao = { vias?: number; cortar?: boolean };

/** Events after which the drawer opens by itself when the terminal asks for it. */
export type EventoGaveta = 'venda' | 'recebimento' | 'quitacao' | 'suprimento' | 'aberturaCaixa' | 'sangria' | 'fechamentoCaixa';
const EVENTOS_COM_GAVETA: ReadonlySet<EventoGaveta> = new Set(['venda', 'recebimento', 'quitacao', 'suprimento', 'aberturaCaixa']);

export type Disponiveis = { impressoras: string[]; portas: string[]; usb: [string[], string[]] };

function textoDoErro(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === 'string' ? e : String(e);
}

export type Impressao = ReturnType<typeof criarImpressao>;

export function criarImpressao(dep: DependenciasImpressao) {
  const hostDe = () => dep.host ?? hostReal;
  const dentro = () => (dep.dentroDoHost ? dep.dentroDoHost() : dentroDoHostReal);
  const log = (msg: string) => {
    try {
      if (dep.log) dep.log('impressao', msg);
      else void logUi.general('impressao', msg);
    } catch {
      // logging never stops printing
    }
  };
  const config = (): ConfigImpressao => {
    try {
      return { ...CONFIG_PADRAO, ...dep.config() };
    } catch {
      return CONFIG_PADRAO;
    }
  };

  const servico = {
    config,
    /** The receipt printer (trimmed), or "" when none is configured. */
    impressora: (): string => (config().impressoraEscPos ?? '').trim(),
    temImpressora: (): boolean => servico.impressora() !== '',
    escPos: (): ConfigEscPos => {
      const c = config();
      return configEscPos({
        modelo: c.impressoraModelo,
        pagina: c.impressoraPaginaCodigo,
        colunas: c.impressoraColunas,
        pular: c.impressoraPular,
        cortar: c.impressoraCortarPapel,
      });
    },
    colunas: (): number => servico.escPos().colunas,

    /** The line printed under every document except the drawer kick. */
    carimbo(): string {
      const dataHora = dataHoraBr((dep.agora ?? (() => new Date()))());
      let operador: string | null | undefined;
      try {
        operador = dep.operador?.()?.trim();
      } catch {
        operador = undefined;
      }
      return operador ? t('recibo.impressoEm', { dataHora, operador }) : t('recibo.impressoEmSemOperador', { dataHora });
    },

    /** The byte stream of a document for the configured printer. */
    bytes(doc: DocumentoImpresso, opcoes: OpcoesImpressao = {}): Uint8Array {
      return codificarDocumento(doc, servico.escPos(), { vias: opcoes.vias, cortar: opcoes.cortar, carimbo: servico.carimbo() });
    },

    async imprimir(doc: DocumentoImpresso, opcoes: OpcoesImpressao = {}): Promise<ResultadoImpressao> {
      try {
        if (!dentro()) return { ok: false, motivo: 'foraDoApp', mensagem: t('impressao.soNoApp') };
        const impressora = servico.impressora();
        if (!impressora) return { ok: false, motivo: 'semImpressora', mensagem: t('impressao.semImpressora') };
        const bytes = servico.bytes(doc, opcoes);
        try {
          await hostDe().imprimirBytes(impressora, bytes);
        } catch (e) {
          const erro = textoDoErro(e);
          log(`${doc.titulo} FALHOU — ${erro}`);
          return { ok: false, motivo: 'falha', mensagem: erro };
        }
        log(`${doc.titulo} → ${impressora} (${bytes.length} bytes)`);
        return { ok: true, impressora, bytes: bytes.length };
      } catch (e) {
        const erro = textoDoErro(e);
        log(`${doc.titulo} FALHOU — ${erro}`);
        return { ok: false, motivo: 'falha', mensagem: erro };
      }
    },

    /** The drawer kick alone, without cut. */
    abrirGaveta(): Promise<ResultadoImpressao> {
      return servico.imprimir(DOCUMENTO_GAVETA, { cortar: false });
    },

    /** Automatic kick after an operation; failures are only logged. */
    async aoConcluir(evento: EventoGaveta, gavetaAutomatica: boolean): Promise<void> {
      if (!gavetaAutomatica || !EVENTOS_COM_GAVETA.has(evento) || !servico.temImpressora()) return;
      const r = await servico.abrirGaveta();
      if (!r.ok) {
        try {
          if (dep.log) dep.log(`gaveta/${evento}`, r.mensagem);
          else void logUi.general(`gaveta/${evento}`, r.mensagem);
        } catch {
          // nothing to do
        }
      }
    },

    async imprimirPdf(bytes: Uint8Array, impressora: string, titulo = 'pdf'): Promise<ResultadoImpressao> {
      try {
        if (!dentro()) return { ok: false, motivo: 'foraDoApp', mensagem: t('impressao.soNoApp') };
        const nome = (impressora ?? '').trim();
        if (!nome) return { ok: false, motivo: 'semImpressora', mensagem: t('impressao.escolhaA4') };
        try {
          await hostDe().imprimirPdf(nome, bytes);
        } catch (e) {
          const erro = textoDoErro(e);
          log(`${titulo} FALHOU — ${erro}`);
          return { ok: false, motivo: 'falha', mensagem: erro };
        }
        log(`${titulo} → ${nome} (${bytes.length} bytes)`);
        return { ok: true, impressora: nome, bytes: bytes.length };
      } catch (e) {
        return { ok: false, motivo: 'falha', mensagem: textoDoErro(e) };
      }
    },

    /** A credit-sale document (carnê, promissory note, debt acknowledgement) on the A4 printer of conf.ini. */
    async imprimirPdfCrediario(bytes: Uint8Array, documento: string): Promise<ResultadoImpressao> {
      if (!(config().impressoraA4 ?? '').trim() && dentro())
        return { ok: false, motivo: 'semImpressora', mensagem: t('impressao.crediarioSemA4', { documento }) };
      return servico.imprimirPdf(bytes, config().impressoraA4, documento);
    },

    /** Queues, ports and USB printers without a queue; each list empty when its command fails. */
    async disponiveis(): Promise<Disponiveis> {
      const h = hostDe();
      const [impressoras, portas, usb] = await Promise.all([
        h.listPrinters().catch(() => [] as string[]),
        h.listPorts().catch(() => [] as string[]),
        h.cupsUsb().catch(() => [[], []] as [string[], string[]]),
      ]);
      return {
        impressoras: Array.isArray(impressoras) ? impressoras : [],
        portas: Array.isArray(portas) ? portas : [],
        usb: Array.isArray(usb) && usb.length === 2 ? usb : [[], []],
      };
    },

    /** The text a screen shows for a result. */
    mensagem(r: ResultadoImpressao): string {
      if (r.ok) return t('impressao.enviado');
      if (r.motivo === 'semImpressora' && r.mensagem === t('impressao.semImpressora')) return t('impressao.semPortaOuImpressora');
      return r.mensagem;
    },
  };
  return servico;
}

// --- the page's instance ----------------------------------------------------------

let fonteDeConfig: () => ConfigImpressao = () => CONFIG_PADRAO;
let fonteDeOperador: () => string | null | undefined = () => undefined;

/** The settings store and the session tell the page's printer service what to use. */
export function definirFontesDaImpressao(f: { config?: () => ConfigImpressao; operador?: () => string | null | undefined }): void {
  if (f.config) fonteDeConfig = f.config;
  if (f.operador) fonteDeOperador = f.operador;
}

export const impressao: Impressao = criarImpressao({
  config: () => fonteDeConfig(),
  operador: () => fonteDeOperador(),
});
