import { describe, expect, it } from 'vitest';
import { criarMemoria } from './memoria';

describe('kept reads', () => {
  it('reads once per key until forgotten; a failed read is tried again', async () => {
    const m = criarMemoria<number>();
    let leituras = 0;
    const ler = async () => ++leituras;
    expect(await m.obter('a', ler)).toBe(1);
    expect(await m.obter('a', ler)).toBe(1);
    expect(await m.obter('b', ler)).toBe(2);
    m.esquecer();
    expect(await m.obter('a', ler)).toBe(3);

    await expect(m.obter('c', () => Promise.reject(new Error('sem tabela')))).rejects.toThrow('sem tabela');
    expect(await m.obter('c', ler)).toBe(4);
  });

  it('an old read failing after a forget does not drop the new one', async () => {
    const m = criarMemoria<string>();
    let falhar!: (e: Error) => void;
    const velha = m.obter('k', () => new Promise<string>((_, rej) => (falhar = rej)));
    m.esquecer();
    let novas = 0;
    const ler = async () => `nova ${++novas}`;
    expect(await m.obter('k', ler)).toBe('nova 1');
    falhar(new Error('download'));
    await expect(velha).rejects.toThrow('download');
    expect(await m.obter('k', ler)).toBe('nova 1');
  });
});
