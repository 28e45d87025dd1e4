// Money settings of the whole interface: the company's currency symbol and the three
// precisions of the sale parameters. Loaded on first use and again after every
// completed data download; screens observe changes.
import { useSyncExternalStore } from 'react';
import { CONFIG_MOEDA_PADRAO, type ConfigMoeda } from '../../domain/numeros';
import { host } from '../comandosHost';
import { invocarPlugin } from '../host';
import { ehColunaInexistente, ehTabelaInexistente, logUi } from '../log';

export type { ConfigMoeda } from '../../domain/numeros';

/** Runs one read against the local database and answers its rows. */
export type LeitorSql = (sql: string, valores: unknown[]) => Promise<Record<string, unknown>[]>;

const leitorDoHost: LeitorSql = async (sql, valores) => {
  const db = await host.databaseUrl();
  return invocarPlugin<Record<string, unknown>[]>('sql', 'select', { db, query: sql, values: valores });
};

let leitor: LeitorSql = leitorDoHost;

/** Replaces the database reader (tests). */
export function definirLeitorMoeda(f: LeitorSql | undefined): void {
  leitor = f ?? leitorDoHost;
}

const SQL_MOEDA = `SELECT m.id AS id, m.simbolo AS simbolo
  FROM empresa e JOIN moeda m ON m.id = e.moeda_padrao_id
 ORDER BY e.id LIMIT 1`;

const SQL_PARAMETROS = `SELECT casadecimal_totalizador, casadecimal_unitario, casadecimal_quantidade
  FROM parametros_venda ORDER BY id LIMIT 1`;

function casas(v: unknown, padrao: number): number {
  if (v === null || v === undefined || v === '') return padrao;
  const n = Number(v);
  return Number.isInteger(n) && n >= 0 && n <= 20 ? n : padrao;
}

function silencioso(e: unknown): boolean {
  return ehTabelaInexistente(e) || ehColunaInexistente(e);
}

/** Reads the settings from the local database; every failure keeps the defaults. */
export async function lerConfigMoeda(ler: LeitorSql = leitor): Promise<ConfigMoeda> {
  const config: ConfigMoeda = { ...CONFIG_MOEDA_PADRAO };
  try {
    const [m] = await ler(SQL_MOEDA, []);
    if (m) {
      const id = Number(m.id);
      config.moedaId = Number.isInteger(id) && id > 0 ? id : null;
      const simbolo = typeof m.simbolo === 'string' ? m.simbolo.trim() : '';
      if (simbolo) config.simbolo = simbolo;
    }
  } catch (e) {
    if (!silencioso(e)) void logUi.general('parametrosHelper.moeda', e);
  }
  try {
    const [p] = await ler(SQL_PARAMETROS, []);
    if (p) {
      config.casasTotal = casas(p.casadecimal_totalizador, CONFIG_MOEDA_PADRAO.casasTotal);
      config.casasUnitario = casas(p.casadecimal_unitario, CONFIG_MOEDA_PADRAO.casasUnitario);
      config.casasQuantidade = casas(p.casadecimal_quantidade, CONFIG_MOEDA_PADRAO.casasQuantidade);
    }
  } catch (e) {
    if (!silencioso(e)) void logUi.general('parametrosHelper.moeda', e);
  }
  return config;
}

let atual: ConfigMoeda = { ...CONFIG_MOEDA_PADRAO };
let carregado = false;
let emCurso: Promise<ConfigMoeda> | undefined;
let geracao = 0;
const ouvintes = new Set<(c: ConfigMoeda) => void>();

function publicar(c: ConfigMoeda) {
  atual = c;
  for (const o of [...ouvintes]) {
    try {
      o(c);
    } catch (e) {
      console.error('ouvinte da configuração de moeda falhou:', e);
    }
  }
}

/** Reloads the settings (after a completed data download). */
export function recarregarConfigMoeda(): Promise<ConfigMoeda> {
  carregado = true;
  const minha = ++geracao;
  const p = lerConfigMoeda().then((c) => {
    // An older read that ends late must not overwrite a newer one.
    if (minha !== geracao) return atual;
    emCurso = undefined;
    publicar(c);
    return c;
  });
  emCurso = p;
  return p;
}

/** The settings in force; the first call starts loading them. */
export function configMoeda(): ConfigMoeda {
  if (!carregado) void recarregarConfigMoeda();
  return atual;
}

/** Waits for the settings to be loaded at least once. */
export function carregarConfigMoeda(): Promise<ConfigMoeda> {
  if (emCurso) return emCurso;
  if (!carregado) return recarregarConfigMoeda();
  return Promise.resolve(atual);
}

/** Observes changes of the settings. */
export function observarConfigMoeda(f: (c: ConfigMoeda) => void): () => void {
  ouvintes.add(f);
  return () => ouvintes.delete(f);
}

/** Back to the defaults, not loaded (logout and tests). */
export function esquecerConfigMoeda(): void {
  carregado = false;
  emCurso = undefined;
  geracao++;
  publicar({ ...CONFIG_MOEDA_PADRAO });
}

const assinar = (f: () => void) => observarConfigMoeda(f);

/** React access to the settings, re-rendering when they change. */
export function useConfigMoeda(): ConfigMoeda {
  return useSyncExternalStore(assinar, configMoeda, configMoeda);
}
