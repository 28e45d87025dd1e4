// The register's dialogs, mounted once at the root and opened through `acoesDoCaixa`.
import { useLoja } from '../../shell/loja';
import { lojaDialogoCaixa } from './acoes';
import { DialogoAbrirCaixa } from './DialogoAbrirCaixa';
import { DialogoFechamento } from './DialogoFechamento';
import { DialogoMovimento } from './DialogoMovimento';

export function DialogosDoCaixa() {
  const d = useLoja(lojaDialogoCaixa);
  const fechar = () => lojaDialogoCaixa.definir(null);
  if (!d) return null;
  if (d.tipo === 'abrir') return <DialogoAbrirCaixa key="abrir" liberacao={d.liberacao} aoFechar={fechar} />;
  if (d.tipo === 'movimento')
    return <DialogoMovimento key={`${d.movimento}-${d.modo}`} tipo={d.movimento} modoInicial={d.modo} caixa={d.caixa} aoFechar={fechar} />;
  return <DialogoFechamento key="fechar" caixa={d.caixa} aoFechar={fechar} />;
}
