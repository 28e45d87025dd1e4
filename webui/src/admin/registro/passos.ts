// The wizard's steps and what each needs before "Próximo" lets the operator on.
import { atacadoValido, idPositivo, tabelasPermitidas, type Registro } from './regras';

export const PASSOS = [
  'credenciais',
  'empresa',
  'nome',
  'operacao',
  'comportamento',
  'atacado',
  'expedicao',
  'documentos',
  'resumo',
] as const;
export type Passo = (typeof PASSOS)[number];

export type DadosDoPasso = {
  usuario: string;
  senha: string;
  empresaId?: number;
  apelido: string;
  registro?: Registro;
};

/** The dictionary key of the first failure of the step, or nothing when it may go on. */
export function validarPasso(passo: Passo, d: DadosDoPasso): string | undefined {
  switch (passo) {
    case 'credenciais':
      return d.usuario.trim() && d.senha ? undefined : 'instalacao.erros.credenciais';
    case 'empresa':
      return idPositivo(d.empresaId) !== undefined ? undefined : 'instalacao.erros.empresa';
    case 'nome':
      return d.apelido.trim() ? undefined : 'instalacao.erros.nome';
    case 'operacao': {
      const r = d.registro ?? {};
      if (idPositivo(r.produtos_armazenamento_id) === undefined) return 'instalacao.erros.armazem';
      if (tabelasPermitidas(r).length === 0) return 'instalacao.erros.tabelasPermitidas';
      if (idPositivo(r.tabela_preco_id) === undefined) return 'instalacao.erros.tabelaPadrao';
      if (idPositivo(r.canal_venda_id) === undefined) return 'instalacao.erros.canal';
      if (idPositivo(r.conta_corrente_id) === undefined) return 'instalacao.erros.conta';
      return undefined;
    }
    case 'atacado':
      // The server refuses an incomplete rule; saying so here beats failing on the summary.
      return atacadoValido(d.registro ?? {}) ? undefined : 'instalacao.erros.atacado';
    default:
      return undefined;
  }
}

export const indiceDoPasso = (p: Passo): number => PASSOS.indexOf(p);
export const passoAnterior = (p: Passo): Passo | undefined => PASSOS[indiceDoPasso(p) - 1];
export const proximoPasso = (p: Passo): Passo | undefined => PASSOS[indiceDoPasso(p) + 1];
