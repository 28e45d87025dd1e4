// Dictionaries: one file per key group and language, deep-merged at start so that
// several features can add their own groups without touching a shared file.
import i18next, { type i18n as I18n } from 'i18next';
import { initReactI18next } from 'react-i18next';

export const IDIOMAS = ['pt-BR', 'es', 'en'] as const;
export type Idioma = (typeof IDIOMAS)[number];
export const IDIOMA_PADRAO: Idioma = 'pt-BR';
export const CHAVE_IDIOMA = 'zelvio.lang';

type Arvore = Record<string, unknown>;

function fundir(destino: Arvore, origem: Arvore): Arvore {
  for (const [k, v] of Object.entries(origem)) {
    const atual = destino[k];
    if (v && typeof v === 'object' && !Array.isArray(v) && atual && typeof atual === 'object' && !Array.isArray(atual))
      fundir(atual as Arvore, v as Arvore);
    else destino[k] = v;
  }
  return destino;
}

function juntar(modulos: Record<string, unknown>): Arvore {
  const saida: Arvore = {};
  // Sorted so the merge does not depend on the bundler's file order.
  for (const nome of Object.keys(modulos).sort()) {
    const m = modulos[nome] as { default?: Arvore } & Arvore;
    fundir(saida, (m.default ?? m) as Arvore);
  }
  return saida;
}

export const dicionarios: Record<Idioma, Arvore> = {
  'pt-BR': juntar(import.meta.glob('./pt-BR/*.json', { eager: true })),
  es: juntar(import.meta.glob('./es/*.json', { eager: true })),
  en: juntar(import.meta.glob('./en/*.json', { eager: true })),
};

function armazenamento(): Storage | undefined {
  try {
    return typeof localStorage !== 'undefined' ? localStorage : undefined;
  } catch {
    return undefined;
  }
}

/** Normalises a stored or requested language; unknown values give nothing. */
export function idiomaValido(valor: unknown): Idioma | undefined {
  return IDIOMAS.find((i) => i === valor);
}

/** The language remembered in local storage (the only source read at start). */
export function idiomaGuardado(): Idioma {
  return idiomaValido(armazenamento()?.getItem(CHAVE_IDIOMA)) ?? IDIOMA_PADRAO;
}

export const i18n: I18n = i18next.createInstance();
let iniciado = false;

/** Sets up the dictionaries (pt-BR fallback, language from `zelvio.lang`). */
export function iniciarIdiomas(): I18n {
  if (iniciado) return i18n;
  iniciado = true;
  void i18n.use(initReactI18next).init({
    resources: Object.fromEntries(IDIOMAS.map((l) => [l, { translation: dicionarios[l] }])),
    lng: idiomaGuardado(),
    fallbackLng: IDIOMA_PADRAO,
    supportedLngs: [...IDIOMAS],
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
  });
  return i18n;
}

/** Switches the language and remembers it. */
export function mudarIdioma(idioma: Idioma): void {
  armazenamento()?.setItem(CHAVE_IDIOMA, idioma);
  if (!iniciado) iniciarIdiomas();
  void i18n.changeLanguage(idioma);
  if (typeof document !== 'undefined') document.documentElement.lang = idioma;
}

/** Maps an operator's `idioma` ("pt_BR", "es", "en-US"…) by its first two letters. */
export function idiomaDoOperador(idioma: string | null | undefined): Idioma | undefined {
  const dois = (idioma ?? '').trim().slice(0, 2).toLowerCase();
  if (dois === 'pt') return 'pt-BR';
  if (dois === 'es') return 'es';
  if (dois === 'en') return 'en';
  return undefined;
}

/** Called at login: switches to the operator's language, or leaves it unchanged. */
export function aplicarIdiomaDoOperador(idioma: string | null | undefined): void {
  const novo = idiomaDoOperador(idioma);
  if (novo) mudarIdioma(novo);
}

/** Locale for dates and times shown in the header and home screen. */
export function localeDeData(idioma: string = i18n.language ?? IDIOMA_PADRAO): string {
  if (idioma.startsWith('pt')) return 'pt-BR';
  if (idioma.startsWith('es')) return 'es-ES';
  return 'en-US';
}

/** Translation outside React (services, toasts built in plain code). */
export function t(chave: string, opcoes?: Record<string, unknown>): string {
  if (!iniciado) iniciarIdiomas();
  return String(i18n.t(chave, opcoes as never));
}
