// Cell values of the list: booleans as marks, number kinds by the money settings,
// and the CSV export of what the grid shows.
import { formatarPercentual, formatarQuantidade, formatarTotal, formatarUnitario, type ConfigMoeda } from '../../domain/numeros';
import type { ColunaLista, Linha } from './tipos';

/** true, "true", 1 and "1" are yes; anything else no. */
export function ehVerdadeiro(v: unknown): boolean {
  return v === true || v === 'true' || v === 1 || v === '1';
}

/** Rows whose `ativo` is false (leniently read) are drawn apart. */
export function linhaInativa(l: Linha): boolean {
  const a = l.ativo;
  return a === false || a === 'false' || a === 0 || a === '0' || a === 'N' || a === 'n';
}

export function valorDaCelula<T extends Linha>(c: ColunaLista<T>, l: T): unknown {
  if (c.valueGetter) return c.valueGetter(l);
  return c.field ? l[c.field] : undefined;
}

const vazio = (v: unknown) => v === null || v === undefined || (typeof v === 'string' && v.trim() === '');

/** Display text of a cell ("—" for an empty number). */
export function textoDaCelula<T extends Linha>(
  c: ColunaLista<T>,
  l: T,
  config: ConfigMoeda,
  textos: { sim: string; nao: string } = { sim: '✓', nao: '✗' },
): string {
  const v = valorDaCelula(c, l);
  if (c.valueFormatter) return c.valueFormatter(v, l);
  if (c.boolean) return ehVerdadeiro(v) ? textos.sim : textos.nao;
  if (c.tipo) {
    if (vazio(v)) return '—';
    const valor = v as string | number;
    const t =
      c.tipo === 'currency'
        ? formatarTotal(valor, config)
        : c.tipo === 'unitario'
          ? formatarUnitario(valor, config)
          : c.tipo === 'quantidade'
            ? formatarQuantidade(valor)
            : formatarPercentual(valor);
    return t === '' ? '—' : t;
  }
  if (v === null || v === undefined) return '';
  if (typeof v === 'object') {
    try {
      return JSON.stringify(v);
    } catch {
      return String(v);
    }
  }
  return String(v);
}

function campoCsv(t: string): string {
  return /[";\r\n]/.test(t) || /^\s|\s$/.test(t) ? `"${t.replace(/"/g, '""')}"` : t;
}

/** CSV text (";" separated, as spreadsheets set to pt-BR expect) of the given columns. */
export function gerarCsv<T extends Linha>(colunas: ColunaLista<T>[], linhas: T[], config: ConfigMoeda, textos: { sim: string; nao: string }): string {
  const cab = colunas.map((c) => campoCsv(c.headerName)).join(';');
  const corpo = linhas.map((l) => colunas.map((c) => campoCsv(textoDaCelula(c, l, config, textos))).join(';'));
  return [cab, ...corpo].join('\r\n') + '\r\n';
}

/** A file name made of the title (characters file systems refuse become "_"). */
export function nomeDoCsv(titulo: string): string {
  const limpo = titulo.replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_').trim() || 'lista';
  return `${limpo}.csv`;
}
