// The TEF client's text messages as this stand-in reads and writes them. Written apart
// from the terminal's own code on purpose: a fault on either side shows as a
// disagreement instead of cancelling out.

/** End of every message the client sends: CR LF and tabs, sixteen bytes. */
export const TERMINADOR = "\r\n\t\t\r\n\t\t\t\r\n\t\t\r\n\t";

export type Campos = Record<string, string>;

export type ValorResposta = string | number | undefined | string[];

const citar = (v: string) => `"${v.replace(/"/g, '""')}"`;

/**
 * One answer: `name="value"` lines (quotes doubled), empty fields left out, then the
 * terminator. A list goes out as several quoted parts separated by ";".
 */
export function montarResposta(campos: Record<string, ValorResposta>): string {
  return montarCampos(campos) + TERMINADOR;
}

/** The field lines of an answer, without the terminator. */
export function montarCampos(campos: Record<string, ValorResposta>): string {
  const linhas: string[] = [];
  for (const [nome, v] of Object.entries(campos)) {
    if (v === undefined) continue;
    if (Array.isArray(v)) {
      if (v.length > 0) linhas.push(`${nome}=${v.map(citar).join(";")}\r\n`);
      continue;
    }
    if (String(v) === "") continue;
    linhas.push(`${nome}=${citar(String(v))}\r\n`);
  }
  return linhas.join("");
}

/**
 * Splits what arrived into complete requests. The terminal sends no terminator: a request
 * is complete when the text ends a line outside quotes. Answers `[requests, rest]`.
 */
export function separarPedidos(texto: string): [Campos[], string] {
  const campos: Campos = {};
  let i = 0;
  let temCampo = false;
  const n = texto.length;
  while (i < n) {
    const fimLinha = texto.indexOf("\r\n", i);
    if (fimLinha < 0) return [[], texto];
    const igual = texto.indexOf("=", i);
    if (igual < 0 || igual > fimLinha) {
      i = fimLinha + 2;
      continue;
    }
    const nome = texto.slice(i, igual).trim();
    let j = igual + 1;
    let valor = "";
    if (texto[j] === '"') {
      j++;
      let fechou = false;
      while (j < n) {
        if (texto[j] === '"') {
          if (texto[j + 1] === '"') {
            valor += '"';
            j += 2;
            continue;
          }
          fechou = true;
          j++;
          break;
        }
        valor += texto[j++];
      }
      if (!fechou) return [[], texto];
      const fim = texto.indexOf("\r\n", j);
      if (fim < 0) return [[], texto];
      i = fim + 2;
    } else {
      valor = texto.slice(j, fimLinha).trim();
      i = fimLinha + 2;
    }
    campos[nome] = valor;
    temCampo = true;
  }
  return [temCampo ? [campos] : [], ""];
}
