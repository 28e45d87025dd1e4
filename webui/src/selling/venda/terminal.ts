// What the sale reads from the terminal record, the company and the register, kept in
// memory until `recarregarTerminal` (after a data download or a record change).
import { bancoLocal, comoBooleano, lerOuVazio, type Executor } from '../../data';
import type { ConfigAtacarejo } from '../../domain/precos';
import { MODELO_DAV, MODELO_NFCE, MODELO_ORCAMENTO } from '../../domain/venda';

/** Company fiscal country code of Paraguay (the ERP's country table). */
export const PAIS_PARAGUAI = 5860;

type Linha = Record<string, unknown>;

const num = (v: unknown): number | null => {
  if (v === null || v === undefined || String(v).trim() === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};
const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());

export interface SerieDoTerminal {
  id: number;
  modelo: number;
  abreviacao: string;
}

export interface ConfigDoTerminal {
  id: number;
  empresaId: number;
  layout: 'pdv' | 'balcao' | null;
  /** `modelo_pre_venda` other than "nenhum": no sale screen. */
  preVenda: boolean;
  tabelaPrecoId: number | null;
  armazenamentoId: number | null;
  canalVendaId: number | null;
  coiId: number | null;
  modeloDocumentoDefault: number | null;
  operaCaixa: boolean;
  solicitarCadastro: boolean;
  requisitarVendedor: boolean;
  requisitarCpfNota: boolean;
  trocaTabela: boolean;
  exibirSaldo: boolean;
  atacarejo: ConfigAtacarejo | null;
  paraguai: boolean;
  series: Partial<Record<number, SerieDoTerminal>>;
}

/** Reads the newest terminal record; null when there is none. */
export async function lerConfigDoTerminal(ex: Executor = bancoLocal): Promise<ConfigDoTerminal | null> {
  const pdv = (await lerOuVazio(() => ex.select<Linha>('SELECT * FROM "pdv" ORDER BY rowid DESC LIMIT 1'), []))[0];
  const id = num(pdv?.id);
  const empresaId = num(pdv?.empresa_id);
  if (!pdv || id === null || empresaId === null) return null;
  const empresa = (await lerOuVazio(() => ex.select<Linha>('SELECT * FROM "empresa" WHERE "id" = $1', [empresaId]), []))[0];
  const series = await lerOuVazio(
    () =>
      ex.select<Linha>(
        `SELECT s."id", s."modelo_documento_id", m."abreviacao" FROM "serie_fiscal" s
         LEFT JOIN "modelo_documento" m ON m."id" = s."modelo_documento_id"
         WHERE s."pdv_id" = $1 AND s."ativo" = 1 ORDER BY s."id"`,
        [id],
      ),
    [],
  );
  const porModelo: ConfigDoTerminal['series'] = {};
  for (const s of series) {
    const modelo = num(s.modelo_documento_id);
    // the first series of each model, except NFC-e: the newest one (rows come by id)
    if (modelo === null || (porModelo[modelo] && modelo !== MODELO_NFCE)) continue;
    const padrao = modelo === MODELO_DAV ? 'DAV' : modelo === MODELO_ORCAMENTO ? 'ORC' : modelo === MODELO_NFCE ? 'NFC-e' : '';
    porModelo[modelo] = { id: Number(s.id), modelo, abreviacao: txt(s.abreviacao) || padrao };
  }
  const layout = txt(pdv.layout);
  const preVenda = txt(pdv.modelo_pre_venda);
  const acima = num(pdv.acima_de);
  return {
    id,
    empresaId,
    layout: layout === 'pdv' || layout === 'balcao' ? layout : null,
    preVenda: preVenda !== '' && preVenda !== 'nenhum',
    tabelaPrecoId: num(pdv.tabela_preco_id),
    armazenamentoId: num(pdv.produtos_armazenamento_id),
    canalVendaId: num(pdv.canal_venda_id),
    coiId: num(pdv.coid_saida_id),
    modeloDocumentoDefault: num(pdv.modelo_documento_default),
    operaCaixa: comoBooleano(pdv.active_checkout),
    solicitarCadastro: comoBooleano(pdv.solicitar_cadastro),
    requisitarVendedor: comoBooleano(pdv.requisitar_vendedor),
    requisitarCpfNota: comoBooleano(pdv.requisitar_cpf_nota),
    trocaTabela: comoBooleano(pdv.update_table_sell),
    exibirSaldo: comoBooleano(pdv.exibir_saldo),
    atacarejo:
      comoBooleano(pdv.atacado, true) && acima !== null && acima > 0
        ? { acima_de: String(acima), tabela_acima_de: num(pdv.tabela_acima_de), tipo_acima_de: txt(pdv.tipo_acima_de) || null }
        : null,
    paraguai: num(empresa?.pais) === PAIS_PARAGUAI,
    series: porModelo,
  };
}

/** What the NFC-e marking needs of the terminal. */
export const terminalFiscal = (t: Pick<ConfigDoTerminal, 'modeloDocumentoDefault' | 'paraguai' | 'series'>) => ({
  modeloDocumentoDefault: t.modeloDocumentoDefault,
  paraguai: t.paraguai,
  serieNfceId: t.series[MODELO_NFCE]?.id ?? null,
});

let cache: Promise<ConfigDoTerminal | null> | null = null;

export function configDoTerminal(): Promise<ConfigDoTerminal | null> {
  if (!cache) {
    const p = lerConfigDoTerminal();
    cache = p;
    p.catch(() => {
      if (cache === p) cache = null;
    });
  }
  return cache;
}

export function recarregarTerminal(): void {
  cache = null;
}

/** Sale screen of the terminal, or nothing (pre-sale model or unknown layout). */
export async function layoutDaVenda(): Promise<'pdv' | 'balcao' | null> {
  recarregarTerminal();
  const c = await configDoTerminal();
  if (!c || c.preVenda) return null;
  return c.layout;
}

// --- register ---------------------------------------------------------------------------

export interface SituacaoDoCaixa {
  estado: 'nao-opera' | 'aberto' | 'fechado';
  aberto: { hibridoId: number; pdvUuid: string | null; id: number | null; operadorId: number | null; operadorNome: string } | null;
  /** The open register's operator when it is not the logged-in user. */
  deOutroUsuario: string | null;
}

/** The register of this terminal: the open row with the highest local key counts. */
export async function situacaoDoCaixa(terminal: ConfigDoTerminal | null, usuarioId: number | null, ex: Executor = bancoLocal): Promise<SituacaoDoCaixa> {
  if (!terminal || !terminal.operaCaixa) return { estado: 'nao-opera', aberto: null, deOutroUsuario: null };
  const r = await lerOuVazio(
    () =>
      ex.select<Linha>(
        `SELECT c."hibrido_id", c."pdv_uuid", c."id", c."operador_id", u."apelido", u."nome_completo", u."usuario"
         FROM "financeiro_caixa" c LEFT JOIN "usuarios" u ON u."id" = c."operador_id"
         WHERE c."pdv_id" = $1 AND trim(c."status") = 'A' ORDER BY c."hibrido_id" DESC LIMIT 1`,
        [terminal.id],
      ),
    [],
  );
  const l = r[0];
  if (!l) return { estado: 'fechado', aberto: null, deOutroUsuario: null };
  const operadorId = num(l.operador_id);
  const nome = txt(l.apelido) || txt(l.nome_completo) || txt(l.usuario) || (operadorId !== null ? `#${operadorId}` : '');
  return {
    estado: 'aberto',
    aberto: { hibridoId: Number(l.hibrido_id), pdvUuid: txt(l.pdv_uuid) || null, id: num(l.id), operadorId, operadorNome: nome },
    deOutroUsuario: operadorId !== null && usuarioId !== null && operadorId !== usuarioId ? nome : null,
  };
}
