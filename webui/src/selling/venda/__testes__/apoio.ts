// Shared by the sale service tests: a clean sale state per test and products read the
// way a scan reads them.
import { sessaoOperador } from '../../../shell/sessao';
import { EMPRESA, VAREJO } from '../../produtos/__testes__/fixtura';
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
