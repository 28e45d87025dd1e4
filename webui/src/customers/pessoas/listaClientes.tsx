// The customer list (/pessoas, grid "clientesList") on the shared list screen: the
// server's customer list, paged, with inactivation and the audit history.
import { desembrulhar, erpApi } from '../../api';
import { t } from '../../i18n';
import { lerEntradasAuditoria, type ColunaLista, type DescricaoLista, type FiltroLista } from '../../shell/lista';

export type LinhaCliente = {
  id: number;
  nome: string | null;
  fantasia: string | null;
  cpf_cnpj: string | null;
  tipo_pessoa: string | null;
  fone: string | null;
  cidade: string | null;
  uf: string | null;
  cliente: boolean;
  fornecedor: boolean;
  ativo: boolean;
  datacriacao: string | null;
  dataatualizacao: string | null;
};

export const ROTAS_CLIENTES = {
  LISTA: '/relationship/person/list',
  INATIVAR: (id: number | string) => `/relationship/person/${encodeURIComponent(String(id))}/inactive`,
  LOG: (id: number | string) => `/relationship/person/${encodeURIComponent(String(id))}/log`,
} as const;

export const POR_PAGINA_CLIENTES = 200;

/** The credit filter's values: crediário permission, then the score classes in order. */
export const FILTROS_DE_CREDITO = ['sem_permissao', 'com_permissao', 'bloqueado', 'inseguro', 'observacao', 'regular', 'confiavel', 'vip', 'premium'] as const;

/** CPF (11 digits) and CNPJ (14 digits) with their marks; anything else as given. */
export function formatarDocumento(doc: unknown): string {
  const d = String(doc ?? '').replace(/\D/g, '');
  if (d.length === 11) return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`;
  if (d.length === 14) return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}-${d.slice(12)}`;
  return String(doc ?? '');
}

/** A Brazilian phone as "(DD) 9XXXX-XXXX" / "(DD) XXXX-XXXX"; others as given. */
export function formatarFone(fone: unknown): string {
  const d = String(fone ?? '').replace(/\D/g, '');
  if (d.length === 11 && d[2] === '9') return `(${d.slice(0, 2)}) ${d.slice(2, 7)}-${d.slice(7)}`;
  if (d.length === 10) return `(${d.slice(0, 2)}) ${d.slice(2, 6)}-${d.slice(6)}`;
  return String(fone ?? '');
}

function formatarData(v: unknown): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(v ?? ''));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : '';
}

export function colunasClientes(): ColunaLista<LinhaCliente>[] {
  const c = (k: string) => t(`pessoas.lista.colunas.${k}`);
  return [
    { field: 'id', headerName: c('id'), width: 80, align: 'right' },
    { field: 'nome', headerName: c('nome'), width: 280 },
    { field: 'fantasia', headerName: c('fantasia'), width: 180, defaultVisible: false },
    { field: 'cpf_cnpj', headerName: c('cpf_cnpj'), width: 160, valueFormatter: formatarDocumento },
    { field: 'fone', headerName: c('fone'), width: 150, valueFormatter: formatarFone },
    { field: 'cidade', headerName: c('cidade'), width: 160 },
    { field: 'uf', headerName: c('uf'), width: 60 },
    {
      field: 'tipo_pessoa',
      headerName: c('tipo_pessoa'),
      width: 100,
      defaultVisible: false,
      valueFormatter: (v) => (v === 'J' ? t('pessoas.lista.juridica') : v === 'F' ? t('pessoas.lista.fisica') : ''),
    },
    { field: 'cliente', headerName: c('cliente'), width: 80, boolean: true, defaultVisible: false },
    { field: 'fornecedor', headerName: c('fornecedor'), width: 100, boolean: true, defaultVisible: false },
    { field: 'ativo', headerName: c('ativo'), width: 70, boolean: true },
    { field: 'datacriacao', headerName: c('datacriacao'), width: 110, valueFormatter: formatarData, defaultVisible: false },
    { field: 'dataatualizacao', headerName: c('dataatualizacao'), width: 120, valueFormatter: formatarData, defaultVisible: false },
  ];
}

export function filtrosClientes(): FiltroLista[] {
  const f = (k: string) => t(`pessoas.lista.filtros.${k}`);
  return [
    { key: 'busca', label: f('busca'), type: 'text', primary: true, placeholder: f('buscaPlaceholder'), width: 320 },
    { key: 'id', label: f('id'), type: 'text', primary: true, width: 90 },
    {
      key: 'ativo',
      label: f('ativo'),
      type: 'select',
      primary: true,
      width: 120,
      defaultValue: 'true',
      options: [
        { label: f('ativos'), value: 'true' },
        { label: f('inativos'), value: 'false' },
      ],
    },
    {
      key: 'score',
      label: f('credito'),
      type: 'select',
      width: 220,
      options: [{ label: f('todos'), value: '' }, ...FILTROS_DE_CREDITO.map((v) => ({ label: t(`pessoas.lista.credito.${v}`), value: v }))],
    },
    { key: 'cidade', label: f('cidade'), type: 'text' },
    {
      key: 'tipo_pessoa',
      label: f('tipo'),
      type: 'select',
      options: [
        { label: f('todos'), value: '' },
        { label: t('pessoas.lista.fisica'), value: 'F' },
        { label: t('pessoas.lista.juridica'), value: 'J' },
      ],
    },
  ];
}

export const fonteClientes: DescricaoLista<LinhaCliente>['dados'] = {
  porPagina: POR_PAGINA_CLIENTES,
  listar: async (body) => {
    const dados = desembrulhar(await erpApi.post<LinhaCliente[]>(ROTAS_CLIENTES.LISTA, body));
    return Array.isArray(dados) ? dados : [];
  },
  // The list asks for reactivation while it shows inactive customers.
  inativar: async (id, motivo, reativar) =>
    desembrulhar(await erpApi.put(ROTAS_CLIENTES.INATIVAR(id), reativar ? { motivo, ativo: true } : { motivo })),
  auditoria: async (id) => lerEntradasAuditoria(desembrulhar(await erpApi.get(ROTAS_CLIENTES.LOG(id)))),
};
