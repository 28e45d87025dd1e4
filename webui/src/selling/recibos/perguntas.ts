// The questions after a finished operation: print at once or ask, then offer the
// second copy. Printing problems are shown, never thrown.
import type { DocumentoImpresso } from '../../domain/escpos';
import { t } from '../../i18n';
import type { ConfigImpressao, Impressao, OpcoesImpressao, ResultadoImpressao } from './impressao';

/** Kinds of document with their own question text; any other kind needs `nome`. */
export type TipoDeDocumento = 'dav' | 'orcamento' | 'condicional' | 'devolucao' | 'sangria' | 'suprimento' | 'pagamento' | 'fechamento';

const NOMEADOS: ReadonlySet<string> = new Set(['dav', 'orcamento', 'condicional', 'devolucao', 'sangria', 'suprimento', 'pagamento', 'fechamento']);

/** DAV per IMPRIMIR_DAV_DIRETO, return per IMPRIMIR_DEVOLUCAO_DIRETO, conditional never, the rest always. */
export function diretoPorPadrao(tipo: string, config: Pick<ConfigImpressao, 'imprimirDavDireto' | 'imprimirDevolucaoDireto'>): boolean {
  if (tipo === 'dav') return config.imprimirDavDireto;
  if (tipo === 'devolucao') return config.imprimirDevolucaoDireto;
  if (tipo === 'condicional') return false;
  return true;
}

export type Desfecho = 'semImpressora' | 'recusado' | 'impresso' | 'falhou';

export type OpcoesPerguntas = {
  tipo: TipoDeDocumento | string;
  /** How the question names the document when the kind has no text of its own. */
  nome?: string;
  /** Overrides the default of the kind. */
  direto?: boolean;
  impressao?: OpcoesImpressao;
  perguntar: (pergunta: string) => Promise<boolean>;
  /** Shows a failed result (toast). */
  mostrarFalha?: (r: Extract<ResultadoImpressao, { ok: false }>) => void;
  log?: (contexto: string, mensagem: string) => void;
};

export async function imprimirComPerguntas(impressao: Impressao, doc: DocumentoImpresso, o: OpcoesPerguntas): Promise<Desfecho> {
  const log = (m: string) => {
    try {
      o.log?.('impressao', m);
    } catch {
      // ignore
    }
  };
  try {
    if (!impressao.temImpressora()) {
      log(`${doc.titulo}: não impresso — sem impressora no conf.ini`);
      return 'semImpressora';
    }
    const direto = o.direto ?? diretoPorPadrao(o.tipo, impressao.config());
    if (!direto) {
      const nome = NOMEADOS.has(o.tipo) ? t(`impressao.documento.${o.tipo}`) : (o.nome ?? doc.titulo);
      if (!(await o.perguntar(t('impressao.pergunta', { documento: nome })))) return 'recusado';
    }
    const primeira = await impressao.imprimir(doc, o.impressao);
    if (!primeira.ok) {
      o.mostrarFalha?.(primeira);
      return 'falhou';
    }
    if (await o.perguntar(t('impressao.segundaVia'))) {
      const segunda = await impressao.imprimir(doc, o.impressao);
      if (!segunda.ok) o.mostrarFalha?.(segunda);
    }
    return 'impresso';
  } catch (e) {
    log(`${doc.titulo} FALHOU — ${e instanceof Error ? e.message : String(e)}`);
    return 'falhou';
  }
}
