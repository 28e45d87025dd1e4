// Reads what the crediário papers need from the local tables: the terminal's flags,
// the creditor company with its late-fee parameters and currency, and the debtor.
// A table or column not synchronised yet reads as nothing.
import { bancoLocal, comoBooleano } from '../../../data';
import { formatarCpfCnpj } from '../../../domain/documentos';
import { cidadeDoEndereco, juntarEndereco, type FlagsPapeis, type ParametrosMora } from '../../../domain/papeisCrediario';
import { ehColunaInexistente, ehTabelaInexistente } from '../../../shell/log';
import { formatarFone } from '../formatos';
import type { EmpresaRecibo } from '../pecas';
import type { Devedor, Loja } from './tipos';

type Linha = Record<string, unknown>;
export type LeitorSql = (sql: string, valores: unknown[]) => Promise<Linha[]>;

export const leitorLocal: LeitorSql = (sql, valores) => bancoLocal.select<Linha>(sql, valores);

const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());

async function ler(leitor: LeitorSql, sql: string, valores: unknown[] = []): Promise<Linha[]> {
  try {
    return await leitor(sql, valores);
  } catch (e) {
    if (ehTabelaInexistente(e) || ehColunaInexistente(e)) return [];
    throw e;
  }
}

/** The newest terminal record: its company and the papers' flags (missing reads as off). */
export async function lerTerminalPapeis(leitor: LeitorSql = leitorLocal): Promise<{ empresaId: number | null; flags: FlagsPapeis }> {
  const [pdv] = await ler(leitor, 'SELECT * FROM "pdv" ORDER BY rowid DESC LIMIT 1');
  const id = Number(pdv?.empresa_id);
  return {
    empresaId: Number.isInteger(id) && id > 0 ? id : null,
    flags: {
      printPromissoria: comoBooleano(pdv?.print_promissoria),
      confissaoDividaVenda: comoBooleano(pdv?.confissao_divida_venda),
      confissaoDividaPromissoria: comoBooleano(pdv?.confissao_divida_promissoria),
    },
  };
}

export type EmpresaDosPapeis = { empresa: EmpresaRecibo | null; mora: ParametrosMora | null; simboloMoeda: string | null };

/** The company, its late-fee parameters and its currency symbol. */
export async function lerEmpresaPapeis(empresaId: number, leitor: LeitorSql = leitorLocal): Promise<EmpresaDosPapeis> {
  const [e] = await ler(leitor, 'SELECT * FROM "empresa" WHERE "id" = $1', [empresaId]);
  if (!e) return { empresa: null, mora: null, simboloMoeda: null };
  const empresa: EmpresaRecibo = {
    razaoSocial: txt(e.empresa),
    fantasia: txt(e.fantasia) || null,
    cnpj: txt(e.cnpj) || null,
    logradouro: txt(e.endereco) || null,
    numero: txt(e.numero) || null,
    cidade: txt(e.cidade) || null,
    uf: txt(e.uf) || null,
    fone: txt(e.telefone) || null,
  };
  const [p] = await ler(
    leitor,
    'SELECT "mora_multa", "mora_mes", "mora_diaria" FROM "parametros_financeiro" WHERE "id" = $1 OR "empresa_id" = $2 ORDER BY ("id" = $1) DESC, "id" LIMIT 1',
    [e.parametros_financeiro_id ?? null, empresaId],
  );
  const [m] = e.moeda_padrao_id !== null && e.moeda_padrao_id !== undefined ? await ler(leitor, 'SELECT "simbolo" FROM "moeda" WHERE "id" = $1', [e.moeda_padrao_id]) : [];
  return {
    empresa,
    mora: p ? { multa: txt(p.mora_multa) || null, mes: txt(p.mora_mes) || null, diaria: txt(p.mora_diaria) || null } : null,
    simboloMoeda: txt(m?.simbolo) || null,
  };
}

/** The creditor as the papers print it. */
export function lojaDe(e: EmpresaRecibo | null | undefined): Loja {
  if (!e) return { nome: '', fantasia: '', cnpj: '', endereco: '', telefone: '', cidade: '' };
  const rua = [e.logradouro?.trim(), e.numero?.trim()].filter(Boolean).join(', ');
  const cidade = [e.cidade?.trim(), e.uf?.trim()].filter(Boolean).join('/');
  const endereco = [rua, cidade].filter(Boolean).join(' - ');
  return {
    nome: e.razaoSocial.trim() || (e.fantasia ?? '').trim(),
    fantasia: (e.fantasia ?? '').trim(),
    cnpj: e.cnpj ? formatarCpfCnpj(e.cnpj) : '',
    endereco,
    telefone: e.fone ? formatarFone(e.fone) : '',
    cidade: cidadeDoEndereco(endereco),
  };
}

const digitosDoFone = (n: string) => {
  const d = n.replace(/\D/g, '');
  return d.length >= 12 && d.startsWith('55') ? d.slice(2) : d;
};

/**
 * The debtor from the customer record: the name (else the one written on the
 * document), the formatted CPF/CNPJ, a landline (else a mobile) and the main address.
 */
export async function lerDevedor(clienteId: number | null, nomeNoDocumento: string | null = null, leitor: LeitorSql = leitorLocal): Promise<Devedor> {
  const vazio: Devedor = { nome: (nomeNoDocumento ?? '').trim(), codigo: '', documento: '', telefone: '', endereco: '' };
  if (clienteId === null) return vazio;
  const [p] = await ler(leitor, 'SELECT * FROM "pessoas" WHERE "id" = $1', [clienteId]);
  const fones = await ler(leitor, 'SELECT "numero" FROM "pessoas_fone" WHERE "pessoa_id" = $1 ORDER BY "principal" DESC, "id"', [clienteId]);
  const [end] = await ler(leitor, 'SELECT * FROM "pessoas_endereco" WHERE "pessoa_id" = $1 ORDER BY "principal" DESC, "id" LIMIT 1', [clienteId]);
  const numeros = fones.map((f) => txt(f.numero)).filter(Boolean);
  const fone = numeros.find((n) => digitosDoFone(n).length === 10) ?? numeros[0] ?? '';
  return {
    nome: txt(p?.nome) || vazio.nome,
    codigo: String(clienteId),
    documento: txt(p?.cpf_cnpj) ? formatarCpfCnpj(txt(p?.cpf_cnpj)) : '',
    telefone: fone ? formatarFone(fone) : '',
    endereco: end ? juntarEndereco({ logradouro: txt(end.endereco), numero: txt(end.numero), bairro: txt(end.bairro), cidade: txt(end.cidade), uf: txt(end.uf) }) : '',
  };
}
