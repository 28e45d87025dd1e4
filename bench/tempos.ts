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
            // the event's own time stamp: the page's handler, registered first, ran before this
            if (inicio !== null) linhaDoTempo.push(`${(e.timeStamp - inicio).toFixed(1)} ← ${e.data.length} bytes (tratada até ${(performance.now() - inicio).toFixed(1)})`);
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
  // time with each function on the stack (a function counted once per sample)
  const pai = new Map<number, number>();
  for (const n of perfil.nodes) for (const c of n.children ?? []) pai.set(c, n.id);
  const inclusivo = new Map<string, number>();
  perfil.samples.forEach((id, i) => {
    const dt = perfil.timeDeltas[i] ?? 0;
    const vistas = new Set<string>();
    for (let n: number | undefined = id; n !== undefined; n = pai.get(n)) {
      const f = porNo.get(n)!.callFrame;
      if (!f.url) continue;
      const chave = `${f.functionName || '(anônima)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
      if (vistas.has(chave)) continue;
      vistas.add(chave);
      inclusivo.set(chave, (inclusivo.get(chave) ?? 0) + dt);
    }
  });
  if (process.env.BENCH_PERFIL === 'ordem') {
    // contiguous runs of samples under the same outermost function of the page's code
    let t = 0;
    let atual = '';
    let desde = 0;
    const fechar = (ate: number) => {
      if (atual && ate - desde >= 1000) console.log(`  +${(desde / 1000).toFixed(1).padStart(7)} ${((ate - desde) / 1000).toFixed(1).padStart(6)} ms  ${atual}`);
    };
    perfil.samples.forEach((id, i) => {
      t += perfil.timeDeltas[i] ?? 0;
      const pilha: string[] = [];
      for (let n: number | undefined = id; n !== undefined; n = pai.get(n)) {
        const f = porNo.get(n)!.callFrame;
        if (f.url && !f.url.startsWith('pptr:') && !f.url.includes('__playwright')) pilha.push(`${f.functionName || '(anônima)'}:${f.lineNumber + 1}`);
      }
      const chave = pilha.length ? pilha.slice(-4).reverse().join(' > ') : porNo.get(id)!.callFrame.functionName;
      if (chave !== atual) {
        fechar(t);
        atual = chave;
        desde = t;
      }
    });
    fechar(t);
  }
  console.log('com a função na pilha:');
  for (const [k, us] of [...inclusivo].sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`  ${(us / 1000).toFixed(1).padStart(8)} ms  ${k}`);
}

interface EventoDeTraco {
  name: string;
  ph: string;
  dur?: number;
  tid: number;
  pid: number;
  ts: number;
  args?: { name?: string };
}

/**
 * Where the renderer's main thread spent a traced span: each task's own time split by the
 * kind of work under it (script, style, layout, paint, GC…), summed over the trace.
 */
export function resumirTraco(json: Buffer): void {
  const eventos = (JSON.parse(json.toString()) as { traceEvents: EventoDeTraco[] }).traceEvents;
  const principal = eventos.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  if (!principal) return void console.log('traço: sem a thread principal do renderizador');
  const daThread = eventos.filter((e) => e.ph === 'X' && e.tid === principal.tid && e.pid === principal.pid && e.dur !== undefined).sort((a, b) => a.ts - b.ts);
  // kinds of work one level under a task (RunTask); deeper events are counted in their parent
  const porTipo = new Map<string, number>();
  let tarefas = 0;
  let fimDaTarefa = -1;
  let fimDoFilho = -1;
  for (const e of daThread) {
    if (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask') {
      if (e.ts >= fimDaTarefa) {
        tarefas += e.dur!;
        fimDaTarefa = e.ts + e.dur!;
      }
      continue;
    }
    if (e.ts < fimDoFilho) continue;
    fimDoFilho = e.ts + e.dur!;
    porTipo.set(e.name, (porTipo.get(e.name) ?? 0) + e.dur!);
  }
  if (process.env.BENCH_TRACO === 'tarefas') {
    // each task of 1 ms or more, in order, with what ran under it at its top
    const inicio = daThread[0]?.ts ?? 0;
    let fim = -1;
    for (const e of daThread) {
      if (e.name !== 'RunTask' && e.name !== 'ThreadControllerImpl::RunTask') continue;
      if (e.ts < fim || e.dur! < 1000) continue;
      fim = e.ts + e.dur!;
      const dentro = daThread.filter((f) => f !== e && f.ts >= e.ts && f.ts + f.dur! <= fim && f.dur! >= 300);
      const nomes = dentro
        .slice(0, 6)
        .map((f) => {
          const d = (f.args as { data?: { functionName?: string; url?: string; lineNumber?: number; type?: string } } | undefined)?.data;
          const onde = d?.functionName || d?.url ? ` ${d.functionName ?? ''}@${(d.url ?? '').split('/').pop()}:${d.lineNumber ?? ''}` : d?.type ? ` ${d.type}` : '';
          return `${f.name}${onde} ${(f.dur! / 1000).toFixed(1)}`;
        })
        .join(' | ');
      console.log(`  +${((e.ts - inicio) / 1000).toFixed(1).padStart(7)} ${(e.dur! / 1000).toFixed(1).padStart(6)} ms  ${nomes}`);
    }
  }
  console.log(`traço: tarefas da thread principal ${(tarefas / 1000).toFixed(1)} ms`);
  for (const [k, us] of [...porTipo].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`  ${(us / 1000).toFixed(1).padStart(8)} ms  ${k}`);
}
