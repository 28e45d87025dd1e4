// A receipt laid out in fixed columns for the small text PDFs: store header, pairs with
// the value at the right, wrapped text, Brazilian dates and amounts. The column count
// fits the 80 mm page of the PDF with its margin, so nothing runs past the right edge.
import { centavos } from "./caixa.ts";

export const COLUNAS_CUPOM = 42;

/** "1234.5" → "1.234,50" (two places, dot thousands, comma decimals). */
export function brl(v: unknown): string {
  const c = centavos(v);
  if (!Number.isFinite(c)) return String(v ?? "");
  const a = Math.abs(c);
  const inteiro = String(Math.floor(a / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return `${c < 0 ? "-" : ""}${inteiro},${String(a % 100).padStart(2, "0")}`;
}

/** "2026-12-17 14:05:09" or ISO → "17/12/2026 14:05"; a date alone → "17/12/2026". */
export function dataBr(v: unknown): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}))?/.exec(String(v ?? "").trim());
  if (!m) return String(v ?? "");
  return `${m[3]}/${m[2]}/${m[1]}${m[4] ? ` ${m[4]}:${m[5]}` : ""}`;
}

/** Words wrapped to the width; a word longer than the width is cut in pieces. */
export function quebrar(texto: string, largura = COLUNAS_CUPOM): string[] {
  const saida: string[] = [];
  for (const paragrafo of String(texto).split("\n")) {
    let linha = "";
    for (let palavra of paragrafo.split(/\s+/).filter(Boolean)) {
      while (palavra.length > largura) {
        if (linha) saida.push(linha), (linha = "");
        saida.push(palavra.slice(0, largura));
        palavra = palavra.slice(largura);
      }
      if (!linha) linha = palavra;
      else if (linha.length + 1 + palavra.length <= largura) linha += ` ${palavra}`;
      else saida.push(linha), (linha = palavra);
    }
    saida.push(linha);
  }
  return saida;
}

export const centro = (texto: string, largura = COLUNAS_CUPOM): string[] =>
  quebrar(texto, largura).map((l) => " ".repeat(Math.max(0, Math.floor((largura - l.length) / 2))) + l);

/** Label at the left, value at the right; a label too long is cut to leave room. */
export function par(rotulo: string, valor: string, largura = COLUNAS_CUPOM): string {
  const v = valor.length > largura ? valor.slice(0, largura) : valor;
  const espaco = largura - v.length;
  const r = rotulo.length + 1 > espaco ? rotulo.slice(0, Math.max(0, espaco - 1)) : rotulo;
  return r + " ".repeat(Math.max(1, espaco - r.length)) + v;
}

export const separador = (c = "-", largura = COLUNAS_CUPOM) => c.repeat(largura);

export interface EmpresaDoCupom {
  nome: string;
  cnpj: string | null;
  endereco: string | null;
  telefone: string | null;
}

const cnpjFormatado = (c: string) => {
  const d = c.replace(/\D/g, "");
  return d.length === 14 ? `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}-${d.slice(12)}` : c;
};

export function cabecalhoDaLoja(e: EmpresaDoCupom): string[] {
  return [
    ...centro(e.nome.toUpperCase()),
    ...(e.cnpj ? centro(`CNPJ: ${cnpjFormatado(e.cnpj)}`) : []),
    ...(e.endereco ? centro(e.endereco) : []),
    ...(e.telefone ? centro(`Fone: ${e.telefone}`) : []),
  ];
}
