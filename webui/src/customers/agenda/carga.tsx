// What the seller's server screens share: loading their data (again on "Tentar de novo"
// or when a key changes), and the frame that shows the error, the loader or the content.
import { useCallback, useEffect, useState, type Dispatch, type ReactNode, type SetStateAction } from 'react';
import { Alert, Button, Group, Loader } from '@mantine/core';
import { useTranslation } from 'react-i18next';

export type Carga<T> = { dados: T | null; erro: boolean; recarregar: () => void; definir: Dispatch<SetStateAction<T | null>> };

/** The last answer stays on screen while a new one loads; an answer for old keys is dropped. */
export function useCarga<T>(carregar: () => Promise<T>, chaves: unknown[]): Carga<T> {
  const [dados, definir] = useState<T | null>(null);
  const [erro, setErro] = useState(false);
  const [vez, setVez] = useState(0);
  useEffect(() => {
    let vivo = true;
    setErro(false);
    carregar().then(
      (d) => vivo && definir(d),
      () => vivo && setErro(true),
    );
    return () => {
      vivo = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...chaves, vez]);
  const recarregar = useCallback(() => setVez((v) => v + 1), []);
  return { dados, erro, recarregar, definir };
}

export function QuadroDaCarga<T>({ carga, textoErro, testidErro, children }: { carga: Carga<T>; textoErro: string; testidErro: string; children: (dados: T) => ReactNode }) {
  const { t } = useTranslation();
  if (carga.erro)
    return (
      <Alert color="red" data-testid={testidErro}>
        {textoErro}
        <Group mt="xs">
          <Button size="xs" onClick={carga.recarregar}>
            {t('agenda.tentarDeNovo')}
          </Button>
        </Group>
      </Alert>
    );
  if (carga.dados === null) return <Loader />;
  return <>{children(carga.dados)}</>;
}
