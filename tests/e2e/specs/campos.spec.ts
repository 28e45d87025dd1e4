// The shared form fields in a real browser against zelvio-pdv --servir and the stand-in
// ERP: a picture turned, cropped and uploaded to bucket "images"; a refused file type;
// the number and date fields; rewriting through the ERP.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, beforeEach, describe, test } from 'node:test';
import { deflateSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';
import { entrarComo, irPara } from '../apoio/pagina.ts';

const TOKEN_PDV_DEMO = createHash('sha256').update('zelvio-demo-pdv-1').digest('hex').slice(0, 32);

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

describe('shared fields', { skip: !erpDisponivel() && 'stand-in ERP not installed' }, () => {
  let amb: Ambiente;
  let p: Page;
  before(async () => {
    amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '20', '--clientes', '20'] });
    p = await amb.novaPagina();
    await p.getByTestId('tela-login').waitFor();
    await entrarComo(p, 'operador@zelvio.demo', 'Operador');
    const q = new URLSearchParams({ email: 'operador@zelvio.demo', senha: 'caixa123', pdv: TOKEN_PDV_DEMO, destino: '/__teste/campos' });
    await irPara(p, `/__teste/sessao?${q}`);
    await p.getByTestId('campo-imagem').waitFor();
  });
  after(async () => {
    await amb?.parar();
  });

  const campoImagem = () => p.getByTestId('campo-imagem');

  // A failed test must not leave a dialog over the next one.
  beforeEach(async () => {
    for (let i = 0; i < 3 && (await p.locator('.mantine-Modal-overlay').count()) > 0; i++) {
      await p.keyboard.press('Escape');
      await p.waitForTimeout(300);
    }
  });

  test('a PDF is refused with "Tipo de arquivo inválido"', async () => {
    await campoImagem().locator('input[type="file"]').setInputFiles({ name: 'nota.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n') });
    await p.getByText('Tipo de arquivo inválido').waitFor();
    assert.equal(await p.getByTestId('editor-imagem').locator('[data-testid="editor-previa"]').count(), 0);
  });

  test('a picture is turned, cropped and uploaded to bucket "images"', async () => {
    await campoImagem().locator('input[type="file"]').setInputFiles({ name: 'foto.png', mimeType: 'image/png', buffer: png(400, 300) });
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
    await p.getByText('Upload realizado com sucesso').waitFor();
    const resultado = JSON.parse((await p.getByTestId('imagem-resultado').textContent()) ?? '{}');
    assert.ok(resultado.id > 0 && typeof resultado.url === 'string', JSON.stringify(resultado));
    const resp = await fetch(resultado.url);
    assert.equal(resp.headers.get('content-type'), 'image/png');
    const { largura, altura } = tamanhoPng(Buffer.from(await resp.arrayBuffer()));
    assert.ok(Math.abs(largura - 200) <= 2 && Math.abs(altura - 300) <= 2, `${largura}x${altura}`);

    // "Visualizar" opens the cached picture; sending it unchanged stores it again.
    await campoImagem().getByTestId('imagem-atual').hover();
    await p.getByTestId('imagem-visualizar').click();
    await p.getByTestId('editor-figura').waitFor();
    const segundo = p.waitForRequest((r) => r.url().endsWith('/file/upload'));
    await p.getByTestId('editor-enviar').click();
    await segundo;
    await p.waitForFunction((id) => {
      const t = document.querySelector('[data-testid="imagem-resultado"]')?.textContent ?? '{}';
      return JSON.parse(t).id > id;
    }, resultado.id);
    const novo = JSON.parse((await p.getByTestId('imagem-resultado').textContent()) ?? '{}');
    const b2 = Buffer.from(await (await fetch(novo.url)).arrayBuffer());
    assert.deepEqual(tamanhoPng(b2), { largura, altura });
  });

  test('number fields show the formatted value, the plain one focused, and read typed text', async () => {
    const total = p.locator('[data-campo-numero="total"]');
    assert.equal(await total.inputValue(), '1.234,50');
    await total.focus();
    assert.equal(await total.inputValue(), '1234,5');
    await total.fill('1.234');
    assert.equal(await p.getByTestId('total-resultado').textContent(), '1234');
    await total.fill('0.500');
    assert.equal(await p.getByTestId('total-resultado').textContent(), '0.5');
    await total.fill('1,2,3');
    assert.equal(await p.getByTestId('total-resultado').textContent(), 'null');
    await total.fill('1.234,567');
    assert.equal(await total.inputValue(), '1.234,56');
    await total.blur();
    assert.equal(await total.inputValue(), '1.234,56');
    assert.equal(await p.getByTestId('total-resultado').textContent(), '1234.56');
    const unitario = p.locator('[data-campo-numero="unitario"]');
    assert.equal(await unitario.inputValue(), '1,50');
    await unitario.fill('1,123456');
    await unitario.blur();
    assert.equal(await unitario.inputValue(), '1,123456');
    const qtd = p.locator('[data-campo-numero="quantidade"]');
    assert.equal(await qtd.inputValue(), '2');
    await qtd.fill('2,5');
    await qtd.blur();
    assert.equal(await qtd.inputValue(), '2,5');
  });

  test('date field: mask, impossible dates after leaving, future refused at once, age', async () => {
    const campo = p.getByTestId('campo-data');
    await campo.fill('123');
    assert.equal(await campo.inputValue(), '12/3');
    await campo.fill('31022024');
    assert.equal(await campo.inputValue(), '31/02/2024');
    assert.equal(await p.getByText('Data incompleta ou inexistente').count(), 0);
    await campo.blur();
    await p.getByText('Data incompleta ou inexistente').waitFor();
    const hoje = new Date();
    const d = (n: number) => String(n).padStart(2, '0');
    await campo.fill(`${d(hoje.getDate())}${d(hoje.getMonth() + 1)}${hoje.getFullYear() - 10}`);
    await p.getByTestId('campo-data-idade').getByText('10 anos').waitFor();
    assert.equal(await p.getByTestId('data-resultado').textContent(), `${hoje.getFullYear() - 10}-${d(hoje.getMonth() + 1)}-${d(hoje.getDate())}`);
    await campo.fill(`0101${hoje.getFullYear() + 1}`);
    await p.getByText('A data não pode ser no futuro').waitFor();
    assert.equal(await p.getByTestId('data-resultado').textContent(), '');
  });

  test('the date-range filter hands out "Este Mês" at once and "Não informada" as empty dates', async () => {
    const hoje = new Date();
    const d = (n: number) => String(n).padStart(2, '0');
    const ultimo = new Date(hoje.getFullYear(), hoje.getMonth() + 1, 0).getDate();
    const mes = `${hoje.getFullYear()}-${d(hoje.getMonth() + 1)}`;
    assert.equal(await p.getByTestId('periodo-resultado').textContent(), `${mes}-01|${mes}-${d(ultimo)}`);
    const filtro = p.getByTestId('campo-periodo');
    await filtro.getByRole('button', { name: 'Este Mês' }).click();
    await p.locator('[data-preset-opcao="none"]').click();
    assert.equal(await p.getByTestId('periodo-resultado').textContent(), '|');
    await filtro.getByRole('button', { name: 'Não informada' }).waitFor();
  });

  test('"Melhorar com IA" rewrites the text through the ERP', async () => {
    const area = p.getByTestId('campo-texto');
    await area.fill('olá {nome},  seu pedido chegou');
    await p.getByTestId('texto-melhorar').click();
    await p.getByRole('menuitem', { name: 'Tornar mais formal' }).click();
    await p.getByText('Texto melhorado com IA!').waitFor();
    assert.equal(await area.inputValue(), 'Prezado(a), olá {nome}, seu pedido chegou.');
  });
});
