import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { dentroDoHost } from './shell/host';
import { host } from './shell/comandosHost';
import { versaoExibida } from './shell/versao';

// Entry point until the shell takes over: product name, display version and a check
// that the host answers.
function Inicio() {
  const [resposta, setResposta] = useState<string>('');
  const testar = async () => {
    try {
      setResposta(await host.md5Hex('zelvio'));
    } catch (e) {
      setResposta(e instanceof Error ? e.message : String(e));
    }
  };
  return (
    <main style={{ fontFamily: 'sans-serif', padding: 24 }}>
      <h1>Zelvio GO</h1>
      <p data-testid="versao">{versaoExibida}</p>
      <p>{dentroDoHost ? 'Conectado ao aplicativo.' : 'Fora do aplicativo.'}</p>
      <button data-testid="testar-host" onClick={testar}>
        Testar
      </button>
      <pre data-testid="resposta-host">{resposta}</pre>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Inicio />
  </StrictMode>,
);
