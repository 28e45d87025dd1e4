import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { CONFIG_PADRAO, escreverConfig, lerConfig, type ConfigLocal } from '../../domain/confIni';
import { configLocal, RECUSA_GRAVACAO, RELIDO_ANTES_DE_GRAVAR } from '../../session/configLocal';
import { definirEscritorDeLog } from '../../shell/log';
import {
  NENHUMA,
  aplicarFormulario,
  corrigirFaixas,
  destinoA4,
  escolhaA4,
  escolhaEscPos,
  formularioDe,
  lerEscolha,
  rebasear,
  type FormConfig,
} from './formulario';
import type { ImpressorasDisponiveis } from './impressoras';

const HOJE = new Date(2026, 2, 15);
const padrao = (): ConfigLocal => ({ ...CONFIG_PADRAO, logins: [] });

describe('receipt printer choice', () => {
  const listas: ImpressorasDisponiveis = {
    impressoras: ['recibo', 'A4_Escritorio', 'ttyUSB0'],
    portas: ['/dev/ttyUSB0', 'COM3'],
    usb: [{ uri: 'usb://EPSON/TM-T20?serial=1', rotulo: 'EPSON TM-T20', nome: 'EPSON_TM_T20' }],
  };

  test.each([
    ['nothing configured', '', NENHUMA, false],
    ['a queue, ignoring case', 'RECIBO', 'fila:recibo', false],
    ['a port, ignoring case', '/dev/ttyusb0', 'porta:/dev/ttyUSB0', false],
    ['a port wins over a queue of the same name', 'com3', 'porta:COM3', false],
    ['a destination in no list shows under "Configurada"', 'Termica_Velha', 'cfg:Termica_Velha', true],
  ])('%s', (_caso, atual, selecionado, temConfigurada) => {
    const e = escolhaEscPos(atual, listas);
    expect(e.selecionado).toBe(selecionado);
    expect(e.grupos.map((g) => g.grupo)).toEqual([...(temConfigurada ? ['configurada'] : []), 'portas', 'sistema', 'usb']);
    // choosing what is selected gives back a destination, in the list's own spelling
    const d = lerEscolha(e.selecionado, e);
    expect(d).toEqual({ destino: selecionado === NENHUMA ? '' : selecionado.slice(selecionado.indexOf(':') + 1) });
  });

  test('while the lists load, the current value still shows; a USB entry asks for its queue', () => {
    const carregando = escolhaEscPos('recibo', undefined);
    expect(carregando).toEqual({ selecionado: 'cfg:recibo', grupos: [{ grupo: 'configurada', itens: [{ valor: 'cfg:recibo', rotulo: 'recibo' }] }] });
    const e = escolhaEscPos('', listas);
    expect(lerEscolha('usb:usb://EPSON/TM-T20?serial=1', e)).toEqual({ criar: listas.usb[0] });
    expect(lerEscolha(NENHUMA, e)).toEqual({ destino: '' });
    expect(lerEscolha('fila:A4_Escritorio', e)).toEqual({ destino: 'A4_Escritorio' });
  });

  test('A4: none, the configured name when it is not a queue, then the queues', () => {
    expect(escolhaA4('', ['a', 'b'])).toEqual({ selecionado: NENHUMA, itens: [{ valor: 'fila:a', rotulo: 'a' }, { valor: 'fila:b', rotulo: 'b' }] });
    expect(escolhaA4('antiga', ['a']).itens.map((o) => o.rotulo)).toEqual(['antiga', 'a']);
    expect(escolhaA4('a', ['a']).selecionado).toBe('fila:a');
    expect([destinoA4('fila:a'), destinoA4(NENHUMA), destinoA4(null)]).toEqual(['a', '', '']);
  });
});

describe('saving the screen', () => {
  test('only the screen fields change: remembered logins and the last DAV choice stay', () => {
    const atual: ConfigLocal = {
      ...padrao(),
      tefHost: '10.0.0.9',
      davFormato: 'a4',
      davAcao: 'visualizar',
      logins: [{ email: 'ana@loja.com', senha: 'enc:v1:x', atualizado: '2026-03-10' }],
    };
    const f: FormConfig = { ...formularioDe(padrao()), impressoraEscPos: ' recibo ', requisitarDelivery: true };
    const salvo = aplicarFormulario(atual, f);
    expect(salvo).toEqual({ ...atual, impressoraEscPos: 'recibo', requisitarDelivery: true });
  });

  test.each([
    ['typed below the range', 5, 3, 20, 3],
    ['typed above the range', 200, 31, 96, 30],
    ['untouched values from the file stay as they were', 10, 99, 10, 99],
  ])('steppers: %s', (_caso, colunas, pular, esperadoColunas, esperadoPular) => {
    const base = { ...formularioDe(padrao()), impressoraColunas: 10, impressoraPular: 99 };
    const r = corrigirFaixas({ ...base, impressoraColunas: colunas, impressoraPular: pular }, base);
    expect([r.impressoraColunas, r.impressoraPular]).toEqual([esperadoColunas, esperadoPular]);
  });
});

describe('the settings store with a file of its own', () => {
  let arquivo: string | null;
  let falhar: boolean;
  let gravacoes: number;
  beforeEach(() => {
    arquivo = null;
    falhar = false;
    gravacoes = 0;
    definirEscritorDeLog(async () => undefined);
    configLocal.usarArquivo({
      dentroDoHost: true,
      ler: async () => {
        if (falhar) throw new Error('stream did not contain valid UTF-8');
        return arquivo;
      },
      gravar: async (t) => {
        gravacoes++;
        arquivo = t;
      },
    });
  });
  afterEach(() => {
    configLocal.usarArquivo(undefined);
    definirEscritorDeLog(undefined);
  });

  test('first run: no file, defaults; a save writes the whole layout and a new start reads it back', async () => {
    await configLocal.load();
    expect(configLocal.carregou()).toBe(true);
    expect(configLocal.estado()).toBe('primeiraVez');
    expect(configLocal.getSettings()).toEqual(padrao());
    const avisados: ConfigLocal[] = [];
    const parar = configLocal.subscribe((c) => avisados.push(c));
    const f: FormConfig = {
      ...formularioDe(configLocal.getSettings()),
      impressoraEscPos: 'recibo',
      impressoraModelo: 'bematech',
      impressoraPaginaCodigo: 'pcUTF8',
      impressoraColunas: 42,
      impressoraPular: 0,
      impressoraCortarPapel: false,
      buscaProdutoFoco: 'marca',
      confissaoFormato: 'a4',
      impressoraA4: 'A4_Escritorio',
      imprimirDavDireto: false,
      naoEnviarEnderecoCupom: true,
    };
    const novo = aplicarFormulario(configLocal.getSettings(), f);
    await configLocal.save(novo);
    parar();
    expect(avisados).toEqual([novo]);
    expect(arquivo).toBe(escreverConfig(novo));
    expect(arquivo).toContain(
      '; Impressora ESC-POS\nIMPRESSORA_ESC_POS=recibo\nIMPRESSORA_MODELO=bematech\nIMPRESSORA_PAGINA_CODIGO=pcUTF8\nIMPRESSORA_COLUNAS=42\nIMPRESSORA_PULAR=0\nIMPRESSORA_CORTAR_PAPEL=false\n',
    );
    configLocal.usarArquivo({ dentroDoHost: true, ler: async () => arquivo, gravar: async () => undefined });
    await configLocal.load();
    expect(configLocal.estado()).toBe('arquivo');
    expect(configLocal.getSettings()).toEqual(novo);
  });

  test('an unreadable file: defaults in memory, saving refused, the file never written', async () => {
    falhar = true;
    await configLocal.load();
    expect(configLocal.carregou()).toBe(false);
    expect(configLocal.getSettings()).toEqual(padrao());
    await expect(configLocal.save(aplicarFormulario(configLocal.getSettings(), { ...formularioDe(padrao()), impressoraEscPos: 'x' }))).rejects.toThrow(
      RECUSA_GRAVACAO,
    );
    expect(gravacoes).toBe(0);
    // Once the file reads again, a save built on the defaults is still refused (it would
    // put them over the file); the settings are now the file's, and the next save writes.
    falhar = false;
    arquivo = 'IMPRESSORA_A4=Escritorio\nIMPRESSORA_COLUNAS=42\n';
    const sobreOPadrao = aplicarFormulario(configLocal.getSettings(), { ...formularioDe(configLocal.getSettings()), impressoraEscPos: 'x' });
    await expect(configLocal.save(sobreOPadrao)).rejects.toThrow(RELIDO_ANTES_DE_GRAVAR);
    expect(gravacoes).toBe(0);
    expect(configLocal.getSettings()).toMatchObject({ impressoraA4: 'Escritorio', impressoraColunas: 42 });
    await configLocal.save(aplicarFormulario(configLocal.getSettings(), { ...formularioDe(configLocal.getSettings()), impressoraEscPos: 'x' }));
    expect(gravacoes).toBe(1);
    expect(lerConfig(arquivo, HOJE)).toMatchObject({ impressoraEscPos: 'x', impressoraA4: 'Escritorio', impressoraColunas: 42 });
  });

  test('the screen keeps what the operator typed and takes the rest from the settings read again', () => {
    const antiga = formularioDe(padrao());
    const nova = { ...antiga, impressoraA4: 'Escritorio', impressoraColunas: 42, impressoraEscPos: 'outra' };
    const digitado = { ...antiga, impressoraEscPos: 'recibo' };
    expect(rebasear(digitado, antiga, nova)).toEqual({ ...nova, impressoraEscPos: 'recibo' });
  });
});

describe('conf.ini: lenient reading and round trips', () => {
  test.each<[string, string, Partial<ConfigLocal>]>([
    ['value holding "=" keeps it', 'IMPRESSORA_ESC_POS=ipp://host/printers/a=b', { impressoraEscPos: 'ipp://host/printers/a=b' }],
    ['empty key and no "=" are ignored', '=recibo\nIMPRESSORA_ESC_POS\nIMPRESSORA_MODELO = star', { impressoraEscPos: '', impressoraModelo: 'star' }],
    ['columns not a number, negative, or tiny fraction', 'IMPRESSORA_COLUNAS=abc\nIMPRESSORA_PULAR=-1', { impressoraColunas: 48, impressoraPular: 3 }],
    ['columns 0.5 drops to 0, which is unusable', 'IMPRESSORA_COLUNAS=0.5\nIMPRESSORA_PULAR=2.9', { impressoraColunas: 48, impressoraPular: 2 }],
    ['booleans: 1, YES, sim; 0, no, nao, ligado', 'MANTER_HISTORICO_ITENS=1\nREQUISITAR_DELIVERY=YES\nUSUARIO_LOGADO_VENDEDOR=sim\nIMPRIMIR_DAV_DIRETO=0\nIMPRIMIR_DEVOLUCAO_DIRETO=no\nIMPRESSORA_CORTAR_PAPEL=ligado', {
      manterHistoricoItens: true,
      requisitarDelivery: true,
      usuarioComoVendedor: true,
      imprimirDavDireto: false,
      imprimirDevolucaoDireto: false,
      impressoraCortarPapel: false,
    }],
    ['formats: only the exact words', 'CONFISSAO_FORMATO=a4 \nDAV_ULTIMA_ACAO=Visualizar\nBUSCA_PRODUTO_FOCO=outra', { confissaoFormato: 'a4', davAcao: 'imprimir', buscaProdutoFoco: 'descricao' }],
    ['CR-only line ends are not line breaks', 'TEF_HOST=a\rIMPRESSORA_A4=b', { tefHost: 'a\rIMPRESSORA_A4=b', impressoraA4: '' }],
  ])('%s', (_caso, texto, esperado) => {
    expect(lerConfig(texto, HOJE)).toMatchObject(esperado);
  });

  test.each<[string, Partial<ConfigLocal>]>([
    ['defaults', {}],
    ['every boolean flipped', {
      manterHistoricoItens: true,
      requisitarDelivery: true,
      usuarioComoVendedor: true,
      naoEnviarEnderecoCupom: true,
      imprimirDavDireto: false,
      imprimirDevolucaoDireto: false,
      davSegundaVia: true,
      impressoraCortarPapel: false,
    }],
    ['texts with spaces, accents and ";" inside', { tefHost: '192.168.0.20', impressoraEscPos: '/dev/cu.usbserial-1420', impressoraA4: 'HP_Escritório;2', impressoraModelo: 'tanca' }],
    ['choices and numbers', { davFormato: 'a4', davAcao: 'visualizar', confissaoFormato: 'a4', buscaProdutoFoco: 'marca', impressoraColunas: 96, impressoraPular: 0, impressoraPaginaCodigo: 'pc1252' }],
    ['twenty remembered logins', {
      logins: Array.from({ length: 20 }, (_, i) => ({ email: `op${i + 1}@loja.com`, senha: i < 8 ? `enc:v1:${i}` : '', atualizado: `2026-03-${String(i + 1).padStart(2, '0')}` })),
    }],
  ])('written and read back: %s', (_caso, mudancas) => {
    const c = { ...padrao(), ...mudancas };
    const texto = escreverConfig(c);
    expect(lerConfig(texto, HOJE)).toEqual(c);
    expect(escreverConfig(lerConfig(texto, HOJE))).toBe(texto);
  });
});
