// Helpers of the session specs: host SQL through the bridge, a terminal record put in
// place as registration leaves it, and a login through the form.
import { createHash } from 'node:crypto';
import type { Page } from 'playwright-core';
import type { Ambiente } from './ambiente.ts';
import { esperarRota, digitarEm } from './pagina.ts';

export const TOKEN_DEMO = createHash('sha256').update('zelvio-demo-pdv-1').digest('hex').slice(0, 32);
export const TOKEN_PENDENTE = createHash('sha256').update('zelvio-demo-pdv-2').digest('hex').slice(0, 32);

/** A host route of serve mode (`/__host/…`), with the page's token; its JSON answer. */
export async function chamar(amb: Ambiente, caminho: string, corpo: object): Promise<any> {
  const r = await fetch(amb.origem + caminho, {
    method: 'POST',
    headers: { Authorization: `Bearer ${amb.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(corpo),
  });
  const j = await r.json();
  if (!r.ok) throw new Error(`${caminho}: ${JSON.stringify(j)}`);
  return j;
}

export async function hostSql(amb: Ambiente, query: string, values: unknown[] = []): Promise<any[]> {
  const db = await chamar(amb, '/__host/invoke/database_url', {});
  await chamar(amb, '/__host/plugin/sql/load', { db });
  if (/^\s*select/i.test(query)) return chamar(amb, '/__host/plugin/sql/select', { db, query, values });
  await chamar(amb, '/__host/plugin/sql/execute', { db, query, values });
  return [];
}

/** A product a scan sells as one plain line: active, sellable, priced at table 1, no variations, weight or reference asked. */
export interface ProdutoVendavel {
  id: number;
  gtin: string;
  descricao: string;
  valor: string;
}

/**
 * The first `limite` such products of the local copy (by id), priced at least `precoMinimo`,
 * optionally with a 13-digit barcode or at least `estoqueMinimo` pieces at stock location 1.
 */
export function produtosVendaveis(
  amb: Ambiente,
  o: { limite: number; precoMinimo?: number; gtin13?: boolean; estoqueMinimo?: number },
): Promise<ProdutoVendavel[]> {
  const valores: unknown[] = [o.precoMinimo ?? 0, o.limite];
  const estoque = o.estoqueMinimo === undefined ? '' : 'JOIN produtos_estoque e ON e.produto_id = p.id AND e.armazenamento_id = 1';
  if (o.estoqueMinimo !== undefined) valores.push(o.estoqueMinimo);
  return hostSql(
    amb,
    `SELECT p.id, p.gtin, p.descricao, pv.valor FROM produtos p
     JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
     JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
     ${estoque}
     WHERE p.ativo = 1 AND p.permitido_venda = 1 AND p.tipo_produto = 'P' AND coalesce(p.requisitar_referencia, 0) = 0 AND p.balanca = 0
       AND p.gtin IS NOT NULL ${o.gtin13 ? 'AND length(p.gtin) = 13' : ''} AND CAST(pv.valor AS REAL) >= $1
       ${o.estoqueMinimo === undefined ? '' : 'AND CAST(e.saldo_gerencial AS REAL) >= $3'}
       AND NOT EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id AND g.ativo = 1)
     ORDER BY p.id LIMIT $2`,
    valores,
  );
}

/** The local terminal record as registration stores it: token, status and the first download due. */
export async function registrarTerminal(amb: Ambiente, token: string, status: string): Promise<void> {
  const id = token === TOKEN_DEMO ? 1 : 2;
  await hostSql(amb, 'DELETE FROM pdv');
  await hostSql(amb, 'INSERT INTO pdv (id, empresa_id, token, status, first_sinc) VALUES ($1, 1, $2, $3, 1)', [id, token, status]);
}

/** Logs in through the form and waits for the home screen. */
export async function entrarNoPdv(p: Page, usuario: string, senha: string, lembrar = false): Promise<void> {
  await p.getByTestId('formulario-login').waitFor({ timeout: 90000 });
  await digitarEm(p.getByTestId('campo-usuario'), usuario);
  await digitarEm(p.getByTestId('campo-senha'), senha);
  if (lembrar) await p.getByTestId('lembrar-senha').check();
  else await p.getByTestId('lembrar-senha').uncheck();
  await p.getByTestId('botao-entrar').click();
  await esperarRota(p, '/', 20000);
  await p.getByTestId('casa').waitFor();
}

/**
 * A new page on a terminal registered as the demo one (registered on the first call: the
 * page that built the schema shows the installation slot), logged in through the form.
 */
export async function paginaLogada(amb: Ambiente, usuario: string, senha: string, lembrar = false): Promise<Page> {
  const p = await amb.novaPagina();
  await p.getByTestId('assistente-instalacao').or(p.getByTestId('formulario-login')).waitFor({ timeout: 90000 });
  const [pdv] = await hostSql(amb, 'SELECT token FROM pdv');
  if (pdv?.token !== TOKEN_DEMO) {
    await registrarTerminal(amb, TOKEN_DEMO, 'A');
    await p.reload();
  }
  await entrarNoPdv(p, usuario, senha, lembrar);
  return p;
}
