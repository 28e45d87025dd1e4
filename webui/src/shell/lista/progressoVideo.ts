// Watched-progress reports of a training video: segments [inicio, fim] in whole
// seconds, sent only when at least one second was watched since the last report;
// reporting stops once the server says the video is concluded.

export type StatusConclusao = 'concluido' | 'concluido_ressalva' | 'nao_concluido';

export interface RegistroVideo {
  descricao?: string | null;
  observacao?: string | null;
  url_player?: string | null;
  status?: string | null;
  status_conclusao?: string | null;
  concluido?: boolean | null;
  tempo_atual?: number | null;
  duracao?: number | null;
  tempo_video?: number | null;
}

export interface CorpoProgresso {
  inicio: number;
  fim: number;
  tempo_video: number | null;
}

export const INTERVALO_PROGRESSO_MS = 10_000;
export const ESPERA_PLAYER_MS = 12_000;

/** The video plays only when its status is "disponivel" or "concluido" (any case). */
export function videoReproduzivel(r: RegistroVideo): boolean {
  const s = (r.status ?? '').trim().toLowerCase();
  return s === 'disponivel' || s === 'concluido';
}

export function videoConcluido(r: Pick<RegistroVideo, 'status_conclusao'>): boolean {
  return (r.status_conclusao ?? 'nao_concluido') !== 'nao_concluido';
}

/** mm:ss, or hh:mm:ss from one hour. */
export function tempoDoVideo(segundos: number | null | undefined): string {
  const s = Math.max(0, Math.floor(Number(segundos) || 0));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const r = s % 60;
  const dois = (n: number) => String(n).padStart(2, '0');
  return h > 0 ? `${dois(h)}:${dois(m)}:${dois(r)}` : `${dois(m)}:${dois(r)}`;
}

/** The player page with `playerjs=true` and `autoplay=false` added when absent. */
export function urlDoPlayer(url: string): string {
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return url;
  }
  if (!u.searchParams.has('playerjs')) u.searchParams.set('playerjs', 'true');
  if (!u.searchParams.has('autoplay')) u.searchParams.set('autoplay', 'false');
  return u.toString();
}

export class RelatorioDeProgresso {
  private inicio: number;
  private posicao: number;
  private parado: boolean;
  private emVoo: Promise<void> | null = null;

  constructor(
    private readonly op: {
      tempoVideo: number | null;
      inicio: number;
      concluido: boolean;
      postar: (c: CorpoProgresso) => Promise<{ status_conclusao?: string | null } | null | undefined>;
      aoConcluir?: (status: StatusConclusao) => void;
      aoFalhar?: (e: unknown) => void;
    },
  ) {
    this.inicio = Math.floor(Math.max(0, op.inicio));
    this.posicao = this.inicio;
    this.parado = op.concluido;
  }

  get ativo(): boolean {
    return !this.parado;
  }

  /** The player reported its position. */
  posicaoAtual(segundos: number): void {
    if (Number.isFinite(segundos) && segundos >= 0) this.posicao = segundos;
  }

  /** Reports the segment watched since the last report, if at least 1 s long. */
  relatar(): Promise<void> {
    if (this.parado) return Promise.resolve();
    const inicio = Math.floor(this.inicio);
    const fim = Math.floor(this.posicao);
    if (fim < inicio + 1) return Promise.resolve();
    this.inicio = fim;
    const corpo = { inicio, fim, tempo_video: this.op.tempoVideo };
    const envio = this.op
      .postar(corpo)
      .then((r) => {
        const st = r?.status_conclusao;
        if (st && st !== 'nao_concluido' && !this.parado) {
          this.parado = true;
          this.op.aoConcluir?.(st as StatusConclusao);
        }
      })
      .catch((e) => this.op.aoFalhar?.(e));
    this.emVoo = envio;
    return envio;
  }

  /** A seek: the segment before it is reported, the next one starts at the new position. */
  buscou(novaPosicao: number): Promise<void> {
    const p = this.relatar();
    if (Number.isFinite(novaPosicao) && novaPosicao >= 0) {
      this.inicio = Math.floor(novaPosicao);
      this.posicao = novaPosicao;
    }
    return p;
  }

  /** Waits for the report in flight (tests). */
  aguardar(): Promise<void> {
    return this.emVoo ?? Promise.resolve();
  }
}
