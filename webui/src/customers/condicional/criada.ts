// The conditional the ERP answered on creation, handed to its editor so the editor
// opens on it without reading it again.
import type { Condicional } from './regras';

let criada: Condicional | null = null;

export function guardarCriada(c: Condicional): void {
  criada = c;
}

/** The record just created when it is the one asked for (taken once). */
export function tomarCriada(id: number): Condicional | null {
  if (!criada || criada.id !== id) return null;
  const c = criada;
  criada = null;
  return c;
}
