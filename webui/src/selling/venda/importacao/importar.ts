// "Importar Condicional/Reserva" (Ctrl+I): the release, the customer, the pieces and
// their quantities, where they go (the customer's open sale or new ones, and with which
// seller), then the pieces through the sale's line queue.
import { t } from '../../../i18n';
import { CLIENTE_CONSUMIDOR } from '../../../domain/venda';
import { aviso } from '../../../shell/avisos';
import { logUi } from '../../../shell/log';
import { liberacaoService, pedirLiberacao } from '../../liberacao/entrada';
import { textoDoErro } from '../dialogos';
import { lojaVendas, vendasAbertas } from '../estado';
import type { VendaAberta } from '../servico';
import { layoutDaVenda } from '../terminal';
import { dialogosDaImportacao as d } from './DialogosImportacao';
import { agruparPorCliente, agruparPorVendedor, pecasParaImportar, vendasNovas, vendedoresDiferentes, type ClienteComCondicional, type GrupoDeVendedor } from './regras';
import { entradaNaVenda, importacaoService, type ResultadoDaEntrada } from './servico';

const cancelada = (): void => void aviso.info(t('condicionalImportar.cancelada'));

/** The customer's open tab (the active one first). */
function abaDoCliente(clienteId: number): VendaAberta | null {
  const s = lojaVendas.obter();
  const abas = s.abas.filter((v) => v.cabecalho.cliente_id === clienteId);
  return abas.find((v) => v.numero === s.ativa) ?? abas[0] ?? null;
}

async function escolherCliente(grupos: ClienteComCondicional[]): Promise<ClienteComCondicional | null | 'cancelada'> {
  const ativa = vendasAbertas.ativa();
  const doCliente = ativa && ativa.cabecalho.cliente_id !== CLIENTE_CONSUMIDOR ? grupos.find((g) => g.cliente_id === ativa.cabecalho.cliente_id) : undefined;
  if (doCliente) {
    const r = await d.perguntar(t('condicionalImportar.titulo'), [
      { rotulo: t('condicionalImportar.desteCliente'), valor: 'deste' as const },
      { rotulo: t('condicionalImportar.outroCliente'), valor: 'outro' as const },
    ], t('condicionalImportar.doCliente', { nome: doCliente.nome }));
    if (r === null) return 'cancelada';
    if (r === 'deste') return doCliente;
  }
  const c = await d.escolherCliente(grupos);
  return c ?? 'cancelada';
}

/** Per seller of the pieces, whether the open sale keeps its seller (asked when they differ). */
async function vendedoresNaAberta(venda: VendaAberta, grupos: GrupoDeVendedor[]): Promise<Map<number | null, boolean> | null> {
  const manter = new Map<number | null, boolean>();
  const vendedor = venda.cabecalho.vendedor_id && venda.cabecalho.vendedor_id > 0 ? venda.cabecalho.vendedor_id : null;
  // A sale without seller takes the conditional's: nothing to ask.
  if (vendedor === null) return manter;
  const diferentes = vendedoresDiferentes(grupos, vendedor);
  if (diferentes.length === 0) return manter;
  const nome = venda.vendedorNome ?? String(vendedor);
  if (venda.itens.some((l) => !!l.condicional_item_id)) {
    aviso.info(t('condicionalImportar.vendedorTravado', { nome }));
    for (const g of diferentes) manter.set(g.vendedor_id, true);
    return manter;
  }
  for (const g of diferentes) {
    const r = await d.perguntar(
      t('condicionalImportar.vendedorDiferente'),
      [
        { rotulo: t('condicionalImportar.manterVendedor', { nome }), valor: true },
        { rotulo: g.n_vendedor || String(g.vendedor_id), valor: false, antes: t('condicionalImportar.trocarVendedor') },
      ],
      t('condicionalImportar.vendedorDaCondicional', { nome: g.n_vendedor || String(g.vendedor_id), count: g.pecas.length }),
    );
    if (r === null) return null;
    manter.set(g.vendedor_id, r);
  }
  return manter;
}

/** With pieces of several sellers: one sale per seller, or one sale with a chosen seller. */
async function planoDeNovas(grupos: GrupoDeVendedor[]) {
  const direto = vendasNovas(grupos, null);
  if (direto) return direto;
  const comVendedor = grupos.filter((g) => g.vendedor_id !== null);
  const r = await d.perguntar<'porVendedor' | { vendedorId: number }>(
    t('condicionalImportar.vendedoresDiferentes'),
    [
      { rotulo: t('condicionalImportar.umaPorVendedor'), valor: 'porVendedor' },
      ...comVendedor.map((g, i) => ({
        rotulo: g.n_vendedor || String(g.vendedor_id),
        valor: { vendedorId: g.vendedor_id! },
        antes: i === 0 ? t('condicionalImportar.umaSoCom') : undefined,
      })),
    ],
    comVendedor.map((g) => `${g.n_vendedor || g.vendedor_id}: ${t('condicionalImportar.pecas', { count: g.pecas.length, quantidade: g.pecas.length })}`).join('\n'),
  );
  return r === null ? null : vendasNovas(grupos, r);
}

function relatar(r: ResultadoDaEntrada): void {
  if (!r.erro) {
    aviso.sucesso(t('condicionalImportar.importada'));
    return;
  }
  void logUi.general('venda/importarCondicional', r.erro);
  const motivo = textoDoErro(r.erro, t, t('condicionalImportar.falhou'));
  if (r.entraram > 0) aviso.erro(t('condicionalImportar.parcial'), motivo);
  else aviso.erro(motivo);
}

export interface OpcoesDaImportacao {
  /** The customer already known (the conditional's editor): no customer question. */
  clienteId?: number;
  /** Pieces already marked, by item id, with their quantities (the rest start at 0). */
  marcadas?: Record<number, string>;
}

export async function importarCondicional(op: OpcoesDaImportacao = {}): Promise<void> {
  const liberacao = await pedirLiberacao({ tipo: 'importarCondicionalReserva' });
  if (!liberacao) return;
  void liberacaoService.registrarForaDaVenda([liberacao]);

  const empresa = await importacaoService.empresaDoTerminal();
  if (empresa === null) {
    aviso.erro(t('condicionalImportar.semEmpresa'));
    return;
  }
  let abertas;
  try {
    abertas = await importacaoService.abertas(empresa);
  } catch (e) {
    void logUi.general('venda/importarCondicional', e);
    aviso.erro(textoDoErro(e, t, t('condicionalImportar.falhouLista')));
    return;
  }
  const grupos = agruparPorCliente(abertas, new Date());
  if (grupos.length === 0) {
    aviso.info(t('condicionalImportar.nenhumaAberta'));
    return;
  }
  const conhecido = op.clienteId !== undefined ? grupos.find((g) => g.cliente_id === op.clienteId) : undefined;
  const cliente = conhecido ?? (await escolherCliente(grupos));
  if (cliente === 'cancelada' || cliente === null) return cancelada();

  let itens;
  try {
    itens = await importacaoService.pendentes(cliente.cliente_id);
  } catch (e) {
    void logUi.general('venda/importarCondicional', e);
    aviso.erro(textoDoErro(e, t, t('condicionalImportar.falhouPecas')));
    return;
  }
  const aberta = abaDoCliente(cliente.cliente_id);
  const pecas = pecasParaImportar(
    itens,
    abertas.filter((c) => c.cliente_id === cliente.cliente_id),
    aberta?.itens ?? [],
  );
  if (pecas.length === 0) {
    aviso.info(t('condicionalImportar.semPecas', { nome: cliente.nome }));
    return;
  }
  const escolhidas = await d.escolherPecas(cliente.nome, pecas, op.marcadas);
  if (!escolhidas) return cancelada();
  const grupos2 = agruparPorVendedor(escolhidas);

  let naAberta = false;
  if (aberta) {
    const r = await d.perguntar(
      t('condicionalImportar.vendaAberta'),
      [
        { rotulo: t('condicionalImportar.inserirNaAberta'), valor: true },
        { rotulo: t('condicionalImportar.abrirNova'), valor: false },
      ],
      t('condicionalImportar.jaTemVenda', { nome: cliente.nome, venda: aberta.rotulo || `#${aberta.numero}` }),
    );
    if (r === null) return cancelada();
    naAberta = r;
  }

  if (naAberta && aberta) {
    const manter = await vendedoresNaAberta(aberta, grupos2);
    if (!manter) return cancelada();
    relatar(await entradaNaVenda.naAberta(aberta, escolhidas, (v) => manter.get(v) ?? false));
    return;
  }
  const plano = await planoDeNovas(grupos2);
  if (!plano) return cancelada();
  relatar(await entradaNaVenda.emNovas(cliente.cliente_id, plano));
}

/** The sale screen is on and has read its open sales (it loads them as it opens). */
async function telaDeVendaPronta(limiteMs = 15000): Promise<boolean> {
  const inicio = Date.now();
  let viuCarregar = false;
  while (Date.now() - inicio < limiteMs) {
    const s = lojaVendas.obter();
    viuCarregar ||= s.carregando;
    const tela = document.querySelector('[data-testid^="tela-venda-"]');
    if (tela && !s.carregando && (viuCarregar || s.abas.length > 0 || Date.now() - inicio > 1000)) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

/**
 * The editor's "Faturar itens na venda": the sale screen opens (its layout) and the import
 * runs there for the conditional's customer with the marked pieces.
 */
export async function importarNaTelaDeVenda(pedido: { clienteId: number; marcadas: Record<number, string> }): Promise<void> {
  const layout = await layoutDaVenda();
  if (!layout) {
    aviso.erro(t('condicionalImportar.semTelaDeVenda'));
    return;
  }
  window.location.hash = layout === 'balcao' ? '#/balcao' : '#/checkout';
  if (!(await telaDeVendaPronta())) {
    aviso.erro(t('condicionalImportar.semTelaDeVenda'));
    return;
  }
  await importarCondicional(pedido);
}
