// Connection test with the TEF client, for the login screen and the terminal record
// screen: reads the terminal's TEF registration, then asks the TEF client whether it
// answers and sees the PIN pad. The check itself belongs to the TEF dialogue, which
// offers it as the shell action `verificarClienteTef`.
import { t } from '../../i18n';
import { logUi } from '../../shell/log';
import { lojaAcoes } from '../../shell/servicos';
import { pdvHelper } from '../../session/terminal';

export type EstadoTef =
  | { tipo: 'naoTestado' }
  | { tipo: 'semTef' }
  | { tipo: 'inativo'; status: string }
  | { tipo: 'testando' }
  | { tipo: 'conectado'; versao: string; pinpad: boolean }
  | { tipo: 'falhou'; motivo: string };

/** The TEF registration of the terminal record (`tef`, JSON). */
export type RegistroTef = {
  id: unknown;
  status: string;
  codigoPDV?: string;
  codigoAssinaturaTerminal?: string;
  contaPix?: unknown[];
};

export type ClienteTef = { versao: string; pinpad: boolean };
export type VerificadorTef = (registro: RegistroTef) => Promise<ClienteTef>;

const vazio = (v: unknown) => v === null || v === undefined || (typeof v === 'string' && v.trim() === '');

/**
 * The registration as the TEF dialogue accepts it: the `tef` JSON of the record, whose
 * `id` must be the record's `tef_id`; anything else means the terminal has no TEF.
 */
export function registroTefDoTerminal(linha: Record<string, unknown> | undefined): RegistroTef | undefined {
  if (!linha) return undefined;
  let tef: unknown = linha.tef;
  if (typeof tef === 'string') {
    if (!tef.trim()) return undefined;
    try {
      tef = JSON.parse(tef) as unknown;
    } catch {
      return undefined;
    }
  }
  if (!tef || typeof tef !== 'object' || Array.isArray(tef)) return undefined;
  const o = tef as Record<string, unknown>;
  if (vazio(o.id) || vazio(linha.tef_id) || String(o.id).trim() !== String(linha.tef_id).trim()) return undefined;
  return {
    id: o.id,
    status: typeof o.status === 'string' ? o.status.trim() : '',
    codigoPDV: typeof o.codigoPDV === 'string' ? o.codigoPDV : undefined,
    codigoAssinaturaTerminal: typeof o.codigoAssinaturaTerminal === 'string' ? o.codigoAssinaturaTerminal : undefined,
    contaPix: Array.isArray(o.contaPix) ? o.contaPix : undefined,
  };
}

/** Until the TEF dialogue is installed, a check refuses plainly instead of pretending. */
export const verificadorIndisponivel: VerificadorTef = async () => {
  throw new Error(t('config.tef.verificacaoIndisponivel'));
};

export type DependenciasTef = {
  lerRegistro?: () => Promise<RegistroTef | undefined>;
  verificar?: () => VerificadorTef;
  log?: (contexto: string, mensagem: string) => void;
};

function textoDoErro(e: unknown): string {
  if (e instanceof Error && e.message.trim()) return e.message.trim();
  if (typeof e === 'string' && e.trim()) return e.trim();
  return t('config.tef.falhaSemTexto');
}

export function criarTefConexao(dep: DependenciasTef = {}) {
  let estado: EstadoTef = { tipo: 'naoTestado' };
  let emCurso: Promise<EstadoTef> | undefined;
  const ouvintes = new Set<(e: EstadoTef) => void>();
  const log = (m: string) => (dep.log ? dep.log('tef.conexao', m) : void logUi.tef('tef.conexao', m));
  const lerRegistro = dep.lerRegistro ?? (async () => registroTefDoTerminal(await pdvHelper.obter()));

  const mudar = (e: EstadoTef): EstadoTef => {
    estado = e;
    for (const o of [...ouvintes]) {
      try {
        o(e);
      } catch {
        // an observer's fault does not stop the test
      }
    }
    return e;
  };

  async function rodar(): Promise<EstadoTef> {
    let registro: RegistroTef | undefined;
    try {
      registro = await lerRegistro();
    } catch (e) {
      log(textoDoErro(e));
      return mudar({ tipo: 'falhou', motivo: textoDoErro(e) });
    }
    if (!registro) return mudar({ tipo: 'semTef' });
    if (registro.status.toLowerCase() !== 'ativo') return mudar({ tipo: 'inativo', status: registro.status || 'pendente' });
    mudar({ tipo: 'testando' });
    try {
      const c = await (dep.verificar ? dep.verificar() : verificadorIndisponivel)(registro);
      const versao = String(c?.versao ?? '').trim();
      const pinpad = c?.pinpad === true;
      if (!pinpad) log(`client ${versao} sem pinpad encontrado`);
      return mudar({ tipo: 'conectado', versao, pinpad });
    } catch (e) {
      const motivo = textoDoErro(e);
      log(motivo);
      return mudar({ tipo: 'falhou', motivo });
    }
  }

  return {
    estado: (): EstadoTef => estado,
    /** Runs the test; a call while one is running joins it. */
    testar(): Promise<EstadoTef> {
      if (!emCurso)
        emCurso = rodar().finally(() => {
          emCurso = undefined;
        });
      return emCurso;
    },
    /** Back to "naoTestado" (for example when the operator session ends). */
    esquecer(): void {
      if (!emCurso) mudar({ tipo: 'naoTestado' });
    },
    subscribe(f: (e: EstadoTef) => void): () => void {
      ouvintes.add(f);
      return () => ouvintes.delete(f);
    },
  };
}

export type TefConexao = ReturnType<typeof criarTefConexao>;

// The selling feature installs the TEF dialogue's check as a shell action.
const verificadorDaVenda: VerificadorTef = async (registro) => {
  const f = lojaAcoes.obter().verificarClienteTef;
  return f ? f() : verificadorIndisponivel(registro);
};

let verificador: VerificadorTef = verificadorDaVenda;

/** Replaces the client check (nothing: back to the TEF dialogue's shell action). */
export function definirVerificadorTef(f: VerificadorTef | undefined): void {
  verificador = f ?? verificadorDaVenda;
}

export const tefConexao: TefConexao = criarTefConexao({ verificar: () => verificador });
