// The seller's workspace on the server: appointments and slots, blocks, working hours and
// the interest queue.
import { desembrulhar, erpApi } from '../../api';
import type { Periodo, Slot } from './regras';

type Obj = Record<string, unknown>;
const lista = <T = Obj>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const enc = (v: number) => encodeURIComponent(String(v));

export interface Compromisso {
  id: number;
  pessoa_id: number | null;
  n_cliente: string | null;
  tipo: string;
  assunto: string;
  inicio: string;
  fim: string;
  status: 'agendado' | 'concluido' | 'cancelado' | string;
  resultado: string | null;
  data_conclusao: string | null;
  motivo_cancelamento: string | null;
}
export interface Bloqueio {
  id: number;
  inicio: string;
  fim: string;
  motivo: string;
}

export const agendaServidor = {
  async listar(inicio: string, fim: string): Promise<{ compromissos: Compromisso[]; bloqueios: Bloqueio[]; tipos: string[] }> {
    const d = desembrulhar(await erpApi.post<Obj>('/workspace/agenda/list', { inicio, fim })) ?? {};
    return { compromissos: lista(d.compromissos), bloqueios: lista(d.bloqueios), tipos: lista<string>(d.tipos) };
  },
  async slots(dia: string): Promise<Slot[]> {
    return lista(desembrulhar(await erpApi.get('/workspace/agenda/slots', { params: { data: dia } })));
  },
  async gravar(c: Partial<Compromisso> & { pessoa_id: number | null }, id?: number): Promise<void> {
    desembrulhar(id ? await erpApi.put(`/workspace/agenda/${enc(id)}`, c) : await erpApi.post('/workspace/agenda', c));
  },
  async concluir(id: number, data_conclusao: string, resultado: string): Promise<void> {
    desembrulhar(await erpApi.put(`/workspace/agenda/${enc(id)}/finish`, { data_conclusao, resultado }));
  },
  async cancelar(id: number, motivo: string): Promise<void> {
    desembrulhar(await erpApi.put(`/workspace/agenda/${enc(id)}/inactive`, { motivo }));
  },
  async bloquear(b: Omit<Bloqueio, 'id'>, id?: number): Promise<void> {
    desembrulhar(id ? await erpApi.put(`/workspace/agenda/bloqueio/${enc(id)}`, b) : await erpApi.post('/workspace/agenda/bloqueio', b));
  },
  async desbloquear(id: number): Promise<void> {
    desembrulhar(await erpApi.delete(`/workspace/agenda/bloqueio/${enc(id)}`));
  },
  async expediente(): Promise<Periodo[][]> {
    const d = desembrulhar(await erpApi.get<Obj>('/workspace/agenda/expediente'));
    const dias = lista<Periodo[]>(d?.dias);
    return Array.from({ length: 7 }, (_, i) => lista<Periodo>(dias[i]).map((p) => ({ inicio: String(p.inicio ?? ''), fim: String(p.fim ?? '') })));
  },
  async salvarExpediente(dias: Periodo[][]): Promise<void> {
    desembrulhar(await erpApi.put('/workspace/agenda/expediente', { dias }));
  },
  async interesses(): Promise<Obj[]> {
    return lista(desembrulhar(await erpApi.get('/inventory/product/wishlist/interessados')));
  },
};
