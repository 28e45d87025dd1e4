import { describe, expect, test } from 'vitest';
import { candidatosUsb, criarImpressoras, nomeDeFila, rotuloDoUsb, type HostDeImpressoras } from './impressoras';

describe('USB printers offered for a new queue', () => {
  test.each([
    ['query dropped, "/" becomes a space', 'usb://EPSON/TM-T20X?serial=X4RF012345', 'EPSON TM-T20X', 'EPSON_TM_T20X'],
    ['URL-decoded before the name is made', 'usb://HP/LaserJet%20P1005?serial=AB', 'HP LaserJet P1005', 'HP_LaserJet_P1005'],
    ['an encoded "/" is a space too', 'usb://Bematech%2FMP-4200%20TH', 'Bematech MP-4200 TH', 'Bematech_MP_4200_TH'],
    ['accents and symbols fold into one "_", none at the ends', 'usb://Elgin/i9%20(Térmica)/', 'Elgin i9 (Térmica)', 'Elgin_i9_T_rmica'],
    ['a stray "%" keeps the text as written', 'usb://Daruma/DR%ZZ800', 'Daruma DR%ZZ800', 'Daruma_DR_ZZ800'],
  ])('%s', (_caso, uri, rotulo, nome) => {
    expect(rotuloDoUsb(uri)).toBe(rotulo);
    expect(nomeDeFila(rotulo)).toBe(nome);
    expect(candidatosUsb([`direct ${uri}`], [])).toEqual([{ uri, rotulo, nome }]);
  });

  test('the first usb:// word of each line; queues that serve a device hide it; repeats and empty names skipped', () => {
    const dispositivos = [
      'direct usb://EPSON/TM-T20X?serial=1 "EPSON TM-T20X" "EPSON TM-T20X USB"',
      'direct usb://Bematech/MP-4200?serial=2',
      'direct usb://EPSON/TM-T20X?serial=1',
      'network socket',
      'direct usb://%2F%2F?x=1',
      'direct hp usb://Star/TSP100 usb://Outro/Nome',
      '',
    ];
    const filas = [
      'device for recibo: socket://127.0.0.1:9100',
      'device for Bematech_MP_4200: usb://Bematech/MP-4200?serial=2',
      'linha sem endereço',
    ];
    expect(candidatosUsb(dispositivos, filas)).toEqual([
      { uri: 'usb://EPSON/TM-T20X?serial=1', rotulo: 'EPSON TM-T20X', nome: 'EPSON_TM_T20X' },
      { uri: 'usb://Star/TSP100', rotulo: 'Star TSP100', nome: 'Star_TSP100' },
    ]);
  });

  test('the same model with another serial number is another device', () => {
    const r = candidatosUsb(['direct usb://EPSON/TM-T20X?serial=1', 'direct usb://EPSON/TM-T20X?serial=2'], [
      'device for caixa1: usb://EPSON/TM-T20X?serial=1',
    ]);
    expect(r.map((c) => c.uri)).toEqual(['usb://EPSON/TM-T20X?serial=2']);
  });
});

describe('printer lists and queue creation through the host', () => {
  const montar = (h: Partial<HostDeImpressoras>) => {
    const logs: string[] = [];
    const host: HostDeImpressoras = {
      listPrinters: async () => [],
      listPorts: async () => [],
      cupsUsb: async () => [[], []],
      adicionarImpressoraUsb: async () => null,
      ...h,
    };
    return { logs, servico: criarImpressoras({ host, log: (c, m) => logs.push(`${c} | ${m}`) }) };
  };

  test('each list settles on its own: a failure is logged and counts as empty', async () => {
    const { logs, servico } = montar({
      listPrinters: async () => ['recibo', 'A4_Escritorio'],
      listPorts: () => Promise.reject(new Error('sem acesso às portas')),
      cupsUsb: async () => [['direct usb://EPSON/TM-T20?serial=9'], ['device for recibo: socket://127.0.0.1:9100']],
    });
    expect(await servico.disponiveis()).toEqual({
      impressoras: ['recibo', 'A4_Escritorio'],
      portas: [],
      usb: [{ uri: 'usb://EPSON/TM-T20?serial=9', rotulo: 'EPSON TM-T20', nome: 'EPSON_TM_T20' }],
    });
    expect(logs).toEqual(['impressao.disponiveis | list_ports: sem acesso às portas']);
  });

  test('all three failing give three empty lists and three log lines', async () => {
    const falha = () => Promise.reject('fora do aplicativo');
    const { logs, servico } = montar({ listPrinters: falha, listPorts: falha, cupsUsb: falha });
    expect(await servico.disponiveis()).toEqual({ impressoras: [], portas: [], usb: [] });
    expect(logs).toHaveLength(3);
  });

  test('adicionarUsb answers the queue name, or logs "<uri>: <error>" and throws the error text', async () => {
    const chamadas: [string, string][] = [];
    const ok = montar({ adicionarImpressoraUsb: async (n, u) => void chamadas.push([n, u]) });
    expect(await ok.servico.adicionarUsb({ nome: 'EPSON_TM_T20', uri: 'usb://EPSON/TM-T20' })).toBe('EPSON_TM_T20');
    expect(chamadas).toEqual([['EPSON_TM_T20', 'usb://EPSON/TM-T20']]);

    const ruim = montar({ adicionarImpressoraUsb: () => Promise.reject(new Error('lpadmin: Unable to connect')) });
    await expect(ruim.servico.adicionarUsb({ nome: 'X', uri: 'usb://X' })).rejects.toThrow(/^lpadmin: Unable to connect$/);
    expect(ruim.logs).toEqual(['impressao.adicionarUsb | usb://X: lpadmin: Unable to connect']);
  });
});
