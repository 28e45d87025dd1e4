// The description a screen gives the shared list screen: columns, filters, data
// source and actions.
import type { ReactNode } from 'react';
import type { Periodo, PresetPeriodo } from '../campos/datas';

export type Linha = Record<string, unknown>;

/** Number kinds formatted by the company's money settings (percent: 0–2 places + "%"). */
export type TipoNumeroColuna = 'currency' | 'unitario' | 'quantidade' | 'percentual';

export interface ColunaLista<T extends Linha = Linha> {
  /** Row field shown (also the column id unless `colId` is given). */
  field?: string;
  colId?: string;
  headerName: string;
  /** Name in the column dialog (default: the header). */
  configLabel?: string;
  /** Shown unless the operator's preferences say otherwise (default true). */
  defaultVisible?: boolean;
  /** Rendered as a mark: true, "true", 1 and "1" are yes, anything else no. */
  boolean?: boolean;
  tipo?: TipoNumeroColuna;
  width?: number;
  minWidth?: number;
  align?: 'left' | 'right' | 'center';
  valueGetter?: (linha: T) => unknown;
  /** Display text of the value (also used by the CSV export). */
  valueFormatter?: (valor: unknown, linha: T) => string;
  /** Custom cell (the export still uses the formatted value). */
  cellRenderer?: (linha: T) => ReactNode;
}

export interface OpcaoFiltro {
  label: string;
  value: string;
}

export interface FiltroLista {
  key: string;
  label: string;
  type: 'text' | 'select' | 'multiselect' | 'custom';
  /** Inline; otherwise in the "Filtros avançados" panel. */
  primary?: boolean;
  options?: OpcaoFiltro[];
  defaultValue?: string;
  placeholder?: string;
  width?: number;
  /** For "custom": draws the control from the current text and a setter. */
  render?: (valor: string, definir: (v: string) => void, desabilitado: boolean) => ReactNode;
}

export interface EntradaAuditoria {
  id: number | string;
  acao: string;
  n_usuario?: string | null;
  usuario?: string | number | null;
  motivo?: string | null;
  data_request?: string | null;
  itens?: Array<{ campo: string; de: unknown; para: unknown }> | null;
  obs?: string | null;
}

export interface FonteDeDados<T extends Linha = Linha> {
  listar: (body: Record<string, unknown>) => Promise<T[]>;
  /** Page size for paged loading (adds `pagina` and `limite` to the body). */
  porPagina?: number;
  /** Inactivates (or, with `reativar`, reactivates) a record with the operator's reason. */
  inativar?: (id: number | string, motivo: string, reativar: boolean) => Promise<unknown>;
  auditoria?: (id: number | string) => Promise<EntradaAuditoria[]>;
}

export type ValoresFiltro = Record<string, string>;

export interface AcoesLista<T extends Linha = Linha> {
  novo?: () => void;
  visualizar?: (linha: T) => void;
  editar?: (linha: T) => void;
  /** Whether a row may be edited (default: any). */
  podeEditar?: (linha: T) => boolean;
  /** Offer "Inativar"/"Reativar" (needs `dados.inativar`); a function replaces the dialog. */
  inativar?: boolean | ((linha: T, reativar: boolean) => void);
  auditoria?: boolean | ((linha: T) => void);
  excel?: boolean;
  pdf?: (linhas: T[]) => void;
  configuracao?: boolean;
  /** Replaces double click and Enter on a row (default: the editor). */
  abrir?: (linha: T) => void;
  /** An outside training page instead of the video dialog. */
  paginaTutorial?: string;
}

export interface DescricaoLista<T extends Linha = Linha> {
  /** Dictionary group of the screen; its title is `<titleKey>.title`. */
  titleKey: string;
  allColumns: ColunaLista<T>[];
  filters?: FiltroLista[];
  dados: FonteDeDados<T>;
  gridName?: string;
  buildBody?: (filtros: ValoresFiltro, criacao: Periodo, atualizacao: Periodo) => Record<string, unknown>;
  initialFilterValues?: ValoresFiltro;
  /** Date filters: on by default; the update one can be hidden. */
  filtrosData?: { ativo?: boolean; atualizacao?: boolean; presetCriacao?: PresetPeriodo };
  descriptionField?: string;
  videoCode?: string;
  acoes?: AcoesLista<T>;
  /** Inactive records cannot come back (changes the confirmation text). */
  inativoSemVolta?: boolean;
  avisoInativar?: ReactNode;
  validarMotivo?: (motivo: string) => string | null;
  transformarLinhas?: (linhas: T[]) => T[];
  linhasIniciais?: T[];
  naoCarregarInicial?: boolean;
  /** Filter focused 100 ms after display. */
  focoInicial?: string;
  aoLimparFiltros?: () => void;
  selecaoMultipla?: boolean;
  aoSelecionar?: (linhas: T[]) => void;
  idDaLinha?: (linha: T, indice: number) => string;
  /** Extra content above the grid (screen-specific controls). */
  extra?: ReactNode;
}

export const VALORES_INICIAIS_PADRAO: ValoresFiltro = { ativo: 'true', length: '75' };

/** The column id: `colId`, else `field`. */
export function idDaColuna(c: Pick<ColunaLista, 'colId' | 'field' | 'headerName'>): string {
  return c.colId ?? c.field ?? c.headerName;
}
