// Local look-ups of the sale header's choosers: customers, sellers, channels, addresses
// and the customer's credit situation. Tables not synchronised yet answer empty.
import { bancoLocal, lerOuVazio } from '../../data';
import { pessoaHelper } from '../../customers/pessoas/pessoaHelper';

type Linha = Record<string, unknown>;
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());

export interface PessoaDaLista {
  id: number;
  nome: string;
  documento: string;
}

/**
 * Active customers by name or trade name, or by digits anywhere in the document or in any
 * phone, at most 50 (the default customer is offered by the chooser itself).
 */
export async function buscarClientes(texto: string): Promise<PessoaDaLista[]> {
  const r = await pessoaHelper.listar({ termo: texto, ativo: true, cliente: true, limite: 51 });
  return r
    .filter((l) => l.id !== 1)
    .slice(0, 50)
    .map((l) => ({ id: l.id, nome: l.nome, documento: l.cpf_cnpj ?? '' }));
}

/** Active sellers (collaborators marked as sellers). */
export async function listarVendedores(): Promise<PessoaDaLista[]> {
  const r = await lerOuVazio(
    () =>
      bancoLocal.select<Linha>(
        `SELECT DISTINCT p."id", coalesce(nullif(trim(p."fantasia"), ''), p."nome") AS "nome", p."cpf_cnpj" FROM "pessoas_rh" r
         JOIN "pessoas" p ON p."id" = r."pessoa_id"
         WHERE r."ativo" = 1 AND r."vendedor" = 1 AND p."ativo" = 1 ORDER BY 2`,
      ),
    [],
  );
  return r.map((l) => ({ id: Number(l.id), nome: txt(l.nome), documento: txt(l.cpf_cnpj) }));
}

export async function listarCanais(): Promise<Array<{ id: number; descricao: string }>> {
  const r = await lerOuVazio(() => bancoLocal.select<Linha>('SELECT "id", "descricao" FROM "canais_vendas" WHERE "ativo" = 1 ORDER BY "descricao"'), []);
  return r.map((l) => ({ id: Number(l.id), descricao: txt(l.descricao) }));
}

export interface EnderecoDoCliente {
  id: number;
  texto: string;
  principal: boolean;
}

export async function enderecosDoCliente(pessoaId: number): Promise<EnderecoDoCliente[]> {
  const r = await lerOuVazio(
    () =>
      bancoLocal.select<Linha>(
        `SELECT * FROM "pessoas_endereco" WHERE "pessoa_id" = $1 AND "ativo" = 1
         ORDER BY CASE WHEN "principal" = 1 THEN 0 ELSE 1 END, "id"`,
        [pessoaId],
      ),
    [],
  );
  return r.map((l) => ({
    id: Number(l.id),
    principal: l.principal === 1 || l.principal === true,
    texto: [txt(l.endereco), txt(l.numero), txt(l.bairro), [txt(l.cidade), txt(l.uf)].filter(Boolean).join('/'), txt(l.cep)].filter(Boolean).join(', '),
  }));
}

/** The customer's credit situation as the header card shows it. */
export async function situacaoDeCredito(pessoaId: number): Promise<{ status: string; limite: string | null; disponivel: string | null } | null> {
  const r = await lerOuVazio(
    () => bancoLocal.select<Linha>('SELECT "status", "limite", "limite_disponivel" FROM "crediario_cliente" WHERE "pessoa_id" = $1 AND "ativo" = 1 ORDER BY "id" DESC LIMIT 1', [pessoaId]),
    [],
  );
  if (!r[0]) return null;
  return { status: txt(r[0].status), limite: txt(r[0].limite) || null, disponivel: txt(r[0].limite_disponivel) || null };
}
