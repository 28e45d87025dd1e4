// What follows a finished sale, in order: the notice and the drawer, the change
// voucher, the sale document, the raffle coupons, the crediário documents and the
// exchange receipts. The sale is already closed: nothing here can undo it, and every
// failure is shown or logged and the next step still runs.
import { confirmarDaVenda as confirmarTefDaVenda } from '../tef/venda';
import { bancoLocal } from '../../data';
import { centro, espaco, par, separador, type Bloco, type DocumentoImpresso } from '../../domain/escpos';
import { cuponsDoSorteio } from '../../domain/fechamento';
import { ZERO, dec } from '../../domain/decimais';
import { formatarTotal } from '../../domain/numeros';
import {
  blocoTitulo,
  cabecalhoEmpresa,
  imprimirComprovantesTroca,
  imprimirCuponsSorteio,
  imprimirDocumentoDaVenda,
  impressao as impressaoPadrao,
  rodape,
  verDocumentoEmPdf,
  type DadosVendaRecibo,
  type EmpresaRecibo,
  type Impressao,
  type OpcoesPosVenda,
} from '../recibos';
import { aviso } from '../../shell/avisos';
import { logUi } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { t } from '../../i18n';
import { lerCliente, lerSorteio, num, txt, MODELO_DAV, MODELO_ORCAMENTO } from './consultas';
import type { Preparo, VendaFechada } from './servico';
import { mostrarVendaConcluida } from './VendaConcluida';

type Linha = Record<string, unknown>;

/** Crediário documents (carnê, promissory note, debt acknowledgement) are installed by their feature. */
export type DocumentosDoCrediario = (venda: VendaFechada) => Promise<unknown>;
let documentosDoCrediario: DocumentosDoCrediario | null = null;
export function definirDocumentosDoCrediario(f: DocumentosDoCrediario | null): void {
  documentosDoCrediario = f;
}

const log = (contexto: string, m: unknown) => void logUi.general(contexto, m instanceof Error ? m.message : m);

async function empresaDoRecibo(empresaId: number): Promise<EmpresaRecibo | null> {
  const r = await bancoLocal.select<Linha>('SELECT * FROM "empresa" WHERE "id" = $1', [empresaId]).catch(() => []);
  const e = r[0];
  if (!e) return null;
  return { razaoSocial: txt(e.empresa), fantasia: txt(e.fantasia) || null, cnpj: txt(e.cnpj) || null, logradouro: txt(e.endereco) || null, numero: txt(e.numero) || null, cidade: txt(e.cidade) || null, uf: txt(e.uf) || null, fone: txt(e.telefone) || null };
}

function restanteNaEntrega(v: VendaFechada): string | null {
  const c = v.registro.caixaBalcao;
  if (!c || !c.delivery) return null;
  const acordado = ((c.dados as Linha | undefined)?.acordado ?? []) as Array<{ valor: number }>;
  const soma = acordado.reduce((s, a) => s.plus(dec(String(a.valor))), ZERO);
  return dec(String(c.valor)).minus(soma).toFixed(2);
}

/** The receipt data of a closed sale, from the document that was queued. */
export function dadosDoRecibo(v: VendaFechada, preparo: Pick<Preparo, 'cliente' | 'prazos'>): DadosVendaRecibo {
  const d = v.documentoUpload as Linha;
  const itens = (d.itens as Linha[]) ?? [];
  const cab = v.registro.cabecalho;
  const acordado = ((v.registro.caixaBalcao?.dados as Linha | undefined)?.acordado ?? v.registro.orcamento?.acordado ?? []) as Array<{ tipo: string; valor: number; vezes?: number }>;
  const parcelas = v.registro.desdobramento;
  const prazo = preparo.prazos.find((p) => p.id === num(cab.prazo_id));
  return {
    tipo: v.modo === 'orcamento' ? 'orcamento' : 'dav',
    documento: v.documento ?? '',
    serie: v.serieTexto,
    serieId: v.serieId,
    emissao: String(cab.data_emissao ?? new Date().toISOString()),
    validade: (cab.orcamento_validade as string | null) ?? null,
    cliente: preparo.cliente ? { codigo: preparo.cliente.id, nome: preparo.cliente.nome, cpfCnpj: preparo.cliente.cpfCnpj, fone: preparo.cliente.fone } : null,
    itens: itens.map((i) => {
      const dados = (i.dados ?? {}) as Linha;
      const promo = dados.promocao as { descricao?: string; validade?: { data?: string } } | undefined;
      return {
        produtoId: (i.produto_id as number) ?? '',
        descricao: txt(i.descricao),
        referenciaInformada: (dados.referenciaInformada as string) ?? null,
        quantidade: txt(i.quantidade) || '1',
        unidade: txt(i.medida_descricao) || null,
        valorUnitario: txt(i.valor_unitario) || '0',
        valorFinal: txt(i.valor_final) || '0',
        desconto: txt(i.sub_desconto) || null,
        frete: txt(i.sub_frete) || null,
        outros: txt(i.sub_outros) || null,
        total: txt(i.vl_produtos) || '0',
        campanha: promo?.descricao ? { descricao: promo.descricao, validade: promo.validade?.data ?? null } : null,
      };
    }),
    totais: {
      produtos: String(cab.total_produtos ?? '0'),
      desconto: String(cab.total_desconto ?? '0'),
      frete: String(cab.total_frete ?? '0'),
      acrescimo: String(cab.total_outras_despesas ?? '0'),
      total: String(cab.total_nota ?? '0'),
      entrada: String(cab.total_entrada ?? '0'),
    },
    pagamentos: v.registro.pagamento.map((p) => ({ tipo: String(p.tipo_liquidacao), complemento: (p.complemento as string | null) ?? null, valor: String(p.valor) })),
    receberNaEntrega: restanteNaEntrega(v),
    combinado: acordado.map((a) => ({ tipo: a.tipo, valor: String(a.valor), vezes: a.vezes ?? null })),
    aPagarNoCaixa: v.modo === 'orcamento' ? null : ((v.registro.caixaBalcao?.valor as string | undefined) ?? null),
    prazo: prazo?.descricao ?? null,
    parcelas: parcelas.map((p, _i, todas) => ({ parcela: Number(p.parcela), de: todas.length, vencimento: String(p.vencimento), valor: String(p.valor) })),
    observacao: (cab.dados_adicionais as string | null) ?? null,
    operador: sessaoOperador.obter()?.nome ?? null,
  };
}

/** The thermal change voucher of a sale. */
export function cupomDoContraVale(vale: Linha, c: { empresa: EmpresaRecibo | null; colunas: number; cliente: string | null; moeda?: Parameters<typeof formatarTotal>[1] }): DocumentoImpresso {
  const codigo = txt(vale.codigooff);
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(c.empresa, c.colunas),
    ...blocoTitulo(t('fechamento.contraVale.titulo', { codigo })),
    centro(formatarTotal(vale.valor as string, c.moeda), true),
    centro(t('fechamento.contraVale.disponivel')),
    separador('─'),
  ];
  if (c.cliente) blocos.push(par(t('recibo.rotulo.cliente'), c.cliente, true));
  blocos.push(par(t('recibo.rotulo.emissao'), new Date(String(vale.dataemissao)).toLocaleString('pt-BR')));
  blocos.push(par(t('fechamento.contraVale.referente'), txt(vale.referente)));
  blocos.push(espaco(1), { tipo: 'codigoBarras', dados: codigo }, centro(t('fechamento.contraVale.apresente')), ...rodape());
  return { titulo: `vale ${codigo}`, blocos };
}

export interface OpcoesAposFechar {
  preparo: Preparo;
  presente: boolean;
  /** The sale screen drops the tab. */
  concluida?: () => void;
  impressao?: Impressao;
  posVenda?: OpcoesPosVenda;
}

export async function aposFechar(v: VendaFechada, o: OpcoesAposFechar): Promise<void> {
  const imp = o.impressao ?? impressaoPadrao;
  const passo = async (contexto: string, f: () => Promise<unknown> | unknown) => {
    try {
      await f();
    } catch (e) {
      log(contexto, e);
    }
  };
  // 1. notice, tab, drawer
  await passo('fechamento.aviso', () => aviso.sucesso(t('fechamento.finalizada')));
  await passo('fechamento.aba', () => o.concluida?.());
  if (v.modo === 'recebimento') await passo('fechamento.gaveta', () => imp.aoConcluir('venda', o.preparo.terminal.gavetaAutomatica));

  // 2. card receipts and their confirmation
  if (v.pagamentos.some((p) => p.tipo === 'tef')) await passo('fechamento.tefConfirmar', () => confirmarTefDaVenda(v.pagamentos, { impressao: imp }));

  const comImpressora = imp.temImpressora();
  const empresa = await empresaDoRecibo(o.preparo.terminal.empresaId).catch(() => null);
  const posVenda: OpcoesPosVenda = { impressao: imp, ...o.posVenda, contexto: { empresa, moeda: o.preparo.moeda, ...(o.posVenda?.contexto ?? {}) } };
  const dados = dadosDoRecibo(v, o.preparo);
  const ehDocumento = v.modelo === MODELO_DAV || v.modelo === MODELO_ORCAMENTO;

  // 2. the change stays on screen until the next action, with the news that the
  // receipt did not print (and the receipt as a PDF) when there is no printer
  await passo('fechamento.concluida', () => {
    const troco = !v.valeCredito && dec(v.registro.troco || '0').gt(0) ? v.registro.troco : null;
    const semImpressora = ehDocumento && !comImpressora;
    mostrarVendaConcluida({ troco, moeda: o.preparo.moeda, semImpressora, verPdf: semImpressora ? () => verDocumentoEmPdf(dados, posVenda) : undefined });
  });

  // 3. change voucher; raffle coupons fetched
  if (comImpressora && v.valeCredito) {
    await passo('fechamento.contraVale', async () => {
      const r = await imp.imprimir(cupomDoContraVale(v.valeCredito!, { empresa, colunas: imp.colunas(), cliente: o.preparo.cliente?.nome ?? null, moeda: o.preparo.moeda }));
      if (!r.ok) log('fechamento.contraVale', imp.mensagem(r));
    });
  }
  let cupons = 0;
  let sorteio = null as Awaited<ReturnType<typeof lerSorteio>>;
  if (comImpressora && v.clienteId !== null && o.preparo.terminal.participaSorteio) {
    await passo('fechamento.sorteio', async () => {
      sorteio = await lerSorteio(String(v.registro.cabecalho.data_saida ?? ''));
      cupons = cuponsDoSorteio(sorteio, {
        total: v.registro.cabecalho.total_nota as string,
        orcamento: v.modo === 'orcamento',
        canalVendaId: v.canalVendaId,
        dav: v.modelo === MODELO_DAV,
      });
    });
  }

  // 4. the document; 5. the coupons once it has printed
  if (!ehDocumento || !comImpressora) {
    log('impressao', `venda ${v.documento ?? v.hibridoId}: ${!ehDocumento ? 'cupom não impresso — o documento não é DAV nem orçamento' : 'cupom não impresso — sem impressora no conf.ini'}`);
  } else {
    await passo('fechamento.documento', () => imprimirDocumentoDaVenda(dados, posVenda));
    const s = sorteio as Awaited<ReturnType<typeof lerSorteio>>;
    if (cupons > 0 && s) {
      const cliente = o.preparo.cliente ?? (v.clienteId !== null ? await lerCliente(v.clienteId).catch(() => null) : null);
      await passo('fechamento.sorteio', () =>
        imprimirCuponsSorteio(
          { sorteio: s.descricao, dataSorteio: s.dataSorteio, cliente: { codigo: cliente?.id, nome: cliente?.nome ?? '', fone: cliente?.fone }, documento: v.documento ?? '', dataCompra: String(v.registro.cabecalho.data_emissao), cupons },
          posVenda,
        ),
      );
    }
  }

  // 6. crediário documents
  if (documentosDoCrediario && v.registro.desdobramento.length > 0) await passo('fechamento.crediario', () => documentosDoCrediario!(v));
  // 7. exchange receipts
  if (o.presente && v.modo !== 'orcamento') await passo('fechamento.comprovanteTroca', () => imprimirComprovantesTroca(dados, posVenda));
}

