// Small text formats shared by the receipts (thermal and A4).
import { formatarCpfCnpj } from '../../domain/documentos';

export { formatarCpfCnpj };

const digitos = (t: string | null | undefined) => (t ?? '').replace(/\D/g, '');

/** (11) 98765-4321, (11) 3456-7890; other texts as they are. */
export function formatarFone(texto: string | null | undefined): string {
  let d = digitos(texto);
  if (d.length === 12 || d.length === 13) d = d.startsWith('55') ? d.slice(2) : d;
  if (d.length === 11) return `(${d.slice(0, 2)}) ${d.slice(2, 7)}-${d.slice(7)}`;
  if (d.length === 10) return `(${d.slice(0, 2)}) ${d.slice(2, 6)}-${d.slice(6)}`;
  return (texto ?? '').trim();
}

const dois = (n: number) => String(n).padStart(2, '0');

function comoData(valor: string | Date | null | undefined): Date | undefined {
  if (valor === null || valor === undefined || valor === '') return undefined;
  if (valor instanceof Date) return Number.isNaN(valor.getTime()) ? undefined : valor;
  // A bare date is a calendar day, not midnight UTC.
  const dia = /^(\d{4})-(\d{2})-(\d{2})$/.exec(valor.trim());
  if (dia) return new Date(Number(dia[1]), Number(dia[2]) - 1, Number(dia[3]), 12);
  const d = new Date(valor.trim().replace(' ', 'T'));
  return Number.isNaN(d.getTime()) ? undefined : d;
}

/** dd/mm/aaaa, or the text unchanged when it is not a date. */
export function dataBr(valor: string | Date | null | undefined): string {
  const d = comoData(valor);
  if (!d) return typeof valor === 'string' ? valor : '';
  return `${dois(d.getDate())}/${dois(d.getMonth() + 1)}/${d.getFullYear()}`;
}

/** dd/mm/aaaa hh:mm. */
export function dataHoraBr(valor: string | Date | null | undefined): string {
  const d = comoData(valor);
  if (!d) return typeof valor === 'string' ? valor : '';
  return `${dataBr(d)} ${dois(d.getHours())}:${dois(d.getMinutes())}`;
}

/** Series id padded to 3 and document number padded to 5: the sale's barcode. */
export function codigoDaVenda(serieId: number | string, documento: number | string): string {
  return `${String(serieId).padStart(3, '0')}${String(documento).padStart(5, '0')}`;
}
