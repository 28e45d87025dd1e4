// Local reads of the closing: the terminal record, the company currency, PIX accounts,
// card brands, banks, boleto accounts, terms, the register, the customer's credit file
// and the sale itself. Tables not synchronised yet read as empty.
import { situacaoTef } from '../../domain/tef';
import { bancoLocal, comoBooleano, lerOuVazio, type Executor } from '../../data';
import { lerOpcoes, lerPrazoCrediario, ordenarPrazos, jsonDe, type OpcaoDeParcelas, type PrazoCrediario } from '../../domain/parcelas';
import type { CambioMoeda } from '../../domain/pagamentos';
import type { Sorteio } from '../../domain/fechamento';

type Linha = Record<string, unknown>;

export const PAIS_PARAGUAI = 5860;
export const MODELO_ORCAMENTO = 4;
export const MODELO_DAV = 3;

export const num = (v: unknown): number | null => {
  if (v === null || v === undefined || typeof v === 'boolean' || String(v).trim() === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};
export const txt = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());
const obj = (v: unknown): Linha => {
  const o = jsonDe(v);
  return o && typeof o === 'object' && !Array.isArray(o) ? (o as Linha) : {};
};
const ler = <T>(f: () => Promise<T>, vazio: T) => lerOuVazio(f, vazio);

export interface TerminalDoFechamento {
  id: number;
  empresaId: number;
  layout: string;
  contaCorrenteId: number | null;
  gavetaAutomatica: boolean;
  participaSorteio: boolean;
  perguntarPresente: boolean;
  operaCaixa: boolean;
  tefAtivo: boolean;
  tefContasPix: number[];
  coiId: number | null;
  paraguai: boolean;
  moedaEmpresaId: number | null;
}

export async function lerTerminal(ex: Executor = bancoLocal): Promise<TerminalDoFechamento | null> {
  const pdv = (await ler(() => ex.select<Linha>('SELECT * FROM "pdv" ORDER BY rowid DESC LIMIT 1'), []))[0];
  const id = num(pdv?.id);
  const empresaId = num(pdv?.empresa_id);
  if (!pdv || id === null || empresaId === null) return null;
  const empresa = (await ler(() => ex.select<Linha>('SELECT * FROM "empresa" WHERE "id" = $1', [empresaId]), []))[0] ?? {};
  const tef = obj(pdv.tef);
  return {
    id,
    empresaId,
    layout: txt(pdv.layout),
    contaCorrenteId: num(pdv.conta_corrente_id),
    gavetaAutomatica: comoBooleano(pdv.gaveta_automatica),
    participaSorteio: comoBooleano(pdv.participa_sorteio),
    perguntarPresente: comoBooleano(pdv.perguntar_presente),
    operaCaixa: comoBooleano(pdv.active_checkout),
    // the registration counts only when it is the one the record names
    tefAtivo: situacaoTef(pdv).tipo === 'ativo',
    tefContasPix: (Array.isArray(tef.contaPix) ? tef.contaPix : []).map(num).filter((n): n is number => n !== null),
    coiId: num(pdv.coid_saida_id),
    paraguai: num(empresa.pais) === PAIS_PARAGUAI,
    moedaEmpresaId: num(empresa.moeda_padrao_id),
  };
}

export interface CaixaAberto {
  hibridoId: number;
  pdvUuid: string | null;
}

export async function lerCaixaAberto(pdvId: number, ex: Executor = bancoLocal): Promise<CaixaAberto | null> {
  const r = await ler(
    () => ex.select<Linha>(`SELECT "hibrido_id", "pdv_uuid" FROM "financeiro_caixa" WHERE "pdv_id" = $1 AND trim("status") = 'A' ORDER BY "hibrido_id" DESC LIMIT 1`, [pdvId]),
    [],
  );
  return r[0] ? { hibridoId: Number(r[0].hibrido_id), pdvUuid: txt(r[0].pdv_uuid) || null } : null;
}

export interface ContaPix {
  id: number;
  descricao: string;
  contaCorrenteId: number | null;
}
export interface Bandeira {
  id: number;
  descricao: string;
  credito: boolean;
  debito: boolean;
}
export interface BancoCheque {
  id: number;
  codigo: string;
  descricao: string;
}
export interface ContaBoleto {
  id: number;
  descricao: string;
  digital: boolean;
}
export interface MoedaDaEmpresa {
  id: number | null;
  descricao: string;
  simbolo: string;
}

export async function lerContasPix(empresaId: number, ex: Executor = bancoLocal): Promise<ContaPix[]> {
  const r = await ler(
    () => ex.select<Linha>(`SELECT "id", "descricao", "conta_corrente_id", "ativo" FROM "pix" WHERE ("empresa_id" = $1 OR "empresa_id" IS NULL) ORDER BY "descricao", "id"`, [empresaId]),
    [],
  );
  return r.filter((l) => comoBooleano(l.ativo, true)).map((l) => ({ id: Number(l.id), descricao: txt(l.descricao), contaCorrenteId: num(l.conta_corrente_id) }));
}

export async function lerBandeiras(ex: Executor = bancoLocal): Promise<Bandeira[]> {
  const r = await ler(() => ex.select<Linha>('SELECT "id", "descricao", "tipo", "ativo" FROM "bandeira_cartao" ORDER BY "descricao", "id"'), []);
  return r
    .filter((l) => comoBooleano(l.ativo, true))
    .map((l) => {
      const tipo = txt(l.tipo).toLowerCase();
      return { id: Number(l.id), descricao: txt(l.descricao), credito: tipo !== 'debito', debito: tipo !== 'credito' };
    });
}

export async function lerBancos(ex: Executor = bancoLocal): Promise<BancoCheque[]> {
  const r = await ler(() => ex.select<Linha>('SELECT "id", "codigo", "descricao", "ativo" FROM "banco" ORDER BY "codigo", "id"'), []);
  return r.filter((l) => comoBooleano(l.ativo, true)).map((l) => ({ id: Number(l.id), codigo: txt(l.codigo), descricao: txt(l.descricao) }));
}

export async function lerBoletos(empresaId: number, ex: Executor = bancoLocal): Promise<ContaBoleto[]> {
  const r = await ler(() => ex.select<Linha>('SELECT "id", "descricao", "dados", "ativo", "empresa_id" FROM "boletos_configuracao" ORDER BY "id"'), []);
  return r
    .filter((l) => comoBooleano(l.ativo, true) && (num(l.empresa_id) === null || num(l.empresa_id) === empresaId))
    .map((l) => ({ id: Number(l.id), descricao: txt(l.descricao), digital: comoBooleano(obj(l.dados).digital ?? l.digital) }));
}

/** The company currency and the foreign ones it trades in (Paraguayan companies). */
export async function lerMoedas(moedaEmpresaId: number | null, paraguai: boolean, ex: Executor = bancoLocal): Promise<{ empresa: MoedaDaEmpresa; estrangeiras: CambioMoeda[] }> {
  const todas = await ler(() => ex.select<Linha>('SELECT "id", "descricao", "simbolo", "transacoes", "ativo" FROM "moeda"'), []);
  const da = todas.find((m) => num(m.id) === moedaEmpresaId);
  const empresa: MoedaDaEmpresa = { id: moedaEmpresaId, descricao: txt(da?.descricao), simbolo: txt(da?.simbolo) || 'R$' };
  if (!paraguai || !da) return { empresa, estrangeiras: [] };
  const transacoes = jsonDe(da.transacoes);
  const estrangeiras: CambioMoeda[] = [];
  for (const t of Array.isArray(transacoes) ? transacoes : []) {
    const o = obj(t);
    const m = todas.find((x) => num(x.id) === num(o.moeda_id));
    if (!m || !comoBooleano(m.ativo, true) || !txt(o.cambio)) continue;
    estrangeiras.push({ moedaId: Number(m.id), descricao: txt(m.descricao), simbolo: txt(m.simbolo), cambio: txt(o.cambio), operacao: txt(o.operacao) || '/' });
  }
  return { empresa, estrangeiras };
}

/** Options of a payment term's `desdobramento` (id 1 = cash term, used by cards). */
export async function lerOpcoesDoPrazo(prazoId: number, ex: Executor = bancoLocal): Promise<OpcaoDeParcelas[]> {
  const r = await ler(() => ex.select<Linha>('SELECT "desdobramento", "dados" FROM "prazo_pagamento" WHERE "id" = $1', [prazoId]), []);
  if (!r[0]) return [];
  return lerOpcoes(r[0].desdobramento ?? obj(r[0].dados).desdobramento);
}

/** Crediário terms offered for a price table. */
export async function lerPrazosCrediario(tabelaId: number | null, ex: Executor = bancoLocal): Promise<PrazoCrediario[]> {
  const linhas = await ler(() => ex.select<Linha>('SELECT * FROM "prazo_pagamento"'), []);
  const regras = await ler(() => ex.select<Linha>('SELECT "prazo_pagamento_id", "tabela_id", "permitir" FROM "prazo_pagamento_tabelas"'), []);
  const saida: PrazoCrediario[] = [];
  for (const l of linhas) {
    if (!comoBooleano(l.ativo, true)) continue;
    if (l.showvendas !== null && l.showvendas !== undefined && !comoBooleano(l.showvendas, true)) continue;
    const regra = regras.find((r) => num(r.prazo_pagamento_id) === num(l.id) && num(r.tabela_id) === tabelaId);
    if (regra && !comoBooleano(regra.permitir)) continue;
    const p = lerPrazoCrediario(l);
    if (p) saida.push(p);
  }
  return ordenarPrazos(saida);
}

export interface FichaDoCliente {
  diaVencimento: number | null;
  meios: number[];
  maxParcelas: number | null;
}

/** The customer's credit file (local `crediario_cliente`), or null when there is none. */
export async function lerFicha(clienteId: number, ex: Executor = bancoLocal): Promise<FichaDoCliente | null> {
  const r = await ler(() => ex.select<Linha>('SELECT * FROM "crediario_cliente" WHERE "pessoa_id" = $1 ORDER BY "id" DESC', [clienteId]), []);
  const l = r.find((x) => comoBooleano(x.ativo, true));
  if (!l) return null;
  const d = obj(l.dados);
  const dia = num(l.dia_vencimento ?? d.dia_vencimento);
  const meiosBrutos = jsonDe(d.meios_pagamento ?? d.meio_pagamentos ?? l.meios_pagamento);
  const max = num(d.max_parcelas ?? d.maximo_parcelas ?? l.max_parcelas);
  return {
    diaVencimento: dia !== null && dia >= 1 && dia <= 31 ? dia : null,
    meios: (Array.isArray(meiosBrutos) ? meiosBrutos : []).map((m) => num(typeof m === 'object' && m ? (m as Linha).id : m)).filter((n): n is number => n !== null),
    maxParcelas: max !== null && max > 0 ? max : null,
  };
}

export async function lerCrediarioLocal(clienteId: number, ex: Executor = bancoLocal): Promise<Linha | null> {
  const r = await ler(() => ex.select<Linha>('SELECT * FROM "crediario_cliente" WHERE "pessoa_id" = $1 ORDER BY "id" DESC LIMIT 1', [clienteId]), []);
  return r[0] ?? null;
}

export async function lerBloquearVencidosApos(empresaId: number, ex: Executor = bancoLocal): Promise<number | null> {
  const r = await ler(() => ex.select<Linha>('SELECT "bloquear_vencidos_apos" FROM "parametros_venda" WHERE "empresa_id" = $1 OR "empresa_id" IS NULL ORDER BY "id" LIMIT 1', [empresaId]), []);
  return num(r[0]?.bloquear_vencidos_apos);
}

export interface ClienteDoFechamento {
  id: number;
  nome: string;
  cpfCnpj: string | null;
  fone: string | null;
  cashback: boolean;
}

export async function lerCliente(id: number, ex: Executor = bancoLocal): Promise<ClienteDoFechamento | null> {
  const r = await ler(() => ex.select<Linha>('SELECT * FROM "pessoas" WHERE "id" = $1', [id]), []);
  if (!r[0]) return null;
  const fone = await ler(() => ex.select<Linha>('SELECT "numero" FROM "pessoas_fone" WHERE "pessoa_id" = $1 ORDER BY "principal" DESC, "id" LIMIT 1', [id]), []);
  return { id, nome: txt(r[0].nome), cpfCnpj: txt(r[0].cpf_cnpj) || null, fone: txt(fone[0]?.numero) || null, cashback: comoBooleano(r[0].programa_cashback) };
}

/** Raffle in force today: status "vigente", start ≤ today ≤ draw, first by id. */
export async function lerSorteio(hoje: string, ex: Executor = bancoLocal): Promise<(Sorteio & { dataSorteio: string | null }) | null> {
  const r = await ler(
    () => ex.select<Linha>(`SELECT * FROM "sorteio" WHERE trim("status") = 'vigente' AND "datainicio" <= $1 AND "datasorteio" >= $1 ORDER BY "id" LIMIT 1`, [hoje]),
    [],
  );
  if (!r[0]) return null;
  const canais = jsonDe(r[0].canais);
  return {
    id: Number(r[0].id),
    descricao: txt(r[0].descricao),
    compraMinima: txt(r[0].compra_minima) || '0',
    canais: (Array.isArray(canais) ? canais : []).map(num).filter((n): n is number => n !== null),
    dataSorteio: txt(r[0].datasorteio) || null,
  };
}

export interface VendaLida {
  venda: Linha;
  itens: Linha[];
  modelo: number | null;
  serieTexto: string | null;
}

export async function lerVenda(hibridoId: number, ex: Executor = bancoLocal): Promise<VendaLida | null> {
  // both reads at once: inside an atomic group they reach the host in one call
  const [vendas, itens] = await Promise.all([
    ex.select<Linha>('SELECT * FROM "vendas" WHERE "hibrido_id" = $1', [hibridoId]),
    ex.select<Linha>('SELECT * FROM "venda_itens" WHERE "hibrido_venda_id" = $1 ORDER BY "sequencia", "hibrido_id"', [hibridoId]),
  ]);
  const v = vendas[0];
  if (!v) return null;
  const serieId = num(v.serie_id);
  const s = serieId === null ? [] : await ler(() => ex.select<Linha>('SELECT "serie", "modelo_documento_id" FROM "serie_fiscal" WHERE "id" = $1', [serieId]), []);
  return { venda: v, itens, modelo: num(s[0]?.modelo_documento_id), serieTexto: txt(s[0]?.serie) || null };
}
