// The terminal's record on the ERP: read by id, the company's short lists and TEF
// registrations, and the save. Answers are unwrapped: a refusal becomes an error with
// the server's text.
import { desembrulhar, erpApi, rotasApi } from '../../api';
import { registroPdv } from '../registro/registroPdv';
import type { ListasPdv } from '../registro/proposta';
import type { Registro } from '../registro/regras';
import { lerTefs, type TefDaEmpresa } from './edicao';

const objeto = (v: unknown): Registro | undefined => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Registro) : undefined);

export const registroTerminal = {
  async obter(id: number): Promise<Registro | undefined> {
    return objeto(desembrulhar(await erpApi.get<Registro>(rotasApi.PDV.BY_ID(id))));
  },

  listas(empresaId: number): Promise<ListasPdv> {
    return registroPdv.listas(empresaId);
  },

  async tefsDaEmpresa(empresaId: number): Promise<TefDaEmpresa[]> {
    return lerTefs(desembrulhar(await erpApi.get<unknown>(rotasApi.PDV.TEFS_DA_EMPRESA(empresaId))));
  },

  async salvar(id: number, registro: Registro): Promise<Registro | undefined> {
    return objeto(desembrulhar(await erpApi.put<Registro>(rotasApi.PDV.UPDATE(id), registro)));
  },
};
