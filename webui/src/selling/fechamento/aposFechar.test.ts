// What follows a finished sale, with a printer that fails every time: the sale stays
// closed, the tab closes, and each print is still tried in its order.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { bancoLocal, filaUpload } from '../../data';
import { preparar as prepararBanco, type Preparo as PreparoBanco } from '../../data/teste/preparo';
import { sessaoOperador } from '../../shell/sessao';
import { criarImpressao } from '../recibos';
import { aposFechar } from './aposFechar';
import { lojaVendaConcluida } from './VendaConcluida';
import { fechar, preparar } from './servico';
import { criarEsquema, criarVenda, semearLoja } from './teste/base';

let db: PreparoBanco;
beforeEach(async () => {
  db = prepararBanco();
  await criarEsquema();
  await semearLoja();
  sessaoOperador.definir({ email: 'op@x', senha: '', usuarioId: 2, empresaId: 1, nome: 'OPERADOR', nivelId: 1, terminal: false });
});
afterEach(() => {
  filaUpload.parar();
  sessaoOperador.limpar();
  db.fim();
});

test('printing failures after the finish undo nothing and every step still runs in order', async () => {
  const id = await criarVenda(['60.00', '40.00'], { cliente: 25 });
  const preparo = await preparar(id);
  const feito = await fechar(
    {
      hibridoId: id,
      pagamentos: [{ tipo: 'cartao', valor: '110', modalidade: 'credito', bandeiraId: 1, bandeira: 'VISA', parcelas: 1 }],
      ajustes: { desconto: '0', acrescimo: '0', frete: '0' },
      receberNaEntrega: false,
      observacao: '',
      trocoContraVale: true,
      presente: false,
      liberacoes: [],
    },
    { preparo },
  );
  const tentativas: string[] = [];
  const impressao = criarImpressao({
    config: () => ({ impressoraEscPos: 'recibo', imprimirDavDireto: true }) as never,
    dentroDoHost: () => true,
    host: {
      imprimirBytes: async () => {
        throw new Error('impressora desligada');
      },
      imprimirPdf: async () => undefined,
      listPrinters: async () => [],
      listPorts: async () => [],
      cupsUsb: async () => [[], []],
    },
    log: (_c, m) => void tentativas.push(m),
  });
  let abaFechada = false;
  await aposFechar(feito, { preparo, presente: false, concluida: () => (abaFechada = true), impressao, posVenda: { perguntar: async () => false, logoNoCupom: false } });

  expect(abaFechada).toBe(true);
  expect(tentativas.map((m) => m.replace(/ FALHOU.*/, ''))).toEqual(['vale 00700003000042', 'cupom venda 42']);
  // the sale is closed and queued exactly once, whatever the printer did
  expect((await bancoLocal.select<{ n: number }>('SELECT count(*) AS n FROM vendas'))[0].n).toBe(0);
  const fila = await bancoLocal.select<{ json: string }>('SELECT json FROM sincronizacao');
  expect(fila).toHaveLength(1);
  expect(JSON.parse(fila[0].json).valeCredito).toMatchObject({ codigooff: '00700003000042', valor: '10' });
});

test('without a receipt printer the change stays on screen with the news and the receipt as a PDF; a voucher change shows no cash change', async () => {
  const semImpressora = criarImpressao({
    config: () => ({ impressoraEscPos: '', imprimirDavDireto: true }) as never,
    dentroDoHost: () => true,
    log: () => undefined,
  } as never);
  for (const [contraVale, troco] of [
    [false, '10'],
    [true, null],
  ] as const) {
    lojaVendaConcluida.definir(null);
    const id = await criarVenda(['60.00', '40.00']);
    const preparo = await preparar(id);
    const feito = await fechar(
      {
        hibridoId: id,
        pagamentos: contraVale ? [{ tipo: 'cartao', valor: '110', modalidade: 'credito', bandeiraId: 1, bandeira: 'VISA', parcelas: 1 }] : [{ tipo: 'dinheiro', valor: '110' }],
        ajustes: { desconto: '0', acrescimo: '0', frete: '0' },
        receberNaEntrega: false,
        observacao: '',
        trocoContraVale: contraVale,
        presente: false,
        liberacoes: [],
      },
      { preparo },
    );
    await aposFechar(feito, { preparo, presente: false, impressao: semImpressora, posVenda: { perguntar: async () => false, logoNoCupom: false } });
    const painel = lojaVendaConcluida.obter();
    expect(painel).toMatchObject({ troco, semImpressora: true });
    expect(typeof painel?.verPdf).toBe('function');
  }
});
