// Search parameters of the routes, checked when the route is entered: anything invalid
// is dropped silently.

const inteiroPositivo = (v: unknown): number | undefined => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\s*\d+\s*$/.test(v) ? Number(v) : NaN;
  return Number.isInteger(n) && n > 0 ? n : undefined;
};

const numeroPositivoComoTexto = (v: unknown): string | undefined => {
  if (typeof v !== 'number' && typeof v !== 'string') return undefined;
  const texto = String(v).trim();
  if (!texto) return undefined;
  const n = Number(texto);
  return Number.isFinite(n) && n > 0 ? texto : undefined;
};

export type BuscaNotificacoes = { id?: number };
export function validarBuscaNotificacoes(s: Record<string, unknown>): BuscaNotificacoes {
  const id = inteiroPositivo(s.id);
  return id === undefined ? {} : { id };
}

export type BuscaConsultarPreco = { produto?: number; grade?: number; moeda?: number; cambio?: string; venda?: number; item?: number };
export function validarBuscaConsultarPreco(s: Record<string, unknown>): BuscaConsultarPreco {
  const produto = inteiroPositivo(s.produto);
  if (produto === undefined) return {};
  const out: BuscaConsultarPreco = { produto };
  const grade = inteiroPositivo(s.grade);
  if (grade !== undefined) out.grade = grade;
  const moeda = inteiroPositivo(s.moeda);
  const cambio = numeroPositivoComoTexto(s.cambio);
  if (moeda !== undefined && cambio !== undefined) Object.assign(out, { moeda, cambio });
  const venda = inteiroPositivo(s.venda);
  const item = inteiroPositivo(s.item);
  if (venda !== undefined && item !== undefined) Object.assign(out, { venda, item });
  return out;
}

export type BuscaPessoa = { historico?: true };
export function validarBuscaPessoa(s: Record<string, unknown>): BuscaPessoa {
  const h = s.historico;
  return h === true || h === 1 || h === '1' || h === 'true' ? { historico: true } : {};
}
