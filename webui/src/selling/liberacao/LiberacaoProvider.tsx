// The release provider at the root: it installs the dialog as the way a supervisor is
// asked, and, while mounted, the requester the API client uses for guarded routes.
import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { protocolosDeLiberacao } from '../../api';
import { DialogoLiberacao } from './DialogoLiberacao';
import { definirPedidorDeLiberacao, pedirLiberacao } from './entrada';
import type { PedidoDeLiberacao, RegistroDeLiberacao } from './tipos';

type ContextoDeLiberacao = { pedir: (pedido: PedidoDeLiberacao) => Promise<RegistroDeLiberacao | null> };
const Contexto = createContext<ContextoDeLiberacao | null>(null);

export function useLiberacao(): ContextoDeLiberacao {
  const c = useContext(Contexto);
  if (!c) throw new Error('useLiberacao fora do LiberacaoProvider.');
  return c;
}

type Aberto = { n: number; pedido: PedidoDeLiberacao; resolver: (r: RegistroDeLiberacao | null) => void };

export function LiberacaoProvider({ children }: { children: ReactNode }) {
  const [aberto, setAberto] = useState<Aberto | null>(null);
  const ocupado = useRef(false);
  const contador = useRef(0);

  useEffect(() => {
    definirPedidorDeLiberacao((pedido) => {
      // One dialog at a time: a second request is refused at once.
      if (ocupado.current) return Promise.resolve(null);
      ocupado.current = true;
      return new Promise<RegistroDeLiberacao | null>((resolver) => setAberto({ n: ++contador.current, pedido, resolver }));
    });
    protocolosDeLiberacao.definirPedido(async ({ metodo, url, caminho, msg }) => {
      const r = await pedirLiberacao({ tipo: 'rota', metodo, url, caminho, descricao: msg });
      if (!r) return null;
      return { protocolo: r.protocolos?.[0] ?? '', expiraEm: r.expiraEm ?? Date.now() };
    });
    return () => {
      definirPedidorDeLiberacao(null);
      protocolosDeLiberacao.definirPedido(null);
    };
  }, []);

  const concluir = (r: RegistroDeLiberacao | null) => {
    const a = aberto;
    ocupado.current = false;
    setAberto(null);
    a?.resolver(r);
  };

  return (
    <Contexto.Provider value={{ pedir: pedirLiberacao }}>
      {children}
      {aberto && <DialogoLiberacao key={aberto.n} pedido={aberto.pedido} aoConcluir={concluir} />}
    </Contexto.Provider>
  );
}
