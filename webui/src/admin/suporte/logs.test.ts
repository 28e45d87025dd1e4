import { afterEach, describe, expect, test } from 'vitest';
import type { ResultadoApi } from '../../api';
import type { ZipDeLog } from '../../shell/comandosHost';
import { LIMITE_ZIP, dataExibida, dataLog, dataLogLocal, enviarDia, linhasComTexto, tamanhoExibido, trechos, type DependenciasDoEnvio } from './logs';

describe('data_log: the day at local midnight with its offset', () => {
  const tzOriginal = process.env.TZ;
  afterEach(() => {
    process.env.TZ = tzOriginal;
  });

  test.each<[string, string, string]>([
    ['America/Sao_Paulo', '2026-03-10', '2026-03-10T00:00:00-03:00'],
    ['UTC', '2026-03-10', '2026-03-10T00:00:00+00:00'],
    ['Asia/Kolkata', '2026-03-10', '2026-03-10T00:00:00+05:30'],
    ['Asia/Kathmandu', '2026-03-10', '2026-03-10T00:00:00+05:45'],
    // the clocks move at 02:00 on the 8th: that day's midnight is still standard time
    ['America/New_York', '2026-03-08', '2026-03-08T00:00:00-05:00'],
    ['America/New_York', '2026-03-09', '2026-03-09T00:00:00-04:00'],
  ])('%s %s', (zona, dia, esperado) => {
    process.env.TZ = zona;
    expect(dataLogLocal(dia)).toBe(esperado);
  });

  test.each<[number, string]>([
    [-210, '-03:30'],
    [0, '+00:00'],
    [840, '+14:00'],
  ])('offset %i minutes', (fuso, sufixo) => {
    expect(dataLog('2026-01-01', fuso)).toBe(`2026-01-01T00:00:00${sufixo}`);
  });
});

describe('search in a log file', () => {
  const texto = '10/03 | ERRO ao abrir\n\n10/03 | tudo certo\n\n10/03 | erro de rede: Erro 500';

  test.each<[string, string[]]>([
    ['ERRO', ['10/03 | ERRO ao abrir', '10/03 | erro de rede: Erro 500']],
    ['erro', ['10/03 | ERRO ao abrir', '10/03 | erro de rede: Erro 500']],
    ['certo', ['10/03 | tudo certo']],
    ['nada disso', []],
  ])('"%s" finds its lines whatever the case', (busca, linhas) => {
    expect(linhasComTexto(texto, busca)).toEqual(linhas);
  });

  test('without search text every line shows', () => {
    expect(linhasComTexto('a\r\nb', '')).toEqual(['a', 'b']);
  });

  test('each occurrence is highlighted with its own case', () => {
    expect(trechos('erro de rede: Erro 500', 'ERRO')).toEqual([
      { texto: 'erro', destaque: true },
      { texto: ' de rede: ', destaque: false },
      { texto: 'Erro', destaque: true },
      { texto: ' 500', destaque: false },
    ]);
    expect(trechos('sem nada', 'x')).toEqual([{ texto: 'sem nada', destaque: false }]);
  });
});

test.each<[number, string]>([
  [0, '0 B'],
  [1023, '1023 B'],
  [1536, '1,5 KB'],
  [1024 * 1024 - 1, '1024,0 KB'],
  [1024 * 1024 * 2.25, '2,3 MB'],
])('size %i shows as %s', (bytes, texto) => {
  expect(tamanhoExibido(bytes)).toBe(texto);
});

test('dates show as dd/mm/yyyy', () => {
  expect(dataExibida('2026-03-10')).toBe('10/03/2026');
});

describe('sending a day', () => {
  const zipMinimo = Buffer.from('PK\x03\x04conteudo', 'latin1');
  const zip = (bytes: number): ZipDeLog => ({ base64: zipMinimo.toString('base64'), md5: 'abc123', bytes, arquivos: ['geral.log', 'tef.log'] });

  function deps(m: Partial<DependenciasDoEnvio> = {}) {
    const enviados: { token: string; corpo: FormData }[] = [];
    const eventos: string[] = [];
    const d: DependenciasDoEnvio = {
      terminal: async () => ({ id: 4, apelido: 'CAIXA 01', token: 'tok-1' }),
      zipar: async () => zip(zipMinimo.length),
      postar: async (token, corpo) => {
        enviados.push({ token, corpo });
        return { error: false, msg: '', statusCode: 201, data: { id: 77 } } as ResultadoApi<unknown>;
      },
      usuarioId: () => 12,
      sistema: () => 'navegador de teste',
      agora: () => new Date('2026-03-10T15:00:00Z'),
      evento: (c, msg) => eventos.push(`${c}: ${msg}`),
      ...m,
    };
    return { d, enviados, eventos };
  }

  test('the multipart body carries the zip and its description; the ticket number comes back', async () => {
    const { d, enviados, eventos } = deps();
    expect(await enviarDia('2026-03-10', d)).toBe(77);
    const [{ token, corpo }] = enviados;
    expect(token).toBe('tok-1');
    const arquivo = corpo.get('arquivo') as File;
    expect(arquivo.name).toBe('logs-2026-03-10.zip');
    expect(arquivo.type).toBe('application/zip');
    expect(Buffer.from(await arquivo.arrayBuffer())).toEqual(zipMinimo);
    expect(corpo.get('md5')).toBe('abc123');
    expect(corpo.get('data_log')).toMatch(/^2026-03-10T00:00:00[+-]\d{2}:\d{2}$/);
    expect(corpo.get('usuario_id')).toBe('12');
    expect(corpo.get('versao_pdv')).toMatch(/^v/);
    expect(JSON.parse(String(corpo.get('dados')))).toEqual({
      pasta: '2026-03-10',
      arquivos: 2,
      bytes: zipMinimo.length,
      terminal: { id: 4, apelido: 'CAIXA 01' },
      sistema: 'navegador de teste',
      enviado_em: '2026-03-10T15:00:00.000Z',
    });
    expect(eventos).toEqual(['logs/envio: pasta 2026-03-10 enviada ao suporte (nº 77)']);
  });

  test('nobody logged in: no usuario_id part; no ticket number answers 0', async () => {
    const { d, enviados, eventos } = deps({
      usuarioId: () => undefined,
      postar: async (_t, corpo) => {
        enviados.push({ token: '', corpo });
        return { error: false, msg: '', statusCode: 201, data: {} } as ResultadoApi<unknown>;
      },
    });
    expect(await enviarDia('2026-03-10', d)).toBe(0);
    expect(enviados[0].corpo.has('usuario_id')).toBe(false);
    expect(eventos[0]).toMatch(/\(nº -\)$/);
  });

  test.each<[string, Partial<DependenciasDoEnvio>, string]>([
    ['a terminal without token', { terminal: async () => ({ id: 4, token: ' ' }) }, 'Terminal sem registro — não há para onde mandar os logs.'],
    ['no terminal record', { terminal: async () => undefined }, 'Terminal sem registro — não há para onde mandar os logs.'],
    ['a zip one byte over 10 MiB', { zipar: async () => zip(LIMITE_ZIP + 1) }, 'Os logs desta data passam de 10 MB — o servidor não aceita. Fale com o suporte.'],
    [
      'the server refuses',
      { postar: async () => ({ error: true, msg: 'MD5 não confere com o arquivo recebido.', statusCode: 400, data: null }) as ResultadoApi<unknown> },
      'MD5 não confere com o arquivo recebido.',
    ],
    ['the server refuses without text', { postar: async () => ({ error: true, msg: '', statusCode: 0, data: null }) as ResultadoApi<unknown> }, 'Não foi possível enviar os logs.'],
  ])('%s fails with its text', async (_n, m, texto) => {
    const { d, eventos } = deps(m);
    await expect(enviarDia('2026-03-10', d)).rejects.toThrow(texto);
    expect(eventos).toEqual([]);
  });

  test('a zip of exactly 10 MiB is sent', async () => {
    const { d, enviados } = deps({ zipar: async () => zip(LIMITE_ZIP) });
    await enviarDia('2026-03-10', d);
    expect(enviados).toHaveLength(1);
  });
});
