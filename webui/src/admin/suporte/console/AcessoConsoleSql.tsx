// Where the SQL console opens: the window event raised by Ctrl+Shift+F12 and by the user
// menu. The console's code is fetched on the first opening only, and the dialog is
// dropped when closed, so the next opening asks for the password again.
import { lazy, Suspense, useEffect, useState } from 'react';

export const EVENTO_ABRIR_CONSOLE_SQL = 'zelvio:abrir-console-sql';

const ConsoleSql = lazy(() => import('./ConsoleSql'));

export function abrirConsoleSql(): void {
  window.dispatchEvent(new Event(EVENTO_ABRIR_CONSOLE_SQL));
}

export function AcessoConsoleSql() {
  const [aberto, setAberto] = useState(false);
  useEffect(() => {
    const abrir = () => setAberto(true);
    window.addEventListener(EVENTO_ABRIR_CONSOLE_SQL, abrir);
    return () => window.removeEventListener(EVENTO_ABRIR_CONSOLE_SQL, abrir);
  }, []);
  if (!aberto) return null;
  return (
    <Suspense fallback={null}>
      <ConsoleSql aoFechar={() => setAberto(false)} />
    </Suspense>
  );
}
