import { describe, expect, it } from 'vitest';
import { iniciarIdiomas } from '../../i18n';
import { inicial, nomeDoNivel } from './MenuUsuario';

describe('the header avatar and role', () => {
  it.each([
    ['JULIANA COSTA SANTOS', 'JS'],
    ['ricardo', 'R'],
    ['  Ana  ', 'A'],
    ['', '?'],
    [null, '?'],
  ])('initials of %j are %s', (nome, esperado) => {
    expect(inicial(nome)).toBe(esperado);
  });

  it.each([
    ['en', 'OPERADOR DE CAIXA', 'Cashier'],
    ['es', 'Supervisor de Loja', 'Supervisor de tienda'],
    ['pt-BR', 'ADMINISTRADOR', 'Administrador'],
    ['en', 'CONFERENTE NOTURNO', 'CONFERENTE NOTURNO'],
  ])('in %s the level %s reads %s', (lingua, nivel, esperado) => {
    const i18n = iniciarIdiomas();
    const t = i18n.getFixedT(lingua);
    expect(nomeDoNivel(t, (k) => i18n.exists(k, { lng: lingua }), nivel)).toBe(esperado);
  });
});
