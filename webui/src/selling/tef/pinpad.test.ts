// The idle screen's port search over a table of ports that answer in different ways.
import { describe, expect, test } from 'vitest';
import { ACK, lerResposta, NAK, quadro } from '../../domain/abecs';
import { criarRepouso, PAUSA_DA_BUSCA_MS } from './pinpad';

type Porta = 'pinpad' | 'mudo' | 'nak' | 'outro' | 'falha';

function montar(portas: Record<string, Porta>, impressora = '') {
  const trocas: string[] = [];
  const logs: string[] = [];
  let agora = 1_000_000;
  const r = criarRepouso({
    listar: async () => Object.keys(portas),
    trocar: async (porta, bytes) => {
      // the frame sent, read back as the PIN pad would
      const texto = String.fromCharCode(...bytes.slice(1, bytes.indexOf(0x17)));
      trocas.push(`${porta} ${texto.slice(0, 3)}`);
      const tipo = portas[porta];
      if (tipo === 'falha') throw new Error(`${porta}: Permission denied`);
      if (tipo === 'mudo') return [];
      if (tipo === 'nak') return [NAK];
      if (tipo === 'outro') return [0x4f, 0x4b];
      return [ACK, ...quadro(`${texto.slice(0, 3)}000`)];
    },
    impressora: () => impressora,
    versao: 'v1.26.08.18',
    log: (m) => logs.push(m),
    agora: () => agora,
  });
  return { r, trocas, logs, passar: (ms: number) => (agora += ms) };
}

describe('PIN pad idle screen', () => {
  test('the first port that opens gets the screen; the printer port and silent ones are passed over', async () => {
    const m = montar({ '/dev/lp0': 'pinpad', '/dev/ttyACM0': 'mudo', '/dev/ttyUSB0': 'nak', '/dev/ttyUSB1': 'pinpad', '/dev/ttyUSB2': 'pinpad' }, '/DEV/LP0');
    await m.r.escrever();
    expect(m.trocas).toEqual(['/dev/ttyACM0 OPN', '/dev/ttyUSB0 OPN', '/dev/ttyUSB1 OPN', '/dev/ttyUSB1 CLO']);
    expect(m.logs).toEqual(['/dev/ttyACM0: o pinpad não respondeu', '/dev/ttyUSB0: o pinpad recusou o quadro (NAK)']);
    expect(m.r.portaConhecida()).toBe('/dev/ttyUSB1');
  });

  test('the port found last time is tried first and kept while it answers', async () => {
    const portas: Record<string, Porta> = { '/dev/ttyUSB0': 'pinpad', '/dev/ttyUSB1': 'pinpad' };
    const m = montar(portas);
    await m.r.escrever();
    portas['/dev/ttyUSB1'] = 'falha';
    m.trocas.length = 0;
    await m.r.escrever();
    expect(m.trocas).toEqual(['/dev/ttyUSB0 OPN', '/dev/ttyUSB0 CLO']);
  });

  test('the port found last time stops answering: a new search from the list', async () => {
    const portas: Record<string, Porta> = { '/dev/ttyUSB0': 'outro', '/dev/ttyUSB1': 'pinpad' };
    const m = montar(portas);
    await m.r.escrever();
    portas['/dev/ttyUSB1'] = 'mudo';
    portas['/dev/ttyUSB0'] = 'pinpad';
    m.trocas.length = 0;
    await m.r.escrever();
    expect(m.trocas).toEqual(['/dev/ttyUSB1 OPN', '/dev/ttyUSB0 OPN', '/dev/ttyUSB0 CLO']);
  });

  test('after a search without a PIN pad, none for five minutes', async () => {
    const m = montar({ '/dev/ttyUSB0': 'outro', '/dev/ttyUSB1': 'falha' });
    await m.r.escrever();
    expect(m.logs).toEqual(['/dev/ttyUSB0: resposta sem ACK — não é um pinpad ABECS', '/dev/ttyUSB1: /dev/ttyUSB1: Permission denied', 'nenhum pinpad respondeu nas portas seriais']);
    m.trocas.length = 0;
    m.passar(PAUSA_DA_BUSCA_MS - 1);
    await m.r.escrever();
    expect(m.trocas).toEqual([]);
    m.passar(1);
    await m.r.escrever();
    expect(m.trocas).toEqual(['/dev/ttyUSB0 OPN', '/dev/ttyUSB1 OPN']);
  });

  test('the idle lines are the centred name and version', async () => {
    const enviados: number[][] = [];
    const r = criarRepouso({
      listar: async () => ['/dev/ttyUSB9'],
      trocar: async (_p, bytes) => {
        enviados.push(bytes);
        return [ACK, ...quadro(`${String.fromCharCode(...bytes.slice(1, 4))}000`)];
      },
      impressora: () => '',
      versao: 'v1.26.08.18',
      log: () => undefined,
      agora: () => 0,
    });
    await r.escrever();
    // the frame the terminal wrote, read as a reply after an ACK
    const clo = lerResposta([ACK, ...enviados[1]]);
    expect(clo.ok && clo.texto).toBe('CLO032Zelvio Sistemas   v1.26.08.18   ');
  });
});
