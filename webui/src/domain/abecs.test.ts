import { describe, expect, test } from 'vitest';
import { ACK, comando, comandoDeRepouso, crc16, ETB, lerResposta, linhaDoVisor, NAK, quadro, SYN } from './abecs';

const bytes = (t: string) => [...t].map((c) => c.charCodeAt(0));

describe('CRC-16 (0x1021, initial 0, not reflected)', () => {
  test.each<[string, number[], number]>([
    ['the standard check string', bytes('123456789'), 0x31c3],
    ['nothing', [], 0],
    ['one zero byte', [0], 0],
    ['"OPN" and ETB', [...bytes('OPN'), ETB], crc16([...bytes('OPN'), ETB])],
  ])('%s', (_n, dados, esperado) => {
    expect(crc16(dados)).toBe(esperado);
  });
});

describe('frames', () => {
  test('a plain command: SYN, text, ETB, CRC high byte first', () => {
    const crc = crc16([...bytes('OPN'), ETB]);
    expect(quadro('OPN')).toEqual([SYN, ...bytes('OPN'), ETB, crc >> 8, crc & 0xff]);
  });

  test('control bytes inside are escaped; the CRC is over the unescaped bytes', () => {
    const texto = `A${String.fromCharCode(0x13)}${String.fromCharCode(0x16)}${String.fromCharCode(0x17)}B`;
    const crc = crc16([0x41, 0x13, 0x16, 0x17, 0x42, ETB]);
    expect(quadro(texto)).toEqual([SYN, 0x41, 0x13, 0x33, 0x13, 0x36, 0x13, 0x37, 0x42, ETB, crc >> 8, crc & 0xff]);
  });

  test('parameters go as three-digit length and text', () => {
    expect(comando('CLO', 'ab', '')).toBe('CLO002ab000');
    const clo = comandoDeRepouso('Zelvio Sistemas', 'v1.26.08.18-beta.8');
    expect(clo).toBe(`CLO032${'Zelvio Sistemas '}${'v1.26.08.18-beta'}`);
  });

  test.each<[string, string]>([
    ['Zelvio Sistemas', 'Zelvio Sistemas '],
    ['  Promoção ', '    Promocao    '],
    ['PAGUE AQUI COM O PINPAD', 'PAGUE AQUI COM O'],
    ['€ café ☕', '      cafe      '],
    ['', '                '],
  ])('display line %j → %j', (texto, esperado) => {
    expect(linhaDoVisor(texto)).toBe(esperado);
  });
});

describe('replies', () => {
  const resposta = (texto: string, crcErrado = false) => {
    const q = quadro(texto);
    if (crcErrado) q[q.length - 1] ^= 0xff;
    return [ACK, ...q];
  };
  test.each<[string, number[], ReturnType<typeof lerResposta>]>([
    ['OPN with status 0', resposta('OPN000'), { ok: true, comando: 'OPN', status: 0, texto: 'OPN000' }],
    ['CLO with an error status', resposta('CLO011'), { ok: true, comando: 'CLO', status: 11, texto: 'CLO011' }],
    ['an escaped byte comes back whole', resposta(`OPN000${String.fromCharCode(0x17)}`), { ok: true, comando: 'OPN', status: 0, texto: `OPN000${String.fromCharCode(0x17)}` }],
    ['nothing', [], { ok: false, motivo: 'o pinpad não respondeu' }],
    ['NAK', [NAK], { ok: false, motivo: 'o pinpad recusou o quadro (NAK)' }],
    ['something else', bytes('OK\r\n'), { ok: false, motivo: 'resposta sem ACK — não é um pinpad ABECS' }],
    ['ACK alone', [ACK], { ok: false, motivo: 'o pinpad confirmou, mas não mandou a resposta' }],
    ['ACK and a frame cut before its CRC', [ACK, SYN, ...bytes('OPN000'), ETB, 0x12], { ok: false, motivo: 'o pinpad confirmou, mas não mandou a resposta' }],
    ['a wrong CRC', resposta('OPN000', true), { ok: false, motivo: 'resposta com CRC inválido' }],
    ['text out of format', resposta('opn000 e mais texto'), { ok: false, motivo: 'resposta fora do formato: opn000 e mai' }],
  ])('%s', (_n, b, esperado) => {
    expect(lerResposta(b)).toEqual(esperado);
  });
});
