// The one door through which the selling screens ask for a supervisor's release.
// The release dialog installs itself here (`definirPedidorDeLiberacao`); until it
// does, a request is granted only when the operator's own level covers it, and any
// other request is refused — never granted by default.
import { bancoLocal, ehNaoSincronizado, type Executor } from '../../data';
import { Dec } from '../../domain/decimais';
import { aviso } from '../../shell/avisos';
import { logUi } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { t } from '../../i18n';

export type TipoLiberacao =
  | 'desconto'
  | 'vendaSemSaldo'
  | 'removerItem'
  | 'inutilizarVenda'
  | 'verCusto'
  | 'consultarProdutos'
  | 'abrirGaveta'
  | 'importarCondicionalReserva'
  | 'receberCrediario'
  | 'varios'
  | (string & {});

export interface PedidoDeLiberacao {
  tipo: TipoLiberacao;
  pedidos?: PedidoDeLiberacao[];
  [campo: string]: unknown;
}

export interface RegistroDeLiberacao {
  tipo: string;
  flag: string;
  requerenteId: number;
  autorizadorId: number;
  autorizador: string;
  meio: 'automatica' | 'ciencia' | 'senha' | 'cartao' | 'rede';
  em: string;
  detalhe: string;
  partes?: RegistroDeLiberacao[];
  pdv_uuid?: string;
  [campo: string]: unknown;
}

/** What the release dialog offers: the record granted, or nothing when refused or abandoned. */
export type PedidorDeLiberacao = (pedido: PedidoDeLiberacao) => Promise<RegistroDeLiberacao | null | undefined>;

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

const PADRAO_PERMITIDO = ['pdvCaixa.abrirCaixa', 'pdvCaixa.abrirGaveta', 'pdvCaixa.fecharCaixa', 'pdvConsulta.consultarProdutos'];
const ACAO: Record<string, string> = {
  sangria: 'post /finance/cashier/checkout/{p}/sangria',
  suprimento: 'post /finance/cashier/checkout/{p}/supply',
  baixarPendentes: 'post /finance/cashier/liquidate-sales',
};
const SEMPRE_PELO_NIVEL = new Set([
  'abrirCaixa',
  'abrirGaveta',
  'fecharCaixa',
  'sangria',
  'suprimento',
  'baixarPendentes',
  'receberCrediario',
  'imprimirPendencia',
  'importarCondicionalReserva',
  'consultarProdutos',
  'verCusto',
]);
const REGISTRA_QUEM_PODE = new Set(['vendaSemSaldo', 'crediarioBloqueado', 'limiteCredito']);

export interface Permissoes {
  raiz: boolean;
  campos: Record<string, boolean>;
  limiteDesconto: Array<{ tabela_id: number; autonomia: number }>;
  pdv: Set<string>;
  acoes: Set<string>;
}

const verdadeiro = (v: unknown) => v === true || v === 1 || v === '1' || (typeof v === 'string' && ['true', 't'].includes(v.trim().toLowerCase()));

/** Reads a level's permissions from the local copy; tables not synchronised give none. */
export async function lerPermissoes(nivelId: number | null | undefined, ex: Executor = bancoLocal): Promise<Permissoes> {
  const vazio: Permissoes = { raiz: false, campos: {}, limiteDesconto: [], pdv: new Set(), acoes: new Set() };
  if (nivelId === null || nivelId === undefined || !Number.isFinite(nivelId)) return vazio;
  try {
    const nivel = (await ex.select<Record<string, unknown>>('SELECT * FROM "nivel" WHERE "id" = $1', [nivelId]))[0] ?? {};
    const campos: Record<string, boolean> = {};
    for (const c of ['permitir_venda_sem_saldo', 'permitir_limite_excedido', 'permitir_venda_inadimplente', 'dispensar_juros', 'permitir_visualizar_lucro'])
      campos[c] = verdadeiro(nivel[c]);
    let dados: unknown = null;
    let dadosValidos = true;
    try {
      dados = typeof nivel.dados === 'string' ? JSON.parse(nivel.dados) : (nivel.dados ?? {});
    } catch {
      dadosValidos = false;
    }
    const obj = dados && typeof dados === 'object' && !Array.isArray(dados) ? (dados as Record<string, unknown>) : {};
    const limite = Array.isArray(obj.limiteDesconto)
      ? (obj.limiteDesconto as Array<Record<string, unknown>>)
          .map((e) => ({ tabela_id: Number(e?.tabela_id), autonomia: Number(e?.autonomia) }))
          .filter((e) => Number.isFinite(e.tabela_id) && Number.isFinite(e.autonomia))
      : [];
    const pdv = new Set<string>();
    if (dadosValidos) {
      for (const [grupo, v] of Object.entries(obj))
        if (grupo.startsWith('pdv') && v && typeof v === 'object' && !Array.isArray(v))
          for (const [k, x] of Object.entries(v as Record<string, unknown>)) if (x === true) pdv.add(`${grupo}.${k}`);
      for (const chave of PADRAO_PERMITIDO) {
        const [g, k] = chave.split('.');
        const grupo = obj[g];
        const menciona = grupo && typeof grupo === 'object' && k in (grupo as object);
        if (!menciona) pdv.add(chave);
      }
    }
    const acoes = new Set<string>();
    const itens = await ex.select<Record<string, unknown>>(
      `SELECT r."metodo", r."url", i."permissao" FROM "nivel_itens" i
       JOIN "recurso_acao" r ON r."cluster_recurso_acao_id" = i."cluster_recurso_acao_id" WHERE i."nivel_id" = $1`,
      [nivelId],
    );
    for (const i of itens) if (verdadeiro(i.permissao)) acoes.add(`${String(i.metodo ?? '').toLowerCase()} ${String(i.url ?? '')}`);
    return { raiz: nivelId === 1, campos, limiteDesconto: limite, pdv, acoes };
  } catch (e) {
    if (ehNaoSincronizado(e)) {
      void logUi.general('liberacaoHelper.permissoes', e);
      return vazio;
    }
    throw e;
  }
}

/** Whether a level covers a request. */
export function nivelCobre(p: Permissoes, pedido: PedidoDeLiberacao): boolean {
  if (p.raiz) return true;
  switch (pedido.tipo) {
    case 'varios':
      return (pedido.pedidos ?? []).every((x) => nivelCobre(p, x));
    case 'desconto': {
      const entrada = p.limiteDesconto.find((e) => e.tabela_id === Number(pedido.tabelaId));
      const autonomia = entrada ? entrada.autonomia : 0;
      return new Dec(String(pedido.percentual ?? '0')).lte(autonomia);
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
      if (ACAO[pedido.tipo]) return p.acoes.has(ACAO[pedido.tipo]);
      const chave = TIPOS[pedido.tipo]?.chave;
      return !!chave && p.pdv.has(chave);
    }
  }
}

/** The detail text stored with a record (kinds of the sale screen; others by their motive). */
export function detalheDe(pedido: PedidoDeLiberacao): string {
  const v = (k: string) => String(pedido[k] ?? '');
  switch (pedido.tipo) {
    case 'desconto':
      return `Desconto de ${v('percentual').replace('.', ',')}% — ${v('referente')}`;
    case 'vendaSemSaldo':
      return `Venda sem saldo — ${v('produto')} (saldo ${v('saldo')}, venda ${v('quantidade')})`;
    case 'removerItem':
      return `Remoção de item — ${v('item')}`;
    case 'inutilizarVenda':
      return 'Inutilização da venda';
    case 'verCusto':
      return 'Ver custo e lucro da operação';
    case 'consultarProdutos':
      return 'Consulta de produtos (F3)';
    case 'abrirGaveta':
      return 'Abertura da gaveta';
    case 'importarCondicionalReserva':
      return 'Importação de condicional/reserva';
    case 'receberCrediario':
      return 'Recebimento (baixa de crediário)';
    case 'varios':
      return (pedido.pedidos ?? []).map(detalheDe).join('; ');
    default:
      return String(pedido.descricao ?? pedido.tipo);
  }
}

/** Motive shown to whoever decides (dictionary `liberacaoVenda.motivos`). */
export function motivoDe(pedido: PedidoDeLiberacao): string {
  const v = Object.fromEntries(Object.entries(pedido).map(([k, x]) => [k, typeof x === 'object' ? '' : String(x ?? '')]));
  switch (pedido.tipo) {
    case 'desconto':
      return t('liberacaoVenda.motivos.desconto', { ...v, percentual: String(pedido.percentual ?? '').replace('.', ',') });
    case 'vendaSemSaldo':
    case 'removerItem':
    case 'inutilizarVenda':
    case 'verCusto':
    case 'consultarProdutos':
    case 'abrirGaveta':
    case 'importarCondicionalReserva':
    case 'receberCrediario':
      return t(`liberacaoVenda.motivos.${pedido.tipo}`, v);
    case 'varios':
      return t('liberacaoVenda.motivos.varios', { quantidade: String(pedido.pedidos?.length ?? 0) });
    default:
      return detalheDe(pedido);
  }
}

// The automatic decision: the operator's own level, unless the company requires a
// supervisor's password for this kind.
async function avaliar(pedido: PedidoDeLiberacao): Promise<RegistroDeLiberacao | null> {
  const op = sessaoOperador.obter();
  if (!op || pedido.tipo === 'regrasDoServidor' || pedido.tipo === 'rota') return null;
  const [perm, par] = await Promise.all([
    lerPermissoes(op.nivelId ?? null),
    bancoLocal.select<Record<string, unknown>>('SELECT "exigir_liberacao_senha" FROM "parametros_venda" ORDER BY "id" LIMIT 1').catch((e) => {
      if (ehNaoSincronizado(e)) return [];
      throw e;
    }),
  ]);
  if (verdadeiro(par[0]?.exigir_liberacao_senha) && !SEMPRE_PELO_NIVEL.has(pedido.tipo)) return null;
  if (!nivelCobre(perm, pedido)) return null;
  const base = (p: PedidoDeLiberacao): RegistroDeLiberacao => ({
    tipo: p.tipo,
    flag: TIPOS[p.tipo]?.flag ?? p.tipo,
    requerenteId: op.usuarioId,
    autorizadorId: op.usuarioId,
    autorizador: op.nome,
    meio: 'automatica',
    em: new Date().toISOString(),
    detalhe: detalheDe(p),
  });
  const comCiencia = (r: RegistroDeLiberacao): RegistroDeLiberacao =>
    REGISTRA_QUEM_PODE.has(r.tipo) ? { ...r, meio: 'ciencia', detalhe: `${r.detalhe} — liberado por ${r.autorizador}, com a permissão do nível` } : r;
  const r = base(pedido);
  if (pedido.tipo === 'varios') {
    const partes = (pedido.pedidos ?? []).map((x) => comCiencia(base(x)));
    return { ...r, partes };
  }
  return comCiencia(r);
}

let pedidor: PedidorDeLiberacao | null = null;

/** The release dialog installs (or with nothing removes) how a supervisor is asked. */
export function definirPedidorDeLiberacao(f: PedidorDeLiberacao | null | undefined): void {
  pedidor = f ?? null;
}

/**
 * Asks for a release. Resolves with the record granted, or null when refused. A
 * refusal is final: the caller ends its action.
 */
export async function pedirLiberacao(pedido: PedidoDeLiberacao): Promise<RegistroDeLiberacao | null> {
  if (pedidor) {
    try {
      return (await pedidor(pedido)) ?? null;
    } catch (e) {
      void logUi.general('liberacao/pedir', e);
      return null;
    }
  }
  let automatica: RegistroDeLiberacao | null = null;
  try {
    automatica = await avaliar(pedido);
  } catch (e) {
    void logUi.general('liberacao.avaliar', e);
  }
  if (automatica) return automatica;
  // Nobody can be asked on this terminal yet: the request is refused and said so.
  const motivo = motivoDe(pedido);
  void logUi.general('liberacao/recusada', `${detalheDe(pedido)} — sem liberação do supervisor disponível`);
  aviso.atencao(t('liberacaoVenda.naoLiberado', { motivo }), t('liberacaoVenda.titulo'));
  return null;
}

/** Records stored with a sale: parts of a combined grant, without the automatic ones, `tipo` as permission key. */
export function registrosParaGuardar(r: RegistroDeLiberacao): RegistroDeLiberacao[] {
  const partes = r.tipo === 'varios' && r.partes ? r.partes : [r];
  return partes
    .filter((p) => p.meio !== 'automatica')
    .map((p) => {
      const { partes: _p, ...resto } = p;
      return { ...resto, tipo: TIPOS[p.tipo]?.chave ?? p.tipo };
    });
}
