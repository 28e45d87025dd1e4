import { describe, expect, test } from 'vitest';
import {
  codificarMensagem,
  contadorAposResposta,
  decodificarMensagem,
  estadoDoCliente,
  lerColeta,
  mensagemParaLog,
  pedidoDeColeta,
  proximoSequencial,
  respostaDeColeta,
  retornoDeSucesso,
  sentidoDoRetorno,
  situacaoTef,
  TERMINADOR_TEF,
  versaoParaTef,
  type CamposTef,
} from './tef';

describe('message encoding', () => {
  test.each<[string, CamposTef, string]>([
    ['one field per line, CR LF after each', { sequencial: 3, servico: 'iniciar', retorno: 1 }, 'sequencial="3"\r\nservico="iniciar"\r\nretorno="1"\r\n'],
    ['null, undefined and empty fields are not sent', { a: null, b: undefined, c: '', d: 0 }, 'd="0"\r\n'],
    ['a quote inside a value is doubled', { mensagem: 'diga "sim"' }, 'mensagem="diga ""sim"""\r\n'],
    ['collection fields keep ";" and spaces as they are', pedidoDeColeta('cpf'), 'mensagem="7;0;;60"\r\ncoleta_pinpad_formato="1"\r\n'],
    ['the phone collection has no format', pedidoDeColeta('telefone'), 'mensagem="5;0;;60"\r\n'],
    ['a cancel answer carries no information', respostaDeColeta(4, true, '123'), 'automacao_coleta_sequencial="4"\r\nautomacao_coleta_retorno="9"\r\n'],
    ['a go-on answer carries the operator\'s answer', respostaDeColeta(2, false, '1'), 'automacao_coleta_sequencial="2"\r\nautomacao_coleta_retorno="0"\r\nautomacao_coleta_informacao="1"\r\n'],
    ['nothing to send gives nothing', {}, ''],
  ])('%s', (_nome, campos, esperado) => {
    expect(codificarMensagem(campos)).toBe(esperado);
  });

  test('the terminator is the sixteen bytes CR LF and tabs', () => {
    expect([...TERMINADOR_TEF].map((c) => c.charCodeAt(0))).toEqual([13, 10, 9, 9, 13, 10, 9, 9, 9, 13, 10, 9, 9, 13, 10, 9]);
  });
});

describe('message decoding', () => {
  test.each<[string, string, Record<string, string>]>([
    ['plain fields', 'retorno="1"\r\nsequencial="12"\r\nservico="iniciar"\r\n', { retorno: '1', sequencial: '12', servico: 'iniciar' }],
    ['doubled quotes come back single', 'mensagem="diga ""sim"""\r\n', { mensagem: 'diga "sim"' }],
    ['several quoted parts are joined with ";"', 'automacao_coleta_opcao="Debito";"Credito";"Voucher"\r\n', { automacao_coleta_opcao: 'Debito;Credito;Voucher' }],
    ['a ";" inside one part stays', 'mensagem="7;0;;60"\r\n', { mensagem: '7;0;;60' }],
    ['a quoted value spans lines', 'transacao_comprovante_1via="LOJA\r\nVALOR 10,00\r\n"\r\nretorno="0"\r\n', { transacao_comprovante_1via: 'LOJA\r\nVALOR 10,00\r\n', retorno: '0' }],
    ['an empty quoted value is an empty field', 'mensagem=""\r\nretorno="1"', { mensagem: '', retorno: '1' }],
    ['a bare value runs to the end of the line', 'retorno=1\r\nversao= 4.2 \r\n', { retorno: '1', versao: '4.2' }],
    ['blank lines and lines without a name are skipped', '\r\nlixo\r\nretorno="3"\r\n\r\n', { retorno: '3' }],
    ['a repeated name keeps the last value', 'retorno="2"\r\nretorno="1"\r\n', { retorno: '1' }],
    ['a bare LF ends a line too', 'a="1"\nb="2"\n', { a: '1', b: '2' }],
    ['an unclosed quote takes the rest of the text', 'mensagem="sem fim\r\n', { mensagem: 'sem fim\r\n' }],
  ])('%s', (_nome, texto, esperado) => {
    expect(decodificarMensagem(texto)).toEqual(esperado);
  });

  test('what is encoded decodes to the same fields', () => {
    const campos = { a: 'x;"y"', b: 'linha 1\r\nlinha 2', c: '7' };
    expect(decodificarMensagem(codificarMensagem(campos))).toEqual(campos);
  });
});

describe('sequence counter', () => {
  test.each<[string, number, Record<string, string>, number]>([
    ['an answer ahead of the counter moves it', 0, { sequencial: '57' }, 57],
    ['an answer behind the counter leaves it', 10, { sequencial: '4' }, 10],
    ['an answer without a number leaves it', 5, {}, 5],
    ['a number that is not whole leaves it', 5, { sequencial: '9a' }, 5],
    ['a negative number leaves it', 5, { sequencial: '-8' }, 5],
  ])('%s', (_nome, contador, resposta, esperado) => {
    expect(contadorAposResposta(contador, resposta)).toBe(esperado);
  });

  test('a refused start with 57 makes the next request carry 58', () => {
    let contador = 0;
    const primeiro = proximoSequencial(contador);
    contador = primeiro;
    contador = contadorAposResposta(contador, { retorno: '2', sequencial: '57' });
    expect([primeiro, proximoSequencial(contador)]).toEqual([1, 58]);
  });
});

describe('answer codes', () => {
  test.each<[number | null, string, boolean]>([
    [0, 'sucessoAConfirmar', true],
    [1, 'sucesso', true],
    [2, 'sequencialInvalido', false],
    [3, 'canceladoPeloOperador', false],
    [4, 'canceladoPeloCliente', false],
    [5, 'parametrosInvalidos', false],
    [6, 'semServidor', false],
    [7, 'semRede', false],
    [8, 'tempoExcedido', false],
    [9, 'desconhecido', false],
    [42, 'desconhecido', false],
    [null, 'desconhecido', false],
  ])('code %s is %s', (codigo, sentido, sucesso) => {
    expect(sentidoDoRetorno(codigo)).toBe(sentido);
    expect(retornoDeSucesso(codigo)).toBe(sucesso);
  });

  test.each<[string | undefined, boolean, boolean]>([
    ['9', true, true],
    ['1', true, false],
    ['8', false, true],
    ['0', false, false],
    [undefined, false, false],
  ])('estado %s: server %s, PIN pad %s', (estado, servidor, pinpad) => {
    expect(estadoDoCliente(estado === undefined ? {} : { estado })).toEqual({ servidor, pinpad });
  });
});

describe('collections', () => {
  test.each<[string, Record<string, string>, ReturnType<typeof lerColeta>]>([
    ['no collection number: an answer', { retorno: '1' }, null],
    ['number 0: an answer', { automacao_coleta_sequencial: '0' }, null],
    [
      'a text to show',
      { automacao_coleta_sequencial: '1', automacao_coleta_retorno: '0', automacao_coleta_mensagem: 'Digite o CPF no pinpad' },
      { numero: 1, retorno: 0, texto: 'Digite o CPF no pinpad', opcoes: [], tipo: '', mascara: '', qrCode: null },
    ],
    [
      'options arrive as quoted parts',
      { automacao_coleta_sequencial: '3', automacao_coleta_retorno: '0', automacao_coleta_mensagem: 'Forma', automacao_coleta_opcao: 'A vista;Parcelado' },
      { numero: 3, retorno: 0, texto: 'Forma', opcoes: ['A vista', 'Parcelado'], tipo: '', mascara: '', qrCode: null },
    ],
    [
      'a typed field with its mask',
      { automacao_coleta_sequencial: '2', automacao_coleta_retorno: '0', automacao_coleta_mensagem: 'Data', automacao_coleta_tipo: 'D', automacao_coleta_mascara: 'dd/MM/aa' },
      { numero: 2, retorno: 0, texto: 'Data', opcoes: [], tipo: 'D', mascara: 'dd/MM/aa', qrCode: null },
    ],
    [
      'QR code: the PNG where the kinds list "PNG"',
      { automacao_coleta_sequencial: '5', automacao_coleta_mensagem: 'QRCODE;iVBOR;https://p', automacao_coleta_mensagem_tipo: 'TEXTO;PNG;URL' },
      { numero: 5, retorno: null, texto: 'QRCODE;iVBOR;https://p', opcoes: [], tipo: '', mascara: '', qrCode: { png: 'iVBOR', link: 'https://p' } },
    ],
    [
      'QR code: the second part when the kinds do not say',
      { automacao_coleta_sequencial: '5', automacao_coleta_mensagem: 'QRCODE;iVBOR;https://p' },
      { numero: 5, retorno: null, texto: 'QRCODE;iVBOR;https://p', opcoes: [], tipo: '', mascara: '', qrCode: { png: 'iVBOR', link: 'https://p' } },
    ],
  ])('%s', (_nome, m, esperado) => {
    expect(lerColeta(m)).toEqual(esperado);
  });
});

describe('terminal registration', () => {
  const tef = (o: Record<string, unknown>) => JSON.stringify(o);
  test.each<[string, Record<string, unknown> | undefined, string, string?]>([
    ['no terminal record', undefined, 'semTef'],
    ['no registration', { tef_id: null, tef: null }, 'semTef'],
    ['registration of another TEF id', { tef_id: 2, tef: tef({ id: 1, status: 'ativo' }) }, 'semTef'],
    ['registration without a TEF id on the record', { tef_id: null, tef: tef({ id: 1, status: 'ativo' }) }, 'semTef'],
    ['broken JSON', { tef_id: 1, tef: '{id:' }, 'semTef'],
    ['active (text JSON)', { tef_id: 1, tef: tef({ id: 1, status: 'ativo', codigoPDV: '001' }) }, 'ativo'],
    ['active (object, ids of different types)', { tef_id: '7', tef: { id: 7, status: 'ATIVO' } }, 'ativo'],
    ['cancelled', { tef_id: 1, tef: tef({ id: 1, status: 'cancelado' }) }, 'inativo', 'cancelado'],
    ['no status reads as pending', { tef_id: 1, tef: tef({ id: 1 }) }, 'inativo', 'pendente'],
  ])('%s', (_nome, linha, tipo, status) => {
    const s = situacaoTef(linha);
    expect(s.tipo).toBe(tipo);
    if (s.tipo === 'inativo') expect(s.status).toBe(status);
  });

  test('the registration fields the start request needs', () => {
    const s = situacaoTef({ tef_id: 3, tef: { id: 3, status: 'ativo', codigoPDV: ' 001 ', codigoAssinaturaTerminal: 'T9', contaPix: [1, '2', 'x'] } });
    expect(s).toEqual({ tipo: 'ativo', registro: { id: '3', status: 'ativo', codigoPDV: '001', codigoAssinaturaTerminal: 'T9', contaPix: [1, 2] } });
  });
});

describe('small rules', () => {
  test.each<[string, string]>([
    ['1.26.818-beta.8', '1.26.818'],
    ['v1.26.818', '1.26.818'],
    ['1.2.3.4.5.6.7.8.9.10', '1.2.3.4.5.6.7.8.'],
    ['-x', ''],
  ])('version %s is sent as %s', (versao, esperado) => {
    expect(versaoParaTef(versao)).toBe(esperado);
  });

  test('the log hides sensitive values and cuts long ones', () => {
    const linha = mensagemParaLog({
      servico: 'coletar',
      coleta_pinpad_informacao: '52998224725',
      estabelecimento_CNPJ: '12345678000199',
      transacao_comprovante_1via: 'x'.repeat(300),
      mensagem: 'm'.repeat(130),
      vazio: '',
    });
    expect(linha).toBe(
      `servico=coletar coleta_pinpad_informacao=<11 car.> estabelecimento_CNPJ=<14 car.> transacao_comprovante_1via=<300 car.> mensagem=${'m'.repeat(120)}…`,
    );
  });
});
