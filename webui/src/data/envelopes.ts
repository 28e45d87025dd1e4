// Outbox documents: the identity checks done before one is accepted, and the body
// each type travels in.
export type TipoDocumento = 'venda' | 'financeiro_caixa' | 'login' | 'liberacao' | 'tef';

const LISTAS = ['itens', 'pagamento', 'desdobramento', 'financeiro', 'financeiroBaixa', 'financeiroBaixaItens', 'financeiroLiquidacao', 'log'];
const UNICOS = ['caixaBalcao', 'valeCredito', 'sefaz'];

type Objeto = Record<string, unknown>;
const ehObjeto = (v: unknown): v is Objeto => typeof v === 'object' && v !== null && !Array.isArray(v);
const temUuid = (v: unknown) => ehObjeto(v) && typeof v.pdv_uuid === 'string' && v.pdv_uuid.length > 0;

/** Paths of the identities a document lacks (empty when it may be queued). */
export function identidadesFaltando(tipo: string, documento: unknown): string[] {
  if (tipo === 'login') return [];
  const faltas: string[] = [];
  if (tipo === 'liberacao') {
    if (!Array.isArray(documento) || documento.length === 0) return ['(lista de liberações vazia)'];
    documento.forEach((l, i) => {
      if (!temUuid(l)) faltas.push(`liberacoes[${i}]`);
      if (!temUuid(ehObjeto(l) ? l.origem : undefined)) faltas.push(`liberacoes[${i}].origem`);
    });
    return faltas;
  }
  if (!ehObjeto(documento)) return ['(documento vazio)'];
  if (tipo === 'tef') {
    const lanc = Array.isArray(documento.tefLancamento) ? documento.tefLancamento : [];
    const ev = Array.isArray(documento.tefEvento) ? documento.tefEvento : [];
    if (lanc.length === 0 && ev.length === 0) return ['(envelope tef vazio)'];
    lanc.forEach((l, i) => !temUuid(l) && faltas.push(`tefLancamento[${i}]`));
    ev.forEach((e, i) => {
      if (!temUuid(e)) faltas.push(`tefEvento[${i}]`);
      const ligado = ehObjeto(e) && typeof e.lancamento_pdv_uuid === 'string' && e.lancamento_pdv_uuid.length > 0;
      if (!ligado) faltas.push(`tefEvento[${i}].lancamento`);
    });
    return faltas;
  }
  if (!temUuid(documento)) faltas.push(tipo);
  for (const lista of LISTAS) {
    const v = documento[lista];
    if (Array.isArray(v)) v.forEach((e, i) => !temUuid(e) && faltas.push(`${lista}[${i}]`));
  }
  for (const u of UNICOS) if (documento[u] !== undefined && documento[u] !== null && !temUuid(documento[u])) faltas.push(u);
  return faltas;
}

/** The JSON body of the upload for one outbox row. */
export function envelope(tipo: string, usuarioId: number, documento: unknown): Objeto {
  switch (tipo) {
    case 'venda':
      return { usuario_id: usuarioId, venda: documento };
    case 'financeiro_caixa':
      return { usuario_id: usuarioId, caixa: documento };
    case 'login':
      return { usuario_id: usuarioId, login: documento };
    case 'liberacao':
      return { usuario_id: usuarioId, liberacoes: documento };
    case 'tef':
      return { ...(ehObjeto(documento) ? documento : {}), usuario_id: usuarioId };
    default:
      return { usuario_id: usuarioId, [tipo]: documento };
  }
}
