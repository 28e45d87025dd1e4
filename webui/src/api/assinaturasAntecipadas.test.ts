import { describe, expect, it } from 'vitest';
import { criarAssinaturasAntecipadas, VALIDADE_DA_ANTECIPADA_MS, type PedidoDeAssinatura } from './assinaturasAntecipadas';

function montar() {
  let t = 1_000_000;
  let n = 0;
  const chamadas: PedidoDeAssinatura[][] = [];
  const a = criarAssinaturasAntecipadas(
    async (pedidos) => {
      chamadas.push(pedidos);
      return pedidos.map(() => `sig-${++n}`);
    },
    () => t,
  );
  return { a, chamadas, passar: (ms: number) => (t += ms) };
}

const upload = (corpo: string): PedidoDeAssinatura => ({ metodo: 'POST', caminho: '/general/pdv/T/upload/v2', corpo });

describe('signatures made ahead', () => {
  it('signs a group in one call and gives each signature once, to the very same request', async () => {
    const { a, chamadas } = montar();
    await a.antecipar([upload('{"a":1}'), upload('{"a":2}'), upload('{"a":1}')]);
    expect(chamadas).toHaveLength(1);
    expect.soft(a.tirar('POST', '/general/pdv/T/upload/v2', '{"a":3}')).toBeUndefined();
    expect.soft(a.tirar('POST', '/general/pdv/X/upload/v2', '{"a":1}')).toBeUndefined();
    expect.soft(a.tirar('PUT', '/general/pdv/T/upload/v2', '{"a":1}')).toBeUndefined();
    // the same body queued twice had two signatures: each goes once
    expect(a.tirar('post', '/general/pdv/T/upload/v2', '{"a":1}')).toBe('sig-1');
    expect(a.tirar('POST', '/general/pdv/T/upload/v2', '{"a":1}')).toBe('sig-3');
    expect(a.tirar('POST', '/general/pdv/T/upload/v2', '{"a":1}')).toBeUndefined();
    expect(a.tirar('POST', '/general/pdv/T/upload/v2', '{"a":2}')).toBe('sig-2');
    expect(a.guardadas()).toBe(0);
  });

  it('a signature that waited past its validity is not used, and is dropped at the next group', async () => {
    const { a, passar } = montar();
    await a.antecipar([upload('velho'), upload('outro')]);
    passar(VALIDADE_DA_ANTECIPADA_MS - 1);
    expect(a.tirar('POST', '/general/pdv/T/upload/v2', 'velho')).toBe('sig-1');
    passar(1);
    expect(a.tirar('POST', '/general/pdv/T/upload/v2', 'outro')).toBeUndefined();
    await a.antecipar([upload('esquecido')]);
    passar(VALIDADE_DA_ANTECIPADA_MS);
    await a.antecipar([upload('novo')]);
    expect(a.guardadas()).toBe(1);
  });

  it('nothing to sign makes no call; a failed call keeps nothing and reaches the caller', async () => {
    const { a, chamadas } = montar();
    await a.antecipar([]);
    expect(chamadas).toHaveLength(0);
    const falha = criarAssinaturasAntecipadas(async () => {
      throw new Error('host fora');
    });
    await expect(falha.antecipar([upload('x')])).rejects.toThrow('host fora');
    expect(falha.guardadas()).toBe(0);
  });
});
