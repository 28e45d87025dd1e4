// Registration of a new terminal: the installer's ERP login, the chosen company's short
// lists, and the creation of the terminal already released, stored as the local
// terminal record with its first download pending.
import { erpApi, erpAuth, listasCurtas } from '../../api';
import type { ResultadoInstalacao } from '../../api/erpAuth';
import { aoEncerrarSessao } from '../../shell/sessao';
import { pdvHelper, pdvStore } from '../../session/terminal';
import { NOMES_DAS_LISTAS, listasVazias, type ItemDeLista, type ListasPdv } from './proposta';
import type { DocumentoPdv, Registro, TabelaPermitida } from './regras';

export const ROTA_NOVO_PDV = '/general/pdv/new';

/** The installer's ERP user and password: memory only, never logged. */
let credenciais: { usuario: string; senha: string } | undefined;

export const credenciaisInstalacao = {
  definir(usuario: string, senha: string): void {
    credenciais = { usuario, senha };
  },
  obter: () => credenciais,
  limpar(): void {
    credenciais = undefined;
  },
};

aoEncerrarSessao('credenciaisInstalacao', () => credenciaisInstalacao.limpar());

export type PedidoDeRegistro = {
  apelido: string;
  configuracao: Registro;
  documentos: { modelo_documento_id: number; ativo: boolean }[] | DocumentoPdv[];
  tabelas: TabelaPermitida[];
};

const textoDe = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

export const registroPdv = {
  /** The installer's ERP login, for the company when given. */
  entrar(usuario: string, senha: string, empresaId?: number): Promise<ResultadoInstalacao> {
    credenciaisInstalacao.definir(usuario, senha);
    return erpAuth.autenticarInstalacao(usuario, senha, empresaId);
  },

  /** The company's short lists (series and storage scoped to the company). */
  async listas(empresaId: number): Promise<ListasPdv> {
    const e = String(empresaId ?? '');
    const r = await listasCurtas([...NOMES_DAS_LISTAS], { 'serie-empresa': e, 'armazenamento-empresa': e });
    const out = listasVazias();
    for (const n of NOMES_DAS_LISTAS) out[n] = (r[n] ?? []) as ItemDeLista[];
    return out;
  },

  /** Creates the terminal on the ERP, released, and stores it as the local terminal record. */
  async registrarLiberado({ apelido, configuracao, documentos, tabelas }: PedidoDeRegistro): Promise<Registro> {
    const nome = apelido.trim().toUpperCase();
    if (!nome) throw new Error('Informe a identificação do PDV.');
    if (await pdvHelper.existe()) throw new Error('Este PDV já está registrado.');
    if (!(await pdvHelper.temEstrutura()))
      throw new Error('Estrutura do banco ainda não sincronizada. Verifique a conexão e reabra o aplicativo antes de registrar.');
    const r = await erpApi.post<Registro>(ROTA_NOVO_PDV, { ...configuracao, apelido: nome, origem: 'D', documentos, tabelas });
    if (r.error) throw new Error(r.msg || 'Falha no cadastro do PDV');
    const resposta: Registro = r.data && typeof r.data === 'object' && !Array.isArray(r.data) ? r.data : {};
    const token = textoDe(resposta.token) || textoDe(resposta.token_pdv);
    if (!token) throw new Error('O servidor criou o PDV mas não devolveu o token. O cadastro não foi salvo — tente novamente.');
    const registro: Registro = { ...resposta, token, status: textoDe(resposta.status) || 'A', first_sinc: true };
    await pdvStore.inserir(registro);
    return registro;
  },
};
