// Shared by the sale service tests: a clean sale state per test, the terminal every
// test sells on, and products read the way a scan reads them.
import Database from 'better-sqlite3';
import { COLUNAS_SINCRONIZACAO } from '../../../data/estruturaDdl';
import { sessaoOperador } from '../../../shell/sessao';
import { criarTabelas, EMPRESA, inserir, LOJA, popular, VAREJO } from '../../produtos/__testes__/fixtura';
import type { ProdutoDaVenda } from '../../produtos/busca';
import { recarregarProdutos, servicoDeProdutos } from '../../produtos/servico';
import { vendasAbertas } from '../estado';
import { esquecerColunas } from '../repositorio';
import { recarregarTerminal } from '../terminal';

/** Forgets every cache and open tab of the previous test and logs the admin operator in. */
export function limparEstadoDaVenda(): void {
  recarregarTerminal();
  recarregarProdutos();
  esquecerColunas();
  vendasAbertas.esquecer();
  sessaoOperador.definir({ email: 'admin@x', senha: '', usuarioId: 1, empresaId: EMPRESA, nome: 'ADMIN', nivelId: 1, terminal: false });
}

/** The one product a code finds at the retail table (a test error otherwise). */
export async function produto(codigo: string): Promise<ProdutoDaVenda> {
  const r = await servicoDeProdutos.buscar(codigo, VAREJO);
  if (r.tipo !== 'um') throw new Error(`código ${codigo}: ${r.tipo}`);
  return r.produto;
}

/**
 * Opens the test's database with the fixture catalogue and terminal 7 (cashier layout,
 * retail table, document model 3 "DAV", channel 1); `pdv` adds to or replaces fields of
 * the terminal's record. Series and anything else are the test's own.
 */
export function semearTerminal(arquivo: string, pdv: Record<string, unknown> = {}): Database.Database {
  const db = new Database(arquivo);
  criarTabelas(db);
  popular(db, '2026-03-10');
  inserir(db, 'pdv', {
    id: 7,
    empresa_id: EMPRESA,
    layout: 'pdv',
    modelo_pre_venda: 'nenhum',
    tabela_preco_id: VAREJO,
    produtos_armazenamento_id: LOJA,
    canal_venda_id: 1,
    modelo_documento_default: 3,
    active_checkout: 0,
    ...pdv,
  });
  inserir(db, 'modelo_documento', { id: 3, abreviacao: 'DAV', ativo: 1 });
  inserir(db, 'canais_vendas', { id: 1, descricao: 'LOJA FISICA', ativo: 1 });
  inserir(db, 'nivel', { id: 1, descricao: 'ADMIN', dados: '{}' });
  db.exec(`CREATE TABLE sincronizacao (${COLUNAS_SINCRONIZACAO.map(([c, d]) => `"${c}" ${d}`).join(', ')})`);
  return db;
}
