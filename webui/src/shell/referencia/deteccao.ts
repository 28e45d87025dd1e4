// Telling a scanned barcode from a typed reference by the rhythm of the key presses.

/** A GTIN: 8, 12, 13 or 14 digits, not all zeros, with a correct GS1 check digit. */
export function ehGtinValido(texto: string): boolean {
  if (!/^\d+$/.test(texto) || ![8, 12, 13, 14].includes(texto.length) || /^0+$/.test(texto)) return false;
  const d = texto.split('').map(Number);
  const verificador = d.pop()!;
  let soma = 0;
  // Weights 3,1,3,1… from the digit next to the check digit.
  for (let i = d.length - 1, peso = 3; i >= 0; i--, peso = peso === 3 ? 1 : 3) soma += d[i] * peso;
  return (10 - (soma % 10)) % 10 === verificador;
}

export const INTERVALO_MAXIMO_MS = 35;
export const MINIMO_DE_TECLAS = 4;

/** Whether the text came from a scanner: ≥ 4 presses, every gap ≤ 35 ms, and a valid GTIN. */
export function veioDoLeitor(texto: string, tempos: number[]): boolean {
  if (tempos.length < MINIMO_DE_TECLAS) return false;
  for (let i = 1; i < tempos.length; i++) if (tempos[i] - tempos[i - 1] > INTERVALO_MAXIMO_MS) return false;
  return ehGtinValido(texto);
}
