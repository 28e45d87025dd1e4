// Toasts at the top right. Every error toast is also written to the general log under
// "tela <route>", so what the operator saw can be found later.
import { notifications } from '@mantine/notifications';
import type { ReactNode } from 'react';
import { logUi } from './log';
import { t } from '../i18n';

export type Variante = 'erro' | 'sucesso' | 'info' | 'atencao';
export type OpcoesAviso = { id?: string; titulo?: ReactNode; mensagem: ReactNode; variante?: Variante; autoClose?: number | false };

const COR: Record<Variante, string> = { erro: 'red', sucesso: 'green', info: 'blue', atencao: 'yellow' };

/** The current route path: the fragment without "#" and query, "/" when empty. */
export function rotaAtual(hash: string = typeof window !== 'undefined' ? window.location.hash : ''): string {
  const semCerquilha = hash.replace(/^#/, '');
  const caminho = semCerquilha.split('?')[0];
  return caminho || '/';
}

/** The text an error toast leaves in the log. */
export function textoDoAvisoNoLog(mensagem: unknown, id?: string): string {
  const base = typeof mensagem === 'string' || typeof mensagem === 'number' ? String(mensagem) : t('app.avisoSemTexto');
  return id ? `${base} [${id}]` : base;
}

let contador = 0;

export function avisar(o: OpcoesAviso): string {
  const variante = o.variante ?? 'info';
  const id = o.id ?? `aviso-${++contador}`;
  if (variante === 'erro') void logUi.general(`tela ${rotaAtual()}`, textoDoAvisoNoLog(o.mensagem, o.id));
  notifications.show({
    id,
    title: o.titulo,
    message: o.mensagem,
    color: COR[variante],
    withCloseButton: true,
    autoClose: o.autoClose ?? (variante === 'erro' ? 8000 : 4000),
    // A click anywhere on the toast closes it, except on its own buttons.
    onClick: (e: React.MouseEvent) => {
      if (!(e.target as HTMLElement).closest('button')) notifications.hide(id);
    },
    'data-testid': `aviso-${variante}`,
  } as Parameters<typeof notifications.show>[0]);
  return id;
}

export const aviso = {
  erro: (mensagem: ReactNode, titulo?: ReactNode, id?: string) => avisar({ mensagem, titulo, id, variante: 'erro' }),
  sucesso: (mensagem: ReactNode, titulo?: ReactNode, id?: string) => avisar({ mensagem, titulo, id, variante: 'sucesso' }),
  info: (mensagem: ReactNode, titulo?: ReactNode, id?: string) => avisar({ mensagem, titulo, id, variante: 'info' }),
  atencao: (mensagem: ReactNode, titulo?: ReactNode, id?: string) => avisar({ mensagem, titulo, id, variante: 'atencao' }),
  /** Closes every toast on screen and drops the queued ones. */
  limpar: () => notifications.clean(),
};
