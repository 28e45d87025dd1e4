import { expect, test } from 'vitest';
import { dicionarios, idiomaDoOperador, iniciarIdiomas, localeDeData, mudarIdioma, t } from './index';

function chaves(o: Record<string, unknown>, prefixo = ''): string[] {
  return Object.entries(o).flatMap(([k, v]) =>
    v && typeof v === 'object' && !Array.isArray(v) ? chaves(v as Record<string, unknown>, `${prefixo}${k}.`) : [`${prefixo}${k}`],
  );
}

test('es and en carry the keys of pt-BR (common.* may fall back)', () => {
  const pt = new Set(chaves(dicionarios['pt-BR']));
  for (const lang of ['es', 'en'] as const) {
    const outro = new Set(chaves(dicionarios[lang]));
    const faltam = [...pt].filter((k) => !outro.has(k) && !k.startsWith('common.'));
    const sobram = [...outro].filter((k) => !pt.has(k));
    expect({ lang, faltam, sobram }).toEqual({ lang, faltam: [], sobram: [] });
  }
});

test.each([
  ['pt_BR', 'pt-BR'],
  ['PT', 'pt-BR'],
  ['es', 'es'],
  ['es_PY', 'es'],
  ['en-US', 'en'],
  ['fr', undefined],
  ['', undefined],
  [null, undefined],
])("operator's idioma %s", (idioma, esperado) => {
  expect(idiomaDoOperador(idioma)).toBe(esperado);
});

test.each([
  ['pt-BR', 'pt-BR'],
  ['es', 'es-ES'],
  ['en', 'en-US'],
])('date locale of %s', (l, esperado) => {
  expect(localeDeData(l)).toBe(esperado);
});

test('placeholders, plurals and the pt-BR fallback', () => {
  iniciarIdiomas();
  mudarIdioma('en');
  expect(t('dashboard.sync.pendentes', { count: 1 })).toBe('1 pending');
  expect(t('dashboard.caixaDeOutro', { operador: 'ANA' })).toBe('This terminal has a register open for user ANA');
  mudarIdioma('pt-BR');
  expect(t('dashboard.sync.pendentes', { count: 1 })).toBe('1 pendente');
  expect(t('dashboard.sync.pendentes', { count: 3 })).toBe('3 pendentes');
  expect(t('erpOffline.tempoEsgotado', { segundos: 120 })).toBe(
    'O servidor não respondeu em 120 s. Confira se a operação já não foi registrada antes de tentar de novo.',
  );
});
