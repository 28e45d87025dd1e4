// The shared form fields on the real screens that use them, in a real browser against
// zelvio-pdv --servir and the stand-in ERP: the profile's picture turned, cropped and
// uploaded to bucket "images" (a refused file type) and its birth date; the date-range
// filter and the reason field's rewriting on the customer list; the number fields of
// the installation wizard's wholesale rule.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { deflateSync } from 'node:zlib';
import type { Page, Request } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { irPara, rotaDe, digitarEm } from '../apoio/pagina.ts';
import { hostSql, paginaLogada } from '../apoio/sessao.ts';

function crc32(buf: Buffer): number {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return ~c >>> 0;
}

/** A plain RGB PNG: left half red, right half blue. */
function png(largura: number, altura: number): Buffer {
  const bloco = (tipo: string, dados: Buffer) => {
    const t = Buffer.from(tipo, 'ascii');
    const tam = Buffer.alloc(4);
    tam.writeUInt32BE(dados.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([t, dados])));
    return Buffer.concat([tam, t, dados, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(largura, 0);
  ihdr.writeUInt32BE(altura, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const linhas = Buffer.alloc((largura * 3 + 1) * altura);
  for (let y = 0; y < altura; y++)
    for (let x = 0; x < largura; x++) {
      const o = y * (largura * 3 + 1) + 1 + x * 3;
      if (x < largura / 2) linhas[o] = 255;
      else linhas[o + 2] = 255;
    }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), bloco('IHDR', ihdr), bloco('IDAT', deflateSync(linhas)), bloco('IEND', Buffer.alloc(0))]);
}

function tamanhoPng(b: Buffer): { largura: number; altura: number } {
  assert.equal(b.subarray(1, 4).toString('ascii'), 'PNG');
  return { largura: b.readUInt32BE(16), altura: b.readUInt32BE(20) };
}

const d = (n: number) => String(n).padStart(2, '0');

/** Waits for the next PUT of the profile and answers its body. */
function proximoPerfilSalvo(p: Page): Promise<Record<string, any>> {
  return p.waitForRequest((r) => r.method() === 'PUT' && r.url().endsWith('/workspace/perfil')).then((r) => JSON.parse(r.postData() ?? '{}'));
}

describe('picture and date fields on the profile', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '20', '--clientes', '20'] });
    p = await paginaLogada(amb, 'operador@zelvio.demo', 'caixa123');
    await irPara(p, '/perfil');
    await p.getByTestId('tela-perfil').waitFor();
  });
  after(async () => {
    await amb?.parar();
  });

  const tela = () => p.getByTestId('tela-perfil');
  const fotoAtual = () => tela().getByTestId('imagem-atual');

  // A failed test must not leave a dialog over the next one; each test starts on the profile.
  beforeEach(async () => {
    const overlay = p.locator('.mantine-Modal-overlay');
    // A dialog still closing is not one left open.
    await overlay.waitFor({ state: 'detached', timeout: 2000 }).catch(() => undefined);
    for (let i = 0; i < 3 && (await overlay.count()) > 0; i++) {
      await p.keyboard.press('Escape');
      await overlay.waitFor({ state: 'detached', timeout: 2000 }).catch(() => undefined);
    }
    if (rotaDe(p) !== '/perfil') await irPara(p, '/perfil');
    await p.getByTestId('tela-perfil').waitFor();
  });

  /** F6 saves the profile: answers the body sent once "Perfil salvo" is shown. */
  async function salvarComF6(): Promise<Record<string, any>> {
    const pedido = proximoPerfilSalvo(p);
    await p.keyboard.press('F6');
    const corpo = await pedido;
    await p.getByText('Perfil salvo').last().waitFor();
    return corpo;
  }

  test('a PDF is refused with "Tipo de arquivo inválido"', async () => {
    await tela().locator('input[type="file"]').setInputFiles({ name: 'nota.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n') });
    await p.getByText('Tipo de arquivo inválido').waitFor();
    assert.equal(await p.getByTestId('editor-previa').count(), 0);
  });

  test('a picture is turned, cropped, uploaded to bucket "images" and saved as the photo', async () => {
    await tela().locator('input[type="file"]').setInputFiles({ name: 'foto.png', mimeType: 'image/png', buffer: png(400, 300) });
    const editor = p.getByTestId('editor-previa');
    await editor.waitFor();
    await p.getByText('Editar imagem').waitFor();
    const figura = p.getByTestId('editor-figura');
    await p.waitForFunction(() => (document.querySelector('[data-testid="editor-figura"]') as HTMLImageElement | null)?.complete === true);
    // The wheel zooms in 0.1 steps; back to 1 before cropping.
    await editor.hover();
    await p.mouse.wheel(0, -100);
    await p.waitForFunction(() => document.querySelector('[data-testid="editor-figura"]')?.getAttribute('data-zoom') === '1.1');
    await p.mouse.wheel(0, 100);
    await p.waitForFunction(() => document.querySelector('[data-testid="editor-figura"]')?.getAttribute('data-zoom') === '1');

    await p.getByRole('button', { name: 'Girar 90°' }).click();
    assert.equal(await figura.getAttribute('data-graus'), '90');
    await p.getByRole('button', { name: 'Recortar' }).click();
    const quadro = p.getByTestId('editor-recorte');
    await quadro.waitFor();
    // Eight handles; the frame starts at 80% of the turned picture (300x400 → 240x320).
    assert.equal(await quadro.locator('[data-alca]').count(), 8);
    const q0 = (await quadro.boundingBox())!;
    assert.ok(Math.abs(q0.width - 240) <= 2 && Math.abs(q0.height - 320) <= 2, JSON.stringify(q0));
    const alca = (await quadro.locator('[data-alca="se"]').boundingBox())!;
    await p.mouse.move(alca.x + 6, alca.y + 6);
    await p.mouse.down();
    await p.mouse.move(alca.x + 6 - 40, alca.y + 6 - 20, { steps: 5 });
    await p.mouse.up();
    const q1 = (await quadro.boundingBox())!;
    assert.ok(Math.abs(q1.width - 200) <= 2 && Math.abs(q1.height - 300) <= 2, JSON.stringify(q1));

    const envio = p.waitForRequest((r) => r.url().endsWith('/file/upload'));
    await p.getByTestId('editor-enviar').click();
    const pedido = await envio;
    assert.equal(pedido.headers()['bucketaws'], 'images');
    assert.equal(pedido.headers()['file-name'], 'foto.png');
    const resultado = (await (await pedido.response())!.json()) as { id: number; url: string };
    await p.getByText('Upload realizado com sucesso').waitFor();
    assert.ok(resultado.id > 0 && typeof resultado.url === 'string', JSON.stringify(resultado));
    // The field hands the stored file to the screen: shown at once, saved with F6.
    await p.waitForFunction((u) => document.querySelector('[data-testid="tela-perfil"] [data-testid="imagem-atual"]')?.getAttribute('src') === u, resultado.url);
    assert.deepEqual((await salvarComF6()).arquivo, { id: resultado.id });
    const resp = await fetch(resultado.url);
    assert.equal(resp.headers.get('content-type'), 'image/png');
    const { largura, altura } = tamanhoPng(Buffer.from(await resp.arrayBuffer()));
    assert.ok(Math.abs(largura - 200) <= 2 && Math.abs(altura - 300) <= 2, `${largura}x${altura}`);

    // "Visualizar" opens the cached picture; sending it unchanged stores it again.
    await fotoAtual().hover();
    await p.getByTestId('imagem-visualizar').click();
    await p.getByTestId('editor-figura').waitFor();
    const segundo = p.waitForRequest((r) => r.url().endsWith('/file/upload'));
    await p.getByTestId('editor-enviar').click();
    const novo = (await (await (await segundo).response())!.json()) as { id: number; url: string };
    assert.ok(novo.id > resultado.id, JSON.stringify(novo));
    await p.waitForFunction((u) => document.querySelector('[data-testid="tela-perfil"] [data-testid="imagem-atual"]')?.getAttribute('src') === u, novo.url);
    const b2 = Buffer.from(await (await fetch(novo.url)).arrayBuffer());
    assert.deepEqual(tamanhoPng(b2), { largura, altura });
    assert.deepEqual((await salvarComF6()).arquivo, { id: novo.id });
  });

  test('date field: mask, impossible dates after leaving, future refused at once, age', async () => {
    const campo = tela().getByLabel('Data de nascimento');
    await digitarEm(campo, '123');
    assert.equal(await campo.inputValue(), '12/3');
    await digitarEm(campo, '31022024');
    assert.equal(await campo.inputValue(), '31/02/2024');
    assert.equal(await p.getByText('Data incompleta ou inexistente').count(), 0);
    await campo.blur();
    await p.getByText('Data incompleta ou inexistente').waitFor();
    const hoje = new Date();
    await digitarEm(campo, `${d(hoje.getDate())}${d(hoje.getMonth() + 1)}${hoje.getFullYear() - 10}`);
    await tela().getByTestId('campo-data-idade').getByText('10 anos').waitFor();
    // The field handed the ISO date to the screen, which saves it.
    assert.equal((await salvarComF6()).data_nascimento, `${hoje.getFullYear() - 10}-${d(hoje.getMonth() + 1)}-${d(hoje.getDate())}`);
    await digitarEm(campo, `0101${hoje.getFullYear() + 1}`);
    await p.getByText('A data não pode ser no futuro').waitFor();
    // A refused date hands out nothing.
    assert.equal((await salvarComF6()).data_nascimento, null);
  });
});

describe('date range and reason fields on the customer list', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  const corpos: Array<Record<string, unknown>> = [];
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '20', '--clientes', '20'] });
    p = await paginaLogada(amb, 'operador@zelvio.demo', 'caixa123');
    p.on('request', (r: Request) => {
      if (r.method() === 'POST' && r.url().endsWith('/relationship/person/list')) corpos.push(JSON.parse(r.postData() ?? '{}'));
    });
    await irPara(p, '/pessoas');
    await p.getByTestId('lista-pessoas').waitFor();
    await p.waitForFunction(() => !document.querySelector('[data-testid="lista-carregando"]'));
  });
  after(async () => {
    await amb?.parar();
  });

  async function proximaLista(acao: () => Promise<void>): Promise<Record<string, unknown>> {
    const antes = corpos.length;
    await acao();
    const inicio = Date.now();
    while (corpos.length === antes) {
      if (Date.now() - inicio > 10000) throw new Error('a lista não foi pedida de novo');
      await p.waitForTimeout(50);
    }
    return corpos[corpos.length - 1];
  }

  test('the date-range filter hands out "Este Mês" at once and "Não informada" as empty dates', async () => {
    const hoje = new Date();
    const ultimo = new Date(hoje.getFullYear(), hoje.getMonth() + 1, 0).getDate();
    const mes = `${hoje.getFullYear()}-${d(hoje.getMonth() + 1)}`;
    const filtro = p.getByTestId('filtro-datacriacao');
    // Starts with no dates.
    assert.equal(corpos[0].datacriacao_inicio, undefined);
    await filtro.getByRole('button', { name: 'Não informada' }).click();
    const comMes = await proximaLista(() => p.locator('[data-preset-opcao="este_mes"]').click());
    assert.equal(comMes.datacriacao_inicio, `${mes}-01`);
    assert.equal(comMes.datacriacao_fim, `${mes}-${d(ultimo)}`);
    await filtro.getByRole('button', { name: 'Este Mês' }).click();
    const semDatas = await proximaLista(() => p.locator('[data-preset-opcao="none"]').click());
    assert.ok(!('datacriacao_inicio' in semDatas) && !('datacriacao_fim' in semDatas), JSON.stringify(semDatas));
    await filtro.getByRole('button', { name: 'Não informada' }).waitFor();
  });

  test('"Melhorar com IA" rewrites the reason through the ERP', async () => {
    await p.waitForFunction(() => !document.querySelector('[data-testid="lista-carregando"]'));
    await p.locator('[data-testid="lista-grade"] [role="row"][data-linha]').first().click();
    await p.getByTestId('lista-inativar').click();
    const dialogo = p.getByTestId('dialogo-motivo');
    const area = dialogo.locator('textarea');
    await digitarEm(area, 'olá {nome},  seu pedido chegou');
    await dialogo.getByTestId('texto-melhorar').click();
    await p.getByRole('menuitem', { name: 'Tornar mais formal' }).click();
    await p.getByText('Texto melhorado com IA!').waitFor();
    assert.equal(await area.inputValue(), 'Prezado(a), olá {nome}, seu pedido chegou.');
  });
});

describe('number fields in the installation wizard', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '20', '--clientes', '5'] });
  });
  after(async () => {
    await amb?.parar();
  });

  const esperarPasso = (p: Page, nome: string) => p.locator(`[data-testid="instalador-pdv"][data-passo="${nome}"]`).waitFor({ timeout: 20000 });
  async function proximo(p: Page, seguinte: string) {
    await p.getByTestId('instalador-proximo').click();
    await esperarPasso(p, seguinte);
  }

  test('show the formatted value, the plain one focused, read typed text; the wholesale limit is registered', async () => {
    const p = await amb.novaPagina();
    await p.getByTestId('assistente-instalacao').waitFor({ timeout: 90000 });
    await p.getByTestId('iniciar-instalacao').click();
    await digitarEm(p.getByTestId('instalador-usuario'), 'admin@zelvio.demo');
    await digitarEm(p.getByTestId('instalador-senha'), 'admin123');
    await proximo(p, 'empresa');
    await p.getByTestId('instalador-empresa-1').click();
    await proximo(p, 'nome');
    await p.getByTestId('instalador-nome').pressSequentially('caixa 07');
    for (const s of ['operacao', 'comportamento', 'atacado']) await proximo(p, s);

    const condicao = p.getByTestId('campo-condicao-atacado');
    const escolherCondicao = async (rotulo: string) => {
      await condicao.click();
      await p.getByRole('option', { name: rotulo, exact: true }).click();
    };

    // Quantity: no symbol, up to four places, shown as typed.
    await escolherCondicao('Acima da quantidade');
    const qtd = p.locator('[data-campo-numero="quantidade"]');
    // Focus first: the plain text replaces the shown one on focus.
    await qtd.focus();
    await digitarEm(qtd, '2,5');
    await qtd.blur();
    assert.equal(await qtd.inputValue(), '2,5');
    await qtd.focus();
    await digitarEm(qtd, '2');
    await qtd.blur();
    assert.equal(await qtd.inputValue(), '2');

    // Total: two places, formatted without the focus, plain with it.
    await escolherCondicao('Acima do valor total');
    const total = p.locator('[data-campo-numero="total"]');
    assert.equal(await total.inputValue(), '2,00');
    await total.focus();
    assert.equal(await total.inputValue(), '2');
    await digitarEm(total, '1234,5');
    await total.blur();
    assert.equal(await total.inputValue(), '1.234,50');
    await total.focus();
    assert.equal(await total.inputValue(), '1234,5');
    // A point followed by three digits groups thousands; followed by others it is the decimal mark.
    for (const [digitado, exibido] of [
      ['1.234', '1.234,00'],
      ['0.500', '0,50'],
    ]) {
      await digitarEm(total, digitado);
      await total.blur();
      assert.equal(await total.inputValue(), exibido, digitado);
      await total.focus();
    }
    // Extra places are refused as they are typed.
    await digitarEm(total, '1.234,567');
    assert.equal(await total.inputValue(), '1.234,56');
    await total.blur();
    assert.equal(await total.inputValue(), '1.234,56');

    await p.getByTestId('campo-tabela-atacado').click();
    await p.getByRole('option').first().click();
    for (const s of ['expedicao', 'documentos', 'resumo']) await proximo(p, s);
    assert.ok((await p.getByTestId('resumo-atacado').textContent())?.includes('1.234,56'), (await p.getByTestId('resumo-atacado').textContent()) ?? '');
    await p.getByTestId('instalador-proximo').click();
    await p.getByTestId('formulario-login').waitFor({ timeout: 120000 });
    const [local] = await hostSql(amb, 'SELECT tipo_acima_de, acima_de FROM pdv');
    assert.equal(local.tipo_acima_de, 'P');
    assert.equal(Number(local.acima_de), 1234.56);
  });
});
