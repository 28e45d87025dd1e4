// The release service: the automatic decision by the operator's level, the supervisor's
// check in the dialog (locally, or by the ERP for its own rules and routes), and where
// granted records go (into the sale, or queued for upload on their own).
import { erpApi } from '../../api';
import { bancoLocal, filaUpload, type Executor } from '../../data';
import { authLocal } from '../../session/authLocal';
import { logUi } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { caixaAbertoLocal, lerTerminal, novoUuid } from '../caixa/situacao';
import { autonomiaNaTabela, chaveDoTipo, flagDoTipo, lerParametros, lerPermissoes, nivelCobre } from './permissoes';
import { detalheDe } from './textos';
import type { Credenciais, PedidoDeLiberacao, RegistroDeLiberacao } from './tipos';

// Kinds still decided by the level when the company requires a supervisor's password.
const SEMPRE_PELO_NIVEL = new Set([
  'abrirCaixa',
  'abrirGaveta',
  'fecharCaixa',
  'sangria',
  'suprimento',
  'baixarPendentes',
  'receberCrediario',
  'imprimirPendencia',
  'importarCondicionalReserva',
  'consultarProdutos',
  'verCusto',
]);
// Kinds whose automatic grant is still recorded ("ciencia").
const REGISTRA_QUEM_PODE = new Set(['vendaSemSaldo', 'crediarioBloqueado', 'limiteCredito']);
const DEZ_MINUTOS = 10 * 60 * 1000;

export type OrigemDaLiberacao = 'caixa' | { tabela: string; pdv_uuid: string } | null;

const agoraIso = () => new Date().toISOString();

/** A record for a request, parts included for a combined one. */
export function registroPara(
  pedido: PedidoDeLiberacao,
  quem: { requerenteId: number; autorizadorId: number; autorizador: string; meio: RegistroDeLiberacao['meio']; em?: string },
): RegistroDeLiberacao {
  const em = quem.em ?? agoraIso();
  const base: RegistroDeLiberacao = {
    tipo: pedido.tipo,
    flag: flagDoTipo(pedido.tipo),
    requerenteId: quem.requerenteId,
    autorizadorId: quem.autorizadorId,
    autorizador: quem.autorizador,
    meio: quem.meio,
    em,
    detalhe: detalheDe(pedido),
  };
  if (pedido.tipo === 'varios') base.partes = (pedido.pedidos ?? []).map((p) => registroPara(p, { ...quem, em }));
  return base;
}

/** The parts of a record, a combined one flattened. */
export const partesDe = (r: RegistroDeLiberacao): RegistroDeLiberacao[] => (r.tipo === 'varios' && r.partes ? r.partes.flatMap(partesDe) : [r]);

/** Records as stored: parts flattened, automatic ones left out, `tipo` as permission key. */
export function registrosParaGuardar(r: RegistroDeLiberacao): RegistroDeLiberacao[] {
  return partesDe(r)
    .filter((p) => p.meio !== 'automatica')
    .map((p) => {
      const { partes: _p, ...resto } = p;
      return { ...resto, tipo: chaveDoTipo(p.tipo) ?? p.tipo };
    });
}

function base64Utf8(t: string): string {
  let bin = '';
  for (const b of new TextEncoder().encode(t)) bin += String.fromCharCode(b);
  return btoa(bin);
}

function lerData(v: unknown): number | null {
  if (v === null || v === undefined || v === '') return null;
  const n = typeof v === 'number' ? v : Date.parse(String(v));
  return Number.isFinite(n) ? n : null;
}

function operador() {
  const op = sessaoOperador.obter();
  return op && typeof op.usuarioId === 'number' ? op : null;
}

export const liberacaoService = {
  /** The automatic decision: an "automatica" record when the operator's level covers it, else nothing. */
  async avaliar(pedido: PedidoDeLiberacao, ex: Executor = bancoLocal): Promise<RegistroDeLiberacao | null> {
    const op = operador();
    if (!op || pedido.tipo === 'regrasDoServidor' || pedido.tipo === 'rota') return null;
    const [perm, par] = await Promise.all([lerPermissoes(op.nivelId ?? null, ex), lerParametros(ex)]);
    if (par.exigirSenha && !SEMPRE_PELO_NIVEL.has(pedido.tipo)) return null;
    if (!nivelCobre(perm, pedido)) return null;
    return registroPara(pedido, { requerenteId: op.usuarioId, autorizadorId: op.usuarioId, autorizador: op.nome, meio: 'automatica' });
  },

  /** A supervisor's credentials typed in the dialog; throws with the text to show. */
  async autorizar(pedido: PedidoDeLiberacao, cred: Credenciais, ex: Executor = bancoLocal): Promise<RegistroDeLiberacao> {
    const op = operador();
    if (!op) throw new Error('Sem operador logado.');
    if (pedido.tipo === 'regrasDoServidor' || pedido.tipo === 'rota') return liberacaoService.autorizarNoServidor(pedido, cred);
    const sup = cred.modo === 'senha' ? await authLocal.autenticar(cred.usuario, cred.senha) : await authLocal.autenticarPorCartao(cred.cartao);
    const perm = await lerPermissoes(sup.nivelId, ex);
    if (!nivelCobre(perm, pedido)) throw new Error(`${sup.nome} não tem permissão para liberar isto.`);
    return registroPara(pedido, { requerenteId: op.usuarioId, autorizadorId: sup.usuarioId, autorizador: sup.nome, meio: cred.modo });
  },

  /** Server rules and guarded routes: the ERP judges the credentials and answers protocols. */
  async autorizarNoServidor(pedido: PedidoDeLiberacao, cred: Credenciais): Promise<RegistroDeLiberacao> {
    const op = operador();
    if (!op) throw new Error('Sem operador logado.');
    let credenciais: Record<string, string>;
    if (cred.modo === 'senha') credenciais = { usuario: cred.usuario.trim(), senha: cred.senha };
    else {
      const c = cred.cartao.trim();
      if (!c) throw new Error('Passe o cartão.');
      credenciais = { cartao: base64Utf8(c) };
    }
    const registro = registroPara(pedido, {
      requerenteId: op.usuarioId,
      autorizadorId: 0,
      autorizador: cred.modo === 'senha' ? cred.usuario.trim() : 'cartão',
      meio: cred.modo,
    });
    if (pedido.tipo === 'rota') {
      const r = await erpApi.post<Record<string, unknown>>('/auth/permission/authorize', {
        alvo: { tipo: 'rota', metodo: pedido.metodo, url: pedido.url, caminho: pedido.caminho },
        ...credenciais,
      });
      if (r.error) throw new Error(r.msg || `Erro ${r.statusCode}`);
      const protocolo = r.data?.protocolo;
      registro.protocolos = protocolo !== undefined && protocolo !== null && String(protocolo) !== '' ? [String(protocolo)] : [];
      registro.expiraEm = lerData(r.data?.expira_em) ?? Date.now() + DEZ_MINUTOS;
      return registro;
    }
    const regras = Array.isArray(pedido.regras) ? (pedido.regras as Array<{ codigo: string }>) : [];
    const r = await erpApi.post<Record<string, unknown>>('/auth/permission/authorize', {
      regras: regras.map((x) => x.codigo),
      cliente_id: pedido.clienteId ?? null,
      ...credenciais,
    });
    if (r.error) throw new Error(r.msg || `Erro ${r.statusCode}`);
    const lista = Array.isArray(r.data?.protocolos) ? (r.data.protocolos as Array<Record<string, unknown>>) : [];
    registro.protocolos = lista.map((x) => String(x?.protocolo ?? '')).filter(Boolean);
    return registro;
  },

  /** The operator's autonomy on a table: null = no limit; 0 with nobody logged in. */
  async autonomiaDoOperador(tabelaId: unknown, ex: Executor = bancoLocal): Promise<number | null> {
    const op = operador();
    if (!op) return 0;
    return autonomiaNaTabela(await lerPermissoes(op.nivelId ?? null, ex), tabelaId);
  },

  /** Whether the operator's level holds a terminal permission key (checked with no dialog). */
  async podeNoNivel(chave: string, ex: Executor = bancoLocal): Promise<boolean> {
    const op = operador();
    if (!op) return false;
    if (op.nivelId === 1) return true;
    const p = await lerPermissoes(op.nivelId ?? null, ex);
    return p.raiz || p.pdv.has(chave);
  },

  /** Automatic grants of these kinds are still recorded, with who had the level's permission. */
  registraQuemPode(pedido: PedidoDeLiberacao): boolean {
    return pedido.tipo === 'varios' ? (pedido.pedidos ?? []).some((p) => liberacaoService.registraQuemPode(p)) : REGISTRA_QUEM_PODE.has(pedido.tipo);
  },

  comRegistro(r: RegistroDeLiberacao): RegistroDeLiberacao {
    if (r.tipo === 'varios') return { ...r, partes: (r.partes ?? []).map((p) => liberacaoService.comRegistro(p)) };
    if (r.meio !== 'automatica' || !REGISTRA_QUEM_PODE.has(r.tipo)) return r;
    return { ...r, meio: 'ciencia', detalhe: `${r.detalhe} — liberado por ${r.autorizador}, com a permissão do nível` };
  },

  /** Appends a record (its parts) to `vendas.dados.liberacoes` of a sale; throws when it cannot. */
  async registrarNaVenda(hibridoId: number, r: RegistroDeLiberacao, transacao?: Executor): Promise<void> {
    const lista = registrosParaGuardar(r);
    if (lista.length === 0) return;
    const ex = transacao ?? bancoLocal;
    const [l] = await ex.select<Record<string, unknown>>('SELECT "dados" FROM "vendas" WHERE "hibrido_id" = $1', [hibridoId]);
    if (!l) throw new Error('A venda não foi gravada.');
    let dados: Record<string, unknown> = {};
    try {
      const v = typeof l.dados === 'string' ? JSON.parse(l.dados) : l.dados;
      if (v && typeof v === 'object' && !Array.isArray(v)) dados = v as Record<string, unknown>;
    } catch {
      // unreadable: taken as empty
    }
    const antes = Array.isArray(dados.liberacoes) ? dados.liberacoes : [];
    await ex.execute('UPDATE "vendas" SET "dados" = $1 WHERE "hibrido_id" = $2', [JSON.stringify({ ...dados, liberacoes: [...antes, ...lista] }), hibridoId]);
  },

  /**
   * Logs records not tied to a sale and queues them as one "liberacao" document tied to
   * their origin ("caixa": this terminal's open register). No origin: logged only.
   * Failures are logged, never shown.
   */
  async registrarForaDaVenda(registros: RegistroDeLiberacao[], origem: OrigemDaLiberacao = 'caixa'): Promise<number | null> {
    const partes = registros.flatMap(partesDe).filter((p) => p.meio !== 'automatica');
    for (const p of partes)
      void logUi.evento('liberacao', `${p.detalhe} — ${p.meio} por ${p.autorizador} (usuário ${p.autorizadorId}), pedido por ${p.requerenteId}, ${p.em}`);
    if (partes.length === 0) return null;
    try {
      let alvo: { tabela: string; pdv_uuid: string } | null = null;
      if (origem === 'caixa') {
        const terminal = await lerTerminal();
        const caixa = terminal ? await caixaAbertoLocal(terminal.id) : null;
        alvo = caixa?.pdvUuid ? { tabela: 'financeiro_caixa', pdv_uuid: caixa.pdvUuid } : null;
      } else alvo = origem;
      if (!alvo) return null;
      const lista = registros.flatMap(registrosParaGuardar).map((r) => ({
        ...r,
        pdv_uuid: typeof r.pdv_uuid === 'string' && r.pdv_uuid ? r.pdv_uuid : novoUuid(),
        origem: alvo,
      }));
      if (lista.length === 0) return null;
      return await filaUpload.enfileirar('liberacao', null, lista);
    } catch (e) {
      void logUi.general('liberacao.enfileirar', e);
      return null;
    }
  },
};
