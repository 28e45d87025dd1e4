import { describe, expect, it } from 'vitest';
import { RelatorioDeProgresso, tempoDoVideo, urlDoPlayer, videoReproduzivel, type CorpoProgresso } from './progressoVideo';

function relatorio(op: { inicio?: number; concluido?: boolean; respostas?: Array<string | Error> } = {}) {
  const enviados: CorpoProgresso[] = [];
  const concluidos: string[] = [];
  const falhas: unknown[] = [];
  const respostas = [...(op.respostas ?? [])];
  const r = new RelatorioDeProgresso({
    tempoVideo: 300,
    inicio: op.inicio ?? 0,
    concluido: op.concluido ?? false,
    postar: async (c) => {
      enviados.push(c);
      const resp = respostas.shift() ?? 'nao_concluido';
      if (resp instanceof Error) throw resp;
      return { status_conclusao: resp };
    },
    aoConcluir: (s) => concluidos.push(s),
    aoFalhar: (e) => falhas.push(e),
  });
  return { r, enviados, concluidos, falhas };
}

describe('training video progress', () => {
  it('resumes at tempo_atual and reports whole seconds at least 1 s apart', async () => {
    const { r, enviados } = relatorio({ inicio: 42.7 });
    r.posicaoAtual(42.95);
    await r.relatar();
    expect(enviados).toEqual([]);
    r.posicaoAtual(52.9);
    await r.relatar();
    r.posicaoAtual(53.2);
    await r.relatar();
    expect(enviados).toEqual([{ inicio: 42, fim: 52, tempo_video: 300 }, { inicio: 52, fim: 53, tempo_video: 300 }]);
  });

  it('after a seek the next report starts at the new position', async () => {
    const { r, enviados } = relatorio();
    r.posicaoAtual(20);
    await r.buscou(200);
    r.posicaoAtual(212);
    await r.relatar();
    expect(enviados).toEqual([
      { inicio: 0, fim: 20, tempo_video: 300 },
      { inicio: 200, fim: 212, tempo_video: 300 },
    ]);
  });

  it('stops once the server answers a concluded state', async () => {
    const { r, enviados, concluidos } = relatorio({ respostas: ['concluido_ressalva'] });
    r.posicaoAtual(290);
    await r.relatar();
    expect(concluidos).toEqual(['concluido_ressalva']);
    r.posicaoAtual(299);
    await r.relatar();
    expect(enviados).toHaveLength(1);
    expect(r.ativo).toBe(false);
  });

  it('a concluded video posts nothing; failures are handed on', async () => {
    const feito = relatorio({ concluido: true });
    feito.r.posicaoAtual(100);
    await feito.r.relatar();
    expect(feito.enviados).toEqual([]);
    const falha = relatorio({ respostas: [new Error('rede')] });
    falha.r.posicaoAtual(15);
    await falha.r.relatar();
    expect(falha.falhas).toEqual([new Error('rede')]);
    expect(falha.r.ativo).toBe(true);
  });

  it('times, player address and playable states', () => {
    expect(tempoDoVideo(65)).toBe('01:05');
    expect(tempoDoVideo(3599)).toBe('59:59');
    expect(tempoDoVideo(3661)).toBe('01:01:01');
    expect(tempoDoVideo(null)).toBe('00:00');
    expect(urlDoPlayer('https://v.example/p/1')).toBe('https://v.example/p/1?playerjs=true&autoplay=false');
    expect(urlDoPlayer('https://v.example/p/1?autoplay=true&x=1')).toBe('https://v.example/p/1?autoplay=true&x=1&playerjs=true');
    expect(videoReproduzivel({ status: 'DISPONIVEL' })).toBe(true);
    expect(videoReproduzivel({ status: 'Concluido' })).toBe(true);
    expect(videoReproduzivel({ status: 'processando' })).toBe(false);
    expect(videoReproduzivel({})).toBe(false);
  });
});
