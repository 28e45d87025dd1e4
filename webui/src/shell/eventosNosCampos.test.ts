// An input's value read from its event inside a state updater is read after React has
// let the event go (its target is null by then): the page ends on the second key typed.
// The value is read in the handler; this keeps any screen from doing otherwise.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const RAIZ = join(__dirname, '..');

function fontes(pasta: string): string[] {
  return readdirSync(pasta).flatMap((n) => {
    const f = join(pasta, n);
    if (statSync(f).isDirectory()) return fontes(f);
    return /\.tsx?$/.test(n) && !/\.test\.tsx?$/.test(n) ? [f] : [];
  });
}

/** `setX((v) => … e.currentTarget …)`: an updater that reads an event `e` it closes over. */
const UPDATER_COM_EVENTO = /\bset[A-Z]\w*\(\s*(?:\(\s*[\w\s,{}]*\)|\w+)\s*=>[^;\n]*?\b(\w+)\.(?:currentTarget|target)\b/g;

function leiturasNoAtualizador(codigo: string): string[] {
  const achadas: string[] = [];
  for (const m of codigo.matchAll(UPDATER_COM_EVENTO)) {
    const antes = codigo.slice(Math.max(0, (m.index ?? 0) - 200), m.index);
    // only an event of an enclosing handler counts, not the updater's own argument
    if (new RegExp(`\\(\\s*${m[1]}\\s*(?::[^)]*)?\\)\\s*=>[^]*$`).test(antes)) achadas.push(m[0]);
  }
  return achadas;
}

describe('event values read in the handler', () => {
  it('finds the pattern that ended the page, and not its fixed form', () => {
    expect(leiturasNoAtualizador('onChange={(e) => setValores((v) => ({ ...v, [c.nome]: e.currentTarget.value }))}')).toHaveLength(1);
    expect(leiturasNoAtualizador('onChange={(e) => setMarcado((m) => !m && e.target.checked)}')).toHaveLength(1);
    expect(leiturasNoAtualizador('onChange={(e) => { const v = e.currentTarget.value; setValores((x) => ({ ...x, a: v })); }}')).toEqual([]);
    expect(leiturasNoAtualizador('onChange={(e) => setTexto(e.currentTarget.value)}')).toEqual([]);
  });

  it('no screen reads an event inside a state updater', () => {
    const achadas = fontes(RAIZ).flatMap((f) => leiturasNoAtualizador(readFileSync(f, 'utf8')).map((x) => `${relative(RAIZ, f)}: ${x}`));
    expect(achadas).toEqual([]);
  });
});
