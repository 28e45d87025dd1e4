// What the register's buttons and shortcuts do: the rules first, then the supervisor
// release, then the dialog (mounted once at the root and driven by `lojaDialogoCaixa`).
// Printing and the drawer never undo the cash record that came before them.
import { bancoLocal, lerOuVazio } from '../../data';
import type { DocumentoImpresso } from '../../domain/escpos';
import { t } from '../../i18n';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { criarLoja } from '../../shell/loja';
import { logUi, mensagemDeErro } from '../../shell/log';
import { liberacaoService, pedirLiberacao, type PedidoDeLiberacao, type RegistroDeLiberacao } from '../liberacao/entrada';
import type { EmpresaRecibo } from '../recibos/pecas';
import { impressao, type EventoGaveta } from '../recibos/impressao';
import { caixaStore } from './loja';
import type { TipoMovimento } from './servidor';
import {
  ErroDoCaixa,
  exigirCaixaDoOperador,
  exigirDonoDaGaveta,
  exigirPodeAbrir,
  type CaixaLocal,
  type SituacaoCaixa,
} from './situacao';

export type DialogoCaixa =
  | { tipo: 'abrir'; liberacao: RegistroDeLiberacao }
  | { tipo: 'movimento'; movimento: TipoMovimento; modo: 'nova' | 'lista'; caixa: CaixaLocal & { id: number }; liberacao?: RegistroDeLiberacao }
  | { tipo: 'fechar'; caixa: CaixaLocal & { id: number } };

export const lojaDialogoCaixa = criarLoja<DialogoCaixa | null>(null);

/** Sale tabs still open: the sale screen tells how many (closing is refused while any). */
let vendasAbertas: () => number | Promise<number> = () => 0;
export function definirContadorDeVendasAbertas(f: () => number | Promise<number>): void {
  vendasAbertas = f;
}

function mostrarErro(e: unknown, contexto: string): void {
  if (e instanceof ErroDoCaixa) {
    aviso.erro(e.message, e.titulo);
    return;
  }
  void logUi.general(contexto, e);
  aviso.erro(mensagemDeErro(e));
}

// --- releases tied to the register -------------------------------------------------------

/**
 * Logs a release granted outside a sale and queues it tied to the register (its
 * `pdv_uuid`). Automatic grants are not queued. Failures are only logged.
 */
export async function registrarLiberacaoNoCaixa(registro: RegistroDeLiberacao, pdvUuid: string | null | undefined): Promise<void> {
  await liberacaoService.registrarForaDaVenda([registro], pdvUuid ? { tabela: 'financeiro_caixa', pdv_uuid: pdvUuid } : null);
}

async function liberar(pedido: PedidoDeLiberacao, caixa: CaixaLocal | null): Promise<RegistroDeLiberacao | null> {
  const r = await pedirLiberacao(pedido);
  if (r && caixa) void registrarLiberacaoNoCaixa(r, caixa.pdvUuid);
  return r;
}

// --- printing ----------------------------------------------------------------------------------

export async function empresaDoRecibo(): Promise<EmpresaRecibo | null> {
  try {
    const [l] = await lerOuVazio(
      () =>
        bancoLocal.select<Record<string, unknown>>(
          'SELECT e.* FROM "empresa" e JOIN "pdv" p ON p."empresa_id" = e."id" ORDER BY p.rowid DESC LIMIT 1',
        ),
      [],
    );
    if (!l) return null;
    const s = (v: unknown) => (v === null || v === undefined ? null : String(v));
    return {
      razaoSocial: s(l.empresa) ?? s(l.nomeresumido) ?? '',
      fantasia: s(l.fantasia),
      cnpj: s(l.cnpj),
      logradouro: s(l.endereco),
      numero: s(l.numero),
      cidade: s(l.cidade),
      uf: s(l.uf),
      fone: s(l.telefone),
    };
  } catch (e) {
    void logUi.general('caixa/empresa', e);
    return null;
  }
}

export type ResultadoDaImpressao = 'impresso' | 'semImpressora' | 'falhou';

/**
 * The print prompts of a register document (always direct): the first copy at once,
 * then the offer of a second one. Without a receipt printer nothing is sent and the
 * event is logged. A failure is shown and logged; the caller's record stays.
 */
export async function imprimirDocumento(doc: DocumentoImpresso): Promise<ResultadoDaImpressao> {
  if (!impressao.temImpressora()) {
    void logUi.evento('impressao', `${doc.titulo}: não impresso — sem impressora no conf.ini`);
    return 'semImpressora';
  }
  const r = await impressao.imprimir(doc);
  if (!r.ok) {
    aviso.erro(impressao.mensagem(r), t('cashier.impressao.falhou'));
    return 'falhou';
  }
  if (await confirmar({ titulo: t('impressao.segundaVia') })) {
    const r2 = await impressao.imprimir(doc);
    if (!r2.ok) aviso.erro(impressao.mensagem(r2), t('cashier.impressao.falhou'));
  }
  return 'impresso';
}

/** Automatic kick after an event, when the terminal asks for it; failures are only logged. */
export async function gavetaAutomatica(evento: EventoGaveta, s?: SituacaoCaixa | null): Promise<void> {
  try {
    const situacao = s ?? (await caixaStore.garantirCarga());
    await impressao.aoConcluir(evento, !!situacao.terminal?.gavetaAutomatica);
  } catch (e) {
    void logUi.general(`gaveta/${evento}`, e);
  }
}

// --- the operations ------------------------------------------------------------------------------

async function situacaoAtual(): Promise<SituacaoCaixa> {
  return caixaStore.recarregar();
}

export const acoesDoCaixa = {
  /** "Abrir Caixa": refusals, the release, then the opening dialog. */
  async abrir(): Promise<void> {
    try {
      exigirPodeAbrir(await situacaoAtual());
      const liberacao = await pedirLiberacao({ tipo: 'abrirCaixa' });
      if (!liberacao) return;
      lojaDialogoCaixa.definir({ tipo: 'abrir', liberacao });
    } catch (e) {
      mostrarErro(e, 'caixa/abrir');
    }
  },

  /** "Sangria" / "Suprimento": "Nova" opens the form, "Ver lançamentos" the list. */
  async movimento(movimento: TipoMovimento, modo: 'nova' | 'lista' = 'nova'): Promise<void> {
    try {
      const caixa = exigirCaixaDoOperador(await situacaoAtual());
      lojaDialogoCaixa.definir({ tipo: 'movimento', movimento, modo, caixa });
    } catch (e) {
      mostrarErro(e, `caixa/${movimento}`);
    }
  },

  /** "Fechar Caixa" (F12): no open sale, the register rules, the release, then the count. */
  async fechar(): Promise<void> {
    try {
      if ((await vendasAbertas()) > 0) throw new ErroDoCaixa(t('cashier.regras.vendaEmAndamento'));
      const caixa = exigirCaixaDoOperador(await situacaoAtual());
      if (!(await liberar({ tipo: 'fecharCaixa' }, caixa))) return;
      lojaDialogoCaixa.definir({ tipo: 'fechar', caixa });
    } catch (e) {
      mostrarErro(e, 'caixa/fechar');
    }
  },

  /** "Abrir Gaveta": the owner rule, the release, then the drawer document. */
  async abrirGaveta(): Promise<boolean> {
    try {
      const s = await situacaoAtual();
      exigirDonoDaGaveta(s);
      if (!(await liberar({ tipo: 'abrirGaveta' }, s.aberto))) return false;
      const r = await impressao.abrirGaveta();
      if (!r.ok) {
        aviso.erro(impressao.mensagem(r));
        return false;
      }
      return true;
    } catch (e) {
      mostrarErro(e, 'caixa/abrirGaveta');
      return false;
    }
  },

  /** Asks the movement's release (granted by the level's permission for its server action). */
  liberarMovimento: (movimento: TipoMovimento, caixa: CaixaLocal) => liberar({ tipo: movimento }, caixa),

  fecharDialogo(): void {
    lojaDialogoCaixa.definir(null);
  },
};
