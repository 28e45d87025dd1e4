// A piece of the web UI that no screen uses yet, bundled from its sources with React and
// mounted alone in a blank Chromium page: nothing of it ships with the product.
import { join } from 'node:path';
import { build } from 'esbuild';
import type { Browser, Page } from 'playwright-core';
import { RAIZ, vigiarPagina } from './ambiente.ts';

const WEBUI = join(RAIZ, 'webui');

/**
 * Bundles `fonte` (TSX whose imports resolve from webui/src, e.g. './shell/teclado') and
 * runs it in a new page whose body holds `<div id="raiz">`.
 */
export async function montarComponente(navegador: Browser, fonte: string): Promise<Page> {
  const r = await build({
    stdin: { contents: fonte, resolveDir: join(WEBUI, 'src'), loader: 'tsx', sourcefile: 'montagem.tsx' },
    bundle: true,
    write: false,
    format: 'iife',
    jsx: 'automatic',
    nodePaths: [join(WEBUI, 'node_modules')],
    define: { 'process.env.NODE_ENV': '"production"' },
    logLevel: 'silent',
  });
  const ctx = await navegador.newContext({ locale: 'pt-BR', viewport: { width: 1024, height: 700 } });
  const p = await ctx.newPage();
  vigiarPagina(p);
  p.on('close', () => void ctx.close().catch(() => undefined));
  await p.setContent('<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"></head><body><div id="raiz"></div></body></html>');
  await p.addScriptTag({ content: r.outputFiles[0].text });
  return p;
}
