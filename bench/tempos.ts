// Timing shared by the benchmarks: percentiles of a list of durations, and the in-page
// stopwatch of the screen benchmarks (a key or a click starts it, the DOM reaching a state
// stops it, the next animation frame counts as painted). Figures are printed, never checked.
import type { Page } from 'playwright-core';

/** The q-quantile (0..1) of a list of durations, nearest rank. */
export function quantil(v: number[], q: number): number {
  const s = [...v].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
}

export const ms = (x: number) => `${x.toFixed(1)} ms`;

/** p50 / p90 / p99 / max of a list of durations in milliseconds. */
export function percentis(v: number[]): string {
  if (v.length === 0) return '(sem medidas)';
  const p = (q: number) => quantil(v, q).toFixed(3);
  return `p50 ${p(0.5)} ms  p90 ${p(0.9)} ms  p99 ${p(0.99)} ms  max ${Math.max(...v).toFixed(3)} ms  (n=${v.length})`;
}

/** What starts the stopwatch: a key pressed in, or a click on, the element of this test id. */
export type Partida = { tecla: string; testid: string } | { clique: string };

/** What stops it: more elements matching a selector than before, or a text in the document. */
export type Chegada = { maisDe: string } | { texto: string };

export interface Medida {
  /** start → the DOM in its final state */
  dom: number;
  /** start → the next animation frame after it */
  pintura: number;
  /** the bridge calls sent over the WebSocket channel meanwhile, in order (full messages) */
  chamadas: string[];
  /** a line per message sent or received meanwhile, with its time from the start */
  linhaDoTempo: string[];
}

/**
 * Installs the stopwatch in the page. Every start → stop pair adds one Medida to the
 * page's list (read with `medidasDaPagina`, waited for with `esperarMedidas`).
 */
export async function cronometroNaPagina(p: Page, partida: Partida, chegada: Chegada): Promise<void> {
  await p.evaluate(
    ([partida, chegada]) => {
      type M = { dom: number; pintura: number; chamadas: string[]; linhaDoTempo: string[] };
      const w = window as unknown as { __medidas: M[] };
      w.__medidas = [];
      let inicio: number | null = null;
      let chamadas: string[] = [];
      let linhaDoTempo: string[] = [];
      const enviar = WebSocket.prototype.send;
      const ouvidos = new WeakSet<WebSocket>();
      WebSocket.prototype.send = function (this: WebSocket, dados: string) {
        if (!ouvidos.has(this)) {
          ouvidos.add(this);
          this.addEventListener('message', (e: MessageEvent<string>) => {
            if (inicio !== null) linhaDoTempo.push(`${(performance.now() - inicio).toFixed(1)} ← ${e.data.length} bytes`);
          });
        }
        if (inicio !== null) {
          const texto = String(dados);
          chamadas.push(texto);
          linhaDoTempo.push(`${(performance.now() - inicio).toFixed(1)} → ${texto.slice(0, 40)}${texto.match(/"(?:query|sql)":"(.{0,60})/)?.[1] ?? ''}`);
        }
        return enviar.call(this, dados);
      };
      // (no named functions in here: the page has no helper for their names)
      document.addEventListener(
        'tecla' in partida ? 'keydown' : 'click',
        (e) => {
          const alvo = e.target as HTMLElement | null;
          const comeca =
            'tecla' in partida
              ? (e as KeyboardEvent).key === partida.tecla && alvo?.getAttribute('data-testid') === partida.testid
              : !!alvo?.closest(`[data-testid="${partida.clique}"]`);
          if (!comeca) return;
          inicio = performance.now();
          chamadas = [];
          linhaDoTempo = [];
        },
        true,
      );
      let antes = 'maisDe' in chegada ? document.querySelectorAll(chegada.maisDe).length : 0;
      new MutationObserver(() => {
        const agora = 'maisDe' in chegada ? document.querySelectorAll(chegada.maisDe).length : 0;
        const chegou = 'maisDe' in chegada ? agora > antes : !!document.body.textContent?.includes(chegada.texto);
        antes = agora;
        if (!chegou || inicio === null) return;
        const a = inicio;
        const dom = performance.now() - a;
        linhaDoTempo.push(`${dom.toFixed(1)} chegou`);
        const m = { dom, pintura: 0, chamadas, linhaDoTempo };
        inicio = null;
        requestAnimationFrame(() => {
          m.pintura = performance.now() - a;
          w.__medidas.push(m);
        });
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    },
    [partida, chegada] as const,
  );
}

/** Waits until the page holds at least n measurements. */
export async function esperarMedidas(p: Page, n: number, timeout = 30_000): Promise<void> {
  await p.waitForFunction((n) => (window as unknown as { __medidas: unknown[] }).__medidas.length >= n, n, { timeout });
}

export async function medidasDaPagina(p: Page): Promise<Medida[]> {
  return p.evaluate(() => (window as unknown as { __medidas: Medida[] }).__medidas);
}

type No = { id: number; callFrame: { functionName: string; url: string; lineNumber: number; columnNumber: number }; children?: number[] };

/** Self time per function of a CPU profile, the largest first. */
export function resumirPerfil(perfil: { nodes: No[]; samples: number[]; timeDeltas: number[] }): void {
  const porNo = new Map(perfil.nodes.map((n) => [n.id, n]));
  const tempo = new Map<string, number>();
  let total = 0;
  perfil.samples.forEach((id, i) => {
    const n = porNo.get(id)!;
    const f = n.callFrame;
    const chave = `${f.functionName || '(anônima)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    const dt = perfil.timeDeltas[i] ?? 0;
    total += dt;
    tempo.set(chave, (tempo.get(chave) ?? 0) + dt);
  });
  console.log(`perfil: ${(total / 1000).toFixed(0)} ms amostrados`);
  for (const [k, us] of [...tempo].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  ${(us / 1000).toFixed(1).padStart(8)} ms  ${k}`);
}
