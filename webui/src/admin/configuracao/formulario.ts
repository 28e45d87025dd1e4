// What the settings screen edits, and how its printer choices map to conf.ini values.
// Pure functions: the screen renders them, tests read them.
import type { ConfigLocal } from '../../domain/confIni';
import type { CandidatoUsb, ImpressorasDisponiveis } from './impressoras';

/** The settings the screen shows; everything else in conf.ini is kept as it is on save. */
export const CAMPOS_DA_TELA = [
  'manterHistoricoItens',
  'requisitarDelivery',
  'usuarioComoVendedor',
  'naoEnviarEnderecoCupom',
  'imprimirDevolucaoDireto',
  'buscaProdutoFoco',
  'imprimirDavDireto',
  'impressoraA4',
  'confissaoFormato',
  'impressoraEscPos',
  'impressoraModelo',
  'impressoraPaginaCodigo',
  'impressoraColunas',
  'impressoraPular',
  'impressoraCortarPapel',
] as const satisfies readonly (keyof ConfigLocal)[];

export type FormConfig = Pick<ConfigLocal, (typeof CAMPOS_DA_TELA)[number]>;

export function formularioDe(c: ConfigLocal): FormConfig {
  const f = {} as Record<string, unknown>;
  for (const k of CAMPOS_DA_TELA) f[k] = c[k];
  return f as FormConfig;
}

/**
 * The settings to save: the screen's fields over the settings as they are now, so that
 * what changed meanwhile (a remembered login, the last DAV choice) is not undone.
 */
export function aplicarFormulario(atual: ConfigLocal, f: FormConfig): ConfigLocal {
  const saida: ConfigLocal = { ...atual, logins: [...atual.logins] };
  for (const k of CAMPOS_DA_TELA) (saida as Record<string, unknown>)[k] = f[k];
  saida.impressoraEscPos = f.impressoraEscPos.trim();
  saida.impressoraA4 = f.impressoraA4.trim();
  return saida;
}

/** The settings changed under the screen: the fields the operator did not touch take the new values. */
export function rebasear(f: FormConfig, baseAntiga: FormConfig, baseNova: FormConfig): FormConfig {
  const saida = { ...f } as Record<string, unknown>;
  for (const k of CAMPOS_DA_TELA) if (f[k] === baseAntiga[k]) saida[k] = baseNova[k];
  return saida as FormConfig;
}

export function mesmoFormulario(a: FormConfig, b: FormConfig): boolean {
  return CAMPOS_DA_TELA.every((k) => a[k] === b[k]);
}

export const COLUNAS = { min: 20, max: 96 } as const;
export const PULAR = { min: 0, max: 30 } as const;

/** A stepper value inside its range (fraction dropped); nothing usable keeps the previous value. */
export function limitar(v: unknown, faixa: { min: number; max: number }, anterior: number): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : Number.NaN;
  if (!Number.isFinite(n)) return anterior;
  return Math.min(faixa.max, Math.max(faixa.min, Math.trunc(n)));
}

/**
 * The steppers' ranges apply to what the operator typed; a value conf.ini already held
 * (edited by hand, out of range) stays as it was when the field was not touched.
 */
export function corrigirFaixas(f: FormConfig, base: FormConfig): FormConfig {
  return {
    ...f,
    impressoraColunas: f.impressoraColunas === base.impressoraColunas ? f.impressoraColunas : limitar(f.impressoraColunas, COLUNAS, base.impressoraColunas),
    impressoraPular: f.impressoraPular === base.impressoraPular ? f.impressoraPular : limitar(f.impressoraPular, PULAR, base.impressoraPular),
  };
}

export const MODELOS = ['epson', 'bematech', 'daruma', 'elgin', 'star', 'diebold', 'generico'] as const;
export const PAGINAS_DE_CODIGO = ['pcNone', 'pc437', 'pc850', 'pc852', 'pc860', 'pcUTF8', 'pc1252'] as const;

/** The fixed choices, plus the current value when conf.ini holds one outside them (kept, not lost). */
export function comValorAtual(lista: readonly string[], atual: string): string[] {
  return atual && !lista.includes(atual) ? [...lista, atual] : [...lista];
}

// --- printer choices -----------------------------------------------------------------

export const NENHUMA = '-';

export type OpcaoImpressora = { valor: string; rotulo: string; usb?: CandidatoUsb };
export type GrupoImpressoras = { grupo: 'configurada' | 'portas' | 'sistema' | 'usb'; itens: OpcaoImpressora[] };
export type EscolhaImpressora = { selecionado: string; grupos: GrupoImpressoras[] };

const porta = (p: string) => `porta:${p}`;
const fila = (f: string) => `fila:${f}`;
const configurada = (c: string) => `cfg:${c}`;
const usb = (u: string) => `usb:${u}`;

/**
 * Groups of the receipt printer choice. The current value matches a port first, then a
 * queue, ignoring case; when it is in no list it shows under "Configurada".
 */
export function escolhaEscPos(atual: string, d: ImpressorasDisponiveis | undefined): EscolhaImpressora {
  const valor = atual.trim();
  const portas = d?.portas ?? [];
  const filas = d?.impressoras ?? [];
  const candidatos = d?.usb ?? [];
  const minusculo = valor.toLowerCase();
  let selecionado = NENHUMA;
  const grupos: GrupoImpressoras[] = [];
  if (valor) {
    const p = portas.find((x) => x.toLowerCase() === minusculo);
    const q = p === undefined ? filas.find((x) => x.toLowerCase() === minusculo) : undefined;
    if (p !== undefined) selecionado = porta(p);
    else if (q !== undefined) selecionado = fila(q);
    else {
      selecionado = configurada(valor);
      grupos.push({ grupo: 'configurada', itens: [{ valor: selecionado, rotulo: valor }] });
    }
  }
  if (portas.length) grupos.push({ grupo: 'portas', itens: portas.map((x) => ({ valor: porta(x), rotulo: x })) });
  if (filas.length) grupos.push({ grupo: 'sistema', itens: filas.map((x) => ({ valor: fila(x), rotulo: x })) });
  if (candidatos.length) grupos.push({ grupo: 'usb', itens: candidatos.map((c) => ({ valor: usb(c.uri), rotulo: c.rotulo, usb: c })) });
  return { selecionado, grupos };
}

/** What choosing an option means: a destination to keep, or a USB printer whose queue must be made first. */
export function lerEscolha(valor: string | null, escolha: EscolhaImpressora): { destino: string } | { criar: CandidatoUsb } {
  if (!valor || valor === NENHUMA) return { destino: '' };
  for (const g of escolha.grupos)
    for (const o of g.itens) if (o.valor === valor) return o.usb ? { criar: o.usb } : { destino: o.rotulo };
  const i = valor.indexOf(':');
  return { destino: i >= 0 ? valor.slice(i + 1) : valor };
}

/** The A4 choice: none, the configured name when it is not a queue, then the queues. */
export function escolhaA4(atual: string, filas: string[] | undefined): { selecionado: string; itens: OpcaoImpressora[] } {
  const valor = atual.trim();
  const lista = filas ?? [];
  const itens: OpcaoImpressora[] = [];
  if (valor && !lista.includes(valor)) itens.push({ valor: fila(valor), rotulo: valor });
  for (const f of lista) itens.push({ valor: fila(f), rotulo: f });
  return { selecionado: valor ? fila(valor) : NENHUMA, itens };
}

export function destinoA4(valor: string | null): string {
  if (!valor || valor === NENHUMA) return '';
  return valor.startsWith('fila:') ? valor.slice(5) : valor;
}

export function semImpressoras(d: ImpressorasDisponiveis | undefined): boolean {
  return !!d && !d.impressoras.length && !d.portas.length && !d.usb.length;
}
