// A render error caught where it happened: a dialog that fails to draw goes away with a
// toast and leaves the screen under it (and what the screen holds, such as open sales)
// exactly as it was.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { aviso } from '../avisos';
import { erroComPilha, logUi } from '../log';
import { t } from '../../i18n';

type Props = {
  children: ReactNode;
  /** Called once per caught error, after it was logged (e.g. to close the failed dialog). */
  aoErro?: (erro: unknown) => void;
  /** A change of this value draws the children again after an error. */
  chave?: unknown;
  /** Shown in place of the children while in error (default: nothing). */
  substituto?: ReactNode;
};

type Estado = { erro: unknown; chave: unknown };

export class LimiteDeErro extends Component<Props, Estado> {
  state: Estado = { erro: null, chave: this.props.chave };

  static getDerivedStateFromError(erro: unknown): Partial<Estado> {
    return { erro: erro ?? new Error('erro sem descrição') };
  }

  static getDerivedStateFromProps(props: Props, estado: Estado): Partial<Estado> | null {
    if (props.chave !== estado.chave) return { chave: props.chave, erro: null };
    return null;
  }

  componentDidCatch(erro: unknown, info: ErrorInfo): void {
    const e = erro instanceof Error ? erro : new Error(String(erro));
    void logUi.general('ErrorBoundary', `${erroComPilha(e)}${info.componentStack ? `\n${info.componentStack}` : ''}`);
    aviso.erro(t('app.erroDialogo.texto'), t('app.erroDialogo.titulo'));
    this.props.aoErro?.(erro);
  }

  render(): ReactNode {
    return this.state.erro ? (this.props.substituto ?? null) : this.props.children;
  }
}
