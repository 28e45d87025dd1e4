import { prepararAtualizacao, registrarRotasAtualizacao } from "./atualizacao.ts";
import { gerarDemo, jaTemDados, type OpcoesDemo } from "./demo.ts";
import { Erp, type OpcoesErp } from "./erp.ts";
import { registrarRotasAdmin } from "./rotas-admin.ts";
import { gravarArquivo, registrarRotasNegocio } from "./rotas-negocio.ts";
import { registrarRotasTerminal } from "./rotas-terminal.ts";
import { registrarRotasCamposLista } from "./rotas/campos-lista.ts";
import { registrarRotasFechamento } from "./rotas/fechamento.ts";
import { registrarRotasCaixa } from "./rotas/caixa.ts";
import { registrarRotasHistorico } from "./rotas/historico.ts";
import { registrarRotasValePresente } from "./rotas/vale-presente.ts";
import { registrarRotasLiberacao } from "./rotas/liberacao.ts";
import { registrarRotasPessoas } from "./rotas/pessoas.ts";
import { registrarRotasAgenda } from "./rotas/agenda.ts";
import { registrarRotasTitulos } from "./rotas/titulos.ts";
import { registrarRotasDevolucao, semearDevolucoes } from "./rotas/devolucao.ts";
import { registrarRotasPendentes, semearPendentes } from "./rotas/pendentes.ts";
import { registrarRotasMinhasVendas } from "./rotas/minhas-vendas.ts";
import { registrarRotasReservas } from "./rotas/reservas.ts";
import { registrarRotasRecebimento, semearRecebimentos } from "./rotas/recebimento.ts";
import { registrarRotasCondicional } from "./rotas/condicional.ts";
import { semearCondicionais } from "./rotas/condicional-dados.ts";

export interface OpcoesApp extends OpcoesErp {
  demo?: boolean | Omit<OpcoesDemo, "gravarArquivo">;
}

/** Builds, seeds (when asked and the base is empty) and starts the stand-in. */
export async function iniciarErp(op: OpcoesApp): Promise<Erp> {
  const erp = new Erp(op);
  registrarRotasTerminal(erp);
  registrarRotasNegocio(erp);
  registrarRotasAtualizacao(erp);
  registrarRotasAdmin(erp);
  registrarRotasCamposLista(erp);
  registrarRotasFechamento(erp);
  registrarRotasCaixa(erp);
  registrarRotasHistorico(erp);
  registrarRotasValePresente(erp);
  registrarRotasLiberacao(erp);
  registrarRotasPessoas(erp);
  registrarRotasAgenda(erp);
  registrarRotasTitulos(erp);
  registrarRotasDevolucao(erp);
  registrarRotasPendentes(erp);
  registrarRotasMinhasVendas(erp);
  registrarRotasReservas(erp);
  registrarRotasRecebimento(erp);
  registrarRotasCondicional(erp);
  if (op.demo && !jaTemDados(erp.db)) {
    const d = typeof op.demo === "object" ? op.demo : {};
    gerarDemo(erp.db, {
      ...d,
      gravarArquivo: (nome, tipo, dados) => gravarArquivo(erp, nome, tipo, dados, "images"),
      progresso: d.progresso ?? ((t) => erp.log(`demo: ${t}`)),
    });
  }
  if (op.demo) semearDevolucoes(erp.db);
  if (op.demo) semearPendentes(erp.db);
  if (op.demo) semearRecebimentos(erp.db);
  if (op.demo) semearCondicionais(erp.db);
  await erp.iniciar();
  await prepararAtualizacao(erp);
  return erp;
}
