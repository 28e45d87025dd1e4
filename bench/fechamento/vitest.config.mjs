// Runs the closing benchmark through vite (the web UI's modules use import.meta.glob).
// From the repository root:  cd webui && npx vitest run --config ../bench/fechamento/vitest.config.mjs
// Serve mode too (needs a built zelvio-pdv):  BENCH_SERVIR=1 ZELVIO_PDV_BIN=<file> …
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const aqui = dirname(fileURLToPath(import.meta.url));
export default {
  root: resolve(aqui, '../../webui'),
  server: { fs: { allow: [resolve(aqui, '../..')] } },
  test: {
    environment: 'node',
    globals: true,
    include: [resolve(aqui, '*.medida.ts')],
    testTimeout: 30 * 60 * 1000,
    hookTimeout: 5 * 60 * 1000,
  },
};
