// The customers' conditional rule files on the server: read, save (changed fields and
// the reason) and the list.
import { erpApi, rotasApi, type ResultadoApi } from '../../../api';
import { t } from '../../../i18n';
import type { Obj } from './regras';

const falha = (r: ResultadoApi<unknown>, padrao: string) => new Error(r.statusCode !== 0 && r.msg ? r.msg : padrao);

export const fichaService = {
  async ler(clienteId: number): Promise<Obj> {
    const r = await erpApi.get<Obj>(rotasApi.SALES.CONDITIONAL_CLIENT_PROFILE(clienteId));
    if (r.error) throw falha(r, t('condicionalClientes.erros.carregar'));
    return r.data ?? {};
  },

  async gravar(clienteId: number, corpo: Obj): Promise<Obj> {
    const r = await erpApi.put<Obj>(rotasApi.SALES.CONDITIONAL_CLIENT_PROFILE(clienteId), corpo);
    if (r.error) throw falha(r, t('condicionalClientes.erros.gravar'));
    return r.data ?? {};
  },

  async listar(body: Obj): Promise<{ itens: Obj[]; total: number }> {
    const r = await erpApi.post<Obj>(rotasApi.SALES.CONDITIONAL_CLIENT_LIST, body);
    if (r.error) throw falha(r, t('condicionalClientes.erros.listar'));
    const d = r.data ?? {};
    const itens = Array.isArray(d.itens) ? (d.itens as Obj[]) : Array.isArray(d) ? (d as unknown as Obj[]) : [];
    return { itens, total: Number(d.total ?? itens.length) || itens.length };
  },
};
