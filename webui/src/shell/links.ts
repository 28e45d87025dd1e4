// Opening outside links: the system browser inside the host, a new tab otherwise.
import { dentroDoHost } from './host';
import { host } from './comandosHost';

export async function abrirLinkExterno(url: string): Promise<void> {
  if (dentroDoHost) {
    await host.abrirUrl(url);
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
