// What the crediário papers are built from. The readers (dados.ts) fill these from the
// local tables; the builders never read anything.
import type { ConfigMoeda } from '../../../domain/numeros';
import type { Parcela, Peca } from '../../../domain/papeisCrediario';

export type { Parcela, Peca };

/** The creditor: the company the paper is issued for. */
export type Loja = {
  nome: string;
  fantasia: string;
  /** Formatted. */
  cnpj: string;
  /** "street, number - city/UF". */
  endereco: string;
  /** Formatted. */
  telefone: string;
  /** The text after the address's last " - ". */
  cidade: string;
};

export type Devedor = {
  nome: string;
  codigo: string;
  /** Formatted CPF/CNPJ. */
  documento: string;
  /** Formatted. */
  telefone: string;
  endereco: string;
};

/** The booklet's and the notes' data: one sale and its instalments. */
export type PapeisDeVenda = {
  loja: Loja;
  devedor: Devedor;
  /** "{série} / {documento}", or the document alone. */
  numeroVenda: string;
  /** The sale's document number (empty when it has none). */
  documento: string;
  emissao: string | Date;
  parcelas: Parcela[];
  /** Late-fee sentence (the fine uncapped). */
  mora: string | null;
  moeda: ConfigMoeda;
  /** Logo as a PNG/JPEG data URL. */
  logo?: string | null;
  /** When the paper is printed (the notes' "Emitido em"). */
  agora?: Date;
};

export type Confissao = {
  tipo: 'venda' | 'condicional';
  /** The sale number, or the conditional's id. */
  numero: string;
  dataEmissao: string | Date;
  loja: Loja;
  devedor: Devedor;
  parcelas: Parcela[];
  pecas: Peca[];
  /** Σ instalments or Σ piece totals, added in cents. */
  valorTotal: string;
  /** Conditional: the day the pieces must be back. */
  dataLimite: string | null;
  /** Late-fee sentence with the fine capped. */
  mora: string | null;
  moeda: ConfigMoeda;
  logo?: string | null;
};

export const TITULO_CONFISSAO = {
  venda: 'Instrumento particular de confissão de dívida',
  condicional: 'Termo de responsabilidade e confissão de dívida',
} as const;
