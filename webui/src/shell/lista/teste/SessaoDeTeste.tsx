// Serve mode only (demo and end-to-end runs): installs an operator identity and the
// terminal token given in the address, then goes on to `destino`. The ERP still checks
// the credentials when the token is requested, exactly as after a login.
import { useEffect, useState } from 'react';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { erpAuth } from '../../../api';
import { sessaoOperador } from '../../sessao';

export default function SessaoDeTeste() {
  const busca = useSearch({ strict: false }) as Record<string, string | undefined>;
  const navegar = useNavigate();
  const [erro, setErro] = useState('');
  useEffect(() => {
    const email = (busca.email ?? '').trim();
    const senha = busca.senha ?? '';
    const pdv = (busca.pdv ?? '').trim();
    const destino = busca.destino ?? '/';
    if (!email || !senha || !pdv || !destino.startsWith('/')) {
      setErro('email, senha, pdv e destino são obrigatórios');
      return;
    }
    erpAuth.limpar();
    erpAuth.definirFonteDoTokenDoPdv(async () => pdv);
    sessaoOperador.definir({ email, senha, usuarioId: 0, empresaId: 0, nome: email, terminal: false });
    void navegar({ to: destino, replace: true } as never);
  }, [busca, navegar]);
  return <div data-testid="sessao-de-teste">{erro}</div>;
}
