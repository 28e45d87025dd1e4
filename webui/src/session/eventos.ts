// The start-up event list shown on the login screen: repeated steps folded into one
// line with a count, progress reports replacing their own step, the last 200 kept.
import { criarLoja } from '../shell/loja';
import { mensagemDeErro } from '../shell/log';

export type TipoEvento = 'passo' | 'ok' | 'erro';
export type Progresso = { baixado: number; total?: number | null };
export type Evento = {
  chave: string;
  tipo: TipoEvento;
  detalhe?: string;
  registros?: number;
  progresso?: Progresso;
  vezes: number;
};
export type NovoEvento = Omit<Evento, 'vezes'>;

export const MAX_EVENTOS = 200;

/** The list after adding one event (pure). */
export function comEvento(lista: readonly Evento[], e: NovoEvento): Evento[] {
  const ultimo = lista[lista.length - 1];
  if (ultimo && ultimo.chave === e.chave && ultimo.tipo === e.tipo && ultimo.registros === undefined && e.registros === undefined) {
    const junto: Evento = { ...ultimo, vezes: ultimo.vezes + 1 };
    if (e.detalhe !== undefined) junto.detalhe = e.detalhe;
    else delete junto.detalhe;
    return [...lista.slice(0, -1), junto];
  }
  return [...lista, { ...e, vezes: 1 }].slice(-MAX_EVENTOS);
}

/** The list after a progress report: replaces the last event when it is a step of the same key. */
export function comProgresso(lista: readonly Evento[], chave: string, progresso: Progresso): Evento[] {
  const ultimo = lista[lista.length - 1];
  if (ultimo && ultimo.tipo === 'passo' && ultimo.chave === chave) return [...lista.slice(0, -1), { ...ultimo, progresso }];
  return [...lista, { chave, tipo: 'passo' as const, progresso, vezes: 1 }].slice(-MAX_EVENTOS);
}

/** "512 B", "1.5 KB", "12.0 MB"… one decimal above bytes, 1024 per step. */
export function formatarTamanho(bytes: number): string {
  const unidades = ['B', 'KB', 'MB', 'GB'];
  let v = Math.max(0, bytes);
  let i = 0;
  while (v >= 1024 && i < unidades.length - 1) {
    v /= 1024;
    i++;
  }
  return i === 0 ? `${Math.round(v)} B` : `${v.toFixed(1)} ${unidades[i]}`;
}

/** "P% — X de Y", or just X when the total is unknown. */
export function textoDoProgresso(p: Progresso): string {
  if (!p.total || p.total <= 0) return formatarTamanho(p.baixado);
  const pct = Math.min(100, Math.round((p.baixado / p.total) * 100));
  return `${pct}% — ${formatarTamanho(p.baixado)} de ${formatarTamanho(p.total)}`;
}

/** The shown line of an event, given the translation function. */
export function textoDoEvento(e: Evento, t: (chave: string, op?: Record<string, unknown>) => string): string {
  let texto = t(e.chave, e.registros !== undefined ? { count: e.registros } : undefined);
  if (e.progresso) texto += ` ${textoDoProgresso(e.progresso)}`;
  if (e.vezes > 1) texto += ` (×${e.vezes})`;
  return texto;
}

export const lojaEventos = criarLoja<Evento[]>([]);

export const eventosDeInicializacao = {
  limpar: () => lojaEventos.definir([]),
  adicionar: (e: NovoEvento) => lojaEventos.definir((l) => comEvento(l, e)),
  passo: (chave: string) => eventosDeInicializacao.adicionar({ chave, tipo: 'passo' }),
  ok: (chave: string, registros?: number) =>
    eventosDeInicializacao.adicionar(registros === undefined ? { chave, tipo: 'ok' } : { chave, tipo: 'ok', registros }),
  erro: (chave: string, erro: unknown) => eventosDeInicializacao.adicionar({ chave, tipo: 'erro', detalhe: mensagemDeErro(erro, String(erro ?? '')) }),
  progresso: (chave: string, p: Progresso) => lojaEventos.definir((l) => comProgresso(l, chave, p)),
  lista: (): Evento[] => lojaEventos.obter(),
  houveErro: (): boolean => lojaEventos.obter().some((e) => e.tipo === 'erro'),
};
