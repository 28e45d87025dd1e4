// Loading of the list: every load takes a new sequence number and answers that arrive
// after a newer load started are dropped; with a page size, pages follow while the
// last answer was full.

export interface EstadoCarga<T> {
  linhas: T[];
  carregando: boolean;
  pagina: number;
  temMais: boolean;
}

export interface OpcoesCarregador<T> {
  listar: (body: Record<string, unknown>) => Promise<T[]>;
  porPagina?: number;
  corpo: () => Record<string, unknown>;
  transformar?: (linhas: T[]) => T[];
  aoMudar: (e: EstadoCarga<T>) => void;
  aoErro: (e: unknown) => void;
}

/** Rows left below the last shown one that start the next page. */
export const MARGEM_PROXIMA_PAGINA = 100;

/** Whether scrolling to `ultimaVisivel` (0-based) should ask for the next page. */
export function pedirProximaPagina(ultimaVisivel: number, total: number, e: Pick<EstadoCarga<unknown>, 'temMais' | 'carregando'>): boolean {
  return e.temMais && !e.carregando && ultimaVisivel >= total - MARGEM_PROXIMA_PAGINA;
}

export function criarCarregador<T>(op: OpcoesCarregador<T>) {
  let sequencia = 0;
  let estado: EstadoCarga<T> = { linhas: [], carregando: false, pagina: 0, temMais: false };
  const porPagina = op.porPagina && op.porPagina > 0 ? op.porPagina : undefined;

  const publicar = (novo: Partial<EstadoCarga<T>>) => {
    estado = { ...estado, ...novo };
    op.aoMudar(estado);
  };

  const pedir = async (pagina: number, minha: number): Promise<T[] | null> => {
    const body = { ...op.corpo() };
    if (porPagina) {
      body.pagina = pagina;
      body.limite = porPagina;
    }
    try {
      const resposta = await op.listar(body);
      if (minha !== sequencia) return null;
      const linhas = Array.isArray(resposta) ? resposta : [];
      return linhas;
    } catch (e) {
      if (minha !== sequencia) return null;
      op.aoErro(e);
      publicar({ carregando: false });
      return null;
    }
  };

  return {
    get estado() {
      return estado;
    },

    /** A new load from the first page; replaces the rows. */
    async carregar(): Promise<void> {
      const minha = ++sequencia;
      publicar({ carregando: true });
      const linhas = await pedir(0, minha);
      if (linhas === null) return;
      publicar({
        linhas: op.transformar ? op.transformar(linhas) : linhas,
        carregando: false,
        pagina: 0,
        temMais: !!porPagina && linhas.length >= porPagina,
      });
    },

    /** The next page, appended; ignored while loading or when no more pages exist. */
    async proximaPagina(): Promise<void> {
      if (!porPagina || !estado.temMais || estado.carregando) return;
      const minha = sequencia;
      const pagina = estado.pagina + 1;
      publicar({ carregando: true });
      const linhas = await pedir(pagina, minha);
      if (linhas === null) return;
      publicar({
        linhas: [...estado.linhas, ...(op.transformar ? op.transformar(linhas) : linhas)],
        carregando: false,
        pagina,
        temMais: linhas.length >= porPagina,
      });
    },

    /** Rows given by the screen (no request). */
    definirLinhas(linhas: T[]): void {
      sequencia++;
      publicar({ linhas, carregando: false, pagina: 0, temMais: false });
    },

    /** Drops whatever is in flight (the screen closes). */
    descartar(): void {
      sequencia++;
    },
  };
}

export type Carregador<T> = ReturnType<typeof criarCarregador<T>>;
