// A level's permissions and the sale parameters, read from the local copy of the ERP's
// tables, and the rule that says whether a level covers a release request.
import { bancoLocal, ehNaoSincronizado, type Executor } from '../../data';
import { Dec } from '../../domain/decimais';
import { logUi } from '../../shell/log';
import type { PedidoDeLiberacao } from './tipos';

// Permission key (also the stored `tipo`) and flag of each kind.
export const TIPOS: Record<string, { chave?: string; flag: string }> = {
  desconto: { chave: 'pdvItem.aplicarDesconto', flag: 'desconto' },
  vendaSemSaldo: { flag: 'produto_sem_saldo' },
  limiteCredito: { flag: 'limite_credito' },
  crediarioBloqueado: { flag: 'crediario_bloqueado' },
  removerItem: { chave: 'pdvItem.removerItem', flag: 'item_removido' },
  inutilizarVenda: { chave: 'pdvVenda.inutilizarVenda', flag: 'venda_inutilizada' },
  abrirCaixa: { chave: 'pdvCaixa.abrirCaixa', flag: 'abrir_caixa' },
  abrirGaveta: { chave: 'pdvCaixa.abrirGaveta', flag: 'abrir_gaveta' },
  fecharCaixa: { chave: 'pdvCaixa.fecharCaixa', flag: 'fechar_caixa' },
  consultarProdutos: { chave: 'pdvConsulta.consultarProdutos', flag: 'consultar_produtos' },
  importarCondicionalReserva: { chave: 'pdvVenda.importarCondicionalReserva', flag: 'importar_condicional_reserva' },
  receberCrediario: { chave: 'pdvCrediarioCliente.receberCrediario', flag: 'receber_crediario' },
  imprimirPendencia: { chave: 'pdvCrediarioCliente.imprimirPendencia', flag: 'imprimir_pendencia' },
  descontoRecebimento: { chave: 'pdvCrediarioCliente.descontoRecebimento', flag: 'desconto_recebimento' },
  dispensarJuros: { flag: 'dispensa_juros' },
  verCusto: { flag: 'ver_custo' },
  sangria: { flag: 'sangria' },
  suprimento: { flag: 'suprimento' },
  baixarPendentes: { flag: 'baixar_pendentes' },
  regrasDoServidor: { flag: 'regra_servidor' },
  rota: { flag: 'rota' },
  varios: { flag: 'varios' },
};

export const chaveDoTipo = (tipo: string): string | undefined => TIPOS[tipo]?.chave;
export const flagDoTipo = (tipo: string): string => TIPOS[tipo]?.flag ?? tipo;

// Absent from `dados` means allowed; an explicit false forbids.
const PADRAO_PERMITIDO = ['pdvCaixa.abrirCaixa', 'pdvCaixa.abrirGaveta', 'pdvCaixa.fecharCaixa', 'pdvConsulta.consultarProdutos'];
export const ACAO_DO_TIPO: Record<string, string> = {
  sangria: 'post /finance/cashier/checkout/{p}/sangria',
  suprimento: 'post /finance/cashier/checkout/{p}/supply',
  baixarPendentes: 'post /finance/cashier/liquidate-sales',
};
const CAMPOS = ['permitir_venda_sem_saldo', 'permitir_limite_excedido', 'permitir_venda_inadimplente', 'dispensar_juros', 'permitir_visualizar_lucro'] as const;

export interface Permissoes {
  raiz: boolean;
  campos: Record<string, boolean>;
  limiteDesconto: Array<{ tabela_id: number; autonomia: number }>;
  pdv: Set<string>;
  acoes: Set<string>;
}

export interface ParametrosDeVenda {
  exigirSenha: boolean;
  vendaSemEstoque: boolean;
}

export const verdadeiro = (v: unknown): boolean =>
  v === true || v === 1 || v === '1' || (typeof v === 'string' && ['true', 't'].includes(v.trim().toLowerCase()));

export const semPermissoes = (): Permissoes => ({ raiz: false, campos: {}, limiteDesconto: [], pdv: new Set(), acoes: new Set() });

/** The discount autonomies of a level's `dados`; anything unreadable gives none. */
export function limiteDesconto(dados: unknown): Permissoes['limiteDesconto'] {
  let obj: unknown = dados;
  if (typeof dados === 'string') {
    try {
      obj = JSON.parse(dados);
    } catch {
      return [];
    }
  }
  const lista = obj && typeof obj === 'object' ? (obj as Record<string, unknown>).limiteDesconto : undefined;
  if (!Array.isArray(lista)) return [];
  return lista
    .map((e) => {
      const x = (e && typeof e === 'object' ? e : {}) as Record<string, unknown>;
      const num = (v: unknown) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
      return { tabela_id: num(x.tabela_id), autonomia: num(x.autonomia) };
    })
    .filter((e) => Number.isFinite(e.tabela_id) && Number.isFinite(e.autonomia));
}

/** The terminal permission keys of a level's `dados`; text that is not JSON gives none at all. */
export function permissoesDoPdv(dados: unknown): Set<string> {
  let obj: unknown = dados ?? {};
  if (typeof dados === 'string') {
    try {
      obj = JSON.parse(dados);
    } catch {
      return new Set();
    }
  }
  const raiz = obj && typeof obj === 'object' && !Array.isArray(obj) ? (obj as Record<string, unknown>) : {};
  const pdv = new Set<string>();
  for (const [grupo, v] of Object.entries(raiz))
    if (grupo.startsWith('pdv') && v && typeof v === 'object' && !Array.isArray(v))
      for (const [k, x] of Object.entries(v as Record<string, unknown>)) if (x === true) pdv.add(`${grupo}.${k}`);
  for (const chave of PADRAO_PERMITIDO) {
    const [g, k] = chave.split('.');
    const grupo = raiz[g];
    const menciona = !!grupo && typeof grupo === 'object' && Object.prototype.hasOwnProperty.call(grupo, k);
    if (!menciona) pdv.add(chave);
  }
  return pdv;
}

/** Reads a level's permissions from the local copy; tables not synchronised give none. */
export async function lerPermissoes(nivelId: number | null | undefined, ex: Executor = bancoLocal): Promise<Permissoes> {
  if (nivelId === null || nivelId === undefined || !Number.isFinite(nivelId)) return semPermissoes();
  try {
    const nivel = (await ex.select<Record<string, unknown>>('SELECT * FROM "nivel" WHERE "id" = $1', [nivelId]))[0] ?? {};
    const campos: Record<string, boolean> = {};
    for (const c of CAMPOS) campos[c] = verdadeiro(nivel[c]);
    const acoes = new Set<string>();
    const itens = await ex.select<Record<string, unknown>>(
      `SELECT r."metodo", r."url", i."permissao" FROM "nivel_itens" i
       JOIN "recurso_acao" r ON r."cluster_recurso_acao_id" = i."cluster_recurso_acao_id" WHERE i."nivel_id" = $1`,
      [nivelId],
    );
    const conhecidas = new Set(Object.values(ACAO_DO_TIPO));
    for (const i of itens) {
      const acao = `${String(i.metodo ?? '').trim().toLowerCase()} ${String(i.url ?? '').trim()}`;
      if (verdadeiro(i.permissao) && conhecidas.has(acao)) acoes.add(acao);
    }
    return { raiz: nivelId === 1, campos, limiteDesconto: limiteDesconto(nivel.dados), pdv: permissoesDoPdv(nivel.dados), acoes };
  } catch (e) {
    if (ehNaoSincronizado(e)) {
      void logUi.general('liberacaoHelper.permissoes', e);
      return semPermissoes();
    }
    throw e;
  }
}

/** `exigir_liberacao_senha` and `venda_sem_estoque` of the first sale-parameter row. */
export async function lerParametros(ex: Executor = bancoLocal): Promise<ParametrosDeVenda> {
  try {
    const [l] = await ex.select<Record<string, unknown>>('SELECT * FROM "parametros_venda" ORDER BY "id" LIMIT 1');
    const lido = (v: unknown, padrao: boolean) => (v === null || v === undefined || v === '' ? padrao : verdadeiro(v));
    return { exigirSenha: lido(l?.exigir_liberacao_senha, false), vendaSemEstoque: lido(l?.venda_sem_estoque, true) };
  } catch (e) {
    if (ehNaoSincronizado(e)) return { exigirSenha: false, vendaSemEstoque: true };
    throw e;
  }
}

/** A level's autonomy on a table: null when unlimited (root), 0 when the table has no entry. */
export function autonomiaNaTabela(p: Permissoes, tabelaId: unknown): number | null {
  if (p.raiz) return null;
  return p.limiteDesconto.find((e) => e.tabela_id === Number(tabelaId))?.autonomia ?? 0;
}

/** Whether a level covers a request. */
export function nivelCobre(p: Permissoes, pedido: PedidoDeLiberacao): boolean {
  if (p.raiz) return true;
  switch (pedido.tipo) {
    case 'varios':
      return (pedido.pedidos ?? []).every((x) => nivelCobre(p, x));
    case 'desconto': {
      const autonomia = autonomiaNaTabela(p, pedido.tabelaId);
      if (autonomia === null) return true;
      try {
        return new Dec(String(pedido.percentual ?? '0')).lte(autonomia);
      } catch {
        return false;
      }
    }
    case 'vendaSemSaldo':
      return !!p.campos.permitir_venda_sem_saldo;
    case 'limiteCredito':
      return !!p.campos.permitir_limite_excedido;
    case 'dispensarJuros':
      return !!p.campos.dispensar_juros;
    case 'verCusto':
      return !!p.campos.permitir_visualizar_lucro;
    case 'crediarioBloqueado':
      return !!pedido.porVencido && !!p.campos.permitir_venda_inadimplente;
    case 'regrasDoServidor':
    case 'rota':
      return false;
    default: {
      const acao = ACAO_DO_TIPO[pedido.tipo];
      if (acao) return p.acoes.has(acao);
      const chave = chaveDoTipo(pedido.tipo);
      return !!chave && p.pdv.has(chave);
    }
  }
}
