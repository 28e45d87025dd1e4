// The route table: hash locations, guards, validated search parameters and lazily
// loaded screens.
import type { ComponentType, ReactNode } from 'react';
import {
  Outlet,
  createHashHistory,
  createRootRoute,
  createRoute,
  createRouter,
  lazyRouteComponent,
  redirect,
  type AnyRoute,
} from '@tanstack/react-router';
import { estaLogado } from './sessao';
import { validarBuscaConsultarPreco, validarBuscaNotificacoes, validarBuscaPessoa } from './buscaDeRotas';
import { SomenteUsuarioProprio } from './tela/Guardas';
import { ErroDeTela, NaoEncontrada } from './tela/Erros';

type Carregar = () => Promise<{ default: ComponentType }>;

const exigirLogin = () => {
  if (!estaLogado()) throw redirect({ to: '/login', replace: true });
};

const raiz = createRootRoute({ component: Outlet });

function rota(path: string, carregar: Carregar, op: { proprio?: boolean; validateSearch?: (s: Record<string, unknown>) => object } = {}) {
  const Tela = lazyRouteComponent(carregar);
  const Componente = Tela as unknown as ComponentType;
  const component = op.proprio
    ? () => (
        <SomenteUsuarioProprio>
          <Componente />
        </SomenteUsuarioProprio>
      )
    : Tela;
  return createRoute({
    getParentRoute: () => raiz,
    path,
    component,
    beforeLoad: exigirLogin,
    ...(op.validateSearch ? { validateSearch: op.validateSearch } : {}),
  }) as AnyRoute;
}

const login = createRoute({
  getParentRoute: () => raiz,
  path: '/login',
  component: lazyRouteComponent(() => import('../session/TelaLogin')),
  beforeLoad: () => {
    if (estaLogado()) throw redirect({ to: '/', replace: true });
  },
});

const rotas: AnyRoute[] = [
  rota('/', () => import('./casa/Casa')),
  login as AnyRoute,
  rota('/venda', () => import('./tela/Venda')),
  rota('/checkout', () => import('../selling/venda/TelaCheckout')),
  rota('/balcao', () => import('../selling/venda/TelaBalcao')),
  rota('/consultar-preco', () => import('../selling/listas/TelaConsultarPreco'), { validateSearch: validarBuscaConsultarPreco }),
  rota('/minhas-vendas', () => import('../selling/listas/TelaMinhasVendas'), { proprio: true }),
  rota('/pendentes', () => import('../selling/listas/TelaPendentes')),
  rota('/expediente', () => import('../customers/agenda/TelaExpediente'), { proprio: true }),
  rota('/devolucao', () => import('../customers/devolucao/TelaDevolucoes')),
  rota('/devolucao/$id', () => import('../customers/devolucao/TelaDevolucao')),
  rota('/devolucao/nova/$codigo', () => import('../customers/devolucao/TelaNovaDevolucao')),
  rota('/condicional', () => import('../customers/condicional/TelaCondicionais')),
  rota('/condicional/clientes', () => import('../customers/condicional/TelaCondicionalClientes')),
  rota('/condicional/$id', () => import('../customers/condicional/TelaCondicional')),
  rota('/pessoas', () => import('../customers/pessoas/TelaPessoas')),
  rota('/pessoas/$id', () => import('../customers/pessoas/TelaPessoa'), { validateSearch: validarBuscaPessoa }),
  rota('/agenda', () => import('../customers/agenda/TelaAgenda'), { proprio: true }),
  rota('/interesses', () => import('../customers/agenda/TelaInteresses')),
  rota('/notificacoes', () => import('../realtime/TelaNotificacoes'), { proprio: true, validateSearch: validarBuscaNotificacoes }),
  rota('/perfil', () => import('../session/TelaPerfil'), { proprio: true }),
  rota('/configuracao', () => import('../admin/configuracao/TelaConfiguracao')),
  rota('/configuracao-pdv', () => import('../admin/terminal/TelaConfiguracaoPdv')),
  rota('/logs', () => import('../admin/suporte/TelaLogs')),
];

/** Search text as plain strings both ways: the validators decide what a value means. */
function lerBusca(texto: string): Record<string, unknown> {
  // In serve mode the page's own "?token=…" may be glued after the route's search: drop it.
  const proprio = (texto.startsWith('?') ? texto.slice(1) : texto).split('?')[0];
  return Object.fromEntries(new URLSearchParams(proprio));
}
function escreverBusca(busca: Record<string, unknown>): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(busca)) if (v !== undefined && v !== null) q.append(k, String(v));
  const s = q.toString();
  return s ? `?${s}` : '';
}

export function criarRoteador(Envoltorio?: (p: { children: ReactNode }) => React.JSX.Element) {
  return createRouter({
    routeTree: raiz.addChildren(rotas),
    history: createHashHistory(),
    scrollRestoration: true,
    defaultErrorComponent: ErroDeTela,
    defaultNotFoundComponent: NaoEncontrada,
    parseSearch: lerBusca,
    stringifySearch: escreverBusca,
    ...(Envoltorio ? { InnerWrap: Envoltorio } : {}),
  });
}

export type Roteador = ReturnType<typeof criarRoteador>;
