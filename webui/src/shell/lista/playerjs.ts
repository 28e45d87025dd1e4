// Control of an embedded video player page over the player.js message protocol
// (window.postMessage with context "player.js"): ready, play, pause, timeupdate,
// seeked, ended and error events; play, pause and position commands.

type Ouvinte = (valor: unknown) => void;

interface Mensagem {
  context?: string;
  event?: string;
  value?: unknown;
  listener?: string;
  method?: string;
}

const VERSAO = '0.0.11';

export class PlayerJs {
  private readonly ouvintes = new Map<string, Set<Ouvinte>>();
  private readonly respostas = new Map<string, (v: unknown) => void>();
  private readonly fila: Mensagem[] = [];
  private readonly assinados = new Set<string>();
  private pronto = false;
  private contador = 0;
  private readonly origem: string;

  constructor(
    private readonly iframe: HTMLIFrameElement,
    url: string,
  ) {
    let origem = '*';
    try {
      origem = new URL(url).origin;
    } catch {
      // relative or odd address: answer to any origin, messages are still filtered by source
    }
    this.origem = origem;
    window.addEventListener('message', this.receber);
  }

  private receber = (e: MessageEvent) => {
    if (e.source !== this.iframe.contentWindow) return;
    let d: unknown = e.data;
    if (typeof d === 'string') {
      try {
        d = JSON.parse(d);
      } catch {
        return;
      }
    }
    const m = d as Mensagem;
    if (!m || typeof m !== 'object' || m.context !== 'player.js' || !m.event) return;
    if (m.event === 'ready') {
      if (!this.pronto) {
        this.pronto = true;
        for (const f of this.fila.splice(0)) this.postar(f);
      }
      this.emitir('ready', m.value);
      return;
    }
    if (m.listener && this.respostas.has(m.listener)) {
      const f = this.respostas.get(m.listener)!;
      this.respostas.delete(m.listener);
      f(m.value);
      return;
    }
    this.emitir(m.event, m.value);
  };

  private emitir(evento: string, valor: unknown) {
    for (const f of [...(this.ouvintes.get(evento) ?? [])]) f(valor);
  }

  private postar(m: Mensagem) {
    this.iframe.contentWindow?.postMessage(JSON.stringify({ context: 'player.js', version: VERSAO, ...m }), this.origem);
  }

  private enviar(m: Mensagem) {
    if (this.pronto) this.postar(m);
    else this.fila.push(m);
  }

  on(evento: string, f: Ouvinte): () => void {
    if (!this.ouvintes.has(evento)) this.ouvintes.set(evento, new Set());
    this.ouvintes.get(evento)!.add(f);
    if (evento !== 'ready' && !this.assinados.has(evento)) {
      this.assinados.add(evento);
      this.enviar({ method: 'addEventListener', value: evento, listener: evento });
    }
    return () => this.ouvintes.get(evento)?.delete(f);
  }

  play() {
    this.enviar({ method: 'play' });
  }

  pause() {
    this.enviar({ method: 'pause' });
  }

  setCurrentTime(segundos: number) {
    this.enviar({ method: 'setCurrentTime', value: segundos });
  }

  getCurrentTime(): Promise<number> {
    return new Promise((resolve) => {
      const id = `t${++this.contador}`;
      this.respostas.set(id, (v) => resolve(Number(v) || 0));
      this.enviar({ method: 'getCurrentTime', listener: id });
    });
  }

  destruir() {
    window.removeEventListener('message', this.receber);
    this.ouvintes.clear();
    this.respostas.clear();
  }
}

/** Seconds carried by a timeupdate/seeked event value ({seconds} or a number). */
export function segundosDoEvento(v: unknown): number | null {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (v && typeof v === 'object' && typeof (v as { seconds?: unknown }).seconds === 'number') return (v as { seconds: number }).seconds;
  return null;
}
